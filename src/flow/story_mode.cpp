/*
 * Runs the story as a numbered step machine: StoryModeStep reads the step from the task's
 * parameter, Step does one piece of work, and the number it returns is stored for the next call.
 * Scenes, maps, stages and movies are children of the task that report through its signal, which
 * the waiting steps take. What has to last between steps lies in g_story, filled at step 0. The
 * outcome of a stage goes into progress flags through ApplyQuestResult, and the later steps branch
 * on those flags.
 */
#include "flow/story_mode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "flow/flow_scenes.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "system/task.h"

namespace {

struct StoryState {
  int32_t new_game_word = 0;   // 0 new game, else continued from a slot
  int32_t opening_choice = 0;  // 0 or 1
  uint8_t opening_seen = 0;    // the opening movie played during this task
  // Where step 34 goes back to when a stage could not be loaded: 4 after the first-visit map, 21
  // after the hub.
  int32_t stage_from = 21;     // the hub's step the quest was taken in
};
StoryState g_story;

// The signal of the scene played in step 11 that leads to the ending movie at 27; another nonzero
// signal leads to 12.
constexpr uint32_t kSceneAsksForEnding = 7;
constexpr int kMusicFadeOut = 30;
constexpr int kSaveDoneResult = 1;
constexpr int kOutcomeCleared = 1;
constexpr int kOutcomeFailed = 2;

void Idle(CTask*) {}

bool IsSecondOpening() { return g_story.opening_choice == 1; }

// The character event of the flags "Chara_Id" and "City_Id"; null when
// either value has no two-digit form or no row has the name.
const uint8_t* FindCharacterEvent() {
  const int chara = GetFlagValue("Chara_Id");
  const int city = GetFlagValue("City_Id");
  // Both numbers are printed with %02d, so the range check keeps the name at its fixed length:
  // character 3 and city 12 give "adv507_n03_12".
  if (chara < 0 || chara > 99 || city < 0 || city > 99) return nullptr;
  char name[kNextScriptNameBytes];
  std::snprintf(name, sizeof name, "adv507_n%02d_%02d", chara, city);
  return FindEventByName(name);
}

// Offers the one quest of the current opening. A null result makes step 4 try again on the next
// call.
CTask* StartFirstVisitMap(CTask* task) {
  const int quest = FindQuestIndexByName(IsSecondOpening() ? "q1_01" : "q1_00");
  WorldMapRequest request{};
  request.first_visit = 1;
  request.quest = quest;
  // Without the row, GetQuestDungeon(-1) would read the current mission's.
  request.dungeon = quest >= 0 ? GetQuestDungeon(quest) : 0;
  return StartFlowWorldMap(task, request);
}

// Step 14: the ending's save question, the other opening, the opening
// movie, or on to the hub.
int AfterQuestScenes() {
  // Tested before the openings, so an ending goes to the save question whatever q1_00 and q1_01
  // hold. The flag is cleared as it is used.
  if (IsFlagSet("Ending")) {
    SetFlagValue("Ending", 0);
    return 29;
  }
  // Each test looks at the quest of the other opening: with choice 1 and q1_00 not yet set, the
  // choice turns to 0 and step 2 plays adv000_1. Once both flags are set neither branch is taken.
  if (g_story.opening_choice == 1 && !IsFlagSet("q1_00")) {
    g_story.opening_choice = 0;
    return 2;
  }
  if (g_story.opening_choice == 0 && !IsFlagSet("q1_01")) {
    g_story.opening_choice = 1;
    return 2;
  }
  // A new game passes the movie steps 15 and 16 once, since step 16 sets opening_seen; a continued
  // game goes straight to the scenes before the hub.
  if (g_story.new_game_word != 0 || g_story.opening_seen != 0) {
    UpdateQuestCounters();
    return 17;
  }
  return 15;
}

// The steps that wait for a scene: when it has signalled, the counters and
// `next`; else stay.
int AfterScene(CTask* task, int step, int next) {
  // The value of the signal is dropped here; step 11 takes its signal itself because it needs the
  // value.
  if (TakeFlowSignal(task) == 0) return step;
  UpdateQuestCounters();
  return next;
}

// Returning `step` keeps the current step, so it is polled again on the next call. A quest runs
// through 6 and 7 (scene before), 8 and 9 (stage), 10 to 13 (scenes after) and the branch at 14;
// then 17 to 20 play the scenes before the hub at 21 and 22, which leads back to 6.
int Step(CTask* task, int step) {
  switch (step) {
    case 0: {
      // Has to come before the user data are read: it resets g_story and would wipe the two words.
      StoryModeInit();
      const auto* words = static_cast<const int32_t*>(TaskGetUserData(task));
      g_story.new_game_word = words[0];
      g_story.opening_choice = words[1];
      TaskSetOnEnd(task, &StoryModeRelease);
      TaskSetUpdate(task, &Idle);
      TaskSetPreDraw(task, &Idle);
      TaskSetDraw(task, &Idle);
      return 1;
    }
    case 1:
      if (g_story.new_game_word == 0) return 2;
      UpdateQuestCounters();
      return 17;
    case 2:
      // The last two arguments are the step that waits for the scene and the step that follows it.
      return PlayFlowScene(task, FindEventByName(IsSecondOpening() ? "adv000_2" : "adv000_1"), 3, 4);
    case 3:
      return AfterScene(task, step, 4);
    case 4:
      // Null means that no map was started, so the step stays and tries again. Steps 8, 15, 21 and
      // 27 do the same with their children.
      return StartFirstVisitMap(task) != nullptr ? 5 : step;
    case 5:
      if (TakeFlowSignal(task) == 0) return step;
      g_story.stage_from = 4;
      return 6;
    case 6:
      // The flag holds the hash of the quest's name as an int, the same value that
      // ApplyQuestResult writes after the stage.
      SetFlagValue("Quest_Id", static_cast<int>(GetQuestNameHash(GetCurrentMissionId())));
      return PlayFlowScene(task, PickTimingEvent(1), 7, 8);
    case 7:
      return AfterScene(task, step, 8);
    case 8:
      return StartFlowStage(task) != nullptr ? 9 : step;
    case 9:
      if (TakeFlowSignal(task) == 0) return step;
      if (GetFlowStageOutcome() == kFlowStageLoadFailed) {
        // Nothing was played: no result, back to the hub it was taken in.
        ShowFlowStageLoadFault();
        return 34;
      }
      // The result flags must stand before step 10, which reads "Ending" to choose its way.
      ApplyQuestResult();
      UpdateQuestCounters();
      return 10;
    case 10:
      // With no scene to play, the "Ending" flag decides between the movie at 27 and the next
      // scene at 12; with one, its signal decides in step 11.
      return PlayFlowScene(task, PickTimingEvent(2), 11, IsFlagSet("Ending") ? 27 : 12);
    case 11: {
      const uint32_t signal = TakeFlowSignal(task);
      if (signal == 0) return step;
      UpdateQuestCounters();
      return signal == kSceneAsksForEnding ? 27 : 12;
    }
    case 12:
      return PlayFlowScene(task, PickTimingEvent(3), 13, 14);
    case 13:
      return AfterScene(task, step, 14);
    case 14:
      return AfterQuestScenes();
    case 15:
      return StartFlowMovie(task, "OPENING", "OPENING") != nullptr ? 16 : step;
    case 16:
      if (TakeFlowSignal(task) == 0) return step;
      SetFlagValue("OpeningMovie", 1);
      g_story.opening_seen = 1;
      return 17;
    case 17:
      return PlayFlowScene(task, PickTimingEvent(4), 18, 19);
    case 18:
      return AfterScene(task, step, 19);
    case 19:
      return PlayFlowScene(task, PickTimingEvent(5), 20, 21);
    case 20:
      return AfterScene(task, step, 21);
    case 21: {
      UpdateQuestOpenFlags();
      const WorldMapRequest request{};
      return StartFlowWorldMap(task, request) != nullptr ? 22 : step;
    }
    case 22: {
      const auto signal = static_cast<int32_t>(TakeFlowSignal(task));
      switch (signal) {
        case 0:
          return step;
        case kWorldMapToTitle:
          StopCurrentBgm(kMusicFadeOut);
          return 33;
        case kWorldMapFreeEvent:
          return 23;
        case kWorldMapCharacterEvent:
          return 25;
        default:
          // Step 5 may have left 4 here from the first-visit map, so a quest taken in the hub has
          // to set it back.
          g_story.stage_from = 21;
          return 6;  // the quest the player chose
      }
    }
    case 23:
      // Free and character events return to the hub itself at 21, not to the scenes of steps 17 to
      // 20.
      return PlayFlowScene(task, PickTimingEvent(6), 24, 21);
    case 24:
      return AfterScene(task, step, 21);
    case 25:
      return PlayFlowScene(task, FindCharacterEvent(), 26, 21);
    case 26:
      return AfterScene(task, step, 21);
    case 27:
      return StartFlowMovie(task, "ENDING", "STAFFROLL") != nullptr ? 28 : step;
    case 28:
      // The flow returns to the scenes after the quest; if "Ending" is still set, step 14 then
      // leads to the save question.
      return TakeFlowSignal(task) != 0 ? 12 : step;
    case 29:
      AskFlowQuestion("SAVE_CONFIRM");
      return 30;
    case 30:
      if (!IsFlowQuestionClosed()) return step;
      if (GetFlowQuestionAnswer() == 1) return 31;
      StopCurrentBgm(kMusicFadeOut);
      return 33;
    case 31:
      GetSaveRequest()->ClearRequestState();
      return 32;
    case 32:
      if (!GetSaveRequest()->IsIdle()) return step;
      // A save that did not succeed returns to the question, so the player can try again or leave
      // without saving.
      if (GetSaveRequest()->GetResult() != kSaveDoneResult) return 29;  // ask again
      StopCurrentBgm(kMusicFadeOut);
      return 33;
    case 34:
      return IsFlowQuestionClosed() ? g_story.stage_from : step;
    default:
      return step;
  }
}

}  // namespace

