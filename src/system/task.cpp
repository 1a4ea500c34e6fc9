/*
 * Runs a fixed pool of tasks frame by frame. TaskRunFrame gathers the active tasks from the tree
 * into a sorted list, runs their start callbacks, wakes the update and display threads over that
 * list, waits for both, then runs the end callbacks and commits the pending block of each live
 * record. Setters and tree links write the pending block, so a callback changed during a frame
 * first runs in the next one. Kills act sooner, because the passes recheck in_use before each
 * call. Tasks must be made after CreateFrameThreads, which clears the records.
 */
#include "system/task.h"

#include <cstring>

#include "system/frame_time.h"

namespace {

TaskDrawHooks g_draw_hooks;

void CallHook(void (*hook)()) {
  if (hook != nullptr) hook();
}

CTask g_tasks[kTaskCount];
CTask* g_root = nullptr;
// Only the first g_frame_count entries are valid; later ones may still point at tasks of an
// earlier frame.
CTask* g_frame_list[kTaskCount] = {};
int g_frame_count = 0;
CTask* g_loader_task = nullptr;

// Frame threads.
int g_main_thread = -1;
int g_disp_thread = -1;
std::atomic<bool> g_threads_quit{false};
CEventFlg g_main_start, g_main_done, g_disp_start, g_disp_done;
// Index 0 belongs to the update thread, 1 to the display thread. TaskRunFrame takes both for its
// own work, so its block copies cannot overlap a pass.
CMutex g_task_lock[2];
CMutex g_render_lock;
// Both frame threads create tasks during their passes: a record is found
// free and claimed under this lock, or two creators could take one record.
CMutex g_create_lock;
std::atomic<bool> g_draw_enabled{false};
std::atomic<bool> g_close_requested{false};
std::atomic<uint64_t> g_main_frames{0};
std::atomic<uint64_t> g_disp_frames{0};

// Adds at the tail, so siblings stay in creation order. TaskCreate calls it with g_create_lock
// held, which keeps two creators from writing the same last link.
void AppendChild(CTask* parent, CTask* task) {
  CTask* c = parent->next.child;
  if (c == nullptr) {
    parent->next.child = task;
    return;
  }
  while (c->next.sibling != nullptr) c = c->next.sibling;
  c->next.sibling = task;
}

// Relinks around the task: with children A, B, C, removing B makes C the sibling of A. The task's
// own sibling link must still be intact here.
void RemoveFromParent(CTask* task) {
  CTask* parent = task->next.parent;
  if (parent == nullptr) return;
  CTask* c = parent->next.child;
  if (c == task) {
    parent->next.child = task->next.sibling.load();
    return;
  }
  while (c != nullptr && c->next.sibling != task) c = c->next.sibling;
  if (c != nullptr) c->next.sibling = task->next.sibling.load();
}

// Lists a parent before its children and those before its next sibling. An inactive or dead node
// hides everything below it, but the walk goes on to its siblings.
void CollectTree(CTask* node) {
  for (; node != nullptr; node = node->next.sibling) {
    if (node->in_use && node->next.active) {
      if (g_frame_count < kTaskCount) g_frame_list[g_frame_count++] = node;
      CollectTree(node->next.child);
    }
  }
}

// Covers the node, the siblings after it and all their descendants, not the node alone.
void SetTreeActive(CTask* node, int32_t active) {
  for (; node != nullptr; node = node->next.sibling) {
    node->next.active = active;
    SetTreeActive(node->next.child, active);
  }
}

void CallIf(TaskCallback fn, CTask* task) {
  if (fn != nullptr) fn(task);
}

void MainThreadPhases() {
  for (int i = 0; i < g_frame_count; ++i) {
    CTask* t = g_frame_list[i];
    // The pending flag lets a suspension by an earlier task take hold within this pass; the
    // current flag holds a resumed task back until its block is committed.
    if (t->in_use && t->next.active && t->current.active == 1) CallIf(t->current.update, t);
  }
  // Locked updates exclude the whole draw sequence, while the plain updates above may overlap it.
  g_render_lock.Lock();
  for (int i = 0; i < g_frame_count; ++i) {
    CTask* t = g_frame_list[i];
    if (t->in_use && t->next.active && t->current.active == 1) CallIf(t->current.locked_update, t);
  }
  g_render_lock.Unlock();
}

// Tests draw flags, not active: a task suspended during the frame can still be drawn in it, and
// leaves the list when the next one is collected.
bool Drawable(CTask* t) { return t->in_use && t->next.draw_flag && t->current.draw_flag == 1; }

void DispThreadPhases() {
  g_render_lock.Lock();
  // Read once per frame, so switching drawing off midway cannot part frame_start from its
  // frame_end.
  if (g_draw_enabled.load(std::memory_order_acquire)) {
    CallHook(g_draw_hooks.frame_start);
    for (int i = 0; i < g_frame_count; ++i) {
      CTask* t = g_frame_list[i];
      if (Drawable(t)) CallIf(t->current.pre_draw, t);
    }
    CallHook(g_draw_hooks.begin_draw);
    for (int i = 0; i < g_frame_count; ++i) {
      CTask* t = g_frame_list[i];
      if (Drawable(t)) CallIf(t->current.draw, t);
    }
    CallHook(g_draw_hooks.end_draw);
    for (int i = 0; i < g_frame_count; ++i) {
      CTask* t = g_frame_list[i];
      if (Drawable(t)) CallIf(t->current.post_draw1, t);
    }
    // A separate loop, so the post_draw1 pass is over for the whole list before the first
    // post_draw2.
    for (int i = 0; i < g_frame_count; ++i) {
      CTask* t = g_frame_list[i];
      if (Drawable(t)) CallIf(t->current.post_draw2, t);
    }
    CallHook(g_draw_hooks.frame_end);
  }
  g_render_lock.Unlock();
}

int32_t FrameThreadProc(void* argument) {
  const bool disp = argument != nullptr;
  CEventFlg& start = disp ? g_disp_start : g_main_start;
  CEventFlg& done = disp ? g_disp_done : g_main_done;
  CMutex& lock = g_task_lock[disp ? 1 : 0];
  for (;;) {
    start.Wait();
    // The event stays set until reset; without this the loop would run a second pass for the same
    // frame.
    start.Reset();
    if (g_threads_quit.load(std::memory_order_acquire)) return 0;
    lock.Lock();
    if (disp) {
      DispThreadPhases();
      // Counts passes even while drawing is disabled.
      g_disp_frames.fetch_add(1, std::memory_order_relaxed);
    } else {
      MainThreadPhases();
      g_main_frames.fetch_add(1, std::memory_order_relaxed);
    }
    // Released before done is reported, so the thread waiting in TaskRunFrame can take the lock
    // straight away.
    lock.Unlock();
    done.Set();
  }
}

int32_t MainThreadProc(void*) { return FrameThreadProc(nullptr); }
int32_t DispThreadProc(void*) { return FrameThreadProc(reinterpret_cast<void*>(1)); }

// Wipes the records without calling on_end. It takes no lock, so no frame may be running.
void ClearAllRecords() {
  g_root = nullptr;
  g_frame_count = 0;
  for (auto*& t : g_frame_list) t = nullptr;
  for (auto& t : g_tasks) {
    t.current.Clear();
    t.next.Clear();
    t.param = 0;
    t.signal = 0;
    t.frame_count = 0;
    t.in_use = 0;
    std::memset(t.user_data, 0, sizeof t.user_data);
  }
}

}  // namespace

