// The sequence player's run: the commands, the waits, the skip, and what
// entering and leaving a scene take from the stage and give back.
#include <cstdio>

#include "cast/effect_request.h"
#include "cast/game_speed.h"
#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/data/chara_resources.h"
#include "chara/playable/playable_character.h"
#include "chara/stage_services.h"
#include "effect/eff3d_ctrl.h"
#include "effect/fx3_ctrl.h"
#include "graphics/cat_objects.h"
#include "graphics/screen/screen_fade.h"
#include "sound/sound_front.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice.h"
#include "stage/ai/enemy.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/party/player_manager.h"
#include "stage/sequence/caption_strip.h"
#include "stage/sequence/stage_event_sequence.h"
#include "stage/stage_hooks.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {
// Each controller is checked by itself, so a missing one does not keep the other from being paused
// or resumed.
void PauseEffects(bool pause) {
  CFx3Ctrl* fx = GetFx3Ctrl();
  CEff3DCtrl_New* models = GetEff3DCtrl();
  if (pause) {
    if (fx != nullptr) {
      fx->PauseAll();
      fx->HideAndPauseAll();
    }
    if (models != nullptr) models->PauseAll();
  } else {
    if (fx != nullptr) {
      fx->ResumeAll();
      fx->ShowAndResumeAll();
    }
    if (models != nullptr) models->ResumeAll();
  }
}

// Gives null for an empty slot as well as for a character that is not playable, so callers need
// only one test.
CPlayableCharacter* Playable(CCharacter* c) { return dynamic_cast<CPlayableCharacter*>(c); }

void Place(CCharacter* c, const Float4& position, const Float4& rotation) {
  c->SetPosition(position);
  c->SetRotation(rotation);
}

// The recorded camera motions the lists name, by their hashes.
const char* CameraMotionName(uint32_t hash) {
  for (const char* name : {"CLEAR_CAM_2P", "CLEAR_CAM_2P_G"})
    if (HashName(name) == hash) return name;
  return nullptr;
}

void TraceWait(const StageEventCommand& c) {
  char line[64];
  std::snprintf(line, sizeof line, "sequence wait %d %d", c.p[0], c.p[1]);
  StageTraceLine(line);
}
}  // namespace

void FadeInFromCoveringFade() {
  const ScreenFadeState& fade = GetScreenFadeState();
  // With alpha at 0 or below nothing covers the screen, and starting a fade-in would flash the
  // colour over it.
  if (fade.alpha <= 0.0f) return;
  // Scales a 0..1 channel to a byte, cutting off the fraction: 0.5 gives 127.5, stored as 127. Red
  // 1, green 0.5 and blue 0 pack to 0xFF7F00FF, the low byte being a full alpha.
  auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f) & 0xFFu; };
  const uint32_t colour = (byte(fade.r) << 24) | (byte(fade.g) << 16) | (byte(fade.b) << 8) | 0xFFu;
  StartScreenFadeInColor(15.0f, colour, 1.0f);
}

// An unknown name leaves the row chosen before in place. Only row_ changes here: next_ and state_
// keep their values, so a fresh run depends on Reset having been called.
bool StageEventSequence::Select(uint32_t name) {
  const StageEventSequenceDef* row = FindStageEventSequenceRow(name);
  if (row == nullptr) return false;
  row_ = row;
  // The trace names the scene chosen.
  static constexpr const char* kNames[kStageEventSequenceRows] = {
      "demo_cosbreak00",     "demo_cosbreak01", "demo_clear_single", "demo_clear_double",
      "demo_clear_double_g", "BossEvent1",      "BossEvent2"};
  char line[64];
  std::snprintf(line, sizeof line, "sequence %s", kNames[row - GetStageEventSequenceTable()]);
  StageTraceLine(line);
  return true;
}

bool StageEventSequence::IsApplicable(uint32_t name, bool condition) const {
  const StageEventSequenceDef* row = FindStageEventSequenceRow(name);
  if (row == nullptr) return false;
  // A mode 1 row with condition false is refused and a mode 2 row accepted; a mode outside 0..2 is
  // never applicable.
  return row->mode == 0 || (row->mode == 1 && condition) || (row->mode == 2 && !condition);
}

bool StageEventSequence::HasRowWithMode(uint32_t name, int mode) const {
  const StageEventSequenceDef* row = FindStageEventSequenceRow(name);
  return row != nullptr && row->mode == mode;
}

void StageEventSequence::Start() { state_ = kStarting; }

bool StageEventSequence::IsFinished() const { return state_ == kDone; }

