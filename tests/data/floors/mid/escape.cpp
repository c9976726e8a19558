// The pointer reports every motion once this is written to the terminal.
const char* const kAllMotion = "\033[?1003h";
#include "mid/mid.h"
#include "top/top.h"
