#include "platform/host/pdf_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

struct PdfFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

bool familyIs(FcPattern* font, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
  }
  return false;
}

// A font file holds the font whole, alone: a collection's file would embed its other
// fonts too, and outlines other than TrueType's are not what a FontFile2 may hold.
bool embedsWhole(FT_Face face) {
  FT_ULong length = 0;
  return face->num_faces == 1 && FT_IS_SFNT(face) &&
         FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &length) == 0 && length > 0;
}

// A PDF name: the bytes that a name cannot hold as they are written as #xx.
std::string pdfName(const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string written = "/";
  for (const char* c = name; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte <= 0x20 || byte >= 0x7F || std::strchr("#()<>[]{}/%", byte) != nullptr) {
      written += '#';
      written += kHex[byte >> 4];
      written += kHex[byte & 0xF];
    } else {
      written += *c;
    }
  }
  return written;
}

// A glyph index or character as the map of glyphs to characters writes it.
void appendHexUnits(std::string& to, char32_t value) {
  to += '<';
  appendUtf16Hex(to, value);
  to += '>';
}

std::string decimal(double value) {
  std::string text;
  appendPdfNumber(text, value);
  return text;
}

// An advance in font units as the document gives it, in whole thousandths of the font's
// size (readers take the default width only whole): the places of the texts are reckoned
// with the widths a reader sees.
double thousandthsOfSize(FT_Fixed advance, FT_Face face) {
  return std::round(advance * 1000.0 / face->units_per_EM);
}

// A map's entries go in blocks of at most 100, as the CMap format asks.
constexpr std::size_t kEntriesABlock = 100;

}  // namespace

std::string fontFileOf(const char* family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
  if (pattern == nullptr) return "";
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string path;
  FcChar8* file = nullptr;
  if (font != nullptr && familyIs(font, family) &&
      FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
    path = reinterpret_cast<const char*>(file);
  }
  if (font != nullptr) FcPatternDestroy(font);
  return path;
}

std::unique_ptr<PdfFont> PdfFont::open(const char* family, std::string* failure) {
  const std::string path = fontFileOf(family);
  if (path.empty()) {
    *failure = std::string("font ") + family + " not found";
    return nullptr;
  }
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0 ||
      FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0) {
    *failure = std::string("font ") + family + " cannot be read (" + path + ")";
    return nullptr;
  }
  if (!embedsWhole(face->face)) {
    *failure = std::string("font ") + family + " is not a TrueType font (" + path + ")";
    return nullptr;
  }
  std::unique_ptr<PdfFont> font(new PdfFont(std::move(face), path));
  font->digitAdvance_ = font->glyphOf(U'0').advance;
  if (font->digitAdvance_ <= 0) {
    *failure = std::string("font ") + family + " has no digits (" + path + ")";
    return nullptr;
  }
  return font;
}

PdfFont::PdfFont(std::unique_ptr<Face> face, std::string path)
    : face_(std::move(face)),
      path_(std::move(path)),
      characterOfGlyph_(static_cast<std::size_t>(face_->face->num_glyphs), 0) {
  const char* name = FT_Get_Postscript_Name(face_->face);
  if (name == nullptr) name = face_->face->family_name;  // a font without a PostScript name
  postScriptName_ = pdfName(name != nullptr ? name : "Font");
}

PdfFont::~PdfFont() = default;

const PdfFont::Glyph& PdfFont::lookUp(char32_t character) {
  if (auto found = others_.find(character); found != others_.end()) return found->second;
  FT_Face face = face_->face;
  Glyph glyph;
  const FT_UInt index = FT_Get_Char_Index(face, character);
  FT_Fixed advance = 0;
  if (index != 0 && index <= 0xFFFF &&
      FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) == 0) {
    glyph.index = static_cast<std::uint16_t>(index);
    glyph.advance = thousandthsOfSize(advance, face);
    if (characterOfGlyph_[index] == 0) characterOfGlyph_[index] = character;
  } else {
    // The font's box for a missing character, as wide as the font says.
    FT_Get_Advance(face, 0, FT_LOAD_NO_SCALE, &advance);
    glyph.advance = thousandthsOfSize(advance, face);
  }
  if (character < kAsciiCount) {
    ascii_[character] = KnownGlyph{true, glyph};
    return ascii_[character].glyph;
  }
  return others_.emplace(character, glyph).first->second;
}

