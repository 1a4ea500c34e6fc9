// Multi-model widgets on the null device, bound to UI packages the rig
// writer makes: which entries Bind takes through the remaps, the joint
// count the models are created for, the remaps and the pool freezing once
// anything is bound, the excluded entries filled by SetClip, CreateModel
// and CopyFrom, follow-up clips under each update operation, Play with
// restart, bones, texture slots, attachments, where the work buffers come
// from and go back to, and indices outside the widget.
#include "ui/widgets/general_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "cast/cast_rig.h"
#include "graphics/cat_objects.h"
#include "graphics/texture/texture.h"
#include "support/ui_rig_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"
#include "ui/ui_cat_fixture.h"
#include "ui/widgets/menu_base_ui.h"

namespace {

using qv::test::UiRigClip;
using qv::test::UiRigJoint;
using qv::test::UiRigLayout;
using qv::test::UiRigModel;

constexpr int32_t kExcluded = GeneralUIBase::kExcluded;
// The widgets' pool in these tests: apart from pool 2, where model
// instances take arrays of their own when they get no buffer.
constexpr int kPool = 4;

// Joints no fixture bone carries.
constexpr uint32_t kLoose[] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

uint32_t Tip() { return HashName("tip"); }

// A clip of `frames` frames whose motion holds "tip" at x = tip_x and
// drives `loose` joints besides.
UiRigClip TipClip(int16_t frames, float tip_x, int loose, float mat_anim_frames) {
  UiRigClip clip;
  clip.motion_frames = frames;
  clip.joints.push_back(UiRigJoint{Tip(), tip_x});
  for (int k = 0; k < loose; ++k) clip.joints.push_back(UiRigJoint{kLoose[k]});
  clip.mat_anim_frames = mat_anim_frames;
  return clip;
}

UiRigModel Quad() { return {qv::test::TexturedQuadPlan()}; }
UiRigModel Box() { return {qv::test::SkinnedBoxPlan()}; }

// The skinned box with a chain of extra bones: many more bones than any
// clip drives.
UiRigModel LongBox() {
  UiRigModel m = Box();
  for (int k = 0; k < 10; ++k) {
    qv::test::RmdBonePlan bone;
    bone.name = "link" + std::to_string(k);
    bone.offset[1] = 1.0f;
    bone.parent = static_cast<int32_t>(m.model.bones.size()) - 1;
    m.model.bones.push_back(bone);
  }
  return m;
}

// "RIG": models quad, box, quad of two images; clips of 10, 6 and 4
// frames driving 3, 5 and 1 joints, "tip" at x = 3, 7 and 11; material
// animations for clips 0 and 1 only.
UiRigLayout RigLayout() {
  UiRigModel two = Quad();
  two.images = {{255, 255, 255, 255}, {255, 0, 0, 255}};
  return {"RIG", {Quad(), Box(), two}, {TipClip(10, 3, 2, 4), TipClip(6, 7, 4, 6), TipClip(4, 11, 0, 0)}};
}

// "OTHER": one box; clips driving 2, 6 and 4 joints, "tip" at x = 5, 9
// and 1; material animations for clips 0 and 1 only.
UiRigLayout OtherLayout() {
  return {"OTHER", {Box()}, {TipClip(8, 5, 1, 3), TipClip(5, 9, 5, 2), TipClip(3, 1, 3, 0)}};
}

// "THIN": a box and a long box, driven by one clip of one joint.
UiRigLayout ThinLayout() { return {"THIN", {Box(), LongBox()}, {TipClip(3, 2, 0, 0)}}; }

// "SCALED": a box whose one clip holds "tip" at (2, 1, 0) scaled (2, 3, 4).
UiRigLayout ScaledLayout() {
  UiRigClip clip;
  clip.motion_frames = 4;
  clip.joints = {UiRigJoint{Tip(), 2, 1, 0, 2, 3, 4}};
  return {"SCALED", {Box()}, {clip}};
}

bool InPool(int pool, const void* p) {
  const MemoryMapPool* mp = GetMemoryMapPool(pool);
  const auto* b = static_cast<const uint8_t*>(p);
  return mp != nullptr && b != nullptr && b >= mp->Base() && b < mp->Base() + mp->Size();
}

int32_t PoolFree(int pool) { return GetMemoryMapPool(pool)->FreeSpace(); }

void ExpectFloat4(const Float4& v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

Matrix44 Translation(float x, float y, float z) {
  Matrix44 m;
  SetTranslationMatrix(&m, x, y, z);
  return m;
}

class GeneralUiTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    if (HasFatalFailure()) return;
    qv::test::StartUiCatObjects();
    qv::test::ReserveUiArea("GENERAL_UI_TEST");
    area_ = GetGameMem()->FindArea("GENERAL_UI_TEST");
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(2));
    package_ = Load({RigLayout(), OtherLayout(), ThinLayout(), ScaledLayout()});
    ASSERT_NE(package_, nullptr);
    pool_ = PoolFree(kPool);
    pool2_ = PoolFree(2);
  }
  void TearDown() override {
    cat_.Release();
    qv::test::StopUiCatObjects();
    CastRendererTest::TearDown();
  }

  CatAssetInfo* Load(const std::vector<UiRigLayout>& layouts) {
    file_ = qv::test::BuildUiRigPackage(layouts);
    CatAssetInfo* slot = cat_.FindSlot("GENERAL_UI");
    if (slot == nullptr) return nullptr;
    const char* error = nullptr;
    EXPECT_TRUE(CatLoadFromMemory(slot, area_, "general_ui.cat", file_.data(), file_.size(), &error))
        << (error != nullptr ? error : "");
    EXPECT_TRUE(BuildCatObjects(slot));
    return slot;
  }

  CRmd* Model(const char* name, int n) const { return GetCatModel(package_, name, n); }
  CTexture* Textures(const char* name, int n) const { return GetCatTexture(package_, name, n); }
  CRmo* Motion(const char* name, int n) const { return GetCatMotion(package_, name, n); }
  const uint8_t* MatAnim(const char* name, int n, int32_t* size) const {
    return GetCatMatAnim(package_, name, n, size);
  }

  // Both pools hold again what they held before the test's widgets.
  void ExpectPoolsBack() const {
    EXPECT_EQ(PoolFree(kPool), pool_);
    EXPECT_EQ(PoolFree(2), pool2_);
  }

  CCatAsset cat_;
  GameMemArea* area_ = nullptr;
  std::vector<uint8_t> file_;
  CatAssetInfo* package_ = nullptr;
  int32_t pool_ = 0, pool2_ = 0;
};

