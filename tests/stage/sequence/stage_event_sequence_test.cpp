// The stage-event sequences: the built-in table and its lists, the waits
// and the skip range stepped frame by frame (time advances 0.5 a frame),
// entering and leaving a scene, over fakes of the characters' camera
// services (a recorded camera that runs until cleared) and of the stage
// hooks (the camera's per-frame step and the display's mode), with a test
// character in slot 0.
#include "stage/sequence/stage_event_sequence.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/playable/playable_character.h"
#include "chara/stage_services.h"
#include "graphics/null_renderer.h"
#include "graphics/screen/screen_fade.h"
#include "graphics/texture/texture.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/sequence/caption_strip.h"
#include "stage/stage_hooks.h"
#include "support/stage_layout_writer.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

struct Record {
  bool stream = false;
  int clears = 0;
  std::vector<bool> camera_enabled;
  std::vector<int> display_modes;
  std::vector<CTexture*> costume_pictures;
};
Record g_rec;

// CameraManager is only handed through; any address stands for it.
CameraManager* FakeManager() {
  static int storage;
  return reinterpret_cast<CameraManager*>(&storage);
}

class SequenceTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    g_rec = Record{};
    static CharaCameraServices camera{};
    camera.is_stream_mode = [](const CameraManager*) { return g_rec.stream; };
    camera.clear_stream = [](CameraManager*) {
      ++g_rec.clears;
      g_rec.stream = false;
    };
    SetCharaCameraServices(&camera);
    StageHooks hooks;
    hooks.camera_set_enabled = [](CameraManager*, bool on) { g_rec.camera_enabled.push_back(on); };
    hooks.display_mode = [](int mode) { g_rec.display_modes.push_back(mode); };
    hooks.costume_break_picture = [](CTexture* picture) { g_rec.costume_pictures.push_back(picture); };
    SetStageHooks(hooks);
    StopScreenFade();
    seq_.Init();
    seq_.SetCameraManager(FakeManager());
  }
  void TearDown() override {
    seq_.Release();
    SetCharaCameraServices(nullptr);
    SetStageHooks(StageHooks{});
    StopScreenFade();
    NullRendererTest::TearDown();
  }

  // Selects and starts the row, and enters it as the first drawn frame does.
  void Begin(const char* name) {
    ASSERT_TRUE(seq_.Select(HashName(name)));
    seq_.Start();
    seq_.DrawStep();
    ASSERT_EQ(seq_.GetState(), StageEventSequence::kRunning);
  }
  // Steps until the state changes from `state`; the frames it took.
  int StepWhile(int state, int limit = 1000) {
    int n = 0;
    while (seq_.GetState() == state && n < limit) {
      seq_.Step();
      ++n;
    }
    return n;
  }

  StageEventSequence seq_;
};

int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }

TEST_F(SequenceTest, TableHoldsTheSevenRowsInOrder) {
  struct Row {
    const char* name;
    int count, mode, restore;
  };
  const Row rows[] = {{"demo_cosbreak00", 20, 0, 1},     {"demo_cosbreak01", 20, 0, 1},
                      {"demo_clear_single", 7, 0, 0},    {"demo_clear_double", 11, 0, 0},
                      {"demo_clear_double_g", 11, 0, 0}, {"BossEvent1", 20, 0, 0},
                      {"BossEvent2", 10, 1, 0}};
  const StageEventSequenceDef* table = GetStageEventSequenceTable();
  for (int i = 0; i < kStageEventSequenceRows; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(table[i].name, HashName(rows[i].name));
    EXPECT_EQ(table[i].count, rows[i].count);
    EXPECT_EQ(table[i].mode, rows[i].mode);
    EXPECT_EQ(table[i].restore, rows[i].restore);
  }
  EXPECT_FALSE(seq_.Select(HashName("demo_unknown")));
  EXPECT_EQ(seq_.GetRow(), nullptr);
  // Mode 1 plays only with the condition; mode 0 always.
  EXPECT_TRUE(seq_.IsApplicable(HashName("BossEvent2"), true));
  EXPECT_FALSE(seq_.IsApplicable(HashName("BossEvent2"), false));
  EXPECT_TRUE(seq_.IsApplicable(HashName("BossEvent1"), false));
  EXPECT_FALSE(seq_.IsApplicable(HashName("demo_unknown"), true));
  EXPECT_TRUE(seq_.HasRowWithMode(HashName("BossEvent2"), 1));
  EXPECT_FALSE(seq_.HasRowWithMode(HashName("BossEvent1"), 1));
}

