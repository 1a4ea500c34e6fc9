// The model-effect controller over files of the model-effect writer,
// found through the file-name database and loaded by the load queue, drawn
// headless on the GL device and read back: which ids the models answer,
// the world and screen passes, pausing, following a moving bone, the end
// of a cast's life and the requests.
#include "effect/eff3d_ctrl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/model/rmo.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "held_resources.h"
#include "support/cast_fixture.h"
#include "support/fnm_writer.h"
#include "support/headless_engine.h"
#include "support/model_effect_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

using qv::test::ModelEffectFilePlan;
using qv::test::ModelEffectModelPlan;
using qv::test::ModelEffectMotion;
using qv::test::ModelEffectText;
using namespace qv::test::argb;

// The width is twice the height; AtClip and WorldClipX both use that 2:1 shape, so the sample
// points follow if the size changes.
constexpr int kWidth = 96, kHeight = 48;
constexpr uint32_t kBackground = kBlack;

// One file of the "EFFECT" table under a character's key and a second key.
struct EffectFile {
  std::string key;
  std::string second_key;
  ModelEffectFilePlan plan;
};

// Each entry of frames becomes one motion of that length, in order, so the number of entries is
// the number of consecutive ids the model can answer. An empty list builds a model without
// motions.
ModelEffectModelPlan Model(const std::string& name, const std::string& text, std::vector<int16_t> frames) {
  ModelEffectModelPlan m;
  m.name = name;
  m.text = text;
  for (int16_t f : frames) m.motions.push_back(ModelEffectMotion(f, 0.0f));
  return m;
}

// The queue's asynchronous file over the job threads the engine runs.
struct LoaderRig {
  LoaderRig() {
    AsyncFileInit();
    ResetChildLoads();
    ResetLoader();
  }
  // AsyncFileClose returns 0 while the file cannot close yet, so the destructor lets the jobs run
  // dry and tries again. The bound of 1000 tries keeps a close that never succeeds from hanging
  // the binary.
  ~LoaderRig() {
    AsyncFileRequest none{nullptr};
    for (int i = 0; i < 1000 && AsyncFileClose(&none) == 0; ++i) qv::test::WaitJobsIdle();
  }
};

// One GL context for the whole binary.
class GlEnvironment : public ::testing::Environment {
 public:
  // The engine starts first, since the memory map and the cat-object hooks are set up on a running
  // engine; TearDown undoes the three steps in reverse order.
  void SetUp() override {
    engine_.Start(kWidth, kHeight, QV_SHADER_PACKAGE);
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
  }
  void TearDown() override {
    SetCatObjectHooks({});
    TermMemoryMap();
    engine_.Stop();
  }
  // Static so that the fixture's Render can read the target without a pointer to the environment,
  // which googletest owns.
  static qv::test::HeadlessEngine engine_;
};
qv::test::HeadlessEngine GlEnvironment::engine_;
// The initialiser registers the environment before main runs, which is all this variable is for.
// Googletest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_gl = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

class ModelEffectTest : public ::testing::Test {
 protected:
  // The order matters: game memory comes up first, then the settings that point the data path at
  // this test's own folder, then the file database, then the loader, and the controller last
  // because it uses all of them.
  void SetUp() override {
    GetGameMem()->Init();
    ClearCatShareTable();
    LoaderFakes().Reset();
    data_ = folder_ / "data";
    mkdir(data_.c_str(), 0755);
    const std::string ini = folder_ / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data_ << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
    rig_.emplace();
    ctrl_ = GetEff3DCtrl();
    ctrl_->Create();
  }
  // Takes things down in the reverse order of SetUp: the controller gives back its models and
  // tables while the loader, the database and game memory still exist.
  void TearDown() override {
    ctrl_->Release();
    rig_.reset();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    GetGameMem()->Release();
  }

  // Lists the files in the database, writes them, then loads them.
  void Load(const std::vector<EffectFile>& files) {
    // A fatal assertion returns only from the function it stands in, so the wrapper is what keeps
    // a failed List from running on into LoadListed. A caller that must stop as well wraps Load in
    // the same way.
    ASSERT_NO_FATAL_FAILURE(List(files));
    ASSERT_NO_FATAL_FAILURE(LoadListed(files));
  }

