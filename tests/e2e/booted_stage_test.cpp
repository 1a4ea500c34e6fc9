// A stage started in the booted program as its --stage option starts it:
// the fixture runs frames until the title, starts the stage of a QUEST row
// and then reads the stage's state frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "app/test_stage.h"
#include "chara/camera_services.h"
#include "chara/playable/playable_character.h"
#include "chara/playable/story_playable.h"
#include "flow/game_flow.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "graphics/device/device.h"
#include "graphics/device/project_to_screen.h"
#include "input/input_pad.h"
#include "platform/window/scripted_input.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/damage_numbers.h"
#include "stage/hud/pause_menu.h"
#include "stage/hud/result_screen.h"
#include "stage/items/item_ctrl.h"
#include "stage/party/player_manager.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_world.h"
#include "support/booted_game.h"
#include "support/hud_package_writer.h"
#include "support/result_screen_writer.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/task.h"

namespace {

using qv::test::BootedGame;

// Frames until the stage's main step is `step`, tapping the decide key
// every 20 frames as a player confirms the stage's loading screen; -1 when
// it is not reached within `limit` frames.
int FramesUntilMainStep(BootedGame& game, qv::platform::ScriptedInputSource& source, int step, int limit) {
  int32_t keys[kKeySlotCount] = {};
  EXPECT_TRUE(GetActionKeys(10, keys));  // decide
  for (int i = 0; i < limit; ++i) {
    if (ActionScene::GetMainStep() == step) return i;
    if (i % 20 == 0) source.PressKey(keys[0]);
    if (i % 20 == 3) source.ReleaseKey(keys[0]);
    if (!game.RunFrame()) return -1;
  }
  return -1;
}

struct ScriptedKeys {
  ScriptedKeys() { qv::platform::SetInputSourceForTesting(&source); }
  ~ScriptedKeys() { qv::platform::SetInputSourceForTesting(nullptr); }
  qv::platform::ScriptedInputSource source;
};

TEST(BootedStageTest, TheFirstQuestRowsStageLoadsAndPlaysAfterTheTitle) {
  ScriptedKeys keys;
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot({.stage = 0}));
  EXPECT_EQ(ActionScene::GetMainStep(), -1);
  ASSERT_NO_FATAL_FAILURE(game.StartStage(0));
  // Set up as the story flow sets it up.
  EXPECT_EQ(GetGameMode(), kGameModeStory);
  EXPECT_EQ(GetCurrentMissionId(), 0);
  EXPECT_EQ(GetPartySize(), 1);
  EXPECT_EQ(GetPartyMemberId(0), 0);
  // The load behind the loading screen ends in play (main step 4), which
  // goes on frame after frame, alone: the title has ended.
  ASSERT_GE(FramesUntilMainStep(game, keys.source, 4, 1200), 0) << "main step " << ActionScene::GetMainStep();
  EXPECT_EQ(TaskGetChild(GetModeTask())->next.sibling.load(), nullptr);
  // No game state has set an outcome yet: the program's first stage reads 3.
  EXPECT_EQ(ActionScene::GetOutcome(), 3);
  game.RunFrames(30);
  EXPECT_EQ(ActionScene::GetMainStep(), 4);
  EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kRunning);
}

// One tap a few frames long towards declining the continue prompt while it
// waits: right onto "no", then decide.
void TapTowardsDeclining(qv::platform::ScriptedInputSource& source, int* held, int32_t* held_key) {
  if (*held > 0) {
    if (--*held == 0) source.ReleaseKey(*held_key);
    return;
  }
  const CContinuePrompt* prompt = ActUiCtrl::GetContinuePrompt();
  if (ActUiCtrl::GetState() != 2 || prompt == nullptr || prompt->IsDone()) return;
  int32_t decide[kKeySlotCount] = {};
  EXPECT_TRUE(GetActionKeys(10, decide));
  *held_key = prompt->GetCursor() == 0 ? qv::platform::kKeyRight : decide[0];
  source.PressKey(*held_key);
  *held = 3;
}

