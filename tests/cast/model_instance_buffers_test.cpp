// Where a model instance keeps its matrices and what stays out of bounds:
// work buffers against pool 2, sharing another instance's arrays, the two
// skinning buffers, texture override places, the toon switch, instance ids
// and refused bone indices, sample capacities and an exhausted pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cast/cast_rig.h"
#include "cast/model_instance.h"
#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "graphics/model/toon_model.h"
#include "graphics/scene_setters.h"
#include "graphics/texture/texture.h"
#include "support/math_checks.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

using qv::gfx::DeviceOp;
using qv::test::ExpectMatrix;
using qv::test::ExpectVec;
using qv::test::MotionPlan;
using qv::test::RmdPlan;
using qv::test::Translation;

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;
constexpr int kRoot = 0, kTip = 1;
constexpr int kPalette = 16;  // first vertex register of the bone palette

Matrix44 Identity() {
  Matrix44 m;
  SetIdentityMatrix(&m);
  return m;
}

int Align16(int x) { return (x + 15) & ~15; }

// A chain of bones "b0".."bN-1" along +x, one unit apart, over the skinned
// box's meshes (whose palette names bones 0 and 1).
RmdPlan ChainPlan(int bones) {
  RmdPlan plan = qv::test::SkinnedBoxPlan();
  plan.bones.clear();
  for (int i = 0; i < bones; ++i) {
    qv::test::RmdBonePlan bone;
    // (Appended: GCC 12's optimiser warns wrongly about a literal or string
    // + a temporary string.)
    bone.name = std::string("b").append(std::to_string(i));
    bone.offset[0] = i == 0 ? 0.0f : 1.0f;
    bone.parent = i - 1;
    plan.bones.push_back(bone);
  }
  return plan;
}

// The textured quad with materials "m00".."m<n-1>", material i taking
// texture slot i on binding 0; "m00" also has binding 1 on slot 20.
RmdPlan ManyMaterialsPlan(int count) {
  RmdPlan plan = qv::test::TexturedQuadPlan();
  plan.materials.clear();
  for (int i = 0; i < count; ++i) {
    qv::test::RmdMaterialPlan m;
    m.name = (i < 10 ? "m0" : "m") + std::to_string(i);
    m.shader_key = qv::test::RmdShaderKey("UNL0");
    m.bindings = {qv::test::RmdBindingPlan{0, i, 1.0f, 1.0f}};
    if (i == 0) m.bindings.push_back(qv::test::RmdBindingPlan{1, 20, 1.0f, 1.0f});
    plan.materials.push_back(m);
  }
  return plan;
}

// Float keys holding translation x at one value per named joint.
MotionPlan HoldX(const std::vector<std::pair<std::string, float>>& joints, int16_t frames = 40) {
  MotionPlan plan;
  plan.frameCount = frames;
  plan.floatKeys = true;
  for (const auto& [name, x] : joints) {
    qv::test::MotionTrackPlan track;
    track.name = HashName(name.c_str());
    track.channels[0] = {{0, x}};
    plan.tracks.push_back(track);
  }
  return plan;
}

struct PoolState {
  int32_t free_space;
  const uint8_t* top;
  bool operator==(const PoolState&) const = default;
};

// The bytes of the five arrays of an instance of `bones` bones (absent
// arrays give nothing).
std::vector<uint8_t> ArrayBytes(const ModelInstance& instance, int bones) {
  std::vector<uint8_t> out;
  for (int i = 0; i < ModelInstance::kArrayCount; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(instance.GetMatrixBuffer(i));
    if (p != nullptr) out.insert(out.end(), p, p + 64 * bones);
  }
  return out;
}

// Offset of the first byte of [from, to) that lost the guard pattern, or -1.
long FirstChanged(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  for (size_t i = from; i < to && i < bytes.size(); ++i) {
    if (bytes[i] != kGuard) return static_cast<long>(i);
  }
  return -1;
}

class ModelInstanceBuffersTest : public CastRendererTest {
 protected:
  template <class Model = CRmd>
  Model* Build(const RmdPlan& plan) {
    return BuildModel<Model>(plan);
  }
  CRmo* Motion(const MotionPlan& plan) { return BuildMotion(plan); }

  static MemoryMapPool* Pool() { return GetMemoryMapPool(2); }
  static PoolState PoolNow() { return {Pool()->FreeSpace(), Pool()->Top()}; }
  static bool InPool(const void* p, int bytes) {
    const auto* b = static_cast<const uint8_t*>(p);
    return b != nullptr && b >= Pool()->Base() && b + bytes <= Pool()->Base() + Pool()->Size();
  }

  // The bone palette matrix j as the last draw uploaded it.
  Matrix44 Uploaded(int j) const {
    Matrix44 m;
    std::memcpy(&m, device_->VertexConstant(kPalette + 4 * j), sizeof m);
    return m;
  }

  const Matrix44 identity_ = Identity();
};

// ------------------------------------------------------------ work buffers