// Runs as many commands as it can in one call. A wait command sets kWaiting, which ends the loop,
// and later calls only poll the wait until it is over.
void StageEventSequence::Step() {
  if (row_ == nullptr) return;
  if (state_ == kWaiting) {
    // The call that sees the wait end runs no command; the list goes on with the next Step.
    if (WaitDone()) {
      state_ = kRunning;
      waiting_ = nullptr;
    }
    return;
  }
  if (state_ != kRunning) return;
  while (next_ < row_->count && state_ == kRunning) {
    Execute(row_->commands[next_]);
    // The index moves on after a wait command too, so the list resumes behind it instead of
    // waiting again.
    ++next_;
  }
  // When the last command is a wait, the state is still kWaiting here, so the scene is not done
  // yet. Once the wait ends, the next Step finds no command left and sets kDone.
  if (next_ >= row_->count && state_ == kRunning) state_ = kDone;
}

bool StageEventSequence::WaitDone() {
  if (waiting_ == nullptr) return true;
  // The first word picks what is waited for: 0 time, 1 the screen fade, 2 the recorded camera
  // motion.
  switch (waiting_->p[0]) {
    case 0:
      // The time counts down by scaled frame time, beginning with the Step after the command. At
      // 1.0 per frame a wait of 30 ends on the 30th check.
      wait_time_ -= GetScaledFrameTime();
      return wait_time_ <= 0.0f;
    case 1:
      return IsScreenFadeIdle();
    case 2: {
      const CharaCameraServices& camera = GetCharaCameraServices();
      // Without a camera manager or the stream query the wait counts as over, so the scene cannot
      // hang on a camera that is not there.
      return context_.camera_manager == nullptr || camera.is_stream_mode == nullptr ||
             !camera.is_stream_mode(context_.camera_manager);
    }
    default:
      return false;
  }
}

bool StageEventSequence::Skip() {
  if (row_ == nullptr) return false;
  int start = -1;
  int end = -1;
  // Commands of type 25 mark the skip range: a first word of 0 is its start, 1 its end. Execute
  // does nothing for them. If a list held several of a kind, the last would count.
  for (int i = 0; i < row_->count; ++i) {
    const StageEventCommand& c = row_->commands[i];
    if (c.type != 25) continue;
    if (c.p[0] == 0) start = i;
    if (c.p[0] == 1) end = i;
  }
  // Both ends belong to the range. With markers at 4 and 20, next_ from 4 to 20 jumps to 20 and 21
  // is refused. While waiting, next_ is already one past the wait, so a wait at 3 can be skipped
  // as well.
  if (start < 0 || end < 0 || next_ < start || next_ > end) return false;
  // A wait in progress is dropped; otherwise Step would go on polling it after the jump.
  state_ = kRunning;
  waiting_ = nullptr;
  // The commands jumped over are not executed at all, so whatever the scene needs in the end, such
  // as final placements, must come after the end marker.
  next_ = end;
  // A camera motion started before the jump would otherwise keep playing over the commands after
  // it.
  const CharaCameraServices& camera = GetCharaCameraServices();
  if (context_.camera_manager != nullptr && camera.is_stream_mode != nullptr &&
      camera.is_stream_mode(context_.camera_manager) && camera.clear_stream != nullptr)
    camera.clear_stream(context_.camera_manager);
  StageTraceLine("sequence skip");
  return true;
}

// Looks for a place in the stage's events and moves the slot's character there. Modes 0 and 1 are
// passed on as the event kind, mode 2 searches from where the character stands now, and any other
// mode goes straight to the start event.
void StageEventSequence::PlaceAt(int slot, int mode, bool snap) {
  CCharacter* c = GetSlot(slot);
  if (c == nullptr) return;
  Float4 position{0, 0, 0, 1};
  Float4 rotation{};
  bool found = false;
  if (context_.events != nullptr) {
    if (mode == 0 || mode == 1) {
      found = context_.events->FindEventTransform(mode, -1, &position, &rotation);
    } else if (mode == 2) {
      Float4 here{0, 0, 0, 1};
      c->GetPosition(&here);
      found = context_.events->FindCosBreakTransform(here, &position, &rotation);
    }
    // The start event is the fallback for each mode whose own search found nothing.
    if (!found) found = context_.events->FindEventTransform(kEventStart, -1, &position, &rotation);
  }
  // With no event found the character stays where it is, rather than going to the origin held in
  // the defaults.
  if (!found) return;
  if (snap && context_.field != nullptr) {
    // Where the field has no ground the height stays as the event put it.
    const float ground = context_.field->GetGroundHeight(position, nullptr, true);
    if (ground != kNoGround) position.y = ground;
  }
  Place(c, position, rotation);
}

