/*
 * Runs a story scene as a step machine: it loads the sound banks and packs, then each portrait,
 * background and crowd picture, and finally starts a child task that drives the player. The step
 * is kept in the task's parameter and the loop counter in its user words; everything else sits in
 * the single g_start record, so only one scene task may exist at a time. The child reaches the
 * player through g_run_player and signals its result to the scene task, which then finishes or
 * goes back to start a chained scene. The end callback releases the player and banks and restores
 * the render mode.
 */
#include "adv/adv_scene.h"

#include <cstring>

#include "assets/load_queue.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/achievements.h"
#include "system/task.h"
#include "system/vector_math.h"

namespace {

AdvSceneStart g_start;
AdvPlayer* g_run_player = nullptr;

// Both voice languages are loaded, whatever the language setting.
constexpr const char* kAdvVoiceBank = "ADV_VOICE";
constexpr const char* kAdvVoiceBankEn = "ADV_VOICEen";
constexpr int kRestartFrames = 2;
constexpr int kCompletionAchievement = 2;

// A new task must start with parameter 0. The three load steps must keep their relative order,
// because AssetStepFrom compares them by value.
enum Step : uint32_t {
  kBegin = 0,
  kRequestBanks = 1,
  kPrepareBanks = 2,
  kLoadPacks = 3,
  kBindPacks = 4,
  kStartScene = 5,
  kLoadPortrait = 6,
  kFinishPortrait = 7,
  kLoadBackground = 8,
  kFinishBackground = 9,
  kLoadMob = 10,
  kFinishMob = 11,
  kCloseLoading = 12,
  kStartRun = 13,
  kWaitRun = 14,
  kRestart = 15,
  kFinish = 16,
  kEnding = 18,
};

// User words as the task's 64 bytes hold them.
enum Word : int { kFadeWord = 0, kHoldWord = 1, kCounter = 1, kPortraits = 4, kBackgrounds = 5, kMobs = 6 };

uintptr_t* Words(CTask* task) { return static_cast<uintptr_t*>(TaskGetUserData(task)); }

// The array is static and refilled on each call, since the first name is looked up afresh; the
// returned pointer stays valid.
const char* const* BankNames() {
  static const char* names[3];
  names[0] = GetAdvSeBankName();
  names[1] = kAdvVoiceBank;
  names[2] = kAdvVoiceBankEn;
  return names;
}

// The first asset loop with something to load, from portraits on.
uint32_t AssetStepFrom(CTask* task, uint32_t first) {
  // Kinds with a count of 0 are skipped, as their load step would otherwise run once for item 0.
  // With 3 portraits, no backgrounds and 2 mobs, the step after the portraits is kLoadMob.
  const uintptr_t* w = Words(task);
  if (first <= kLoadPortrait && w[kPortraits] != 0) return kLoadPortrait;
  if (first <= kLoadBackground && w[kBackgrounds] != 0) return kLoadBackground;
  if (first <= kLoadMob && w[kMobs] != 0) return kLoadMob;
  return kCloseLoading;
}

// One pass of an asset loop's finishing step: the next step.
uint32_t FinishAsset(CTask* task, uint32_t load_step, Word count_word, uint32_t after) {
  uintptr_t* w = Words(task);
  ++w[kCounter];
  // With a count of 2, the first pass makes the counter 1 and returns to loading; the second makes
  // it 2 and moves on. The reset matters because all three loops share this counter.
  if (w[kCounter] < w[count_word]) return load_step;
  w[kCounter] = 0;
  return AssetStepFrom(task, after);
}

void RunTaskEnd(CTask*) {}

// Bytes 0xA1 to 0xDF are single-byte half-width katakana in cp932, so they must not count as lead
// bytes.
bool IsCp932Lead(uint8_t c) { return (c >= 0x80 && c <= 0x9F) || c >= 0xE0; }

}  // namespace

AdvSceneStart& GetAdvSceneStart() { return g_start; }
AdvPlayer* GetAdvRunPlayer() { return g_run_player; }

void CopyAdvSceneName(char* dst, int dst_bytes, const char* src, int src_bytes) {
  if (dst == nullptr || dst_bytes <= 0) return;
  int n = 0;
  if (src != nullptr) {
    while (n < src_bytes && src[n] != '\0') {
      const int width = IsCp932Lead(static_cast<uint8_t>(src[n])) ? 2 : 1;
      // One byte is kept for the terminator. With dst_bytes 4 and "AB" followed by a two-byte
      // character, 2 + 2 exceeds 3 and the copy ends at "AB". The second test also keeps the read
      // of src[n + 1] inside the source.
      if (n + width > dst_bytes - 1 || n + width > src_bytes) break;
      if (width == 2 && src[n + 1] == '\0') break;
      n += width;
    }
    std::memcpy(dst, src, static_cast<size_t>(n));
  }
  // n is at most dst_bytes - 1, so at least one zero is written, and a null source gives an
  // all-zero field.
  std::memset(dst + n, 0, static_cast<size_t>(dst_bytes - n));
}