TEST_F(ModelInstanceBuffersTest, ArraysFitTheBufferExactlyOrComeFromPoolTwo) {
  constexpr int kBones = 40;
  ASSERT_EQ(ModelInstance::WorkBytes(kBones, 0), 16000);
  CRmd* chain = Build(ChainPlan(kBones));
  ASSERT_EQ(chain->GetBoneCount(), kBones);
  std::vector<std::pair<std::string, float>> joints;
  for (int i = 0; i < kBones; ++i) joints.emplace_back(std::string("b").append(std::to_string(i)), 0.25f);
  CRmo* motion = Motion(HoldX(joints));

  struct Case {
    const char* name;
    int samples;
    int buffer_size;   // -1: no buffer
    int want_used;     // 0: the arrays come from pool 2
    Float4 want_last;  // the last bone's position after one frame
  };
  // Every bone's local x is 0.25 (when sampled) plus its one-unit offset;
  // the last bone is posed up by 1 and every bone listed for an offset is
  // moved by 0.5 in z. One sample: only the first bone is sampled and
  // listed.
  const Float4 all{0.25f + 38 * 1.25f + 1.0f, 1.0f, 0.5f, 1.0f};
  const Float4 one{0.25f + 38.0f + 1.0f, 1.0f, 0.0f, 1.0f};
  const Case cases[] = {
      {"exactly the bytes needed", 0, 16000, 16000, all},
      {"room to spare: only the needed bytes are taken", 0, 16000 + kGuardBytes, 16000, all},
      {"one sample needs less", 1, 13216, 13216, one},
      {"one byte short: the buffer is left alone", 0, 15999, 0, all},
      {"no buffer", 0, -1, 0, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(16000 + kGuardBytes, kGuard);
    uint8_t* buffer = c.buffer_size >= 0 ? bytes.data() : nullptr;
    const PoolState before = PoolNow();
    {
      ModelInstance instance;
      EXPECT_EQ(instance.Create(chain, nullptr, c.samples, false, nullptr, buffer, c.buffer_size),
                c.want_used);
      EXPECT_EQ(instance.OwnsArrays(), c.want_used == 0);
      EXPECT_EQ(instance.GetSampleCapacity(), c.samples == 0 ? kBones : c.samples);
      std::vector<uint8_t*> arrays;
      for (int i = 0; i < ModelInstance::kArrayCount; ++i) {
        auto* p = reinterpret_cast<uint8_t*>(instance.GetMatrixBuffer(i));
        ASSERT_NE(p, nullptr) << i;
        arrays.push_back(p);
        if (c.want_used > 0) {
          EXPECT_TRUE(p >= bytes.data() && p + 64 * kBones <= bytes.data() + c.want_used) << i;
        } else {
          EXPECT_TRUE(InPool(p, 64 * kBones)) << i;
        }
      }
      std::sort(arrays.begin(), arrays.end());
      for (size_t i = 1; i < arrays.size(); ++i) EXPECT_GE(arrays[i] - arrays[i - 1], 64 * kBones);
      if (c.want_used > 0) {
        EXPECT_EQ(PoolNow(), before);
      }

      // One frame writing every array.
      instance.SetMotion(motion, true, 0);
      instance.UpdateMotion(1.0f);
      instance.SetLocalMatrix(kBones - 1, Translation(0, 1, 0));
      for (int b = 0; b < kBones; ++b) instance.SetOffsetMatrix(b, Translation(0, 0, 0.5f));
      instance.UpdateSkeleton(nullptr);
      instance.EndFrame();
      instance.SetSkinMatrix(kBones - 1, identity_);
      Float4 last{};
      ASSERT_TRUE(instance.GetBonePosition(kBones - 1, &last));
      ExpectVec(last, c.want_last);
      ASSERT_NE(instance.GetFinalMatrices(), nullptr);

      EXPECT_EQ(FirstChanged(bytes, c.want_used, bytes.size()), -1);
      instance.Release();
      EXPECT_EQ(PoolNow(), before);
    }
    EXPECT_EQ(PoolNow(), before);
  }
}

TEST_F(ModelInstanceBuffersTest, ReleaseAndRecreateGivePoolTwoBackInFull) {
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  const PoolState empty = PoolNow();
  ModelInstance instance;
  instance.Create(box, nullptr, 0, false, nullptr, nullptr, 0);
  const PoolState once = PoolNow();
  EXPECT_LT(once.free_space, empty.free_space);
  // Binding again lets go of the first arrays before taking new ones.
  instance.Create(box, nullptr, 0, false, nullptr, nullptr, 0);
  EXPECT_EQ(PoolNow(), once);
  instance.Release();
  EXPECT_EQ(PoolNow(), empty);
  EXPECT_EQ(instance.GetMatrixBuffer(ModelInstance::kLocal), nullptr);
  // A second Release frees nothing twice.
  instance.Release();
  EXPECT_EQ(PoolNow(), empty);
  {
    ModelInstance scoped;
    scoped.Create(box, nullptr, 0, false, nullptr, nullptr, 0);
    EXPECT_EQ(PoolNow(), once);
    scoped.UpdateMotion(1.0f);
    scoped.UpdateSkeleton(nullptr);
  }
  EXPECT_EQ(PoolNow(), empty);
  // The model is not left pointing at the freed arrays: a later skeleton
  // build of the model alone writes nowhere.
  EXPECT_EQ(box->GetBoneMatrixBuffer(), nullptr);
  EXPECT_EQ(box->GetLocalOverrides(), nullptr);
}

// ----------------------------------------------------------------- sharing

TEST_F(ModelInstanceBuffersTest, SharerDrawsTheSourceArraysAndRunsThemOnlyWhileFollowing) {
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  CRmo* motion = Motion(HoldX({{"tip", 3.0f}}));
  const PoolState empty = PoolNow();
  ModelInstance source;
  ASSERT_EQ(source.Create(box, nullptr, 0, false, nullptr, nullptr, 0), 0);
  ASSERT_TRUE(source.OwnsArrays());
  const PoolState with_source = PoolNow();

  ModelInstance sharer;
  std::vector<uint8_t> unused(1024, kGuard);
  EXPECT_EQ(sharer.Create(box, nullptr, 0, false, &source, unused.data(), 1024), 0);
  EXPECT_EQ(FirstChanged(unused, 0, unused.size()), -1);
  EXPECT_EQ(PoolNow(), with_source);
  EXPECT_EQ(sharer.GetShareSource(), &source);
  EXPECT_FALSE(sharer.OwnsArrays());
  EXPECT_EQ(sharer.GetSampleCapacity(), 0);
  for (int i = 0; i < ModelInstance::kArrayCount; ++i) {
    EXPECT_NE(source.GetMatrixBuffer(i), nullptr) << i;
    EXPECT_EQ(sharer.GetMatrixBuffer(i), source.GetMatrixBuffer(i)) << i;
  }

  // Not following: the sharer's frame steps leave the source alone.
  source.SetMotion(motion, true, 0);
  const std::vector<uint8_t> rest = ArrayBytes(source, 2);
  sharer.UpdateMotion(5.0f);
  sharer.UpdateSkeleton(nullptr);
  EXPECT_EQ(ArrayBytes(source, 2), rest);
  EXPECT_FLOAT_EQ(source.GetFrame(0), 0.0f);
  EXPECT_EQ(source.GetFinalMatrices(), nullptr);

  // Following: the same steps run the source (tip local x 3, at x 3).
  sharer.SetFollowSource(1);
  sharer.UpdateMotion(5.0f);
  EXPECT_FLOAT_EQ(source.GetFrame(0), 5.0f);
  EXPECT_FLOAT_EQ(sharer.GetFrame(0), 5.0f);
  ASSERT_NE(source.GetLocalMatrix(kTip), nullptr);
  EXPECT_FLOAT_EQ(source.GetLocalMatrix(kTip)->r[3].x, 3.0f);
  sharer.UpdateSkeleton(nullptr);
  Float4 tip{};
  ASSERT_TRUE(source.GetBonePosition(kTip, &tip));
  ExpectVec(tip, {3, 0, 0, 1});
  EXPECT_EQ(source.GetFinalMatrices(), nullptr);
  sharer.EndFrame();
  EXPECT_EQ(source.GetFrontIndex(), 1);
  EXPECT_EQ(source.GetFinalMatrices(), source.GetMatrixBuffer(ModelInstance::kSkin1));

  // The sharer's draw uploads the source's finished skin matrices and
  // leaves the model's own buffer as it was.
  Matrix44* model_skin = box->GetSkinMatrixBuffer();
  EXPECT_TRUE(sharer.Draw(identity_, identity_, identity_, nullptr, nullptr, 0, false));
  EXPECT_EQ(box->GetSkinMatrixBuffer(), model_skin);
  ExpectMatrix(Uploaded(kRoot), identity_);
  ExpectMatrix(Uploaded(kTip), Translation(3, 0, 0));

  // Releasing the sharer frees nothing of the source's.
  const std::vector<uint8_t> posed = ArrayBytes(source, 2);
  sharer.Release();
  EXPECT_EQ(PoolNow(), with_source);
  EXPECT_EQ(ArrayBytes(source, 2), posed);
  source.UpdateMotion(1.0f);
  source.UpdateSkeleton(nullptr);
  ASSERT_TRUE(source.GetBonePosition(kTip, &tip));
  ExpectVec(tip, {3, 0, 0, 1});
  source.Release();
  EXPECT_EQ(PoolNow(), empty);
}

TEST_F(ModelInstanceBuffersTest, SourceOfAnotherBoneCountIsNotShared) {
  CRmd* chain = Build(ChainPlan(5));
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  ModelInstance source, other;
  source.Create(chain, nullptr, 0, false, nullptr, nullptr, 0);
  const PoolState before = PoolNow();
  other.Create(box, nullptr, 0, false, &source, nullptr, 0);
  EXPECT_EQ(other.GetShareSource(), nullptr);
  EXPECT_TRUE(other.OwnsArrays());
  EXPECT_EQ(other.GetSampleCapacity(), 2);
  EXPECT_NE(other.GetMatrixBuffer(ModelInstance::kLocal), source.GetMatrixBuffer(ModelInstance::kLocal));
  other.Release();
  EXPECT_EQ(PoolNow(), before);
}

// ------------------------------------------------------- skinning buffers

TEST_F(ModelInstanceBuffersTest, SkeletonWritesTheBackBufferAndEndFrameShowsIt) {
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  // The root held at local x 0.5: both bones sit 0.5 right of their bind
  // positions, so both skin matrices are a move by 0.5.
  CRmo* motion = Motion(HoldX({{"root", 0.5f}}));
  ModelInstance instance;
  instance.Create(box, nullptr, 0, false, nullptr, nullptr, 0);
  Matrix44* buffer[2] = {instance.GetMatrixBuffer(ModelInstance::kSkin0),
                         instance.GetMatrixBuffer(ModelInstance::kSkin1)};
  EXPECT_EQ(instance.GetFinalMatrices(), nullptr);
  instance.SetMotion(motion, true, 0);

  // Frame 1: the finished back buffer is not drawn before EndFrame, since
  // the next build may be writing it while a draw reads.
  std::vector<uint8_t> front(reinterpret_cast<uint8_t*>(buffer[0]),
                             reinterpret_cast<uint8_t*>(buffer[0] + 2));
  instance.UpdateMotion(1.0f);
  instance.UpdateSkeleton(nullptr);
  EXPECT_EQ(std::memcmp(front.data(), buffer[0], front.size()), 0);
  ExpectMatrix(buffer[1][kRoot], Translation(0.5f, 0, 0));
  ExpectMatrix(buffer[1][kTip], Translation(0.5f, 0, 0));
  EXPECT_EQ(instance.GetFrontIndex(), 0);
  EXPECT_EQ(instance.GetFinalMatrices(), nullptr);
  instance.EndFrame();
  EXPECT_EQ(instance.GetFrontIndex(), 1);
  EXPECT_EQ(instance.GetFinalMatrices(), buffer[1]);

  // Frame 2: the tip posed by hand reaches this frame's model-space matrix
  // and the back buffer only; the front keeps frame 1 until EndFrame.
  const std::vector<uint8_t> frame1(reinterpret_cast<uint8_t*>(buffer[1]),
                                    reinterpret_cast<uint8_t*>(buffer[1] + 2));
  instance.UpdateMotion(1.0f);
  instance.SetLocalMatrix(kTip, Translation(0, 2, 0));
  instance.UpdateSkeleton(nullptr);
  Float4 tip{};
  ASSERT_TRUE(instance.GetBonePosition(kTip, &tip));
  ExpectVec(tip, {0.5f, 2, 0, 1});
  ExpectMatrix(buffer[0][kTip], Translation(0.5f, 2, 0));
  EXPECT_EQ(std::memcmp(frame1.data(), buffer[1], frame1.size()), 0);
  EXPECT_EQ(instance.GetFinalMatrices(), buffer[1]);
  instance.EndFrame();
  EXPECT_EQ(instance.GetFinalMatrices(), buffer[0]);

  // Frame 3: the hand pose lasts one frame. Its local matrix is reset by
  // UpdateMotion, the model-space matrix by the next skeleton.
  instance.UpdateMotion(1.0f);
  ExpectMatrix(*instance.GetLocalMatrix(kTip), identity_);
  ExpectMatrix(*instance.GetLocalMatrix(kRoot), Translation(0.5f, 0, 0));
  ASSERT_TRUE(instance.GetBonePosition(kTip, &tip));
  ExpectVec(tip, {0.5f, 2, 0, 1});
  instance.UpdateSkeleton(nullptr);
  ASSERT_TRUE(instance.GetBonePosition(kTip, &tip));
  ExpectVec(tip, {0.5f, 0, 0, 1});

  // Posed before UpdateMotion is too early: the reset takes it back.
  instance.SetLocalMatrix(kTip, Translation(0, 2, 0));
  instance.UpdateMotion(1.0f);
  instance.UpdateSkeleton(nullptr);
  ASSERT_TRUE(instance.GetBonePosition(kTip, &tip));
  ExpectVec(tip, {0.5f, 0, 0, 1});

  // Built once, then only flipped: the unfinished front takes the last
  // pose, and the next build writes the other buffer, not the drawn one.
  instance.ResetBuffers();
  instance.UpdateMotion(1.0f);
  instance.UpdateSkeleton(nullptr);
  instance.EndFrame();
  ASSERT_EQ(instance.GetFinalMatrices(), buffer[1]);
  instance.EndFrame();
  ASSERT_EQ(instance.GetFinalMatrices(), buffer[0]);
  ExpectMatrix(buffer[0][kRoot], Translation(0.5f, 0, 0));
  ExpectMatrix(buffer[0][kTip], Translation(0.5f, 0, 0));
  instance.UpdateMotion(1.0f);
  instance.SetLocalMatrix(kTip, Translation(0, 2, 0));
  instance.UpdateSkeleton(nullptr);
  ExpectMatrix(buffer[0][kTip], Translation(0.5f, 0, 0));
  ExpectMatrix(buffer[1][kTip], Translation(0.5f, 2, 0));

  // Neither buffer finished: nothing to draw, even after a flip.
  instance.ResetBuffers();
  EXPECT_EQ(instance.GetFrontIndex(), 0);
  EXPECT_EQ(instance.GetFinalMatrices(), nullptr);
  instance.EndFrame();
  EXPECT_EQ(instance.GetFinalMatrices(), nullptr);
}

TEST_F(ModelInstanceBuffersTest, SetSkinMatrixWritesTheBufferBeingDrawn) {
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  for (const int want_front : {0, 1}) {
    SCOPED_TRACE(want_front);
    ModelInstance instance;
    instance.Create(box, nullptr, 0, false, nullptr, nullptr, 0);
    for (int frame = 0; frame < 2 - want_front; ++frame) {
      instance.UpdateMotion(1.0f);
      instance.UpdateSkeleton(nullptr);
      instance.EndFrame();
    }
    ASSERT_EQ(instance.GetFrontIndex(), want_front);
    Matrix44* front = instance.GetMatrixBuffer(want_front);
    Matrix44* back = instance.GetMatrixBuffer(want_front ^ 1);
    ASSERT_EQ(instance.GetFinalMatrices(), front);
    const std::vector<uint8_t> back_bytes(reinterpret_cast<uint8_t*>(back),
                                          reinterpret_cast<uint8_t*>(back + 2));

    // The root's bind position is x -1: its skin matrix takes the inverse
    // bind (a move by +1) in front of the given matrix.
    instance.SetSkinMatrix(kRoot, Translation(0, 2, 0));
    ExpectMatrix(front[kRoot], Translation(1, 2, 0));
    ExpectMatrix(front[kTip], identity_);
    EXPECT_EQ(std::memcmp(back_bytes.data(), back, back_bytes.size()), 0);
    EXPECT_TRUE(instance.Draw(identity_, identity_, identity_, nullptr, nullptr, 0, false));
    ExpectMatrix(Uploaded(kRoot), Translation(1, 2, 0));
  }
}

// --------------------------------------------------------------- materials

TEST_F(ModelInstanceBuffersTest, TextureOverridesTakeOnePlacePerMaterialAndSlot) {
  CRmd* model = Build(ManyMaterialsPlan(18));
  ASSERT_EQ(model->GetMaterialCount(), 18);
  ModelInstance instance;
  instance.Create(model, nullptr, 0, false, nullptr, nullptr, 0);
  CTexture set_a, set_b;

  // The same material and binding again replaces its place.
  EXPECT_TRUE(instance.SetMaterialTexture("m00", 0, &set_a, 1));
  EXPECT_TRUE(instance.SetMaterialTexture("m00", 0, &set_b, 2));
  const ModelInstance::MaterialPlace& first = instance.GetMaterialPlace(0);
  EXPECT_EQ(first.name_hash, HashName("m00"));
  EXPECT_EQ(first.material, 0);
  EXPECT_EQ(first.slot, 0);
  EXPECT_EQ(first.number, 2);
  EXPECT_EQ(first.GetSet(), &set_b);
  EXPECT_EQ(instance.GetMaterialPlace(1).name_hash, 0u);

  // Another binding of the same material is another slot: a place of its own.
  EXPECT_TRUE(instance.SetMaterialTexture("m00", 1, &set_a, 3));
  EXPECT_EQ(instance.GetMaterialPlace(1).slot, 20);
  EXPECT_EQ(instance.GetMaterialPlace(1).number, 3);

  for (int i = 1; i <= 14; ++i) {
    const std::string name = (i < 10 ? "m0" : "m") + std::to_string(i);
    EXPECT_TRUE(instance.SetMaterialTexture(name.c_str(), 0, &set_a, i)) << name;
    EXPECT_EQ(instance.GetMaterialPlace(i + 1).material, i) << name;
  }
  std::vector<ModelInstance::MaterialPlace> full;
  for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) full.push_back(instance.GetMaterialPlace(i));

  // A 17th pair finds no place and changes none.
  EXPECT_FALSE(instance.SetMaterialTexture("m15", 0, &set_a, 1));
  EXPECT_FALSE(instance.SetMaterialTexture("m16", 0, &set_b, 1));
  for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
    EXPECT_EQ(std::memcmp(&full[i], &instance.GetMaterialPlace(i), sizeof full[i]), 0) << i;
  }
  // A pair already placed is still replaced when all places are taken.
  EXPECT_TRUE(instance.SetMaterialTexture("m07", 0, &set_b, 9));
  EXPECT_EQ(instance.GetMaterialPlace(8).number, 9);
  EXPECT_EQ(instance.GetMaterialPlace(8).GetSet(), &set_b);
}

