// The disc scan loop: finds the CD-ROM drive, then handles one disc after another until the
// operator quits.
#ifndef TUNEBOX_RUN_SCAN_LOOP_H_
#define TUNEBOX_RUN_SCAN_LOOP_H_

#include "catalogue/table_store.h"

ResultCode scanDiscs(TableHandle disc, TableHandle track, RecordHandle discRecord,
                     RecordHandle trackRecord);

#endif  // TUNEBOX_RUN_SCAN_LOOP_H_
