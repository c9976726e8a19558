#include "catalogue/cd_text_source.h"

#include <string_view>

#include "vocabulary/utf8.h"

std::string undoLatin1Reading(const std::string& utf8) {
  std::u32string characters;
  if (!utf8ToCharacters(utf8, &characters)) return utf8;
  std::string bytes;
  bool beyondAscii = false;
  for (char32_t c : characters) {
    if (c > 0xFF) return utf8;  // not read as ISO-8859-1
    beyondAscii = beyondAscii || c >= 0x80;
    bytes.push_back(static_cast<char>(c));
  }
  if (!beyondAscii || invalidUtf8At(bytes) != std::string_view::npos) return utf8;
  return bytes;
}

namespace {

std::string fieldText(const std::string& text) {
  return outsideTextToCp437(undoLatin1Reading(text));
}

class CdTextSource : public DiscTextSource {
 public:
  explicit CdTextSource(std::int16_t drive) : drive_(drive) {}
  std::string name() const override { return "the disc's CD-Text"; }
  std::string listHeader() const override { return "CD-TEXT"; }
  void begin(const DiscToLookUp&) override {
    CdText text;
    if (cd_disc_text(drive_, &text)) finding_.entries.push_back(cdTextTexts(text));
  }
  bool finished() const override { return true; }
  SourceFinding finding() const override { return finding_; }

 private:
  std::int16_t drive_;
  SourceFinding finding_;
};

}  // namespace

DiscTexts cdTextTexts(const CdText& text) {
  DiscTexts texts;
  texts.artist = fieldText(text.performer);
  texts.title = fieldText(text.title);
  texts.firstTrack = text.firstTrack;
  for (const std::string& title : text.trackTitles) texts.trackTitles.push_back(fieldText(title));
  texts.choiceLine = texts.artist + " / " + texts.title;
  texts.filledNote = kCdTextNote;
  return texts;
}

std::unique_ptr<DiscTextSource> makeCdTextSource(std::int16_t drive) {
  return std::make_unique<CdTextSource>(drive);
}