TEST_F(ModelInstanceBuffersTest, TextureOverrideRefusals) {
  CRmd* model = Build(ManyMaterialsPlan(2));
  CTexture set;
  struct Case {
    const char* name;
    bool bind_model;
    const char* material;
    int binding;
    int number;
  };
  const Case cases[] = {
      {"unknown material", true, "nope", 0, 0},
      {"no material name", true, nullptr, 0, 0},
      {"a binding the material lacks", true, "m01", 4, 0},
      {"a binding past the five", true, "m01", 5, 0},
      {"a binding far out", true, "m01", INT_MAX, 0},
      {"negative binding", true, "m01", -1, 0},
      {"negative number", true, "m01", 0, -1},
      {"no model", false, "m01", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelInstance instance;
    if (c.bind_model) instance.Create(model, nullptr, 0, false, nullptr, nullptr, 0);
    EXPECT_FALSE(instance.SetMaterialTexture(c.material, c.binding, &set, c.number));
    for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i)
      EXPECT_EQ(instance.GetMaterialPlace(i).name_hash, 0u);
  }
}

// -------------------------------------------------------------------- toon

TEST_F(ModelInstanceBuffersTest, OutlinePassOnlyForAToonModelBoundWithTheToonSwitch) {
  CRmd* plain = Build(qv::test::SkinnedBoxPlan());
  CRmd_Toon* toon = Build<CRmd_Toon>(qv::test::SkinnedBoxPlan());
  struct Case {
    const char* name;
    CRmd* model;
    bool toon_switch;
    bool want_params;
  };
  const Case cases[] = {
      {"plain model", plain, false, false},
      {"plain model with the switch", plain, true, false},
      {"toon model without the switch", toon, false, false},
      {"toon model with the switch", toon, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toon->SetToonParams(-1, -1);
    ModelInstance instance;
    instance.Create(c.model, nullptr, 0, c.toon_switch, nullptr, nullptr, 0);
    int a = -7, b = -7;
    EXPECT_EQ(instance.GetToonParams(&a, &b), c.want_params);
    if (c.want_params) {
      EXPECT_EQ(a, 4);
      EXPECT_EQ(b, 0);
      instance.SetToonParams(6, 2);
      EXPECT_TRUE(instance.GetToonParams(&a, &b));
      EXPECT_EQ(a, 6);
      EXPECT_EQ(b, 2);
    } else {
      EXPECT_EQ(a, -7);
      instance.SetToonParams(6, 2);
      int ta = 0, tb = 0;
      toon->GetToonParams(&ta, &tb);
      EXPECT_EQ(ta, -1);
    }

    const uint64_t draws = Calls(DeviceOp::kDrawIndexedPrimitive);
    EXPECT_EQ(instance.DrawSecondPass(identity_, identity_, identity_, nullptr, nullptr, 0, false),
              c.want_params);
    if (!c.want_params) {
      EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), draws);
    }
    // The mesh pass draws either way.
    EXPECT_TRUE(instance.Draw(identity_, identity_, identity_, nullptr, nullptr, 0, false));
    EXPECT_GT(Calls(DeviceOp::kDrawIndexedPrimitive), draws);
  }
}