void TaskBlock::Clear() {
  frame_start = nullptr;
  update = nullptr;
  locked_update = nullptr;
  pre_draw = nullptr;
  draw = nullptr;
  post_draw1 = nullptr;
  post_draw2 = nullptr;
  frame_end = nullptr;
  on_end = nullptr;
  child = nullptr;
  sibling = nullptr;
  parent = nullptr;
  active = 0;
  draw_flag = 0;
  priority = 0;
}

CTask::CTask() {
  current.Clear();
  next.Clear();
  param = 0;
  signal = 0;
  in_use = 0;
}

// Claims the first free record and fills only its pending block. With a null parent the record is
// linked to nothing.
CTask* TaskCreate(CTask* parent, TaskCallback locked_update, TaskCallback update) {
  g_create_lock.Lock();
  CTask* made = nullptr;
  for (auto& t : g_tasks) {
    if (t.in_use) continue;
    // A record killed earlier in this frame may still be in the frame list. Zero flags in the
    // current block keep its new owner out of the passes until the commit.
    t.current.Clear();
    t.next.Clear();
    t.param = 0;
    t.signal = 0;
    t.frame_count = 0;
    std::memset(t.user_data, 0, sizeof t.user_data);
    t.in_use = 1;
    t.next.locked_update = locked_update;
    t.next.update = update;
    t.next.parent = parent;
    t.next.priority = kTaskDefaultPriority;
    t.next.active = 1;
    t.next.draw_flag = 1;
    if (parent != nullptr) AppendChild(parent, &t);
    made = &t;
    break;
  }
  g_create_lock.Unlock();
  return made;
}

