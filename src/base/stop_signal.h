#pragma once
// Stop signals: SIGINT, SIGTERM, SIGHUP and SIGPIPE (the log stream closed). Once the
// handler is installed it only notes them; the run looks at the note between steps and
// around every child it waits for, cleans up, and ends by the same signal.

#include <signal.h>

namespace recmux {

// Installs the noting handler for the four stop signals, except those ignored when the
// process started (nohup's SIGHUP, a background job's SIGINT), which stay ignored.
void InstallStopHandler();

// Restores the dispositions from before InstallStopHandler and forgets any note (tests).
void UninstallStopHandler();

// The first stop signal noted since the handler was installed, or 0.
int StopSignal();

// How many stop signals have been noted so far: a waiting caller forwards each new one.
int StopSignalCount();

// The four stop signals, for blocking them around a child's start and wait.
const sigset_t& StopSignalSet();

// "SIGINT", "SIGTERM", "SIGHUP" or "SIGPIPE"; "another signal" for any other.
const char* StopSignalName(int sig);

// Ends the process by `sig` as if it had never been caught: default action restored,
// the signal unblocked and raised again. Exits with 128 + `sig` should it survive that.
[[noreturn]] void EndBySignal(int sig);

}  // namespace recmux
