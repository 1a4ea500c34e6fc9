#pragma once
// Waiting in a test for another thread (a job, a worker, the mixer): the
// condition is polled until it holds, and only a limit of real time far
// beyond what a loaded machine under sanitizers needs gives up, so a slow
// machine delays the test but never fails it.
#include <chrono>
#include <thread>

namespace qv::test {

// Nothing but a stuck thread takes this long.
inline constexpr std::chrono::seconds kPatientWait{60};

// Polls done() until it holds, pausing between tries (a zero pause only
// yields); past `limit` of real time it gives up. The last answer of
// done(): callers fail the test on false.
template <typename Done>
bool WaitUntil(Done&& done, std::chrono::steady_clock::duration limit = kPatientWait,
               std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return done();
    if (pause > std::chrono::steady_clock::duration::zero()) {
      std::this_thread::sleep_for(pause);
    } else {
      std::this_thread::yield();
    }
  }
  return true;
}

}  // namespace qv::test