// Bytes held in the named area's first buffer; 0 when the area is gone.
int32_t AreaHeld(const char* name) {
  const GameMemArea* a = GetGameMem()->AreaAt(GetGameMem()->FindAreaIndex(name));
  return a != nullptr ? a->kind1.reserved : 0;
}

constexpr const char* kItemAreas[] = {"ITEM_MTX_MEM", "ITEM_OBJ_MEM", "ITEM_COM_RESOURCE"};

// Once play has started the party's only member is downed: play ends in a
// game over. Outside the first mission the player declines the continue
// prompt and the stage leaves lost; in the first mission it restarts at once.
// A key lies out of the lead's reach meanwhile: the restart clears it and
// keeps the item pool and its areas; leaving releases them.
TEST(BootedStageTest, AGameOverLeavesLostOrRestartsTheFirstMission) {
  struct Case {
    int row;
    bool ends;
  };
  const Case cases[] = {{52, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ScriptedKeys keys;
    BootedGame game;
    ASSERT_NO_FATAL_FAILURE(game.Boot({.stage = c.row}));
    ASSERT_NO_FATAL_FAILURE(game.StartStage(c.row));
    ASSERT_GE(FramesUntilMainStep(game, keys.source, 4, 1200), 0);
    std::vector<int> states;
    bool restarted = false;
    bool downed = false;
    int held = 0;
    int32_t held_key = 0;
    for (int i = 0; i < 1200 && GetTestStageStatus() == TestStageStatus::kRunning; ++i) {
      const int state = ActionScene::GetGameState();
      CStoryPlayable* lead = PlayerManager::GetLeadCharacter();
      if (!downed && ActionScene::GetMainStep() == 4 && state == 1 && lead != nullptr) {
        StageWorld& w = GetStageWorld();
        ASSERT_GE(
            w.items.Spawn(kItemKindKey, {0.0f, 0.0f, 0.0f, 1.0f}, true, false, false, false, nullptr, 0), 0);
        EXPECT_EQ(w.items.GetCount(), 1);
        for (const char* area : kItemAreas) EXPECT_GT(AreaHeld(area), 0) << area;
        lead->SetHp(0.0f);
        lead->bDefeatedMark = 1;
        downed = true;
      }
      if (ActionScene::GetMainStep() == 4 && (states.empty() || states.back() != state))
        states.push_back(state);
      if (ActionScene::GetMainStep() == ActionScene::kMainRestart) restarted = true;
      TapTowardsDeclining(keys.source, &held, &held_key);
      ASSERT_TRUE(game.RunFrame());
    }
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4), (std::vector<int>{0, 1, 10, 3}));
    StageWorld& w = GetStageWorld();
    if (c.ends) {
      EXPECT_EQ(states.size(), 4u);
      EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kEnded);
      EXPECT_EQ(GetTestStageOutcome(), kStageLost);
      EXPECT_FALSE(restarted);
      // The stage's release has run once the scene is gone.
      for (int i = 0; i < 300 && ActionScene::GetMainStep() != -1; ++i) ASSERT_TRUE(game.RunFrame());
      EXPECT_EQ(ActionScene::GetMainStep(), -1);
      EXPECT_EQ(w.items.GetItem(0), nullptr);
      EXPECT_EQ(w.items.GetCount(), 0);
      for (const char* area : kItemAreas) EXPECT_EQ(AreaHeld(area), 0) << area;
    } else {
      EXPECT_TRUE(restarted);
      EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kRunning);
      EXPECT_EQ(w.items.GetCount(), 0);
      EXPECT_NE(w.items.GetItem(0), nullptr);
      for (const char* area : kItemAreas) EXPECT_GT(AreaHeld(area), 0) << area;
    }
  }
}