// ---------------------------------------------------------------- binding

TEST_F(GeneralUiTest, BindTakesTheRemappedEntriesAndCreatesTheModelsForTheLargestJointCount) {
  constexpr int kNone = -1;
  const struct {
    const char* what;
    std::array<int32_t, 2> model_remap;
    std::array<int32_t, 3> clip_remap;
    std::array<int, 2> model_entry;   // kNone: no model
    std::array<int, 3> motion_entry;  // kNone: no motion
    std::array<int, 3> mat_anim_entry;
    int joints;  // the sample capacity of every model created
  } cases[] = {
      {"entries by index", {-1, -1}, {-1, -1, -1}, {0, 1}, {0, 1, 2}, {0, 1, kNone}, 5},
      {"remapped and excluded",
       {1, kExcluded},
       {2, kExcluded, 0},
       {1, kNone},
       {2, kNone, 0},
       {kNone, kNone, 0},
       3},
      {"every clip excluded",
       {-1, -1},
       {kExcluded, kExcluded, kExcluded},
       {0, 1},
       {kNone, kNone, kNone},
       {kNone, kNone, kNone},
       1},
      // A model whose entry is missing stays empty; a missing motion
      // counts no joints.
      {"missing entries",
       {9, kExcluded},
       {7, 2, -1},
       {kNone, kNone},
       {kNone, 2, 2},
       {kNone, kNone, kNone},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GeneralUI<2, 3> w;
    w.SetMemoryPool(kPool);
    for (int i = 0; i < 2; ++i) w.SetModelRemap(i, c.model_remap[i]);
    for (int k = 0; k < 3; ++k) w.SetClipRemap(k, c.clip_remap[k]);
    w.Bind(package_, "RIG", true);

    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "clip " << k);
      EXPECT_EQ(w.GetClipMotion(k), c.motion_entry[k] == kNone ? nullptr : Motion("RIG", c.motion_entry[k]));
      int32_t size = -1, expected_size = 0;
      const uint8_t* anim = w.GetClipMatAnim(k, &size);
      if (c.mat_anim_entry[k] == kNone) {
        EXPECT_EQ(anim, nullptr);
        EXPECT_EQ(size, 0);
      } else {
        EXPECT_EQ(anim, MatAnim("RIG", c.mat_anim_entry[k], &expected_size));
        EXPECT_NE(anim, nullptr);
        EXPECT_EQ(size, expected_size);
      }
    }
    const int32_t in_use = pool_ - PoolFree(kPool);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << "model " << i);
      const ModelInstance* m = w.GetModel(i);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(w.GetCurrentClip(i), -1);  // nothing started
      EXPECT_EQ(m->GetTrackMotion(0), nullptr);
      if (c.model_entry[i] == kNone) {
        EXPECT_FALSE(m->HasModel());
        continue;
      }
      EXPECT_EQ(m->GetModel(), Model("RIG", c.model_entry[i]));
      EXPECT_EQ(m->GetTextureSet(), Textures("RIG", c.model_entry[i]));
      EXPECT_EQ(m->GetSampleCapacity(), c.joints);
      EXPECT_TRUE(w.IsVisible(i));
      // The arrays lie in the widget's buffer from its pool.
      EXPECT_FALSE(m->OwnsArrays());
      if (m->GetBoneCount() > 0) {
        EXPECT_TRUE(InPool(kPool, m->GetMatrixBuffer(ModelInstance::kSkin0)));
      }
    }
    // Every model not excluded took a buffer, a missing one too.
    EXPECT_GT(in_use, 0);
    EXPECT_EQ(PoolFree(2), pool2_);
    w.Release();
    ExpectPoolsBack();
  }
}

