#pragma once
#include <cstdint>

namespace qv::platform {

// Monotonic clock in microseconds; the epoch is arbitrary but fixed for the
// life of the process.
uint64_t NowMicros();

void SleepMillis(unsigned milliseconds);
void SleepMicros(uint64_t microseconds);

// Seconds since the Unix epoch (wall clock), for seeding and time stamps.
int64_t WallClockSeconds();

}  // namespace qv::platform