struct Expected {
  int type;
  int32_t p[6];
  const char* cue;
};

void ExpectList(const StageEventSequenceDef& row, const std::vector<Expected>& want) {
  ASSERT_EQ(row.count, static_cast<int>(want.size()));
  for (int i = 0; i < row.count; ++i) {
    SCOPED_TRACE(i);
    const StageEventCommand& c = row.commands[i];
    EXPECT_EQ(c.type, want[i].type);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c.p[k], want[i].p[k]) << "word " << k + 1;
    if (want[i].cue != nullptr) {
      ASSERT_NE(c.cue, nullptr);
      EXPECT_STREQ(c.cue, want[i].cue);
    } else {
      EXPECT_EQ(c.cue, nullptr);
    }
  }
}

TEST_F(SequenceTest, ListACommandByCommand) {
  const int32_t lback = static_cast<int32_t>(HashName("lback"));
  ExpectList(GetStageEventSequenceTable()[0], {{10, {1}, nullptr},
                                               {24, {0, 0}, nullptr},
                                               {15, {0}, nullptr},
                                               {11, {41, 0, 0, 0, 1}, nullptr},
                                               {8, {0, 2, 0}, nullptr},
                                               {22, {0, 30}, nullptr},
                                               {26, {1}, nullptr},
                                               {25, {0}, nullptr},
                                               {16, {1}, nullptr},
                                               {17, {0, 9, 0}, nullptr},
                                               {10, {0}, nullptr},
                                               {18, {0, 2}, nullptr},
                                               {22, {0, 1}, nullptr},
                                               {12, {0, 69, lback}, nullptr},
                                               {22, {2, 0}, nullptr},
                                               {25, {1}, nullptr},
                                               {11, {42, 0, 0, 0, 0}, nullptr},
                                               {24, {0, 0}, nullptr},
                                               {16, {0}, nullptr},
                                               {14, {}, nullptr}});
  // List B differs only in the pose's step.
  const StageEventSequenceDef& b = GetStageEventSequenceTable()[1];
  EXPECT_EQ(b.commands[9].p[2], 1);
}

TEST_F(SequenceTest, ListFCommandByCommand) {
  const int32_t pi = Bits(3.1415927f);
  ExpectList(GetStageEventSequenceTable()[5], {{19, {0x00010001, 0, 0, 0}, nullptr},
                                               {20, {static_cast<int32_t>(HashName("en27_00"))}, nullptr},
                                               {9, {0, Bits(-75.0f), 0, Bits(300.0f), pi, 1}, nullptr},
                                               {9, {1, Bits(75.0f), 0, Bits(360.0f), pi, 1}, nullptr},
                                               {9, {2, 0, 0, Bits(-600.0f), 0, 1}, nullptr},
                                               {17, {0, 0, 2}, nullptr},
                                               {17, {1, 0, 2}, nullptr},
                                               {17, {2, 9, 4}, nullptr},
                                               {22, {0, 60}, nullptr},
                                               {3, {}, "99_05780"},
                                               {22, {0, 240}, nullptr},
                                               {3, {}, "99_05790"},
                                               {22, {0, 300}, nullptr},
                                               {3, {}, "99_05800"},
                                               {22, {0, 90}, nullptr},
                                               {3, {}, "99_05810"},
                                               {22, {0, 135}, nullptr},
                                               {28, {Bits(45.0f), 0x000000FF, 0}, nullptr},
                                               {22, {1, 0}, nullptr},
                                               {22, {0, 25}, nullptr}});
  // -0.0 would differ from 0.0 by its bits: the zeros are plain.
  EXPECT_EQ(GetStageEventSequenceTable()[5].commands[4].F(5), 0.0f);
}

