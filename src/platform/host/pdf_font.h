// The font of a PDF of text: a TrueType font that fontconfig finds by its family, read with
// FreeType, embedded whole at the end of the document as one composite font whose codes
// are the glyph indices (Identity-H), with a map from glyphs back to the characters they
// were drawn for, so that a reader's copy or search finds the text.
#ifndef TUNEBOX_PLATFORM_HOST_PDF_FONT_H_
#define TUNEBOX_PLATFORM_HOST_PDF_FONT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/pdf_file.h"

namespace host {

// Where fontconfig keeps the font of `family` (its name in any case), "" when its best
// match for the family is a font of another family or none at all: fontconfig stands in
// another font for one it does not have, without a word.
std::string fontFileOf(const char* family);

class PdfFont {
 public:
  struct Glyph {
    std::uint16_t index = 0;  // 0: the font has no glyph for the character
    double advance = 0;       // whole thousandths of the font's size
  };

  // The font of `family`; null with `failure` saying why when it cannot be used.
  static std::unique_ptr<PdfFont> open(const char* family, std::string* failure);
  ~PdfFont();
  PdfFont(const PdfFont&) = delete;
  PdfFont& operator=(const PdfFont&) = delete;

  // The glyph drawn for a character, looked up in the font the first time it is met.
  const Glyph& glyphOf(char32_t character) {
    if (character < kAsciiCount && ascii_[character].known) return ascii_[character].glyph;
    return lookUp(character);
  }

  // The advance of the digit zero, thousandths of the font's size: in a monospaced font,
  // every character's.
  double digitAdvance() const { return digitAdvance_; }

  // Writes the font as object `number`, with its parts as new objects of `file`: the
  // widths of the glyphs met, the font file and the glyphs' characters.
  bool write(PdfFile& file, int number) const;

 private:
  struct Face;  // FreeType's, behind this header
  struct KnownGlyph {
    bool known = false;
    Glyph glyph;
  };
  static constexpr char32_t kAsciiCount = 128;

  PdfFont(std::unique_ptr<Face> face, std::string path);
  const Glyph& lookUp(char32_t character);
  std::string descriptor(int fontFile) const;
  std::string widths() const;
  std::string toUnicode() const;

  std::unique_ptr<Face> face_;
  std::string path_;
  std::string postScriptName_;
  double digitAdvance_ = 0;
  KnownGlyph ascii_[kAsciiCount];
  std::unordered_map<char32_t, Glyph> others_;
  // The character each glyph met was first drawn for, by glyph index; 0: not met.
  std::vector<char32_t> characterOfGlyph_;
};

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_PDF_FONT_H_
