// Disc images written by the tests at run time for a table of contents: a sparse BIN file of
// the disc's length (no audio in it), and a CUE sheet or cdrdao TOC file that places the
// tracks in it, with or without CD-Text, in UTF-8 or ISO-8859-1.
#ifndef TUNEBOX_TESTS_SUPPORT_DISC_IMAGES_H_
#define TUNEBOX_TESTS_SUPPORT_DISC_IMAGES_H_

#include <cstdint>
#include <algorithm>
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

// CD-Text as a CD-Text file (CDTEXTFILE) holds it: the disc's text packs as a drive reads
// them from the lead-in, without a header. Titles (0x80) and performers (0x81) of the disc
// (track 0) and of tracks 1..n, each 18-byte pack closed by its CRC, then the three size
// packs (0x8F) of one block in ISO-8859-1.
inline std::string cdTextPacks(const ImageText& text) {
  auto crc = [](const unsigned char* bytes, std::size_t size) {
    unsigned value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      value ^= static_cast<unsigned>(bytes[i]) << 8;
      for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
      value &= 0xFFFF;
    }
    return value ^ 0xFFFF;
  };
  std::string out;
  int sequence = 0;
  auto pack = [&](unsigned char kind, unsigned char track, unsigned char position,
                  const std::string& twelve) {
    unsigned char bytes[18] = {kind, track, static_cast<unsigned char>(sequence++), position};
    for (std::size_t i = 0; i < 12 && i < twelve.size(); ++i) bytes[4 + i] = static_cast<unsigned char>(twelve[i]);
    const unsigned check = crc(bytes, 16);
    bytes[16] = static_cast<unsigned char>(check >> 8);
    bytes[17] = static_cast<unsigned char>(check & 0xFF);
    out.append(reinterpret_cast<const char*>(bytes), 18);
  };
  const int tracks = static_cast<int>(text.trackTitles.size());
  int counts[16] = {};
  auto packsOf = [&](unsigned char kind, const std::vector<std::string>& texts) {
    std::string stream;
    std::vector<std::size_t> starts;
    for (const std::string& t : texts) {
      starts.push_back(stream.size());
      stream += latin1Of(t) + '\0';
    }
    for (std::size_t at = 0; at < stream.size(); at += 12) {
      std::size_t owner = 0;
      while (owner + 1 < starts.size() && starts[owner + 1] <= at) ++owner;
      pack(kind, static_cast<unsigned char>(owner),
           static_cast<unsigned char>(std::min<std::size_t>(at - starts[owner], 15)), stream.substr(at, 12));
      ++counts[kind - 0x80];
    }
  };
  std::vector<std::string> titles{text.title};
  titles.insert(titles.end(), text.trackTitles.begin(), text.trackTitles.end());
  std::vector<std::string> performers(titles.size(), text.performer);
  packsOf(0x80, titles);
  packsOf(0x81, performers);
  counts[15] = 3;
  std::string size(36, '\0');
  size[0] = 0x00;  // ISO-8859-1
  size[1] = 1;
  size[2] = static_cast<char>(tracks);
  for (int i = 0; i < 16; ++i) size[4 + i] = static_cast<char>(counts[i]);
  size[20] = static_cast<char>(sequence + 2);  // the last pack's sequence number
  size[28] = 9;                                // English
  for (int i = 0; i < 3; ++i) pack(0x8F, static_cast<unsigned char>(i), 0, size.substr(i * 12, 12));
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

// `cdTextFile`, when given, is named by a CDTEXTFILE command in place of the sheet's own
// PERFORMER and TITLE commands.
inline std::string cueSheet(const ImageDisc& disc, const std::string& binName,
                            const ImageText* text, const std::string& cdTextFile = "") {
  auto quoted = [&](const std::string& value) {
    return "\"" + (text != nullptr && text->latin1 ? latin1Of(value) : value) + "\"";
  };
  std::string sheet;
  if (!cdTextFile.empty()) {
    sheet += "CDTEXTFILE \"" + cdTextFile + "\"\n";
    text = nullptr;
  }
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
