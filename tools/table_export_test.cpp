// tunebox-table's output against what pxlib, an independent reader, reads from a copy of
// the same files: the sample tables; copies of a sample re-coded to other code pages; tables
// the engine writes with another code page in their header, field names included; shapes
// other programs leave (a data file that ends inside its last block, chain blocks without
// records); tables with memo, binary and graphic fields and the NAME.MB built here, whole,
// missing and damaged; a table of the time, timestamp, BCD and bytes fields of later Paradox
// versions. Then quoting, single values, and the command's messages.
#include "tools/table_export.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paradox/blob_file_test_support.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/memory_file_layer.h"
#include "test_data.h"
#include "tools/table_recovery.h"
#include "tools/tool_run_test_support.h"
#include "vocabulary/cp437.h"

// pxlib does not free all it allocates (index entries among them); that is not ours to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpx.so\n"; }

namespace {

namespace fs = std::filesystem;
using paradox::Status;
using tool_test::contains;
using tool_test::readFile;
using tool_test::run;
using tool_test::Scratch;
using tool_test::ToolRun;

const std::string kSamples = testdata::sampleTables();

void quiet(pxdoc_t*, int, const char*, void*) {}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// iconv between UTF-8 and a code page, on the test's side: "" when it fails.
std::string convert(const std::string& text, const std::string& from, const std::string& to) {
  iconv_t converter = iconv_open(to.c_str(), from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  char* at = out.data();
  std::size_t inLeft = text.size(), room = out.size();
  std::size_t done = iconv(converter, &in, &inLeft, &at, &room);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) return "";
  out.resize(out.size() - room);
  return out;
}
std::string codePageName(int codePage) { return "CP" + std::to_string(codePage ? codePage : 437); }
std::string fromCodePage(const std::string& bytes, int codePage) {
  return convert(bytes, codePageName(codePage), "UTF-8");
}
std::string toCodePage(const std::string& utf8, int codePage) {
  return convert(utf8, "UTF-8", codePageName(codePage));
}

std::string shortest(double value) {
  char text[64];
  auto r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

std::string cell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string cutAtNul(const char* bytes, std::size_t length) {
  return std::string(bytes, strnlen(bytes, length));
}

// A blob field's cell from pxlib's reading of it: a memo's text (what the record holds of
// it when pxlib has no NAME.MB to read the rest from), or a placeholder of the size pxlib
// gives. pxlib counts a graphic without the 8 bytes that open it in NAME.MB.
std::string pxlibBlobCell(pxdoc_t* doc, const pxfield_t& f, char* data, int codePage) {
  int modification = 0, size = 0;
  char* value = nullptr;
  const bool graphic = f.px_ftype == pxfGraphic;
  int got = graphic ? PX_get_data_graphic(doc, data, f.px_flen, &modification, &size, &value)
                    : PX_get_data_blob(doc, data, f.px_flen, &modification, &size, &value);
  std::string bytes;
  if (got > 0 && value != nullptr) bytes.assign(value, static_cast<std::size_t>(size));
  if (value != nullptr) doc->free(doc, value);
  if (graphic && size > 0) size += 8;
  if (size <= 0) return "";
  const std::string bytesText = std::to_string(size) + (size == 1 ? " byte]" : " bytes]");
  switch (f.px_ftype) {
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
      if (got <= 0) bytes.assign(data, static_cast<std::size_t>(f.px_flen - 10));
      return fromCodePage(cutAtNul(bytes.data(), bytes.size()), codePage);
    case pxfBLOb:
      return "[binary: " + bytesText;
    case pxfOLE:
      return "[OLE object: " + bytesText;
    default:
      return "[graphic: " + bytesText;
  }
}

// A time, timestamp, BCD or bytes field's cell from pxlib's reading of it: times and
// timestamps through pxlib's own formatting, which drops the milliseconds (added here when
// they are not 0); a BCD number as pxlib gives it, but without the point pxlib puts after
// one without decimals ("7." for 7); bytes in hexadecimal.
std::string pxlibLaterTypeCell(pxdoc_t* doc, const pxfield_t& f, char* data) {
  auto formatted = [doc](char* text, long millisecond) {
    std::string cell = text != nullptr ? text : "";
    if (text != nullptr) doc->free(doc, text);
    if (millisecond % 1000 != 0) {
      char fraction[8];
      std::snprintf(fraction, sizeof fraction, ".%03ld", millisecond % 1000);
      cell += fraction;
    }
    return cell;
  };
  switch (f.px_ftype) {
    case pxfTime: {
      // pxlib 0.6.8 reads a blank long as -2147483648 (it tests eight bytes for zero).
      long value;
      if (PX_get_data_long(doc, data, f.px_flen, &value) <= 0 || value == -2147483648L) return "";
      return formatted(PX_time2string(doc, value, "H:i:s"), value);
    }
    case pxfTimestamp: {
      double value;
      if (PX_get_data_double(doc, data, f.px_flen, &value) <= 0) return "";
      return formatted(PX_timestamp2string(doc, value, "Y-m-d H:i:s"),
                       static_cast<long>(std::fmod(value, 1000.0)));
    }
    case pxfBCD: {
      char* value = nullptr;
      std::string cell;
      if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(data), f.px_fdc, &value) > 0) {
        cell = value;
      }
      if (value != nullptr) doc->free(doc, value);
      if (!cell.empty() && cell.back() == '.') cell.pop_back();
      return cell;
    }
    default: {
      char* value = nullptr;
      std::string cell;
      if (PX_get_data_bytes(doc, data, f.px_flen, &value) > 0 && value != nullptr) {
        for (int b = 0; b < f.px_flen; ++b) {
          char digits[3];
          std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(value[b]));
          cell += digits;
        }
        doc->free(doc, value);
      }
      return cell;
    }
  }
}

// The CSV as pxlib reads the table at `path` (a copy: pxlib opens files for writing), its
// texts decoded from the table's code page (pxlib's own target encoding for alpha values),
// and its blobs from `blobPath` when given.
bool pxlibCsv(const std::string& path, const std::string& blobPath, std::string* out) {
  pxdoc_t* doc = PX_new3(quiet, nullptr, nullptr, nullptr, nullptr);
  if (PX_open_file(doc, path.c_str()) < 0) return false;
  const int codePage = doc->px_head->px_doscodepage;
  if (PX_set_inputencoding(doc, codePageName(codePage).c_str()) < 0 ||
      PX_set_targetencoding(doc, "UTF-8") < 0) {
    return false;
  }
  if (!blobPath.empty()) {
    // pxlib's open of a blob file lists its blocks for later writes, and in the version
    // Debian ships that listing reads 12 bytes into a 9-byte head and smashes its stack. A
    // file whose length is no whole number of 4 KiB units makes it skip the listing, which
    // reading does not need: one byte more, past every value.
    std::vector<std::uint8_t> blobs = readFile(blobPath);
    blobs.push_back(0);
    writeFile(path + ".pxlib-mb", blobs);
    if (PX_set_blob_file(doc, (path + ".pxlib-mb").c_str()) < 0) return false;
  }
  int fields = PX_get_num_fields(doc);
  pxfield_t* f = PX_get_fields(doc);
  for (int i = 0; i < fields; ++i) {
    *out += (i ? "," : "") + cell(fromCodePage(f[i].px_fname, codePage));
  }
  *out += "\r\n";
  std::vector<char> record(PX_get_recordsize(doc));
  for (int r = 0; r < PX_get_num_records(doc); ++r) {
    if (PX_get_record(doc, r, record.data()) == nullptr) return false;
    int offset = 0;
    for (int i = 0; i < fields; ++i) {
      char* data = record.data() + offset;
      std::string text;
      switch (f[i].px_ftype) {
        case pxfAlpha: {
          char* value = nullptr;
          if (PX_get_data_alpha(doc, data, f[i].px_flen, &value) > 0 && value) {
            text = value;
            doc->free(doc, value);
          }
          break;
        }
        case pxfNumber:
        case pxfCurrency: {
          double value;
          if (PX_get_data_double(doc, data, f[i].px_flen, &value) > 0) text = shortest(value);
          break;
        }
        case pxfShort: {
          short value;
          if (PX_get_data_short(doc, data, f[i].px_flen, &value) > 0) text = std::to_string(value);
          break;
        }
        case pxfLong: {
          long value;
          if (PX_get_data_long(doc, data, f[i].px_flen, &value) > 0) text = std::to_string(value);
          break;
        }
        case pxfDate: {
          long value;
          if (PX_get_data_long(doc, data, f[i].px_flen, &value) > 0) {
            int y, m, d;
            PX_SdnToGregorian(value + 1721425, &y, &m, &d);
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
            text = buffer;
          }
          break;
        }
        case pxfMemoBLOb:
        case pxfFmtMemoBLOb:
        case pxfBLOb:
        case pxfOLE:
        case pxfGraphic:
          text = pxlibBlobCell(doc, f[i], data, codePage);
          break;
        case pxfTime:
        case pxfTimestamp:
        case pxfBCD:
        case pxfBytes:
          text = pxlibLaterTypeCell(doc, f[i], data);
          break;
        default: {
          // pxlib reads no value of a type it does not know: the placeholder is made of the
          // type code and length pxlib gives.
          char unknown[64];
          std::snprintf(unknown, sizeof unknown, "[field type 0x%02X: %d byte%s]", f[i].px_ftype,
                        f[i].px_flen, f[i].px_flen == 1 ? "" : "s");
          text = unknown;
          if (std::all_of(data, data + f[i].px_flen, [](char c) { return c == 0; })) text.clear();
          break;
        }
      }
      *out += (i ? "," : "") + cell(text);
      offset += f[i].px_flen;
    }
    *out += "\r\n";
  }
  PX_close(doc);
  PX_delete(doc);
  return true;
}

