// The objects a cat's entries become, with the real classes on the null
// device: found by entry name, built once, kept in the recovery registry
// only when the owner wants them restored, and released with the slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/null_renderer.h"
#include "support/cat_writer.h"
#include "support/image_files.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "system/memory/game_mem.h"

namespace {

using qv::test::CatEntry;
using qv::test::CatGroup;
using qv::test::CatPlan;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Takes the model package and gives its entry 7 the key for "UNL0", so the package has to hold at
// least eight entries.
qv::test::ShaderPackagePlan Package() {
  qv::test::ShaderPackagePlan plan = qv::test::ModelShaderPackage(1);
  plan.descs[7].key = qv::test::RmdShaderKey("UNL0");
  return plan;
}

// Two by two pixels of four bytes each, all 255: one opaque white image. The pack holds this
// single image, which is why the tests expect a GetCount of 1.
std::vector<uint8_t> Texture() {
  const std::vector<uint8_t> rgba(4 * 4, 255);
  return qv::test::MakeTexturePack({qv::test::MakePng(2, 2, rgba)});
}

// One track with a single key on one channel over four frames. The tests only ask whether the
// motion loads, so its values are not checked.
std::vector<uint8_t> Motion() {
  qv::test::MotionPlan plan;
  plan.frameCount = 4;
  plan.tracks.resize(1);
  plan.tracks[0].name = 0xA1;
  plan.tracks[0].channels[0] = {{0, 10}};
  return qv::test::MotionBytes(plan);
}

std::vector<uint8_t> CameraMotion() {
  return qv::test::MotionBytes(qv::test::CameraMotionPlan(4, {{0, 0, 0, 10}}, {{0, 0, 0, 0}}, 35.0f));
}

// Two models ("quad" built, "broken" not), a texture, a motion and a
// camera motion, named through the names group.
CatPlan FullPlan() {
  CatPlan plan;
  // The number of a group is the type of its entries: 0 models, 1 textures, 2 motions, 3 camera
  // motions. "broken" comes second, so it is model 1 in the lookups by index.
  plan.groups = {
      CatGroup{0,
               {CatEntry::Bytes("quad", qv::test::BuildRmd(qv::test::TexturedQuadPlan())),
                CatEntry::Bytes("broken", Bytes("not a model"))},
               false},
      CatGroup{1, {CatEntry::Bytes("white", Texture())}, false},
      CatGroup{2, {CatEntry::Bytes("walk", Motion())}, false},
      CatGroup{3, {CatEntry::Bytes("cam", CameraMotion())}, false},
  };
  // The tests look entries up by name, which depends on this group being written.
  plan.names.present = true;
  return plan;
}

class CatObjectsGraphicsTest : public NullRendererTest {
 protected:
  // The base fixture comes first because the rest needs its null device. The share table is
  // cleared so that no entry of an earlier test is taken for a loaded cat, and the area can only
  // be found once it has been reserved.
  void SetUp() override {
    NullRendererTest::SetUp();
    SetCatObjectHooks(RendererCatObjectHooks());
    Load(Package());
    GetGameMem()->Init();
    ClearCatShareTable();
    // One reservation per memory kind, all under the same name; FindArea then returns the area the
    // cats are loaded into.
    for (uint32_t kind : {kMemKindGeneral, kMemKindModel, kMemKindTexture}) {
      GetGameMem()->ReserveArea("OBJ_MEM", kind, 1 << 20, 16);
    }
    area = GetGameMem()->FindArea("OBJ_MEM");
  }
  // Runs in the reverse order of need: the cat gives up its objects while the game memory, the
  // hooks and the device still exist. Emptying the hooks keeps the renderer's from reaching later
  // tests.
  void TearDown() override {
    cat.Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    NullRendererTest::TearDown();
  }

  // The file bytes are kept in the fixture, so they outlive this call. A second load may grow the
  // outer vector, but that moves the inner vectors without moving their buffers, so data pointers
  // handed out earlier stay valid. A failed load is reported with its error text, and the slot is
  // returned all the same.
  CatAssetInfo* LoadInto(const char* label, const CatPlan& plan, const char* path) {
    files.push_back(qv::test::CatBytes(plan));
    CatAssetInfo* slot = cat.FindSlot(label);
    const char* error = nullptr;
    EXPECT_TRUE(CatLoadFromMemory(slot, area, path, files.back().data(), files.back().size(), &error))
        << (error != nullptr ? error : "");
    return slot;
  }

