/*
 * Shows the stage's outcome as a timed sequence: score and rank, experience and levels, then the
 * pair rank if it changed. Init must run before play alters the medals and the pair rank, because
 * it stores the counts that TakeStats and GrantStep later compare with. Load queues the files,
 * Setup binds widgets and textures, Start takes the results and begins, and each Update makes one
 * StepOnce and one AfterStep. Draw follows atomic flags and the text kind, and itself turns
 * rolling digits into final ones. Textures put into the package's sets are replaced by the saved
 * records before the pictures are released.
 */
#include "stage/hud/result_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"

namespace {

constexpr uint32_t kButtonDecide = 0x400;
constexpr int kBgClips = 3;
// Added to the text's opacity once per Update: opening takes 53 updates from 0 to 1, closing 31
// and leaving 8. The experience step is so small that step 9 sets full opacity outright.
constexpr float kAlphaOpen = 0.019f, kAlphaClose = -0.033f, kAlphaExperience = 0.0012f, kAlphaLeave = -0.125f;
constexpr int kCountUpFrames = 90;
constexpr int kRankWait = 8;
constexpr int kLevelUpWait = 10;
constexpr int kLeaveFade = 15;
constexpr int kBonus[4] = {10000, 5000, 3000, 1000};
// (X, Y) limits of ranks 0..2; anything beyond is rank 3.
constexpr int kRankLimits[3][2] = {{15, 0}, {30, 3}, {50, 5}};
// Banner slots.
constexpr int kBannerSlot = 3, kTensSlot = 8, kOnesSlot = 9;
// The marks are frames 10 and 11 of the digit texture, right after the digits 0 to 9.
constexpr int kMarkSlots[2] = {5, 7};
constexpr int kMarkFrames[2] = {10, 11};
// Ranks 0 to 3 are frames 2 to 5 of the rank window's own set, shown in slot 2. The heart does the
// same with the pair rank and base 5.
constexpr int kRankSlot = 2, kRankFrameBase = 2;
constexpr int kHeartFrameBase = 5;
// No shadow, centred on the node's row; left-aligned at it or centred on it.
constexpr uint32_t kCentred = 0x8000000Au;
constexpr uint32_t kLeft = 0x80000008u;

// Each hook may be null. The readers below then give level 1, score 0, chain 0 and rate 1, so the
// screen runs through without a party behind it.
ResultPartyHooks g_party;

void RealSystemCue(const char* name) { PlaySe(GetSystemSeBankName(), name, nullptr, 0); }
void RealPlayBgm(const char* name) { PlayBgm(name, nullptr, 0); }
void RealStopBgm(int fade) { StopCurrentBgm(fade); }
void RealMusicCue(int cue) { PlayCueIdMusic(cue, nullptr, 0); }
void RealRankVoice(int rank) { PlayLeadVoiceLine(rank); }

constexpr ResultSoundCalls kRealSounds{&RealSystemCue, &RealPlayBgm, &RealStopBgm, &RealMusicCue,
                                       &RealRankVoice};
// Only the pointer is kept, so a table given to SetResultSoundCalls must outlive its use. Null
// brings the real calls back.
const ResultSoundCalls* g_sounds = &kRealSounds;

std::atomic<CTexture*> g_screen_texture{nullptr};
StaticSlot<ResultScreen> g_result_screen;

int FormLevel(int slot, int form) {
  return g_party.form_level != nullptr ? g_party.form_level(slot, form) : 1;
}
float FormScore(int slot, int form) {
  return g_party.form_score != nullptr ? g_party.form_score(slot, form) : 0.0f;
}
int FormBestChain(int slot, int form) {
  return g_party.form_best_chain != nullptr ? g_party.form_best_chain(slot, form) : 0;
}
float ExpRate(int slot) { return g_party.exp_rate != nullptr ? g_party.exp_rate(slot) : 1.0f; }

bool Decided() { return (GetMenuButtonsPressed() & kButtonDecide) != 0; }

// A widget whose model did not bind counts as having ended every clip
// and left any clip it was asked to hold.
bool HasModel(GeneralUIBase* w, int i) {
  ModelInstance* m = w->GetModel(i);
  return m != nullptr && m->GetModel() != nullptr;
}
// The steps wait on these two. Since a missing model answers true, a layout that failed to load
// makes the sequence run on quickly instead of stopping it for good.
bool LeftClip(GeneralUIBase* w, int i, int clip) { return !HasModel(w, i) || w->GetCurrentClip(i) != clip; }
bool ClipEnded(GeneralUIBase* w, int i) { return !HasModel(w, i) || w->IsClipEnded(i); }

void Show(GeneralUIBase* w, int clip) {
  w->SetVisible(0, true);
  w->Play(0, clip, false, true);
}

// The records of a model's texture set as Setup found them: the frames the
// screen shows in one of its slots.
int SaveFrames(GeneralUIBase* w, int i, TextureRecord** out, int max) {
  ModelInstance* m = w->GetModel(i);
  const CTexture* set = m != nullptr ? m->GetTextureSet() : nullptr;
  if (set == nullptr) return 0;
  // The pointers are borrowed from the set, not copied, so they hold only as long as the set does.
  // Records beyond max are left out and cannot be shown.
  const int n = std::min(set->GetCount(), max);
  for (int k = 0; k < n; ++k) out[k] = set->GetTexture(k);
  return n;
}

void ReleaseTexture(CTexture* t) {
  if (t->GetState() != CTexture::kStateEmpty) t->Release();
}

}  // namespace