void StoryModeStep(CTask* task) {
  const int step = static_cast<int>(TaskGetParam(task));
  // The end is handled here and not in Step, so that the return keeps the parameter from being
  // written after TaskKill.
  if (step == 33) {
    TaskSignalParent(task, 1);
    TaskKill(task);
    return;
  }
  TaskSetParam(task, static_cast<uint32_t>(Step(task, step)));
}

void StoryModeInit() {
  GetSaveRequest()->Reset();
  g_story = StoryState{};
}

// The tower and versus modes use the same save request, so the story leaves it reset for them.
void StoryModeRelease(CTask*) { GetSaveRequest()->Reset(); }

void ApplyQuestResult() {
  const int mission = GetCurrentMissionId();
  if (GetQuest(mission) == nullptr) return;
  char name[kNextScriptNameBytes];
  // The local copy is cut to the buffer's size and always ends in a null, which the comparisons
  // below rely on.
  std::snprintf(name, sizeof name, "%s", GetQuestName(mission));
  const uint32_t hash = GetQuestNameHash(mission);
  SetFlagValue("Quest_Id", static_cast<int>(hash));
  SetFlagValue("Irregular_Quest", IsIrregularQuest(mission) ? 1 : 0);
  // The three outcome flags are cleared first so that nothing stays from an earlier quest; a stage
  // that was neither cleared nor failed leaves all of them at 0.
  SetFlagValue("Quest_Clear", 0);
  SetFlagValue("Quest_Failed", 0);
  SetFlagValue("Ending", 0);

  const int outcome = GetFlowStageOutcome();
  if (outcome == kOutcomeCleared) {
    SetFlagValue("Quest_Clear", 1);
    // Must come before the flag tests below: clearing q1_02 then sets "n08_Henshin" in the same
    // call.
    SetFlagValueByHash(hash, 1);
    // Clearing q3_00 sets its own open flag to 0 and adds nothing to the party's counters; another
    // quest adds 1 to counter B for the member in each party slot.
    if (std::strcmp(name, "q3_00") == 0) {
      char open_flag[32];
      FormatOpenFlagName(open_flag, name);
      SetFlagValue(open_flag, 0);
    } else {
      for (int slot = 0; slot < GetPartySize(); ++slot) {
        const int member = GetPartyMemberId(slot);
        SetStoryCounterB(member, GetStoryCounterB(member) + 1);
      }
      if (std::strcmp(name, "q3_06") == 0) SetFlagValue("Ending", 1);
    }
    // These tests ask for quest flags, not for the quest just played, so a later clear of another
    // quest sets the story flags again.
    if (IsFlagSet("q1_02")) SetFlagValue("n08_Henshin", 1);
    if (IsFlagSet("q1_03")) SetFlagValue("n09_Henshin", 1);
    if (IsFlagSet("q3_06")) SetFlagValue("Clear_Flag", 1);
  } else if (outcome == kOutcomeFailed) {
    SetFlagValue("Quest_Failed", 1);
  }
}
