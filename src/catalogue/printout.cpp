// The printed catalogue. DISC is copied into PRINT, whose key (Artist, Title, Disc ID) does
// the sorting; PRINT is then walked in key order, each disc followed by its TRACK rows, and
// every field is given its place on the page in PCL units. The page goes to the printer's
// writer: PCL cursor positioning with the texts and a form feed after each full page, or a
// PDF of the same pages.
#include "catalogue/printout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "catalogue/field_text.h"
#include "catalogue/printout_page.h"
#include "catalogue/printout_pcl.h"
#include "catalogue/printout_pdf.h"
#include "platform/bytes/ascii_case.h"
#include "platform/host/clock.h"
#include "platform/host/printer.h"
#include "vocabulary/status_sink.h"

namespace {

constexpr const char* kPrintTableName = "PRINT";

std::string printerChoice;  // empty: the file PRN
host::Paper pdfPaper = host::Paper::kA4;
PrintoutSummary summary;  // of the last printout

// Page layout in PCL units.
constexpr std::int16_t kLeftMargin = 50;
constexpr std::int16_t kFirstLineY = 50;
constexpr std::int16_t kLineHeight = 25;
constexpr std::int16_t kLastLineY = 3000;  // the 119th line: a form feed follows it

constexpr std::int16_t kDiscIdX = kLeftMargin;
constexpr std::int16_t kArtistX = kLeftMargin + 300;
constexpr std::int16_t kDiscTitleX = kLeftMargin + 900;
constexpr std::int16_t kTrackBarX = kLeftMargin + 25;
constexpr std::int16_t kTrackIdX = kLeftMargin + 75;
constexpr std::int16_t kTrackTitleX = kLeftMargin + 150;
constexpr std::int16_t kMinX = kLeftMargin + 900;
constexpr std::int16_t kSecX = kLeftMargin + 950;
constexpr std::int16_t kSec100X = kLeftMargin + 1000;

// PRINT and its record buffer, each only once it has been opened.
struct PrintTable {
  TableHandle table = -1;
  RecordHandle record = -1;
  bool isOpen() const { return table >= 0 && record >= 0; }
};

// The printer's page and the line the next text goes to, and what has been printed.
struct Page {
  PrintoutPage& writer;
  std::int16_t y;
  std::int32_t discs = 0;  // disc lines
  std::int32_t pages = 0;  // pages that have a text
  bool onPage = false;     // the current page has one
};

// ---- Opening and closing PRINT --------------------------------------------------------------

// A PRINT left by an interrupted printout may hold discs that DISC no longer has, or miss
// discs added since; the copy would stop at the first disc it already holds. So the table is
// always made afresh.
ResultCode openFreshPrintTable(PrintTable& print) {
  bool exists = false;
  ResultCode code = reportResult(tableExists(kPrintTableName, &exists));
  if (code == kOk && exists) code = reportResult(deleteTable(kPrintTableName));
  if (code == kOk) {
    code = createCatalogueTable(&print.table, PrintFields, kPrintTableName, &print.record,
                                kPrintFieldCount);
  }
  if (code == kOk) code = loadFieldNames(print.table);
  if (code == kOk) code = bindFields(print.table, PrintFields, kPrintFieldCount);
  if (code == kOk) code = freeFieldNames(print.table);
  return code;
}

// Only what was opened is closed, and PRINT is deleted only once it is closed.
void closeAndDeletePrintTable(PrintTable& print) {
  ResultCode code = kOk;
  if (print.record >= 0) code = reportResult(closeRecordBuffer(print.record));
  if (code == kOk && print.table >= 0) {
    code = reportResult(closeTable(print.table));
    if (code == kOk) code = reportResult(deleteTable(kPrintTableName));
  }
}

// ---- The page -------------------------------------------------------------------------------

// A field's text is printed as it stands, except that control bytes are printed as blanks:
// a PCL printer would take an escape for the start of a command, and a page has no use for
// the others either.
void printAt(Page& page, std::int16_t x, const char* text) {
  char printable[kFieldTextSize];
  std::size_t length = 0;
  for (const char* p = text != nullptr ? text : ""; *p != '\0' && length + 1 < sizeof printable;
       ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    printable[length++] = c < 0x20 || c == 0x7F ? ' ' : *p;
  }
  printable[length] = '\0';
  if (!page.onPage) ++page.pages;
  page.onPage = true;
  page.writer.place(x, page.y, printable);
}

void advanceLine(Page& page) {
  if (page.y < kLastLineY) {
    page.y += kLineHeight;
  } else {
    page.writer.endPage();
    page.onPage = false;
    page.y = kFirstLineY;
  }
}

// ---- The walk -------------------------------------------------------------------------------

void printDiscLine(Page& page, const PrintTable& print) {
  if (reportResult(readCurrentRecord(print.table, print.record)) == kOk) {
    for (int row = 0; row < kPrintFieldCount; ++row) {
      if (fieldToText(PrintFields, print.record, row) != kConverted) break;
    }
  }
  printAt(page, kDiscIdX, PrintFields[print_row::DiscId].text);
  printAt(page, kArtistX, PrintFields[print_row::Artist].text);
  printAt(page, kDiscTitleX, PrintFields[print_row::Title].text);
  ++page.discs;
  advanceLine(page);
}

void printTrackLine(Page& page, TableHandle track, RecordHandle trackRecord) {
  if (reportResult(readCurrentRecord(track, trackRecord)) == kOk) {
    for (int row = 0; row < kTrackFieldCount; ++row) {
      if (fieldToText(TrackFields, trackRecord, row) != kConverted) break;
    }
  }
  printAt(page, kTrackBarX, "|");
  printAt(page, kTrackIdX, TrackFields[track_row::TrackId].text);
  printAt(page, kTrackTitleX, TrackFields[track_row::Title].text);
  printAt(page, kMinX, TrackFields[track_row::Min].text);
  printAt(page, kSecX, TrackFields[track_row::Sec].text);
  printAt(page, kSec100X, TrackFields[track_row::Sec100].text);
  advanceLine(page);
}

// A disc without track rows shows "Record was not found" and gets no track lines.
void printTrackLines(Page& page, TableHandle track, RecordHandle trackRecord) {
  std::snprintf(TrackFields[track_row::DiscId].text, kFieldTextSize, "%s",
                PrintFields[print_row::DiscId].text);
  (void)textToField(TrackFields, trackRecord, track_row::DiscId);
  if (reportResult(searchByKey(track, trackRecord, 1, SearchFirst)) != kOk) return;
  do {
    printTrackLine(page, track, trackRecord);
  } while (searchByKey(track, trackRecord, 1, SearchNext) == kOk);
}

// Stops early when the printer no longer takes bytes: the close reports why.
void printCatalogueLines(Page& page, const PrintTable& print, TableHandle track,
                         RecordHandle trackRecord) {
  if (reportResult(gotoFirstRecord(print.table)) != kOk) return;
  do {
    printDiscLine(page, print);
    printTrackLines(page, track, trackRecord);
  } while (page.writer.ok() && gotoNextRecord(print.table) == kOk);
}

// ---- The printer ----------------------------------------------------------------------------

// The same lines as a PDF, written page by page. Even a printout without lines is a PDF,
// of one blank page, so that what reads it finds a document. Returns why the PDF could not
// be made, "" when it could.
// `printed` gets the discs and pages.
std::string printPdf(std::FILE* stream, const PrintTable& print, TableHandle track,
                     RecordHandle trackRecord, PrintoutSummary* printed) {
  const std::string title = printoutTitle(host::today());
  std::unique_ptr<host::TextPages> pages =
      host::startPdf(stream, printoutPdfLayout(pdfPaper, title));
  PdfPage pdf(*pages);
  Page page{pdf, kFirstLineY};
  if (print.isOpen() && pdf.ok()) printCatalogueLines(page, print, track, trackRecord);
  pages->finish();
  printed->discs = page.discs;
  printed->pages = std::max<std::int32_t>(page.pages, 1);  // the blank page of an empty one
  return pages->failure();
}

// The PCL printout's lines, with the discs and pages into `printed`.
void printPcl(std::FILE* stream, const PrintTable& print, TableHandle track,
              RecordHandle trackRecord, PrintoutSummary* printed) {
  PclPage pcl(stream);
  Page page{pcl, kFirstLineY};
  if (print.isOpen()) printCatalogueLines(page, print, track, trackRecord);
  printed->discs = page.discs;
  printed->pages = page.pages;
}

// The reason comes before the printer's name, so that a long path is what the status line
// cuts off.
// A PDF that could not be made for a reason of its own (the printer took every byte) says
// so in `pdfFailure`.
void showPrinterFailure(const host::PrinterJob& job, const char* pdfFailure) {
  char text[kFieldTextSize];
  switch (job.status) {
    case host::kPrinterOk:
      if (pdfFailure == nullptr || pdfFailure[0] == '\0') return;
      std::snprintf(text, sizeof text, "Printing failed: %s (%s)", pdfFailure, job.name);
      break;
    case host::kPrinterCannotOpen:
      std::snprintf(text, sizeof text, "Printer cannot be opened: %s (%s)",
                    std::strerror(job.detail), job.name);
      break;
    case host::kPrinterCannotStart:
      std::snprintf(text, sizeof text, "Printer command cannot be started: %s (%s)",
                    std::strerror(job.detail), job.name);
      break;
    case host::kPrinterWriteFailed:
      std::snprintf(text, sizeof text, "Printing failed: %s (%s)", std::strerror(job.detail),
                    job.name);
      break;
    case host::kPrinterCommandFailed:
      std::snprintf(text, sizeof text, "Printer command failed with exit status %d (%s)",
                    job.detail, job.name);
      break;
    case host::kPrinterCommandKilled:
      std::snprintf(text, sizeof text, "Printer command was ended by signal %d (%s)", job.detail,
                    job.name);
      break;
    case host::kPrinterNotResponding:
      std::snprintf(text, sizeof text, "Printer not responding (%s)", job.name);
      break;
    case host::kPrinterStopped:
      return;  // the program ends at once: a message would not be seen
  }
  showStatus(text);
}

// ---- The copy -------------------------------------------------------------------------------

// Once the printout is over its progress goes, as the status line tells how it ended: the
// record label starts left of where the disc screen opens, and would stand beside it.
void clearCopyProgress() {
  showProgress("", kProgressRow, kProgressColumn);
  showProgress("", kRecordCountRow, kRecordLabelColumn);
}

void showRecordNumber(std::int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(number)));
  writeStatusText(text, kRecordCountRow, kRecordNumberColumn);
}