  // File i is written as "me<i>.cat" in the data folder and entered under its two keys.
  // FileDbParse then takes the finished table as bytes in memory, so no database file is written.
  void List(const std::vector<EffectFile>& files) {
    qv::test::FnmPlan fnm;
    fnm.tables.push_back({"EFFECT", {}});
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string path = "me" + std::to_string(i) + ".cat";
      fnm.tables[0].entries.push_back({files[i].key, "MODELEFFECT", files[i].second_key, "m", path, 0, {}});
      ASSERT_TRUE(qv::test::WriteBytes(data_ + "/" + path, qv::test::BuildModelEffectFile(files[i].plan)));
    }
    const std::vector<uint8_t> bytes = qv::test::BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  }

  // Requests each listed file's keys in order, loads through the queue and
  // builds.
  void LoadListed(const std::vector<EffectFile>& files) {
    // The order of requests decides the order of the tables: with IdFiles, "n00" becomes table 0
    // and "n01" table 1.
    for (const EffectFile& f : files)
      ctrl_->RequestSet(HashName(f.key.c_str()), HashName(f.second_key.c_str()));
    // RequestLoad answers true only if it queued something, so this helper also fails when none of
    // the listed keys leads to a new file.
    ASSERT_TRUE(ctrl_->RequestLoad(GetLoaderTask()));
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    // Tables are built only once the queue is idle, because they are made from the loaded files.
    ctrl_->BuildTables();
  }

  static ModelEffectSpawn Spawn(int id, const Float4& position = {}, float scale = 1.0f) {
    ModelEffectSpawn s;
    s.id = id;
    s.position = position;
    s.scale = {scale, scale, scale, 1.0f};
    return s;
  }

  // One frame of the controller's update passes.
  void Frame(float dt) {
    ctrl_->UpdateAll(dt);
    ctrl_->PostUpdateAll();
  }

  // Get(i) is indexed by cast, not by position among the running ones: with only cast 2 running,
  // Get(2) answers it and the count is 1. A cast that is not registered gives -1.
  int RegisteredIndex(int i) { return ctrl_->Get(i) == ctrl_->GetEffect(i) ? i : -1; }

  // Each picture starts from the same state, so that render states, texture bindings or a model
  // colour left by an earlier draw cannot change it. The pixels are read back before the frame
  // target is ended.
  std::vector<uint32_t> Render(const std::function<void()>& draw) {
    BeginFrameTarget();
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth | qv::gfx::kClearStencil, kBackground,
                       1.0f, 0);
    ResetRenderStates();
    ForgetTextureBindings();
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
    draw();
    std::vector<uint32_t> pixels = GlEnvironment::engine_.ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  // The pixel under clip-space point (x, y), y up.
  static uint32_t AtClip(const std::vector<uint32_t>& pixels, float x, float y) {
    // Expects x and y within -1 to 1. The centre (0, 0) becomes column 48, row 24; x = 1 would
    // give column 96, one past the last, hence the clamp to 95. Row 0 is the top, so y is turned
    // over.
    const int px = std::min(kWidth - 1, static_cast<int>((x + 1.0f) * 0.5f * kWidth));
    const int py = std::min(kHeight - 1, static_cast<int>((1.0f - (y + 1.0f) * 0.5f) * kHeight));
    return pixels[static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)];
  }

  qv::test::TempFolder folder_;
  std::string data_;
  // Optional so that the loader is created after FileDbInit and torn down before FileDbTerm,
  // instead of living exactly as long as the fixture.
  std::optional<LoaderRig> rig_;
  // The controller is the program's shared one, not owned here; Create and Release bracket its use
  // in each test.
  CEff3DCtrl_New* ctrl_ = nullptr;
};