TEST_F(SequenceTest, TimeWaitLastsTwoFramesPerUnitAndCameraWaitEndsWithTheStream) {
  // List C: placement and pose on an empty slot are skipped, then the
  // camera wait, then 25 units.
  Begin("demo_clear_single");
  g_rec.stream = true;
  seq_.Step();
  ASSERT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  EXPECT_EQ(seq_.GetNextIndex(), 5);
  EXPECT_EQ(StepWhile(StageEventSequence::kWaiting, 20), 20) << "the camera still runs";
  g_rec.stream = false;
  EXPECT_EQ(StepWhile(StageEventSequence::kWaiting), 1);
  seq_.Step();  // the time wait of 25 units
  ASSERT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  EXPECT_EQ(seq_.GetWaitTime(), 25.0f);
  EXPECT_EQ(StepWhile(StageEventSequence::kWaiting), 50);
  seq_.Step();
  EXPECT_TRUE(seq_.IsFinished());
}

TEST_F(SequenceTest, ListEndingInAWaitFinishesOneFrameAfterIt) {
  // List G ends in a camera wait; its characters' commands find empty
  // slots and the voice has no bank to play from.
  Begin("BossEvent2");
  int frames = 0;
  while (seq_.GetState() != StageEventSequence::kWaiting || seq_.GetNextIndex() != 10) {
    seq_.Step();
    ASSERT_LT(++frames, 2000);
  }
  g_rec.stream = true;
  seq_.Step();
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  g_rec.stream = false;
  seq_.Step();
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kRunning);
  EXPECT_FALSE(seq_.IsFinished());
  seq_.Step();
  EXPECT_TRUE(seq_.IsFinished());
}

TEST_F(SequenceTest, FadeWaitEndsWhenNoFadeRuns) {
  // List F's fade out of 45 units, then its wait on the fade.
  Begin("BossEvent1");
  int frames = 0;
  while (seq_.GetNextIndex() != 19) {
    seq_.Step();
    ASSERT_LT(++frames, 3000);
  }
  ASSERT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  EXPECT_FALSE(IsScreenFadeIdle());
  seq_.Step();
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  StopScreenFade();
  seq_.Step();
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kRunning);
}

TEST_F(SequenceTest, SkipInListALandsOnlyBetweenTheMarkers) {
  EXPECT_FALSE(seq_.Skip()) << "no row";
  Begin("demo_cosbreak00");
  seq_.Step();
  ASSERT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  ASSERT_EQ(seq_.GetNextIndex(), 6);
  EXPECT_FALSE(seq_.Skip()) << "the first wait lies before the start marker";
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  EXPECT_EQ(StepWhile(StageEventSequence::kWaiting), 60) << "30 units at 0.5 a frame";
  seq_.Step();  // to the one-unit wait
  ASSERT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  ASSERT_EQ(seq_.GetNextIndex(), 13);
  EXPECT_EQ(g_rec.camera_enabled.back(), true);
  EXPECT_TRUE(seq_.Skip());
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kRunning);
  EXPECT_EQ(seq_.GetNextIndex(), 15) << "the end marker: the effect on the back is not played";
  seq_.Step();
  EXPECT_TRUE(seq_.IsFinished());
}

TEST_F(SequenceTest, SkipDuringTheCameraWaitStopsTheCamera) {
  Begin("demo_cosbreak01");
  g_rec.stream = true;
  int frames = 0;
  while (seq_.GetNextIndex() != 15) {
    seq_.Step();
    ASSERT_LT(++frames, 200);
  }
  ASSERT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  EXPECT_TRUE(seq_.Skip());
  EXPECT_EQ(g_rec.clears, 1);
  EXPECT_FALSE(g_rec.stream);
  seq_.Step();
  EXPECT_TRUE(seq_.IsFinished());
  EXPECT_FALSE(seq_.Skip()) << "past the end marker";
}