TEST_F(GeneralUiTest, RemapsFreezeOnceAnythingIsBoundAndThePoolOnceABufferIsTaken) {
  CRmo* const other_motion = Motion("OTHER", 0);
  CRmd* const other_model = Model("OTHER", 0);
  const struct {
    const char* what;
    std::function<void(GeneralUIBase&)> first;
    int pool_after;  // where Bind takes its buffers after SetMemoryPool(0)
    CRmd* model_1;   // what excluded model 1 holds in the end
    CRmo* clip_2;    // what excluded clip 2 holds in the end
  } cases[] = {
      {"Bind", [&](GeneralUIBase& w) { w.Bind(package_, "RIG", true); }, kPool, nullptr, nullptr},
      // Only model 1 holds a buffer: the pool stays all the same.
      {"CreateModel", [&](GeneralUIBase& w) { w.CreateModel(1, other_model, nullptr, 2, true); }, kPool,
       other_model, nullptr},
      // No buffer is taken yet: the pool may still change.
      {"SetClip", [&](GeneralUIBase& w) { w.SetClip(2, other_motion, nullptr, 0); }, 0, nullptr,
       other_motion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t pool0 = PoolFree(0);
    GeneralUI<2, 3> w;
    w.SetMemoryPool(kPool);
    w.SetModelRemap(1, kExcluded);
    w.SetClipRemap(2, kExcluded);
    c.first(w);
    w.SetModelRemap(0, 2);
    w.SetModelRemap(1, -1);
    w.SetClipRemap(0, 1);
    w.SetClipRemap(2, -1);
    w.SetMemoryPool(0);
    w.Bind(package_, "RIG", true);

    EXPECT_EQ(w.GetModel(0)->GetModel(), Model("RIG", 0));
    EXPECT_EQ(w.GetClipMotion(0), Motion("RIG", 0));
    // Still excluded: Bind leaves them as the first operation did.
    EXPECT_EQ(w.GetModel(1)->GetModel(), c.model_1);
    EXPECT_EQ(w.GetClipMotion(2), c.clip_2);
    EXPECT_EQ(PoolFree(kPool) < pool_, c.pool_after == kPool);
    EXPECT_EQ(PoolFree(0) < pool0, c.pool_after == 0);

    w.Release();
    EXPECT_EQ(PoolFree(0), pool0);
    ExpectPoolsBack();
    // Released: the remaps take again.
    w.SetModelRemap(0, 2);
    w.SetClipRemap(0, 1);
    w.Bind(package_, "RIG", true);
    EXPECT_EQ(w.GetModel(0)->GetModel(), Model("RIG", 2));
    EXPECT_EQ(w.GetClipMotion(0), Motion("RIG", 1));
    w.Release();
  }
}

TEST_F(GeneralUiTest, ExcludedEntriesAreFilledOnlyBySetClipCreateModelAndCopyFrom) {
  GeneralUI<1, 3> src;
  src.Bind(package_, "OTHER", true);

  GeneralUI<2, 3> w;
  w.SetMemoryPool(kPool);
  w.SetModelRemap(1, kExcluded);
  w.SetClipRemap(1, kExcluded);
  w.SetClipRemap(2, kExcluded);
  w.Bind(package_, "RIG", true);
  EXPECT_EQ(w.GetClipMotion(1), nullptr);
  EXPECT_EQ(w.GetClipMotion(2), nullptr);
  EXPECT_FALSE(w.GetModel(1)->HasModel());

  // Entries Bind filled take nothing.
  int32_t other_size = 0;
  const uint8_t* other_anim = MatAnim("OTHER", 0, &other_size);
  w.SetClip(0, Motion("OTHER", 0), other_anim, other_size);
  EXPECT_EQ(w.GetClipMotion(0), Motion("RIG", 0));
  w.CreateModel(0, Model("OTHER", 0), Textures("OTHER", 0), 1, true);
  EXPECT_EQ(w.GetModel(0)->GetModel(), Model("RIG", 0));

  // Clips 0 and 1 of src go to clips 1 and 2 (1 and 2 excluded), its
  // model 0 to model 1, for the larger joint count of those two clips.
  w.CopyFrom(1, 1, &src, 0, 0, 1, 2, false);
  EXPECT_EQ(w.GetClipMotion(1), Motion("OTHER", 0));
  EXPECT_EQ(w.GetClipMotion(2), Motion("OTHER", 1));
  int32_t size = 0;
  EXPECT_EQ(w.GetClipMatAnim(1, &size), other_anim);
  EXPECT_EQ(size, other_size);
  EXPECT_EQ(w.GetClipMatAnim(2, &size), MatAnim("OTHER", 1, &other_size));
  const ModelInstance* copied = w.GetModel(1);
  EXPECT_EQ(copied->GetModel(), Model("OTHER", 0));
  EXPECT_EQ(copied->GetTextureSet(), Textures("OTHER", 0));
  EXPECT_EQ(copied->GetSampleCapacity(), 6);
  EXPECT_FALSE(copied->IsVisible());
  EXPECT_FALSE(copied->OwnsArrays());
  EXPECT_TRUE(InPool(kPool, copied->GetMatrixBuffer(ModelInstance::kSkin0)));
  // The copy plays like a bound clip.
  w.Play(1, 2, true, true);
  EXPECT_EQ(copied->GetTrackMotion(0), Motion("OTHER", 1));
  EXPECT_FLOAT_EQ(w.GetBonePosition(1, "tip", false).x, 9.0f);

  // A clip without a motion counts no joints; clips past src's end and
  // models past this widget's are left out.
  GeneralUI<1, 2> empty;
  empty.SetModelRemap(0, kExcluded);
  empty.SetClipRemap(0, kExcluded);
  empty.SetClipRemap(1, kExcluded);
  empty.SetClip(0, nullptr, other_anim, other_size);
  empty.CreateModel(0, Model("RIG", 1), nullptr, 4, true);
  GeneralUI<2, 3> dst;
  dst.SetModelRemap(0, kExcluded);
  dst.SetModelRemap(1, kExcluded);
  dst.SetClipRemap(2, kExcluded);
  dst.CopyFrom(1, 2, &src, 0, 2, 3, 4, true);  // clip 2 of src; model 0 only
  EXPECT_EQ(dst.GetClipMotion(2), Motion("OTHER", 2));
  EXPECT_EQ(dst.GetModel(1)->GetSampleCapacity(), 4);
  dst.Release();
  dst.SetModelRemap(0, kExcluded);
  dst.SetClipRemap(2, kExcluded);
  dst.CopyFrom(0, 2, &empty, 0, 0, 1, 1, true);
  EXPECT_EQ(dst.GetClipMotion(2), nullptr);
  EXPECT_EQ(dst.GetClipMatAnim(2, &size), other_anim);
  EXPECT_EQ(dst.GetModel(0)->GetModel(), Model("RIG", 1));
  EXPECT_EQ(dst.GetModel(0)->GetSampleCapacity(), 1);  // no joints count as 1

  dst.Release();
  empty.Release();
  w.Release();
  src.Release();
  ExpectPoolsBack();
}

// -------------------------------------------------------------- follow-ups

enum class Driver { kUpdate, kUpdateMotions, kUpdateModel };

// The clip and frame of model 0 after each step, "!" when the clip has
// ended.
std::string Trace(GeneralUIBase& w, Driver driver, int steps) {
  std::string out;
  for (int s = 0; s < steps; ++s) {
    switch (driver) {
      case Driver::kUpdate:
        w.Update(1.0f);
        break;
      case Driver::kUpdateMotions:
        w.UpdateMotions(1.0f);
        w.UpdateSkeletons();
        break;
      case Driver::kUpdateModel:
        w.UpdateModel(0, 1.0f);
        break;
    }
    char token[32];
    std::snprintf(token, sizeof token, "%s%d:%g%s", s > 0 ? " " : "", w.GetCurrentClip(0),
                  w.GetModel(0)->GetFrame(0), w.IsClipEnded(0) ? "!" : "");
    out += token;
  }
  return out;
}

TEST_F(GeneralUiTest, FollowUpsStartWhenANonLoopingClipEndsRestartedExceptUnderUpdateModel) {
  // Clip 2 is 4 frames long (ended at frame 3), clip 1 6 frames.
  const struct {
    const char* what;
    bool loop;  // clip 2 played looping
    int next;
    bool next_loops;
    Driver driver;
    const char* trace;
  } cases[] = {
      {"a looping clip never ends", true, 1, true, Driver::kUpdate, "2:1 2:2 2:3 2:4 2:1 2:2"},
      {"to a looping clip, Update", false, 1, true, Driver::kUpdate,
       "2:1 2:2 1:1 1:2 1:3 1:4 1:5 1:6 1:1 1:2"},
      {"to a looping clip, UpdateMotions", false, 1, true, Driver::kUpdateMotions,
       "2:1 2:2 1:1 1:2 1:3 1:4 1:5 1:6 1:1 1:2"},
      // Found ended before the update, and advanced by it.
      {"to a looping clip, UpdateModel", false, 1, true, Driver::kUpdateModel,
       "2:1 2:2 2:3! 1:1 1:2 1:3 1:4 1:5 1:6 1:1"},
      {"itself, Update", false, 2, false, Driver::kUpdate, "2:1 2:2 2:1 2:2 2:1 2:2"},
      {"itself, UpdateModel", false, 2, false, Driver::kUpdateModel, "2:1 2:2 2:3! 2:1 2:2 2:3! 2:1"},
      // An ended clip runs on to its frame count and stays there.
      {"to a non-looping clip that has none", false, 1, false, Driver::kUpdate,
       "2:1 2:2 1:1 1:2 1:3 1:4 1:5! 1:6! 1:6!"},
      {"none", false, static_cast<int>(GeneralUIBase::kNoFollowUp), false, Driver::kUpdate,
       "2:1 2:2 2:3! 2:4! 2:4!"},
      {"a clip outside the widget", false, 3, true, Driver::kUpdate, "2:1 2:2 2:3! 2:4! 2:4!"},
      {"a negative clip", false, -2, false, Driver::kUpdate, "2:1 2:2 2:3! 2:4! 2:4!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GeneralUI<1, 3> w;
    w.SetFollowUp(2, 0, true);  // replaced below: the last word stands
    w.Bind(package_, "RIG", true);
    w.SetFollowUp(2, c.next, c.next_loops);
    w.Play(0, 2, c.loop, false);
    EXPECT_EQ(w.GetModel(0)->GetFrame(0), 0.0f);
    const std::string expected = c.trace;
    const int steps = static_cast<int>(std::count(expected.begin(), expected.end(), ' ')) + 1;
    EXPECT_EQ(Trace(w, c.driver, steps), expected);
    w.Release();
  }
}

TEST_F(GeneralUiTest, UpdatesStartNothingOnAModelThatPlayedNothingAndReleaseClearsTheChains) {
  GeneralUI<2, 3> w;
  for (int k = 0; k < 3; ++k) w.SetFollowUp(k, (k + 1) % 3, false);
  w.Bind(package_, "RIG", true);
  for (int s = 0; s < 12; ++s) {
    w.UpdateModel(0, 1.0f);
    w.Update(1.0f);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(w.GetCurrentClip(i), -1);
    EXPECT_EQ(w.GetModel(i)->GetTrackMotion(0), nullptr);
    EXPECT_TRUE(w.IsClipEnded(i));
  }
  // Release forgets the follow-ups: a rebound clip keeps its end.
  w.Release();
  w.Bind(package_, "RIG", true);
  w.Play(0, 2, false, false);
  EXPECT_EQ(Trace(w, Driver::kUpdate, 4), "2:1 2:2 2:3! 2:4!");
  w.Release();
}

TEST_F(GeneralUiTest, PlayWithRestartShowsTheClipAtOnceAndWithoutOnlyAfterTheNextUpdate) {
  GeneralUI<1, 3> w;
  w.SetModelRemap(0, 1);  // the box: "tip" is at x = the clip's key
  w.Bind(package_, "RIG", true);
  ModelInstance* m = w.GetModel(0);
  EXPECT_EQ(m->GetFinalMatrices(), nullptr);

  w.Play(0, 0, false, true);
  EXPECT_EQ(w.GetCurrentClip(0), 0);
  EXPECT_EQ(m->GetTrackMotion(0), Motion("RIG", 0));
  EXPECT_EQ(m->GetFrame(0), 1.0f);
  EXPECT_NE(m->GetFinalMatrices(), nullptr);
  EXPECT_FLOAT_EQ(w.GetBonePosition(0, "tip", false).x, 3.0f);
  EXPECT_EQ(m->GetMatAnim().GetFrame(0), 1.0f);
  EXPECT_EQ(m->GetMatAnim().GetFrame(1), 1.0f);
  w.Update(1.0f);
  EXPECT_EQ(m->GetMatAnim().GetFrame(0), 2.0f);

  // Without restart: the old pose stands until the next update; clips
  // switch without a cross-fade.
  w.Play(0, 1, true, false);
  EXPECT_EQ(m->GetFrame(0), 0.0f);
  EXPECT_EQ(m->GetMatAnim().GetFrame(0), 0.0f);
  EXPECT_FLOAT_EQ(w.GetBonePosition(0, "tip", false).x, 3.0f);
  w.Update(1.0f);
  EXPECT_FLOAT_EQ(w.GetBonePosition(0, "tip", false).x, 7.0f);

  // Clip 2 has no material animation: clip 1's (6 frames) keeps running,
  // set to 0 and stepped once by the restart.
  w.Play(0, 2, false, true);
  EXPECT_FLOAT_EQ(w.GetBonePosition(0, "tip", false).x, 11.0f);
  EXPECT_EQ(m->GetMatAnim().GetEndFrame(0), 5.0f);
  EXPECT_EQ(m->GetMatAnim().GetFrame(0), 1.0f);
  EXPECT_EQ(m->GetMatAnim().GetState(0), CMatAnim::kPlaying);
  w.Release();
}

// ------------------------------------------------------------------- bones

TEST_F(GeneralUiTest, BoneOperationsActOnPresentBonesAndLeaveEverythingForMissingOnes) {
  GeneralUI<1, 1> w;
  w.Bind(package_, "SCALED", true);
  const int tip = w.GetModel(0)->FindBone("tip");
  ASSERT_EQ(tip, 1);
  // Before any update the model has no final matrices.
  EXPECT_EQ(w.GetBoneFinalMatrix(0, "tip"), nullptr);
  EXPECT_EQ(w.OffsetBone(0, "tip", 1, 1, 1), tip);
  w.SetBoneScale(0, "tip", 5, 5, 5);
  ExpectFloat4(w.GetBoneFinalPosition(0, "tip"), 0, 0, 0, 1);

  w.Play(0, 0, true, true);
  ExpectFloat4(w.GetBonePosition(0, "tip", false), 2, 1, 0, 1);
  ExpectFloat4(w.GetBoneScale(0, "tip"), 2, 3, 4, 1);
  ExpectFloat4(w.GetBoneScale(0, "root"), 1, 1, 1, 1);
  Matrix44* final_tip = w.GetBoneFinalMatrix(0, "tip");
  ASSERT_NE(final_tip, nullptr);
  EXPECT_EQ(final_tip, w.GetModel(0)->GetFinalMatrices() + tip);
  EXPECT_EQ(w.GetBoneMatrix(0, "tip"), w.GetModel(0)->GetBoneMatrix(tip));

  const Float4 before = w.GetBoneFinalPosition(0, "tip");
  EXPECT_EQ(w.OffsetBone(0, "tip", 10, 20, 30), tip);
  ExpectFloat4(w.GetBoneFinalPosition(0, "tip"), before.x + 10, before.y + 20, before.z + 30, before.w);

  const Matrix44 kept_final = *final_tip;
  w.SetBoneScale(0, "tip", 6, 7, 8);
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) {
      const float expected = r != col ? kept_final.At(r, col) : r == 3 ? 1.0f : 6.0f + static_cast<float>(r);
      EXPECT_EQ(final_tip->At(r, col), expected) << r << ", " << col;
    }
  }
  Matrix44* local = w.GetModel(0)->GetLocalMatrix(tip);
  const Matrix44 kept_local = *local;
  w.SetBoneLocalScale(0, "tip", 0.5f, 0.25f, 2);
  EXPECT_EQ(local->At(0, 0), 0.5f);
  EXPECT_EQ(local->At(1, 1), 0.25f);
  EXPECT_EQ(local->At(2, 2), 2.0f);
  EXPECT_EQ(local->At(3, 3), 1.0f);
  EXPECT_EQ(local->At(3, 0), kept_local.At(3, 0));

  // A missing bone: nothing moves, and the getters answer neutral values.
  const int bones = w.GetModel(0)->GetBoneCount();
  std::vector<Matrix44> finals(w.GetModel(0)->GetFinalMatrices(), w.GetModel(0)->GetFinalMatrices() + bones);
  std::vector<Matrix44> locals(local - tip, local - tip + bones);
  EXPECT_EQ(w.OffsetBone(0, "nose", 1, 2, 3), -1);
  EXPECT_EQ(w.OffsetBone(0, nullptr, 1, 2, 3), -1);
  w.SetBoneScale(0, "nose", 9, 9, 9);
  w.SetBoneLocalScale(0, "nose", 9, 9, 9);
  EXPECT_EQ(std::memcmp(finals.data(), w.GetModel(0)->GetFinalMatrices(), finals.size() * sizeof(Matrix44)),
            0);
  EXPECT_EQ(std::memcmp(locals.data(), local - tip, locals.size() * sizeof(Matrix44)), 0);
  ExpectFloat4(w.GetBonePosition(0, "nose", true), 0, 0, 0, 1);
  ExpectFloat4(w.GetBoneFinalPosition(0, "nose"), 0, 0, 0, 1);
  ExpectFloat4(w.GetBoneScale(0, "nose"), 1, 1, 1, 1);
  EXPECT_EQ(w.GetBoneMatrix(0, "nose"), nullptr);
  EXPECT_EQ(w.GetBoneFinalMatrix(0, "nose"), nullptr);
  w.Release();
}