// Three models fill the three casts; a fourth, in a second table, has
// none.
std::vector<EffectFile> IdFiles() {
  EffectFile a{"n00", "n00", {}};
  // N has three motions and answers 12 to 14; M starts at -1 and answers -1 and 0; K has no
  // motion, so not even its base id 30 is answered.
  a.plan.models = {Model("N", ModelEffectText(12, true), {5, 7, 9}), Model("M", "-1  3D", {5, 6}),
                   Model("K", ModelEffectText(30, true), {})};
  EffectFile b{"n01", "n01", {}};
  b.plan.models = {Model("Z", ModelEffectText(40, true), {5})};
  return {a, b};
}

TEST_F(ModelEffectTest, EachModelAnswersItsBaseIdPlusItsMotionVariant) {
  Load(IdFiles());
  EXPECT_EQ(ctrl_->GetTableCount(), 2);
  EXPECT_EQ(ctrl_->GetTableOrigin(0), 0);
  EXPECT_EQ(ctrl_->GetTableOrigin(1), 1);
  // The motions of table 0's file are looked up by name in this slot and compared by address with
  // the one the cast plays.
  CatAssetInfo* slot = ctrl_->GetTableSlot(0);
  ASSERT_NE(slot, nullptr);
  struct Case {
    int id;
    // The cast is the model's place in file order. Id 15 is the first one past N's variants (12 +
    // 3), and -1 is an ordinary id here, not a mark for "none".
    int cast;  // -1: nothing starts
    const char* motion;
  } cases[] = {
      {12, 0, "N_0"},    {13, 0, "N_1"}, {14, 0, "N_2"},    {15, -1, nullptr},
      {-1, 1, "M_0"},    {0, 1, "M_1"},  {30, -1, nullptr},  // a model without motions answers nothing
      {40, -1, nullptr},                                     // a fourth model has no cast
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Without this, a cast started by the case before would still be registered and the counts of
    // 0 and 1 below would not hold.
    ctrl_->RemoveAll();
    EXPECT_EQ(ctrl_->SpawnForFrame(Spawn(c.id), false), c.cast >= 0);
    if (c.cast < 0) {
      EXPECT_EQ(ctrl_->GetCount(), 0);
      continue;
    }
    EXPECT_EQ(ctrl_->GetCount(), 1);
    EXPECT_EQ(RegisteredIndex(c.cast), c.cast);
    CEffect3D_New* cast = ctrl_->GetEffect(c.cast);
    EXPECT_TRUE(cast->TestFlag(CEffect3D_New::kActive));
    EXPECT_FALSE(cast->TestFlag(CEffect3D_New::kFinished));
    ASSERT_NE(cast->GetModel(0), nullptr);
    EXPECT_EQ(cast->GetModel(0)->GetTrackMotion(0), GetCatMotion(slot, c.motion, 0));
    // Two null pointers would pass the comparison above, so the motion must also exist.
    EXPECT_NE(cast->GetModel(0)->GetTrackMotion(0), nullptr);
    EXPECT_EQ(cast->GetKind(), 11);
  }
}

TEST_F(ModelEffectTest, ARunningCastRestartsFromItsFirstFrameAndStaysRegisteredOnce) {
  Load(IdFiles());
  // Id 14 is N's third variant, nine frames long, so three frames of 1.0 leave it running when it
  // is replaced.
  ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(14), false));
  CEffect3D_New* cast = ctrl_->GetEffect(0);
  for (int i = 0; i < 3; ++i) Frame(1.0f);
  EXPECT_GE(cast->GetMotionFrame(0), 2.0f);
  // Ids 12 and 14 belong to the same model and so share cast 0. The new spawn takes the running
  // cast over, puts its motion back to frame 0 and adds no second registration.
  ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(12), false));
  EXPECT_EQ(cast->GetMotionFrame(0), 0.0f);
  EXPECT_EQ(ctrl_->GetCount(), 1);
  EXPECT_EQ(RegisteredIndex(0), 0);
  Frame(1.0f);
  EXPECT_EQ(ctrl_->GetCount(), 1);
}