TEST(BootedStageTest, AMissingQuestRowStartsNoStage) {
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot({.stage = 4000}));
  for (int i = 0; i < 1200 && GetTestStageStatus() == TestStageStatus::kArmed; ++i)
    ASSERT_TRUE(game.RunFrame());
  EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kNoSuchRow);
  game.RunFrames(10);
  EXPECT_EQ(ActionScene::GetMainStep(), -1);
}

// The presented frame's pixels, row by row from the top; false when it
// cannot be read.
bool ReadPresented(std::vector<uint32_t>* pixels, uint32_t* w, uint32_t* h) {
  qv::gfx::Surface* back = nullptr;
  if (GetDevice()->GetBackBuffer(&back) != qv::gfx::GfxResult::kOk || back == nullptr) return false;
  const bool read = GetDevice()->ReadPixels(back, pixels, w, h) == qv::gfx::GfxResult::kOk;
  back->Release();
  return read;
}

bool Near(uint32_t p, uint32_t argb, int tolerance) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((argb >> shift) & 0xFF)) >
        tolerance)
      return false;
  }
  return true;
}

// Pixels of the presented frame within 24 of the colour in each channel.
int CountPresented(uint32_t argb) {
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  if (!ReadPresented(&pixels, &w, &h)) return -1;
  int n = 0;
  for (uint32_t p : pixels) n += Near(p, argb, 24) ? 1 : 0;
  return n;
}

// Where a colour lies in a frame: its pixels' count, bounds and centre.
struct ColourSpot {
  int count = 0;
  int left = 0, right = -1, top = 0, bottom = -1;
  double x = 0.0, y = 0.0;
};

ColourSpot FindColour(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t argb) {
  ColourSpot s;
  double sx = 0.0, sy = 0.0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!Near(pixels[i], argb, 8)) continue;
    const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
    if (s.count == 0) {
      s.left = s.right = x;
      s.top = s.bottom = y;
    }
    s.left = std::min(s.left, x);
    s.right = std::max(s.right, x);
    s.top = std::min(s.top, y);
    s.bottom = std::max(s.bottom, y);
    sx += x;
    sy += y;
    ++s.count;
  }
  if (s.count > 0) {
    s.x = sx / s.count;
    s.y = sy / s.count;
  }
  return s;
}

// Pixels of the presented frame whose green leads red and blue by 40 or
// more: the test field's ground.
int CountGreenGround() {
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  if (!ReadPresented(&pixels, &w, &h)) return -1;
  int n = 0;
  for (uint32_t p : pixels) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    n += g >= r + 40 && g >= b + 40 ? 1 : 0;
  }
  return n;
}