// Every target row learns which source row holds its field: the same name and the same type
// letter, both ignoring the case of A to Z. The last match wins, and a row without a match
// keeps the source row it had.
void matchSourceRows(const FieldBinding* source, int sourceRows, FieldBinding* target,
                     int targetRows) {
  for (int i = 0; i < targetRows; ++i) {
    if (!isFilledByCopy(target[i].kind)) continue;
    for (int j = 0; j < sourceRows; ++j) {
      if (bytes::sameIgnoringAsciiCase(source[j].fieldName, target[i].fieldName) &&
          bytes::asciiUpper(source[j].fieldType[0]) == bytes::asciiUpper(target[i].fieldType[0])) {
        target[i].sourceIndex = static_cast<std::uint16_t>(j);
      }
    }
  }
}

// Moves the source record's fields into the target record buffer through their texts. Only
// the last row's conversion decides the result, as every row is converted regardless.
FieldConversion copyRecordFields(FieldBinding* source, RecordHandle sourceRecord,
                                 FieldBinding* target, RecordHandle targetRecord, int targetRows) {
  FieldConversion result = kConverted;
  for (int i = 0; i < targetRows; ++i) {
    if (isFilledByCopy(target[i].kind)) {
      FieldBinding& from = source[target[i].sourceIndex];
      (void)fieldToText(source, sourceRecord, target[i].sourceIndex);
      std::snprintf(target[i].text, kFieldTextSize, "%s", from.text);
    } else {
      target[i].text[0] = '\0';
    }
    result = textToField(target, targetRecord, i);
  }
  return result;
}

}  // namespace