TEST_F(ModelEffectTest, BadSecondTextsAnswerNoId) {
  EffectFile f{"n00", "n00", {}};
  // "S" is too short and "B" has a letter in the number. Both still take up casts 0 and 1, which
  // is why "G" runs in cast 2.
  f.plan.models = {Model("S", " 7", {5}), Model("B", " x7 3D", {5}), Model("G", "  7 3D", {5})};
  Load({f});
  EXPECT_TRUE(ctrl_->SpawnForFrame(Spawn(7), false));
  EXPECT_EQ(ctrl_->GetCount(), 1);
  EXPECT_EQ(RegisteredIndex(2), 2);  // only "G" answers
  // The number stands in the first three characters, padded on the left, and the text needs six
  // characters in all. " 12 3" is one short, "1 2 3D" has a gap inside the number, and a plus sign
  // is no digit.
  for (const char* text : {"", "1", " 12", " 12 3", "a12 3D", " 1- 3D", "1 2 3D", "   3D", "+12 3D"}) {
    int32_t id = 99;
    EXPECT_FALSE(ParseModelEffectBaseId(text, std::strlen(text), &id)) << '"' << text << '"';
  }
  struct Good {
    const char* text;
    int32_t id;
  } good[] = {{" 12 3D", 12}, {"  7 2D", 7}, {"999 3D", 999}, {"-   3D", -1}, {"-99xxx", -1}, {"007 3D", 7}};
  // A leading minus gives -1 whatever follows it, so "-99xxx" is -1 and not -99. The "2D" or "3D"
  // at the end does not change the id.
  for (const Good& g : good) {
    int32_t id = 0;
    EXPECT_TRUE(ParseModelEffectBaseId(g.text, std::strlen(g.text), &id)) << g.text;
    EXPECT_EQ(id, g.id) << g.text;
  }
}

// Model "W" (world pass) and "S" (screen pass); the stage camera looks at
// the origin from 600 away.
class ModelEffectPassTest : public ModelEffectTest {
 protected:
  void SetUp() override {
    ModelEffectTest::SetUp();
    EffectFile f{"n00", "n00", {}};
    f.plan.models = {Model("W", ModelEffectText(20, true), {60}),
                     Model("S", ModelEffectText(30, false), {60})};
    f.plan.models[1].texture = false;  // a missing texture is passed on as none
    ASSERT_NO_FATAL_FAILURE(Load({f}));
    camera_.Reset(1, 0);
    const Float4 eye{0.0f, 0.0f, 600.0f, 1.0f};
    const Float4 target{0.0f, 0.0f, 0.0f, 1.0f};
    camera_.SetEye(&eye);
    camera_.SetTarget(&target);
    camera_.SetAspect(static_cast<float>(kWidth) / kHeight);
    camera_.Update();
    // Only the world model is moved off the centre. The two models therefore cover different
    // pixels, and each test can tell from two samples which of them was drawn.
    ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(20, {kWorldX, 0.0f, 0.0f, 0.0f}, 100.0f), true));
    ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(30, {}, 100.0f), true));
    // Runs the update passes once before anything is drawn, with a step of zero.
    Frame(0.0f);
    ctrl_->SetCamera(&camera_);
  }

  // The world model's place in the stage camera's picture.
  float WorldClipX() const {
    // Perspective projection: half the picture's height at distance 600 is 600 * tan(fov / 2), and
    // half its width is twice that at 96 by 48. The position is therefore 150 / (1200 * tan(fov /
    // 2)).
    return kWorldX / (600.0f * std::tan(CCamera::kDefaultFov / 2) * kWidth / kHeight);
  }

  static constexpr float kWorldX = 150.0f;
  CCamera camera_;
};