CTask* TaskCreateRoot(TaskCallback update) {
  CTask* t = TaskCreate(nullptr, nullptr, update);
  if (t == nullptr) return nullptr;
  std::memset(t->user_data, 0, 4 * sizeof(uintptr_t));
  // Committed at once, because the first frame starts by copying current over next and would
  // otherwise erase the update callback.
  t->current = t->next;
  g_root = t;
  return t;
}

CTask* TaskCreateWithData(CTask* parent, TaskCallback locked_update, TaskCallback update, const void* data) {
  CTask* t = TaskCreate(parent, locked_update, update);
  // Copies the full 64 bytes whatever the caller's type, so data must point at that many readable
  // bytes.
  if (t != nullptr && data != nullptr) std::memcpy(t->user_data, data, kTaskUserDataSize);
  return t;
}

CTask* TaskCreateNamed(CTask* parent, TaskCallback locked_update, TaskCallback update, uintptr_t w0,
                       uintptr_t w1, uintptr_t w2, uintptr_t w3) {
  CTask* t = TaskCreate(parent, locked_update, update);
  if (t != nullptr) {
    uintptr_t words[4] = {w0, w1, w2, w3};
    // Fills only the first four words; the rest of user_data stays zero from TaskCreate.
    std::memcpy(t->user_data, words, sizeof words);
  }
  return t;
}

CTask* TaskSetUpdate(CTask* task, TaskCallback fn) {
  task->next.update = fn;
  return task;
}
CTask* TaskSetLockedUpdate(CTask* task, TaskCallback fn) {
  task->next.locked_update = fn;
  return task;
}
CTask* TaskSetPreDraw(CTask* task, TaskCallback fn) {
  task->next.pre_draw = fn;
  return task;
}
CTask* TaskSetDraw(CTask* task, TaskCallback fn) {
  task->next.draw = fn;
  return task;
}
// Sets post_draw2, the later of the two post-draw passes.
CTask* TaskSetPostDraw(CTask* task, TaskCallback fn) {
  task->next.post_draw2 = fn;
  return task;
}
CTask* TaskSetOnEnd(CTask* task, TaskCallback fn) {
  task->next.on_end = fn;
  return task;
}
void TaskSetPriority(CTask* task, int32_t priority) { task->next.priority = priority; }

// Ends the node, its descendants and also its later siblings, so pass a first child, not a single
// task. on_end comes from the current block: one set during this frame is not called yet.
void TaskKillSubtree(CTask* node) {
  if (node == nullptr) return;
  CallIf(node->current.on_end, node);
  node->in_use = 0;
  TaskKillSubtree(node->next.child);
  node->next.child = nullptr;
  TaskKillSubtree(node->next.sibling);
  node->next.sibling = nullptr;
}

