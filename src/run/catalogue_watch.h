// The catalogue's folder watched while the run holds its tables: when another program
// makes, removes, renames or writes one of the tables' files, the table store compares its
// files at once (checkTableFiles), in the toolkit's wait and the wait for a disc, so that a journal removed is
// made good before the next save and a table taken away is kept beside it.
#ifndef TUNEBOX_RUN_CATALOGUE_WATCH_H_
#define TUNEBOX_RUN_CATALOGUE_WATCH_H_

// The tables `names` (as "DISC") in the current directory. Where the system cannot watch,
// the comparisons at the tables' checkpoints and close still hold.
void watchCatalogue(const char* const names[], int count);
void stopWatchingCatalogue();
// Hears what changed since, without waiting: for the wait for a disc, which is not the
// toolkit's.
void serveCatalogueWatch();

#endif  // TUNEBOX_RUN_CATALOGUE_WATCH_H_