void SetResultPartyHooks(const ResultPartyHooks& hooks) { g_party = hooks; }
const ResultPartyHooks& GetResultPartyHooks() { return g_party; }
void SetResultSoundCalls(const ResultSoundCalls* calls) {
  g_sounds = calls != nullptr ? calls : &kRealSounds;
}

// ------------------------------------------------------------ pair rank

void PairRankPanel::Init() {
  for (TextureLoader& l : loaders_) l.Release();
  for (CTexture& p : pictures_) ReleaseTexture(&p);
  for (int m = 0; m < 2; ++m) {
    files_[m] = nullptr;
    file_sizes_[m] = 0;
    ids_[m] = -1;
  }
  rank_before_ = rank_after_ = 0;
  step_ = 0;
  shown_frame_ = -1;
  frame_count_ = 0;
}

// The rank is taken before play. Step reads the later one itself when the panel starts, and the
// two give the heart's first and last frame.
void PairRankPanel::Snapshot(int id0, int id1, int rank_before) {
  ids_[0] = id0;
  ids_[1] = id1;
  rank_before_ = rank_before;
}

void PairRankPanel::Load(const char* table, const char* package) {
  for (int m = 0; m < 2; ++m) {
    char name[16];
    // A member without a usable id gets no request, which leaves its picture empty. The other
    // member is still loaded.
    if (!ResultScreen::MemberFileName("cha00", ids_[m], name)) continue;
    loaders_[m].SetName(name);
    loaders_[m].SetMemorySize(kPictureBytes);
    loaders_[m].Load(table, package, name, nullptr);
  }
}

// Keeps the pointer without copying, so the data must stay valid until Setup has read it. A file
// given here wins over the loaded one.
void PairRankPanel::UseFile(int member, const void* data, int32_t size) {
  if (member < 0 || member >= 2) return;
  files_[member] = data;
  file_sizes_[member] = size;
}

void PairRankPanel::Setup(const CatAssetInfo* layouts) {
  base_.Bind(layouts, "RESULT_AMITY_BASE", false);
  heart_.Bind(layouts, "RESULT_AMITY_HEART", false);
  for (int m = 0; m < 2; ++m) {
    const void* data = files_[m] != nullptr ? files_[m] : loaders_[m].GetFileData();
    const int32_t size = files_[m] != nullptr ? file_sizes_[m] : loaders_[m].GetFileSize();
    ReleaseTexture(&pictures_[m]);
    if (data != nullptr && size > 0) pictures_[m].LoadInMemory(data, static_cast<uint32_t>(size), nullptr);
  }
  // The frames have to be saved before the pictures go into slots 0 and 1, or Release would have
  // no original records to put back.
  frame_count_ = SaveFrames(&heart_, 0, frames_, kMaxFrames);
  for (int m = 0; m < 2; ++m) heart_.CopyTexture(0, m, &pictures_[m], 0);
  base_.SetFollowUp(0, 1, false);
  // The heart runs clip 0, then 3, then 4 by itself. Step only watches for each clip to be left,
  // so the follow-ups and the tests in Step must agree.
  heart_.SetFollowUp(0, 3, false);
  heart_.SetFollowUp(3, 4, false);
}

void PairRankPanel::Release() {
  // The heart's set is the package's: it must not keep the pictures.
  for (int slot : {0, 1, kFrameSlot}) {
    if (slot < frame_count_) heart_.SetTexture(0, slot, frames_[slot]);
  }
  // The widgets go before the pictures, so that no widget still shows a texture being released.
  base_.Release();
  heart_.Release();
  for (CTexture& p : pictures_) ReleaseTexture(&p);
  for (TextureLoader& l : loaders_) l.Release();
  files_[0] = files_[1] = nullptr;
  frame_count_ = 0;
  shown_frame_ = -1;
}

// An index outside the saved frames leaves the slot as it is, though shown_frame_ still takes the
// asked value.
void PairRankPanel::ShowFrame(int frame) {
  shown_frame_ = frame;
  if (frame >= 0 && frame < frame_count_) heart_.SetTexture(0, kFrameSlot, frames_[frame]);
}

