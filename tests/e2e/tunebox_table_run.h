// tunebox-table run beside the tunebox the journeys run, for journeys that read or mend the
// catalogue a run left: its output, its error output and its exit status.
#ifndef TUNEBOX_TESTS_E2E_TUNEBOX_TABLE_RUN_H_
#define TUNEBOX_TESTS_E2E_TUNEBOX_TABLE_RUN_H_

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "vterm_session.h"

namespace e2e {

struct ToolRun {
  std::string out, err;
  int status = -1;
};

// tunebox-table with these arguments (given to the shell as they stand); its error output
// goes through a file in `scratch`.
inline ToolRun tuneboxTable(const std::string& arguments, const std::string& scratch) {
  const std::string errPath = scratch + "/tool.err";
  ToolRun result;
  std::FILE* pipe =
      popen((BuildPath("tunebox-table") + " " + arguments + " 2>" + errPath).c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errPath, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  return result;
}

}  // namespace e2e

#endif  // TUNEBOX_TESTS_E2E_TUNEBOX_TABLE_RUN_H_
