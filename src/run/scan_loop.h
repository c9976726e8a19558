// The disc scan loop: finds the CD-ROM drive, then handles one disc after another until the
// operator quits.
#ifndef TUNEBOX_RUN_SCAN_LOOP_H_
#define TUNEBOX_RUN_SCAN_LOOP_H_

#include "catalogue/table_store.h"

ResultCode scanDiscs(TableHandle disc, TableHandle track, RecordHandle discRecord,
                     RecordHandle trackRecord);

// What the start learnt of the drive, for the status line when the scan begins ("TUNEBOX: "
// and the text); null for nothing to tell. When there is no drive it stands in place of
// the detection's own message, as the reason for it. `besideFirstDisc`: also on the line
// of notes until the first disc leaves, for a note the first disc's own would hide at once.
// The text must last the run.
void setDriveNote(const char* text, bool besideFirstDisc = false);

#endif  // TUNEBOX_RUN_SCAN_LOOP_H_