void AdvSceneTaskBegin(CTask*) {
  AdvSceneStart& s = g_start;
  s.kind = GetNextScriptKind();
  CopyAdvSceneName(s.name, sizeof s.name, GetNextScriptName(), kNextScriptNameBytes);
  s.restart_wait = 0;
  s.result = 0;
  s.bank_loads = 0;
  s.loading_screen = false;
  s.player.Reset();
  // Must be read before the mode is set to 0, as AdvSceneTaskEnd puts this value back.
  s.saved_render_mode = GetRenderMode();
  SetRenderMode(0);
}

void AdvSceneTaskEnd(CTask*) {
  AdvSceneStart& s = g_start;
  s.player.Release();
  const char* const* banks = BankNames();
  for (int i = 0; i < 3; ++i) {
    UnloadSoundBankByName(banks[i]);
    // A load cut off by the task's end leaves an entry that never got
    // handed over; free it, or the next scene would find the name taken
    // and never load the bank.
    CancelSoundBankLoad(banks[i]);
  }
  SetRenderMode(s.saved_render_mode);
}

// Takes at most one step per call. A case that breaks without changing step is repeated on the
// next call, which is how the waits work.
void AdvSceneTaskStep(CTask* task) {
  AdvSceneStart& s = g_start;
  AdvPlayer& p = s.player;
  uintptr_t* w = Words(task);
  uint32_t step = TaskGetParam(task);
  switch (step) {
    case kBegin:
      AdvSceneTaskBegin(task);
      // Registered only after AdvSceneTaskBegin, so the end callback finds a reset player and a
      // saved render mode.
      TaskSetOnEnd(task, &AdvSceneTaskEnd);
      StartLoadingScreen(1);
      s.loading_screen = true;
      SetFastLoading(true);
      step = kRequestBanks;
      break;
    case kRequestBanks: {
      const char* const* banks = BankNames();
      for (int i = 0; i < 3; ++i) {
        // A bank already in the table, or absent from the database, is not
        // loaded, and no signal comes for it.
        if (FindSoundBank(banks[i]) >= 0) continue;
        // Counts only accepted loads, because kPrepareBanks waits for a signal whenever the count
        // is above zero.
        if (LoadSoundBankByName(task, banks[i], nullptr) >= 0) ++s.bank_loads;
      }
      step = kPrepareBanks;
      break;
    }
    case kPrepareBanks:
      if (s.bank_loads > 0 && TaskGetSignal(task) == 0) break;
      // Cleared so that kWaitRun cannot mistake a bank signal for the child's result.
      TaskClearSignal(task);
      for (int i = 0; i < 3; ++i) PrepareSoundBankByName(BankNames()[i]);
      step = kLoadPacks;
      break;
    case kLoadPacks:
      p.LoadPacks(s.kind);
      step = kBindPacks;
      break;
    case kBindPacks:
      if (!IsLoaderIdle()) break;
      p.BindPacks();
      s.fade_at_end = w[kFadeWord] != 0;
      // Must be read before kStartScene, which reuses this word as the asset counter.
      s.start_hold = w[kHoldWord] != 0;
      step = kStartScene;
      break;
    case kStartScene:
      // A name takes precedence over scene_index; only the start by name takes the hold flag.
      if (s.name[0] != '\0') {
        p.StartSceneByName(s.name, s.fade_at_end, s.start_hold);
      } else {
        p.StartSceneByIndex(s.scene_index, s.fade_at_end);
      }
      p.ReleaseSceneAssets();
      w[kPortraits] = static_cast<uintptr_t>(p.CountPortraits());
      w[kBackgrounds] = static_cast<uintptr_t>(p.CountBackgrounds());
      w[kMobs] = static_cast<uintptr_t>(p.CountMobs());
      w[kCounter] = 0;
      step = AssetStepFrom(task, kLoadPortrait);
      break;
    case kLoadPortrait:
      p.LoadPortrait(static_cast<int32_t>(w[kCounter]));
      step = kFinishPortrait;
      break;
    case kFinishPortrait:
      if (!IsLoaderIdle()) break;
      p.FinishPortrait(static_cast<int32_t>(w[kCounter]));
      step = FinishAsset(task, kLoadPortrait, kPortraits, kLoadBackground);
      break;
    case kLoadBackground:
      p.LoadBackground(static_cast<int32_t>(w[kCounter]));
      step = kFinishBackground;
      break;
    case kFinishBackground:
      if (!IsLoaderIdle()) break;
      p.FinishBackground(static_cast<int32_t>(w[kCounter]));
      step = FinishAsset(task, kLoadBackground, kBackgrounds, kLoadMob);
      break;
    case kLoadMob:
      p.LoadMob(static_cast<int32_t>(w[kCounter]));
      step = kFinishMob;
      break;
    case kFinishMob:
      if (!IsLoaderIdle()) break;
      p.FinishMob(static_cast<int32_t>(w[kCounter]));
      step = FinishAsset(task, kLoadMob, kMobs, kCloseLoading);
      break;
    case kCloseLoading:
      if (s.loading_screen) FinishLoadingScreen();
      SetFastLoading(false);
      step = kStartRun;
      break;
    case kStartRun:
      if (s.loading_screen && !IsLoadingScreenFinished()) break;
      s.loading_screen = false;
      // Set before the child exists, since AdvSceneRunStep treats a null player as an ended
      // script.
      g_run_player = &p;
      // With no task record free, try again on the next frame.
      if (TaskCreateNamed(task, &AdvSceneRunStep, nullptr, 0, 0, 0, 0) == nullptr) break;
      step = kWaitRun;
      break;
    case kWaitRun: {
      const uint32_t signal = TaskGetSignal(task);
      if (signal == 0) break;
      TaskClearSignal(task);
      if (signal == kAdvScriptEnded) {
        s.result = kAdvSceneEnded;
        step = kFinish;
      } else if (signal == kAdvNextScene) {
        // The chained name replaces the original one, so kStartScene starts it by name. The hold
        // is dropped for the following scene, while fade_at_end carries over.
        CopyAdvSceneName(s.name, sizeof s.name, p.scene_name, sizeof p.scene_name);
        s.start_hold = false;
        s.restart_wait = 0;
        step = kRestart;
      } else if (signal == kAdvEndingAsked) {
        step = kEnding;
      }
      break;
    }
    case kRestart:
      // The counter was zeroed in kWaitRun, so the first pass makes it 1 and waits, and the second
      // makes it 2 and goes on.
      if (++s.restart_wait < kRestartFrames) break;
      // The packs stay loaded and fast loading stays off.
      StartLoadingScreen(0);
      s.loading_screen = true;
      step = kStartScene;
      break;
    case kFinish:
      if (GetEventCompletionPercent() >= 100.0f) GrantAchievement(kCompletionAchievement);
      TaskSignalParent(task, static_cast<uint32_t>(s.result));
      TaskKill(task);
      // Returns directly so that the parameter of the killed task is not written.
      return;
    case kEnding:
      // Goes through kFinish on the next call, so the achievement check and parent signal are
      // shared with a normal end.
      s.result = static_cast<int32_t>(kAdvEndingRequested);
      step = kFinish;
      break;
    default:
      break;
  }
  TaskSetParam(task, step);
}