// --------------------------------------------------------------------- ids

TEST_F(ModelInstanceBuffersTest, InstanceIdsRunModuloThirtyTwo) {
  ModelInstance instance;
  const int first = instance.GetInstanceId();
  int previous = first;
  for (int i = 0; i < 33; ++i) {
    instance.Clear();
    const int id = instance.GetInstanceId();
    EXPECT_GE(id, 0);
    EXPECT_LT(id, ModelInstance::kInstanceIds);
    EXPECT_EQ(id, (previous + 1) % ModelInstance::kInstanceIds) << "clear " << i;
    previous = id;
  }
  EXPECT_EQ(previous, (first + 1) % ModelInstance::kInstanceIds);
  // A new instance takes the next id too.
  ModelInstance next;
  EXPECT_EQ(next.GetInstanceId(), (previous + 1) % ModelInstance::kInstanceIds);
}

// --------------------------------------------------------------- bad input

TEST_F(ModelInstanceBuffersTest, BoneIndicesOutsideTheSkeletonAreRefusedEverywhere) {
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  const Matrix44 m = Translation(7, 8, 9);
  struct Setter {
    const char* name;
    int array;  // the array a valid bone's call writes
    std::function<void(ModelInstance&, int)> call;
  };
  const Setter setters[] = {
      {"SetLocalMatrix", ModelInstance::kLocal, [&](ModelInstance& i, int b) { i.SetLocalMatrix(b, m); }},
      {"SetBoneMatrix", ModelInstance::kModelSpace, [&](ModelInstance& i, int b) { i.SetBoneMatrix(b, m); }},
      {"SetOffsetMatrix", ModelInstance::kOffset, [&](ModelInstance& i, int b) { i.SetOffsetMatrix(b, m); }},
      {"SetOffsetTranslation", ModelInstance::kOffset,
       [&](ModelInstance& i, int b) {
         i.SetOffsetTranslation(b, Float4{1, 2, 3, 1});
       }},
      {"SetSkinMatrix", ModelInstance::kSkin0, [&](ModelInstance& i, int b) { i.SetSkinMatrix(b, m); }},
  };
  struct Case {
    int bone;
    bool valid;
  };
  const Case cases[] = {{-1, false},      {2, false}, {40, false}, {INT_MIN, false},
                        {INT_MAX, false}, {0, true},  {1, true}};
  Matrix44 sentinel;
  SetTranslationMatrix(&sentinel, -5, -5, -5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bone);
    ModelInstance instance;
    instance.Create(box, nullptr, 0, false, nullptr, nullptr, 0);
    instance.UpdateMotion(1.0f);
    instance.UpdateSkeleton(nullptr);
    instance.EndFrame();
    ASSERT_EQ(instance.GetFrontIndex(), 1);
    for (const Setter& s : setters) {
      SCOPED_TRACE(s.name);
      const std::vector<uint8_t> before = ArrayBytes(instance, 2);
      s.call(instance, c.bone);
      const std::vector<uint8_t> after = ArrayBytes(instance, 2);
      if (!c.valid) {
        EXPECT_EQ(after, before);
        continue;
      }
      // Only the named array changed (the skin matrix goes to the front, 1).
      const int array = s.array == ModelInstance::kSkin0 ? ModelInstance::kSkin1 : s.array;
      for (int i = 0; i < ModelInstance::kArrayCount; ++i) {
        const bool same = std::memcmp(before.data() + 128 * i, after.data() + 128 * i, 128) == 0;
        EXPECT_EQ(same, i != array) << "array " << i;
      }
    }

    Matrix44 out = sentinel;
    Float4 position{-5, -5, -5, -5};
    if (!c.valid) {
      EXPECT_EQ(instance.GetLocalMatrix(c.bone), nullptr);
      EXPECT_EQ(instance.GetBoneMatrix(c.bone), nullptr);
      EXPECT_EQ(instance.GetOffsetMatrix(c.bone), nullptr);
      EXPECT_FALSE(instance.GetBonePosition(c.bone, &position));
      ExpectVec(position, {-5, -5, -5, -5});
      instance.CopyBoneMatrix(c.bone, &out);
      ExpectMatrix(out, sentinel);
      continue;
    }
    ASSERT_NE(instance.GetLocalMatrix(c.bone), nullptr);
    ExpectMatrix(*instance.GetLocalMatrix(c.bone), m);
    ASSERT_NE(instance.GetOffsetMatrix(c.bone), nullptr);
    ExpectMatrix(*instance.GetBoneMatrix(c.bone), m);
    EXPECT_TRUE(instance.GetBonePosition(c.bone, &position));
    ExpectVec(position, m.r[3]);
    instance.CopyBoneMatrix(c.bone, &out);
    ExpectMatrix(out, m);
  }

  // No model: every bone is outside.
  ModelInstance unbound;
  Float4 position{};
  EXPECT_EQ(unbound.GetLocalMatrix(0), nullptr);
  EXPECT_EQ(unbound.GetBoneMatrix(0), nullptr);
  EXPECT_EQ(unbound.GetOffsetMatrix(0), nullptr);
  EXPECT_FALSE(unbound.GetBonePosition(0, &position));
  unbound.SetLocalMatrix(0, m);
  unbound.SetSkinMatrix(0, m);
  unbound.SetOffsetMatrix(0, m);
}

