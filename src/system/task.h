#pragma once
// The task tree: a fixed pool of 32 task records under one root, run once
// per frame by the window thread and the two frame threads ("MainThread"
// updates, "DispThread" draws). Tasks write their next block; the phases of
// a frame read the current block, which takes the next block's values at
// the end of the frame.
//
// The update and draw passes of one frame run at the same time and may
// touch the same record (a task killed by its update while the display
// thread reads its draw flag), so the fields both threads reach are
// atomics. Relaxed order suffices: the frame's events order everything
// else.
#include <atomic>
#include <cstdint>

#include "system/threads.h"

class CTask;
using TaskCallback = void (*)(CTask* task);

inline constexpr int kTaskCount = 32;
inline constexpr int kTaskDefaultPriority = 32;
inline constexpr int kTaskUserDataSize = 64;

template <class T>
class RelaxedAtomic {
 public:
  RelaxedAtomic() = default;
  RelaxedAtomic(T v) : v_(v) {}  // NOLINT(google-explicit-constructor)
  RelaxedAtomic(const RelaxedAtomic& o) : v_(o.load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& o) {
    store(o.load());
    return *this;
  }
  RelaxedAtomic& operator=(T v) {
    store(v);
    return *this;
  }
  operator T() const { return load(); }  // NOLINT(google-explicit-constructor)
  T load() const { return v_.load(std::memory_order_relaxed); }
  void store(T v) { v_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<T> v_{};
};

struct TaskBlock {
  RelaxedAtomic<TaskCallback> frame_start;
  RelaxedAtomic<TaskCallback> update;
  RelaxedAtomic<TaskCallback> locked_update;
  RelaxedAtomic<TaskCallback> pre_draw;
  RelaxedAtomic<TaskCallback> draw;
  RelaxedAtomic<TaskCallback> post_draw1;
  RelaxedAtomic<TaskCallback> post_draw2;
  RelaxedAtomic<TaskCallback> frame_end;
  RelaxedAtomic<TaskCallback> on_end;
  RelaxedAtomic<CTask*> child;
  RelaxedAtomic<CTask*> sibling;
  RelaxedAtomic<CTask*> parent;
  RelaxedAtomic<int32_t> active;
  RelaxedAtomic<int32_t> draw_flag;
  RelaxedAtomic<int32_t> priority;

  void Clear();
};

class CTask {
 public:
  CTask();
  virtual ~CTask() = default;

  TaskBlock current;
  TaskBlock next;
  RelaxedAtomic<uint32_t> param;   // work value: a step counter or a float's bits
  RelaxedAtomic<uint32_t> signal;  // written by children
  uint32_t frame_count = 0;
  RelaxedAtomic<int32_t> in_use;
  alignas(16) uint8_t user_data[kTaskUserDataSize] = {};
};

// Creation; null when all 32 records are in use.
CTask* TaskCreate(CTask* parent, TaskCallback locked_update, TaskCallback update);
CTask* TaskCreateRoot(TaskCallback update);
CTask* TaskCreateWithData(CTask* parent, TaskCallback locked_update, TaskCallback update, const void* data);
CTask* TaskCreateNamed(CTask* parent, TaskCallback locked_update, TaskCallback update, uintptr_t w0,
                       uintptr_t w1, uintptr_t w2, uintptr_t w3);

// Callback and priority setters write the next block.
CTask* TaskSetUpdate(CTask* task, TaskCallback fn);
CTask* TaskSetLockedUpdate(CTask* task, TaskCallback fn);
CTask* TaskSetPreDraw(CTask* task, TaskCallback fn);
CTask* TaskSetDraw(CTask* task, TaskCallback fn);
CTask* TaskSetPostDraw(CTask* task, TaskCallback fn);
CTask* TaskSetOnEnd(CTask* task, TaskCallback fn);
void TaskSetPriority(CTask* task, int32_t priority);

void TaskKill(CTask* task);
void TaskKillSubtree(CTask* node);
void TaskKillChildren(CTask* task);

void TaskSuspendTree(CTask* node);
void TaskResumeTree(CTask* node);
void TaskResume(CTask* task);
void TaskSuspendAll();
bool LoaderHasChildTask();

uint32_t TaskGetParam(CTask* task);
void TaskSetParam(CTask* task, uint32_t value);
uint32_t TaskGetFrameCount(CTask* task);
void* TaskGetUserData(CTask* task);
CTask* TaskGetChild(CTask* task);
void TaskSignalParent(CTask* task, uint32_t value);
uint32_t TaskGetSignal(CTask* task);
void TaskClearSignal(CTask* task);

// The task that steps the load queue; its children run one at a time.
void SetLoaderTask(CTask* task);
CTask* GetLoaderTask();

// Makes the pending blocks of a task and of every task below it current at
// once. For tasks made before the first frame: a link made then (a new
// child's place after its older sibling too) would otherwise be undone by
// the first frame's start, which copies the current blocks over the pending
// ones.
void TaskApplyPendingTree(CTask* node);

// Frame.
// What the display thread asks of the renderer around the draw passes, under
// the render lock: frame_start before the pre-draw passes (takes the device
// context), begin_draw before the draw passes (binds and clears the main
// target), end_draw after them, frame_end after the post-draw passes (gives
// the context back). The renderer's are registered at start-up; until then,
// and for a null entry, nothing happens around the passes.
struct TaskDrawHooks {
  void (*frame_start)() = nullptr;
  void (*begin_draw)() = nullptr;
  void (*end_draw)() = nullptr;
  void (*frame_end)() = nullptr;
};
void SetTaskDrawHooks(const TaskDrawHooks& hooks);
void CreateFrameThreads();
void StopFrameThreads();
void TaskRunFrame();
void SetDrawEnabled(bool on);
bool IsDrawEnabled();
// The render lock the second update pass and the draw passes hold, for an
// update-pass change that a draw of the same frame must not see half made.
// Recursive: taking it inside the second update pass is allowed.
void LockRender();
void UnlockRender();
class RenderLockGuard {
 public:
  RenderLockGuard() { LockRender(); }
  ~RenderLockGuard() { UnlockRender(); }
  RenderLockGuard(const RenderLockGuard&) = delete;
  RenderLockGuard& operator=(const RenderLockGuard&) = delete;
};
// The window's close button, or a yes to the quit question, asks for the
// program to close; the shell then sets the quit flag after the frame.
// Any thread.
void SetCloseRequested();
bool IsCloseRequested();
void ClearCloseRequested();

// Inspection for the shell and tests.
CTask* TaskGetRoot();
CTask* TaskRecord(int index);
int TaskFrameListCount();
CTask* TaskFrameListAt(int index);
// Collects the frame list from the next blocks and sorts it, as the frame
// start does.
void TaskCollectActive();
// Frames each frame thread has run its phases for.
uint64_t MainThreadFrames();
uint64_t DispThreadFrames();
// Clears every record, the root and the frame list (the threads stay).
void TaskResetAll();
