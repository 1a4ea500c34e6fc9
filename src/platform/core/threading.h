#pragma once
// Operating-system threads, recursive mutexes and manual-reset events over
// pthreads. The engine core builds its own thread and wait objects on these.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qv::platform {

// Recursive mutex; every failure of the underlying mutex raises
// std::system_error with the error code (unlocking a mutex the thread does
// not hold is such a failure).
class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock();
  void Unlock();

 private:
  pthread_mutex_t mutex_;
};

// Event that stays signalled until reset.
class ManualResetEvent {
 public:
  void Set();
  void Reset();
  void Wait();
  // Returns true when the event was signalled within the time.
  bool WaitFor(unsigned milliseconds);
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool signalled_ = false;
};

// A joinable thread started with an explicit stack size.
class OsThread {
 public:
  using Entry = void (*)(void* argument);

  OsThread() = default;
  ~OsThread();
  OsThread(const OsThread&) = delete;
  OsThread& operator=(const OsThread&) = delete;

  // False when the thread cannot be created. A stack size of 0 takes the
  // system default; smaller sizes are raised to the system minimum.
  bool Start(Entry entry, void* argument, size_t stack_size);
  // Waits up to timeout_ms (negative: without limit). True once the thread
  // has ended and been joined; true as well when no thread was started.
  bool Join(int timeout_ms);
  bool Started() const { return started_; }

 private:
  static void* Trampoline(void* self);

  pthread_t thread_{};
  bool started_ = false;
  Entry entry_ = nullptr;
  void* argument_ = nullptr;
  ManualResetEvent finished_;
};

}  // namespace qv::platform