TEST_F(ModelEffectPassTest, WorldModelsDrawInTheWorldPassAndScreenModelsInTheScreenPass) {
  EXPECT_EQ(ctrl_->GetEffect(0)->GetTwoD(), 0);
  EXPECT_EQ(ctrl_->GetEffect(1)->GetTwoD(), 1);
  const std::vector<uint32_t> world = Render([&] { ctrl_->DrawAll(); });
  // The first sample shows that the world model was drawn; the empty centre shows that the screen
  // model was left out of this pass.
  EXPECT_NE(AtClip(world, WorldClipX(), 0.0f), kBackground);
  EXPECT_EQ(AtClip(world, 0.0f, 0.0f), kBackground);
  EXPECT_EQ(AtClip(world, -0.9f, 0.9f), kBackground);

  const std::vector<uint32_t> screen = Render([&] { ctrl_->DrawAllSecond(); });
  EXPECT_NE(AtClip(screen, 0.0f, 0.0f), kBackground);
  EXPECT_EQ(AtClip(screen, WorldClipX(), 0.0f), kBackground);
  // 200 x 100 of the 960 x 544 screen, centred on the origin.
  EXPECT_NE(AtClip(screen, 0.15f, 0.15f), kBackground);
  // Half of 200 over half of 960 is about 0.21 in clip space, and half of 100 over half of 544
  // about 0.18. So 0.15 lies inside both ways and 0.3 outside.
  EXPECT_EQ(AtClip(screen, 0.3f, 0.0f), kBackground);
  EXPECT_EQ(AtClip(screen, 0.0f, 0.3f), kBackground);
}

TEST_F(ModelEffectPassTest, PausedModelsKeepAnimatingUnseenUntilResumed) {
  ctrl_->PauseAll();
  for (int i : {0, 1}) EXPECT_TRUE(ctrl_->GetEffect(i)->TestFlag(CEffect3D_New::kPaused));
  const float before = ctrl_->GetEffect(0)->GetMotionFrame(0);
  // Pausing only hides the models: the update still moves their motions on, so after a resume they
  // show a later frame than the one they were paused at.
  Frame(2.0f);
  EXPECT_GT(ctrl_->GetEffect(0)->GetMotionFrame(0), before);
  const std::vector<uint32_t> paused = Render([&] {
    ctrl_->DrawAll();
    ctrl_->DrawAllSecond();
  });
  EXPECT_EQ(AtClip(paused, WorldClipX(), 0.0f), kBackground);
  EXPECT_EQ(AtClip(paused, 0.0f, 0.0f), kBackground);

  ctrl_->ResumeAll();
  // No update runs between the resume and this picture; clearing the pause is enough for both
  // passes to draw again.
  const std::vector<uint32_t> shown = Render([&] {
    ctrl_->DrawAll();
    ctrl_->DrawAllSecond();
  });
  EXPECT_NE(AtClip(shown, WorldClipX(), 0.0f), kBackground);
  EXPECT_NE(AtClip(shown, 0.0f, 0.0f), kBackground);
}

TEST_F(ModelEffectTest, AModelThatDoesNotBuildStartsAndDrawsNothing) {
  EffectFile f{"n00", "n00", {}};
  f.plan.models = {Model("X", ModelEffectText(5, false), {60})};
  // The spawn still succeeds and the cast becomes active, so a true answer from SpawnForFrame does
  // not promise anything visible. At scale 100 a sound screen model would cover the centre sampled
  // below.
  f.plan.models[0].broken_model = true;
  Load({f});
  ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(5, {}, 100.0f), true));
  Frame(1.0f);
  EXPECT_TRUE(ctrl_->GetEffect(0)->TestFlag(CEffect3D_New::kActive));
  const std::vector<uint32_t> pixels = Render([&] { ctrl_->DrawAllSecond(); });
  EXPECT_EQ(AtClip(pixels, 0.0f, 0.0f), kBackground);
}

