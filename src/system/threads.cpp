#include "system/threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/core/clock.h"
#include "system/frame_time.h"

namespace {

struct JobQueueEntry {
  ThreadFunction function = nullptr;
  void* argument = nullptr;
  int state = 0;  // 0 free, 1 queued, 2 running
};

struct JobWorker {
  int handle = -1;
  std::atomic<bool> stop{false};
  ThreadFunction function = nullptr;
  void* argument = nullptr;
};

// The ring is shared by every thread that starts or polls jobs, so its slots
// are taken and freed under the job-pool lock too.
CThread* g_job_ring[kJobRingSize] = {};
int g_job_ring_next = 0;
CMutex g_job_lock;
// The queue and the workers' stop flags change under the queue lock. Idle
// workers sleep on g_job_queued until a job is queued or they are told to
// stop; waiters sleep on g_job_freed until a worker frees an entry.
JobQueueEntry g_job_queue[kJobQueueSize];
std::mutex g_queue_lock;
std::condition_variable g_job_queued;
std::condition_variable g_job_freed;
// The longest single sleep of a timed wait: a longer timeout is waited out
// in such steps, so that no deadline overflows the clock.
constexpr uint64_t kLongestWaitMicros = uint64_t{1} << 40;
constexpr uint64_t kShortestWaitMicros = 1000;
// Program-wide lock that nothing takes; kept for parity with the pool's
// construction order.
[[maybe_unused]] CMutex g_spare_lock;
JobWorker g_workers[kJobWorkerCount];

int32_t CallJobFunction(void* record) {
  auto* call = static_cast<JobCall*>(record);
  call->result = call->function(call->argument);
  return 0;
}

// 1 when the queue entry is free again (the job is done), 0 once more than
// timeout microseconds have passed (negative: no limit).
int JobWaitTimed(int entry, int64_t timeout) {
  if (entry < 0) return 1;
  const uint64_t start = qv::platform::NowMicros();
  std::unique_lock<std::mutex> hold(g_queue_lock);
  for (;;) {
    if (g_job_queue[entry].state == 0) return 1;
    if (timeout < 0) {
      g_job_freed.wait(hold);
      continue;
    }
    const uint64_t elapsed = qv::platform::NowMicros() - start;
    if (elapsed > static_cast<uint64_t>(timeout)) return 0;
    // A job still running is given a millisecond at least, as callers that
    // poll with no timeout once a frame have always had.
    const uint64_t left = std::max(static_cast<uint64_t>(timeout) - elapsed + 1, kShortestWaitMicros);
    g_job_freed.wait_for(hold, std::chrono::microseconds(std::min(left, kLongestWaitMicros)));
  }
}

// The first queued job's entry, or -1. Called under the queue lock.
int FirstQueuedEntry() {
  for (int i = 0; i < kJobQueueSize; ++i) {
    if (g_job_queue[i].state == 1 && g_job_queue[i].function != nullptr) return i;
  }
  return -1;
}

int32_t JobWorkerLoop(void* argument) {
  auto* worker = static_cast<JobWorker*>(argument);
  std::unique_lock<std::mutex> hold(g_queue_lock);
  for (;;) {
    int entry = -1;
    g_job_queued.wait(hold, [&] {
      return worker->stop.load(std::memory_order_acquire) || (entry = FirstQueuedEntry()) >= 0;
    });
    if (entry < 0) return 0;
    worker->function = g_job_queue[entry].function;
    worker->argument = g_job_queue[entry].argument;
    g_job_queue[entry].state = 2;
    hold.unlock();
    worker->function(worker->argument);
    hold.lock();
    worker->function = nullptr;
    worker->argument = nullptr;
    g_job_queue[entry].state = 0;
    g_job_freed.notify_all();
  }
}

CThread* RingObject(int handle) {
  g_job_lock.Lock();
  CThread* object = g_job_ring[handle];
  g_job_lock.Unlock();
  return object;
}

void FreeRingSlot(int handle) {
  g_job_lock.Lock();
  CThread* object = g_job_ring[handle];
  g_job_ring[handle] = nullptr;
  g_job_lock.Unlock();
  delete object;
}

}  // namespace

CEventFlg::~CEventFlg() {
  // The event is closed by its owner; an event still open at exit is
  // released here rather than leaked.
  delete event_.exchange(nullptr);
}

int CEventFlg::Create() {
  auto* event = new qv::platform::ManualResetEvent();
  event->Reset();
  delete event_.exchange(event);
  return 0;
}

void CEventFlg::Close() { delete event_.exchange(nullptr); }

void CEventFlg::Set() {
  if (auto* e = event_.load(std::memory_order_acquire)) e->Set();
}

void CEventFlg::Reset() {
  if (auto* e = event_.load(std::memory_order_acquire)) e->Reset();
}

void CEventFlg::Wait() {
  if (auto* e = event_.load(std::memory_order_acquire)) e->Wait();
}

CThread_OS::~CThread_OS() { delete handle_; }

void CThread_OS::Trampoline(void* self) {
  auto* thread = static_cast<CThread_OS*>(self);
  thread->function_(thread->argument_);
}