// Starts both widgets, swaps the heart to the new rank when its first clip is left, sends the base
// into its closing clip and hides both at the end. The widgets are advanced only here, so the
// panel stands still unless the screen's step 11 calls it.
void PairRankPanel::Step() {
  switch (step_) {
    case 0:
      ShowFrame(rank_before_ + kHeartFrameBase);
      Show(&base_, 0);
      Show(&heart_, 0);
      rank_after_ = GetPartyPairRank();
      g_sounds->system_cue("sys_love_up");
      step_ = 1;
      break;
    case 1:
      if (LeftClip(&heart_, 0, 0)) {
        ShowFrame(rank_before_ + kHeartFrameBase);
        ShowFrame(rank_after_ + kHeartFrameBase);
        step_ = 2;
      }
      break;
    case 2:
      if (LeftClip(&heart_, 0, 3)) {
        base_.Play(0, 2, false, true);
        step_ = 3;
      }
      break;
    case 3:
      if (ClipEnded(&heart_, 0)) {
        ShowFrame(rank_after_ + kHeartFrameBase);
        base_.SetVisible(0, false);
        heart_.SetVisible(0, false);
        step_ = 4;
      }
      break;
    default:
      break;
  }
  base_.Update(1.0f);
  heart_.Update(1.0f);
}

void PairRankPanel::Draw() {
  base_.Draw();
  heart_.Draw();
}

// ------------------------------------------------------------ the screen

ResultScreen& ResultScreen::Get() {
  // Start-up builds it with the run's menu objects, before the first frame;
  // a stage run without them (its own tests) builds it on first use.
  if (!g_result_screen.IsBuilt()) g_result_screen.Construct();
  return *g_result_screen.Get();
}

void ResultScreen::Construct() { g_result_screen.Construct(); }
void ResultScreen::Destroy() { g_result_screen.Destroy(); }
bool ResultScreen::IsBuilt() { return g_result_screen.IsBuilt(); }

void ResultScreen::SetScreenTexture(CTexture* texture) { g_screen_texture.store(texture); }
CTexture* ResultScreen::GetScreenTexture() { return g_screen_texture.load(); }

// The first rank whose two limits both hold wins. With score 5000000, chain 650, stat4 22 and
// stat5 4, x is 22 - 5 = 17 and y is 4 - 2 = 2. 17 is above rank 0's limit of 15, but 17 and 2 fit
// 30 and 3, so the rank is 1. The chain counts in whole 300s.
int ResultScreen::RankOf(float score, int best_chain, int stat4, int stat5) {
  const int x = static_cast<int>(std::trunc(static_cast<float>(stat4) - score / 1000000.0f));
  const int y = stat5 - best_chain / 300;
  for (int r = 0; r < 3; ++r) {
    if (x <= kRankLimits[r][0] && y <= kRankLimits[r][1]) return r;
  }
  return 3;
}

// A score of 1000000, a chain of 100, rank 1 and rate 1.5 give 18500 + 500 + 5000 = 24000, times
// 1.5 = 36000. Fractions are cut before the sum and again after the rate. The clamp keeps a rank
// outside 0 to 3 from reading past kBonus.
int ResultScreen::ExperienceOf(float best_score, int best_chain, int rank, float rate) {
  const float part = best_score * 0.05f * 0.37f;
  const int bonus = kBonus[std::clamp(rank, 0, 3)];
  const int base = static_cast<int>(std::trunc(part)) + 5 * best_chain + bonus;
  return static_cast<int>(std::trunc(static_cast<float>(base) * rate));
}

void ResultScreen::FormatNumber(char (&out)[kTextBytes], const char* format, int value) {
  // The buffer holds any int whole in every format the screen uses.
  std::snprintf(out, sizeof out, format, value);
}

// Replaces the last character of the stem by the id, so "banner00" with id 7 becomes "banner07".
// One character is all there is, hence the limit of 0 to 9. On false the caller must not use out.
bool ResultScreen::MemberFileName(const char* stem, int id, char (&out)[16]) {
  if (id < 0 || id > 9) return false;
  std::snprintf(out, sizeof out, "%s", stem);
  const size_t n = std::strlen(out);
  if (n == 0) return false;
  out[n - 1] = static_cast<char>('0' + id);
  return true;
}

// Counts from the ids alone, so TakeParty must have run. The second id decides first: it is taken
// to be set only when the first is.
int ResultScreen::Members() const { return ids_[1] >= 0 ? 2 : (ids_[0] >= 0 ? 1 : 0); }

void ResultScreen::Init() {
  digit_loader_.Release();
  for (TextureLoader& l : banner_loaders_) l.Release();
  for (int f = 0; f < kFiles; ++f) {
    files_[f] = nullptr;
    file_sizes_[f] = 0;
  }
  panel_.Init();
  done_.store(0);
  windows_shown_.store(0);
  bg_shown_.store(0);
  text_kind_.store(kTextNone);
  step_ = 0;
  rank_frame_ = -1;
  // The order matters: SnapshotCounters asks Members, which reads the ids TakeParty sets.
  TakeParty();
  SnapshotCounters();
}

void ResultScreen::TakeParty() {
  const int members = GetPartySize();
  for (int m = 0; m < 2; ++m) {
    ids_[m] = m < members ? GetPartyMemberId(m) : -1;
    // Ids 8 and above have a single form, so they get one banner where the others get two.
    has_second_[m] = m < members && ids_[m] < 8 ? 1 : 0;
  }
}

void ResultScreen::SnapshotCounters() {
  if (Members() == 2) panel_.Snapshot(ids_[0], ids_[1], GetPartyPairRank());
  pair_rank_ = GetPartyPairRank();
  for (int i = 0; i < kMedals; ++i) medal_snapshot_[i] = GetMedalCount(i);
}