uint32_t Argb(const qv::test::Rgba& c) {
  return 0xFF000000u | (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | uint32_t{c[2]};
}

// One period of the target frame rate a frame, whatever the machine's load.
uint64_t g_stage_clock = 0;
uint64_t StageClock() { return g_stage_clock; }
struct StageClockGuard {
  StageClockGuard() {
    g_stage_clock = FrameTimeNow();
    SetFrameClockForTesting(&StageClock);
  }
  ~StageClockGuard() { SetFrameClockForTesting(nullptr); }
};

// One frame on the stage clock. The stage may pace at another rate than
// the title: a period of the rate in force each frame.
bool RunStageFrame(BootedGame& game) {
  g_stage_clock += 1000000 / static_cast<uint64_t>(GetTargetFrameRate()) + 1;
  return game.RunFrame();
}

// Runs stage frames (at most 600) until play has begun with an enemy in
// play; null when none came or a frame failed.
CPlayableCharacter* RunUntilEnemyInPlay(BootedGame& game) {
  StageWorld& w = GetStageWorld();
  for (int i = 0; i < 600; ++i) {
    if (ActionScene::GetGameState() == 1) {
      for (int s = 0; s < EnemyManager::kSlots; ++s) {
        if (w.enemies.Slot(s).IsActive()) return w.enemies.Slot(s).GetPlayable();
      }
    }
    if (!RunStageFrame(game)) return nullptr;
  }
  return nullptr;
}

// The stage's enemy "en01" ahead of the lead takes a blow that outweighs
// its life, as a landed attack of the lead leaves it: its defeat scatters
// a medal (its medal bounds give one), which shows in the presented frames
// in the test package's medal colour while it bounces and flies to the
// lead, and is then taken and counted by the stage's item counter.
TEST(BootedStageTest, DefeatingTheEnemyDropsAMedalThatShowsAndIsTaken) {
  ScriptedKeys keys;
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot({.stage = 0}));
  ASSERT_NO_FATAL_FAILURE(game.StartStage(0));
  ASSERT_GE(FramesUntilMainStep(game, keys.source, 4, 1200), 0);
  StageClockGuard clock;
  auto frame = [&] { return RunStageFrame(game); };
  StageWorld& w = GetStageWorld();
  CPlayableCharacter* enemy = RunUntilEnemyInPlay(game);
  ASSERT_NE(enemy, nullptr) << "no enemy in play";
  // Some frames of play first: no medal colour shows before the defeat.
  const uint32_t medal = qv::test::kTestItemModels[0].colour;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(CountPresented(medal), 0);
  EXPECT_EQ(w.items.GetCount(), 0);
  EXPECT_EQ(w.events.GetItemCount(kItemKindMedal), 0);

  DamageRecord& blow = enemy->damageRecord;
  blow.bPending = 1;
  blow.iReaction = -1;
  blow.pAttacker = PlayerManager::GetLeadCharacterBase();
  blow.fDamage = 10.0f * enemy->GetMaxHp();
  int spawned_at = -1, taken_at = -1, most_shown = 0;
  for (int i = 0; i < 600 && taken_at < 0; ++i) {
    ASSERT_TRUE(frame());
    if (spawned_at < 0 && w.items.GetCount() > 0) spawned_at = i;
    if (spawned_at >= 0) most_shown = std::max(most_shown, CountPresented(medal));
    if (w.events.GetItemCount(kItemKindMedal) > 0) taken_at = i;
  }
  EXPECT_EQ(w.enemies.GetDefeatCount(), 1);
  ASSERT_GE(spawned_at, 0) << "no medal was dropped";
  ASSERT_GE(taken_at, 0) << "the medal was never taken";
  EXPECT_GT(taken_at, spawned_at);
  EXPECT_GE(most_shown, 20) << "the medal never showed in frames " << spawned_at << ".." << taken_at;
  EXPECT_EQ(w.events.GetItemCount(kItemKindMedal), 1);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(w.items.GetCount(), 0);
  EXPECT_EQ(ActionScene::GetMainStep(), 4);
  std::printf("medal dropped %d frames after the blow, taken %d frames later; at most %d pixels shown\n",
              spawned_at, taken_at - spawned_at, most_shown);
}