void TaskKill(CTask* task) {
  if (task == nullptr) return;
  CallIf(task->current.on_end, task);
  task->in_use = 0;
  TaskKillSubtree(task->next.child);
  task->next.child = nullptr;
  // Needs the task's sibling link, which is why only the child link was cleared above.
  RemoveFromParent(task);
  if (task == g_root) g_root = nullptr;
}

void TaskKillChildren(CTask* task) {
  TaskKillSubtree(task->next.child);
  task->next.child = nullptr;
}

void TaskSuspendTree(CTask* node) { SetTreeActive(node, 0); }

// Unlike the suspend and resume walks, this leaves the node's own siblings alone.
void TaskApplyPendingTree(CTask* node) {
  if (node == nullptr) return;
  node->current = node->next;
  for (CTask* c = node->next.child; c != nullptr; c = c->next.sibling) TaskApplyPendingTree(c);
}
void TaskResumeTree(CTask* node) { SetTreeActive(node, 1); }

// Resumes the task and all below it, but not its siblings, which TaskResumeTree would include.
void TaskResume(CTask* task) {
  task->next.active = 1;
  SetTreeActive(task->next.child, 1);
}

// Stops what runs below the loader task; the loader itself stays active.
void TaskSuspendAll() {
  if (g_loader_task != nullptr) TaskSuspendTree(g_loader_task->next.child);
}

// Reads the pending link, so a child made or killed in this frame already counts.
bool LoaderHasChildTask() { return g_loader_task != nullptr && g_loader_task->next.child != nullptr; }

uint32_t TaskGetParam(CTask* task) { return task->param; }
void TaskSetParam(CTask* task, uint32_t value) { task->param = value; }
uint32_t TaskGetFrameCount(CTask* task) { return task->frame_count; }
void* TaskGetUserData(CTask* task) { return task->user_data; }
CTask* TaskGetChild(CTask* task) { return task->next.child; }

// The signal lies outside the two blocks, so the parent can read it in the same frame; a later
// signal overwrites an earlier one.
void TaskSignalParent(CTask* task, uint32_t value) {
  CTask* parent = task->next.parent;
  if (parent != nullptr) parent->signal = value;
}

uint32_t TaskGetSignal(CTask* task) { return task->signal; }
void TaskClearSignal(CTask* task) { task->signal = 0; }

void SetLoaderTask(CTask* task) { g_loader_task = task; }
CTask* GetLoaderTask() { return g_loader_task; }

void TaskCollectActive() {
  g_frame_count = 0;
  if (g_root != nullptr) {
    if (g_root->in_use && g_root->next.active) {
      g_frame_list[g_frame_count++] = g_root;
      CollectTree(g_root->next.child);
    }
    CollectTree(g_root->next.sibling);
  }
  // Exchange sort: equal priorities keep the order this procedure leaves.
  for (int j = 0; j < g_frame_count; ++j) {
    for (int i = g_frame_count - 1; i >= j; --i) {
      // Lower values run first. Ties can change places: A2, B2, C1 swaps A with C and ends as C1,
      // B2, A2.
      if (g_frame_list[j]->next.priority > g_frame_list[i]->next.priority) {
        CTask* tmp = g_frame_list[j];
        g_frame_list[j] = g_frame_list[i];
        g_frame_list[i] = tmp;
      }
    }
  }
}

void SetTaskDrawHooks(const TaskDrawHooks& hooks) { g_draw_hooks = hooks; }

