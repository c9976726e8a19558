#include "platform/host/pdf_pages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/pdf_file.h"
#include "platform/host/pdf_font.h"

namespace host {
namespace {

double toThousandths(double value) { return std::round(value * 1000.0) / 1000.0; }

// Each page is one content stream, its texts in lines: a text on the line of the text
// before it joins that text's show operator, the gap between them an adjustment of the
// pen, so that a page of the printout's 119 lines is 119 operators, each glyph two bytes.
class PdfPages final : public TextPages {
 public:
  PdfPages(std::FILE* out, const PdfLayout& layout)
      : font_(PdfFont::open(layout.fontFamily, &failure_)), paper_(layout.paper) {
    // Without its font the document is not begun: no byte goes out.
    if (font_ == nullptr) return;
    file_.emplace(out);
    catalog_ = file_->reserve();
    pageTree_ = file_->reserve();
    fontObject_ = file_->reserve();
    info_ = file_->reserve();
    // The size is written with six decimals and reckoned with as written.
    char size[32];
    std::snprintf(size, sizeof size, "%.6f",
                  layout.characterWidth * 1000.0 / font_->digitAdvance());
    fontSize_ = std::strtod(size, nullptr);
    fontSelection_ = std::string("BT\n/F1 ") + size + " Tf\n";
    std::string info = "<<";
    if (layout.title != nullptr) info += "/Title" + pdfTextString(layout.title);
    file_->writeObject(info_, info + ">>");
  }

  ~PdfPages() override {
    if (!finished_) finish();
  }

  void place(double x, double y, std::string_view utf8) override {
    if (utf8.empty() || !ok()) return;
    moveTo(x, paper_.height - y);
    content_ += '(';
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t at = 0; at < utf8.size();) {
      // Most of a catalogue's characters are ASCII, one byte each.
      const char32_t character = bytes[at] < 0x80 ? bytes[at++] : nextCharacter(utf8, at);
      const PdfFont::Glyph& glyph = font_->glyphOf(character);
      appendCode(glyph.index >> 8);
      appendCode(glyph.index & 0xFF);
      pen_ += glyph.advance * fontSize_ / 1000.0;
    }
    content_ += ')';
  }

  void nextPage() override {
    if (ok()) endPage();
  }

  bool ok() const override { return font_ != nullptr && file_->ok() && failure_.empty(); }

  bool finish() override {
    if (!finished_ && font_ != nullptr) {
      finished_ = true;
      if (ok()) endPage();
      // A document that failed is not completed: what reads it finds no end.
      if (ok()) {
        writePageTree();
        if (!font_->write(*file_, fontObject_) && file_->ok()) {
          failure_ = "the font file cannot be read";
        }
        file_->writeObject(catalog_, "<</Type/Catalog/Pages " + reference(pageTree_) + ">>");
        file_->finish(catalog_, info_);
      }
    }
    return ok();
  }

  const char* failure() const override {
    if (!failure_.empty()) return failure_.c_str();
    return file_ ? file_->failure() : "";
  }

 private:
  static std::string reference(int object) { return std::to_string(object) + " 0 R"; }

  // Puts the pen at (x, baseline), in points from the page's bottom-left corner: on the
  // current line by an adjustment within its show operator, else on a new line moved to
  // from the one before.
  void moveTo(double x, double baseline) {
    if (!inLine_ || baseline != lineBaseline_) {
      if (inLine_) content_ += "]TJ\n";
      if (!pageBegun_) {
        content_ += fontSelection_;
        pageBegun_ = true;
        lineX_ = baselineWritten_ = 0;
      }
      // The line's start is reckoned as written, so that rounding never adds up.
      const double dx = toThousandths(x - lineX_), dy = toThousandths(baseline - baselineWritten_);
      appendPdfNumber(content_, dx);
      content_ += ' ';
      appendPdfNumber(content_, dy);
      content_ += " Td[";
      lineX_ += dx;
      lineBaseline_ = baseline;
      baselineWritten_ += dy;
      pen_ = lineX_;
      inLine_ = true;
      return;
    }
    const double adjustment = toThousandths((pen_ - x) * 1000.0 / fontSize_);
    if (adjustment != 0) {
      appendPdfNumber(content_, adjustment);
      pen_ -= adjustment * fontSize_ / 1000.0;
    }
  }

  // One byte of a glyph's code in a string: those that a string cannot hold as they are
  // escaped; a carriage return would be read as a line feed.
  void appendCode(unsigned byte) {
    switch (byte) {
      case '(':
      case ')':
      case '\\':
        content_ += '\\';
        content_ += static_cast<char>(byte);
        break;
      case '\r':
        content_ += "\\r";
        break;
      default:
        content_ += static_cast<char>(byte);
    }
  }

  void endPage() {
    if (inLine_) content_ += "]TJ\n";
    if (pageBegun_) content_ += "ET\n";
    const int contents = file_->reserve(), page = file_->reserve();
    file_->writeStream(contents, "", content_);
    file_->writeObject(page, "<</Type/Page/Parent " + reference(pageTree_) + "/Contents " +
                                 reference(contents) + ">>");
    pages_.push_back(page);
    content_.clear();
    inLine_ = pageBegun_ = false;
  }

  // The paper and the font are the tree's, for every page.
  void writePageTree() {
    std::string tree = "<</Type/Pages/MediaBox[0 0 ";
    appendPdfNumber(tree, paper_.width);
    tree += ' ';
    appendPdfNumber(tree, paper_.height);
    tree += "]/Resources<</Font<</F1 " + reference(fontObject_) + ">>>>/Count " +
            std::to_string(pages_.size()) + "/Kids[";
    for (int page : pages_) tree += reference(page) + ' ';
    file_->writeObject(pageTree_, tree + "]>>");
  }

  std::string failure_;  // why the document was not begun, or its font not embedded; first
  std::unique_ptr<PdfFont> font_;  // as it is opened, it says into failure_ why it was not
  PaperSize paper_;
  std::optional<PdfFile> file_;
  int catalog_ = 0, pageTree_ = 0, fontObject_ = 0, info_ = 0;
  double fontSize_ = 0;
  std::string fontSelection_;  // what begins each page's text: the font at its size
  std::vector<int> pages_;     // each page's object, for the page tree
  std::string content_;        // the page's content stream so far
  bool pageBegun_ = false, inLine_ = false;
  // The line's start as written, the baseline asked for (which says whether a text is on
  // the line) and as written, and where the pen stands after the line's last glyph.
  double lineX_ = 0, lineBaseline_ = 0, baselineWritten_ = 0, pen_ = 0;
  bool finished_ = false;
};

}  // namespace

bool fontIsInstalled(const char* family) { return !fontFileOf(family).empty(); }

std::unique_ptr<TextPages> startPdf(std::FILE* out, const PdfLayout& layout) {
  return std::make_unique<PdfPages>(out, layout);
}

}  // namespace host
