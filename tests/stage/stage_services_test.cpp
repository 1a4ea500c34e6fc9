// The stage's services as the characters reach them: the versus
// announcements on the system voice, and the event flags and enemy manager
// of the running stage (none outside one).
#include "chara/stage_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/session_state.h"
#include "sound/voice/voice_sequence.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "stage/stage_services.h"

namespace {

// The play member is a plain function pointer, so the lambdas in the table must not capture
// anything. They exist to fix the argument of each call.
struct AnnouncementCase {
  const char* name;
  int game_mode;
  void (*play)();
  int first;  // of the three sequences; -1: nothing starts
};

TEST(StageAnnouncementTest, OnlyVersusModeAnnouncesOnTheSystemVoice) {
  const AnnouncementCase cases[] = {
      {"break in versus", kGameModeVersus, [] { PlayBreakAnnouncement(); }, 24},
      {"low health in versus", kGameModeVersus, [] { PlayLowHealthAnnouncement(true); }, 9},
      {"health back in versus", kGameModeVersus, [] { PlayLowHealthAnnouncement(false); }, 15},
      {"break in story", kGameModeStory, [] { PlayBreakAnnouncement(); }, -1},
      {"low health in tower", kGameModeTower, [] { PlayLowHealthAnnouncement(true); }, -1},
  };
  for (const AnnouncementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a reset player, so a sequence left by the row before cannot pass for a
    // new one.
    ResetVoiceSequencePlayer();
    const int before = GetVoiceSequencePlayer().sequence;
    SetGameMode(c.game_mode);
    c.play();
    const int now = GetVoiceSequencePlayer().sequence;
    if (c.first < 0) {
      EXPECT_EQ(now, before);
    } else {
      // One of three neighbouring sequences may start, so a range is checked: 24 to 26 for a
      // break, 9 to 11 for low health, 15 to 17 for its return. The ranges do not overlap, so a
      // wrong announcement fails.
      EXPECT_GE(now, c.first);
      EXPECT_LE(now, c.first + 2);
    }
  }
  // The game mode and the voice player are shared by the whole program, so they are put back for
  // later tests.
  SetGameMode(kGameModeStory);
  ResetVoiceSequencePlayer();
}

TEST(StageServicesTest, TheEventFlagsAndEnemiesAreThoseOfTheRunningStage) {
  const CharaStageServices* services = StageCharaServices();
  auto events = std::make_unique<CEventCtrl>();
  auto enemies = std::make_unique<EnemyManager>();
  // Constructing the two objects is not enough: the services find them only after Init and Reset.
  EXPECT_FALSE(services->is_event_flag_set(3));
  EXPECT_EQ(services->current_enemy_manager(), nullptr);

  events->Init();
  enemies->Reset();
  events->SetFlag(3);
  EXPECT_TRUE(services->is_event_flag_set(3));
  EXPECT_FALSE(services->is_event_flag_set(4));
  EXPECT_EQ(services->current_enemy_manager(), enemies.get());
  // Flags outside the word are never set.
  events->SetFlag(40);
  EXPECT_FALSE(services->is_event_flag_set(40));

  events->Release();
  enemies->Release();
  // Both objects still exist here, so it is Release, not destruction, that disconnects them. Flag
  // 3 was set before, so false cannot come from an unset flag.
  EXPECT_FALSE(services->is_event_flag_set(3));
  EXPECT_EQ(services->current_enemy_manager(), nullptr);
}

}  // namespace
