// Keeps DISC and TRACK in step with the disc in the drive and with what the operator typed.
// Every operation takes the DISC table, the TRACK table, the DISC record buffer and the
// TRACK record buffer, and reports its own failures on the status line.
#ifndef TUNEBOX_CATALOGUE_RECORDS_H_
#define TUNEBOX_CATALOGUE_RECORDS_H_

#include <cstdint>

#include "catalogue/table_store.h"

std::int16_t enterNewDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                          RecordHandle trackRecord, std::int32_t discId, std::int16_t lastTrack,
                          std::int16_t drive);
std::int16_t loadKnownDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                           RecordHandle trackRecord);
std::int16_t saveDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                      RecordHandle trackRecord);
std::int16_t deleteDiscRows(TableHandle disc, TableHandle track, RecordHandle discRecord,
                            RecordHandle trackRecord);
std::int16_t adoptFoundDisc(TableHandle disc, TableHandle track, RecordHandle discRecord,
                            RecordHandle trackRecord);
std::int16_t purgeDiscsWithoutTracks(TableHandle disc, TableHandle track, RecordHandle discRecord,
                                     RecordHandle trackRecord);

#endif  // TUNEBOX_CATALOGUE_RECORDS_H_
