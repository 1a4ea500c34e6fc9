#pragma once
// Wait objects, thread objects and the job pool: a ring of 512 job handles,
// a queue of 64 pending jobs and three worker threads. Frame threads run as
// operating-system threads through the ring; file jobs run on the workers.
#include <atomic>
#include <cstdint>

#include "platform/core/threading.h"

class CWaitObject {
 public:
  virtual ~CWaitObject() = default;
  virtual int Create() { return 0; }
  virtual void Close() {}
  virtual void Unlock() {}
};

// Recursive mutex; a failed lock or unlock raises std::system_error.
class CMutex : public CWaitObject {
 public:
  void Lock() { mutex_.Lock(); }
  void Unlock() override { mutex_.Unlock(); }

 private:
  qv::platform::RecursiveMutex mutex_;
};

// Manual-reset event. The object exists from construction; its event
// exists between Create and Close.
class CEventFlg : public CWaitObject {
 public:
  ~CEventFlg() override;
  int Create() override;
  void Close() override;
  void Set();
  void Reset();
  void Wait();
  bool HasEvent() const { return event_.load(std::memory_order_acquire) != nullptr; }

 private:
  std::atomic<qv::platform::ManualResetEvent*> event_{nullptr};
};

using ThreadFunction = int32_t (*)(void* argument);

class CThread {
 public:
  virtual ~CThread() = default;
  virtual int Start(ThreadFunction function, void* argument, int hint1, int hint2, uint32_t stack_size,
                    const char* name) = 0;
  // 1 when done, 0 while still running after the wait.
  virtual int Wait(int32_t* result, int64_t timeout) = 0;
  virtual int GetKind() const = 0;
};

// Kind 0: an operating-system thread. Timeouts in milliseconds.
class CThread_OS final : public CThread {
 public:
  ~CThread_OS() override;
  int Start(ThreadFunction function, void* argument, int hint1, int hint2, uint32_t stack_size,
            const char* name) override;
  int Wait(int32_t* result, int64_t timeout) override;
  int GetKind() const override { return 0; }

 private:
  static void Trampoline(void* self);

  qv::platform::OsThread* handle_ = nullptr;
  ThreadFunction function_ = nullptr;
  void* argument_ = nullptr;
};

// What a queued job runs: the function, its argument and, once it has
// returned, its result.
struct JobCall {
  ThreadFunction function = nullptr;
  void* argument = nullptr;
  int32_t result = 0;
};

// Kind 1: a job run by a pool worker. Timeouts in microseconds of the
// frame clock.
class CThread_User final : public CThread {
 public:
  int Start(ThreadFunction function, void* argument, int hint1, int hint2, uint32_t stack_size,
            const char* name) override;
  int Wait(int32_t* result, int64_t timeout) override;
  int GetKind() const override { return 1; }

 private:
  JobCall call_;
  int entry_ = -1;
};

inline constexpr int kJobRingSize = 512;
inline constexpr int kJobQueueSize = 64;
inline constexpr int kJobWorkerCount = 3;

// A handle 0..511, or -1 when no ring slot is free or the start failed.
int JobStart(int kind, ThreadFunction function, void* argument, int hint1, int hint2, uint32_t stack_size,
             const char* name);
int JobSubmit(int kind, ThreadFunction function, void* argument, const char* name);
// -1 for a bad handle; 1 once when the job or thread is done (the slot is
// freed and result, when not null, receives a pool job's return value); 0
// while it runs.
int JobPoll(int handle, int32_t* result, int64_t timeout);

void CreateJobThreads();
void DestroyJobThreads();

// Queue inspection for tests: state of entry i (0 free, 1 queued, 2 running).
int JobQueueEntryState(int entry);