TEST_F(GeneralUiTest, AttachmentsComposeTheBaseBeforeTheAttachMatrixAndFollowTheirOwners) {
  GeneralUI<2, 3> w;
  w.SetModelRemap(0, 1);
  w.SetModelRemap(1, 1);
  w.Bind(package_, "RIG", true);
  // Model 1 is placed before model 0 has final matrices: no base.
  w.AttachModelToBoneName(0, "tip", 1);
  EXPECT_EQ(w.GetAttachMatrix(1), w.GetBoneMatrix(0, "tip"));
  w.Play(0, 1, true, true);  // model 0's tip at x = 7
  w.Play(1, 2, true, true);  // model 1's tip at x = 11
  ExpectFloat4(w.GetBonePosition(1, "tip", true), 18, 0, 0, 0);
  ExpectFloat4(w.GetBonePosition(1, "tip", false), 11, 0, 0, 1);

  // Now with model 0's final matrix of the bone as the base, applied first.
  w.AttachModelToBoneName(0, "tip", 1);
  const Matrix44* base = w.GetBoneFinalMatrix(0, "tip");
  ASSERT_NE(base, nullptr);
  Float4 expected{11, 0, 0, 1};
  TransformPoint(base, &expected, &expected);
  TransformPoint(w.GetBoneMatrix(0, "tip"), &expected, &expected);
  const Float4 through = w.GetBonePosition(1, "tip", true);
  ExpectFloat4(through, expected.x, expected.y, expected.z, 0);

  // The owner's own matrix: the base stays; OffsetAttach moves the matrix
  // itself.
  Matrix44 owned = Translation(100, 200, 300);
  w.SetAttachMatrix(1, &owned);
  expected = Float4{11, 0, 0, 1};
  TransformPoint(base, &expected, &expected);
  ExpectFloat4(w.GetBonePosition(1, "tip", true), expected.x + 100, expected.y + 200, expected.z + 300, 0);
  w.OffsetAttach(1, 1, 2, 3);
  ExpectFloat4(owned.r[3], 101, 202, 303, 1);

  // A null name takes bone 0; a missing bone, a bone past the model and
  // an empty source model detach.
  w.AttachModelToBoneName(0, nullptr, 1);
  EXPECT_EQ(w.GetAttachMatrix(1), w.GetBoneMatrix(0, "root"));
  for (int bone : {2, 99, -1}) {
    w.AttachModelToBone(0, bone, 1);
    EXPECT_EQ(w.GetAttachMatrix(1), nullptr) << bone;
    ExpectFloat4(w.GetBonePosition(1, "tip", true), 11, 0, 0, 1);
  }
  w.AttachModelToBoneName(0, "nose", 1);
  EXPECT_EQ(w.GetAttachMatrix(1), nullptr);

  // Another widget's model: attach is its bone, base its attach matrix.
  GeneralUI<1, 1> other;
  other.SetModelRemap(0, 1);
  other.Bind(package_, "RIG", true);
  other.Update(0.0f);
  Matrix44 placed = Translation(-40, 0, 0);
  other.SetAttachMatrix(0, &placed);
  w.AttachModelToWidget(&other, 0, "tip", 1);
  EXPECT_EQ(w.GetAttachMatrix(1), other.GetBoneMatrix(0, "tip"));
  ExpectFloat4(w.GetBonePosition(1, "tip", true), 11 - 40, 0, 0, 0);
  w.OffsetAttach(1, 0, 5, 0);  // writes into other's bone matrix
  EXPECT_FLOAT_EQ(other.GetBoneMatrix(0, "tip")->r[3].y, 5.0f);

  w.DetachModel(1);
  EXPECT_EQ(w.GetAttachMatrix(1), nullptr);
  ExpectFloat4(w.GetBonePosition(1, "tip", true), 11, 0, 0, 1);
  w.OffsetAttach(1, 1, 1, 1);  // nothing to move
  other.Release();
  w.Release();
}

