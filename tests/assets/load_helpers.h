#pragma once
// Driving the loader from tests: the job pool and the asynchronous file
// for the queue, both frame threads for child loads, and a root task whose
// update runs a test's code.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "assets/load_queue.h"
#include "platform/core/clock.h"
#include "support/wait_until.h"
#include "system/files/async_file.h"
#include "system/task.h"
#include "system/threads.h"

namespace qv::test {

// Waits until no job of the pool is queued or running, so that the next
// step of a procedure finds its file operation done. A starved worker only
// delays this; a pool still busy after the patient limit fails the test.
inline void WaitJobsIdle() {
  const bool idle = WaitUntil(
      [] {
        for (int i = 0; i < kJobQueueSize; ++i) {
          if (JobQueueEntryState(i) != 0) return false;
        }
        return true;
      },
      kPatientWait, std::chrono::milliseconds(0));
  if (!idle) ADD_FAILURE() << "the job pool was still busy after " << kPatientWait.count() << " s";
}

// Steps the queue until its head record is free; the number of steps, or
// -1 when it does not finish.
inline int StepUntilIdle(int limit = 10000) {
  for (int steps = 0; steps < limit; ++steps) {
    if (IsLoaderIdle()) return steps;
    WaitJobsIdle();
    LoadStep();
  }
  return -1;
}

inline bool AsyncFileIsClosed() { return GetAsyncDataFile().state == kAsyncFileClosed; }

// The job pool and the asynchronous file, with an empty queue.
class QueueRig {
 public:
  QueueRig() {
    CreateJobThreads();
    AsyncFileInit();
    TaskResetAll();
    ResetChildLoads();
    ResetLoader();
  }
  ~QueueRig() {
    AsyncFileRequest none{nullptr};
    for (int i = 0; i < 1000 && AsyncFileClose(&none) == 0; ++i) WaitJobsIdle();
    DestroyJobThreads();
  }
};

inline std::function<void(CTask*)>& RootBody() {
  static std::function<void(CTask*)> body;
  return body;
}

// QueueRig plus both frame threads and a root task running body.
class FrameRig : public QueueRig {
 public:
  explicit FrameRig(std::function<void(CTask*)> body) {
    CreateFrameThreads();
    TaskResetAll();
    RootBody() = std::move(body);
    root_ = TaskCreateRoot([](CTask* t) {
      if (RootBody()) RootBody()(t);
    });
  }
  ~FrameRig() {
    StopFrameThreads();
    RootBody() = nullptr;
    TaskResetAll();
  }
  CTask* root() const { return root_; }

  // Runs frames until done() holds (checked between frames); false when
  // it still does not after `limit` of real time. The loads run on other
  // threads, so the number of frames they take depends on the machine.
  bool RunUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit = kPatientWait) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      TaskRunFrame();
      ++frames_;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  int frames() const { return frames_; }

 private:
  CTask* root_ = nullptr;
  int frames_ = 0;
};

}  // namespace qv::test
