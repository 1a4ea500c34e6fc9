/*
 * Runs file loads in small steps, so that a frame does not wait for a whole file. A request names
 * a procedure that is called again and again: 0 means not done yet, 1 done and -1 failed, with the
 * step kept between calls. Requests reach the procedures in two ways: through the queue, whose
 * first record LoadStep advances, or through child tasks, which take turns and signal their parent
 * once the batch is over. The procedures keep their working state in shared globals, so one load
 * has to end before another starts. Failures of cat loads are remembered by slot for later
 * messages.
 */
#include "assets/load_queue.h"

#include <atomic>
#include <cstring>
#include <new>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/loading_screen_hooks.h"
#include "platform/core/byte_read.h"
#include "platform/core/file_system.h"
#include "system/files/async_file.h"
#include "system/memory/block_pool.h"
#include "system/task.h"

namespace {

// Record 0 is the request being run, and those behind it wait in order without gaps. A null
// procedure marks a free record.
LoadRequest g_queue[kLoadQueueSize];
// Shared by the child tasks: how many loads are registered, which task has its turn, and the last
// result of its procedure.
ChildLoadState g_child;
int g_indicator = 0;

// Step of every procedure that failed after its file may have been opened:
// the file is closed before the request ends.
constexpr int32_t kStepFailClose = 100;
constexpr const char* kCatReadFailed = "the file cannot be read";

// Working state of the procedure that runs; one runs at a time.
struct FileWork {
  // Set once the file is open and used by the later steps, which may run in later frames.
  uint32_t size = 0;
  void* block = nullptr;  // kind 1: the block taken from the pool
};
FileWork g_file_work;

// Outlives a single call, as a load is spread over many. The pointers double as marks of what
// CatFail still has to free.
struct CatWork {
  uint32_t fileSize = 0;
  void* start = nullptr;  // the head's first 12 bytes
  void* head = nullptr;
  uint32_t headBytes = 0;
  int32_t type = 0;
  uint32_t offset = 0;
  int32_t size = 0;
  // Must be null once the slot has been given the buffer, or a failure would free it a second
  // time.
  uint8_t* group = nullptr;  // read into, not yet handed to the slot
  bool laidOut = false;
};
CatWork g_cat_work;

// The latest failed load of each slot, for the messages of its owner.
struct CatLoadFailure {
  // Null marks a free entry, which is why a search for a null slot must find nothing.
  const CatAssetInfo* slot = nullptr;
  const char* why = nullptr;
};
constexpr int kCatLoadFailures = 32;
CatLoadFailure g_cat_failures[kCatLoadFailures];
int g_next_cat_failure = 0;

CatLoadFailure* FindCatFailure(const CatAssetInfo* slot) {
  for (CatLoadFailure& f : g_cat_failures) {
    if (f.slot == slot && slot != nullptr) return &f;
  }
  return nullptr;
}

// A null reason means success and removes what was remembered. A slot that fails again reuses its
// entry; a new one takes the next place in the ring, so with 32 places filled the following slot
// replaces the one at the ring's turn. Only the pointer to the reason is kept, so the text has to
// be a lasting one.
void SetCatLoadOutcome(const CatAssetInfo* slot, const char* why) {
  CatLoadFailure* f = FindCatFailure(slot);
  if (why == nullptr) {
    if (f != nullptr) *f = CatLoadFailure{};
    return;
  }
  if (f == nullptr) {
    f = &g_cat_failures[g_next_cat_failure];
    g_next_cat_failure = (g_next_cat_failure + 1) % kCatLoadFailures;
  }
  *f = CatLoadFailure{slot, why};
}

// Clearing the record is what frees it: LoadStep takes the null procedure as the sign to move the
// queue on. The arguments are gone afterwards, so whatever needs them must come first.
int Finish(LoadRequest* r, int result) {
  *r = LoadRequest{};
  return result;
}

// Closes the file (a no-op when a failed open or read has closed it
// already), then ends the request with -1.
int CloseAfterFailure(LoadRequest* r, const AsyncFileRequest* file) {
  // If the close is not done yet, the next call arrives with step 100. The procedures send that to
  // their default case, which comes back here, so the cleanup done before is not repeated.
  r->step = kStepFailClose;
  if (AsyncFileClose(file) == 0) return 0;
  return Finish(r, -1);
}

// A whole-file read of kinds 0 and 1 failed: the caller finds no size, and
// for kind 1 no block.
int FileReadFailed(LoadRequest* r, const AsyncFileRequest* file) {
  if (r->arg3 != nullptr) *static_cast<uint32_t*>(r->arg3) = 0;
  // A block is set for kind 1 only, and only then is arg1 a pool; for kind 0 it is the caller's
  // buffer. The caller's pointer is cleared too, so that it does not keep a freed block.
  if (g_file_work.block != nullptr) {
    static_cast<BlockPool*>(r->arg1)->Free(g_file_work.block);
    auto** block_out = reinterpret_cast<void**>(r->arg2);
    if (block_out != nullptr) *block_out = nullptr;
    g_file_work.block = nullptr;
  }
  return CloseAfterFailure(r, file);
}

// Steps 2 to 4 of kinds 0 and 1.
int ReadWholeAndClose(LoadRequest* r, const AsyncFileRequest* file, void* destination) {
  switch (r->step) {
    case 2: {
      const int read = AsyncFileReadAll(file, destination, g_file_work.size);
      if (read == 0) return 0;
      // Goes back to clear the size and block already given to the caller, because both were
      // stored before the read began.
      if (read < 0) return FileReadFailed(r, file);
      r->step = 3;
      [[fallthrough]];
    }
    case 3:
      // A failed close has closed the file all the same; the data is in.
      if (AsyncFileClose(file) == 0) return 0;
      r->step = 4;
      [[fallthrough]];
    case 4:
      g_file_work = FileWork{};
      return Finish(r, 1);
    default:
      return CloseAfterFailure(r, file);
  }
}

// The one way out for a cat load that fails after step 0. The group is freed before the work state
// is cleared, as its type is needed to find the kind of memory it came from. The slot is cleared
// only when its tables were laid out; earlier failures leave it alone here.
int CatFail(LoadRequest* r, const AsyncFileRequest* file, const char* why) {
  CatWork& w = g_cat_work;
  auto* slot = static_cast<CatAssetInfo*>(r->arg1);
  SetCatLoadOutcome(slot, why);
  FreeTagged(&w.start);
  FreeTagged(&w.head);
  if (w.group != nullptr) {
    AreaKindFree(reinterpret_cast<GameMemArea*>(r->arg2), w.group, CatTypeToMemKind(w.type));
  }
  if (w.laidOut) ClearFailedCatSlot(slot);
  w = CatWork{};
  return CloseAfterFailure(r, file);
}

// The loader task's own requests go to the queue, so no child task is made and no signal comes
// from one. Other tasks get a child, and false means that it could not be made and the caller may
// ask again. Only pointers are passed on, so paths, entries and outputs must stay valid until the
// load ends.
bool MakeChildLoad(CTask* task, int kind, void* a0, void* a1, intptr_t a2, void* a3) {
  if (task == GetLoaderTask()) {
    LoadQueueAdd(kind, a0, a1, a2, a3);
    return true;
  }
  CTask* child = TaskCreate(task, &ChildLoadTaskUpdate, nullptr);
  if (child == nullptr) return false;
  // The order kind, arg0, arg1, arg2, arg3 is the one RunChildLoadStep reads back. The task's user
  // data must hold all five words.
  const uintptr_t words[5] = {static_cast<uintptr_t>(kind), reinterpret_cast<uintptr_t>(a0),
                              reinterpret_cast<uintptr_t>(a1), static_cast<uintptr_t>(a2),
                              reinterpret_cast<uintptr_t>(a3)};
  std::memcpy(TaskGetUserData(child), words, sizeof words);
  TaskSetPriority(child, kChildLoadPriority);
  return true;
}

// One step of a child load's request: the task's user data and work value
// make a working record for the procedure of the kind.
int RunChildLoadStep(CTask* task) {
  uintptr_t words[5];
  std::memcpy(words, TaskGetUserData(task), sizeof words);
  LoadRequest record;
  SetLoadProcedure(&record, static_cast<int>(words[0]), reinterpret_cast<void*>(words[1]),
                   reinterpret_cast<void*>(words[2]), static_cast<intptr_t>(words[3]),
                   reinterpret_cast<void*>(words[4]));
  // An unknown kind has nothing to do: it ends at once, as a failure.
  if (record.procedure == nullptr) return -1;
  // The record is a local one, so the task's work value carries the step from one frame to the
  // next. The step is saved even after the last call, when Finish has set it back.
  record.step = static_cast<int32_t>(TaskGetParam(task));
  const int result = record.procedure(&record);
  TaskSetParam(task, static_cast<uint32_t>(record.step));
  return result;
}

}  // namespace

