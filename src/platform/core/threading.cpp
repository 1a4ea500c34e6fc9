/*
 * Wraps pthread mutexes and threads, and builds an event from a flag, a mutex and a condition
 * variable. A started thread runs its entry through Trampoline, which then sets the finished
 * event. Join waits on that event first, since plain pthread_join takes no time limit, and joins
 * once it is set.
 */
#include "platform/core/threading.h"

#include <limits.h>

#include <chrono>
#include <system_error>

namespace qv::platform {

namespace {
void Check(int rc) {
  if (rc != 0) throw std::system_error(rc, std::generic_category());
}
}  // namespace

RecursiveMutex::RecursiveMutex() {
  pthread_mutexattr_t attr;
  Check(pthread_mutexattr_init(&attr));
  Check(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE));
  Check(pthread_mutex_init(&mutex_, &attr));
  pthread_mutexattr_destroy(&attr);
}

RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(&mutex_); }

void RecursiveMutex::Lock() { Check(pthread_mutex_lock(&mutex_)); }
void RecursiveMutex::Unlock() { Check(pthread_mutex_unlock(&mutex_)); }

void ManualResetEvent::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = true;
  cond_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

void ManualResetEvent::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The flag is tested under the lock, so a spurious wake-up goes back to waiting and a Set made
  // earlier returns at once.
  cond_.wait(lock, [this] { return signalled_; });
}

bool ManualResetEvent::WaitFor(unsigned milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cond_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled_; });
}

bool ManualResetEvent::IsSet() {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

OsThread::~OsThread() {
  // The running thread still uses this object's members, so destruction blocks until the entry
  // returns.
  if (started_) Join(-1);
}

void* OsThread::Trampoline(void* self) {
  auto* thread = static_cast<OsThread*>(self);
  thread->entry_(thread->argument_);
  thread->finished_.Set();
  return nullptr;
}

bool OsThread::Start(Entry entry, void* argument, size_t stack_size) {
  if (started_) return false;
  entry_ = entry;
  argument_ = argument;
  // An earlier run leaves the event set; without this reset, before the thread exists, Join would
  // not wait for the new one.
  finished_.Reset();
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (stack_size != 0) {
    // glibc 2.34 and later make PTHREAD_STACK_MIN a call returning long.
    const size_t min_stack = static_cast<size_t>(PTHREAD_STACK_MIN);
    if (stack_size < min_stack) stack_size = min_stack;
    pthread_attr_setstacksize(&attr, stack_size);
  }
  int rc = pthread_create(&thread_, &attr, &OsThread::Trampoline, this);
  pthread_attr_destroy(&attr);
  started_ = (rc == 0);
  return started_;
}

bool OsThread::Join(int timeout_ms) {
  if (!started_) return true;
  if (timeout_ms < 0) {
    finished_.Wait();
  } else if (!finished_.WaitFor(static_cast<unsigned>(timeout_ms))) {
    return false;
  }
  // Waits out the thread's last steps after Set, so finished_ is no longer in use afterwards.
  pthread_join(thread_, nullptr);
  started_ = false;
  return true;
}

}  // namespace qv::platform