void ResultScreen::Load() {
  // The flag keeps a second call from reserving the area again. It also tells Release that the
  // area is held.
  if (package_queued_ == 0) {
    // Looked up first: a package that is not there takes no area.
    if (const FileNameEntry* file = FindFilePath(kTable, kPackage, nullptr, nullptr, 0)) {
      CGameMem* mem = GetGameMem();
      mem->AddArea(kArea);
      mem->ReserveMain(kArea, kAreaBytes, 16);
      package_.Init();
      if (package_.MakeBuff(1)) {
        package_queued_ =
            RequestCatLoad(file, package_.FindSlot(kLabel), mem->FindArea(kArea), nullptr) ? 1 : 0;
      }
      // A request that failed gives back the package and the area here, since Release frees the
      // area only when the flag is set.
      if (package_queued_ == 0) {
        package_.Release();
        mem->ReleaseArea(kArea);
      }
    }
  }
  digit_loader_.SetName("num");
  digit_loader_.SetMemorySize(kDigitBytes);
  digit_loader_.Load(kTable, kPackage, "num", nullptr);
  for (int m = 0; m < Members(); ++m) {
    char name[16];
    if (!MemberFileName("banner00", ids_[m], name)) continue;
    banner_loaders_[m].SetName(name);
    banner_loaders_[m].SetMemorySize(kBannerBytes);
    banner_loaders_[m].Load(kTable, kPackage, name, nullptr);
  }
  if (Members() == 2) panel_.Load(kTable, kPackage);
}

void ResultScreen::UseFile(File which, const void* data, int32_t size) {
  if (which < 0 || which >= kFiles) return;
  files_[which] = data;
  file_sizes_[which] = size;
}

// Null also when nothing was queued, so an absent package does not count as a fault.
const char* ResultScreen::GetPackageFault() {
  if (package_queued_ == 0) return nullptr;
  return GetCatSlotFault(package_.GetSlotCount() > 0 ? package_.FindLabelledSlot(kLabel) : nullptr);
}

void ResultScreen::Setup() {
  // Stays null when the package is not loaded. The binds still run, and HasModel then lets the
  // steps pass over widgets without a model.
  CatAssetInfo* slot =
      package_.GetSlotCount() > 0 && package_.IsLoaded(kLabel) ? package_.FindSlot(kLabel) : nullptr;
  if (slot != nullptr) BuildCatObjects(slot);
  // Both opening clips of the background lead to clip 2, and step 0 waits for a clip of 2 or more.
  // The follow-ups and that test belong together.
  bg_.SetFollowUp(0, 2, false);
  bg_.SetFollowUp(1, 2, false);
  bg_.Bind(slot, "RESULT_BG", false);
  for (int w = 0; w < kWindows; ++w) {
    windows_[w].SetFollowUp(0, 1, false);
    windows_[w].Bind(slot, kWindowNames[w], false);
  }
  prompt_.SetFollowUp(0, 1, false);
  prompt_.SetFollowUp(2, 1, false);
  prompt_.Bind(slot, "RESULT_NEXT", false);
  for (int k = 1; k < 4; ++k) banner_.SetModelRemap(k, 0);
  banner_.SetFollowUp(0, 1, false);
  banner_.SetFollowUp(2, 1, false);
  banner_.Bind(slot, "RESULT_BANNER", false);

  TextureLoader* loaders[kFiles] = {&digit_loader_, &banner_loaders_[0], &banner_loaders_[1]};
  CTexture* textures[kFiles] = {&digits_, &banners_[0], &banners_[1]};
  for (int f = 0; f < kFiles; ++f) {
    const void* data = files_[f] != nullptr ? files_[f] : loaders[f]->GetFileData();
    const int32_t size = files_[f] != nullptr ? file_sizes_[f] : loaders[f]->GetFileSize();
    ReleaseTexture(textures[f]);
    if (data != nullptr && size > 0) textures[f]->LoadInMemory(data, static_cast<uint32_t>(size), nullptr);
  }
  // Banner k hangs on bone "j_cha_win_0k" of the experience window and so moves with it.
  // Throughout the screen k is 2 * member + form: 2 is the second member's first banner.
  for (int k = 0; k < 4; ++k) {
    char bone[16];
    std::snprintf(bone, sizeof bone, "j_cha_win_0%d", k);
    banner_.AttachModelToWidget(&windows_[kWindowB], 0, bone, k);
  }
  // Saved before Start puts a rank's frame into the slot, so that Release can restore the original
  // record.
  rank_frame_count_ = SaveFrames(&windows_[kRank], 0, rank_frames_, kMaxFrames);
  bg_saved_ = nullptr;
  bg_swapped_ = 0;
  if (Members() == 2) panel_.Setup(slot);
}

