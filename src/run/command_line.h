// The program's few command-line words and its help texts. The job itself reads no command
// line: only --help (-h) and --version (-V) are understood, and the settings come from the
// environment (run/settings.h).
#ifndef TUNEBOX_RUN_COMMAND_LINE_H_
#define TUNEBOX_RUN_COMMAND_LINE_H_

#include <cstdio>

// -1 when the program is to run (no arguments). Otherwise the exit status after printing:
// 0 for --help or -h (usage on `out`) and --version or -V (on `out`), wherever it stands among the
// arguments (the first of the two wins), or 1 when `out` would not take the text; 2 for
// anything else (a line naming the first argument, made printable, and the usage on `err`).
int handleCommandLine(int argc, const char* const argv[], std::FILE* out, std::FILE* err);

// What to tell the operator when no drive letter came up: how to name a drive or a disc
// list. Ends with a newline.
const char* noDriveHelp();

#endif  // TUNEBOX_RUN_COMMAND_LINE_H_