TEST_F(ModelEffectTest, AnEffectFollowsItsOwnersMovingBoneAtTheOffset) {
  EffectFile f{"n00", "n00", {}};
  f.plan.models = {Model("F", ModelEffectText(3, true), {60})};
  Load({f});
  qv::test::CastFixture owner;
  ASSERT_TRUE(owner.BuildBox());
  const int tip = owner.cast().FindBone(0, "tip");
  ASSERT_GE(tip, 0);
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<CRmo> motions(3);
  for (int i = 0; i < 3; ++i) {
    // The outer vector may move its elements as it grows, but the bytes inside each keep their
    // address, so the pointer handed to MakeFromMemory stays good as long as blocks lives. The
    // heights are 0.5, 1.0 and 1.5.
    blocks.push_back(qv::test::MotionBytes(ModelEffectMotion(30, 0.5f * static_cast<float>(i + 1))));
    ASSERT_EQ(motions[static_cast<size_t>(i)].MakeFromMemory(blocks.back().data(), blocks.back().size()), 0);
  }
  // This position and the rotation below are there to be ignored: the expected matrix is made from
  // the bone and the offset alone, so either of them leaking in would show.
  ModelEffectSpawn spawn = Spawn(3, {500.0f, 500.0f, 500.0f, 0.0f});
  spawn.rotation = {0.3f, 0.2f, 0.1f, 0.0f};
  spawn.owner = &owner.cast();
  spawn.model_entry = 0;
  spawn.bone = tip;
  spawn.offset = {0.0f, 2.0f, 0.0f, 0.0f};
  ASSERT_TRUE(ctrl_->SpawnForFrame(spawn, true));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The owner moves, turns and poses its tip bone anew.
    Float4 position{10.0f * static_cast<float>(i), 0.0f, -4.0f, 0.0f};
    owner.cast().SetPosition(position);
    owner.cast().SetRotation({0.0f, 0.5f * static_cast<float>(i + 1), 0.0f, 0.0f});
    // The owner's matrix and motion are set before Frame, because the effect takes the bone's
    // place during its own update.
    owner.cast().UpdateWorldMatrix();
    owner.cast().SetMotion(&motions[static_cast<size_t>(i)], false, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
    Frame(1.0f);
    Matrix44 bone;
    owner.cast().GetBoneWorldMatrix(&bone, 0, tip);
    Float4 turned;
    // The offset is a direction in the bone's space: the bone's matrix turns it, without the
    // translation, and the result is added to the translation in row 3.
    TransformDirection(&turned, &bone, &spawn.offset);
    Matrix44 expected = bone;
    expected.r[3].x += turned.x;
    expected.r[3].y += turned.y;
    expected.r[3].z += turned.z;
    Matrix44 world;
    ctrl_->GetEffect(0)->GetWorldMatrix(&world);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR((&world.r[r].x)[c], (&expected.r[r].x)[c], 1e-3f) << r << "," << c;
    }
    // The tip stands higher each time; the effect with it.
    EXPECT_NEAR(world.r[3].y, bone.r[3].y + turned.y, 1e-3f);
  }
  // The effect was given a pointer to the owner, a local that goes before TearDown releases the
  // controller, so the effect has to stop first.
  ctrl_->RemoveAll();
  for (CRmo& m : motions) m.Release();
}

TEST_F(ModelEffectTest, ACastIsKilledWhenItsMotionEndsAndUnregisteredByTheNextUpdate) {
  EffectFile f{"n00", "n00", {}};
  f.plan.models = {Model("L", ModelEffectText(1, true), {4})};
  Load({f});
  ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(1), false));
  CEffect3D_New* cast = ctrl_->GetEffect(0);
  int frames = 0;
  // Bounded at 20 frames, so that a cast that never finishes fails the assertion below instead of
  // looping for ever.
  while (!cast->TestFlag(CEffect3D_New::kFinished) && frames < 20) {
    EXPECT_EQ(RegisteredIndex(0), 0);
    Frame(1.0f);
    ++frames;
  }
  ASSERT_TRUE(cast->TestFlag(CEffect3D_New::kFinished));
  EXPECT_GE(frames, 3);
  EXPECT_FALSE(cast->TestFlag(CEffect3D_New::kActive));
  EXPECT_TRUE(cast->TestFlag(CEffect3D_New::kEndsWithMotion));
  EXPECT_EQ(RegisteredIndex(0), 0);  // killed, still registered
  // UpdateAll runs alone here, which shows that it is the pass that drops a finished cast, before
  // any PostUpdateAll.
  ctrl_->UpdateAll(1.0f);
  EXPECT_EQ(ctrl_->Get(0), nullptr);
  EXPECT_EQ(ctrl_->GetCount(), 0);
}

