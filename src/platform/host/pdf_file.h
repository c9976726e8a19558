// A PDF file written front to back: numbered objects, each put out as soon as it is made,
// deflated streams, and at the end the cross-reference table that finds them. Only each
// object's place in the file is kept, never an object, so that a document of thousands of
// pages writes in the memory of one.
#ifndef TUNEBOX_PLATFORM_HOST_PDF_FILE_H_
#define TUNEBOX_PLATFORM_HOST_PDF_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class PdfFile {
 public:
  // Writes the file's header on `out`, which must stay open until finish() has returned.
  explicit PdfFile(std::FILE* out);

  // Object numbers are handed out in order from 1; an object may be written later than
  // objects with higher numbers, once, before finish().
  int reserve();

  // Writes object `number` with the text of a dictionary, array or other value.
  void writeObject(int number, std::string_view value);
  // Writes object `number` as a stream: `dictionary` holds its entries without the
  // brackets and without /Length and /Filter, which this adds; `data` is deflated.
  void writeStream(int number, std::string_view dictionary, std::string_view data);
  // The same for the whole of a file; /Length1 gives its size unpacked, as a font file's
  // stream needs. False when the file cannot be read.
  bool writeFileStream(int number, std::string_view dictionary, const char* path);

  // Writes the cross-reference table and the trailer naming the catalogue `root` and the
  // document information `info`. True when every byte of the file was handed over.
  bool finish(int root, int info);

  bool ok() const { return error_ == 0; }
  // Why a write failed, in words; "" while none has.
  const char* failure() const;

 private:
  void put(std::string_view bytes);
  void startObject(int number);
  // Deflates `data` into deflated_; false on a failure of zlib's.
  bool deflate(std::string_view data);

  std::FILE* out_;
  std::uint64_t offset_ = 0;            // bytes written so far
  std::vector<std::uint64_t> offsets_;  // each object's place, by number less one
  std::string deflated_;                // the last stream's bytes, reused from page to page
  int error_ = 0;                       // the first write's errno, or -1 for zlib's
};

// A number as PDF writes it: at most three decimals, no trailing zeros, no exponent.
void appendPdfNumber(std::string& to, double value);

// The character of `utf8` at `at`, moving `at` past it; a byte that does not begin a
// character of UTF-8 is the replacement character U+FFFD.
char32_t nextCharacter(std::string_view utf8, std::size_t& at);

// A character as UTF-16 in hex, as text strings and character maps write it: 4 digits, a
// character beyond them as its two halves, 8.
void appendUtf16Hex(std::string& to, char32_t character);

// A text string of the document's information: UTF-16 with its byte order mark, in hex.
std::string pdfTextString(std::string_view utf8);

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_PDF_FILE_H_