// The enemy "en01" takes a blow short of its life as a landed attack
// leaves it: the frames presented just after show the blow's number in the
// test package's digit colours, its digits side by side in order, above
// the enemy's feet on the screen; the enemy stays in play.
TEST(BootedStageTest, ABlowOnTheEnemyShowsItsNumberAboveIt) {
  ScriptedKeys keys;
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot({.stage = 0}));
  ASSERT_NO_FATAL_FAILURE(game.StartStage(0));
  ASSERT_GE(FramesUntilMainStep(game, keys.source, 4, 1200), 0);
  StageClockGuard clock;
  auto frame = [&] { return RunStageFrame(game); };
  StageWorld& w = GetStageWorld();
  CPlayableCharacter* enemy = RunUntilEnemyInPlay(game);
  ASSERT_NE(enemy, nullptr) << "no enemy in play";
  // The stage's opening message box lies over the middle of the screen,
  // over the number: the blow comes once it has gone.
  const uint32_t message_box = Argb(qv::test::HudEntryColour(ActUiCtrl::kTexMessage));
  int cleared_at = -1;
  for (int i = 0; i < 600 && cleared_at < 0; ++i) {
    ASSERT_TRUE(frame());
    if (i >= 20 && CountPresented(message_box) == 0) cleared_at = i;
  }
  ASSERT_GE(cleared_at, 0) << "the message box never went";

  // A number under the enemy's life, of two digits far apart in colour.
  constexpr int kTens = 2, kUnits = 7;
  const float amount = 10.0f * kTens + kUnits;
  ASSERT_GT(enemy->GetHp(), amount);
  const uint32_t tens = Argb(qv::test::HudDigitColour(kTens, 0));
  const uint32_t units = Argb(qv::test::HudDigitColour(kUnits, 0));
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ReadPresented(&pixels, &width, &height));
  ASSERT_EQ(pixels.size(), size_t{width} * height);
  EXPECT_EQ(FindColour(pixels, width, tens).count, 0);
  EXPECT_EQ(FindColour(pixels, width, units).count, 0);

  const float hp = enemy->GetHp();
  DamageRecord& blow = enemy->damageRecord;
  blow.bPending = 1;
  blow.iReaction = -1;
  blow.pAttacker = PlayerManager::GetLeadCharacterBase();
  blow.fDamage = amount;
  int shown_at = -1;
  ColourSpot left, right;
  for (int i = 0; i < 10 && shown_at < 0; ++i) {
    ASSERT_TRUE(frame());
    ASSERT_TRUE(ReadPresented(&pixels, &width, &height));
    left = FindColour(pixels, width, tens);
    right = FindColour(pixels, width, units);
    if (left.count > 0 && right.count > 0) shown_at = i;
  }
  ASSERT_GE(shown_at, 0) << "the number never showed";
  EXPECT_FLOAT_EQ(enemy->GetHp(), hp - amount);
  EXPECT_EQ(w.enemies.GetDefeatCount(), 0);
  const int popup = ActUiCtrl::GetDamageNumbers()->FindPopup(enemy);
  ASSERT_GE(popup, 0);
  EXPECT_EQ(ActUiCtrl::GetDamageNumbers()->GetPopup(popup).number, 10 * kTens + kUnits);

  // Whole glyphs, side by side on one line, tens first.
  EXPECT_GE(left.count, 40);
  EXPECT_GE(right.count, 40);
  EXPECT_LT(left.right, right.left);
  EXPECT_LT(right.left - left.right, 8);
  EXPECT_LT(std::abs(left.y - right.y), 2.0);

  // Above the enemy's feet as the scene's camera sees them.
  CCamera* camera = GetCharaCameraServices().current_camera(ActUiCtrl::GetCameraManager(), nullptr, nullptr);
  ASSERT_NE(camera, nullptr);
  Matrix44 view, projection, world;
  camera->GetView(&view);
  camera->GetProjection(&projection);
  Float4 feet{};
  ASSERT_TRUE(enemy->GetPosition(&feet));
  SetTranslationMatrix(&world, feet.x, feet.y, feet.z);
  Float4 at{};
  ProjectToScreen(&at, &world, &view, &projection);
  ASSERT_GT(at.z, 0.0f);
  ASSERT_LT(at.z, 1.0f);
  const double middle_x = 0.5 * (left.left + right.right);
  std::printf(
      "number shown %d frames after the blow at (%.0f, %.0f); enemy's feet at (%.0f, %.0f) on %ux%u\n",
      shown_at, middle_x, left.y, at.x, at.y, width, height);
  EXPECT_LT(std::max(left.bottom, right.bottom), at.y);
  EXPECT_LT(std::abs(middle_x - at.x), 0.25 * width);
}

}  // namespace

