// The frame of the whole run: the status window, the catalogue tables, the scan loop, and
// the closing steps that end with "Finished - Press any key".
#ifndef TUNEBOX_RUN_RUN_SCANNER_H_
#define TUNEBOX_RUN_RUN_SCANNER_H_

#include "run/result_code.h"

// Shows the status window, opens or creates DISC and then TRACK and binds their fields,
// runs the scan loop when all of that succeeded, closes what it opened and waits for one
// key. Returns the code of the first close that failed, else 0.
ResultCode runScanner();

#endif  // TUNEBOX_RUN_RUN_SCANNER_H_
