// Disc images written by the tests at run time for a table of contents: a sparse BIN file of
// the disc's length (no audio in it), and a CUE sheet or cdrdao TOC file that places the
// tracks in it, with or without CD-Text, in UTF-8 or ISO-8859-1.
#ifndef TUNEBOX_TESTS_SUPPORT_DISC_IMAGES_H_
#define TUNEBOX_TESTS_SUPPORT_DISC_IMAGES_H_

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testimages {

inline constexpr std::int64_t kSectorBytes = 2352;
inline constexpr std::int64_t kLeadIn = 150;

struct ImageDisc {
  int firstTrack = 1;
  std::int64_t leadOut = 0;           // frame number, as in a disc list
  std::vector<std::int64_t> starts;   // of tracks firstTrack...
  int dataTrack = 0;                  // the track that is MODE1 data, 0 for none
};

// CD-Text as the sheet writes it; written in UTF-8 unless `latin1` (each character of the
// UTF-8 texts below U+0100 then one byte).
struct ImageText {
  std::string performer;
  std::string title;
  std::vector<std::string> trackTitles;
  bool latin1 = false;
};

// mm:ss:ff of a count of frames.
inline std::string msf(std::int64_t frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(frames / 4500),
                static_cast<int>(frames / 75 % 60), static_cast<int>(frames % 75));
  return text;
}

inline std::string latin1Of(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      out.push_back(static_cast<char>(((byte & 0x1F) << 6) | (utf8[++i] & 0x3F)));
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

// A sparse file of the disc's sectors from 00:02:00 to the lead-out.
inline bool writeBin(const std::string& path, const ImageDisc& disc) {
  { std::ofstream create(path, std::ios::binary); if (!create) return false; }
  std::error_code error;
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>((disc.leadOut - kLeadIn) * kSectorBytes),
                               error);
  return !error;
}

inline bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

inline std::string cueSheet(const ImageDisc& disc, const std::string& binName,
                            const ImageText* text) {
  auto quoted = [&](const std::string& value) {
    return "\"" + (text != nullptr && text->latin1 ? latin1Of(value) : value) + "\"";
  };
  std::string sheet;
  if (text != nullptr) {
    sheet += "PERFORMER " + quoted(text->performer) + "\n";
    sheet += "TITLE " + quoted(text->title) + "\n";
  }
  sheet += "FILE \"" + binName + "\" BINARY\n";
  for (std::size_t k = 0; k < disc.starts.size(); ++k) {
    const int track = disc.firstTrack + static_cast<int>(k);
    char head[48];
    std::snprintf(head, sizeof head, "  TRACK %02d %s\n", track,
                  track == disc.dataTrack ? "MODE1/2352" : "AUDIO");
    sheet += head;
    if (text != nullptr && k < text->trackTitles.size())
      sheet += "    TITLE " + quoted(text->trackTitles[k]) + "\n";
    sheet += "    INDEX 01 " + msf(disc.starts[k] - kLeadIn) + "\n";
  }
  return sheet;
}

// A cdrdao TOC file: each track a piece of the BIN file, the first one's pause before
// 00:02:00 given by START.
inline std::string tocFile(const ImageDisc& disc, const std::string& binName) {
  std::string toc = "CD_DA\n";
  for (std::size_t k = 0; k < disc.starts.size(); ++k) {
    const std::int64_t from = k == 0 ? kLeadIn : disc.starts[k];
    const std::int64_t to = k + 1 < disc.starts.size() ? disc.starts[k + 1] : disc.leadOut;
    toc += "TRACK AUDIO\nFILE \"" + binName + "\" " + msf(from - kLeadIn) + " " + msf(to - from) + "\n";
    if (k == 0 && disc.starts[0] > kLeadIn) toc += "START " + msf(disc.starts[0] - kLeadIn) + "\n";
  }
  return toc;
}

}  // namespace testimages

#endif  // TUNEBOX_TESTS_SUPPORT_DISC_IMAGES_H_