TEST_F(ModelInstanceBuffersTest, ChannelsPastTheSampleCapacityStayInsideTheBuffer) {
  constexpr int kBones = 3;
  CRmd* chain = Build(ChainPlan(kBones));
  // The old motion lists the joints backwards, the new one forwards: the
  // new channel 0 (b0) is the old channel 2.
  CRmo* old_motion = Motion(HoldX({{"b2", 30.0f}, {"b1", 20.0f}, {"b0", 10.0f}}));
  CRmo* new_motion = Motion(HoldX({{"b0", 1.0f}, {"b1", 2.0f}, {"b2", 3.0f}}));
  ASSERT_EQ(new_motion->GetJointCount(), 3);

  // Five arrays, the bone lists, one sample matrix, then the one-entry
  // previous-channel map and offset list, each padded to 16 bytes.
  const int arrays = 5 * Align16(64 * kBones) + Align16(8 * kBones);
  const int samples_at = arrays, map_at = arrays + 64, offsets_at = map_at + 16, end = offsets_at + 16;
  ASSERT_EQ(ModelInstance::WorkBytes(kBones, 1), end);
  std::vector<uint8_t> bytes(end + kGuardBytes, kGuard);
  ModelInstance instance;
  ASSERT_EQ(instance.Create(chain, nullptr, 1, false, nullptr, bytes.data(), static_cast<int>(bytes.size())),
            end);
  ASSERT_EQ(instance.GetSampleCapacity(), 1);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(chain->GetLocalOverrides()), bytes.data() + samples_at);
  auto word = [&](int at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(word(map_at), 0);
  EXPECT_EQ(word(offsets_at), -1);

  instance.SetMotion(old_motion, true, 0);
  instance.UpdateMotion(1.0f);
  instance.SetMotion(new_motion, true, 0);
  instance.SetBlendFrames(10.0f, 0);
  instance.UpdateMotion(5.0f);
  for (int b = 0; b < kBones; ++b) instance.SetOffsetMatrix(b, Translation(0, 0, 1));
  instance.UpdateSkeleton(nullptr);
  instance.EndFrame();

  // Halfway through the cross-fade, b0 mixes its new 1 with its old 10.
  EXPECT_NEAR(instance.GetLocalMatrix(0)->r[3].x, 5.5f, 1e-5f);
  // b1 is channel 1 of both motions: never sampled, never posed.
  ExpectMatrix(*instance.GetLocalMatrix(1), identity_);
  // Only one bone is listed for its offset, though all three keep theirs.
  EXPECT_EQ(word(offsets_at), 0);
  for (int b = 0; b < kBones; ++b) {
    ExpectMatrix(*instance.GetOffsetMatrix(b), Translation(0, 0, 1));
    Float4 p{};
    ASSERT_TRUE(instance.GetBonePosition(b, &p));
    EXPECT_FLOAT_EQ(p.z, b == 0 ? 1.0f : 0.0f) << b;
  }
  // One map entry, for the one sampled channel.
  EXPECT_EQ(word(map_at), 2);
  EXPECT_EQ(FirstChanged(bytes, map_at + 4, offsets_at), -1);
  EXPECT_EQ(FirstChanged(bytes, offsets_at + 4, bytes.size()), -1);
  // The bone lists' padding too.
  EXPECT_EQ(FirstChanged(bytes, 5 * Align16(64 * kBones) + 8 * kBones, samples_at), -1);
}