void AdvSceneRunStep(CTask* task) {
  switch (TaskGetParam(task)) {
    case 0:
      TaskSetOnEnd(task, &RunTaskEnd);
      TaskSetPostDraw(task, &AdvSceneRunDraw);
      TaskSetParam(task, 1);
      return;
    case 1: {
      // The tick runs here, in the locked pass, rather than in the unlocked
      // update: the drawing reads the same widgets and faces.
      AdvSceneRunUpdate(task);
      // A result of 0 or less keeps the task running. A positive one is passed on unchanged as the
      // signal that kWaitRun examines.
      const int r = g_run_player != nullptr ? g_run_player->Update() : kAdvScriptEnded;
      if (r > 0) {
        TaskSignalParent(task, static_cast<uint32_t>(r));
        TaskKill(task);
      }
      return;
    }
    default:
      return;
  }
}

// Called directly by AdvSceneRunStep, just before the player's Update. The parameter check keeps
// it idle until the setup pass has run.
void AdvSceneRunUpdate(CTask* task) {
  if (TaskGetParam(task) == 1 && g_run_player != nullptr) g_run_player->Tick();
}

void AdvSceneRunDraw(CTask* task) {
  if (TaskGetParam(task) == 1 && g_run_player != nullptr) g_run_player->Draw();
}
