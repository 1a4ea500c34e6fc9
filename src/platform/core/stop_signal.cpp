#include "platform/core/stop_signal.h"

#include <signal.h>

#include <atomic>
#include <cstdio>

namespace qv::platform {

namespace {

// Lock-free, so the handler may write it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal_number) {
  if (g_stop_signal.exchange(signal_number) == 0) return;
  // Asked twice: whatever holds the orderly stop up is not waited for.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void InstallStopSignalHandlers() {
  g_stop_signal.store(0);
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls: the note is read where the program waits in steps.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return g_stop_signal.load(); }

const char* StopSignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default: {
      static char text[24];
      std::snprintf(text, sizeof text, "signal %d", signal_number);
      return text;
    }
  }
}

}  // namespace qv::platform
