#include "platform/paradox/journal.h"

#include <array>
#include <cstring>

#include "platform/paradox/codec.h"

namespace paradox {
namespace {

constexpr std::uint8_t kMagic[8] = {'T', 'B', 'X', 'J', 'N', 'L', '0', '1'};
constexpr std::size_t kHeadBytes = 8 + 4 + 8;  // magic, entry count, body length
constexpr std::size_t kEntryHead = 1 + 1 + 8 + 4;

void putLe64(std::vector<std::uint8_t>* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putLe32v(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t getLe64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc) {
  const auto& table = crcTable();
  crc = ~crc;
  for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<std::uint8_t> encodeJournal(const std::vector<JournalPiece>& pieces) {
  std::size_t body = 0;
  for (const auto& p : pieces) body += kEntryHead + p.length;
  std::vector<std::uint8_t> out;
  out.reserve(kHeadBytes + body + 4);
  for (std::uint8_t byte : kMagic) out.push_back(byte);
  putLe32v(&out, static_cast<std::uint32_t>(pieces.size()));
  putLe64(&out, body);
  for (const auto& p : pieces) {
    out.push_back(static_cast<std::uint8_t>(p.file));
    out.push_back(p.setLength ? 1 : 0);
    putLe64(&out, p.offset);
    putLe32v(&out, static_cast<std::uint32_t>(p.length));
    out.insert(out.end(), p.data, p.data + p.length);
  }
  putLe32v(&out, crc32(out.data(), out.size()));
  return out;
}

bool decodeJournal(const std::vector<std::uint8_t>& bytes, std::vector<JournalEntry>* entries) {
  entries->clear();
  if (bytes.size() < kHeadBytes + 4 || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;
  std::uint32_t count = getLe32(&bytes[8]);
  std::uint64_t body = getLe64(&bytes[12]);
  if (body > bytes.size() - kHeadBytes - 4) return false;
  std::size_t end = kHeadBytes + static_cast<std::size_t>(body);
  if (crc32(bytes.data(), end) != getLe32(&bytes[end])) return false;
  std::size_t pos = kHeadBytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (end - pos < kEntryHead) return false;
    JournalEntry e;
    if (bytes[pos] > 1 || bytes[pos + 1] > 1) return false;
    e.file = static_cast<JournalFile>(bytes[pos]);
    e.setLength = bytes[pos + 1] == 1;
    e.offset = getLe64(&bytes[pos + 2]);
    std::uint32_t length = getLe32(&bytes[pos + 10]);
    pos += kEntryHead;
    if (end - pos < length) return false;
    e.bytes.assign(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + length));
    pos += length;
    entries->push_back(std::move(e));
  }
  return pos == end;
}

}  // namespace paradox