  CCatAsset cat;
  GameMemArea* area = nullptr;
  // Destroyed before cat, being declared after it; TearDown has released the cat by then.
  std::vector<std::vector<uint8_t>> files;
};

}  // namespace

TEST_F(CatObjectsGraphicsTest, EveryKindIsBuiltFromItsEntryAndFoundByName) {
  CRecoverResourceManager& recover = GetRecoverResourceManager();
  // The registry is shared, so its counts are taken first and the checks below compare differences
  // rather than totals.
  const size_t objects = recover.DeviceObjectCount();
  const size_t textures = recover.TextureCount();
  cat.Init();
  ASSERT_TRUE(cat.MakeBuff(1));
  CatAssetInfo* slot = LoadInto("FULL", FullPlan(), "full.cat");
  // Constructed and reset at the layout; both models registered.
  EXPECT_EQ(recover.DeviceObjectCount(), objects + 2);
  ASSERT_NE(GetCatModel(slot, "quad", 0), nullptr);
  // Loading has already made the object, so it can be found by name, but its contents are only
  // read by BuildCatObjects.
  EXPECT_FALSE(GetCatModel(slot, "quad", 0)->IsLoaded());

  // Returns true even though "broken" fails to build: one bad entry does not fail the slot.
  EXPECT_TRUE(BuildCatObjects(slot));
  CRmd_Toon* quad = GetCatModel(slot, "quad", 0);
  ASSERT_NE(quad, nullptr);
  EXPECT_TRUE(quad->IsLoaded());
  EXPECT_EQ(quad->GetOutlineCull(0), 2);
  EXPECT_EQ(GetCatModelObject(slot, 0), quad);
  // The model that does not build stays not loaded; the rest are built.
  ASSERT_NE(GetCatModel(slot, "broken", 0), nullptr);
  EXPECT_FALSE(GetCatModel(slot, "broken", 0)->IsLoaded());
  ASSERT_NE(GetCatTexture(slot, "white", 0), nullptr);
  EXPECT_EQ(GetCatTexture(slot, "white", 0)->GetCount(), 1);
  // The texture is counted from the build on, unlike the models, which were already registered
  // when the cat was loaded.
  EXPECT_EQ(recover.TextureCount(), textures + 1);
  ASSERT_NE(GetCatMotion(slot, "walk", 0), nullptr);
  EXPECT_TRUE(GetCatMotion(slot, "walk", 0)->IsLoaded());
  ASSERT_NE(GetCatCameraMotionObject(slot, 0), nullptr);
  EXPECT_TRUE(GetCatCameraMotionObject(slot, 0)->IsLoaded());

  // Names that are not there, the wrong type, indices outside the count.
  EXPECT_EQ(GetCatModel(slot, "walk", 0), nullptr);
  // The last argument counts among entries of the same name, and there is only one "quad". An
  // index of 1 therefore finds nothing, although the cat does hold a second model.
  EXPECT_EQ(GetCatModel(slot, "quad", 1), nullptr);
  EXPECT_EQ(GetCatMotion(slot, "quad", 0), nullptr);
  EXPECT_EQ(GetCatModelObject(slot, -1), nullptr);
  EXPECT_EQ(GetCatModelObject(slot, 2), nullptr);
  EXPECT_EQ(GetCatModelObject(nullptr, 0), nullptr);
  // Unnamed: the n-th of the type.
  EXPECT_EQ(GetCatModel(slot, nullptr, 1), GetCatModelObject(slot, 1));

  // Around a device reset the registry drops and remakes the model's
  // buffers.
  ASSERT_NE(quad->GetVertexBuffer(), nullptr);
  // The model object itself survives this pair of calls. Only its vertex buffer goes away and
  // comes back, so the quad pointer remains usable but a buffer pointer fetched earlier does not.
  recover.ReleaseRenderTargets();
  EXPECT_EQ(quad->GetVertexBuffer(), nullptr);
  recover.RecreateRenderTargets();
  EXPECT_NE(quad->GetVertexBuffer(), nullptr);

  // Released: registry entries gone, the arrays back in the work area.
  EXPECT_TRUE(ReleaseCatSlotData(slot, false));
  EXPECT_EQ(recover.DeviceObjectCount(), objects);
  EXPECT_EQ(recover.TextureCount(), textures);
  EXPECT_EQ(slot->pRmdArray, nullptr);
  EXPECT_EQ(cat.WorkArea()->Count(), 1);
}

