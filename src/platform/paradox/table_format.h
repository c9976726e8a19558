// What the table tells its pager of the Paradox files' blocks and headers (format.h).
#ifndef TUNEBOX_PLATFORM_PARADOX_TABLE_FORMAT_H_
#define TUNEBOX_PLATFORM_PARADOX_TABLE_FORMAT_H_

#include "platform/paradox/pager.h"

namespace paradox {

// The one format of a table's NAME.DB and NAME.PX, for every pager.
const FileFormat& tableFileFormat();

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_TABLE_FORMAT_H_
