#pragma once
// The quest board's package ("UI" / "QUEST"), the city news list's
// ("UI" / "GAMENEWS") and the sound test's ("UI" / "SOUND") made from
// scratch for the rig writer.
//
// "QUEST": one layout "QUEST_UI" holding
//   model 0  the detail window: one quad kQuestDetailQuad (material
//            "detail"), the nodes "font_00".."font_10" at QuestDetailNode(i),
//            "j_start" at kQuestStartNode and "j_scroll" at the origin;
//   model 1  the start button: one quad kQuestStartHalf at its origin,
//            material "QZX7_start_00";
//   model 2  the list: seven quads, quad r (material "QZX7_q_win_%02d")
//            centred on QuestRowNode(r) and skinned to "j_q_%02d" for r
//            below 6 (quad 6 to the root); the nodes "j_q_%02d",
//            "font_%02d" (QuestListNode), "j_q_cur_%02d", "j_q_new_%02d"
//            for rows 0..5, "j_cur_up", "j_cur_down" and "j_scroll";
//   models 3 and 4: one quad each;
//   texture sets 0..4 the models' own (kQuestModelColours, every material
//   on a slot of its own), 5 the irregular detail window
//   (kQuestIrregularColour), 6 the start button's two pictures and 7 the
//   row windows' two (kQuestPictureColours);
//   28 clips of kQuestClipFrames-frame motions and material clips, the
//   material clips of 1, 2, 5 and 10 looping.
// "GAMENEWS": layout "GAMENEWS_UI_W1" with the grid window (one quad) and
// 22 clips; layout "GAMENEWS_UI_W2" with the page window (one quad) and
// its nodes "font_00".."font_02" (NewsFontNode), "j_cur_00".."02" and
// "j_new_00".."02", and 3 clips, the material clip of 1 looping.
// "SOUND": layout "SOUND_UI_WIN" with the window (one quad kSoundWindowHalf
// at kSoundWindowCentre in kSoundWindowColour, material "sound_win") and
// its nodes "font_00".."font_06" (SoundRowTextNode), "font_07"
// (kSoundInfoNode, scaled by kSoundInfoScale), "j_sound_00".."06"
// (SoundRowNode) and "j_scroll" (kSoundScrollNode); nine clips of
// kSoundClipFrames-frame motions and material clips: 0 opening, 1..7 the
// highlights (material clips looping), 8 closing.
#include <array>
#include <cstdint>
#include <vector>

namespace qv::test {

struct QuestPoint {
  float x, y;
};

inline constexpr int16_t kQuestClipFrames = 4;
inline constexpr int kQuestClips = 28;
inline constexpr QuestPoint kQuestDetailCentre = {-200.0f, 60.0f};
inline constexpr QuestPoint kQuestDetailHalf = {120.0f, 80.0f};
inline constexpr QuestPoint kQuestStartNode = {-200.0f, -180.0f};
inline constexpr QuestPoint kQuestStartHalf = {60.0f, 20.0f};
inline constexpr QuestPoint kQuestRowHalf = {90.0f, 12.0f};
inline QuestPoint QuestDetailNode(int i) { return {-300.0f, 150.0f - 30.0f * static_cast<float>(i)}; }
inline QuestPoint QuestRowNode(int r) { return {240.0f, 200.0f - 40.0f * static_cast<float>(r)}; }
inline QuestPoint QuestListNode(int r) { return {40.0f, 200.0f - 40.0f * static_cast<float>(r)}; }

inline constexpr std::array<uint8_t, 4> kQuestModelColours[5] = {
    {200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {90, 90, 90, 255}, {120, 120, 120, 255}};
inline constexpr std::array<uint8_t, 4> kQuestIrregularColour = {200, 40, 200, 255};
inline constexpr std::array<uint8_t, 4> kQuestPictureColours[2] = {{220, 220, 40, 255}, {40, 220, 220, 255}};

inline constexpr QuestPoint NewsFontNode(int e) { return {-100.0f, 60.0f - 50.0f * static_cast<float>(e)}; }

inline constexpr int16_t kSoundClipFrames = 4;
inline constexpr int kSoundClips = 9;
inline constexpr QuestPoint kSoundWindowCentre = {0.0f, 0.0f};
inline constexpr QuestPoint kSoundWindowHalf = {300.0f, 200.0f};
inline constexpr std::array<uint8_t, 4> kSoundWindowColour = {40, 160, 200, 255};
inline constexpr QuestPoint SoundRowTextNode(int p) {
  return {-200.0f, 150.0f - 40.0f * static_cast<float>(p)};
}
inline constexpr QuestPoint SoundRowNode(int p) { return {-260.0f, 150.0f - 40.0f * static_cast<float>(p)}; }
inline constexpr QuestPoint kSoundInfoNode = {-280.0f, -170.0f};
inline constexpr float kSoundInfoScale = 0.8f;
inline constexpr QuestPoint kSoundScrollNode = {260.0f, 0.0f};

std::vector<uint8_t> BuildQuestUiPackage();
std::vector<uint8_t> BuildGameNewsUiPackage();
std::vector<uint8_t> BuildSoundUiPackage();

}  // namespace qv::test
