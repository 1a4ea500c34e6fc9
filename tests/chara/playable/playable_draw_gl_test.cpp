// A playable character drawn on the GL device (headless) and read back:
// a character from the package writer whose parts are solid-coloured
// quads, each at its own attachment bone, through the part switches and
// the costume's break stages and the facial pattern; the outline pass; the
// hit-point bar model growing with the eye distance; and the blob shadow
// on the fake field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "chara/facial_controller.h"
#include "chara/fake_camera_services.h"
#include "chara/fake_effect_services.h"
#include "chara/fake_stage_services.h"
#include "chara/playable/playable_character.h"
#include "chara/playable_package.h"
#include "graphics/camera.h"
#include "graphics/device/texture_record.h"
#include "graphics/model/toon_model.h"
#include "graphics/shader/shader_constants.h"
#include "playable_models.h"
#include "support/headless_engine.h"
#include "support/image_files.h"
#include "support/math_checks.h"
#include "support/name_key.h"
#include "system/memory/block_pool.h"

namespace {

using qv::test::Apply;
using qv::test::Channel;
using qv::test::CharaPackagePlan;
using qv::test::NameKey;
using qv::test::QuadRowPlan;
using qv::test::RmdPlan;
using qv::test::Translation;
using qv::test::V;
using namespace qv::test::argb;

// 4 pixels a unit: the screen shows x -16..16 and y -8..8 of view space.
constexpr int kWidth = 128, kHeight = 64;
constexpr float kHalfWidth = 16.0f, kHalfHeight = 8.0f;

constexpr uint32_t kYellow = 0xFFFFFF00u, kMagenta = 0xFFFF00FFu, kCyan = 0xFF00FFFFu, kOrange = 0xFFFF8000u,
                   kGrey = 0xFF808080u;
// The body's four textures.
constexpr uint32_t kBodyColours[4] = {kCyan, kWhite, kOrange, kGrey};

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > 6) return false;
  }
  return true;
}

// Where every part of the sample character lands (world = view space x, y).
struct Spot {
  const char* what;
  float x, y;
  uint32_t colour;
};
constexpr Spot kHead{"head", 0, 4, kRed};
constexpr Spot kHair{"hair", 3, 4, kGreen};
constexpr Spot kRibbon{"accessory at the head", -4, 4, kYellow};
constexpr Spot kWeapon{"weapon at the hand", 8, 0, kBlue};
constexpr Spot kCape{"costume accessory at the hips", 12, 0, kMagenta};
constexpr float kBodyMeshX[3] = {-12, -9, -6};

// The complete sample character with solid-coloured quads: the body of
// three meshes in a row and bones "ido" (0, 0), "head" (0, 4) and "hand"
// (8, 0); hair beside the head, the ribbon to the head's left, the weapon
// at the hand and the cape to the right of the hips.
CharaPackagePlan ColouredCharacter() {
  CharaPackagePlan plan = qv::test::CompleteCharaPackagePlan();
  RmdPlan body = QuadRowPlan(3, kBodyMeshX[0], kBodyMeshX[1] - kBodyMeshX[0]);
  body.bones = {{"ido", {0, 0, 0}, -1}, {"head", {0, 4, 0}, 0}, {"hand", {8, 0, 0}, 0}};
  qv::test::SkinQuadPlan(&body, false);
  const std::vector<uint32_t> body_colours(std::begin(kBodyColours), std::end(kBodyColours));
  auto& model = plan.labels["MODEL"];
  model.models = {{"HAIR", QuadRowPlan(1, kHair.x - kHead.x, 0), 1},
                  {"HEAD", qv::test::TexturedQuadPlan(), 2},
                  {"BODY", body, 4},
                  {qv::test::kSampleAccessoryModel, qv::test::TexturedQuadPlan(), 1}};
  model.texture_colours = {{"HAIR", {kGreen}},
                           {"HEAD", {kRed}},
                           {"BODY", body_colours},
                           {qv::test::kSampleAccessoryModel, {kYellow}}};
  auto& ribbon = model.part_entries[0].records[0];
  ribbon.bone_key = NameKey("head");
  ribbon.offset[0] = kRibbon.x - kHead.x;
  ribbon.flags = 3;
  auto& costume = plan.labels["COS"];
  costume.models = {{"BODY", body, 4},
                    {"BODY", body, 4},
                    {qv::test::kSampleCostumeAccessoryModel, qv::test::TexturedQuadPlan(), 1}};
  costume.texture_colours = {{"BODY", body_colours}, {qv::test::kSampleCostumeAccessoryModel, {kMagenta}}};
  auto& cape = costume.part_entries[0].records[0];
  cape.bone_key = NameKey("ido");
  cape.offset[0] = kCape.x;
  cape.flags = 3;
  auto& weapon = plan.labels["WEAPON_0"];
  weapon.models = {{qv::test::kSampleWeaponModel, qv::test::TexturedQuadPlan(), 1}};
  weapon.texture_colours = {{qv::test::kSampleWeaponModel, {kBlue}}};
  auto& sword = weapon.part_entries[0].records[0];
  sword.bone_key = NameKey("hand");
  sword.flags = 3;
  return plan;
}