TEST_F(SequenceTest, EnterFadesBackInFromACoveringFade) {
  ASSERT_EQ(InitScreenFade(), 1);
  StartScreenFadeOutColor(1.0f, 0x336699FFu, 1.0f);
  for (int i = 0; i < 10; ++i) UpdateScreenFade(0.5f);
  ASSERT_GT(GetScreenFadeState().alpha, 0.0f);
  Begin("demo_clear_single");
  const ScreenFadeState& fade = GetScreenFadeState();
  EXPECT_EQ(fade.kind, kFadeIn);
  EXPECT_EQ(fade.duration, 15.0f);
  EXPECT_NEAR(fade.r, 0x33 / 255.0f, 1e-3);
  EXPECT_NEAR(fade.g, 0x66 / 255.0f, 1e-3);
  EXPECT_NEAR(fade.b, 0x99 / 255.0f, 1e-3);
  EXPECT_EQ(g_rec.display_modes, std::vector<int>{1});
  EXPECT_EQ(g_rec.camera_enabled.back(), true);
  ReleaseCrossFadeTexture();
}

TEST_F(SequenceTest, LeaveOfARestoringRowGivesTheDisplayBack) {
  CCharacter lead;
  seq_.SetSlot(0, &lead);
  Begin("demo_cosbreak00");
  seq_.Leave();
  EXPECT_EQ(g_rec.display_modes, (std::vector<int>{1, 0}));
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kIdle);
  EXPECT_EQ(seq_.GetSlot(0), nullptr);
  EXPECT_EQ(seq_.GetContext().camera_manager, FakeManager()) << "Reset keeps the services";
  // A row without restore leaves the display to the caller.
  g_rec.display_modes.clear();
  Begin("demo_clear_single");
  seq_.Leave();
  EXPECT_EQ(g_rec.display_modes, std::vector<int>{1});
}

// List A turns the outline pass of slot 0's character off for the costume
// break's pose (command 24) and turns it off again at its end; leaving the
// restoring row gives it back. An empty slot makes the command do nothing.
TEST_F(SequenceTest, TheCostumeBreakHidesTheOutlineUntilItLeaves) {
  CPlayableCharacter lead;
  lead.Reset();
  ASSERT_TRUE(lead.TestFlag(kCastSecondPass)) << "a reset cast draws the outline";
  seq_.SetSlot(0, &lead);
  Begin("demo_cosbreak00");
  seq_.Step();
  EXPECT_FALSE(lead.TestFlag(kCastSecondPass));
  lead.SetFlag(kCastSecondPass);
  EXPECT_EQ(StepWhile(StageEventSequence::kWaiting), 60);
  while (!seq_.IsFinished() && seq_.GetNextIndex() < 18) seq_.Step();
  ASSERT_GE(seq_.GetNextIndex(), 18);
  EXPECT_FALSE(lead.TestFlag(kCastSecondPass)) << "the command before the end";
  seq_.Leave();
  EXPECT_TRUE(lead.TestFlag(kCastSecondPass));

  // Without a character in slot 0 the list runs all the same.
  Begin("demo_cosbreak00");
  seq_.Step();
  EXPECT_EQ(seq_.GetState(), StageEventSequence::kWaiting);
  seq_.Leave();
}

// The costume break opens the display's scene with the picture set the
// stage handed over, and closes it before the list ends.
TEST_F(SequenceTest, TheCostumeBreakSceneGetsThePictureSetAndClosesAtTheEnd) {
  CTexture picture;
  seq_.SetPicture(&picture);
  Begin("demo_cosbreak00");
  for (int i = 0; i < 1000 && !seq_.IsFinished(); ++i) seq_.Step();
  ASSERT_TRUE(seq_.IsFinished());
  EXPECT_EQ(g_rec.costume_pictures, (std::vector<CTexture*>{&picture, nullptr}));
  seq_.Leave();
}