// ------------------------------------------------------------------ requests

bool RequestFileLoad(CTask* task, const char* path, void* buffer, int32_t capacity, uint32_t* size_out) {
  // Refused before a task is made, so no signal will follow and the caller must not wait for one.
  if (path == nullptr) return false;
  return MakeChildLoad(task, kLoadFile, const_cast<char*>(path), buffer, capacity, size_out);
}

bool RequestPoolFileLoad(CTask* task, const char* path, BlockPool* pool, void** block_out,
                         uint32_t* size_out) {
  if (path == nullptr) return false;
  return MakeChildLoad(task, kLoadPoolFile, const_cast<char*>(path), pool,
                       reinterpret_cast<intptr_t>(block_out), size_out);
}

bool QueuePoolFileLoad(const char* path, BlockPool* pool, void** block_out, uint32_t* size_out) {
  LoadQueueAdd(kLoadPoolFile, const_cast<char*>(path), pool, reinterpret_cast<intptr_t>(block_out), size_out);
  return true;
}

// The request keeps the pointer to the entry and reads its path at each step, so the file-name
// database must not be emptied while the load runs.
bool RequestCatLoadTask(CTask* task, const FileNameEntry* entry, CatAssetInfo* slot, GameMemArea* area,
                        void* extra) {
  if (entry == nullptr) return false;
  return MakeChildLoad(task, kLoadCat, const_cast<FileNameEntry*>(entry), slot,
                       reinterpret_cast<intptr_t>(area), extra);
}

