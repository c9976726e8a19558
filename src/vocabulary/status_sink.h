// The status window as every floor sees it: the shared status line, the places of the
// progress and failure messages, and the writes that put them there.
//
// Every write goes to one StatusSink, the window that draws the texts. The run makes the
// status window the sink while it is open (run/status_window.h); before that and after it,
// there is no sink and nothing is drawn, though the texts are still composed in StatusLine.
// Positions are window-relative: row r, column c is screen row r + 1, column c + 1.
#ifndef TUNEBOX_VOCABULARY_STATUS_SINK_H_
#define TUNEBOX_VOCABULARY_STATUS_SINK_H_

#include "vocabulary/result_code.h"

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // Writes `text` at the window-relative row and column, over what is there.
  virtual void writeStatusText(const char* text, int row, int column) = 0;
};

// Every write from now on goes to `sink`; null: to none.
void setStatusSink(StatusSink* sink);

// The shared line buffer in which status texts are composed (78 characters and the zero).
inline constexpr int kStatusLineLength = 78;
extern char StatusLine[kStatusLineLength + 1];

// Message places (window row, column).
inline constexpr int kStatusRow = 20;  // the status line
inline constexpr int kStatusColumn = 2;
inline constexpr int kStatusHintRow = 21;  // below it: what the operator can do about it
inline constexpr int kStatusNoteRow = 22;  // below that: what the disc before lost unsaved
inline constexpr int kProgressRow = 5;     // "Making %s", "Cross Copy" at column 20
inline constexpr int kProgressColumn = 20;
inline constexpr int kRecordCountRow = 6;  // "Record #->" at column 2, the number at 20
inline constexpr int kRecordLabelColumn = 2;
inline constexpr int kRecordNumberColumn = 20;
// A progress text is written over this many blanks, so that a shorter one replaces a longer.
inline constexpr int kProgressLength = 40;

// For a non-zero code: blank the status line and write "TUNEBOX: <message>" on it.
// Always returns `code` unchanged, so that any step can be wrapped in it.
ResultCode reportResult(ResultCode code);

// Writes "TUNEBOX: <text>" on the status line, blanking it first.
void showStatus(const char* text);
// The same for a failure: until the status line is written again it says that something
// failed, so that a later success can say so rather than stand beside a stale failure.
void showFailure(const char* text);
bool statusLineShowsFailure();
// Writes `text` as it stands on the status line, blanking it first.
void showStatusText(const char* text);
// Writes "TUNEBOX: <text>" on the status line, blanking it first, as a note about the disc
// in the drive: withdrawDiscNote blanks the line again, unless something else was written
// on it since, so that the note does not stand beside the next disc.
void showDiscNote(const char* text);
void withdrawDiscNote();
// Writes kProgressLength blanks at the place, then `text` there.
void showProgress(const char* text, int row, int column);
// Writes `text` at the place as it stands; nothing is blanked.
void writeStatusText(const char* text, int row, int column);

#endif  // TUNEBOX_VOCABULARY_STATUS_SINK_H_