TEST_F(ModelInstanceBuffersTest, ExhaustedPoolLeavesArraysAbsentAndEveryStepSafe) {
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  CRmo* motion = Motion(HoldX({{"root", 0.5f}, {"tip", 1.0f}}));
  const PoolState empty = PoolNow();
  std::vector<void*> filler;
  for (int size = 1 << 20; size >= 16; size /= 2) {
    while (void* p = MemoryMapAlloc(2, size, 16)) filler.push_back(p);
  }
  ASSERT_EQ(Pool()->FreeSpace(), 0);
  const PoolState full = PoolNow();

  ModelInstance instance;
  std::vector<uint8_t> short_buffer(64, kGuard);
  EXPECT_EQ(instance.Create(box, nullptr, 0, false, nullptr, short_buffer.data(), 64), 0);
  EXPECT_EQ(FirstChanged(short_buffer, 0, short_buffer.size()), -1);
  for (int i = 0; i < ModelInstance::kArrayCount; ++i) EXPECT_EQ(instance.GetMatrixBuffer(i), nullptr) << i;
  EXPECT_EQ(box->GetLocalOverrides(), nullptr);

  instance.SetMotion(motion, true, 0);
  for (int frame = 0; frame < 2; ++frame) {
    instance.UpdateMotion(1.0f);
    instance.SetLocalMatrix(kTip, identity_);
    instance.SetOffsetMatrix(kTip, identity_);
    instance.UpdateSkeleton(nullptr);
    instance.EndFrame();
    instance.SetSkinMatrix(kTip, identity_);
  }
  EXPECT_EQ(instance.GetFinalMatrices(), nullptr);
  EXPECT_EQ(instance.GetLocalMatrix(kTip), nullptr);
  Float4 position{};
  EXPECT_FALSE(instance.GetBonePosition(kTip, &position));
  EXPECT_TRUE(instance.Draw(identity_, identity_, identity_, nullptr, nullptr, 0, false));
  EXPECT_TRUE(instance.DrawAllMeshes(identity_, identity_, identity_, nullptr, nullptr, 0, false));
  EXPECT_FALSE(instance.DrawSecondPass(identity_, identity_, identity_, nullptr, nullptr, 0, false));
  const Float4 red{1, 0, 0, 1};
  const int8_t groups[2] = {0, 0};
  const uint8_t visible[1] = {1};
  const int8_t choice[1] = {1};
  EXPECT_TRUE(instance.DrawWithMeshColours(identity_, identity_, identity_, groups, visible, choice, groups,
                                           &red, &red, 0, false));
  instance.Release();
  EXPECT_EQ(PoolNow(), full);

  for (void* p : filler) MemoryMapFree(2, p);
  EXPECT_EQ(PoolNow(), empty);
}

