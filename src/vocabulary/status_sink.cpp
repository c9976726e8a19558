// The status writes. Texts for the status line are composed in StatusLine, the one buffer
// every floor shares, and handed to the sink from there.
#include "vocabulary/status_sink.h"

#include <cstdio>
#include <cstring>

#include "vocabulary/result_messages.h"

char StatusLine[kStatusLineLength + 1];

namespace {

StatusSink* currentSink = nullptr;
bool discNoteShown = false;  // the status line shows a note about the disc in the drive
bool failureShown = false;   // the status line shows a failure

// Blanks the whole status line, then writes the text composed from `format` from its start.
void writeStatusLine(const char* format, const char* text) {
  std::memset(StatusLine, ' ', kStatusLineLength);
  StatusLine[kStatusLineLength] = '\0';
  writeStatusText(StatusLine, kStatusRow, kStatusColumn);
  std::snprintf(StatusLine, sizeof StatusLine, format, text);
  writeStatusText(StatusLine, kStatusRow, kStatusColumn);
}

}  // namespace

void setStatusSink(StatusSink* sink) { currentSink = sink; }

void writeStatusText(const char* text, int row, int column) {
  if (row == kStatusRow) {
    discNoteShown = false;
    failureShown = false;
  }
  if (currentSink != nullptr) currentSink->writeStatusText(text, row, column);
}

ResultCode reportResult(ResultCode code) {
  if (code != kOk) showFailure(resultMessage(code));
  return code;
}

void showFailure(const char* text) {
  showStatus(text);
  failureShown = true;
}

bool statusLineShowsFailure() { return failureShown; }

void showStatus(const char* text) { writeStatusLine("TUNEBOX: %s", text); }

void showStatusText(const char* text) { writeStatusLine("%s", text); }

void showDiscNote(const char* text) {
  writeStatusLine("TUNEBOX: %s", text);
  discNoteShown = true;
}

void withdrawDiscNote() {
  if (discNoteShown) writeStatusLine("%s", "");
  discNoteShown = false;
}

void showProgress(const char* text, int row, int column) {
  char blanks[kProgressLength + 1];
  std::memset(blanks, ' ', kProgressLength);
  blanks[kProgressLength] = '\0';
  writeStatusText(blanks, row, column);
  writeStatusText(text, row, column);
}