TEST_F(ModelEffectTest, RequestsAreKeptOncePerKeyPairAndAFourthIsRefused) {
  const uint32_t a = HashName("n00"), b = HashName("n01"), c = HashName("n02");
  ctrl_->RequestSet(a, a);
  ctrl_->RequestSet(a, a);
  EXPECT_EQ(ctrl_->GetRequestCount(), 1);
  // Requests are told apart by both keys: the same first key with another second key is a new
  // entry.
  ctrl_->RequestSet(a, b);
  EXPECT_EQ(ctrl_->GetRequestCount(), 2);
  EXPECT_EQ(ctrl_->GetRequest(1).key, a);
  EXPECT_EQ(ctrl_->GetRequest(1).second_key, b);
  ctrl_->RequestSet(c, c);
  EXPECT_EQ(ctrl_->GetRequestCount(), 3);
  ctrl_->RequestSet(b, b);  // a fourth: entry 0 stays
  EXPECT_EQ(ctrl_->GetRequest(0).key, a);
  EXPECT_EQ(ctrl_->GetRequest(0).second_key, a);
  EXPECT_EQ(ctrl_->GetRequestCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ctrl_->GetRequest(i).requested, 1);
    EXPECT_EQ(ctrl_->GetRequest(i).loaded, 0);
  }
  // No file answers these keys: nothing is queued, each is loaded.
  EXPECT_FALSE(ctrl_->RequestLoad(GetLoaderTask()));
  EXPECT_TRUE(IsLoaderIdle());
  // A request without a file counts as loaded at once, so nothing waits for it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ctrl_->GetRequest(i).loaded, 1);
  EXPECT_EQ(ctrl_->GetTableCount(), 0);
  ctrl_->BuildTables();
  EXPECT_FALSE(ctrl_->SpawnForFrame(Spawn(0), false));
}

TEST_F(ModelEffectTest, ALaterLoadKeepsTheTablesLoadedBefore) {
  std::vector<EffectFile> files = IdFiles();
  Load({files[0]});
  EXPECT_EQ(ctrl_->GetTableCount(), 1);
  // The pair for "n00" is already requested and loaded, so this load adds only the table of "n01".
  ASSERT_NO_FATAL_FAILURE(Load(files));
  EXPECT_EQ(ctrl_->GetTableCount(), 2);
  EXPECT_EQ(ctrl_->GetTableOrigin(0), 0);
  EXPECT_EQ(ctrl_->GetTableOrigin(1), 1);
  // Id 13 comes from the table loaded first, so that table still answers after the second build.
  EXPECT_TRUE(ctrl_->SpawnForFrame(Spawn(13), false));
}

// The stage creates the controller again at every load, without a release
// between: the second create releases what the first held (loaded tables,
// models of running casts, the cast table), so that after one release the
// process heap, the arena, the memory-map pools and the device's recovery
// lists hold what they held before the first create.
TEST_F(ModelEffectTest, ASecondCreateReleasesWhatTheFirstHeld) {
  const std::vector<EffectFile> files = IdFiles();
  ASSERT_NO_FATAL_FAILURE(List(files));
  // A first load grows the device's recovery lists, which keep their
  // capacity.
  ASSERT_NO_FATAL_FAILURE(LoadListed(files));
  ctrl_->Release();
  // Takes its record when constructed, so it must come after the release above and before the
  // first Create of the loop.
  const HeldResources held;
  for (int i = 0; i < 2; ++i) {
    ctrl_->Create();
    ASSERT_NO_FATAL_FAILURE(LoadListed(files)) << "create " << i;
    EXPECT_EQ(ctrl_->GetTableCount(), 2) << "create " << i;
    ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(14), false)) << "create " << i;
    // Ids 14 and -1 start casts 0 and 1, so the next Create finds running models to release as
    // well as loaded tables.
    ASSERT_TRUE(ctrl_->SpawnForFrame(Spawn(-1), false)) << "create " << i;
    Frame(1.0f);
    EXPECT_EQ(ctrl_->GetCount(), 2) << "create " << i;
  }
  ctrl_->Release();
  held.ExpectAllBack();
  // Leaves a created controller for TearDown, which releases it once more.
  ctrl_->Create();
}

}  // namespace