void SetBreakTable(CharaPackagePlan& plan, std::optional<qv::test::BreakPlan> table) {
  auto& raw = plan.labels["COS"].raw_entries;
  std::erase_if(raw, [](const qv::test::CatEntry& e) { return e.name == "BREAK"; });
  if (table) raw.push_back(qv::test::CatEntry::Bytes("BREAK", qv::test::BuildBreakEntry(*table)));
}

class PlayableDrawGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    package_.SetUp();
    stage_ = &InstallFakeStage();
    InstallFakeEffects();
    cameras_ = &InstallFakeCameras();
    // The eye 100 in front of the origin, looking along -z.
    view_ = Translation(0, 0, -100);
    MakeOrthoOffCenter(&projection_, -kHalfWidth, kHalfWidth, -kHalfHeight, kHalfHeight, 1.0f, 4000.0f);
  }

  void TearDown() override {
    package_.TearDown();
    for (auto& m : models_) m->Release();
    for (auto& t : textures_) t->Release();
    SetCharaStageServices(nullptr);
    SetCharaEffectServices(nullptr);
    SetCharaCameraServices(nullptr);
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // The coloured character loaded, at the origin, its body's bones placed
  // as the plan has them and its part matrices up to date.
  CPlayableCharacter& Loaded(const CharaPackagePlan& plan, FacialController* facial = nullptr) {
    package_.Load(plan);
    CPlayableCharacter& c = package_.Bound();
    c.SetFacialController(facial);
    EXPECT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
    Matrix44 identity;
    SetIdentityMatrix(&identity);
    c.SetWorldMatrix(identity);
    ModelInstance* body = c.GetModel(2);
    EXPECT_NE(body, nullptr);
    if (body == nullptr) return c;
    body->UpdateSkeleton(nullptr);
    body->SetBoneMatrix(body->FindBone("ido"), identity);
    body->SetBoneMatrix(body->FindBone("head"), Translation(kHead.x, kHead.y, 0));
    body->SetBoneMatrix(body->FindBone("hand"), Translation(kWeapon.x, kWeapon.y, 0));
    c.bDrawHpBar = 0;
    c.UpdatePartMatrices();
    return c;
  }

  std::vector<uint32_t> Render(const std::function<void()>& draw) {
    BeginModelFrame(kBlack);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The pixel under world point (x, y, z) through the view.
  uint32_t AtWorld(const std::vector<uint32_t>& pixels, float x, float y, float z = 0.0f) const {
    const Float4 p = Apply(V(x, y, z), view_);
    return AtClip(pixels, p.x / kHalfWidth, p.y / kHalfHeight);
  }

  // A model of our own on a solid-coloured texture, released at the end.
  CRmd* SolidModel(const RmdPlan& plan, uint32_t argb) {
    blocks_.push_back(std::make_unique<std::vector<uint8_t>>(qv::test::BuildRmd(plan)));
    models_.push_back(std::make_unique<CRmd_Toon>());
    CRmd* model = models_.back().get();
    EXPECT_EQ(model->MakeFromMemory(blocks_.back()->data(), blocks_.back()->size(), 0, 1), 0);
    model->SetTextures(SolidTexture(argb));
    return model;
  }

  CTexture* SolidTexture(uint32_t argb) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), 0xFF};
    // Sized first: GCC 12's optimiser warns wrongly about growing it by
    // inserting a range.
    std::vector<uint8_t> pixels(16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i % 4];
    const std::vector<uint8_t> pack = qv::test::MakeTexturePack({qv::test::MakePng(2, 2, pixels)});
    textures_.push_back(std::make_unique<CTexture>());
    CTexture* t = textures_.back().get();
    EXPECT_EQ(t->LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "solid"), 1);
    return t;
  }

  PlayablePackage package_;
  FakeStage* stage_ = nullptr;
  FakeCameras* cameras_ = nullptr;
  Matrix44 view_, projection_;

 private:
  std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks_;
  std::vector<std::unique_ptr<CRmd_Toon>> models_;
  std::vector<std::unique_ptr<CTexture>> textures_;
};

