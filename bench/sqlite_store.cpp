// The SQLite side: what a user would build the catalogue on instead. The same tables and
// keys (WITHOUT ROWID, so rows sit in key order as the Paradox tables keep them), the same
// durability (synchronous=FULL, one transaction per change) and the same exclusive hold on
// the file for the whole run. Statements are prepared once per workload and reused.
//
// It runs in either of SQLite's journal modes, doing the same work in both: the default
// rollback journal, or a write-ahead log. Under the exclusive hold the log's index lives in
// the process's heap, so no shared-memory file sits beside the log.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue_store.h"

namespace bench {
namespace {

constexpr const char* kFileName = "catalogue.sqlite";
constexpr const char* kLogName = "catalogue.sqlite-wal";

constexpr const char* kSchema =
    "CREATE TABLE disc(\"Disc ID\" REAL NOT NULL PRIMARY KEY, \"Artist\" TEXT, \"Title\" TEXT,"
    " \"Tracks\" INTEGER, \"Min\" INTEGER, \"Sec\" INTEGER, \"Entry Date\" INTEGER)"
    " WITHOUT ROWID;"
    "CREATE TABLE track(\"Disc ID\" REAL NOT NULL, \"Track ID\" REAL NOT NULL, \"Title\" TEXT,"
    " \"Min\" INTEGER, \"Sec\" INTEGER, \"Sec100\" INTEGER,"
    " PRIMARY KEY(\"Disc ID\", \"Track ID\")) WITHOUT ROWID;";

constexpr const char* kPrintSchema =
    "CREATE TABLE print(\"Artist\" TEXT NOT NULL, \"Title\" TEXT NOT NULL,"
    " \"Disc ID\" REAL NOT NULL, \"Tracks\" INTEGER, \"Min\" INTEGER, \"Sec\" INTEGER,"
    " \"Entry Date\" INTEGER, PRIMARY KEY(\"Artist\", \"Title\", \"Disc ID\")) WITHOUT ROWID";

constexpr const char* kDiscColumns =
    "\"Disc ID\", \"Artist\", \"Title\", \"Tracks\", \"Min\", \"Sec\", \"Entry Date\"";
constexpr const char* kTrackColumns =
    "\"Disc ID\", \"Track ID\", \"Title\", \"Min\", \"Sec\", \"Sec100\"";

void must(bool ok, sqlite3* db, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "catalogue_bench: sqlite %s failed: %s\n", what,
               db != nullptr ? sqlite3_errmsg(db) : "no connection");
  std::exit(2);
}

// A prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    must(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) == SQLITE_OK,
         db, sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  // SQLITE_ROW or SQLITE_DONE; anything else ends the run.
  int step() {
    const int rc = sqlite3_step(stmt_);
    must(rc == SQLITE_ROW || rc == SQLITE_DONE, db_, sqlite3_sql(stmt_));
    return rc;
  }
  void reset() { sqlite3_reset(stmt_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void bindText(sqlite3_stmt* stmt, int index, const char* text) {
  // A blank field is NULL, as a blank Paradox field has no value.
  if (text[0] == '\0') {
    sqlite3_bind_null(stmt, index);
  } else {
    sqlite3_bind_text(stmt, index, text, -1, SQLITE_STATIC);
  }
}

// DISC lists Disc ID, Artist, Title first; PRINT lists Artist, Title, Disc ID. The other
// four columns follow in the same order in both.
enum class DiscOrder { DiscFirst, ArtistFirst };

void bindDisc(sqlite3_stmt* stmt, DiscOrder order, const DiscRow& row) {
  if (order == DiscOrder::DiscFirst) {
    sqlite3_bind_double(stmt, 1, row.discId);
    bindText(stmt, 2, row.artist);
    bindText(stmt, 3, row.title);
  } else {
    bindText(stmt, 1, row.artist);
    bindText(stmt, 2, row.title);
    sqlite3_bind_double(stmt, 3, row.discId);
  }
  sqlite3_bind_int(stmt, 4, row.tracks);
  sqlite3_bind_int(stmt, 5, row.minutes);
  sqlite3_bind_int(stmt, 6, row.seconds);
  sqlite3_bind_int(stmt, 7, row.entryDate);
}

void bindTrack(sqlite3_stmt* stmt, const TrackRow& row) {
  sqlite3_bind_double(stmt, 1, row.discId);
  sqlite3_bind_double(stmt, 2, row.trackId);
  bindText(stmt, 3, row.title);
  sqlite3_bind_int(stmt, 4, row.minutes);
  sqlite3_bind_int(stmt, 5, row.seconds);
  sqlite3_bind_int(stmt, 6, row.frames);
}

// Each column is tested for NULL before it is read, as the blank test precedes each get on
// the other side.
bool present(sqlite3_stmt* stmt, int column) {
  return sqlite3_column_type(stmt, column) != SQLITE_NULL;
}

void columnText(sqlite3_stmt* stmt, int column, char* text) {
  if (!present(stmt, column)) return;
  const unsigned char* value = sqlite3_column_text(stmt, column);
  std::snprintf(text, kTextRoom, "%.80s", reinterpret_cast<const char*>(value));
}

std::int16_t columnShort(sqlite3_stmt* stmt, int column) {
  return present(stmt, column) ? static_cast<std::int16_t>(sqlite3_column_int(stmt, column)) : 0;
}

double columnNumber(sqlite3_stmt* stmt, int column) {
  return present(stmt, column) ? sqlite3_column_double(stmt, column) : 0;
}

void readDisc(sqlite3_stmt* stmt, DiscOrder order, DiscRow* row) {
  *row = DiscRow{};
  if (order == DiscOrder::DiscFirst) {
    row->discId = columnNumber(stmt, 0);
    columnText(stmt, 1, row->artist);
    columnText(stmt, 2, row->title);
  } else {
    columnText(stmt, 0, row->artist);
    columnText(stmt, 1, row->title);
    row->discId = columnNumber(stmt, 2);
  }
  row->tracks = columnShort(stmt, 3);
  row->minutes = columnShort(stmt, 4);
  row->seconds = columnShort(stmt, 5);
  row->entryDate = present(stmt, 6) ? sqlite3_column_int(stmt, 6) : 0;
}

void readTrack(sqlite3_stmt* stmt, TrackRow* row) {
  *row = TrackRow{};
  row->discId = columnNumber(stmt, 0);
  row->trackId = columnNumber(stmt, 1);
  columnText(stmt, 2, row->title);
  row->minutes = columnShort(stmt, 3);
  row->seconds = columnShort(stmt, 4);
  row->frames = columnShort(stmt, 5);
}

std::string selectDiscs(const char* table, const char* where) {
  return std::string("SELECT ") + kDiscColumns + " FROM " + table + where;
}

std::uint64_t fileSize(const char* name) {
  struct stat info {};
  return ::stat(name, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

class SqliteStore : public CatalogueStore {
 public:
  explicit SqliteStore(SqliteJournal journal) : journal_(journal) {}
  ~SqliteStore() override {
    if (db_ != nullptr) sqlite3_close(db_);
  }

  void create() override {
    std::remove(kFileName);
    std::remove(kLogName);
    open();
    exec(kSchema);
  }

  void close() override {
    must(sqlite3_close(db_) == SQLITE_OK, db_, "close");
    db_ = nullptr;
  }

  long enterNewDiscs(const Catalogue& catalogue) override {
    // Autocommit: every INSERT is its own durable transaction, as every append is followed
    // by its own save.
    Statement track(db_, insertTrackSql().c_str());
    Statement disc(db_, insertDiscSql("disc").c_str());
    long saved = 0;
    for (int arrival = 0; arrival < catalogue.discs; ++arrival) {
      for (int t = 1; t <= kTracksPerDisc; ++t) {
        const TrackRow row = trackRow(catalogue, arrival, t, Typed::No);
        bindTrack(track.get(), row);  // the row's texts are bound, not copied
        track.step();
        track.reset();
        ++saved;
      }
      const DiscRow row = discRow(catalogue, arrival, Typed::No);
      bindDisc(disc.get(), DiscOrder::DiscFirst, row);
      disc.step();
      disc.reset();
      ++saved;
    }
    return saved;
  }

  long populate(const Catalogue& catalogue) override {
    Statement track(db_, insertTrackSql().c_str());
    Statement disc(db_, insertDiscSql("disc").c_str());
    long rows = 0;
    exec("BEGIN");
    for (int arrival = 0; arrival < catalogue.discs; ++arrival) {
      for (int t = 1; t <= kTracksPerDisc; ++t) {
        const TrackRow row = trackRow(catalogue, arrival, t, Typed::Yes);
        bindTrack(track.get(), row);  // the row's texts are bound, not copied
        track.step();
        track.reset();
        ++rows;
      }
      const DiscRow row = discRow(catalogue, arrival, Typed::Yes);
      bindDisc(disc.get(), DiscOrder::DiscFirst, row);
      disc.step();
      disc.reset();
      ++rows;
    }
    exec("COMMIT");
    return rows;
  }

  long openAndFind(std::int32_t discId) override {
    open();
    return lookUp(std::vector<std::int32_t>{discId});
  }

  long lookUp(const std::vector<std::int32_t>& discIds) override {
    Statement find(db_, selectDiscs("disc", " WHERE \"Disc ID\" = ?1").c_str());
    long found = 0;
    DiscRow row;
    for (std::int32_t id : discIds) {
      sqlite3_bind_double(find.get(), 1, id);
      if (find.step() == SQLITE_ROW) {
        readDisc(find.get(), DiscOrder::DiscFirst, &row);
        ++found;
      }
      find.reset();
    }
    return found;
  }

  long searchArtists(const std::vector<int>& artists) override {
    // No index on Artist on either side: the search reads the table in key order.
    Statement find(db_, selectDiscs("disc", " WHERE \"Artist\" = ?1 ORDER BY \"Disc ID\"").c_str());
    long found = 0;
    char name[kTextRoom];
    DiscRow row;
    for (int artist : artists) {
      artistName(artist, name);
      sqlite3_bind_text(find.get(), 1, name, -1, SQLITE_STATIC);
      while (find.step() == SQLITE_ROW) {
        readDisc(find.get(), DiscOrder::DiscFirst, &row);
        ++found;
      }
      find.reset();
    }
    return found;
  }

  void plant(const Strays& strays) override {
    Statement track(db_, insertTrackSql().c_str());
    Statement disc(db_, insertDiscSql("disc").c_str());
    exec("BEGIN");
    for (const DiscRow& row : strays.discs) {
      bindDisc(disc.get(), DiscOrder::DiscFirst, row);
      disc.step();
      disc.reset();
    }
    for (const TrackRow& row : strays.tracks) {
      bindTrack(track.get(), row);
      track.step();
      track.reset();
    }
    exec("COMMIT");
  }

  // The two jobs as a user of SQLite would write them, in one durable transaction, as the
  // program saves both halves at once: track rows without a disc, discs without a track row.
  long purge() override {
    exec("BEGIN");
    exec(
        "DELETE FROM track WHERE NOT EXISTS"
        " (SELECT 1 FROM disc WHERE disc.\"Disc ID\" = track.\"Disc ID\")");
    long removed = sqlite3_changes(db_);
    exec(
        "DELETE FROM disc WHERE NOT EXISTS"
        " (SELECT 1 FROM track WHERE track.\"Disc ID\" = disc.\"Disc ID\")");
    removed += sqlite3_changes(db_);
    exec("COMMIT");
    return removed;
  }

  long printoutWalk(std::FILE* trace) override {
    exec("BEGIN");
    exec(kPrintSchema);
    const long copied = copyIntoPrint();
    exec("COMMIT");
    const long read = walkPrint(trace);
    exec("DROP TABLE print");
    return copied + read;
  }

  void dumpRows(std::FILE* out) override {
    DiscRow disc;
    Statement discs(db_, selectDiscs("disc", " ORDER BY \"Disc ID\"").c_str());
    while (discs.step() == SQLITE_ROW) {
      readDisc(discs.get(), DiscOrder::DiscFirst, &disc);
      writeDiscLine(out, "disc", disc);
    }
    TrackRow track;
    Statement tracks(db_, (std::string("SELECT ") + kTrackColumns +
                           " FROM track ORDER BY \"Disc ID\", \"Track ID\"")
                              .c_str());
    while (tracks.step() == SQLITE_ROW) {
      readTrack(tracks.get(), &track);
      writeTrackLine(out, "track", track);
    }
  }

  // The log too, while it holds changes not yet copied back into the database file.
  std::uint64_t fileBytes() override { return fileSize(kFileName) + fileSize(kLogName); }

 private:
  void open() {
    must(sqlite3_open_v2(kFileName, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
             SQLITE_OK,
         db_, "open");
    // The hold on the file and the sync level match a store that keeps its tables to itself
    // and syncs every save. The exclusive hold comes first, so that a log is opened under it
    // with its index in the heap.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    if (journal_ == SqliteJournal::Wal) {
      Statement mode(db_, "PRAGMA journal_mode=WAL");
      must(mode.step() == SQLITE_ROW &&
               std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)),
                           "wal") == 0,
           db_, "journal_mode=WAL");
    }
    exec("PRAGMA synchronous=FULL");
  }

  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "catalogue_bench: sqlite %s failed: %s\n", sql,
                   message != nullptr ? message : "?");
      std::exit(2);
    }
  }

  static std::string insertDiscSql(const char* table) {
    return std::string("INSERT INTO ") + table + " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
  }
  static std::string insertTrackSql() { return "INSERT INTO track VALUES(?1, ?2, ?3, ?4, ?5, ?6)"; }

  // Row by row through the program, as the printout's copy moves each row field by field.
  long copyIntoPrint() {
    Statement walk(db_, selectDiscs("disc", " ORDER BY \"Disc ID\"").c_str());
    Statement insert(db_, insertDiscSql("print").c_str());
    long copied = 0;
    DiscRow row;
    while (walk.step() == SQLITE_ROW) {
      readDisc(walk.get(), DiscOrder::DiscFirst, &row);
      bindDisc(insert.get(), DiscOrder::ArtistFirst, row);
      insert.step();
      insert.reset();
      ++copied;
    }
    return copied;
  }

  long walkPrint(std::FILE* trace) {
    Statement walk(db_, (std::string("SELECT \"Artist\", \"Title\", \"Disc ID\", \"Tracks\","
                                     " \"Min\", \"Sec\", \"Entry Date\" FROM print"
                                     " ORDER BY \"Artist\", \"Title\", \"Disc ID\""))
                            .c_str());
    Statement tracks(db_, (std::string("SELECT ") + kTrackColumns +
                           " FROM track WHERE \"Disc ID\" = ?1 ORDER BY \"Track ID\"")
                              .c_str());
    long read = 0;
    DiscRow disc;
    TrackRow track;
    while (walk.step() == SQLITE_ROW) {
      readDisc(walk.get(), DiscOrder::ArtistFirst, &disc);
      if (trace != nullptr) writeDiscLine(trace, "print", disc);
      ++read;
      sqlite3_bind_double(tracks.get(), 1, disc.discId);
      while (tracks.step() == SQLITE_ROW) {
        readTrack(tracks.get(), &track);
        if (trace != nullptr) writeTrackLine(trace, "print", track);
        ++read;
      }
      tracks.reset();
    }
    return read;
  }

  SqliteJournal journal_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<CatalogueStore> makeSqliteStore(SqliteJournal journal) {
  return std::make_unique<SqliteStore>(journal);
}

}  // namespace bench
