// Where things stand on the program's 80 x 25 screen, as the journeys look for them: screen
// rows and columns from 1. Each window's interior starts one cell inside its frame, and a
// text at window row r, column c stands at screen row top + r - 1, column left + c - 1.
// Every place a journey reads is named here, once; the journeys name no rows or columns of
// their own.
#ifndef TUNEBOX_TESTS_E2E_SCREEN_GEOMETRY_H_
#define TUNEBOX_TESTS_E2E_SCREEN_GEOMETRY_H_

#include <algorithm>

namespace e2e {

// A window by its interior, screen columns left..right and rows top..bottom; its frame lies
// one cell outside, its header on the top frame row, and a shadow starts on the column right
// of the frame and the row below it.
struct WindowPlace {
  int left, top, right, bottom;
  constexpr int frameLeft() const { return left - 1; }
  constexpr int frameRight() const { return right + 1; }
  constexpr int frameTop() const { return top - 1; }
  constexpr int frameBottom() const { return bottom + 1; }
  constexpr int columns() const { return right - left + 1; }
  constexpr int shadowColumn() const { return frameRight() + 1; }
  constexpr int shadowRow() const { return frameBottom() + 1; }
  constexpr int row(int windowRow) const { return top + windowRow - 1; }
  constexpr int column(int windowColumn) const { return left + windowColumn - 1; }
};

// The status window: frame rows 1 and 24, columns 1 and 80; interior columns 2..79.
inline constexpr WindowPlace kStatusWindow{2, 2, 79, 23};
inline constexpr int kStatusFrameTopRow = kStatusWindow.frameTop();
inline constexpr int kStatusFrameBottomRow = kStatusWindow.frameBottom();
inline constexpr int kStatusTitleColumn = 30;   // "TUNEBOX Status Window", centred on row 1
inline constexpr int kStatusFooterColumn = 29;  // "Finished - Press any key", centred on row 24
inline constexpr int kBelowScreenRow = 25;      // the row under the status window's frame
inline constexpr int kStatusLineRow = kStatusWindow.row(20);  // the status line, 77 cells
inline constexpr int kStatusLineColumn = kStatusWindow.column(2);
inline constexpr int kStatusLineCells = 77;
inline constexpr int kStatusHintRow =
    kStatusWindow.row(21);  // what the operator can do: the drive is empty
inline constexpr int kStatusNoteRow = kStatusWindow.row(22);  // what the disc before lost unsaved
// "Making DISC" and "Cross Copy" at window column 20 of row 5; "Record #->" and its count below.
inline constexpr int kProgressRow = kStatusWindow.row(5),
                     kProgressColumn = kStatusWindow.column(20);
inline constexpr int kRecordCountRow = kStatusWindow.row(6);
inline constexpr int kRecordNumberColumn = kStatusWindow.column(20);

// The first banner line, on the normal screen before and after the run; the second below it.
inline constexpr int kBannerRow = 1;
// The terminal's first row: a terminal too small for the screen asks there to be made larger.
inline constexpr int kTooSmallRequestRow = 1;

// The disc screen: interior columns 5..55, rows 5..15; header on frame row 4, shadow to
// row 17 and column 58.
inline constexpr WindowPlace kDiscWindow{5, 5, 55, 15};
inline constexpr int kDiscHeaderRow = kDiscWindow.frameTop(), kDiscHeaderColumn = kDiscWindow.left;
inline constexpr int kDiscFooterRow = kDiscWindow.frameBottom();
inline constexpr int kDiscShadowRow = kDiscWindow.shadowRow();
inline constexpr int kDiscShadowColumn = kDiscWindow.shadowColumn() + 1;  // drawn last
inline constexpr int kDiscPromptColumn = kDiscWindow.column(2);
inline constexpr int kDiscFieldColumn = kDiscWindow.column(18);
// Window row 1..7: Disc ID, Artist, Title, Tracks, Min, Sec, Entry Date.
inline int discFieldRow(int windowRow) { return kDiscWindow.row(windowRow); }
inline constexpr int kDiscIdRow = 5, kArtistRow = 6, kTitleRow = 7, kTracksRow = 8;
inline constexpr int kMinRow = 9, kSecRow = 10, kEntryDateRow = 11;
inline constexpr int kTextFieldCells = 24, kFigureFieldCells = 15;

// The track screen: interior columns 15..65 from row 9, one row a track, at most 14.
inline constexpr int kMaxTrackRows = 14;
constexpr WindowPlace trackWindow(int tracks) {
  return {15, 9, 65, 8 + std::min(tracks, kMaxTrackRows)};
}
inline constexpr WindowPlace kTrackWindow = trackWindow(kMaxTrackRows);
inline constexpr int kTrackHeaderRow = kTrackWindow.frameTop(),
                     kTrackHeaderColumn = kTrackWindow.left;
inline int trackRow(int track) { return kTrackWindow.row(track); }  // while nothing has scrolled
inline constexpr int kTrackNumberColumn = kTrackWindow.column(2);
inline constexpr int kTrackTitleColumn = kTrackWindow.column(5);
inline constexpr int kTrackMinutesColumn = kTrackWindow.column(39);
inline constexpr int kTrackSecondsColumn = kTrackWindow.column(42);
inline constexpr int kTrackTitleCells = 32;

// The artist search's list: interior columns 35..70 from row 10, frame column 34, eleven
// rows of entries at most; its shadow a column of full blocks right of the frame and a row
// of upper halves below it.
inline constexpr int kListRows = 11;
constexpr WindowPlace artistList(int entries) {
  return {35, 10, 70, 9 + std::min(entries, kListRows)};
}
inline constexpr WindowPlace kArtistList = artistList(kListRows);
inline constexpr int kListTop = kArtistList.top, kListColumn = kArtistList.left;
inline constexpr int kListItemCells = 35;  // an entry's width, one cell short of the interior

// The choice among a CDDB cache's entries: interior columns 11..70 from row 10.
inline constexpr WindowPlace kCddbList{11, 10, 70, 10 + kListRows - 1};

// The toolkit's demo: its background window stands where the status window does, its lines
// at window column 1; its entry screen is the disc screen, the cursor first after the
// Artist "Pink Floyd".
constexpr int demoLineRow(int line) { return kStatusWindow.row(line); }
inline constexpr int kDemoLineColumn = kStatusWindow.left;
inline constexpr int kDemoArtistEndColumn = kDiscFieldColumn + 10;
inline constexpr int kDemoTitleEndColumn = kDiscFieldColumn + 8;  // after "The Wall"

// The pick list of a new disc's entries (a CDDB cache's, MusicBrainz's, gnudb's): header on
// frame row 9, one entry a row from row 10 in 60 cells from column 11.
inline constexpr int kSourceListHeaderRow = 9;
inline constexpr int kSourceListTop = 10, kSourceListColumn = 11, kSourceListCells = 60;

}  // namespace e2e

#endif  // TUNEBOX_TESTS_E2E_SCREEN_GEOMETRY_H_