TEST_F(CatObjectsGraphicsTest, AnOwnerThatWantsNoRecoveryRegistersNothing) {
  CRecoverResourceManager& recover = GetRecoverResourceManager();
  const size_t objects = recover.DeviceObjectCount();
  const size_t textures = recover.TextureCount();
  cat.Init();
  // State 0 marks the owner as wanting no recovery. It is set before the slots are made and
  // loaded, because models register at loading, before anything is built.
  cat.SetState(0);
  ASSERT_TRUE(cat.MakeBuff(1));
  CatAssetInfo* slot = LoadInto("FULL", FullPlan(), "full.cat");
  EXPECT_TRUE(BuildCatObjects(slot));
  EXPECT_TRUE(GetCatModel(slot, "quad", 0)->IsLoaded());
  EXPECT_EQ(GetCatTexture(slot, "white", 0)->GetCount(), 1);
  EXPECT_EQ(recover.DeviceObjectCount(), objects);
  EXPECT_EQ(recover.TextureCount(), textures);
  EXPECT_TRUE(ReleaseCatSlotData(slot, false));
  EXPECT_EQ(recover.DeviceObjectCount(), objects);
}

TEST_F(CatObjectsGraphicsTest, ATexturesOnlyCatHasNoModelMotionOrCameraArrays) {
  cat.Init();
  ASSERT_TRUE(cat.MakeBuff(1));
  CatPlan plan;
  // With only a type 1 group, the arrays of the other types stay null. The model lookups below
  // must cope with that, both by name and by position.
  plan.groups = {CatGroup{1, {CatEntry::Bytes("white", Texture())}, false}};
  plan.names.present = true;
  CatAssetInfo* slot = LoadInto("TEX", plan, "tex.cat");
  EXPECT_TRUE(BuildCatObjects(slot));
  EXPECT_EQ(slot->pRmdArray, nullptr);
  EXPECT_EQ(slot->pRmoArray, nullptr);
  EXPECT_EQ(slot->pRcmArray, nullptr);
  EXPECT_EQ(GetCatModel(slot, "white", 0), nullptr);
  EXPECT_EQ(GetCatModel(slot, nullptr, 0), nullptr);
  ASSERT_NE(GetCatTexture(slot, "white", 0), nullptr);
  EXPECT_EQ(GetCatTexture(slot, "white", 0)->GetCount(), 1);
}

TEST_F(CatObjectsGraphicsTest, SharedSlotsBuildOnceAndKeepTheObjectsUntilTheLastRelease) {
  cat.Init();
  ASSERT_TRUE(cat.MakeBuff(2));
  CatAssetInfo* a = LoadInto("A", FullPlan(), "shared.cat");
  CatAssetInfo* b = cat.FindSlot("B");
  // The second slot is filled from the first, not loaded again, so both refer to the same objects
  // and each holds its own share of them.
  ASSERT_TRUE(CopyCatSlot(a, b));
  EXPECT_TRUE(BuildCatObjects(a));
  CRmd_Toon* quad = GetCatModel(a, "quad", 0);
  ASSERT_NE(quad, nullptr);
  EXPECT_TRUE(BuildCatObjects(b));  // nothing built again: the same objects
  EXPECT_EQ(GetCatModel(b, "quad", 0), quad);
  // The slot that built the objects is released first, which shows that they last as long as any
  // sharer and not just as long as their builder.
  EXPECT_TRUE(ReleaseCatSlotData(a, false));
  EXPECT_TRUE(quad->IsLoaded());
  EXPECT_EQ(GetCatModel(b, "quad", 0), quad);
  // This is the last share, so the objects go with it and quad must not be used from here on.
  EXPECT_TRUE(ReleaseCatSlotData(b, false));
  EXPECT_EQ(cat.WorkArea()->Count(), 1);
}