bool RequestCatLoad(const FileNameEntry* entry, CatAssetInfo* slot, GameMemArea* area, void* extra) {
  LoadQueueAdd(kLoadCat, const_cast<FileNameEntry*>(entry), slot, reinterpret_cast<intptr_t>(area), extra);
  return true;
}

// --------------------------------------------------------------------- queue

void LoadQueueAdd(int kind, void* a0, void* a1, intptr_t a2, void* a3) {
  LoadRequest* record = LoadQueueTake();
  if (record == nullptr) return;
  record->step = 0;
  SetLoadProcedure(record, kind, a0, a1, a2, a3);
}

// Does not reserve the record: a second call before a procedure is set gives the same one. Taking
// the first free record keeps the queue in order and without gaps.
LoadRequest* LoadQueueTake() {
  for (auto& r : g_queue) {
    if (r.procedure == nullptr) return &r;
  }
  return nullptr;
}

// Makes one call of the first request's procedure. Its result is not needed, as a finished request
// has cleared its record, and the queue then moves up at once so that the next request starts on
// the next call.
void LoadStep() {
  if (g_queue[0].procedure != nullptr) g_queue[0].procedure(&g_queue[0]);
  if (g_queue[0].procedure == nullptr) LoadQueueShift();
}

void LoadQueueShift() {
  // The two ranges overlap, so memmove and not memcpy. The last record is emptied afterwards, or
  // it would appear twice.
  std::memmove(&g_queue[0], &g_queue[1], sizeof(LoadRequest) * (kLoadQueueSize - 1));
  g_queue[kLoadQueueSize - 1] = LoadRequest{};
}

