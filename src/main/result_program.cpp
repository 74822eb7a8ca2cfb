#include <limits.h>
#include <unistd.h>

#include <string>

#include "base/log.h"
#include "main/program.h"
#include "main/result_json.h"

namespace recmux {

namespace {

// The result file given with -result; none without it.
std::string resultPath;

// The machine's name; empty when it cannot be told.
std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

void RegisterProgramFlags(FlagSet& set) {
  AddText(set, "result", &resultPath, "", "write the run's result as JSON to this file");
}

void AtEndOfRun(const RunOutcome& out) {
  if (resultPath.empty()) return;
  if (Error err = WriteResultFile(resultPath, ResultJson(out, HostName())))
    LOGF("failed write the result: %v", *err);
}

}  // namespace recmux
