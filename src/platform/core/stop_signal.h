#pragma once
// SIGINT and SIGTERM ask the program to stop. The handler only notes the
// signal; the frame loop, the start-up's own waits and any message box read
// the note and end the run in order. A second such signal ends the process
// at once, as it would without a handler.

namespace qv::platform {

// Takes SIGINT and SIGTERM from here on (and clears any earlier note).
void InstallStopSignalHandlers();
// The signal that asked for the stop, or 0 while none has.
int StopSignal();
// "SIGINT", "SIGTERM", or "signal <n>".
const char* StopSignalName(int signal_number);

}  // namespace qv::platform