void ResultScreen::Release() {
  // The background's set is the package's: it must not keep the screen.
  if (bg_swapped_ != 0) bg_.SetTexture(0, 0, bg_saved_);
  bg_swapped_ = 0;
  windows_shown_.store(0);
  bg_shown_.store(0);
  text_kind_.store(kTextNone);
  // The rank's frames are its own set's records: the set is left as Setup
  // found it.
  if (kRankSlot < rank_frame_count_) windows_[kRank].SetTexture(0, kRankSlot, rank_frames_[kRankSlot]);
  // Widgets are let go before the textures they show, and the package and its memory area come
  // last because the widgets were bound to its contents.
  for (GeneralUI<1, 4>& w : windows_) w.Release();
  prompt_.Release();
  banner_.Release();
  bg_.Release();
  panel_.Release();
  ReleaseTexture(&digits_);
  for (CTexture& b : banners_) ReleaseTexture(&b);
  digit_loader_.Release();
  for (TextureLoader& l : banner_loaders_) l.Release();
  for (int f = 0; f < kFiles; ++f) files_[f] = nullptr;
  rank_frame_count_ = 0;
  if (package_.GetSlotCount() > 0) package_.Release();
  if (package_queued_ != 0) {
    GetGameMem()->ReleaseArea(kArea);
    package_queued_ = 0;
  }
}

void ResultScreen::ShowRankFrame(int frame) {
  rank_frame_ = frame;
  if (frame >= 0 && frame < rank_frame_count_) windows_[kRank].SetTexture(0, kRankSlot, rank_frames_[frame]);
}

void ResultScreen::TakeStats() {
  const StageRequest& r = GetStageRequest();
  stats_[0] = r.score;
  for (int i = 0; i < 4; ++i) {
    stats_[i + 1] = static_cast<float>(r.counts[i]);
    stat_ints_[i + 1] = r.counts[i];
  }
  stat_ints_[0] = static_cast<int32_t>(r.score);
  for (int m = 0; m < 2; ++m) {
    for (int f = 0; f < 2; ++f) levels_[m][f] = ids_[m] >= 0 ? FormLevel(m, f) : 0;
  }
  changed_count_ = 0;
  for (int i = 0; i < kMedals; ++i) {
    const int now = GetMedalCount(i);
    // -1 marks a medal whose count did not move; otherwise the gain is stored, so 3 before and 5
    // now gives 2. ListShownMedals skips the marked ones.
    medal_changes_[i] = now == medal_snapshot_[i] ? -1 : now - medal_snapshot_[i];
    if (medal_changes_[i] != -1) ++changed_count_;
  }
  first_medal_shown_ = 0;
}

// Reads the stage request directly: count 0 is the best chain, and counts 2 and 3 are the values
// the score and the chain make up for in RankOf.
void ResultScreen::ComputeRank() {
  const StageRequest& r = GetStageRequest();
  rank_ = RankOf(r.score, r.counts[0], r.counts[2], r.counts[3]);
}

void ResultScreen::Start() {
  windows_[kWindowA].SetVisible(0, false);
  windows_[kTitle].SetVisible(0, false);
  g_sounds->system_cue("sys_ranking");
  text_kind_.store(kTextNone);
  text_alpha_ = 0.0f;
  text_alpha_step_ = kAlphaOpen;
  step_ = 0;
  done_.store(0);
  windows_shown_.store(1);
  TakeStats();
  ComputeRank();
  ShowRankFrame(rank_ + kRankFrameBase);
  panel_.SetStep(0);
  bg_.SetVisible(0, true);
  // A pair gets opening clip 1, a single member clip 0.
  bg_.Play(0, Members() == 2 ? 1 : 0, false, true);
  if (CTexture* screen = GetScreenTexture(); screen != nullptr && screen->GetCount() > 0) {
    TextureRecord* old = bg_.CopyTexture(0, 0, screen, 0);
    // Only the first swap saves the record. After a second Start the old record would be the
    // earlier screen picture, and Release would put that back instead of the package's own.
    if (bg_swapped_ == 0) bg_saved_ = old;
    bg_swapped_ = old != nullptr || bg_swapped_ != 0 ? 1 : 0;
  }
  g_sounds->stop_bgm(0);
  g_sounds->play_bgm("bgm05");
  bg_shown_.store(1);
}

void ResultScreen::BeginExperience() {
  windows_[kWindowA].SetVisible(0, false);
  Show(&windows_[kWindowB], 0);
  for (int m = 0; m < Members(); ++m) {
    for (int f = 0; f < (has_second_[m] != 0 ? 2 : 1); ++f) {
      banner_.SetVisible(2 * m + f, true);
      banner_.Play(2 * m + f, 0, false, true);
    }
  }
  text_kind_.store(kTextExperience);
  text_alpha_step_ = kAlphaExperience;
  for (int m = 0; m < 2; ++m) {
    if (ids_[m] < 0) continue;
    // The better of the two forms counts, separately for score and chain, so they may come from
    // different forms. Both forms then gain the same amount.
    const float score = std::max(FormScore(m, 0), FormScore(m, 1));
    const int chain = std::max(FormBestChain(m, 0), FormBestChain(m, 1));
    const int gained = ExperienceOf(score, chain, rank_, ExpRate(m));
    for (int f = 0; f < 2; ++f) {
      shown_level_[m][f] = levels_[m][f];
      shown_exp_[m][f] = 0;
      gained_exp_[m][f] = gained;
      // Whole division, so the count needs a little over 90 steps: 24000 gives 266 a step, which
      // is 23940 after 90 and passes the target on the 91st. GrantStep then writes the exact
      // amount.
      exp_step_[m][f] = gained / kCountUpFrames;
    }
  }
}

