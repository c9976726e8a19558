#include "platform/host/pdf_file.h"

#include <fontconfig/fontconfig.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace host {
namespace {

// Fast enough that deflating the pages costs less than drawing them, and a page of text
// still shrinks to a seventh.
constexpr int kCompression = Z_BEST_SPEED;
constexpr std::size_t kChunk = 64 * 1024;

void appendInteger(std::string& to, std::int64_t value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 digits hold any 64-bit number
  to.append(digits, end);
}

std::string lengthEntries(std::size_t length) {
  std::string entries = "/Length ";
  appendInteger(entries, static_cast<std::int64_t>(length));
  return entries + "/Filter/FlateDecode";
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void appendPdfNumber(std::string& to, double value) {
  const std::int64_t thousandths = std::llround(value * 1000.0);
  const std::int64_t whole = thousandths / 1000;
  std::int64_t fraction = thousandths % 1000;
  if (thousandths < 0 && whole == 0) to += '-';
  appendInteger(to, whole);
  if (fraction == 0) return;
  if (fraction < 0) fraction = -fraction;
  char decimals[4] = {'.', static_cast<char>('0' + fraction / 100),
                      static_cast<char>('0' + fraction / 10 % 10),
                      static_cast<char>('0' + fraction % 10)};
  std::size_t length = 4;
  while (decimals[length - 1] == '0') --length;
  to.append(decimals, length);
}

char32_t nextCharacter(std::string_view utf8, std::size_t& at) {
  FcChar32 character = 0;
  const int length = FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(utf8.data()) + at, &character,
                                  static_cast<int>(utf8.size() - at));
  if (length <= 0) {
    at += 1;
    return 0xFFFD;
  }
  at += static_cast<std::size_t>(length);
  return character;
}

void appendUtf16Hex(std::string& to, char32_t character) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto appendUnit = [&](char32_t unit) {
    for (int shift = 12; shift >= 0; shift -= 4) to += kHex[(unit >> shift) & 0xF];
  };
  if (character >= 0x10000) {
    appendUnit(0xD800 + ((character - 0x10000) >> 10));
    appendUnit(0xDC00 + ((character - 0x10000) & 0x3FF));
  } else {
    appendUnit(character);
  }
}

std::string pdfTextString(std::string_view utf8) {
  std::string hex = "<FEFF";
  for (std::size_t at = 0; at < utf8.size();) appendUtf16Hex(hex, nextCharacter(utf8, at));
  return hex + ">";
}

PdfFile::PdfFile(std::FILE* out) : out_(out) {
  // The second line's bytes above 127 tell a transfer that the file is binary.
  put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::reserve() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size());
}

void PdfFile::put(std::string_view bytes) {
  if (!ok()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  offset_ += bytes.size();
}

void PdfFile::startObject(int number) {
  offsets_[static_cast<std::size_t>(number - 1)] = offset_;
  std::string head;
  appendInteger(head, number);
  put(head + " 0 obj\n");
}

void PdfFile::writeObject(int number, std::string_view value) {
  startObject(number);
  put(value);
  put("\nendobj\n");
}

bool PdfFile::deflate(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  if (deflated_.size() < size) deflated_.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(deflated_.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                kCompression) != Z_OK) {
    if (ok()) error_ = -1;
    return false;
  }
  deflated_.resize(size);
  return true;
}

void PdfFile::writeStream(int number, std::string_view dictionary, std::string_view data) {
  if (!ok() || !deflate(data)) return;
  startObject(number);
  put("<<");
  put(dictionary);
  put(lengthEntries(deflated_.size()));
  put(">>\nstream\n");
  put(deflated_);
  put("\nendstream\nendobj\n");
}

// The file is deflated a chunk at a time, its deflated length an object of its own written
// after it, so that a font file never sits in memory whole.
bool PdfFile::writeFileStream(int number, std::string_view dictionary, const char* path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (file == nullptr || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  z_stream stream{};
  if (deflateInit(&stream, kCompression) != Z_OK) return false;
  const int length = reserve();
  std::string entries(dictionary);
  entries += "/Length1 ";
  appendInteger(entries, size);
  entries += "/Length ";
  appendInteger(entries, length);
  startObject(number);
  put("<<" + entries + " 0 R/Filter/FlateDecode>>\nstream\n");
  const std::uint64_t start = offset_;
  std::vector<unsigned char> in(kChunk), out(kChunk);
  int flush = Z_NO_FLUSH, status = Z_OK;
  while (status != Z_STREAM_END && ok()) {
    if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(std::fread(in.data(), 1, in.size(), file.get()));
      if (std::ferror(file.get())) break;
      if (std::feof(file.get())) flush = Z_FINISH;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = ::deflate(&stream, flush);
    if (status == Z_STREAM_ERROR) break;
    put(std::string_view(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out));
  }
  deflateEnd(&stream);
  const std::uint64_t deflated = offset_ - start;
  put("\nendstream\nendobj\n");
  std::string lengthValue;
  appendInteger(lengthValue, static_cast<std::int64_t>(deflated));
  writeObject(length, lengthValue);
  return status == Z_STREAM_END;
}

bool PdfFile::finish(int root, int info) {
  const std::uint64_t table = offset_;
  std::string xref = "xref\n0 ";
  appendInteger(xref, static_cast<std::int64_t>(offsets_.size() + 1));
  xref += "\n0000000000 65535 f \n";
  put(xref);
  for (std::uint64_t at : offsets_) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    put(std::string_view(entry, 20));
  }
  std::string trailer = "trailer\n<</Size ";
  appendInteger(trailer, static_cast<std::int64_t>(offsets_.size() + 1));
  trailer += "/Root ";
  appendInteger(trailer, root);
  trailer += " 0 R/Info ";
  appendInteger(trailer, info);
  trailer += " 0 R>>\nstartxref\n";
  appendInteger(trailer, static_cast<std::int64_t>(table));
  trailer += "\n%%EOF\n";
  put(trailer);
  return ok();
}

const char* PdfFile::failure() const {
  if (error_ == 0) return "";
  if (error_ < 0) return "the page could not be compressed";
  return std::strerror(error_);
}

}  // namespace host
