// The printed catalogue: every disc sorted by artist, title and Disc ID, each followed by its
// tracks, laid out by HP PCL cursor positioning on the printer "PRN", or drawn as a PDF of
// the same pages where the printer choice asks for one (platform/host/printer.h).
#ifndef TUNEBOX_CATALOGUE_PRINTOUT_H_
#define TUNEBOX_CATALOGUE_PRINTOUT_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "catalogue/bindings.h"
#include "catalogue/printout_pcl.h"
#include "platform/host/paper.h"

ResultCode printCatalogue(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord);
// What the last printCatalogue handed the printer, for the operator to be told where the
// printout went and how long it is: `printed` only when every byte reached the printer.
struct PrintoutSummary {
  bool printed = false;
  std::int32_t discs = 0;  // disc lines
  std::int32_t pages = 0;
  std::string printer;  // the file or device path, or "|" and the command's program
};
const PrintoutSummary& lastPrintout();
// Where printCatalogue sends the printout from now on: a printer choice as
// platform/host/printer.h reads it (null or "": the file PRN). The run hands down the
// operator's setting; until then the printout goes to PRN.
void choosePrinter(const char* choice);
// The paper a PDF printout is drawn on from now on (A4 until the run says otherwise). A PCL
// printout sets no paper: the printer's own is used.
void choosePdfPaper(host::Paper paper);
// What a printout cut short by the end of the program can leave beside the tables, which
// the next printout need not meet: the scratch file of PRINT's sort. For the start, once
// the catalogue's tables are held.
void removePrintoutLeftovers();
// printerGoto, which sends ESC * p <y> Y ESC * p <x> X: see catalogue/printout_pcl.h.
// Copies every source row into the target table through the two binding lists; kOk when it
// reached the end of the source table, else the code that stopped it (kDataTypeMismatch
// for a row whose fields could not be converted).
ResultCode crossCopy(FieldBinding* source, TableHandle sourceTable, RecordHandle sourceRecord,
                     int sourceRows, FieldBinding* target, TableHandle targetTable,
                     RecordHandle targetRecord, int targetRows);

#endif  // TUNEBOX_CATALOGUE_PRINTOUT_H_