// ---------------------------------------------------------------- textures

TEST_F(GeneralUiTest, TextureSlotOperationsNeverWriteANullOrASlotOutsideTheSet) {
  CTexture* two = Textures("RIG", 2);  // white, red
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(two->GetCount(), 2);
  TextureRecord* white = two->GetTexture(0);
  TextureRecord* red = two->GetTexture(1);
  CTexture set;
  ASSERT_EQ(set.AllocSlots("SLOTS", 3), 1);
  set.SetSlotData(white, 0);  // slots 1 and 2 empty

  GeneralUI<2, 1> w;
  w.SetModelRemap(0, kExcluded);
  w.Bind(package_, "RIG", true);
  w.CreateModel(0, Model("RIG", 0), &set, 1, true);
  ASSERT_EQ(w.GetModel(0)->GetTextureSet(), &set);

  using Slots = std::array<TextureRecord*, 3>;
  const struct {
    const char* what;
    std::function<TextureRecord*()> op;
    TextureRecord* result;
    Slots after;
  } steps[] = {
      {"swap filled with empty",
       [&] {
         w.SwapTextures(0, 0, 1);
         return nullptr;
       },
       nullptr,
       {white, white, nullptr}},
      {"set into an empty slot", [&] { return w.SetTexture(0, 2, red); }, nullptr, {white, white, red}},
      {"set a null", [&] { return w.SetTexture(0, 2, nullptr); }, red, {white, white, red}},
      {"swap two filled",
       [&] {
         w.SwapTextures(0, 1, 2);
         return nullptr;
       },
       nullptr,
       {white, red, white}},
      {"copy from another set", [&] { return w.CopyTexture(0, 0, two, 1); }, white, {red, red, white}},
      {"swap past the end",
       [&] {
         w.SwapTextures(0, 0, 3);
         return nullptr;
       },
       nullptr,
       {red, red, white}},
      {"swap a negative slot",
       [&] {
         w.SwapTextures(0, -1, 0);
         return nullptr;
       },
       nullptr,
       {red, red, white}},
      {"set past the end", [&] { return w.SetTexture(0, 3, white); }, nullptr, {red, red, white}},
      {"set a negative slot", [&] { return w.SetTexture(0, -1, white); }, nullptr, {red, red, white}},
      {"copy past the source", [&] { return w.CopyTexture(0, 0, two, 2); }, nullptr, {red, red, white}},
      {"copy from no set", [&] { return w.CopyTexture(0, 0, nullptr, 0); }, nullptr, {red, red, white}},
      {"copy past the end", [&] { return w.CopyTexture(0, 3, two, 0); }, nullptr, {red, red, white}},
      {"a model outside", [&] { return w.SetTexture(2, 0, white); }, nullptr, {red, red, white}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.op(), s.result);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(set.GetTexture(k), s.after[k]) << "slot " << k;
  }
  // The package's own set of model 1 holds one texture.
  EXPECT_EQ(w.SetTexture(1, 1, red), nullptr);
  EXPECT_EQ(w.GetModel(1)->GetTextureSet()->GetTexture(1), nullptr);
  w.Release();
}