void TaskRunFrame() {
  g_task_lock[0].Lock();
  g_task_lock[1].Lock();
  TaskCollectActive();
  for (int i = 0; i < g_frame_count; ++i) {
    CTask* t = g_frame_list[i];
    if (!t->in_use) continue;
    // The frame builds its pending block on the committed one. This must precede frame_start, or
    // changes made by that callback would be lost.
    t->next = t->current;
    CallIf(t->current.frame_start, t);
  }
  g_task_lock[0].Unlock();
  g_task_lock[1].Unlock();

  // A frame thread that could not be started never reports done. Under
  // the fixed step the display thread starts once the main thread is done:
  // what it reads of the frame's updates, and the order of their draws from
  // the random generator, must not hang on which thread runs faster.
  const bool in_turn = IsFixedStep();
  if (g_main_thread >= 0) g_main_start.Set();
  if (g_disp_thread >= 0 && !in_turn) g_disp_start.Set();
  if (g_main_thread >= 0) {
    g_main_done.Wait();
    g_main_done.Reset();
  }
  if (g_disp_thread >= 0) {
    if (in_turn) g_disp_start.Set();
    g_disp_done.Wait();
    g_disp_done.Reset();
  }

  g_task_lock[0].Lock();
  g_task_lock[1].Lock();
  for (int i = 0; i < g_frame_count; ++i) {
    CTask* t = g_frame_list[i];
    if (!t->in_use) continue;
    CallIf(t->current.frame_end, t);
    ++t->frame_count;
  }
  // Goes over the pool, not the list, so tasks created or suspended during the frame are committed
  // too.
  for (auto& t : g_tasks) {
    if (t.in_use) t.current = t.next;
  }
  g_task_lock[0].Unlock();
  g_task_lock[1].Unlock();
}

void LockRender() { g_render_lock.Lock(); }
void UnlockRender() { g_render_lock.Unlock(); }

void SetDrawEnabled(bool on) { g_draw_enabled.store(on, std::memory_order_release); }
bool IsDrawEnabled() { return g_draw_enabled.load(std::memory_order_acquire); }

void SetCloseRequested() { g_close_requested.store(true); }
bool IsCloseRequested() { return g_close_requested.load(); }
void ClearCloseRequested() { g_close_requested.store(false); }

void CreateFrameThreads() {
  SetDrawEnabled(false);
  g_threads_quit.store(false);
  // The events must exist before the threads start: Wait returns at once on an event that was not
  // created.
  g_main_start.Create();
  g_main_done.Create();
  g_disp_start.Create();
  g_disp_done.Create();
  g_main_thread = JobStart(0, &MainThreadProc, nullptr, 0, 32, 0x80000, "MainThread");
  g_disp_thread = JobStart(0, &DispThreadProc, reinterpret_cast<void*>(1), 1, 32, 0x80000, "DispThread");
  // The new threads sleep on their start events until the first TaskRunFrame, so they do not touch
  // the records here.
  ClearAllRecords();
}

void StopFrameThreads() {
  g_threads_quit.store(true, std::memory_order_release);
  // Wakes threads that are asleep between frames; they see the quit flag, set first, and return
  // before running a pass.
  g_main_start.Set();
  g_disp_start.Set();
  // Joins without a time limit. The events may be closed only afterwards, since the threads use
  // them until they return.
  for (int* handle : {&g_main_thread, &g_disp_thread}) {
    if (*handle >= 0) JobPoll(*handle, nullptr, -1);
    *handle = -1;
  }
  g_main_start.Close();
  g_main_done.Close();
  g_disp_start.Close();
  g_disp_done.Close();
  g_root = nullptr;
  g_frame_count = 0;
  for (auto*& t : g_frame_list) t = nullptr;
}

CTask* TaskGetRoot() { return g_root; }
// Returns free records too; check in_use before treating one as a task.
CTask* TaskRecord(int index) { return index >= 0 && index < kTaskCount ? &g_tasks[index] : nullptr; }
int TaskFrameListCount() { return g_frame_count; }
CTask* TaskFrameListAt(int index) {
  return index >= 0 && index < g_frame_count ? g_frame_list[index] : nullptr;
}
uint64_t MainThreadFrames() { return g_main_frames.load(); }
uint64_t DispThreadFrames() { return g_disp_frames.load(); }
void TaskResetAll() {
  ClearAllRecords();
  // The loader pointer is not part of the records and would otherwise point at a cleared one.
  g_loader_task = nullptr;
}