void StageEventSequence::Execute(const StageEventCommand& c) {
  const int32_t* p = c.p;
  // These types use their first word for something other than a slot, or not at all, so no
  // character is looked up for them. For type 28 the word holds the bits of a float.
  CCharacter* slot =
      (c.type == 3 || c.type == 10 || c.type == 11 || c.type == 13 || c.type == 14 || c.type == 16 ||
       c.type == 19 || c.type == 20 || c.type == 22 || c.type == 26 || c.type == 28 || c.type == 29)
          ? nullptr
          : GetSlot(p[0]);
  switch (c.type) {
    case 3: {
      if (c.cue == nullptr) break;
      PlayVoiceCueByName(GetActSeBankName(), c.cue, nullptr);
      // Only voice language 1 also asks for a caption, found by the cue's id; in the others the
      // voice plays alone.
      if (GetVoiceLanguage() == 1) {
        const CueId id = FindCueIdInBank(GetActSeBankName(), c.cue);
        GetCaptionStrip()->Request(0, static_cast<int32_t>(id), 416.0f, false);
      }
      break;
    }
    case 8:
      PlaceAt(p[0], p[1], (p[2] & 0xFF) == 1);
      break;
    case 9:
      // F counts words from 1 while p counts from 0: F(2) to F(4) are p[1] to p[3], the position,
      // and F(5) is p[4], the turn about the y axis.
      if (slot != nullptr)
        Place(slot, Float4{c.F(2), c.F(3), c.F(4), 1.0f}, Float4{0.0f, c.F(5), 0.0f, 0.0f});
      break;
    case 10:
      picture_shown_ = p[0] == 1 ? 1 : 0;
      break;
    case 11: {
      EffectPlayRequest request;
      request.Reset();
      request.effect_id = p[0];
      request.position = Float4{c.F(2), c.F(3), c.F(4), 1.0f};
      request.follow_time_scale = 0;
      // The group key is what command 14 stops by, so an effect that must end with it needs this
      // flag set to 1. Command 12 sets the key on all its effects.
      if ((p[4] & 0xFF) == 1)
        request.group_key = static_cast<int32_t>(GetStageSequenceHashes().proc_demoeffect);
      if (CFx3Ctrl* fx = GetFx3Ctrl()) fx->Play(request);
      break;
    }
    case 12: {
      if (slot == nullptr) break;
      EffectPlayRequest request;
      InitCastEffectRequest(&request, slot);
      request.effect_id = p[1];
      request.model_entry = slot->GetBodyModelIndex();
      const int bone = slot->FindBodyBone(static_cast<uint32_t>(p[2]));
      // A bone the body does not have falls back to bone 0, so the effect still plays.
      request.bone = bone < 0 ? 0 : bone;
      request.group_key = static_cast<int32_t>(GetStageSequenceHashes().proc_demoeffect);
      if (CFx3Ctrl* fx = GetFx3Ctrl()) fx->Play(request);
      break;
    }
    case 13:
      // Enter has paused the effects already; a first word of 1 resumes them, any other pauses
      // them again.
      PauseEffects(p[0] != 1);
      break;
    case 14:
      if (CFx3Ctrl* fx = GetFx3Ctrl())
        fx->StopGroup(static_cast<int32_t>(GetStageSequenceHashes().proc_demoeffect), false);
      break;
    case 15:
      if (CPlayableCharacter* pc = Playable(slot)) pc->BindEffectTextureSlot4();
      break;
    case 16:
      StageCostumeBreakPicture(p[0] == 1 ? context_.picture : nullptr);
      break;
    case 17:
      if (slot != nullptr) slot->StartAction(p[1], p[2], context_.camera_manager, 0, false);
      break;
    case 18:
      if (CPlayableCharacter* pc = Playable(slot)) pc->SelectFacial(p[1]);
      break;
    case 19: {
      const int which = p[0] & 0xFFFF;
      if (which == 0) {
        if (slots_[0] != nullptr) slots_[0]->BeginScriptedMove();
      } else if (which == 1) {
        // Slot 1 is filled with the current partner, replacing what SetSlot put there; without a
        // partner it becomes empty. Slot 0 is used as it was set.
        slots_[1] = PlayerManager::GetPartnerCharacter();
        if (slots_[1] != nullptr) slots_[1]->BeginScriptedMove();
      }
      break;
    }
    case 20: {
      if (context_.enemies == nullptr) break;
      EnemySpawnRecord record;
      record.character_id = p[0];
      record.resource = FindCharaResource(static_cast<uint32_t>(p[0]));
      record.events = context_.events;
      CCharacter* enemy = context_.enemies->Spawn(&record);
      // The slot takes the result even when the spawn fails, so later commands for slot 2 then
      // find null and do nothing.
      slots_[2] = enemy;
      // Enter prepared only the characters in the slots at that time, so the new enemy has to be
      // quieted and exempted from slow motion here.
      if (enemy != nullptr) {
        enemy->StopEffectsAndSounds(true);
        enemy->StopAction();
        enemy->SetIgnoresSlowMotion(1);
        enemy->ReturnToIdle();
      }
      break;
    }
    case 21:
      if (slot != nullptr) slot->SetVisible(false);
      break;
    case 22:
      // Keeps a pointer into the row's command list, which WaitDone reads on later frames; the
      // list must therefore outlive the wait.
      waiting_ = &c;
      if (p[0] == 0) wait_time_ = static_cast<float>(p[1]);
      state_ = kWaiting;
      TraceWait(c);
      break;
    case 26:
      StageCameraSetEnabled(context_.camera_manager, p[0] != 0);
      break;
    case 27: {
      const char* name = CameraMotionName(static_cast<uint32_t>(p[1]));
      // The camera motion of that name in the resident action package.
      const CatAssetInfo* act = StageActSlot();
      // A missing name or package leaves the motion null, and the command passes without a camera
      // stream.
      CRcm* motion = name != nullptr && act != nullptr
                         ? GetCatCameraMotionObject(act, FindCatEntryIndex(act, name, 0, kCatCameraMotion))
                         : nullptr;
      const CharaCameraServices& camera = GetCharaCameraServices();
      if (motion != nullptr && context_.camera_manager != nullptr && camera.start_stream != nullptr)
        camera.start_stream(context_.camera_manager, motion, GetSlot(p[0]), 1, 0.0f, -1.0f, false);
      break;
    }
    case 28: {
      const uint32_t colour = static_cast<uint32_t>(p[1]);
      // A low byte other than 0 fades in and 0 fades out; the duration is the first word read as a
      // float.
      if ((p[2] & 0xFF) != 0) {
        StartScreenFadeInColor(c.F(1), colour, 1.0f);
      } else {
        StartScreenFadeOutColor(c.F(1), colour, 1.0f);
      }
      break;
    }
    case 29:
      PlayerManager::PlayLeadStartLine();
      break;
    case 24:
      if (CPlayableCharacter* pc = Playable(slot)) pc->SetSecondDraw(p[1] == 1);
      break;
    default:
      // The others mark places in the list.
      break;
  }
}