const LoadRequest* LoadQueueRecord(int i) { return i >= 0 && i < kLoadQueueSize ? &g_queue[i] : nullptr; }

// The first record stands for the whole queue, since there are no gaps behind it. The pending and
// activity counts cover the child loads from their first frame until the batch ends.
bool IsLoaderIdle() {
  return g_child.pending == 0 && g_child.activity == 0 && !LoaderHasChildTask() &&
         g_queue[0].procedure == nullptr;
}

// Empties the queue and puts the loading screen and fast loading back, but leaves the child loads'
// state to ResetChildLoads.
void ResetLoader() {
  for (auto& r : g_queue) r = LoadRequest{};
  GetLoadingScreenService()->Reset();
  SetFastLoading(false);
}

void ResetChildLoads() { g_child = ChildLoadState{}; }

const ChildLoadState& GetChildLoadState() { return g_child; }

// ---------------------------------------------------------------- child loads

void ChildLoadTaskUpdate(CTask* task) {
  // The first frame only registers the load.
  if (TaskGetFrameCount(task) == 0) {
    // Counting a frame ahead lets children that start in the same frame all be registered before
    // the first one can finish, so they end as one batch.
    ++g_child.pending;
    return;
  }
  if (g_child.pending != 0) {
    // Another task has its turn. Waiting here keeps two loads from mixing in the shared work
    // state.
    if (g_child.owner != nullptr && g_child.owner != task) return;
    if (g_child.owner == nullptr) {
      g_child.owner = task;
      // Clears the result of the task before, which would otherwise stand until this one's first
      // step.
      g_child.lastResult = 0;
    }
    g_child.lastResult = RunChildLoadStep(task);
  }
  ++g_child.activity;
  if (g_child.lastResult == 0) return;
  TaskSetOnEnd(task, nullptr);
  // The owner is released before the task ends, so a waiting sibling can take its turn. With three
  // loads pending goes 3, 2, 1, 0, and just the last one passes the test below and signals.
  if (g_child.pending != 0) {
    g_child.owner = nullptr;
    --g_child.pending;
  }
  if (g_child.pending > 0) {
    TaskKill(task);
    return;
  }
  // The last load of the batch signals its parent.
  TaskSignalParent(task, 1);
  TaskKill(task);
  g_child.activity = 0;
}

// ---------------------------------------------------------------- procedures

int LoadProcFile(LoadRequest* r) {
  const AsyncFileRequest file{static_cast<const char*>(r->arg0)};
  switch (r->step) {
    case 0:
      if (r->arg1 == nullptr || r->arg0 == nullptr) return Finish(r, -1);
      g_file_work = FileWork{};
      r->step = 1;
      [[fallthrough]];
    case 1: {
      const int open = AsyncFileOpen(&file);
      if (open == 0) return 0;
      if (open < 0) return Finish(r, -1);
      g_file_work.size = AsyncFileSize();
      // The buffer is never written past its capacity.
      if (r->arg2 < 0 || static_cast<uint64_t>(r->arg2) < g_file_work.size) {
        return CloseAfterFailure(r, &file);
      }
      // Stored before the bytes are in, so a size other than 0 is no sign that the load is over.
      if (r->arg3 != nullptr) *static_cast<uint32_t*>(r->arg3) = g_file_work.size;
      r->step = 2;
      return ReadWholeAndClose(r, &file, r->arg1);
    }
    case 2:
    case 3:
    case 4:
      return ReadWholeAndClose(r, &file, r->arg1);
    default:
      return CloseAfterFailure(r, &file);
  }
}