// ------------------------------------------------------------------ memory

TEST_F(GeneralUiTest, AModelWithMoreBonesThanItsClipsDriveKeepsItsArraysInsideItsBuffer) {
  GeneralUI<2, 1> w;
  w.SetMemoryPool(kPool);
  w.Bind(package_, "THIN", true);  // one clip of one joint
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ModelInstance* m = w.GetModel(i);
    ASSERT_TRUE(m->HasModel());
    EXPECT_GT(m->GetBoneCount(), m->GetSampleCapacity());
    EXPECT_EQ(m->GetSampleCapacity(), 1);
    EXPECT_FALSE(m->OwnsArrays());
    const int bones = m->GetBoneCount();
    for (int a = 0; a < ModelInstance::kArrayCount; ++a) {
      const Matrix44* array = m->GetMatrixBuffer(a);
      EXPECT_TRUE(InPool(kPool, array)) << a;
      EXPECT_TRUE(InPool(kPool, array + bones - 1)) << a;
    }
    w.Play(i, 0, true, true);
    ExpectFloat4(w.GetBonePosition(i, "tip", false), 2, 0, 0, 1);
  }
  EXPECT_EQ(PoolFree(2), pool2_);
  // The chain's last link stands ten units above the tip.
  EXPECT_FLOAT_EQ(w.GetBonePosition(1, "link9", false).y, 10.0f);
  w.Release();
  ExpectPoolsBack();
}