// Called once by DrawStep, before any command. It stops what the characters were doing, then
// freezes the display and effects around them.
void StageEventSequence::Enter() {
  for (CCharacter* c : slots_) {
    if (c == nullptr) continue;
    c->StopEffectsAndSounds(true);
    c->StopAction();
    c->SetVisible(true);
    c->SetIgnoresSlowMotion(1);
    Float4 position{0, 0, 0, 1};
    Float4 rotation{};
    c->GetPosition(&position);
    c->GetRotation(&rotation);
    Place(c, position, rotation);
    c->ClearHitStop(false);
    c->StartIdle();
  }
  StageDisplayMode(1);
  PauseEffects(true);
  CancelSlowMotion();
  ClearSlowMotionExempts();
  SetEnemyVoiceMute(true);
  // Only rows that do not restore the stage reset the enemy counts; a restoring row leaves them
  // for the play that goes on.
  if (row_ != nullptr && row_->restore == 0 && context_.enemies != nullptr) context_.enemies->ResetCounts();
  FadeInFromCoveringFade();
  StageCameraSetEnabled(context_.camera_manager, true);
}

void StageEventSequence::Leave() {
  // A row with restore 0 skips this block, so its display mode, paused effects and slow-motion
  // exemptions stay as the scene left them.
  if (row_ != nullptr && row_->restore == 1) {
    for (CCharacter* c : slots_) {
      if (c == nullptr) continue;
      c->SetIgnoresSlowMotion(0);
      CPlayableCharacter* pc = Playable(c);
      if (pc != nullptr) pc->SetSecondDraw(true);
      c->ReturnToIdle();
      if (pc != nullptr) pc->SelectFacial(0);
    }
    const CharaCameraServices& camera = GetCharaCameraServices();
    if (context_.camera_manager != nullptr) {
      if (camera.choose_mode != nullptr) camera.choose_mode(context_.camera_manager, false);
      StageCameraSetEnabled(context_.camera_manager, true);
    }
    StageDisplayMode(0);
    PauseEffects(false);
    StageCameraSetEnabled(context_.camera_manager, true);
  }
  FadeInFromCoveringFade();
  // Comes last because the steps above still need the slots and the row.
  Reset();
}