// Like LoadProcFile, but the buffer is a pool block of the file's size. arg1 is the pool and arg2
// the place for the block's address. On success the block is the caller's to free.
int LoadProcPoolFile(LoadRequest* r) {
  const AsyncFileRequest file{static_cast<const char*>(r->arg0)};
  auto* pool = static_cast<BlockPool*>(r->arg1);
  switch (r->step) {
    case 0:
      if (pool == nullptr || r->arg0 == nullptr) return Finish(r, -1);
      g_file_work = FileWork{};
      r->step = 1;
      [[fallthrough]];
    case 1: {
      const int open = AsyncFileOpen(&file);
      if (open == 0) return 0;
      if (open < 0) return Finish(r, -1);
      g_file_work.size = AsyncFileSize();
      // Alloc takes a signed 32-bit size, so a larger file is refused here instead of being asked
      // for as a negative number.
      void* block = g_file_work.size <= INT32_MAX
                        ? pool->Alloc(static_cast<int32_t>(g_file_work.size), "LoadProcPoolFile")
                        : nullptr;
      if (block == nullptr) return CloseAfterFailure(r, &file);
      // Kept here as well as given to the caller, because later calls read into it and a failed
      // read has to free it, also when the caller gave no place for the address.
      g_file_work.block = block;
      auto** block_out = reinterpret_cast<void**>(r->arg2);
      if (block_out != nullptr) *block_out = block;
      if (r->arg3 != nullptr) *static_cast<uint32_t*>(r->arg3) = g_file_work.size;
      r->step = 2;
      return ReadWholeAndClose(r, &file, block);
    }
    case 2:
    case 3:
    case 4:
      return ReadWholeAndClose(r, &file, g_file_work.block);
    default:
      return CloseAfterFailure(r, &file);
  }
}