TEST_F(PlayableDrawGlTest, EveryPartShowsInItsColourAtItsBoneAndTheSwitchesHideThem) {
  struct Case {
    const char* what;
    std::function<void(CPlayableCharacter&)> change;
    std::vector<Spot> shown, hidden;
  };
  const std::vector<Case> cases = {
      {"everything", [](CPlayableCharacter&) {}, {kHead, kHair, kRibbon, kWeapon, kCape}, {}},
      {"no weapon parts",
       [](CPlayableCharacter& c) { c.bDrawParts = 0; },
       {kHead, kHair, kRibbon, kCape},
       {kWeapon}},
      {"the weapon record hidden",
       [](CPlayableCharacter& c) { c.partTable.records[0].uFlags &= ~2u; },
       {kRibbon, kCape},
       {kWeapon}},
      {"the weapon record without a part slot",
       [](CPlayableCharacter& c) { c.partTable.records[0].iPartSlot = -1; },
       {kHead, kRibbon},
       {kWeapon}},
      // Slot 7 is the ribbon's model, but a weapon record there has no matrix.
      {"the weapon record on slot 7",
       [](CPlayableCharacter& c) { c.partTable.records[0].iPartSlot = 7; },
       {kRibbon},
       {kWeapon}},
      {"the ribbon hidden",
       [](CPlayableCharacter& c) { c.accessoryParts[0].uFlags &= ~2u; },
       {kHead, kCape, kWeapon},
       {kRibbon}},
      {"the ribbon without a part slot",
       [](CPlayableCharacter& c) { c.accessoryParts[0].iPartSlot = -1; },
       {kCape},
       {kRibbon}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CPlayableCharacter& c = Loaded(ColouredCharacter());
    ASSERT_EQ(c.GetPartCount(), 1);
    ASSERT_EQ(c.GetPartId(0), 5);
    ASSERT_TRUE(c.IsPartShown(0));
    k.change(c);
    const std::vector<uint32_t> pixels = Render([&] { c.Draw(view_, projection_); });
    for (const Spot& s : k.shown) EXPECT_TRUE(Near(AtWorld(pixels, s.x, s.y), s.colour)) << s.what;
    for (const Spot& s : k.hidden) EXPECT_EQ(AtWorld(pixels, s.x, s.y), kBlack) << s.what;
    EXPECT_EQ(AtWorld(pixels, 0, -5), kBlack);
    c.Release();
  }
}

TEST_F(PlayableDrawGlTest, TheCostumeShowsTheMeshesAndTexturesOfItsBreakStage) {
  using qv::test::BreakPlan;
  using qv::test::BreakStagePlan;
  const auto stage = [](std::vector<uint8_t> meshes, std::vector<uint8_t> textures) {
    return BreakStagePlan{std::move(meshes), std::move(textures), std::nullopt, std::nullopt};
  };
  const BreakPlan three{3, 0, {stage({0}, {0, 1}), stage({0, 1}, {1, 2}), stage({1}, {2, 3})}};
  struct Case {
    const char* what;
    std::optional<BreakPlan> table;
    int stage;
    uint32_t meshes[3];  // the colour at each body mesh; black where hidden
  };
  const Case cases[] = {
      {"no table: every mesh, own textures", std::nullopt, 0, {kCyan, kCyan, kCyan}},
      {"stage 0", three, 0, {kCyan, kBlack, kBlack}},
      {"stage 1", three, 1, {kWhite, kWhite, kBlack}},
      {"stage 2", three, 2, {kBlack, kOrange, kBlack}},
      {"a stage mesh past the map: the table is refused",
       BreakPlan{2, 0, {stage({0}, {1}), stage({32}, {2})}},
       1,
       {kCyan, kCyan, kCyan}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CharaPackagePlan plan = ColouredCharacter();
    SetBreakTable(plan, k.table);
    CPlayableCharacter& c = Loaded(plan);
    c.SelectBreakStage(k.stage);
    const std::vector<uint32_t> pixels = Render([&] { c.Draw(view_, projection_); });
    for (int m = 0; m < 3; ++m) {
      const uint32_t got = AtWorld(pixels, kBodyMeshX[m], 0);
      EXPECT_TRUE(k.meshes[m] == kBlack ? got == kBlack : Near(got, k.meshes[m]))
          << "mesh " << m << std::hex << " got " << got;
    }
    EXPECT_TRUE(Near(AtWorld(pixels, kHead.x, kHead.y), kHead.colour));
    c.Release();
  }
}

// A head of a closed cube whose toon outline is red and thick: cast flag 5
// rings it; without the flag the ring's place stays empty.
// A head whose material takes the eye texture: drawn with the facial
// controller's pattern (texture 2) instead of its own first texture.
TEST_F(PlayableDrawGlTest, TheHeadIsDrawnWithTheFacialPattern) {
  CharaPackagePlan plan = ColouredCharacter();
  RmdPlan head = qv::test::TexturedQuadPlan();
  head.materials[0].name = "RIM0_eye";
  plan.labels["MODEL"].models[1] = {"HEAD", head, 4};
  plan.labels["MODEL"].texture_colours["HEAD"] = {kRed, kGreen, kBlue, kWhite};
  qv::test::FacialPlan facial_plan;
  facial_plan.eyes = {{1, {2, 0, 0}}};
  facial_plan.mouths = {{1, {3, 0, 0}}};
  facial_plan.entries = {{1, 0, 0}};
  auto& raw = plan.labels["MODEL"].raw_entries;
  std::erase_if(raw, [](const qv::test::CatEntry& e) { return e.name == "FACIAL"; });
  raw.push_back(qv::test::CatEntry::Bytes("FACIAL", qv::test::BuildFacialEntry(facial_plan)));

  CPlayableCharacter& own = Loaded(plan);
  const std::vector<uint32_t> plain = Render([&] { own.Draw(view_, projection_); });
  EXPECT_TRUE(Near(AtWorld(plain, kHead.x, kHead.y), kRed));
  own.Release();

  FacialController facial;
  CPlayableCharacter& c = Loaded(plan, &facial);
  facial.SelectByIndex(0, false);
  facial.Apply();
  const std::vector<uint32_t> pixels = Render([&] { c.Draw(view_, projection_); });
  EXPECT_TRUE(Near(AtWorld(pixels, kHead.x, kHead.y), kBlue));
  EXPECT_TRUE(Near(AtWorld(pixels, kHair.x, kHair.y), kHair.colour));
  c.Release();
  // The controller goes before the character.
  c.SetFacialController(nullptr);
}

// A head of a closed cube with a red outline 0.3 wide along its normals:
// cast flag 5 rings it; without the flag the ring's place stays empty.
TEST_F(PlayableDrawGlTest, CastFlagFiveAddsTheOutline) {
  CPlayableCharacter& c = package_.Make();
  GiveModels(c, {{1, SolidModel(qv::test::OutlinedCubePlan(), kWhite)}});
  c.SetFlag(kCastActive);
  c.SetWorldMatrix(Translation(0, 0, 0));
  c.UpdatePartMatrices();
  auto* head = dynamic_cast<CRmd_Toon*>(c.GetModel(1)->GetModel());
  ASSERT_NE(head, nullptr);
  // The cube at the origin; x and y halved onto the screen and z -2..2 at
  // depth 0..1.
  SetIdentityMatrix(&view_);
  SetIdentityMatrix(&projection_);
  projection_.r[0].x = projection_.r[1].y = 0.5f;
  projection_.r[2].z = 0.25f;
  projection_.r[3].z = 0.5f;
  const auto at = [&](const std::vector<uint32_t>& pixels, float x, float y) {
    return AtClip(pixels, x * 0.5f, y * 0.5f);
  };
  // The frame start clears the eye and the outline values: 10 x 0.3
  // thousandths of the eye distance (100) is 0.3 along the normal.
  const auto draw = [&] {
    GetSceneParams().eye_position = {0.0f, 0.0f, -100.0f, 1.0f};
    const Float4 red{1, 0, 0, 1};
    head->SetOutlineColour(&red);
    head->SetOutlineThickness(0.3f);
    c.Draw(view_, projection_);
  };
  c.ClearFlag(kCastSecondPass);
  const std::vector<uint32_t> plain = Render(draw);
  c.SetFlag(kCastSecondPass);
  const std::vector<uint32_t> outlined = Render(draw);
  for (const float y : {0.0f, 0.3f}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(Near(at(plain, 0, y), kWhite));
    EXPECT_TRUE(Near(at(outlined, 0, y), kWhite));
    for (const float x : {-0.6f, 0.6f}) {
      EXPECT_EQ(at(plain, x, y), kBlack) << x;
      EXPECT_TRUE(Near(at(outlined, x, y), kRed)) << x;
      EXPECT_EQ(at(outlined, 1.5f * x, y), kBlack) << x;
    }
  }
  c.Release();
}

// The bar model (a quad two wide from its bone "j_bar") 45 above the head
// bone: at 500 from the eye it has its model size, at 1000 twice that; the
// bone's scale is the share of hit points left.
TEST_F(PlayableDrawGlTest, TheHitPointBarGrowsWithTheEyeDistance) {
  RmdPlan body = qv::test::TexturedQuadPlan();
  body.bones = {{"ido", {0, 0, 0}, -1}, {"head", {0, 0, 0}, 0}};
  qv::test::SkinQuadPlan(&body, false);
  RmdPlan bar = QuadRowPlan(1, 1.0f, 0.0f);
  bar.bones = {{"j_bar", {0, 0, 0}, -1}};
  qv::test::SkinQuadPlan(&bar, false);
  CPlayableCharacter& c = package_.Make();
  GiveModels(c, {{2, SolidModel(body, kWhite)}, {11, SolidModel(bar, kGreen)}});
  c.SetFlag(kCastActive);
  c.SetWorldMatrix(Translation(0, 0, 0));
  c.GetModel(2)->SetBoneMatrix(1, Translation(0, -45, 0));  // the bar's point is the origin
  c.pCamera = FakeCameraManager();
  CCamera camera;
  cameras_->current = &camera;

  // Pixels of the bar's colour along its middle row.
  auto bar_width = [&](float distance, float hp, float max_hp) {
    const Float4 eye{0, 0, distance, 1}, target{0, 0, 0, 1};
    camera.SetEye(&eye);
    camera.SetTarget(&target);
    camera.Update();
    camera.GetView(&view_);
    c.fHp = hp;
    c.fMaxHp = max_hp;
    c.UpdateGaugeBar();
    // The post-update's frame end shows the bar's new pose.
    if (ModelInstance* m = c.GetModel(11); m != nullptr && m->HasModel()) m->EndFrame();
    const std::vector<uint32_t> pixels = Render([&] { c.DrawHpBar(view_, projection_); });
    int width = 0;
    for (int x = 0; x < kWidth; ++x) width += Near(At(pixels, x, kHeight / 2 - 1), kGreen) ? 1 : 0;
    return width;
  };
  struct Case {
    const char* what;
    float distance, hp, max_hp;
    int pixels;
  };
  const Case cases[] = {
      {"full at 500", 500, 100, 100, 8},       {"full at 1000", 1000, 100, 100, 16},
      {"half at 1000", 1000, 50, 100, 8},      {"no maximum", 500, 100, 0, 0},
      {"above the maximum", 500, 300, 100, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_NEAR(bar_width(k.distance, k.hp, k.max_hp), k.pixels, 1);
  }
  // Without a current camera, or without the bar model, nothing is drawn.
  cameras_->current = nullptr;
  EXPECT_EQ(bar_width(500, 100, 100), 0);
  cameras_->current = &camera;
  c.GetModel(11)->Release();
  EXPECT_EQ(bar_width(500, 100, 100), 0);
}

// The shadow quad (shadow size 2: six wide) on the ground under the
// character, seen from above at an angle so that heights part on screen.
TEST_F(PlayableDrawGlTest, TheShadowLiesOnTheGroundUnderTheCharacter) {
  Matrix44 tilt;
  MakeRotationXMatrix(&tilt, 0.7f);
  const Matrix44 back = Translation(0, -3, -100);
  MultiplyMatrices(&view_, &tilt, &back);
  RmdPlan body = qv::test::TexturedQuadPlan();
  body.bones = {{"ido", {0, 0, 0}, -1}, {"hips", {0, 0, 0}, 0}};
  qv::test::SkinQuadPlan(&body, false);
  CTexture* shadow = SolidTexture(kGreen);
  constexpr float kLift = 8.0f;  // of the character, above the floor at 0
  struct Case {
    const char* what;
    std::function<void(CPlayableCharacter&)> change;
    bool drawn;
    float x = 0, y = 0;  // the quad's centre: the shadow point, 1.5 up
  };
  const std::vector<Case> cases = {
      {"on the ground", [](CPlayableCharacter&) {}, true, 0, 1.5f},
      {"ignoring slow motion: at its own height", [](CPlayableCharacter& c) { c.bIgnoreSlowMotion = 1; },
       true, 0, kLift + 1.5f},
      {"under the hips", [](CPlayableCharacter& c) { c.AddAbility(12); }, true, 6, 1.5f},
      {"no field", [](CPlayableCharacter& c) { c.pFieldCtrl = nullptr; }, false},
      {"no ground under the point",
       [this](CPlayableCharacter&) { stage_->planes[0].min_x = 50, stage_->planes[0].max_x = 60; }, false},
      {"ability 13", [](CPlayableCharacter& c) { c.AddAbility(13); }, false},
      {"shadow switched off", [](CPlayableCharacter& c) { c.bDrawShadow = 0; }, false},
      {"cast flag 8", [](CPlayableCharacter& c) { c.SetFlag(8); }, false},
      {"no texture", [](CPlayableCharacter& c) { c.pShadowTexture = nullptr; }, false},
      {"not visible", [](CPlayableCharacter& c) { c.bVisible = 0; }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    stage_->planes = {FakeFloor(0.0f)};
    stage_->planes[0].min_z = -100, stage_->planes[0].max_z = 100;
    stage_->planes[0].min_x = -100, stage_->planes[0].max_x = 100;
    CPlayableCharacter& c = package_.Make();
    GiveModels(c, {{2, SolidModel(body, kWhite)}});
    c.GetModel(2)->SetBoneMatrix(1, Translation(6, 0, 0));
    c.SetFlag(kCastActive);
    c.SetWorldMatrix(Translation(0, kLift, 0));
    c.SetShadowSize(2.0f);
    c.pFieldCtrl = FakeFieldCtrl();
    c.pShadowTexture = shadow;
    ASSERT_EQ(c.bDrawShadow, 1);
    k.change(c);
    const std::vector<uint32_t> pixels = Render([&] { c.DrawGroundShadow(view_, projection_); });
    if (!k.drawn) {
      for (const uint32_t p : pixels) ASSERT_EQ(p, kBlack);
      continue;
    }
    EXPECT_TRUE(Near(AtWorld(pixels, k.x, k.y), kGreen));
    // Its corners reach 3 out along x and z, not 4.
    EXPECT_TRUE(Near(AtWorld(pixels, k.x + 2.7f, k.y, 2.7f), kGreen));
    EXPECT_EQ(AtWorld(pixels, k.x + 4.0f, k.y), kBlack);
    // Nothing at the other height.
    EXPECT_EQ(AtWorld(pixels, k.x, k.y == 1.5f ? kLift + 1.5f : 1.5f), kBlack);
  }
}

}  // namespace
