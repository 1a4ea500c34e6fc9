/*
 * Records the stage's frame passes instead of running them, so a test can run a frame, take the
 * log and compare the order of the calls. Passes append a fixed name to one log, while enemy slots
 * go to a list of their own. One mutex guards the log, the slots and the two thread ids; the
 * picture answer and the draw hook are atomics. LogStage opens the same log to other code, which
 * keeps its entries in order with the passes.
 */
#include "app/fake_stage_frame.h"

#include <atomic>
#include <mutex>

#include "effect/eff3d_ctrl.h"
#include "effect/fx3_ctrl.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/items/item_ctrl.h"
#include "stage/party/player_manager.h"
#include "stage/sequence/stage_event_sequence.h"

namespace {

// Not recursive: code that holds it must let go before it calls Log, which locks it again.
std::mutex g_lock;
std::vector<std::string> g_log;
std::vector<int> g_slots;
std::thread::id g_animate_thread;
std::thread::id g_party_thread;
std::atomic<bool> g_picture{false};
std::atomic<void (*)()> g_display_draw{nullptr};

void Log(const char* entry) {
  const std::lock_guard<std::mutex> hold(g_lock);
  g_log.emplace_back(entry);
}

}  // namespace

namespace qv::test {

std::vector<std::string> TakeStageLog() {
  const std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> out;
  // Swapping under the lock hands over the entries and empties the log in one step, so an entry
  // from another thread lands either in this take or in the next, never in both.
  out.swap(g_log);
  return out;
}

std::vector<int> TakeAnimatedSlots() {
  const std::lock_guard<std::mutex> hold(g_lock);
  std::vector<int> out;
  out.swap(g_slots);
  return out;
}

// Holds the thread of the latest AnimateSlot call only. Taking the slots does not clear it, and
// before the first call it is the default id, which stands for no thread.
std::thread::id LastAnimateThread() {
  const std::lock_guard<std::mutex> hold(g_lock);
  return g_animate_thread;
}

std::thread::id LastPartyMotionThread() {
  const std::lock_guard<std::mutex> hold(g_lock);
  return g_party_thread;
}

void LogStage(const std::string& entry) { Log(entry.c_str()); }

void SetFakePictureShown(bool shown) { g_picture.store(shown); }
// The hook stays set until it is replaced, so a test that sets one has to pass null when it is
// done.
void SetFakeDisplayDraw(void (*draw)()) { g_display_draw.store(draw); }

}  // namespace qv::test

namespace ActUiCtrl {
void Step() { Log("ui.step"); }
void Update() { Log("ui.update"); }
void Draw() {
  Log("ui.draw");
  // One load serves both the null check and the call, so a change from another thread cannot slip
  // in between. Log has already released the lock, so the hook may add entries itself.
  if (void (*draw)() = g_display_draw.load()) draw();
}
}  // namespace ActUiCtrl

void PlayerManager::UpdateMotions(float) {
  {
    // The inner scope ends the lock before Log takes the same mutex; without it the call would
    // deadlock.
    const std::lock_guard<std::mutex> hold(g_lock);
    g_party_thread = std::this_thread::get_id();
  }
  Log("party.motions");
}
void PlayerManager::UpdateSkeletons() { Log("party.skeletons"); }
void PlayerManager::PostMotion() { Log("party.post-motion"); }
void PlayerManager::UpdateFrame() { Log("party.frame"); }
void PlayerManager::LateUpdate() { Log("party.late"); }

void EnemyManager::AnimateSlot(int slot, float) {
  const std::lock_guard<std::mutex> hold(g_lock);
  g_slots.push_back(slot);
  g_animate_thread = std::this_thread::get_id();
}
void EnemyManager::UpdateSkeletons() { Log("enemies.skeletons"); }
void EnemyManager::FinishSkeletons() { Log("enemies.finish-skeletons"); }
void EnemyManager::Update(float) { Log("enemies.update"); }
void EnemyManager::AddMapMarkers() { Log("enemies.markers"); }
void EnemyManager::DrawGauges(const Matrix44&, const Matrix44&) { Log("enemies.gauges"); }

// Only a step of exactly 1 gets the longer entry: 1.0f logs "events.update 1", 0.5f logs
// "events.update".
void CEventCtrl::Update(float dt) { Log(dt == 1.0f ? "events.update 1" : "events.update"); }
void CEventCtrl::Draw() { Log("events.draw"); }

void CItemCtrl::Update(float) { Log("items.update"); }
void CFieldObjectCtrl::Update(float) { Log("objects.update"); }

void StageEventSequence::UpdateSlotMotions(float) { Log("sequence.motions"); }
void StageEventSequence::UpdateSlotSkeletons() { Log("sequence.skeletons"); }
void StageEventSequence::UpdateSlots() { Log("sequence.slots"); }
int StageEventSequence::DrawStep() {
  Log("sequence.draw-step");
  return -1;
}
bool StageEventSequence::IsPictureShown() const { return g_picture.load(); }
bool StageEventSequence::DrawPicture() {
  Log("sequence.picture");
  return false;
}
void StageEventSequence::DrawCaption() { Log("sequence.caption"); }

void CFieldCtrl::PostUpdateAll() {
  Log("field.post-update");
  // The base pass still runs, after the entry, so whatever it logs follows "field.post-update".
  CCasts::PostUpdateAll();
}
void CFieldCtrl::DrawMain(const Matrix44&, const Matrix44&) { Log("field.draw-main"); }
void CFieldCtrl::DrawTranslucent(const Matrix44&, const Matrix44&) { Log("field.draw-translucent"); }

void CFx3Ctrl::Update(CCamera*) {
  Log("fx.update");
  // This pass does more than record: it runs StopAll on every call.
  StopAll(true);
}
void CFx3Ctrl::PrepareFrame(bool advance) { Log(advance ? "fx.prepare advance" : "fx.prepare hold"); }
void CFx3Ctrl::DrawMain() { Log("fx.draw-main"); }
void CFx3Ctrl::DrawSecond() { Log("fx.draw-second"); }
// The record counts as loaded; nothing is read, so nothing is queued.
bool CFx3Ctrl::LoadPack(CTask*, int index) {
  // Logged before the range check, so a rejected index shows up too. The answer is false either
  // way; only a valid index, from 0 to kPackRecords - 1, has its record's state set.
  Log("fx.load-pack");
  if (index < 0 || index >= kPackRecords) return false;
  GetEffectPackStore()->records[static_cast<size_t>(index)].state = 2;
  return false;
}

void CEff3DCtrl_New::UpdateAll(float) { Log("eff3d.update"); }
void CEff3DCtrl_New::PostUpdateAll() { Log("eff3d.post-update"); }
void CEff3DCtrl_New::DrawAll() { Log("eff3d.draw"); }