TEST_F(GeneralUiTest, ReleaseReturnsTheBuffersAndTheWidgetBindsAnotherNameAndCreatingAgainLeaksNothing) {
  GeneralUI<2, 3> w;
  w.SetMemoryPool(kPool);
  w.Bind(package_, "RIG", true);
  const int32_t bound_free = PoolFree(kPool);
  EXPECT_LT(bound_free, pool_);
  // Bound again without a release: the earlier buffers go back first.
  w.Bind(package_, "RIG", true);
  EXPECT_EQ(PoolFree(kPool), bound_free);
  w.Play(0, 0, false, true);
  w.SetFollowUp(0, 1, true);
  Matrix44 owned = Translation(1, 2, 3);
  w.SetAttachMatrix(0, &owned);

  w.Release();
  ExpectPoolsBack();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(w.GetModel(i)->HasModel());
    EXPECT_EQ(w.GetCurrentClip(i), -1);
    EXPECT_EQ(w.GetAttachMatrix(i), nullptr);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(w.GetClipMotion(k), nullptr);

  // Another name: its entries.
  w.Bind(package_, "OTHER", true);
  EXPECT_EQ(w.GetModel(0)->GetModel(), Model("OTHER", 0));
  EXPECT_FALSE(w.GetModel(1)->HasModel());  // "OTHER" has one model
  for (int k = 0; k < 3; ++k) EXPECT_EQ(w.GetClipMotion(k), Motion("OTHER", k));
  EXPECT_EQ(w.GetModel(0)->GetSampleCapacity(), 6);
  EXPECT_TRUE(InPool(kPool, w.GetModel(0)->GetMatrixBuffer(ModelInstance::kSkin0)));
  w.Play(0, 1, false, true);
  EXPECT_FLOAT_EQ(w.GetBonePosition(0, "tip", false).x, 9.0f);
  w.Release();
  ExpectPoolsBack();

  // CreateModel on a model created before gives its buffer back first.
  w.SetModelRemap(0, kExcluded);
  w.CreateModel(0, Model("RIG", 1), nullptr, 3, true);
  const int32_t created_free = PoolFree(kPool);
  w.CreateModel(0, Model("RIG", 1), nullptr, 3, true);
  EXPECT_EQ(PoolFree(kPool), created_free);
  EXPECT_EQ(PoolFree(2), pool2_);
  w.Release();
  ExpectPoolsBack();
}

// ----------------------------------------------------------------- indices