// Handles one member per call, then decides where the sequence goes. The counter lets 0 through at
// once, while the 10 set by a level-up holds back ten calls, which spaces the two members'
// level-ups.
void ResultScreen::GrantStep() {
  if (--level_up_wait_ >= 0) return;
  if (grant_member_ < Members()) {
    const int m = grant_member_;
    int before[2];
    for (int f = 0; f < 2; ++f) before[f] = FormLevel(m, f);
    // Called once per member because the hook serves both forms. Levels are read before and after
    // it, and that difference is how a level-up is noticed.
    if (g_party.add_exp_to_forms != nullptr)
      g_party.add_exp_to_forms(m, static_cast<float>(gained_exp_[m][0]));
    bool up = false;
    for (int f = 0; f < 2; ++f) {
      const int after = FormLevel(m, f);
      if (after != before[f]) {
        up = true;
        level_up_ = 1;
        level_up_wait_ = kLevelUpWait;
      }
      shown_exp_[m][f] = gained_exp_[m][f];
      shown_level_[m][f] = after;
    }
    if (up) {
      for (int f = 0; f < (has_second_[m] != 0 ? 2 : 1); ++f) banner_.Play(2 * m + f, 2, false, true);
      if (g_party.play_level_up_voice != nullptr) {
        // The second form's voice is the member's id plus 10, so id 3 asks for 13.
        g_party.play_level_up_voice(ids_[m] + (IsPartyMemberSecondForm(m) ? 10 : 0));
      }
    }
    ++grant_member_;
    return;
  }
  // Reached once, after the last member, because step_ changes just below. Several level-ups
  // therefore share one cue.
  if (level_up_ != 0) {
    g_sounds->stop_bgm(0);
    g_sounds->play_music_cue(kLevelUpCue);
  }
  // The pair panel is shown only for two members whose rank differs from the one Init stored.
  // Otherwise the sequence goes straight to leaving.
  if (Members() < 2 || GetPartyPairRank() == pair_rank_) {
    step_ = 12;
  } else {
    step_ = 10;
  }
}

// Makes at most one transition per call. Steps 0 to 5 show score and rank until decide is pressed,
// 6 to 9 the experience, 10 and 11 the pair rank, and 12 and 13 leave. Step 14 has no case, so the
// screen rests there until the next Start.
void ResultScreen::StepOnce() {
  GeneralUIBase* window_a = &windows_[kWindowA];
  switch (step_) {
    case 0:
      if (!HasModel(&bg_, 0) || bg_.GetCurrentClip(0) >= 2) {
        Show(window_a, 0);
        Show(&windows_[kTitle], 0);
        text_kind_.store(kTextRolling);
        step_ = 1;
      }
      break;
    case 1:
      if (LeftClip(window_a, 0, 0)) {
        Show(&windows_[kRank], 0);
        wait_ = kRankWait;
        step_ = 2;
      }
      break;
    case 2:
      // The count is lowered before the test, so a wait of 8 acts on the ninth call.
      if (--wait_ < 0) {
        g_sounds->system_cue("MENU_OPEN");
        g_sounds->play_rank_voice(rank_);
        step_ = 3;
      }
      break;
    case 3:
      if (LeftClip(&windows_[kRank], 0, 0)) {
        Show(&prompt_, 0);
        g_sounds->system_cue("IMPROPER");
        step_ = 4;
      }
      break;
    case 4:
      if (LeftClip(&prompt_, 0, 0)) step_ = 5;
      break;
    case 5:
      if (Decided()) {
        window_a->Play(0, 2, false, true);
        prompt_.Play(0, 2, false, true);
        text_alpha_step_ = kAlphaClose;
        g_sounds->system_cue("sys_pause");
        step_ = 6;
      }
      break;
    case 6:
      if (ClipEnded(window_a, 0)) {
        BeginExperience();
        step_ = 7;
      }
      break;
    case 7:
      if (LeftClip(&windows_[kWindowB], 0, 0)) step_ = 8;
      break;
    case 8: {
      bool passed = false;
      for (int m = 0; m < Members(); ++m) {
        for (int f = 0; f < 2; ++f) {
          shown_exp_[m][f] += exp_step_[m][f];
          if (shown_exp_[m][f] > gained_exp_[m][f]) passed = true;
        }
      }
      // Decide cuts the counting short. Nothing is lost by it, because the grant uses gained_exp_
      // and not the shown number.
      if (passed || Decided()) {
        auto_advance_ = 0;
        level_up_wait_ = 0;
        grant_member_ = 0;
        grant_form_ = 0;
        level_up_ = 0;
        // The experience text has barely faded in by now, so it is made fully visible for the
        // final numbers.
        text_alpha_ = 1.0f;
        step_ = 9;
      }
      break;
    }
    case 9:
      GrantStep();
      break;
    case 10:
      if (Decided()) {
        windows_[kWindowB].Play(0, 3, false, true);
        step_ = 11;
      }
      break;
    case 11:
      panel_.Step();
      if (panel_.IsDone()) {
        step_ = 12;
        // The press that opened the panel also stands for the next one: step 12 then leaves
        // without asking again.
        auto_advance_ = 1;
      }
      break;
    case 12:
      if (auto_advance_ != 0 || Decided()) {
        for (int k = 0; k < 4; ++k) {
          if (banner_.IsVisible(k)) banner_.Play(k, 3, false, true);
        }
        for (int w : {kTitle, kWindowB, kRank}) windows_[w].Play(0, 2, false, true);
        text_alpha_step_ = kAlphaLeave;
        g_sounds->system_cue("sys_gamen_seni");
        step_ = 13;
      }
      break;
    case 13:
      // Waits on the first member's first banner alone. bg_shown_ is not cleared here, so the
      // background stays on screen after the windows are gone, until Release.
      if (ClipEnded(&banner_, 0)) {
        ShowRankFrame(rank_ + kRankFrameBase);
        done_.store(1);
        windows_shown_.store(0);
        g_sounds->stop_bgm(kLeaveFade);
        step_ = 14;
      }
      break;
    default:
      break;
  }
}