// Loads one cat file into a slot: the first 12 bytes give the size of the head, the head gives the
// place of each group, and the groups are read one type after the other. Step 6 is not used: the
// group loop goes between 4 and 5 and leaves for 7.
int CatLoadProc(LoadRequest* r) {
  const auto* entry = static_cast<const FileNameEntry*>(r->arg0);
  auto* slot = static_cast<CatAssetInfo*>(r->arg1);
  auto* area = reinterpret_cast<GameMemArea*>(r->arg2);
  const AsyncFileRequest file{entry != nullptr ? entry->path : nullptr};
  CatWork& w = g_cat_work;
  // Each step falls through to the next once it is done, except that the
  // group loop ends the call after each type.
  switch (r->step) {
    case 0:
      if (entry == nullptr || slot == nullptr) return Finish(r, -1);
      // A load cut off while reading the head (its task ended) left its
      // buffers here.
      FreeTagged(&w.start);
      FreeTagged(&w.head);
      w = CatWork{};
      r->step = 1;
      [[fallthrough]];
    case 1: {
      const int open = AsyncFileOpen(&file);
      if (open == 0) return 0;
      if (open < 0) {
        // A folder or a pipe in the file's place is no open that failed.
        return CatFail(r, &file,
                       qv::platform::IsOtherThanFile(entry->path) ? "the file is not a regular file"
                                                                  : "the file cannot be opened");
      }
      w.fileSize = AsyncFileSize();
      // Makes sure the 12 bytes read next are in the file.
      if (w.fileSize < kCatHeadStartBytes) {
        return CatFail(r, &file, "the file is shorter than the 12-byte start of its head");
      }
      if (NewTagged(&w.start, kCatHeadStartBytes, "CatLoadProc LOAD_STATUS_OPEN") == nullptr) {
        return CatFail(r, &file, "no memory for its head");
      }
      r->step = 2;
      [[fallthrough]];
    }
    case 2: {
      const int read = AsyncFileReadAt(&file, w.start, kCatHeadStartBytes, 0);
      if (read == 0) return 0;
      if (read < 0) return CatFail(r, &file, kCatReadFailed);
      // The group count is at byte 4. The sum is made in 64 bits so that a huge count cannot wrap
      // to a small size and pass the test against the file's size.
      const uint64_t head_bytes = kCatHeadStartBytes + uint64_t{kCatHeadBytesPerGroup} *
                                                           ReadLe32(static_cast<const uint8_t*>(w.start) + 4);
      FreeTagged(&w.start);
      if (head_bytes > w.fileSize) {
        return CatFail(r, &file, "the head's group count reaches past the end of the file");
      }
      w.headBytes = static_cast<uint32_t>(head_bytes);
      if (NewTagged(&w.head, w.headBytes, "CatLoadProc LOAD_STATUS_READ_HEAD") == nullptr) {
        return CatFail(r, &file, "no memory for its head");
      }
      r->step = 3;
      [[fallthrough]];
    }
    case 3: {
      // Reads from offset 0 again, so the checks see one unbroken head with its first 12 bytes.
      const int read = AsyncFileReadAt(&file, w.head, w.headBytes, 0);
      if (read == 0) return 0;
      if (read < 0) return CatFail(r, &file, kCatReadFailed);
      const auto* head = static_cast<const uint8_t*>(w.head);
      // The head is checked before the slot is laid out from it, so a faulty head does not reach
      // SetCatHeadData.
      if (const char* fault = CatHeadError(head, w.headBytes, w.fileSize)) return CatFail(r, &file, fault);
      if (!CCatAsset::SetCatHeadData(entry->path, slot, area, head)) {
        return CatFail(r, &file, "the work area cannot hold the file's tables");
      }
      // From here on a failure has to clear the slot. The head's buffer can go, since the later
      // steps take offsets and sizes from the slot.
      w.laidOut = true;
      FreeTagged(&w.head);
      w.type = 0;
      r->step = 4;
      [[fallthrough]];
    }
    case 4:
      w.offset = slot->groupOffset[w.type];
      w.size = slot->groupSize[w.type];
      // A type without data gets no buffer and no read, but still uses up one call.
      if (w.size > 0) {
        w.group = static_cast<uint8_t*>(AllocCatGroupBuffer(area, w.type, w.size));
        // An area without a buffer of this kind, or one too small.
        if (w.group == nullptr) return CatFail(r, &file, "the memory area has no room for a group");
      }
      r->step = 5;
      [[fallthrough]];
    case 5:
      if (w.size > 0) {
        const int read = AsyncFileReadAt(&file, w.group, static_cast<uint32_t>(w.size), w.offset);
        if (read == 0) return 0;
        if (read < 0) return CatFail(r, &file, kCatReadFailed);
        uint8_t* group = w.group;
        // Cleared before the hand-over, so that CatFail does not free the group if attaching it
        // fails.
        w.group = nullptr;
        if (const char* fault = AttachCatGroup(slot, w.type, group)) return CatFail(r, &file, fault);
      }
      // Returning 0 limits a call to one type. After the last type the step goes to 7, which
      // closes the file.
      r->step = ++w.type < kCatTypeCount ? 4 : 7;
      return 0;
    case 7:
      // A failed close has closed the file all the same; the groups are in.
      if (AsyncFileClose(&file) == 0) return 0;
      r->step = 8;
      [[fallthrough]];
    case 8:
      w = CatWork{};
      // A sound file without entries ends with 1 like any finished load, yet a reason is recorded,
      // so GetCatLoadError can tell it from a filled slot.
      SetCatLoadOutcome(slot, IsCatSlotLoaded(slot) ? nullptr : "the file holds no entries");
      return Finish(r, 1);
    default:
      return CloseAfterFailure(r, &file);
  }
}

// Null means that no failure is remembered, not that a file was loaded: the slot may not have been
// tried, or newer failures may have taken its place.
const char* GetCatLoadError(const CatAssetInfo* slot) {
  const CatLoadFailure* f = FindCatFailure(slot);
  return f != nullptr ? f->why : nullptr;
}