void removePrintoutLeftovers() { removeLeftoverLoadFile(kPrintTableName); }

void choosePrinter(const char* choice) { printerChoice = choice != nullptr ? choice : ""; }

const PrintoutSummary& lastPrintout() { return summary; }

void choosePdfPaper(host::Paper paper) { pdfPaper = paper; }

ResultCode crossCopy(FieldBinding* source, TableHandle sourceTable, RecordHandle sourceRecord,
                     int sourceRows, FieldBinding* target, TableHandle targetTable,
                     RecordHandle targetRecord, int targetRows) {
  showProgress("Cross Copy", kProgressRow, kProgressColumn);
  showProgress("Record #->", kRecordCountRow, kRecordLabelColumn);
  matchSourceRows(source, sourceRows, target, targetRows);

  // The target takes the rows in its own key order, as a table fills best: they are
  // loaded as they come, and placed when the walk ends.
  ResultCode code = reportResult(beginLoad(targetTable));
  if (code != kOk) return code;
  std::int32_t recordNumber = 1;
  code = reportResult(gotoFirstRecord(sourceTable));
  while (code == kOk) {
    // A failed read is shown; the fields are copied from the buffer as it stands, and
    // their conversion decides whether the row is appended. A row that could not be
    // converted (why, was shown) ends the copy: the lists' fields do not match its values.
    (void)reportResult(readCurrentRecord(sourceTable, sourceRecord));
    const FieldConversion converted =
        copyRecordFields(source, sourceRecord, target, targetRecord, targetRows);
    code = converted == kConverted ? kOk : kDataTypeMismatch;
    if (code == kOk) code = reportResult(loadRecord(targetTable, targetRecord));
    if (code == kOk) {
      std::int32_t number = 0;
      code = reportResult(currentRecordNumber(sourceTable, &number));
      if (code == kOk) recordNumber = number;
    }
    showRecordNumber(recordNumber);
    if (code == kOk) code = reportResult(gotoNextRecord(sourceTable));
  }
  // The rows copied before a failure are placed all the same, as each would have been.
  const ResultCode placed = endLoad(targetTable);
  if (placed != kOk) {
    reportResult(placed);
    if (code == kEndOfTable) code = placed;
  }
  return code == kEndOfTable ? kOk : code;
}