bool PdfFont::write(PdfFile& file, int number) const {
  const int cidFont = file.reserve(), descriptorObject = file.reserve();
  const int fontFile = file.reserve(), toUnicodeObject = file.reserve();
  file.writeObject(number, "<</Type/Font/Subtype/Type0/BaseFont" + postScriptName_ +
                               "/Encoding/Identity-H/DescendantFonts[" + std::to_string(cidFont) +
                               " 0 R]/ToUnicode " + std::to_string(toUnicodeObject) + " 0 R>>");
  file.writeObject(cidFont, "<</Type/Font/Subtype/CIDFontType2/BaseFont" + postScriptName_ +
                                "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
                                "/Supplement 0>>/FontDescriptor " +
                                std::to_string(descriptorObject) + " 0 R/DW " +
                                decimal(digitAdvance_) + widths() + "/CIDToGIDMap/Identity>>");
  file.writeObject(descriptorObject, descriptor(fontFile));
  const bool read = file.writeFileStream(fontFile, "", path_.c_str());
  file.writeStream(toUnicodeObject, "", toUnicode());
  return read;
}

std::string PdfFont::descriptor(int fontFile) const {
  FT_Face face = face_->face;
  const double scale = 1000.0 / face->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  const double capHeight = os2 != nullptr && os2->sCapHeight > 0 ? os2->sCapHeight : face->ascender;
  const double italicAngle = post != nullptr ? post->italicAngle / 65536.0 : 0;
  // 1 fixed pitch, 4 symbolic (the glyphs are named by index, not by a standard encoding),
  // 64 italic.
  const int flags = 1 | 4 | (italicAngle != 0 ? 64 : 0);
  return "<</Type/FontDescriptor/FontName" + postScriptName_ + "/Flags " + std::to_string(flags) +
         "/FontBBox[" + decimal(face->bbox.xMin * scale) + " " + decimal(face->bbox.yMin * scale) +
         " " + decimal(face->bbox.xMax * scale) + " " + decimal(face->bbox.yMax * scale) +
         "]/ItalicAngle " + decimal(italicAngle) + "/Ascent " + decimal(face->ascender * scale) +
         "/Descent " + decimal(face->descender * scale) + "/CapHeight " +
         decimal(capHeight * scale) + "/StemV 80/FontFile2 " + std::to_string(fontFile) + " 0 R>>";
}

// Only the glyphs met whose advance is not the digits' need a width of their own.
std::string PdfFont::widths() const {
  std::string entries;
  for (std::size_t index = 1; index < characterOfGlyph_.size(); ++index) {
    if (characterOfGlyph_[index] == 0) continue;
    FT_Fixed advance = 0;
    FT_Get_Advance(face_->face, static_cast<FT_UInt>(index), FT_LOAD_NO_SCALE, &advance);
    const double width = thousandthsOfSize(advance, face_->face);
    if (width == digitAdvance_) continue;
    entries += std::to_string(index) + "[" + decimal(width) + "]";
  }
  return entries.empty() ? "" : "/W[" + entries + "]";
}

std::string PdfFont::toUnicode() const {
  std::vector<std::size_t> met;
  for (std::size_t index = 1; index < characterOfGlyph_.size(); ++index) {
    if (characterOfGlyph_[index] != 0) met.push_back(index);
  }
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  for (std::size_t first = 0; first < met.size(); first += kEntriesABlock) {
    const std::size_t count = std::min(kEntriesABlock, met.size() - first);
    cmap += std::to_string(count) + " beginbfchar\n";
    for (std::size_t i = first; i < first + count; ++i) {
      appendHexUnits(cmap, static_cast<char32_t>(met[i]));
      appendHexUnits(cmap, characterOfGlyph_[met[i]]);
      cmap += '\n';
    }
    cmap += "endbfchar\n";
  }
  return cmap + "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
}

}  // namespace host
