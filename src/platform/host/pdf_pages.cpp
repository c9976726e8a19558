#include "platform/host/pdf_pages.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <strings.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

// The font is measured at this size and scaled from there, so that rounding does not
// creep into the width of a character.
constexpr double kMeasuringSize = 100.0;

// True when the scaled font draws with a font file of the family: fontconfig gives another
// family for one it does not have, and cairo its own outline font (ASCII only) when it has
// none at all, neither of which is an error to cairo.
bool drawsInFamily(cairo_scaled_font_t* font, const char* family) {
  if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS ||
      cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT) {
    return false;
  }
  FT_Face face = cairo_ft_scaled_font_lock_face(font);
  if (face == nullptr) return false;
  const bool same = face->family_name != nullptr && strcasecmp(face->family_name, family) == 0;
  cairo_ft_scaled_font_unlock_face(font);
  return same;
}

class PdfPages final : public TextPages {
 public:
  PdfPages(std::FILE* out, const PdfLayout& layout) : out_(out) {
    // Without its font the document is not begun: no byte goes out.
    if (!fontIsInstalled(layout.fontFamily)) {
      fontMissing_ = std::string("font ") + layout.fontFamily + " not found";
      return;
    }
    surface_ = cairo_pdf_surface_create_for_stream(writeToStream, this, layout.paper.width,
                                                   layout.paper.height);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, layout.title);
    context_ = cairo_create(surface_);
    setFont(layout);
  }

  ~PdfPages() override {
    if (!finished_) finish();
  }

  // The font is monospaced and the texts come from a small alphabet: each character's glyph
  // is looked up once, and a text is its characters' glyphs one advance apart, where
  // shaping every text through cairo would cost most of a long printout's time.
  void place(double x, double y, std::string_view utf8) override {
    if (utf8.empty() || !ok()) return;
    const std::size_t glyphsBefore = glyphs_.size(), clustersBefore = clusters_.size();
    double pen = x;
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t length = sequenceLength(utf8, i);
      const CharacterGlyph* glyph = length > 0 ? glyphOf(utf8.substr(i, length)) : nullptr;
      if (glyph == nullptr) {
        // Not one glyph a character (or not UTF-8): cairo shapes the text as a whole.
        glyphs_.resize(glyphsBefore);
        clusters_.resize(clustersBefore);
        shape(x, y, utf8);
        return;
      }
      glyphs_.push_back(cairo_glyph_t{glyph->index, pen, y});
      clusters_.push_back(cairo_text_cluster_t{static_cast<int>(length), 1});
      pen += glyph->advance;
      i += length;
    }
    text_.append(utf8);
  }

  void nextPage() override {
    if (!ok()) return;
    endPage();
  }

  bool ok() const override {
    if (!fontMissing_.empty() || status_ != CAIRO_STATUS_SUCCESS) return false;
    return surface_ == nullptr || (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
                                   cairo_status(context_) == CAIRO_STATUS_SUCCESS);
  }

  bool finish() override {
    if (!finished_) {
      finished_ = true;
      if (ok()) endPage();
      recordStatus();
      cairo_destroy(context_);
      context_ = nullptr;
      cairo_surface_finish(surface_);
      recordStatus();
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    return fontMissing_.empty() && status_ == CAIRO_STATUS_SUCCESS;
  }

  const char* failure() const override {
    if (!fontMissing_.empty()) return fontMissing_.c_str();
    if (status_ == CAIRO_STATUS_SUCCESS) return "";
    return cairo_status_to_string(status_);
  }

 private:
  // Every call into cairo goes to the stream; a short write is the one failure stdio does
  // not keep on its own.
  static cairo_status_t writeToStream(void* closure, const unsigned char* data,
                                      unsigned int length) {
    auto* pages = static_cast<PdfPages*>(closure);
    if (std::fwrite(data, 1, length, pages->out_) != length) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
  }

  // Vector output: outlines and advances exactly as the font has them, unrounded.
  void setFont(const PdfLayout& layout) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    cairo_select_font_face(context_, layout.fontFamily, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);

    cairo_set_font_size(context_, kMeasuringSize);
    cairo_text_extents_t extents{};
    cairo_text_extents(context_, "0", &extents);
    if (extents.x_advance > 0) {
      cairo_set_font_size(context_, kMeasuringSize * layout.characterWidth / extents.x_advance);
    }
    font_ = cairo_get_scaled_font(context_);
    recordStatus();
  }

  struct CharacterGlyph {
    unsigned long index = 0;
    double advance = 0;
  };

  // The bytes of the UTF-8 character at `at`, by its first byte; 0 when that is no first
  // byte or the text ends inside the character. Which character it is, cairo tells.
  static std::size_t sequenceLength(std::string_view utf8, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    return at + length <= utf8.size() ? length : 0;
  }

  // The glyph of one character, shaped the first time it is met; null when cairo does not
  // draw it as one glyph.
  const CharacterGlyph* glyphOf(std::string_view character) {
    std::uint32_t key = 0;
    for (char c : character) key = key << 8 | static_cast<unsigned char>(c);
    if (auto found = characterGlyphs_.find(key); found != characterGlyphs_.end()) {
      return found->second ? &*found->second : nullptr;
    }
    std::optional<CharacterGlyph>& entry = characterGlyphs_[key];
    cairo_glyph_t* shaped = nullptr;
    int count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(
            font_, 0, 0, character.data(), static_cast<int>(character.size()), &shaped, &count,
            &clusters, &clusterCount, &flags) == CAIRO_STATUS_SUCCESS) {
      if (count == 1 && clusterCount == 1) {
        cairo_text_extents_t extents{};
        cairo_scaled_font_glyph_extents(font_, shaped, 1, &extents);
        entry = CharacterGlyph{shaped[0].index, extents.x_advance};
      }
      cairo_glyph_free(shaped);
      cairo_text_cluster_free(clusters);
    }
    return entry ? &*entry : nullptr;
  }

  // A text shaped by cairo as a whole.
  void shape(double x, double y, std::string_view utf8) {
    // Room for one glyph a byte, more than a text ever needs.
    const std::size_t glyphsBefore = glyphs_.size(), clustersBefore = clusters_.size();
    glyphs_.resize(glyphsBefore + utf8.size());
    clusters_.resize(clustersBefore + utf8.size());
    cairo_glyph_t* glyphs = glyphs_.data() + glyphsBefore;
    cairo_text_cluster_t* clusters = clusters_.data() + clustersBefore;
    int glyphCount = static_cast<int>(utf8.size());
    int clusterCount = glyphCount;
    cairo_text_cluster_flags_t flags{};
    cairo_status_t status =
        cairo_scaled_font_text_to_glyphs(font_, x, y, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &glyphCount, &clusters, &clusterCount, &flags);
    if (status != CAIRO_STATUS_SUCCESS) {
      fail(status);
      glyphCount = clusterCount = 0;
    }
    keep(glyphs_, glyphsBefore, glyphs, glyphCount, cairo_glyph_free);
    keep(clusters_, clustersBefore, clusters, clusterCount, cairo_text_cluster_free);
    if (status == CAIRO_STATUS_SUCCESS) text_.append(utf8);
  }

  // Keeps the `count` items that the conversion left at `kept[at]`, or in an array of its
  // own when the room it was given was too small.
  template <typename T>
  static void keep(std::vector<T>& kept, std::size_t at, T* converted, int count,
                   void (*release)(T*)) {
    const std::size_t size = static_cast<std::size_t>(count);
    if (count > 0 && converted != kept.data() + at) {
      std::vector<T> own(converted, converted + count);
      release(converted);
      kept.resize(at);
      kept.insert(kept.end(), own.begin(), own.end());
    }
    kept.resize(at + size);
  }

  // A page's texts go to cairo in one call when the page ends: thousands of calls fewer
  // for a long printout, each with its own round through cairo's page recording.
  void endPage() {
    if (!glyphs_.empty()) {
      cairo_show_text_glyphs(context_, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                             static_cast<int>(glyphs_.size()), clusters_.data(),
                             static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    }
    text_.clear();
    glyphs_.clear();
    clusters_.clear();
    cairo_show_page(context_);
    recordStatus();
  }

  // The first failure is the one kept.
  void fail(cairo_status_t status) {
    if (status_ == CAIRO_STATUS_SUCCESS) status_ = status;
  }

  void recordStatus() {
    if (context_ != nullptr) fail(cairo_status(context_));
    if (surface_ != nullptr) fail(cairo_surface_status(surface_));
  }

  std::FILE* out_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
  cairo_scaled_font_t* font_ = nullptr;  // the context's
  // Each character's glyph, by the character's UTF-8 bytes; empty: not one glyph.
  std::unordered_map<std::uint32_t, std::optional<CharacterGlyph>> characterGlyphs_;
  std::string text_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  cairo_status_t status_ = CAIRO_STATUS_SUCCESS;
  std::string fontMissing_;  // why the document was not begun
  bool finished_ = false;
};

}  // namespace

bool fontIsInstalled(const char* family) {
  cairo_font_face_t* face =
      cairo_toy_font_face_create(family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, kMeasuringSize, kMeasuringSize);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
  const bool installed = drawsInFamily(font, family);
  cairo_scaled_font_destroy(font);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(face);
  return installed;
}

std::unique_ptr<TextPages> startPdf(std::FILE* out, const PdfLayout& layout) {
  return std::make_unique<PdfPages>(out, layout);
}

}  // namespace host