TEST_F(SequenceTest, PictureShowsOnlyWithASetAndTheFlag) {
  Begin("demo_cosbreak00");
  seq_.Step();
  EXPECT_FALSE(seq_.IsPictureShown()) << "no picture set";
  EXPECT_FALSE(seq_.DrawPicture());
}

// Command 8 over events of the layout writer: list A places slot 0 at the
// costume-break position nearest to it (mode 2), else at the first Start
// event; list C at the clear position with ground snap, over a field with
// no ground, where the height stays the event's.
class PlacementTest : public SequenceTest {
 protected:
  void SetUp() override {
    SequenceTest::SetUp();
    GetGameMem()->Init();
    events_.Init();
    seq_.SetEventCtrl(&events_);
    seq_.SetFieldCtrl(&field_);
    Float4 at{290.0f, 0.0f, 0.0f, 1.0f};
    lead_.SetPosition(at);
  }
  void TearDown() override {
    events_.Release();
    GetGameMem()->Release();
    SequenceTest::TearDown();
  }
  static qv::test::StageLayoutRecordPlan At(const std::string& name, float x, float y, float z, float yaw) {
    qv::test::StageLayoutRecordPlan p;
    p.name = name;
    p.position = {x, y, z};
    p.rotation = {0.0f, yaw, 0.0f};
    p.scale = {0.0f, 0.0f, 0.0f};
    return p;
  }
  void Load(const std::vector<qv::test::StageLayoutRecordPlan>& records) {
    block_ = qv::test::BuildLayoutBlock(records);
    EventStageRecord record;
    record.scene_data = block_.data();
    record.scene_data_size = block_.size();
    events_.LoadStage(record, 3);
  }
  // Runs the row's first commands, up to its first wait.
  Float4 PlacedBy(const char* row) {
    seq_.SetSlot(0, &lead_);
    Begin(row);
    seq_.Step();
    Float4 position{};
    lead_.GetPosition(&position);
    return position;
  }

  CEventCtrl events_;
  CFieldCtrl field_;
  CCharacter lead_;
  std::vector<uint8_t> block_;
};

TEST_F(PlacementTest, CostumeBreakPlacesAtTheNearestPosition) {
  Load({At("Start", 10, 20, 30, 0), At("CosBreakPos0", 0, 5, 0, 90), At("CosBreakPos1", 300, 7, 0, 0)});
  const Float4 p = PlacedBy("demo_cosbreak00");
  EXPECT_EQ(p.x, 300.0f);
  EXPECT_EQ(p.y, 7.0f);
}

TEST_F(PlacementTest, WithoutCostumeBreakPositionsTheFirstStart) {
  Load({At("Start", 10, 20, 30, 0)});
  const Float4 p = PlacedBy("demo_cosbreak00");
  EXPECT_EQ(p.x, 10.0f);
  EXPECT_EQ(p.y, 20.0f);
  EXPECT_EQ(p.z, 30.0f);
}

TEST_F(PlacementTest, GroundSnapOverNoGroundKeepsTheHeight) {
  ASSERT_EQ(field_.GetGroundHeight(Float4{40, 0, 0, 1}, nullptr, true), kNoGround);
  Load({At("Start", 10, 20, 30, 0), At("ClearPos", 40, 12, 0, 0)});
  const Float4 p = PlacedBy("demo_clear_single");
  EXPECT_EQ(p.x, 40.0f);
  EXPECT_EQ(p.y, 12.0f) << "not the no-ground value";
}

TEST_F(PlacementTest, NothingFoundLeavesTheCharacter) {
  Load({});
  const Float4 p = PlacedBy("demo_cosbreak00");
  EXPECT_EQ(p.x, 290.0f);
}

}  // namespace
