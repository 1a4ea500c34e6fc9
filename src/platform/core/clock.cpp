/*
 * Takes time from the system clocks and sleeps through nanosleep, going on with the time left when
 * a signal interrupts.
 */
#include "platform/core/clock.h"

#include <cerrno>
#include <ctime>

namespace qv::platform {

uint64_t NowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void SleepMicros(uint64_t microseconds) {
  // nanosleep takes less than a second of nanoseconds, so 1500000 becomes 1 s and 500000000 ns.
  timespec req{static_cast<time_t>(microseconds / 1000000u),
               static_cast<long>((microseconds % 1000000u) * 1000u)};
  timespec rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void SleepMillis(unsigned milliseconds) { SleepMicros(static_cast<uint64_t>(milliseconds) * 1000u); }

int64_t WallClockSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace qv::platform
