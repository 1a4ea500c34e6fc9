#pragma once
// Incremental loading: every file read after start-up goes through the
// single asynchronous data file, one small step per call, so a frame never
// waits for the disk.
//
// A request made from the loader task, or queued directly, enters the load
// queue of 64 records; the loader task steps its head record once a frame
// (five times in fast mode). A request made from any other task becomes a
// child task of that task. Child loads run one at a time and their
// bookkeeping is program-wide: the child loads in flight at once form one
// batch, and only the task whose load finishes last is signalled.
//
// Everything here runs on the main frame thread; no lock is taken.
#include <cstddef>
#include <cstdint>

class CTask;
class BlockPool;
struct CatAssetInfo;
struct FileNameEntry;
struct GameMemArea;

// Procedures answer 0 while working, 1 when done and -1 on failure; a
// procedure that has finished, either way, has cleared its record.
struct LoadRequest;
using LoadProcedure = int (*)(LoadRequest* record);

struct LoadRequest {
  LoadProcedure procedure = nullptr;  // null marks a free record
  void* arg0 = nullptr;               // kinds 0, 1: the path; kind 2: the FileNameEntry
  void* arg1 = nullptr;               // kind 0: the buffer; kind 1: the BlockPool; kind 2: the slot
  intptr_t arg2 = 0;                  // kind 0: capacity; kind 1: where the block goes; kind 2: the area
  void* arg3 = nullptr;               // kinds 0, 1: where the file size goes; kind 2: unused
  int32_t step = 0;
};

enum LoadKind : int {
  kLoadFile = 0,      // a file whole into the caller's buffer
  kLoadPoolFile = 1,  // a file whole into a block of a BlockPool
  kLoadCat = 2,       // a cat file into a slot, group by group into a named area
};

inline constexpr int kLoadQueueSize = 64;
inline constexpr int32_t kChildLoadPriority = 64;
inline constexpr int kLoadingIndicatorFrames = 10;

// Requests. The task forms queue the request when task is the loader task,
// else create a child load task of it; they refuse a null path or entry,
// and fail when no task record is free. The queued forms check nothing and
// answer true whatever happens later.
bool RequestFileLoad(CTask* task, const char* path, void* buffer, int32_t capacity, uint32_t* size_out);
bool RequestPoolFileLoad(CTask* task, const char* path, BlockPool* pool, void** block_out,
                         uint32_t* size_out);
bool QueuePoolFileLoad(const char* path, BlockPool* pool, void** block_out, uint32_t* size_out);
bool RequestCatLoadTask(CTask* task, const FileNameEntry* entry, CatAssetInfo* slot, GameMemArea* area,
                        void* extra);
bool RequestCatLoad(const FileNameEntry* entry, CatAssetInfo* slot, GameMemArea* area, void* extra);

// Queue. A request that finds all 64 records in use is dropped.
void LoadQueueAdd(int kind, void* a0, void* a1, intptr_t a2, void* a3);
LoadRequest* LoadQueueTake();
// One step of the head request; the queue moves up once the head is free.
void LoadStep();
void LoadQueueShift();
// Record i of the queue, for tests and diagnostics; null outside 0..63.
const LoadRequest* LoadQueueRecord(int i);

// No queued request, no child load registered or stepping, and the loader
// task has no child task.
bool IsLoaderIdle();
// Frees all 64 records, resets the loading screen and turns fast loading off.
void ResetLoader();
// Once at start-up: no child load pending, none owning the file.
void ResetChildLoads();

// The program-wide bookkeeping of child loads.
struct ChildLoadState {
  int32_t pending = 0;     // registered and not finished
  int32_t activity = 0;    // child-load steps since the last batch ended
  int32_t lastResult = 1;  // of the latest step run by a child load
  CTask* owner = nullptr;  // the child load now stepping its request
};
const ChildLoadState& GetChildLoadState();

// The locked update of a child load task.
void ChildLoadTaskUpdate(CTask* task);

// Procedures of the three kinds.
int LoadProcFile(LoadRequest* record);
int LoadProcPoolFile(LoadRequest* record);
int CatLoadProc(LoadRequest* record);
// Why the latest load into the slot left it empty (the package head's or a
// group's fault, a file that cannot be opened or read, one without
// entries); null when that load filled it or none was made. The reasons of
// the last 32 slots whose loads failed are kept.
const char* GetCatLoadError(const CatAssetInfo* slot);
// Why the slot holds no package: null when it is loaded; else that reason,
// or "no file was read" when no load left one (or there is no slot).
const char* GetCatSlotFault(const CatAssetInfo* slot);

// size bytes from the global allocator, stored into *holder and returned;
// null when there is no memory. The tag is not kept.
void* NewTagged(void** holder, size_t size, const char* tag);
// Frees what NewTagged stored into *holder and clears it.
void FreeTagged(void** holder);

// Fills the record with the procedure of the kind (0 a file into a buffer,
// 1 a file into a pool block, 2 a cat into a slot) and the four arguments;
// for any other kind the record stays free. Answers 0.
int SetLoadProcedure(LoadRequest* record, int kind, void* a0, void* a1, intptr_t a2, void* a3);
// The program-wide fast-loading byte: the loader task steps the queue five
// times a frame while it is on. ResetLoader clears it.
void SetFastLoading(bool on);
bool IsFastLoading();

// The loading screen, as the loader and the screens drive it.
void StartLoadingScreen(int mode);
void FinishLoadingScreen();
bool IsLoadingScreenFinished();
// Its update, then its draw.
void UpdateLoadingScreen();
// Counter 0, indicator off.
void ResetLoadingIndicator();
// The loading indicator's counter (0..10), moved by the loader task.
int GetLoadingIndicatorCount();
void SetLoadingIndicatorCount(int count);