void ResultScreen::AfterStep() {
  const float dt = GetScaledFrameTime();
  bg_.Update(1.0f);
  for (GeneralUI<1, 4>& w : windows_) w.Update(dt);
  prompt_.Update(dt);
  // Motion and skeleton are updated apart so that the bone scales fall between them: set earlier,
  // the motion could overwrite them, and set later, this frame's skeleton would miss them.
  banner_.UpdateMotions(dt);
  // The second forms' banners show no level and no experience of their own.
  for (int k : {1, 3}) {
    banner_.SetBoneLocalScale(k, "j_lv_main", 0.0f, 0.0f, 0.0f);
    banner_.SetBoneLocalScale(k, "j_exp_b_00", 0.0f, 0.0f, 0.0f);
  }
  banner_.UpdateSkeletons();
  text_alpha_ = std::clamp(text_alpha_ + text_alpha_step_, 0.0f, 1.0f);
}

void ResultScreen::Update() {
  // The step comes first, so a clip it starts is already advanced in the same frame.
  StepOnce();
  AfterStep();
}

// ------------------------------------------------------------ drawing

uint32_t ResultScreen::NextRandom() {
  // The rolling digits are drawn on the display thread: a generator of
  // their own keeps them off the game's.
  random_ ^= random_ << 13;
  // A 32-bit xorshift: a nonzero state never reaches 0, but a state of 0 would return 0 for good,
  // so random_ must start nonzero.
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return random_;
}

bool ResultScreen::DrawAt(GeneralUIBase* widget, int model, const char* bone, const char* text, float scale_x,
                          float scale_y, uint32_t flags) {
  // A missing text or bone draws nothing and returns false, which lets callers pass a null name on
  // unchecked.
  if (text == nullptr || widget->GetBoneMatrix(model, bone) == nullptr) return false;
  // The text follows the animated bone: its position is projected to the screen by the interface
  // camera on each draw. The opacity is shared by all texts.
  const Float4 at = widget->GetBonePosition(model, bone, true);
  Float4 screen{};
  ProjectWithUiCamera(&screen, &at);
  DrawTextBox(text, flags, screen.x, screen.y, 1.0f, 1.0f, 1.0f, text_alpha_, scale_x, scale_y, 0.0f,
              GetCharSpacing(), GetLineSpacing());
  return true;
}

void ResultScreen::DrawRolling(bool rolling) {
  GeneralUIBase* a = &windows_[kWindowA];
  const Float4 scale = a->GetBoneScale(0, "font_00");
  for (int i = 0; i < 5; ++i) {
    char text[kTextBytes];
    FormatNumber(text, i == 0 ? "%9d" : "%3d", stat_ints_[i]);
    if (rolling) {
      for (char* p = text; *p != '\0'; ++p) {
        // Only digits are replaced, so padding and sign stay and the number keeps its width: " 42"
        // may show as " 73" but never as three digits.
        if (*p >= '0' && *p <= '9') *p = static_cast<char>('0' + NextRandom() % 10);
      }
    }
    char bone[16];
    std::snprintf(bone, sizeof bone, "font_%02d", i);
    DrawAt(a, 0, bone, text, scale.x, scale.y, kLeft);
  }
}

// Starts at first_medal_shown_ and stops when the list is full, so further changed medals are not
// shown. The return value says how much of out is filled.
int ResultScreen::ListShownMedals(int (&out)[kShownMedals]) const {
  int n = 0;
  for (int i = first_medal_shown_; i < kMedals && n < kShownMedals; ++i) {
    if (i >= 0 && medal_changes_[i] != -1) out[n++] = i;
  }
  return n;
}