// The whole stage to its end: the enemies "en01" fall to the lead's attacks
// (the attack key tapped); the stage clears (its end state, the clear's
// event state, the result state), the
// display shows the result screen over the stage's captured picture (the
// result package's window colour in the presented frames), decide taps go
// through its prompts, and the stage ends cleared. While the result shows,
// the characters take no damage to their hit points.
TEST(BootedStageTest, AClearedStageShowsTheResultScreenAndEndsCleared) {
  ScriptedKeys keys;
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot({.stage = 0}));
  ASSERT_NO_FATAL_FAILURE(game.StartStage(0));
  ASSERT_GE(FramesUntilMainStep(game, keys.source, 4, 1200), 0);
  StageClockGuard clock;
  auto frame = [&] { return RunStageFrame(game); };
  CPlayableCharacter* enemy = RunUntilEnemyInPlay(game);
  ASSERT_NE(enemy, nullptr) << "no enemy in play";
  EXPECT_FALSE(ActionScene::IsResultShown());
  // The attack key (the pad's button A) tapped until an enemy falls; one
  // blow reaches every enemy of the test stage.
  int32_t attack[kKeySlotCount] = {};
  ASSERT_TRUE(GetActionKeys(11, attack));
  StageWorld& w = GetStageWorld();
  for (int i = 0; i < 600 && w.enemies.GetDefeatCount() == 0; ++i) {
    if (i % 20 == 0) keys.source.PressKey(attack[0]);
    if (i % 20 == 3) keys.source.ReleaseKey(attack[0]);
    ASSERT_TRUE(frame());
  }
  keys.source.ReleaseKey(attack[0]);
  ASSERT_EQ(w.enemies.GetDefeatCount(), static_cast<int>(std::size(qv::test::kTestEnemyDrops)))
      << "the attacks never felled the enemies";

  std::vector<int> states;
  for (int i = 0; i < 1500 && ActionScene::GetGameState() != 7; ++i) {
    ASSERT_TRUE(frame());
    const int s = ActionScene::GetGameState();
    if (states.empty() || states.back() != s) states.push_back(s);
  }
  ASSERT_EQ(ActionScene::GetGameState(), 7)
      << "states after the defeat: " << ::testing::PrintToString(states);
  EXPECT_NE(std::find(states.begin(), states.end(), 10), states.end());
  EXPECT_NE(std::find(states.begin(), states.end(), 4), states.end());

  // The display shows the result over the captured picture.
  for (int i = 0; i < 30 && ActUiCtrl::GetState() != ActUiCtrl::kHudResult; ++i) ASSERT_TRUE(frame());
  ASSERT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudResult);
  EXPECT_TRUE(ActionScene::IsResultShown());
  EXPECT_NE(ResultScreen::GetScreenTexture(), nullptr);
  ResultScreen& screen = ResultScreen::Get();
  for (int i = 0; i < 600 && screen.GetStep() < 5; ++i) ASSERT_TRUE(frame());
  ASSERT_EQ(screen.GetStep(), 5) << "the statistics' prompt";
  EXPECT_GT(CountPresented(Argb(qv::test::kResultWindowColour)), 5000) << "the result's window";
  // Behind it the stage's captured picture, with its green ground, in place
  // of the package's own background.
  EXPECT_EQ(CountPresented(Argb(qv::test::kResultBgColour)), 0);
  EXPECT_GT(CountGreenGround(), 1000) << "the captured stage";
  // A blow on the lead while the result shows takes none of its life.
  CCharacter* lead = PlayerManager::GetLeadCharacterBase();
  ASSERT_NE(lead, nullptr);
  const float hp = lead->GetHp();
  lead->damageRecord.bPending = 1;
  lead->damageRecord.iReaction = -1;
  lead->damageRecord.pAttacker = enemy;
  lead->damageRecord.fDamage = 0.5f * hp;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(lead->GetHp(), hp);

  int32_t decide[kKeySlotCount] = {};
  ASSERT_TRUE(GetActionKeys(10, decide));
  for (int i = 0; i < 2000 && GetTestStageStatus() == TestStageStatus::kRunning; ++i) {
    if (i % 12 == 0) keys.source.PressKey(decide[0]);
    if (i % 12 == 3) keys.source.ReleaseKey(decide[0]);
    ASSERT_TRUE(frame());
  }
  EXPECT_TRUE(screen.IsDone());
  EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kEnded);
  EXPECT_EQ(GetTestStageOutcome(), kStageCleared);
}
