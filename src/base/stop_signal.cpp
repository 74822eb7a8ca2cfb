#include "base/stop_signal.h"

#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <iterator>

namespace recmux {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t kCount = std::size(kStopSignals);

// Written only by the handler, which runs with every stop signal blocked, so the
// handler never interrupts itself; read by the one thread of the run.
volatile std::sig_atomic_t g_first = 0;
volatile std::sig_atomic_t g_count = 0;

// Dispositions before InstallStopHandler, by position in kStopSignals.
struct sigaction g_previous[kCount];
bool g_installed = false;

void Note(int sig) {
  if (g_first == 0) g_first = sig;
  g_count = g_count + 1;
}

sigset_t MakeSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

void InstallStopHandler() {
  if (g_installed) return;
  struct sigaction sa {};
  sa.sa_handler = Note;
  sa.sa_mask = StopSignalSet();
  sa.sa_flags = 0;  // no SA_RESTART: a blocking wait returns EINTR and looks at the note
  for (size_t i = 0; i < kCount; ++i) {
    ::sigaction(kStopSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStopSignals[i], &sa, nullptr);
  }
  g_installed = true;
}

void UninstallStopHandler() {
  if (!g_installed) return;
  for (size_t i = 0; i < kCount; ++i) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
  g_installed = false;
  g_first = 0;
  g_count = 0;
}

int StopSignal() { return g_first; }

int StopSignalCount() { return g_count; }

const sigset_t& StopSignalSet() {
  static const sigset_t set = MakeSet();
  return set;
}

const char* StopSignalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "another signal";
  }
}

void EndBySignal(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace recmux
