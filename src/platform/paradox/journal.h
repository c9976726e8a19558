// The redo journal that makes a save atomic. A save first writes every byte range it is
// about to overwrite in NAME.DB and NAME.PX, with their new contents, into the journal and
// syncs it; only then are the table files written and synced, and the journal emptied. A
// journal that reads back whole (its checksum holds) is replayed at the next open; one that
// does not was never committed and is ignored, and the table files were not touched.
#ifndef TUNEBOX_PLATFORM_PARADOX_JOURNAL_H_
#define TUNEBOX_PLATFORM_PARADOX_JOURNAL_H_

#include <cstdint>
#include <vector>

namespace paradox {

enum class JournalFile : std::uint8_t { Data = 0, Index = 1 };

struct JournalEntry {
  JournalFile file = JournalFile::Data;
  bool setLength = false;      // true: the file's length becomes `offset`
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// A change to write, pointing at bytes that someone else keeps.
struct JournalPiece {
  JournalFile file = JournalFile::Data;
  bool setLength = false;
  std::uint64_t offset = 0;
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
};

std::vector<std::uint8_t> encodeJournal(const std::vector<JournalPiece>& pieces);
// False when the bytes are not one whole journal.
bool decodeJournal(const std::vector<std::uint8_t>& bytes, std::vector<JournalEntry>* entries);

std::uint32_t crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0);

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_JOURNAL_H_
