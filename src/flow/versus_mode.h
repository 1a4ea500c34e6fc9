#pragma once
// Mode 3, versus: a tournament menu with the character select, matches
// played as action stages on "colosseum00" and story scenes between them.
// One task whose second update runs VersusModeStep (steps 0..15); it keeps
// its menus and the story banks "ADVSE", "ADV_VOICE" and "ADV_VOICEen"
// loaded only while the menu runs, loading them again (behind the loading
// screen) after every match and scene. The menus and the tasks it starts
// are reached through flow/flow_scenes.h. It signals the mode task
// with 1 at its end, back to the title.
//
// Threads: the mode task's second update pass (render lock held), main
// thread; VersusModeUpdate in its update pass, VersusModeDraw in its
// post-draw pass on the drawing thread.
#include <cstdint>

class CTask;

// How the menu is entered when it is loaded again.
enum VersusResume : int32_t {
  kVersusFirstStart = 0,
  kVersusAfterBattle = 1,
  kVersusAfterStory = 2,
};

struct VersusState {
  int32_t resume = kVersusFirstStart;
  int32_t outcome = 0;      // of the last match
  int32_t menu_result = 0;  // what the menu finished with
  uint8_t won = 0;          // the menu reported the tournament won
  int32_t entry = 0;        // the chosen character's entry number
  uint8_t banks_waiting = 0;
};
const VersusState& GetVersusState();

void VersusModeStep(CTask* task);
// Resume kind 0.
void VersusModeInit();
// The end callback: the menus released, the three banks unloaded.
void VersusModeRelease(CTask* task);
// The versus menu's frame update and its draw (with the tutorials'), both
// in step 6 only.
void VersusModeUpdate(CTask* task);
void VersusModeDraw(CTask* task);
// After a match: resume kind 1 for outcomes 1 and 2, else 2; the outcome
// is kept for the menu.
void VersusModeResult();
