#pragma once
// Recording stand-ins of the stage world's frame passes: every pass the
// scene's frame order calls on the display, the party, the enemies, the
// events, items, field objects, the sequence player, the field's draws and
// the two effect controllers appends its name to one log (both frame
// threads write it). They replace the controllers' *_frame.cpp files at
// link time.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// The log since the last take, emptied.
std::vector<std::string> TakeStageLog();
// The enemy slots animated since the last take, in call order, and the
// thread each ran on; emptied.
std::vector<int> TakeAnimatedSlots();
std::thread::id LastAnimateThread();
// The thread the party's motions last ran on.
std::thread::id LastPartyMotionThread();
// What the sequence player answers for IsPictureShown.
void SetFakePictureShown(bool shown);
// Called by ActUiCtrl::Draw, after its log entry (null: nothing).
void SetFakeDisplayDraw(void (*draw)());

}  // namespace qv::test

namespace qv::test {
// Appends an entry of the test's own (a recording cast's call).
void LogStage(const std::string& entry);
}  // namespace qv::test

namespace qv::test {
// What the stage's enemy groups list: `reported` is the count they answer
// (at most the capacity is written), the first `playable` kinds are
// playable characters. Kind i is named "enemy%02d". Both 0 at start.
void SetFakeEnemyKinds(int reported, int playable);
uint32_t FakeEnemyKind(int i);
}  // namespace qv::test