void ResultScreen::DrawMedals() {
  GeneralUIBase* a = &windows_[kWindowA];
  const Float4 scale = a->GetBoneScale(0, "font_00");
  int shown[kShownMedals];
  const int n = ListShownMedals(shown);
  for (int k = 0; k < n; ++k) {
    const int i = shown[k];
    char name_bone[16], count_bone[16];
    std::snprintf(name_bone, sizeof name_bone, "font_%02d", 5 + 2 * k);
    std::snprintf(count_bone, sizeof count_bone, "font_%02d", 6 + 2 * k);
    const char* name = GetLabelText(kTextMedal, "MEDAL_ENEMY_NAME", i);
    float scale_x = scale.x;
    if (name != nullptr) {
      float widths[kMaxTextLines];
      MeasureText(name, widths, nullptr, scale_x, scale.y);
      // A name too wide is squeezed in x only: at twice the permitted width its scale is halved.
      // Only the first line is measured.
      if (widths[0] > kMedalTextWidth && widths[0] > 0.0f) scale_x *= kMedalTextWidth / widths[0];
    }
    DrawAt(a, 0, name_bone, name, scale_x, scale.y, kLeft);
    char count[kTextBytes];
    FormatNumber(count, "%3d", medal_changes_[i]);
    char line[2 * kTextBytes + 64];
    const char* unit = GetGameText("RESULT", 0);
    std::snprintf(line, sizeof line, "%s%s", count, unit != nullptr ? unit : "");
    DrawAt(a, 0, count_bone, line, scale.x, scale.y, kLeft);
  }
}

void ResultScreen::DrawExperience() {
  for (int m = 0; m < Members(); ++m) {
    char text[kTextBytes];
    // Form 0 stands for both, since both forms gain the same. It is drawn on the member's first
    // banner, 2 * m.
    FormatNumber(text, "+%d", shown_exp_[m][0]);
    const Float4 scale = banner_.GetBoneScale(2 * m, "font_00");
    DrawAt(&banner_, 2 * m, "font_00", text, scale.x, scale.y, kCentred);
  }
}

void ResultScreen::DrawTexts() {
  SelectFont(0);
  switch (text_kind_.load()) {
    case kTextRolling:
      DrawRolling(true);
      // The digits settle when the fade-in completes. The kind is changed while drawing, so this
      // draw still rolls and the next one shows the true values and the medals.
      if (text_alpha_ >= 1.0f) text_kind_.store(kTextFinal);
      break;
    case kTextFinal:
      DrawRolling(false);
      DrawMedals();
      break;
    case kTextExperience:
      DrawExperience();
      break;
    default:
      break;
  }
}

void ResultScreen::DrawBanners() {
  for (int m = 0; m < Members(); ++m) {
    const bool swapped = ids_[m] < 8 && IsPartyMemberSecondForm(m);
    for (int f = 0; f < (has_second_[m] != 0 ? 2 : 1); ++f) {
      const int k = 2 * m + f;
      if (!banner_.IsVisible(k) || !HasModel(&banner_, k)) continue;
      // The form in use comes first: with the second form active, banner 0 takes picture 1 and
      // banner 1 takes picture 0. The level below is looked up by the same index.
      const int frame = swapped ? 1 - f : f;
      struct Put {
        int slot;
        TextureRecord* old;
        bool put;
      } puts[5] = {};
      int n = 0;
      // Swaps a record in for this one draw and remembers the old one. A missing source or frame
      // leaves the slot alone. puts has room for five, the banner plus four digit slots, so a
      // further put needs a larger array.
      auto put = [&](int slot, const CTexture* source, int source_frame) {
        if (source == nullptr || source_frame < 0 || source_frame >= source->GetCount()) return;
        TextureRecord* old = banner_.CopyTexture(k, slot, source, source_frame);
        if (old != nullptr) puts[n++] = Put{slot, old, true};
      };
      put(kBannerSlot, &banners_[m], frame);
      if (f == 0) {
        // Two digit slots allow 0 to 99: level 37 puts frames 3 and 7, and anything above 99 shows
        // as 99.
        const int level = std::clamp(shown_level_[m][frame], 0, 99);
        put(kTensSlot, &digits_, level / 10);
        put(kOnesSlot, &digits_, level % 10);
        put(kMarkSlots[0], &digits_, kMarkFrames[0]);
        put(kMarkSlots[1], &digits_, kMarkFrames[1]);
      }
      banner_.DrawModel(k);
      // Restored last first: a slot put twice gets its first record back.
      for (int p = n - 1; p >= 0; --p) banner_.SetTexture(k, puts[p].slot, puts[p].old);
    }
  }
}

// The background has a flag of its own, so it can be seen without the windows. The order is the
// stacking: texts over windows and banners, the pair panel over those, and the prompt on top.
void ResultScreen::Draw() {
  if (bg_shown_.load() != 0) bg_.Draw();
  if (windows_shown_.load() == 0) return;
  for (GeneralUI<1, 4>& w : windows_) w.Draw();
  DrawBanners();
  DrawTexts();
  panel_.Draw();
  prompt_.Draw();
}