// What the getters tell of a widget's models and clips.
std::string Snapshot(GeneralUIBase& w) {
  std::string out;
  char line[160];
  for (int i = 0; i < w.GetModelCount(); ++i) {
    const ModelInstance* m = w.GetModel(i);
    std::snprintf(line, sizeof line, "model %d: %p %p clip %d frame %g visible %d attach %p track %p\n", i,
                  static_cast<const void*>(m->GetModel()), static_cast<const void*>(m->GetTextureSet()),
                  w.GetCurrentClip(i), m->GetFrame(0), w.IsVisible(i) ? 1 : 0,
                  static_cast<const void*>(w.GetAttachMatrix(i)),
                  static_cast<const void*>(m->GetTrackMotion(0)));
    out += line;
  }
  for (int k = 0; k < w.GetClipCount(); ++k) {
    int32_t size = 0;
    const uint8_t* anim = w.GetClipMatAnim(k, &size);
    std::snprintf(line, sizeof line, "clip %d: %p %p %d\n", k, static_cast<const void*>(w.GetClipMotion(k)),
                  static_cast<const void*>(anim), size);
    out += line;
  }
  return out;
}

TEST_F(GeneralUiTest, IndicesOutsideTheWidgetAreIgnoredAndGettersAnswerNothing) {
  Matrix44 owned = Translation(1, 2, 3);
  GeneralUI<2, 3> src;
  src.Bind(package_, "OTHER", true);

  // Before binding: remaps, follow-ups and fills with bad indices.
  GeneralUI<2, 3> w;
  for (int bad : {-1, 2, 3, 1000}) {
    w.SetModelRemap(bad, 2);
    if (bad != 2) w.SetClipRemap(bad, 2);
    if (bad != 2) w.SetFollowUp(bad, 1, true);
    w.CreateModel(bad, Model("RIG", 1), nullptr, 2, true);
    if (bad != 2) w.SetClip(bad, Motion("OTHER", 0), nullptr, 0);
  }
  w.Bind(package_, "RIG", true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(w.GetModel(i)->GetModel(), Model("RIG", i));
    EXPECT_EQ(w.GetCurrentClip(i), -1);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(w.GetClipMotion(k), Motion("RIG", k));
  // No chain was set: clip 2 keeps its end.
  w.Play(0, 2, false, false);
  EXPECT_EQ(Trace(w, Driver::kUpdate, 4), "2:1 2:2 2:3! 2:4!");
  w.Play(0, 0, false, true);
  w.Play(1, 2, false, true);
  const std::string before = Snapshot(w);

  const struct {
    const char* what;
    std::function<void()> op;
  } calls[] = {
      {"Play, model", [&] { w.Play(2, 0, false, true); }},
      {"Play, clip", [&] { w.Play(0, 3, false, true); }},
      {"Play, negative clip", [&] { w.Play(0, -1, false, true); }},
      {"UpdateModel", [&] { w.UpdateModel(-1, 1.0f); }},
      {"DrawModel", [&] { w.DrawModel(2); }},
      {"OffsetBone", [&] { EXPECT_EQ(w.OffsetBone(2, "tip", 1, 1, 1), -1); }},
      {"OffsetAttach", [&] { w.OffsetAttach(-1, 1, 1, 1); }},
      {"SetBoneLocalScale", [&] { w.SetBoneLocalScale(2, "tip", 2, 2, 2); }},
      {"SetBoneScale", [&] { w.SetBoneScale(-1, "tip", 2, 2, 2); }},
      {"GetBonePosition", [&] { ExpectFloat4(w.GetBonePosition(2, "tip", true), 0, 0, 0, 1); }},
      {"GetBoneFinalPosition", [&] { ExpectFloat4(w.GetBoneFinalPosition(-1, "tip"), 0, 0, 0, 1); }},
      {"GetBoneScale", [&] { ExpectFloat4(w.GetBoneScale(2, "tip"), 1, 1, 1, 1); }},
      {"SwapTextures", [&] { w.SwapTextures(2, 0, 1); }},
      {"CopyTexture", [&] { EXPECT_EQ(w.CopyTexture(-1, 0, Textures("RIG", 2), 0), nullptr); }},
      {"SetVisible", [&] { w.SetVisible(2, false); }},
      {"AttachModelToWidget, model", [&] { w.AttachModelToWidget(&src, 0, "tip", 2); }},
      {"AttachModelToWidget, other's model", [&] { w.AttachModelToWidget(&src, 5, "tip", 0); }},
      {"AttachModelToWidget, no widget", [&] { w.AttachModelToWidget(nullptr, 0, "tip", 0); }},
      {"AttachModelToBoneName", [&] { w.AttachModelToBoneName(2, "tip", 0); }},
      {"AttachModelToBone", [&] { w.AttachModelToBone(0, 1, 2); }},
      {"DetachModel", [&] { w.DetachModel(-1); }},
      {"SetAttachMatrix", [&] { w.SetAttachMatrix(2, &owned); }},
      {"CopyFrom", [&] { w.CopyFrom(2, 3, &src, 0, 0, 2, 3, true); }},
      {"CopyFrom, no source", [&] { w.CopyFrom(0, 0, nullptr, 0, 0, 1, 1, true); }},
      {"getters",
       [&] {
         EXPECT_EQ(w.GetModel(2), nullptr);
         EXPECT_EQ(w.GetModel(-1), nullptr);
         EXPECT_EQ(w.GetClipMotion(3), nullptr);
         int32_t size = 7;
         EXPECT_EQ(w.GetClipMatAnim(-1, &size), nullptr);
         EXPECT_EQ(size, 0);
         EXPECT_EQ(w.GetCurrentClip(2), -1);
         EXPECT_TRUE(w.IsClipEnded(2));
         EXPECT_FALSE(w.IsVisible(-1));
         EXPECT_EQ(w.GetAttachMatrix(2), nullptr);
         EXPECT_EQ(w.GetBoneMatrix(2, "tip"), nullptr);
         EXPECT_EQ(w.GetBoneFinalMatrix(-1, "tip"), nullptr);
       }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    c.op();
    EXPECT_EQ(Snapshot(w), before);
  }
  w.Release();
  src.Release();
  ExpectPoolsBack();
}

}  // namespace