// pxlib's CSV of DIR/FILE, read from a copy of it (and of BLOBS, when given).
std::string theirCsv(const std::string& dir, const std::string& file,
                     const std::string& blobs = "") {
  Scratch copy;
  fs::copy_file(dir + "/" + file, copy / file);
  fs::permissions(copy / file, fs::perms::owner_read | fs::perms::owner_write);
  std::string csv;
  EXPECT_TRUE(pxlibCsv(copy / file, blobs.empty() ? "" : dir + "/" + blobs, &csv)) << file;
  return csv;
}

// The engine's and tunebox-table's CSV of table NAME in DIR.
struct Ours {
  Status status = Status::Ok;
  std::string csv;
  tools::ReadNotes notes;
};
Ours ourCsv(const std::string& dir, const std::string& name) {
  Ours ours;
  std::unique_ptr<paradox::Table> table;
  ours.status = paradox::Table::open(paradox::posixFileSystem(), dir, name,
                                     paradox::Access::ReadOnly, &table);
  if (ours.status != Status::Ok) return ours;
  tools::Companions companions = tools::openCompanions(*table, paradox::posixFileSystem(), dir);
  EXPECT_NE(companions.text, nullptr) << companions.textProblem;
  if (companions.text) ours.status = tools::writeCsv(*table, companions, &ours.csv, &ours.notes);
  return ours;
}

// The bytes above 0x7F that are characters of a single-byte code page.
std::string charactersAbove127(int codePage) {
  std::string characters;
  for (int b = 0x80; b < 0x100; ++b) {
    std::string byte(1, static_cast<char>(b));
    if (!fromCodePage(byte, codePage).empty()) characters += byte;
  }
  return characters;
}

// A copy of AREACODE.DB (without its index) in DIR whose header says `codePage`, whose
// field "Country" is renamed to seven characters of that code page, and whose country
// cells of the first block hold every character of it above 0x7F.
void recodeAreaCode(const std::string& dir, int codePage) {
  std::vector<std::uint8_t> db = readFile(kSamples + "/AREACODE.DB");
  paradox::putLe16(&db[0x6A], static_cast<std::uint16_t>(codePage));
  const std::string characters = charactersAbove127(codePage);
  ASSERT_GE(characters.size(), 7u) << codePage;
  const std::string name = "Country";
  auto at = std::search(db.begin(), db.begin() + 0x800, name.begin(), name.end());
  ASSERT_NE(at, db.begin() + 0x800);
  std::copy(characters.begin(), characters.begin() + 7, at);
  // pxlib converts a value into room for twice the field's length: each cell holds as many
  // characters as fit there in UTF-8.
  const std::size_t recordSize = 56, country = 3, countryLength = 30;
  std::size_t used = 0;
  for (std::size_t r = 0; used < characters.size(); ++r) {
    std::string text = "x ";
    while (used < characters.size() && text.size() < countryLength &&
           fromCodePage(text + characters[used], codePage).size() < 2 * countryLength) {
      text += characters[used++];
    }
    std::uint8_t* cellAt = &db[0x800 + 6 + r * recordSize + country];
    std::memset(cellAt, 0, countryLength);
    std::memcpy(cellAt, text.data(), text.size());
  }
  writeFile(dir + "/AREACODE.DB", db);
}