ResultCode printCatalogue(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord) {
  summary = {};
  // A PDF in another font would print boxes for the letters it lacks, and one of other
  // widths would not keep the columns: without its font nothing is made or sent.
  if (host::printerTargetOf(printerChoice.c_str()).language == host::kPrinterPdf &&
      !host::fontIsInstalled(kPrintoutFont)) {
    showStatus((std::string("Printing failed: font ") + kPrintoutFont + " not found").c_str());
    return kOk;
  }
  PrintTable print;
  if (openFreshPrintTable(print) == kOk) {
    (void)crossCopy(DiscFields, disc, discRecord, kDiscFieldCount, PrintFields, print.table,
                    print.record, kPrintFieldCount);
  }

  host::PrinterJob job;
  std::string pdfFailure;
  PrintoutSummary printed;
  if (host::openPrinterAs(printerChoice.c_str(), job) == host::kPrinterOk) {
    if (job.language == host::kPrinterPdf) {
      pdfFailure = printPdf(job.stream, print, track, trackRecord, &printed);
    } else {
      printPcl(job.stream, print, track, trackRecord, &printed);
    }
  }
  host::closePrinter(job);
  showPrinterFailure(job, pdfFailure.c_str());
  if (job.status == host::kPrinterOk && pdfFailure.empty()) {
    printed.printed = true;
    const char* where = host::printerTargetOf(printerChoice.c_str()).where;
    printed.printer = (where != nullptr && where[0] == '|' ? "|" : "") + std::string(job.name);
    summary = printed;
  }

  closeAndDeletePrintTable(print);
  clearCopyProgress();
  return kOk;
}
