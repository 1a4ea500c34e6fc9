/*
 * Plays a list of logo entries with two step machines: the scene task walks the list and starts
 * one child task per entry, and the picture task loads, fades and ends one image. Each machine
 * keeps its step in its task's parameter and handles one step per call. A child reports back by
 * raising its parent's signal, so the scene clears that signal after each wait, before it starts
 * the next child. The list, the position and the picture live in file-level variables and not in
 * the tasks, so one scene and one picture can run at a time.
 */
#include "front/logo_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "front/front_hooks.h"
#include "front/front_scenes.h"
#include "game/session_state.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/texture/texture.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/task.h"

namespace {

constexpr const char* kLogoGroup = "LOGO";
constexpr const char* kLogoLabel = "LOGO";
constexpr const char* kLogoArea = "LOGO_MEM";
constexpr const char* kLogoStepArea = "LOGO_STEP_MEM";
constexpr uint32_t kLogoKindPicture = 0;
constexpr float kScreenWidth = 960.0f;
constexpr float kScreenHeight = 544.0f;
constexpr float kFullSizeHeight = 512.0f;

// The values do not run straight through: kByKind branches to 4 or 6, both waits lead to 8, and 8
// goes back to 3 until the list is used up.
enum LogoSceneStep : uint32_t {
  kInit = 0,
  kLoadTable = 1,
  kReadSteps = 2,
  kByKind = 3,
  kStartMovie = 4,
  kWaitMovie = 5,
  kStartPicture = 6,
  kWaitPicture = 7,
  kNextEntry = 8,
  kEnd = 9,
};

// A failure in one of the first three steps jumps to kStopDrawing, so the task still signals its
// parent and the list goes on with the next entry.
enum LogoPictureStep : uint32_t {
  kPictureInit = 0,
  kPictureLoad = 1,
  kPictureCreate = 2,
  kPictureStart = 3,
  kFadeIn = 4,
  kHold = 5,
  kFadeOut = 6,
  kStopDrawing = 7,
  kPictureEnd = 8,
};

// The logo scene.
CCatAsset g_package;
// Points at the records in the area "LOGO_STEP_MEM", without the leading count word. It is valid
// until that area is released, and g_count bounds it.
uint8_t* g_steps = nullptr;
uint32_t g_count = 0;
uint32_t g_position = 0;
// The kind of the record at g_position. It must be refreshed whenever the position moves, because
// kByKind looks at nothing else.
uint32_t g_kind = 0;

// The picture.
CTexture g_texture;
MemAllocInfo g_buffer;
// Hands out space inside g_buffer's block, so the buffer must outlive it.
BlockPool g_pool;
// Filled in by the loader after the request. Still null once the signal has come, it means that
// the read failed.
void* g_file = nullptr;
uint32_t g_file_size = 0;
uint32_t g_id = 0;
bool g_skippable = false;
float g_hold = 0.0f;
bool g_visible = false;
float g_alpha = 0.0f;
float g_timer = 0.0f;
// Starts at 1 and not 0 because the fades divide by it.
float g_fade_length = 1.0f;
// A copy of the task's step, so that the release callback and GetLogoPictureState can tell the
// phase without asking the task.
uint32_t g_picture_step = 0;

// Set while a child could not be created for want of a task record, so
// that it is said once.
bool g_no_task_said = false;

void Nothing(CTask*) {}

void Note(const char* text) { std::fprintf(stderr, "quorvale: logo: %s\n", text); }

// A child that could not be created is asked for again on the next frame.
void NoteNoTask(bool no_task) {
  // A call without a shortage re-arms the message: a shortage of 200 frames gives one line, and a
  // later one is reported again.
  if (!no_task) {
    g_no_task_said = false;
  } else if (!g_no_task_said) {
    g_no_task_said = true;
    Note("no task record is free; trying again each frame");
  }
}

uint32_t ReadU32(const uint8_t* p) {
  // Built byte by byte, so neither alignment nor the host's byte order matters: 02 01 00 00 gives
  // 0x102, which is 258.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

LogoStep ReadRecord(const uint8_t* records, uint32_t i) {
  // Record 2 starts at byte 32. The index is widened before the multiplication so that the product
  // cannot wrap at 32 bits. The caller must keep i below the count.
  const uint8_t* p = records + static_cast<size_t>(i) * kLogoStepRecordBytes;
  LogoStep step{ReadU32(p), ReadU32(p + 4), ReadU32(p + 8), 0.0f};
  const uint32_t bits = ReadU32(p + 12);
  // Copies the bit pattern, where a cast would convert the integer's value: 0x3F800000 must become
  // 1.0.
  std::memcpy(&step.seconds, &bits, sizeof bits);
  return step;
}

void SetPictureStep(CTask* task, uint32_t step) {
  g_picture_step = step;
  TaskSetParam(task, step);
}

bool Skip() { return g_skippable && (GetMenuButtonsPressed() & kLogoSkipButtons) != 0; }

// In frame periods: 0.3 seconds at a target rate of 60 are 18. Each fade asks again when it is
// about to start, so it follows the rate of that moment.
float FadeLength() { return kLogoFadeSeconds * static_cast<float>(GetTargetFrameRate()); }

const uintptr_t* Words(CTask* task) { return static_cast<const uintptr_t*>(TaskGetUserData(task)); }

}  // namespace

// --------------------------------------------------------------- step list

bool CheckLogoSteps(const uint8_t* entry, size_t size, uint32_t* count, const char** why) {
  // Each test protects the next one: the pointer before the size, the size before the count is
  // read. On failure *count is left as it was.
  const char* fault = nullptr;
  uint32_t n = 0;
  if (entry == nullptr) {
    fault = "the table has no \"STEP\" entry";
  } else if (size < 4) {
    fault = "its \"STEP\" entry is shorter than its count";
  } else {
    n = ReadU32(entry);
    if (n == 0) {
      // Dividing the size avoids a product that could overflow. A 36-byte entry has room for (36 -
      // 4) / 16 = 2 records, so a count of 3 fails, while spare bytes at the end are accepted.
      fault = "its \"STEP\" list is empty";
    } else if ((size - 4) / kLogoStepRecordBytes < n) {
      fault = "its \"STEP\" list runs past its entry";
    }
  }
  if (fault != nullptr) {
    if (why != nullptr) *why = fault;
    return false;
  }
  if (count != nullptr) *count = n;
  return true;
}

LogoStep ReadLogoStep(const uint8_t* entry, uint32_t i) { return ReadRecord(entry + 4, i); }

int32_t LogoSecondsToFrames(float seconds) {
  // Done in double, which holds INT32_MAX exactly where float does not. 2.5 seconds at a rate of
  // 30 give 75 frames.
  const double frames = static_cast<double>(seconds) * GetTargetFrameRate();
  // The negated comparison also catches not-a-number, for which every ordered comparison is false.
  if (!(frames > 0.0)) return 0;
  // Clamped before the cast, since converting a value outside the int32_t range is undefined.
  if (frames >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(frames);
}

uint32_t GetLogoStepCount() { return g_count; }
const uint8_t* GetLogoStepTable() { return g_steps; }

// ------------------------------------------------------------------ scene

void LogoSceneInit(CTask* task) {
  TaskSetOnEnd(task, &LogoSceneRelease);
  TaskSetUpdate(task, &Nothing);
  g_package.Init();
  g_package.MakeBuff(1);
  g_steps = nullptr;
  g_count = 0;
  g_kind = 0;
  g_position = 0;
  g_no_task_said = false;
}

void LogoSceneRelease(CTask*) {
  g_package.Release();
  GetGameMem()->ReleaseArea(kLogoArea);
  GetGameMem()->ReleaseArea(kLogoStepArea);
  g_steps = nullptr;
  g_count = 0;
}

CatAssetInfo* GetLogoPackage() { return g_package.FindSlot(kLogoLabel); }

// A false result has two meanings: with *no_task set the caller should try again, without it there
// is nothing to load.
bool LogoLoadTable(CTask* task, bool* no_task) {
  *no_task = false;
  const FileNameEntry* entry = FindFilePath(kLogoGroup, "TABLE", nullptr, nullptr, 0);
  CatAssetInfo* slot = GetLogoPackage();
  if (entry == nullptr || slot == nullptr) return false;
  if (RequestCatLoadTask(task, entry, slot, GetGameMem()->FindArea(kLogoArea), nullptr)) return true;
  *no_task = true;
  return false;
}

bool LogoReadSteps() {
  CatAssetInfo* slot = GetLogoPackage();
  BuildCatObjects(slot);
  int32_t size = 0;
  const uint8_t* entry = slot != nullptr ? GetCatData(slot, "STEP", 0, &size) : nullptr;
  const char* why = nullptr;
  // A zero or negative size is passed as 0, so the check rejects it. Cast directly, -1 would
  // become a huge size and pass for a long entry.
  if (LogoReadStepList(entry, entry != nullptr && size > 0 ? static_cast<size_t>(size) : 0, &why))
    return true;
  const char* load_error = slot != nullptr ? GetCatLoadError(slot) : nullptr;
  // A load error takes precedence, because after a failed load the list check could only name a
  // symptom such as a missing entry.
  std::fprintf(stderr, "quorvale: logo: \"LOGO\" / \"TABLE\" cannot be played: %s\n",
               load_error != nullptr ? load_error : why);
  return false;
}

// Works on a copy in its own area, so playing does not depend on the package's memory. The globals
// change only after every check has passed.
bool LogoReadStepList(const uint8_t* entry, size_t size, const char** why) {
  uint32_t n = 0;
  if (!CheckLogoSteps(entry, size, &n, why)) return false;
  // n records fit an entry whose size is an int32_t, so the product does.
  const int32_t bytes = static_cast<int32_t>(n) * kLogoStepRecordBytes;
  GetGameMem()->ReserveMain(kLogoStepArea, bytes, 16);
  auto* table = static_cast<uint8_t*>(GetGameMem()->AllocInArea(kLogoStepArea, bytes, 1));
  if (table == nullptr) {
    if (why != nullptr) *why = "there is no memory for its step list";
    return false;
  }
  // The count word is dropped here, so the scene reads this table with ReadRecord. ReadLogoStep
  // would skip four bytes too many.
  std::memcpy(table, entry + 4, static_cast<size_t>(bytes));
  g_steps = table;
  g_count = n;
  // The scene goes from here straight to kByKind without passing kNextEntry, so the first kind is
  // set now. Record 0 exists because the check refuses a count of 0.
  g_kind = ReadRecord(g_steps, 0).kind;
  return true;
}

void LogoSceneMove(CTask* task) {
  switch (TaskGetParam(task)) {
    case kInit:
      LogoSceneInit(task);
      TaskSetParam(task, kLoadTable);
      break;
    case kLoadTable: {
      bool no_task = false;
      const bool asked = LogoLoadTable(task, &no_task);
      NoteNoTask(no_task);
      if (asked) {
        TaskSetParam(task, kReadSteps);
      } else if (!no_task) {
        Note("there is no \"LOGO\" / \"TABLE\"");
        // With no table g_count is still 0, so kNextEntry finds position 1 past the end and goes
        // on to kEnd.
        TaskSetParam(task, kNextEntry);
      }
      break;
    }
    case kReadSteps:
      if (TaskGetSignal(task) == 0) break;
      // If the signal stayed set, the wait for the first movie or picture would end at once.
      TaskClearSignal(task);
      TaskSetParam(task, LogoReadSteps() ? kByKind : kEnd);
      break;
    case kByKind:
      TaskSetParam(task, g_kind == kLogoKindPicture ? kStartPicture : kStartMovie);
      break;
    case kStartMovie: {
      const LogoStep step = ReadRecord(g_steps, g_position);
      // At least one frame: with none the movie would be looked up by
      // name, and the id is no name.
      int32_t frames = LogoSecondsToFrames(step.seconds);
      if (frames < 1) frames = 1;
      const int32_t no_skip = static_cast<int32_t>(step.skippable ^ 1u);
      CTask* movie = GetFrontHooks().start_logo_movie(task, step.id, no_skip, frames);
      NoteNoTask(movie == nullptr);
      // Without a task the step stays the same, so the same entry is asked for again on the next
      // call.
      if (movie != nullptr) TaskSetParam(task, kWaitMovie);
      break;
    }
    case kStartPicture: {
      const LogoStep step = ReadRecord(g_steps, g_position);
      CTask* picture = TaskCreateNamed(task, &LogoTextureSceneMove, nullptr, step.id, step.skippable ^ 1u,
                                       static_cast<uintptr_t>(LogoSecondsToFrames(step.seconds)), 0);
      NoteNoTask(picture == nullptr);
      if (picture != nullptr) TaskSetParam(task, kWaitPicture);
      break;
    }
    case kWaitMovie:
    case kWaitPicture:
      if (TaskGetSignal(task) == 0) break;
      TaskClearSignal(task);
      TaskSetParam(task, kNextEntry);
      break;
    case kNextEntry:
      ++g_position;
      if (g_position < g_count) {
        g_kind = ReadRecord(g_steps, g_position).kind;
        TaskSetParam(task, kByKind);
      } else {
        TaskSetParam(task, kEnd);
      }
      break;
    case kEnd:
      // Reached after a full list, a missing table and an unusable one alike, so the parent is
      // told in each case.
      TaskSignalParent(task, 1);
      TaskKill(task);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- picture

void LogoTextureSceneInit(CTask* task) {
  TaskSetOnEnd(task, &LogoTextureSceneRelease);
  TaskSetUpdate(task, &Nothing);
  TaskSetPostDraw(task, &LogoTextureSceneDraw);
  g_texture.Init();
  g_buffer.Clear();
  g_pool.Init();
  g_file = nullptr;
  g_file_size = 0;
  const uintptr_t* words = Words(task);
  g_id = static_cast<uint32_t>(words[0]);
  // Only a word of exactly 1 forbids skipping. A record's 0 arrives as 1, its 1 as 0, and a 2 as
  // 3, which counts as skippable too.
  g_skippable = words[1] != 1;
  g_hold = static_cast<float>(static_cast<uint32_t>(words[2]));
  g_visible = false;
  g_alpha = 0.0f;
  g_timer = 0.0f;
  g_fade_length = 1.0f;
}

void LogoTextureSceneRelease(CTask*) {
  // Fast loading is on only while the file is awaited. A task ended during that wait never reaches
  // the normal switch-off, so it is done here.
  if (g_picture_step == kPictureCreate) SetFastLoading(false);
  g_texture.Release();
  g_pool.Reset();
  // The buffer goes last, after the texture made from the file in it and the pool that points into
  // it.
  CMemory::MemFree(&g_buffer);
  g_file = nullptr;
  g_visible = false;
  g_alpha = 0.0f;
  g_timer = 0.0f;
  g_fade_length = 1.0f;
}

bool LogoTextureAlloc() {
  if (!CMemory::MemAlloc(&g_buffer, kLogoTextureBufferBytes, 5, 16, 0, kLogoTextureTag) ||
      g_buffer.block == nullptr) {
    return false;
  }
  g_pool.AttachBuffer(g_buffer.block, kLogoTextureBufferBytes, 1);
  return true;
}

bool LogoTextureLoad(CTask* task, bool* no_task) {
  *no_task = false;
  const FileNameEntry* entry = FileDbFindPath(HashName(kLogoGroup), HashName("TEXTURE"), g_id, 0, 0);
  if (entry == nullptr) return false;
  // The loader gets the addresses of g_file and g_file_size and fills them later, so they may be
  // read only after the signal.
  if (RequestPoolFileLoad(task, entry->path, &g_pool, &g_file, &g_file_size)) return true;
  *no_task = true;
  return false;
}

bool LogoTextureCreate() {
  if (g_file == nullptr || g_texture.LoadInMemory(g_file, g_file_size, nullptr) < 1) return false;
  const TextureRecord* record = g_texture.GetTexture(0);
  if (record == nullptr || record->texture == nullptr) return false;
  // Nothing shows yet, since g_alpha is still 0 until the fade begins.
  g_visible = true;
  return true;
}

void LogoTextureSceneMove(CTask* task) {
  switch (TaskGetParam(task)) {
    case kPictureInit:
      LogoTextureSceneInit(task);
      if (LogoTextureAlloc()) {
        SetPictureStep(task, kPictureLoad);
      } else {
        std::fprintf(stderr, "quorvale: logo: no memory for picture %u; it is left out\n", g_id);
        SetPictureStep(task, kStopDrawing);
      }
      break;
    case kPictureLoad: {
      bool no_task = false;
      const bool asked = LogoTextureLoad(task, &no_task);
      NoteNoTask(no_task);
      if (asked) {
        // Switched on only once a request is accepted, and switched off when its signal arrives.
        SetFastLoading(true);
        SetPictureStep(task, kPictureCreate);
      } else if (!no_task) {
        std::fprintf(stderr, "quorvale: logo: there is no picture %u\n", g_id);
        SetPictureStep(task, kStopDrawing);
      }
      break;
    }
    case kPictureCreate:
      if (TaskGetSignal(task) == 0) break;
      SetFastLoading(false);
      TaskClearSignal(task);
      if (LogoTextureCreate()) {
        SetPictureStep(task, kPictureStart);
      } else {
        std::fprintf(stderr, "quorvale: logo: picture %u %s; it is left out\n", g_id,
                     g_file == nullptr ? "cannot be read into its buffer" : "holds no image that decodes");
        SetPictureStep(task, kStopDrawing);
      }
      break;
    case kPictureStart:
      g_alpha = 0.0f;
      g_timer = 0.0f;
      g_fade_length = FadeLength();
      SetPictureStep(task, kFadeIn);
      break;
    case kFadeIn:
      g_alpha += GetFrameFactor() / g_fade_length;
      g_timer += GetFrameFactor();
      // The timer ends the fade, not the alpha. Eighteen steps of 1/18 need not add up to exactly
      // 1, so the alpha is then set outright. A skip takes the same path.
      if (g_timer >= g_fade_length || Skip()) {
        g_alpha = 1.0f;
        g_timer = 0.0f;
        SetPictureStep(task, kHold);
      }
      break;
    case kHold:
      g_timer += GetFrameFactor();
      // A hold of 0 ends on its first call.
      if (g_timer >= g_hold || Skip()) {
        g_timer = 0.0f;
        g_fade_length = FadeLength();
        SetPictureStep(task, kFadeOut);
      }
      break;
    case kFadeOut:
      g_alpha -= GetFrameFactor() / g_fade_length;
      g_timer += GetFrameFactor();
      if (g_timer >= g_fade_length || Skip()) {
        g_alpha = 0.0f;
        g_timer = 0.0f;
        g_visible = false;
        SetPictureStep(task, kStopDrawing);
      }
      break;
    case kStopDrawing:
      // The callbacks go one call before the kill, so the task has stopped drawing by the time its
      // release frees the texture.
      TaskSetPostDraw(task, nullptr);
      TaskSetPreDraw(task, nullptr);
      SetPictureStep(task, kPictureEnd);
      break;
    case kPictureEnd:
      TaskSignalParent(task, 1);
      TaskKill(task);
      break;
    default:
      break;
  }
}

bool GetLogoPictureBlock(SpriteParams* out) {
  if (!g_visible) return false;
  TextureRecord* record = g_texture.GetTexture(0);
  if (record == nullptr) return false;
  const float w = static_cast<float>(record->GetWidth());
  const float h = static_cast<float>(record->GetHeight());
  float sx = 1.0f;
  float sy = 1.0f;
  // A 1024 by 1024 picture gives 960 / 1024 = 0.9375 and 544 / 1024 = 0.53125, so just its first
  // 960 by 544 texels are shown, one per screen pixel. A height of 512 uses the whole texture.
  if (h != kFullSizeHeight) {
    sx = kScreenWidth / w;
    sy = kScreenHeight / h;
  }
  *out = SpriteParams{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, sx, 0.0f, sy, 1.0f, 1.0f, 1.0f, g_alpha};
  return true;
}

void LogoTextureSceneDraw(CTask*) {
  SpriteParams block{};
  if (!GetLogoPictureBlock(&block)) return;
  SetShaderKind(0);
  SetBlendMode(0);
  BindTexture(&g_texture, 0, 0);
  DrawSpriteEx(&block, 0.0f);
  SetShaderKind(3);
}

LogoPictureState GetLogoPictureState() {
  return LogoPictureState{g_id,    g_picture_step, g_visible, g_alpha,
                          g_timer, g_fade_length,  g_hold,    g_skippable};
}

const void* GetLogoTextureBuffer() { return g_buffer.block; }
