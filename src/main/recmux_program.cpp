#include "main/program.h"

namespace recmux {

// recmux has the six options alone, and its log is its whole report.
void RegisterProgramFlags(FlagSet&) {}
void AtEndOfRun(const RunOutcome&) {}

}  // namespace recmux