int CThread_OS::Start(ThreadFunction function, void* argument, int, int, uint32_t stack_size, const char*) {
  function_ = function;
  argument_ = argument;
  handle_ = new qv::platform::OsThread();
  if (!handle_->Start(&CThread_OS::Trampoline, this, stack_size)) {
    delete handle_;
    handle_ = nullptr;
    return -1;
  }
  return 0;
}

int CThread_OS::Wait(int32_t*, int64_t timeout) {
  if (handle_ == nullptr) return 1;
  int ms = timeout < 0 ? -1 : (timeout > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(timeout));
  if (!handle_->Join(ms)) return 0;
  delete handle_;
  handle_ = nullptr;
  return 1;
}

int CThread_User::Start(ThreadFunction function, void* argument, int, int, uint32_t, const char*) {
  call_.function = function;
  call_.argument = argument;
  call_.result = 0;
  entry_ = -1;
  {
    const std::lock_guard<std::mutex> hold(g_queue_lock);
    for (int i = 0; i < kJobQueueSize; ++i) {
      if (g_job_queue[i].state == 0) {
        g_job_queue[i].function = &CallJobFunction;
        g_job_queue[i].argument = &call_;
        g_job_queue[i].state = 1;
        entry_ = i;
        break;
      }
    }
  }
  if (entry_ < 0) return -1;
  g_job_queued.notify_one();
  return 0;
}

int CThread_User::Wait(int32_t* result, int64_t timeout) {
  if (JobWaitTimed(entry_, timeout) == 0) return 0;
  if (result != nullptr) *result = call_.result;
  return 1;
}

int JobStart(int kind, ThreadFunction function, void* argument, int hint1, int hint2, uint32_t stack_size,
             const char* name) {
  if (kind != 0 && kind != 1) return -1;
  CThread* object = nullptr;
  if (kind == 0) {
    object = new CThread_OS();
  } else {
    object = new CThread_User();
  }
  int handle = -1;
  g_job_lock.Lock();
  for (int probes = 0; probes < kJobRingSize; ++probes) {
    if (g_job_ring[g_job_ring_next] == nullptr) {
      handle = g_job_ring_next;
      g_job_ring[handle] = object;
      break;
    }
    g_job_ring_next = (g_job_ring_next + 1) % kJobRingSize;
  }
  g_job_lock.Unlock();
  if (handle < 0) {
    delete object;
    return -1;
  }
  if (object->Start(function, argument, hint1, hint2, stack_size, name) != 0) {
    FreeRingSlot(handle);
    return -1;
  }
  return handle;
}

int JobSubmit(int kind, ThreadFunction function, void* argument, const char* name) {
  return JobStart(kind, function, argument, 6, 0, 0x10000, name);
}

int JobPoll(int handle, int32_t* result, int64_t timeout) {
  if (handle < 0 || handle >= kJobRingSize) return -1;
  CThread* object = RingObject(handle);
  if (object == nullptr) return -1;
  // Under the fixed step a pool job ends in the frame that first polls it,
  // however fast the machine: what the frame sees must not hang on its speed.
  if (IsFixedStep() && timeout >= 0 && object->GetKind() == 1) timeout = -1;
  if (object->Wait(result, timeout) == 0) return 0;
  FreeRingSlot(handle);
  return 1;
}

void CreateJobThreads() {
  // Workers that already run keep running: a second set on the same
  // records would share their jobs and never be stopped.
  for (const auto& worker : g_workers) {
    if (worker.handle >= 0) return;
  }
  g_job_lock.Lock();
  for (auto*& slot : g_job_ring) slot = nullptr;
  g_job_ring_next = 0;
  g_job_lock.Unlock();
  {
    const std::lock_guard<std::mutex> hold(g_queue_lock);
    for (auto& e : g_job_queue) e = JobQueueEntry{};
    for (auto& worker : g_workers) {
      worker.stop.store(false);
      worker.function = nullptr;
      worker.argument = nullptr;
    }
  }
  for (auto& worker : g_workers)
    worker.handle = JobStart(0, &JobWorkerLoop, &worker, 6, 0, 0x200000, nullptr);
}

void DestroyJobThreads() {
  {
    // Set under the lock, so that no worker can miss the call between its
    // look at the flag and its sleep.
    const std::lock_guard<std::mutex> hold(g_queue_lock);
    for (auto& worker : g_workers) worker.stop.store(true, std::memory_order_release);
  }
  g_job_queued.notify_all();
  for (auto& worker : g_workers) {
    if (worker.handle < 0) continue;
    CThread* object = RingObject(worker.handle);
    if (object != nullptr) {
      object->Wait(nullptr, -1);
      FreeRingSlot(worker.handle);
    }
    worker.handle = -1;
  }
  // Pool jobs whose owners never polled them (a load still in flight when
  // the engine stops) would otherwise keep their records for ever: the
  // next CreateJobThreads forgets the ring. Threads of their own (the
  // frame threads) stop later, under their owners.
  for (int handle = 0; handle < kJobRingSize; ++handle) {
    if (dynamic_cast<CThread_User*>(RingObject(handle)) != nullptr) FreeRingSlot(handle);
  }
}

int JobQueueEntryState(int entry) {
  if (entry < 0 || entry >= kJobQueueSize) return -1;
  const std::lock_guard<std::mutex> hold(g_queue_lock);
  return g_job_queue[entry].state;
}