// A table the engine creates, whose header then says `codePage`, and which the engine
// fills with rows of a name and a city given in UTF-8 (the name is the key). The fields are
// called Name and City, or `fieldNames` (UTF-8 too) in that code page.
void engineTable(const std::string& dir, int codePage,
                 const std::vector<std::pair<std::string, std::string>>& rows,
                 const std::pair<std::string, std::string>& fieldNames = {"Name", "City"}) {
  auto& fs = paradox::posixFileSystem();
  const std::string nameField =
      codePage == 9999 ? fieldNames.first : toCodePage(fieldNames.first, codePage);
  const std::string cityField =
      codePage == 9999 ? fieldNames.second : toCodePage(fieldNames.second, codePage);
  ASSERT_FALSE(nameField.empty() || cityField.empty()) << fieldNames.first << fieldNames.second;
  ASSERT_EQ(
      paradox::Table::create(fs, dir, "PLACES",
                             {{nameField, paradox::kAlpha, 20}, {cityField, paradox::kAlpha, 30}}),
      Status::Ok);
  ASSERT_EQ(paradox::Table::addPrimaryKey(fs, dir, "PLACES", 1), Status::Ok);
  std::vector<std::uint8_t> db = readFile(dir + "/PLACES.DB");
  paradox::putLe16(&db[0x6A], static_cast<std::uint16_t>(codePage));
  writeFile(dir + "/PLACES.DB", db);
  std::unique_ptr<paradox::Table> table;
  ASSERT_EQ(paradox::Table::open(fs, dir, "PLACES", paradox::Access::ReadWrite, &table),
            Status::Ok);
  for (const auto& [name, city] : rows) {
    std::vector<std::uint8_t> record(50, 0);
    std::string n = codePage == 9999 ? name : toCodePage(name, codePage);
    std::string c = codePage == 9999 ? city : toCodePage(city, codePage);
    ASSERT_FALSE(n.empty() && !name.empty()) << name;
    std::memcpy(record.data(), n.data(), std::min<std::size_t>(n.size(), 20));
    std::memcpy(record.data() + 20, c.data(), std::min<std::size_t>(c.size(), 30));
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
}

// A table NOTES of memo, formatted memo, binary, OLE and graphic fields in code page 1252,
// written by the engine, with its NOTES.MB built here: values blank, in the record, in
// shared blocks and in blocks of their own.
struct MemoRow {
  std::string name, notes, styled, data, ole, picture;
};
std::vector<MemoRow> memoRows() {
  auto lines = [](std::size_t length) {
    std::string text;
    for (int i = 1; text.size() < length; ++i) {
      text += "Zeile " + std::to_string(i) + " über München,\tcafé \"noir\"\r\n";
    }
    return text.substr(0, length);
  };
  return {
      {"a blank", "", "", "", "", ""},
      {"b in record", "Café", "x", "", "", ""},
      {"c shared", lines(60), lines(300), std::string(40, '\x01'), std::string(100, '\x02'),
       std::string(700, '\x03')},
      {"d own", lines(6000), lines(2049), std::string(5000, '\x04'), std::string(1, '\x05'),
       std::string(4097, '\x06')},
      {"e at the edge", "Genau zwanzig Zeiche", "y", std::string(2048, '\x07'), "",
       std::string(9, '\x08')},
  };
}

void memoTable(const std::string& dir) {
  auto& fs = paradox::posixFileSystem();
  const std::vector<paradox::NewField> fields = {{"Name", paradox::kAlpha, 16},
                                                 {"Notes", paradox::kMemo, 30},
                                                 {"Styled", paradox::kFormattedMemo, 11},
                                                 {"Data", paradox::kBinary, 10},
                                                 {"Ole", paradox::kOle, 10},
                                                 {"Picture", paradox::kGraphic, 10}};
  ASSERT_EQ(paradox::Table::create(fs, dir, "NOTES", fields), Status::Ok);
  ASSERT_EQ(paradox::Table::addPrimaryKey(fs, dir, "NOTES", 1), Status::Ok);
  std::vector<std::uint8_t> db = readFile(dir + "/NOTES.DB");
  paradox::putLe16(&db[0x6A], 1252);
  writeFile(dir + "/NOTES.DB", db);
  std::unique_ptr<paradox::Table> table;
  ASSERT_EQ(paradox::Table::open(fs, dir, "NOTES", paradox::Access::ReadWrite, &table), Status::Ok);
  paradox::testing::BlobFileBuilder mb(3);
  for (const MemoRow& row : memoRows()) {
    std::vector<std::uint8_t> record(table->recordSize(), 0);
    std::memcpy(record.data(), row.name.data(), row.name.size());
    const std::string values[] = {toCodePage(row.notes, 1252), toCodePage(row.styled, 1252),
                                  row.data, row.ole, row.picture};
    std::size_t offset = 16;
    for (std::size_t f = 1; f < fields.size(); ++f) {
      const std::string& value = values[f - 1];
      const int size = fields[f].size;
      paradox::BlobPointer where;
      if (value.size() > static_cast<std::size_t>(size - paradox::kBlobPointerSize)) {
        where = value.size() > 2048 ? mb.addOwn(value, 2) : mb.addShared(value, 2);
      }
      paradox::testing::putBlobField(record.data() + offset, size, value, where);
      offset += size;
    }
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  writeFile(dir + "/NOTES.MB", mb.bytes());
}

// Bytes written as hexadecimal digits, blanks between them allowed.
std::vector<std::uint8_t> hexBytes(const std::string& digits) {
  std::vector<std::uint8_t> bytes;
  std::string pair;
  for (char c : digits) {
    if (c == ' ') continue;
    pair += c;
    if (pair.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
      pair.clear();
    }
  }
  return bytes;
}

// The 17 bytes of a # value such as "-12.34" in a field of `decimals` decimals: the sign bit
// and the decimals, then 32 digits of four bits (inverted for a negative value).
std::vector<std::uint8_t> bcdBytes(const std::string& number, int decimals) {
  const bool negative = number[0] == '-';
  std::string digits = number.substr(negative ? 1 : 0);
  std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  whole.erase(0, whole.find_first_not_of('0'));  // "0.5" has no whole digits
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  fraction.resize(static_cast<std::size_t>(decimals), '0');
  std::string all = std::string(32 - decimals - whole.size(), '0') + whole + fraction;
  std::vector<std::uint8_t> bytes(17, 0);
  bytes[0] = static_cast<std::uint8_t>((negative ? 0x40 : 0xC0) | decimals);
  for (std::size_t i = 0; i < 32; ++i) {
    int digit = (all[i] - '0') ^ (negative ? 0x0F : 0);
    bytes[1 + i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
  }
  return bytes;
}

// A table TIMES of the field types Paradox 5 and 7 added (time, timestamp, BCD with 2, 0
// and 32 decimals, bytes) and one of a type code no Paradox has: written by the engine with
// alpha fields of their sizes where it creates no such field, then those fields' type and
// size bytes (and the version, 5.x) set as the later Paradox writes them.
struct LaterTypesRow {
  std::string name;
  std::int32_t time = -1;           // milliseconds since midnight, -1 blank
  double stamp = -1;                // milliseconds since day 0, -1 blank
  std::string amount, whole, tiny;  // BCD numbers with 2, 0 and 32 decimals, "" blank
  std::string raw, odd;             // hexadecimal, "" blank
};
constexpr double kDay = 86400000.0;
std::vector<LaterTypesRow> laterTypesRows() {
  const double may4th1996 = 728783 * kDay, leapDay2024 = 738945 * kDay;
  return {
      {"a blank", -1, -1, "", "", "", "", ""},
      {"b midnight", 0, 1 * kDay, "0", "0", "0", "010000000000", "010203"},
      {"c fractions", 49507250, may4th1996 + 49507005, "-12.34", "-7",
       "0.00000000000000000000000000000001", "DEADBEEF00FF", ""},
      {"d limits", 86399999, 3652060 * kDay - 1, std::string(30, '9') + ".99", std::string(32, '9'),
       "0." + std::string(32, '9'), "FFFFFFFFFFFF", "FFFFFF"},
      {"e negative", 49507000, leapDay2024 + 1000, "-" + std::string(30, '9') + ".99",
       "-" + std::string(32, '9'), "-0.5", "7F0102030405", "000001"},
      {"f zero first", -1, -1, "12.5", "", "", "000102030405", ""},
  };
}

void laterTypesTable(const std::string& dir) {
  auto& fs = paradox::posixFileSystem();
  using paradox::kAlpha;
  const std::vector<paradox::NewField> fields = {
      {"Name", kAlpha, 12},        {"When", paradox::kTime, 4}, {"Stamp", paradox::kTimestamp, 8},
      {"Amount", kAlpha, 17},      {"Whole", kAlpha, 17},       {"Tiny", kAlpha, 17},
      {"Raw", paradox::kBytes, 6}, {"Odd", kAlpha, 3}};
  ASSERT_EQ(paradox::Table::create(fs, dir, "TIMES", fields), Status::Ok);
  ASSERT_EQ(paradox::Table::addPrimaryKey(fs, dir, "TIMES", 1), Status::Ok);
  std::unique_ptr<paradox::Table> table;
  ASSERT_EQ(paradox::Table::open(fs, dir, "TIMES", paradox::Access::ReadWrite, &table), Status::Ok);
  for (const LaterTypesRow& row : laterTypesRows()) {
    std::vector<std::uint8_t> record(table->recordSize(), 0);
    std::memcpy(record.data(), row.name.data(), row.name.size());
    if (row.time >= 0) paradox::encodeLong(row.time, &record[12]);
    if (row.stamp >= 0) paradox::encodeDouble(row.stamp, &record[16]);
    std::size_t at = 24;
    for (const auto& [number, decimals] :
         {std::pair{row.amount, 2}, std::pair{row.whole, 0}, std::pair{row.tiny, 32}}) {
      if (!number.empty()) {
        std::vector<std::uint8_t> bcd = bcdBytes(number, decimals);
        std::copy(bcd.begin(), bcd.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
      }
      at += 17;
    }
    std::vector<std::uint8_t> raw = hexBytes(row.raw), odd = hexBytes(row.odd);
    std::copy(raw.begin(), raw.end(), record.begin() + 75);
    std::copy(odd.begin(), odd.end(), record.begin() + 81);
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  std::vector<std::uint8_t> db = readFile(dir + "/TIMES.DB");
  const std::size_t fieldInfo = 0x78;
  const std::pair<std::uint8_t, std::uint8_t> later[] = {{0x17, 2}, {0x17, 0}, {0x17, 32}};
  for (std::size_t f = 0; f < 3; ++f) {
    db[fieldInfo + 2 * (3 + f)] = later[f].first;
    db[fieldInfo + 2 * (3 + f) + 1] = later[f].second;
  }
  db[fieldInfo + 2 * 7] = 0x19;
  db[0x39] = 0x0B;
  paradox::putLe16(&db[0x58], 0x010B);
  paradox::putLe16(&db[0x5A], 0x010B);
  writeFile(dir + "/TIMES.DB", db);
}

TEST(TableExportTest, EverySampleGivesTheRowsPxlibReads) {
  if (std::string missing = testdata::sampleTablesMissing(); !missing.empty())
    GTEST_SKIP() << missing;
  int tables = 0;
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    std::string file = entry.path().filename().string();
    std::string ext = entry.path().extension().string();
    if (ext != ".DB" && ext != ".db") continue;
    SCOPED_TRACE(file);
    Ours ours = ourCsv(kSamples, entry.path().stem().string());
    ASSERT_EQ(ours.status, Status::Ok) << ours.notes.problem;
    EXPECT_EQ(ours.csv, theirCsv(kSamples, file));
    ToolRun command = run("csv '" + entry.path().string() + "'");
    EXPECT_EQ(command.out, ours.csv);
    EXPECT_EQ(command.status, 0);
    // biolife.db's memos are longer than their part in the record, and its .mb was not kept.
    EXPECT_EQ(ours.notes.cutMemos, file == "biolife.db" ? 28u : 0u);
    EXPECT_EQ(contains(command.err, "28 memos are longer than the part kept in the record"),
              file == "biolife.db")
        << command.err;
    ++tables;
  }
  EXPECT_GE(tables, 9);
}

TEST(TableExportTest, SamplesRecodedToOtherCodePagesReadAsPxlibReadsThem) {
  if (std::string missing = testdata::sampleTablesMissing(); !missing.empty())
    GTEST_SKIP() << missing;
  for (int codePage : {437, 850, 852, 857, 860, 861, 862, 863, 864, 865, 866, 1250, 1251, 1252,
                       1253, 1254, 1257}) {
    SCOPED_TRACE(codePage);
    Scratch dir;
    recodeAreaCode(dir.path, codePage);
    Ours ours = ourCsv(dir.path, "AREACODE");
    ASSERT_EQ(ours.status, Status::Ok);
    EXPECT_EQ(ours.notes.uncleanTexts, 0u);
    EXPECT_EQ(ours.csv, theirCsv(dir.path, "AREACODE.DB"));
    // The renamed field, as the code page spells it.
    const std::string renamed = fromCodePage(charactersAbove127(codePage).substr(0, 7), codePage);
    EXPECT_EQ(ours.csv.substr(0, ours.csv.find("\r\n")),
              "Area Code," + renamed + ",Full State,State");
    ToolRun command = run("csv " + (dir / "AREACODE.DB"));
    EXPECT_EQ(command.out, ours.csv);
    EXPECT_EQ(command.err, "");
    ToolRun info = run("info " + (dir / "AREACODE.DB"));
    EXPECT_TRUE(contains(info.out, "Code page: " + std::to_string(codePage) + "\n")) << info.out;
    EXPECT_TRUE(contains(info.out, "    2  A30   " + renamed + "\n")) << info.out;
  }
}

TEST(TableExportTest, TablesTheEngineWritesInAnotherCodePageReadAsPxlibReadsThem) {
  struct Case {
    int codePage;
    std::vector<std::pair<std::string, std::string>> rows;
  } cases[] = {
      {1252, {{"Café", "München"}, {"Crème brûlée", "Besançon €"}, {"Smørrebrød", "Århus"}}},
      {866, {{"Москва", "Россия"}, {"Київ", "Україна"}, {"plain", "ascii"}}},
      {1250, {{"Łódź", "Polska"}, {"Brno", "Česko"}}},
      {850, {{"Ærø", "Danmark"}, {"Zürich", "Schweiz ±"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    Scratch dir;
    engineTable(dir.path, c.codePage, c.rows);
    // The engine kept the header's code page through its saves.
    std::vector<std::uint8_t> db = readFile(dir / "PLACES.DB");
    EXPECT_EQ(paradox::getLe16(&db[0x6A]), c.codePage);
    Ours ours = ourCsv(dir.path, "PLACES");
    ASSERT_EQ(ours.status, Status::Ok);
    EXPECT_EQ(ours.csv, theirCsv(dir.path, "PLACES.DB"));
    for (const auto& [name, city] : c.rows) {
      EXPECT_TRUE(contains(ours.csv, cell(name) + "," + cell(city) + "\r\n")) << ours.csv;
    }
    EXPECT_EQ(run("csv " + (dir / "PLACES.DB")).out, ours.csv);
  }
}

// Field names spelt in the table's own code page, which is not 437: csv's first line, as
// pxlib reads the names, and info's list of the fields.
TEST(TableExportTest, FieldNamesInTheTablesCodePageReadAsPxlibReadsThem) {
  struct Case {
    int codePage;
    std::pair<std::string, std::string> fieldNames;
    std::pair<std::string, std::string> row;
  } cases[] = {
      {1252, {"Straße", "Ort für Café"}, {"Bäckerei", "Köln"}},
      {866, {"Имя", "Город"}, {"Москва", "Россия"}},
      {1250, {"Název", "Město"}, {"Łódź", "Polska"}},
      {850, {"Navn", "Bynavn ÆØÅ"}, {"Ærø", "Danmark"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    Scratch dir;
    engineTable(dir.path, c.codePage, {c.row}, c.fieldNames);
    ToolRun command = run("csv " + (dir / "PLACES.DB"));
    EXPECT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(command.err, "");
    EXPECT_EQ(command.out, theirCsv(dir.path, "PLACES.DB"));
    EXPECT_EQ(command.out, cell(c.fieldNames.first) + "," + cell(c.fieldNames.second) + "\r\n" +
                               cell(c.row.first) + "," + cell(c.row.second) + "\r\n");
    ToolRun info = run("info " + (dir / "PLACES.DB"));
    EXPECT_TRUE(contains(info.out, "Code page: " + std::to_string(c.codePage) + "\n")) << info.out;
    EXPECT_TRUE(contains(info.out, "A20   " + c.fieldNames.first + "  (key)\n")) << info.out;
    EXPECT_TRUE(contains(info.out, "A30   " + c.fieldNames.second + "\n")) << info.out;
  }
}

// Rows enough for several blocks of PLACES: "Row 000", "Row 001", ..., each in a city.
std::vector<std::pair<std::string, std::string>> numberedRows(int count) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Row %03d", i);
    rows.emplace_back(name, "City " + std::to_string(i * 7));
  }
  return rows;
}

constexpr std::size_t kPlacesRecordSize = 50;

// The size word of a data block: the offset of its last record, so that a block of n
// records says (n - 1) x record size, and an empty one minus the record size.
int recordsIn(const std::uint8_t* block) {
  return static_cast<std::int16_t>(paradox::getLe16(block + 4)) /
             static_cast<int>(kPlacesRecordSize) +
         1;
}

// Paradox for DOS ends a data file inside its last block, after the block's last record:
// csv reads every row as pxlib does; a file that ends inside a record is refused.
TEST(TableExportTest, ADataFileEndingInsideItsLastBlockReadsAsPxlibReadsIt) {
  Scratch dir;
  engineTable(dir.path, 437, numberedRows(120));
  const std::vector<std::uint8_t> whole = readFile(dir / "PLACES.DB");
  const std::string wholeCsv = run("csv " + (dir / "PLACES.DB")).out;
  const std::size_t block = 1024u * whole[0x05];
  const std::size_t lastBlock = whole.size() - block;
  ASSERT_GT(lastBlock, 0x800u) << "more than one block";
  const std::size_t used =
      6 + static_cast<std::size_t>(recordsIn(&whole[lastBlock])) * kPlacesRecordSize;
  const std::size_t nextKibibyte = (used + 1023) / 1024 * 1024;
  ASSERT_LT(nextKibibyte, block) << "room to cut after the records";
  struct Cut {
    const char* what;
    std::size_t length;
    bool readable;
  } cuts[] = {
      {"just after the last record", lastBlock + used, true},
      {"at the next kibibyte", lastBlock + nextKibibyte, true},
      {"inside the last record", lastBlock + used - 1, false},
      {"inside the last block's header", lastBlock + 4, false},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    writeFile(dir / "PLACES.DB",
              std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut.length));
    ToolRun csv = run("csv " + (dir / "PLACES.DB"));
    ToolRun check = run("check " + (dir / "PLACES.DB"));
    if (!cut.readable) {
      EXPECT_EQ(csv.status, 1);
      EXPECT_EQ(csv.out, "");
      EXPECT_TRUE(contains(csv.err, "corrupt")) << csv.err;
      EXPECT_EQ(check.status, 1);
      continue;
    }
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, theirCsv(dir.path, "PLACES.DB"));
    EXPECT_EQ(csv.out, wholeCsv);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(contains(check.out, "120 records, consistent")) << check.out;
    EXPECT_EQ(readFile(dir / "PLACES.DB").size(), cut.length) << "a reader changes nothing";
  }
}

// A damaged block is named with its file and number by csv and check, after their status.
TEST(TableExportTest, ADamagedBlockIsNamedByItsFileAndNumber) {
  Scratch dir;
  engineTable(dir.path, 437, numberedRows(300));
  std::vector<std::uint8_t> db = readFile(dir / "PLACES.DB");
  const std::size_t headerSize = paradox::getLe16(&db[0x02]);
  const std::size_t block = 1024u * db[0x05];
  ASSERT_GT(db.size(), headerSize + 2 * block) << "more than two blocks";
  paradox::putLe16(&db[headerSize + block + 4], 0x7FFF);  // block 2's count of records
  writeFile(dir / "PLACES.DB", db);
  for (const char* command : {"csv", "check"}) {
    SCOPED_TRACE(command);
    ToolRun ran = run(std::string(command) + " " + (dir / "PLACES.DB"));
    EXPECT_EQ(ran.status, 1);
    EXPECT_TRUE(
        contains(ran.err, "PLACES.DB, block 2: the block's count of records is out of range"))
        << ran.err;
  }
}

// A read the system fails is told after the status with the file, the block and the
// system's own words for the error, as tunebox-table's messages go on.
TEST(TableExportTest, AFailingReadIsToldWithItsFileBlockAndError) {
  paradox::MemoryFileSystem files;
  std::vector<paradox::NewField> fields = {{"Name", paradox::kAlpha, 20}};
  ASSERT_EQ(paradox::Table::create(files, "m", "PLACES", fields), Status::Ok);
  std::unique_ptr<paradox::Table> table;
  ASSERT_EQ(paradox::Table::open(files, "m", "PLACES", paradox::Access::ReadWrite, &table),
            Status::Ok);
  std::vector<std::uint8_t> record(20, 'a');
  for (int i = 0; i < 300; ++i) {
    std::memcpy(record.data(), std::to_string(i).c_str(), std::to_string(i).size());
    ASSERT_EQ(table->insert(record.data()), Status::Ok);
  }
  ASSERT_EQ(table->close(), Status::Ok);
  ASSERT_EQ(paradox::Table::open(files, "m", "PLACES", paradox::Access::ReadOnly, &table),
            Status::Ok);
  files.failReads("m/PLACES.DB", EIO);
  Status s = table->first();
  while (s == Status::Ok) s = table->next();
  EXPECT_EQ(s, Status::IoError);
  const std::string place = tools::placeOfFailure(s);
  EXPECT_EQ(place.rfind(": PLACES.DB, block ", 0), 0u) << place;
  EXPECT_TRUE(contains(place, ": cannot be read (Input/output error)")) << place;
  EXPECT_EQ(tools::placeOfFailure(Status::NotFound), "");
}

// A block of the chain that holds no records, as pxlib leaves one after deleting rows (a
// table of one block whose rows all went looks the same): csv gives the rows of the other
// blocks. pxlib reads such a block's size word as unsigned and walks its stale bytes as
// hundreds of rows, so the rows to expect are pxlib's reading of the table before the block
// was emptied, less those that block held.
TEST(TableExportTest, ChainBlocksWithoutRecordsGiveTheRowsOfTheOtherBlocks) {
  struct Emptied {
    const char* what;
    int rows;
    std::vector<int> blocks;  // by place in the chain, from 0
  } cases[] = {
      {"a middle block", 240, {1}}, {"the first block", 240, {0}}, {"the last block", 240, {2}},
      {"two blocks", 240, {1, 2}},  {"the only block", 10, {0}},
  };
  for (const Emptied& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    engineTable(dir.path, 437, numberedRows(c.rows));
    const std::string before = theirCsv(dir.path, "PLACES.DB");
    std::vector<std::uint8_t> db = readFile(dir / "PLACES.DB");
    const std::size_t block = 1024u * db[0x05];
    std::vector<std::string> gone;
    std::uint32_t removed = 0;
    int place = 0;
    for (std::uint16_t n = paradox::getLe16(&db[0x0E]); n != 0; ++place) {
      std::uint8_t* image = &db[0x800 + (n - 1) * block];
      if (std::find(c.blocks.begin(), c.blocks.end(), place) != c.blocks.end()) {
        const int records = recordsIn(image);
        for (int i = 0; i < records; ++i) {
          gone.push_back(
              cutAtNul(reinterpret_cast<const char*>(image + 6 + i * kPlacesRecordSize), 20));
        }
        removed += static_cast<std::uint32_t>(records);
        paradox::putLe16(image + 4,
                         static_cast<std::uint16_t>(-static_cast<int>(kPlacesRecordSize)));
      }
      n = paradox::getLe16(image);
    }
    ASSERT_GT(place, *std::max_element(c.blocks.begin(), c.blocks.end())) << "blocks in the chain";
    ASSERT_FALSE(gone.empty());
    paradox::putLe32(&db[0x06], paradox::getLe32(&db[0x06]) - removed);
    writeFile(dir / "PLACES.DB", db);
    // pxlib's lines, less those of the rows that went.
    std::string expected;
    for (std::size_t at = 0; at < before.size();) {
      const std::size_t end = before.find("\r\n", at) + 2;
      const std::string line = before.substr(at, end - at);
      const std::string name = line.substr(0, line.find(','));
      if (std::find(gone.begin(), gone.end(), name) == gone.end()) expected += line;
      at = end;
    }
    ToolRun csv = run("csv " + (dir / "PLACES.DB"));
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, expected);
    ToolRun check = run("check " + (dir / "PLACES.DB"));
    // The index beside the table still counts the rows that went, as pxlib leaves it.
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(contains(check.err, "the index is missing or does not agree with the data; the " +
                                        std::to_string(c.rows - static_cast<int>(removed)) +
                                        " records, read from the data alone, are consistent"))
        << check.err;
    EXPECT_EQ(readFile(dir / "PLACES.DB"), db) << "a reader changes nothing";
  }
}

TEST(TableExportTest, MemoAndGraphicFieldsReadFromTheirMemoFileAsPxlibReadsThem) {
  Scratch dir;
  memoTable(dir.path);
  Ours ours = ourCsv(dir.path, "NOTES");
  ASSERT_EQ(ours.status, Status::Ok) << ours.notes.problem;
  EXPECT_EQ(ours.notes.cutMemos, 0u);
  EXPECT_EQ(ours.csv, theirCsv(dir.path, "NOTES.DB", "NOTES.MB"));
  // Each kind of value as it should read, independently of pxlib.
  const auto rows = memoRows();
  EXPECT_TRUE(contains(ours.csv, "a blank,,,,,\r\n")) << ours.csv;
  EXPECT_TRUE(contains(ours.csv, "b in record,Café,x,,,\r\n"));
  EXPECT_TRUE(
      contains(ours.csv, "c shared," + cell(rows[2].notes) + "," + cell(rows[2].styled) +
                             ",[binary: 40 bytes],[OLE object: 100 bytes],[graphic: 700 bytes]"));
  EXPECT_TRUE(
      contains(ours.csv, "d own," + cell(rows[3].notes) + "," + cell(rows[3].styled) +
                             ",[binary: 5000 bytes],[OLE object: 1 byte],[graphic: 4097 bytes]"));
  ToolRun command = run("csv " + (dir / "NOTES.DB"));
  EXPECT_EQ(command.out, ours.csv);
  EXPECT_EQ(command.err, "");
  ToolRun check = run("check " + (dir / "NOTES.DB"));
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_TRUE(contains(check.out, "5 records, consistent")) << check.out;
  ToolRun info = run("info " + (dir / "NOTES.DB"));
  for (const char* line : {"Memo file: NOTES.MB\n", "    2  M20   Notes\n", "    3  F1    Styled\n",
                           "    4  B     Data\n", "    5  O     Ole\n", "    6  G     Picture\n"}) {
    EXPECT_TRUE(contains(info.out, line)) << line << info.out;
  }
}

TEST(TableExportTest, WithoutItsMemoFileAMemoIsThePartInTheRecordAndTheCommandSaysSo) {
  Scratch dir;
  memoTable(dir.path);
  fs::remove(dir / "NOTES.MB");
  Ours ours = ourCsv(dir.path, "NOTES");
  ASSERT_EQ(ours.status, Status::Ok);
  EXPECT_EQ(ours.csv, theirCsv(dir.path, "NOTES.DB"));
  EXPECT_EQ(ours.notes.cutMemos, 4u);  // the notes of rows c and d, their formatted memos
  const auto rows = memoRows();
  auto recordPart = [](const std::string& text, std::size_t leader) {
    return fromCodePage(toCodePage(text, 1252).substr(0, leader), 1252);
  };
  EXPECT_TRUE(contains(ours.csv, "c shared," + cell(recordPart(rows[2].notes, 20)) + "," +
                                     cell(recordPart(rows[2].styled, 1)) + ",[binary: 40 bytes]"))
      << ours.csv;
  EXPECT_TRUE(contains(ours.csv, "e at the edge,Genau zwanzig Zeiche,y,"));  // whole in the record
  ToolRun command = run("csv " + (dir / "NOTES.DB"));
  EXPECT_EQ(command.out, ours.csv);
  EXPECT_EQ(command.status, 0);
  EXPECT_TRUE(contains(command.err,
                       "warning: 4 memos are longer than the part kept in the record, "
                       "and the table's .MB file is missing: cut to that part"))
      << command.err;
  ToolRun check = run("check " + (dir / "NOTES.DB"));
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(contains(check.err, "values lie in NOTES.MB, which is missing")) << check.err;
  ToolRun info = run("info " + (dir / "NOTES.DB"));
  EXPECT_TRUE(contains(info.out, "Memo file: NOTES.MB is missing")) << info.out;
}

TEST(TableExportTest, TimesTimestampsBcdAndBytesReadAsPxlibReadsThem) {
  Scratch dir;
  laterTypesTable(dir.path);
  Ours ours = ourCsv(dir.path, "TIMES");
  ASSERT_EQ(ours.status, Status::Ok) << ours.notes.problem;
  EXPECT_EQ(ours.notes.unreadableValues, 0u);
  // pxlib takes a bytes value whose first byte is 0 for a blank; it is none.
  std::string theirs = theirCsv(dir.path, "TIMES.DB");
  const std::string zeroFirst = "f zero first,,,12.50,,,,\r\n";
  ASSERT_TRUE(contains(theirs, zeroFirst)) << theirs;
  theirs.replace(theirs.find(zeroFirst), zeroFirst.size(),
                 "f zero first,,,12.50,,,000102030405,\r\n");
  EXPECT_EQ(ours.csv, theirs);
  // Each kind of value as it should read, independently of pxlib.
  const std::string nines(32, '9');
  for (const std::string& line : std::vector<std::string>{
           "Name,When,Stamp,Amount,Whole,Tiny,Raw,Odd\r\n",
           "a blank,,,,,,,\r\n",
           "b midnight,00:00:00,0001-01-01 00:00:00,0.00,0,0." + std::string(32, '0') +
               ",010000000000,[field type 0x19: 3 bytes]\r\n",
           "c fractions,13:45:07.250,1996-05-04 13:45:07.005,-12.34,-7,0." + std::string(31, '0') +
               "1,DEADBEEF00FF,\r\n",
           "d limits,23:59:59.999,9999-12-31 23:59:59.999," + nines.substr(2) + ".99," + nines +
               ",0." + nines + ",FFFFFFFFFFFF,[field type 0x19: 3 bytes]\r\n",
           "e negative,13:45:07,2024-02-29 00:00:01,-" + nines.substr(2) + ".99,-" + nines +
               ",-0.5" + std::string(31, '0') + ",7F0102030405,[field type 0x19: 3 bytes]\r\n",
       }) {
    EXPECT_TRUE(contains(ours.csv, line)) << line << ours.csv;
  }
  ToolRun command = run("csv " + (dir / "TIMES.DB"));
  EXPECT_EQ(command.out, ours.csv);
  EXPECT_EQ(command.err, "");
  ToolRun check = run("check " + (dir / "TIMES.DB"));
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_TRUE(contains(check.out, "6 records, consistent")) << check.out;
  ToolRun info = run("info " + (dir / "TIMES.DB"));
  EXPECT_TRUE(contains(info.out, "Version: Paradox 5.x (0x0B)\n")) << info.out;
  for (const char* line : {"    2  T     When\n", "    3  @     Stamp\n", "    4  #2    Amount\n",
                           "    5  #0    Whole\n", "    6  #32   Tiny\n", "    7  Y6    Raw\n",
                           "    8  type 0x19 (3 bytes) Odd\n", "Record size: 84 bytes\n"}) {
    EXPECT_TRUE(contains(info.out, line)) << line << info.out;
  }
}

TEST(TableExportTest, TimesDatesAndBcdNumbersThatAreNoneAreShownByTheirBytesAndFailTheCheck) {
  Scratch dir;
  laterTypesTable(dir.path);
  // Row b's time becomes a whole day, row c's timestamp the midnight before day 1.
  std::vector<std::uint8_t> db = readFile(dir / "TIMES.DB");
  const std::size_t records = 0x800 + 6, recordSize = 84;
  paradox::encodeLong(86400000, &db[records + 1 * recordSize + 12]);
  paradox::encodeDouble(0.0, &db[records + 2 * recordSize + 16]);
  writeFile(dir / "TIMES.DB", db);
  ToolRun command = run("csv " + (dir / "TIMES.DB"));
  EXPECT_EQ(command.status, 0);
  EXPECT_TRUE(contains(command.out, "b midnight,[unreadable time: 85265C00],0001-01-01 00:00:00,"))
      << command.out;
  EXPECT_TRUE(contains(command.out,
                       "c fractions,13:45:07.250,[unreadable timestamp: "
                       "8000000000000000],-12.34,"))
      << command.out;
  EXPECT_TRUE(
      contains(command.err,
               "warning: 2 dates, times, timestamps or BCD numbers cannot be read: shown as "
               "[unreadable ...] with their bytes"))
      << command.err;
  ToolRun check = run("check " + (dir / "TIMES.DB"));
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(contains(check.err, "row 2, field When: the bytes 85265C00 are no time"))
      << check.err;
}

TEST(TableExportTest, ADamagedMemoFileIsAClearMessageAndNoOutput) {
  using Damage = void (*)(std::vector<std::uint8_t>&);
  struct Case {
    const char* name;
    Damage damage;
    const char* message;
  } cases[] = {
      {"header", [](auto& mb) { mb[0] = 3; }, "NOTES.MB does not start with a blob file's header"},
      {"too short", [](auto& mb) { mb.resize(100); },
       "NOTES.MB is shorter than its 4096-byte header"},
      {"freed slot", [](auto& mb) { mb[0x1000 + 12 + 5 * 63 + 4] = 0; },
       "row 3, field Notes: the value at offset 4096 of NOTES.MB (slot 63) is in a slot that holds "
       "none"},
      {"cut inside a value", [](auto& mb) { mb.resize(0x2000 + 100); },
       "row 4, field Notes: the file ends inside the value at offset 8192 of NOTES.MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    memoTable(dir.path);
    std::vector<std::uint8_t> mb = readFile(dir / "NOTES.MB");
    c.damage(mb);
    writeFile(dir / "NOTES.MB", mb);
    Ours ours = ourCsv(dir.path, "NOTES");
    EXPECT_EQ(ours.status, Status::Corrupt);
    EXPECT_TRUE(contains(ours.notes.problem, c.message)) << ours.notes.problem;
    ToolRun command = run("csv " + (dir / "NOTES.DB"));
    EXPECT_EQ(command.status, 1);
    EXPECT_EQ(command.out, "");
    EXPECT_TRUE(contains(command.err, c.message)) << command.err;
    ToolRun check = run("check " + (dir / "NOTES.DB"));
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(contains(check.err, c.message)) << check.err;
  }
}

// An index damaged where its structure still holds, newer than its table: csv reads every
// row from the data, as pxlib does, and check says the index does not agree. info reads no
// record and does not see it; it tells a missing index.
TEST(TableExportTest, ADamagedIndexIsReadPastAndCheckSaysSo) {
  Scratch dir;
  engineTable(dir.path, 437, {{"Alpha", "Aachen"}, {"Beta", "Bonn"}, {"Gamma", "Gera"}});
  const std::vector<std::uint8_t> good = readFile(dir / "PLACES.PX");
  std::filesystem::remove(dir / "PLACES.PX");
  ToolRun missing = run("info " + (dir / "PLACES.DB"));
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_TRUE(contains(missing.out, "Index: missing or out of date")) << missing.out;
  std::vector<std::uint8_t> px = good;
  px[0x809] ^= 0xFF;  // inside the key of the first index entry
  writeFile(dir / "PLACES.PX", px);
  ToolRun info = run("info " + (dir / "PLACES.DB"));
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_FALSE(contains(info.out, "Index:")) << info.out;
  ToolRun csv = run("csv " + (dir / "PLACES.DB"));
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, theirCsv(dir.path, "PLACES.DB"));
  EXPECT_TRUE(contains(csv.out, "Alpha,Aachen")) << csv.out;
  ToolRun check = run("check " + (dir / "PLACES.DB"));
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(contains(check.err,
                       "the index is missing or does not agree with the data; the 3 records, "
                       "read from the data alone, are consistent"))
      << check.err;
}

TEST(TableExportTest, ACodePageTheSystemCannotConvertIsAClearMessage) {
  Scratch dir;
  engineTable(dir.path, 9999, {{"Caf\xE9", "M\xFCnchen"}});
  ToolRun command = run("csv " + (dir / "PLACES.DB"));
  EXPECT_EQ(command.status, 1);
  EXPECT_EQ(command.out, "");
  EXPECT_TRUE(contains(command.err, "code page 9999 is not one this system can convert to UTF-8"))
      << command.err;
  ToolRun info = run("info " + (dir / "PLACES.DB"));
  EXPECT_EQ(info.status, 0);
  EXPECT_TRUE(contains(info.out, "Code page: 9999 (not one this system can convert")) << info.out;
  EXPECT_EQ(run("check " + (dir / "PLACES.DB")).status, 0);
}

TEST(TableExportTest, BytesThatAreNoCharacterOfTheCodePageAreMarkedAndTold) {
  Scratch dir;
  engineTable(dir.path, 1252, {{"good", "Caf\xC3\xA9"}});
  // A byte that code page 1252 leaves undefined, put straight into the city.
  std::vector<std::uint8_t> db = readFile(dir / "PLACES.DB");
  auto at = std::search(db.begin() + 0x800, db.end(), std::begin("Caf"), std::begin("Caf") + 3);
  ASSERT_NE(at, db.end());
  at[3] = 0x81;
  writeFile(dir / "PLACES.DB", db);
  ToolRun command = run("csv " + (dir / "PLACES.DB"));
  EXPECT_EQ(command.status, 0);
  EXPECT_TRUE(contains(command.out, "good,Caf\xEF\xBF\xBD\r\n")) << command.out;
  EXPECT_TRUE(contains(command.err, "1 text holds bytes that are no character of code page 1252"))
      << command.err;
}

TEST(TableExportTest, InfoNamesFieldsKeysBlocksAndVersion) {
  if (std::string missing = testdata::sampleTablesMissing(); !missing.empty())
    GTEST_SKIP() << missing;
  std::string info = run("info '" + kSamples + "/AREACODE.DB'").out;
  for (const char* expected :
       {"Table: AREACODE.DB", "Version: Paradox 4.x (0x09)", "Block size: 2048 bytes",
        "Records: 135", "Key fields: 1", "    1  A3    Area Code  (key)", "    2  A30   Country",
        "Sort order: ascii", "Code page: 437"}) {
    EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
  }
  EXPECT_FALSE(contains(info, "Memo file"));  // a table without memo fields
}

struct CellCase {
  const char* text;
  const char* cell;
};

TEST(TableExportTest, QuotesCellsThatNeedIt) {
  const CellCase cases[] = {{"plain", "plain"},
                            {"a,b", "\"a,b\""},
                            {"say \"hi\"", "\"say \"\"hi\"\"\""},
                            {"two\r\nlines", "\"two\r\nlines\""},
                            {"", ""},
                            {"x\ny", "\"x\ny\""}};
  for (const auto& c : cases) EXPECT_EQ(tools::csvCell(c.text), c.cell) << c.text;
}

TEST(TableExportTest, ValuesTakeTheirTextForms) {
  using namespace paradox;
  tools::Companions companions;
  std::string problem;
  ASSERT_TRUE(tools::TextDecoder::open(437, &companions.text, &problem));
  tools::ReadNotes notes;
  auto text = [&](const Field& field, const std::uint8_t* value) {
    std::string out;
    EXPECT_EQ(tools::valueText(field, value, companions, &out, &notes), Status::Ok);
    return out;
  };
  std::uint8_t bytes[8];
  Field number{"N", kNumber, 8, 0};
  for (double v : {0.1, 7.0, -2.25, 1e21, 123456789.125}) {
    encodeDouble(v, bytes);
    std::string shown = text(number, bytes);
    EXPECT_EQ(std::stod(shown), v) << shown;
  }
  encodeDouble(7.0, bytes);
  EXPECT_EQ(text(number, bytes), "7");
  std::memset(bytes, 0, sizeof bytes);
  EXPECT_EQ(text(number, bytes), "");  // blank
  Field date{"D", kDate, 4, 0};
  encodeLong(728783, bytes);
  EXPECT_EQ(text(date, bytes), "1996-05-04");
  Field alpha{"A", kAlpha, 5, 0};
  const std::uint8_t word[5] = {'C', 0x82, 'r', 0, 0};  // é in code page 437
  EXPECT_EQ(text(alpha, word), "C\xC3\xA9r");
  Field memo{"M", kMemo, 16, 0};
  std::uint8_t field[16];
  paradox::testing::putBlobField(field, 16, "Caf\x82\r\n");
  EXPECT_EQ(text(memo, field), "Caf\xC3\xA9\r\n");  // wholly in the record
  std::memset(field, 0, sizeof field);
  EXPECT_EQ(text(memo, field), "");  // blank
  Field graphic{"G", kGraphic, 10, 0};
  paradox::testing::putBlobField(field, 10, std::string(38886, 'x'), {4096, kOwnBlockSlot, 0, 1});
  EXPECT_EQ(text(graphic, field), "[graphic: 38886 bytes]");
  EXPECT_EQ(notes.cutMemos, 0u);
}

TEST(TableExportTest, TimesTimestampsBcdNumbersBytesAndUnknownTypesTakeTheirTextForms) {
  using namespace paradox;
  tools::Companions companions;
  std::string problem;
  ASSERT_TRUE(tools::TextDecoder::open(437, &companions.text, &problem));
  const Field time{"T", kTime, 4, 0}, stamp{"@", kTimestamp, 8, 0}, date{"D", kDate, 4, 0};
  const Field cents{"#", kBcd, 17, 0, 2}, whole{"#", kBcd, 17, 0, 0}, tiny{"#", kBcd, 17, 0, 32};
  const Field bytes{"Y", kBytes, 4, 0}, odd{"?", 0x19, 3, 0}, one{"?", 0x07, 1, 0};
  const std::string nines(32, '9'), zeros(32, '0');
  struct Case {
    const Field& field;
    std::string bytes;  // hexadecimal
    std::string text;
  } cases[] = {
      {time, "00000000", ""},
      {time, "80000000", "00:00:00"},  // midnight is no blank
      {time, "82F36AB8", "13:45:07"},
      {time, "82F36BB2", "13:45:07.250"},
      {time, "85265BFF", "23:59:59.999"},
      {time, "85265C00", "[unreadable time: 85265C00]"},  // 24:00:00
      {time, "7FFFFFFF", "[unreadable time: 7FFFFFFF]"},  // -1 ms
      {stamp, "0000000000000000", ""},
      {stamp, "C194997000000000", "0001-01-01 00:00:00"},
      {stamp, "C2CCA24FDFE75E80", "1996-05-04 13:45:07.005"},
      {stamp, "C2CD0884BE2FF400", "2024-02-29 00:00:01"},
      {stamp, "C2CCA24E66320040", "1996-05-04 00:00:00"},  // half a millisecond: dropped
      {stamp, "C2F1EFAE9730FFF0", "9999-12-31 23:59:59.999"},
      {stamp, "C2F1EFAE97310000", "[unreadable timestamp: C2F1EFAE97310000]"},  // year 10000
      {stamp, "8000000000000000", "[unreadable timestamp: 8000000000000000]"},  // day 0
      {stamp, "3E6B668FFFFFFFFF", "[unreadable timestamp: 3E6B668FFFFFFFFF]"},  // negative
      {stamp, "FFF8000000000000", "[unreadable timestamp: FFF8000000000000]"},  // no number
      {date, "8037B9DB", "9999-12-31"},
      {date, "80000000", "[unreadable date: 80000000]"},
      {date, "8037B9DC", "[unreadable date: 8037B9DC]"},
      {cents, std::string(34, '0'), ""},
      {cents, "C2" + zeros.substr(4) + "1234", "12.34"},
      {cents, "C2" + zeros.substr(4) + "1250", "12.50"},
      {cents, "C2" + zeros, "0.00"},
      {cents, "42" + std::string(28, 'F') + "EDCB", "-12.34"},
      {cents, "42" + std::string(30, 'F') + "FA", "-0.05"},
      {cents, "42" + std::string(32, 'F'), "0.00"},  // no sign for zero
      {cents, "C2" + nines, nines.substr(2) + ".99"},
      {cents, "42" + std::string(32, '6'), "-" + nines.substr(2) + ".99"},
      {cents, "C3" + zeros.substr(4) + "1234",
       "[unreadable BCD number: C3" + zeros.substr(4) + "1234]"},
      {cents, "C2" + zeros.substr(2) + "0A",
       "[unreadable BCD number: C2" + zeros.substr(2) + "0A]"},
      {whole, "C0" + zeros.substr(2) + "07", "7"},
      {whole, "C0" + zeros, "0"},
      {whole, "C0" + nines, nines},
      {whole, "40" + std::string(32, '6'), "-" + nines},
      {tiny, "E0" + zeros.substr(2) + "01", "0." + zeros.substr(1) + "1"},
      {tiny, "E0" + nines, "0." + nines},
      {bytes, "00000000", ""},
      {bytes, "01AB00FF", "01AB00FF"},
      {bytes, "00000001", "00000001"},
      {odd, "000000", ""},
      {odd, "010203", "[field type 0x19: 3 bytes]"},
      {one, "01", "[field type 0x07: 1 byte]"},
  };
  tools::ReadNotes notes;
  std::uint32_t unreadable = 0;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> value = hexBytes(c.bytes);
    ASSERT_EQ(value.size(), c.field.size) << c.bytes;
    std::string text;
    EXPECT_EQ(tools::valueText(c.field, value.data(), companions, &text, &notes), Status::Ok);
    EXPECT_EQ(text, c.text) << c.bytes;
    unreadable += c.text.rfind("[unreadable", 0) == 0;
  }
  EXPECT_EQ(notes.unreadableValues, unreadable);
}

TEST(TableExportTest, TheCommandRefusesWhatItCannotRead) {
  ToolRun missing = run("csv /nonexistent/NONE.DB");
  EXPECT_TRUE(contains(missing.err, "table not found")) << missing.err;
  EXPECT_EQ(missing.status, 1);
  ToolRun usage = run("");
  EXPECT_TRUE(contains(usage.err, "usage")) << usage.err;
  EXPECT_EQ(usage.status, 2);
}

// A FIFO or a folder in the place of one of a table's files is named and refused at once,
// whatever the command: a FIFO is never opened for reading, which would wait for a writer
// that never comes.
TEST(TableExportTest, AFileThatIsNoRegularFileIsNamedAndRefused) {
  const struct {
    const char* what;
    bool (*make)(const std::string& path);
  } kinds[] = {
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
      {"a folder", [](const std::string& p) { return fs::create_directory(p); }},
  };
  const struct {
    const char* command;
    const char* file;  // as named on the command line, in the scratch folder
  } commands[] = {
      {"csv", "DISC.DB"}, {"info", "DISC"},         {"check", "DISC.DB"},
      {"recover", "DISC.DB"}, {"catalogue", ""},
  };
  for (const auto& kind : kinds) {
    for (const std::string odd : {"DISC.DB", "DISC.PX", "DISC.JNL"}) {
      Scratch scratch;
      if (odd != "DISC.DB") std::ofstream(scratch / "DISC.DB") << "";
      ASSERT_TRUE(kind.make(scratch / odd)) << kind.what << " " << odd;
      for (const auto& c : commands) {
        SCOPED_TRACE(std::string(kind.what) + " as " + odd + ", " + c.command);
        const std::string named = *c.file == '\0' ? scratch.path : scratch / c.file;
        const ToolRun refused = run(std::string(c.command) + " '" + named + "'");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "tunebox-table: " + (scratch / odd) + ": not a regular file (" +
                                   kind.what + "), not a table\n");
      }
      EXPECT_TRUE(fs::exists(fs::symlink_status(scratch / odd))) << "left as it was";
    }
  }
}

// A wrong command line says what is wrong before the usage.
TEST(TableExportTest, AWrongCommandLineIsNamed) {
  const struct {
    const char* arguments;
    const char* told;
  } cases[] = {
      {"nope X", "tunebox-table: unknown command 'nope'\n"},
      {"CSV X", "tunebox-table: unknown command 'CSV'\n"},
      {"catalogue", "tunebox-table: catalogue: no folder named\n"},
      {"catalogue a b", "tunebox-table: catalogue: unexpected argument 'b'\n"},
      {"catalogue --xml a", "tunebox-table: catalogue: unexpected argument '--xml'\n"},
  };
  for (const auto& c : cases) {
    ToolRun wrong = run(c.arguments);
    EXPECT_EQ(wrong.status, 2) << c.arguments;
    EXPECT_EQ(wrong.out, "") << c.arguments;
    EXPECT_EQ(wrong.err.rfind(c.told, 0), 0u) << c.arguments << ": " << wrong.err;
    EXPECT_TRUE(contains(wrong.err, "usage: tunebox-table")) << c.arguments;
  }
}

// Asked for, the usage or the version is the answer: on standard output, and status 0. The
// version is the project's, as the build was configured.
TEST(TableExportTest, HelpAndVersionAreAnsweredOnStandardOutput) {
  const std::string version = std::string("tunebox-table ") + TUNEBOX_VERSION + "\n";
  const struct {
    const char* asked;
    std::string starts;
  } cases[] = {
      {"--help", "usage: tunebox-table"},
      {"csv --help", "usage: tunebox-table"},
      {"info x --help", "usage: tunebox-table"},
      {"--help --version", "usage: tunebox-table"},
      {"--version", version},
      {"check x --version", version},
      {"--version --help", version},
      {"-h", "usage: tunebox-table"},
      {"-V", version},
      {"catalogue . -h", "usage: tunebox-table"},
      {"nope x -V", version},
  };
  for (const auto& c : cases) {
    ToolRun answer = run(c.asked);
    EXPECT_EQ(answer.out.rfind(c.starts, 0), 0u) << c.asked << answer.out;
    EXPECT_EQ(answer.err, "") << c.asked;
    EXPECT_EQ(answer.status, 0) << c.asked;
  }
  EXPECT_EQ(run("--version").out, version);
  ToolRun full = run("--help >/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(contains(full.err, "No space left on device")) << full.err;
}

}  // namespace
