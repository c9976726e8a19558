// One store under test, seen through the catalogue's access patterns. Each operation is one
// workload; the caller times it. Every store keeps DISC keyed on Disc ID, TRACK on Disc ID
// and Track ID, and builds PRINT keyed on Artist, Title and Disc ID for the printout, in
// the current directory. A failing store call ends the process with a message: a benchmark
// that goes on after a failure measures nothing.
#ifndef TUNEBOX_BENCH_CATALOGUE_STORE_H_
#define TUNEBOX_BENCH_CATALOGUE_STORE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "catalogue_model.h"

namespace bench {

class CatalogueStore {
 public:
  virtual ~CatalogueStore() = default;

  // Creates empty DISC and TRACK and opens them for the rest of the run.
  virtual void create() = 0;
  virtual void close() = 0;

  // Enters every disc as the new-disc routine does: each TRACK row appended and made
  // durable on its own, then the DISC row, made durable. Returns the changes saved.
  virtual long enterNewDiscs(const Catalogue& catalogue) = 0;
  // Appends every disc with its tracks and makes them durable once, at the end.
  virtual long populate(const Catalogue& catalogue) = 0;

  // Opens both tables as the program does at start-up and finds one disc. Returns 1 when
  // the disc was found.
  virtual long openAndFind(std::int32_t discId) = 0;
  // Finds each disc by its key and reads its row. Returns the discs found.
  virtual long lookUp(const std::vector<std::int32_t>& discIds) = 0;
  // Finds every disc of each artist by a search on the Artist field, first and next, and
  // reads each row found. Returns the rows found.
  virtual long searchArtists(const std::vector<int>& artists) = 0;
  // Adds the stray rows and makes them durable (not timed).
  virtual void plant(const Strays& strays) = 0;
  // The purge (F8): deletes every TRACK row whose disc has no DISC row and every DISC row
  // without a TRACK row, made durable at once. Returns the rows deleted.
  virtual long purge() = 0;
  // Copies DISC into PRINT, walks PRINT in key order reading each disc's TRACK rows, then
  // drops PRINT. Returns the rows copied plus the disc and track rows read. When `trace` is
  // given, every row read is written to it.
  virtual long printoutWalk(std::FILE* trace) = 0;

  // Writes every DISC and TRACK row in key order, one canonical line each.
  virtual void dumpRows(std::FILE* out) = 0;
  // Bytes the store's files take on disk.
  virtual std::uint64_t fileBytes() = 0;
};

std::unique_ptr<CatalogueStore> makeTuneboxStore();
// SQLite's two ways of making a transaction durable: the default rollback journal, or a
// write-ahead log (WAL) with its index in the process's own memory.
enum class SqliteJournal { Rollback, Wal };
std::unique_ptr<CatalogueStore> makeSqliteStore(SqliteJournal journal);

// The program's own printout of the catalogue into `printerPath`, on the TUNEBOX store's
// open tables. Returns the bytes printed.
long runProgramPrintout(CatalogueStore& tunebox, const char* printerPath);
// The TUNEBOX store's tables closed and opened again, as at the program's start, with
// nothing read of them but what the open reads.
void reopenTuneboxTables(CatalogueStore& tunebox);
// The check of both tables' whole indexes that the program makes before the first disc,
// on the TUNEBOX store's open tables. Returns the tables checked.
long runIndexCheck(CatalogueStore& tunebox);

// The canonical lines of dumpRows and printoutWalk's trace, shared so that both stores
// write byte-equal lines for equal rows.
void writeDiscLine(std::FILE* out, const char* label, const DiscRow& row);
void writeTrackLine(std::FILE* out, const char* label, const TrackRow& row);

}  // namespace bench

#endif  // TUNEBOX_BENCH_CATALOGUE_STORE_H_