TEST_F(ModelInstanceBuffersTest, PoolWithRoomForSomeArraysGivesBackExactlyThose) {
  CRmd* box = Build(qv::test::SkinnedBoxPlan());
  const PoolState empty = PoolNow();
  // Room for three of the box's arrays (128 bytes each) at the top.
  void* filler = MemoryMapAlloc(2, Pool()->FreeSpace() - 3 * 128, 16);
  ASSERT_NE(filler, nullptr);
  const PoolState room = PoolNow();
  ASSERT_EQ(room.free_space, 3 * 128);

  ModelInstance instance;
  instance.Create(box, nullptr, 0, false, nullptr, nullptr, 0);
  EXPECT_EQ(Pool()->FreeSpace(), 0);
  for (int i = 0; i < ModelInstance::kArrayCount; ++i) {
    EXPECT_EQ(instance.GetMatrixBuffer(i) != nullptr, i < 3) << i;
  }
  instance.UpdateMotion(1.0f);
  instance.SetLocalMatrix(kTip, identity_);
  instance.SetOffsetMatrix(kTip, identity_);
  instance.UpdateSkeleton(nullptr);
  instance.EndFrame();
  EXPECT_EQ(instance.GetBoneMatrix(kTip), nullptr);
  // The skinning buffers exist but nothing was computed into them: no
  // buffer may be handed to the draws as a finished pose.
  EXPECT_EQ(instance.GetFinalMatrices(), nullptr);
  instance.Release();
  EXPECT_EQ(PoolNow(), room);
  MemoryMapFree(2, filler);
  EXPECT_EQ(PoolNow(), empty);
}

}  // namespace