const char* GetCatSlotFault(const CatAssetInfo* slot) {
  // What the slot holds now counts for more than a remembered failure.
  if (slot != nullptr && IsCatSlotLoaded(slot)) return nullptr;
  const char* why = slot != nullptr ? GetCatLoadError(slot) : nullptr;
  return why != nullptr ? why : "no file was read";
}

// Does not throw, so callers must test for null. The holder is written in that case too, which
// leaves nothing for FreeTagged to do.
void* NewTagged(void** holder, size_t size, const char*) {
  void* p = ::operator new(size, std::nothrow);
  if (holder != nullptr) *holder = p;
  return p;
}

void FreeTagged(void** holder) {
  if (holder == nullptr || *holder == nullptr) return;
  ::operator delete(*holder);
  *holder = nullptr;
}

// ------------------------------------------------------------ loading screen

// The screen steps and draws on DispThread in the post-draw pass while the
// scenes start, finish and ask it from their update: those hold the render
// lock, so that no step sees a half-made start nor a query a half-made step.
void StartLoadingScreen(int mode) {
  RenderLockGuard lock;
  GetLoadingScreenService()->Start(mode);
}
void FinishLoadingScreen() {
  RenderLockGuard lock;
  GetLoadingScreenService()->Finish();
}
bool IsLoadingScreenFinished() {
  RenderLockGuard lock;
  return GetLoadingScreenService()->IsFinished();
}

// Update comes first, so that what is drawn is the state just reached.
void UpdateLoadingScreen() {
  LoadingScreenService* screen = GetLoadingScreenService();
  screen->Update();
  screen->Draw();
}

void ResetLoadingIndicator() {
  g_indicator = 0;
  RenderLockGuard lock;
  GetLoadingScreenService()->SetMode(0);
}

int GetLoadingIndicatorCount() { return g_indicator; }
void SetLoadingIndicatorCount(int count) { g_indicator = count; }

// Does not touch the step, which the caller sets, and an unknown kind leaves the record as it was.
// Callers go by the record's procedure, as the result is 0 in both cases.
int SetLoadProcedure(LoadRequest* record, int kind, void* a0, void* a1, intptr_t a2, void* a3) {
  LoadProcedure procedure = nullptr;
  switch (kind) {
    case kLoadFile:
      procedure = &LoadProcFile;
      break;
    case kLoadPoolFile:
      procedure = &LoadProcPoolFile;
      break;
    case kLoadCat:
      procedure = &CatLoadProc;
      break;
    default:
      return 0;
  }
  record->procedure = procedure;
  record->arg0 = a0;
  record->arg1 = a1;
  record->arg2 = a2;
  record->arg3 = a3;
  return 0;
}

namespace {
// Set from menus on the update pass and read by the loader task.
std::atomic<bool> g_fast_loading{false};

// Used while no real screen is set, so that callers need no null test. It reports itself finished,
// or a scene waiting for the screen would not go on.
class NoLoadingScreen : public LoadingScreenService {
 public:
  void Reset() override {}
  void Update() override {}
  void Draw() override {}
  void SetMode(int) override {}
  void Start(int) override {}
  void Finish() override {}
  bool IsFinished() override { return true; }
} g_no_loading_screen;
LoadingScreenService* g_loading_screen = &g_no_loading_screen;
}  // namespace

void SetFastLoading(bool on) { g_fast_loading.store(on); }
bool IsFastLoading() { return g_fast_loading.load(); }

void SetLoadingScreenService(LoadingScreenService* screen) {
  // Null brings back the screen that does nothing, so the pointer is never null. The screen is not
  // owned here and must last as long as it is set.
  g_loading_screen = screen != nullptr ? screen : &g_no_loading_screen;
}
LoadingScreenService* GetLoadingScreenService() { return g_loading_screen; }
