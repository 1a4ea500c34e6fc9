// The scene pictures on the null device: the file-name keys a background
// and a crowd picture are looked up by, pictures the database lacks, files
// too large for their block or with unreadable images, the background
// layers showing a picture's images, their placement with the screen size
// and the shake, and the crowd picture's places and moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "adv/adv_pictures_rig.h"
#include "adv/adv_player.h"
#include "adv/adv_widgets_rig.h"
#include "adv/widgets/adv_bg_ui.h"
#include "adv/widgets/adv_chr2d_ui.h"
#include "adv/widgets/adv_picture.h"
#include "adv/widgets/adv_zoom.h"
#include "cast/model_instance.h"
#include "graphics/device/device.h"
#include "support/image_files.h"
#include "system/name_hash.h"

namespace {

using qv::test::AdvPictureFile;
using qv::test::AdvPicturesRig;
using qv::test::AdvRgba;

constexpr AdvRgba kRed = {255, 0, 0, 255};
constexpr AdvRgba kBlue = {0, 0, 255, 255};
constexpr AdvRgba kGreen = {0, 255, 0, 255};

class AdvPicturesTest : public qv::test::AdvWidgetsTest {
 protected:
  void TearDown() override {
    for (AdvPicture* p : {&one_, &two_, &crowd_}) p->Release();
    rig_.Stop();
    AdvWidgetsTest::TearDown();
  }

  // Background 7 of one image, 8 of two, crowd picture 12 of one.
  void StartPictures() {
    ASSERT_NO_FATAL_FAILURE(rig_.Start({{"ADVBG", "0007", AdvPictureFile({kRed})},
                                        {"ADVBG", "0008", AdvPictureFile({kRed, kBlue})},
                                        {"ADVMOB", "012", AdvPictureFile({kGreen})}}));
    ASSERT_TRUE(AdvPicturesRig::Load(&one_, true, 7));
    ASSERT_TRUE(AdvPicturesRig::Load(&two_, true, 8));
    ASSERT_TRUE(AdvPicturesRig::Load(&crowd_, false, 12));
  }

  // The set-up of the material place of the name on the layer's part 0.
  static const ModelInstance::MaterialPlace* Place(CMenuBaseUi& layer, const char* material) {
    const ModelInstance* model = layer.GetModel(0);
    if (model == nullptr) return nullptr;
    for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
      const ModelInstance::MaterialPlace& p = model->GetMaterialPlace(i);
      if (p.name_hash != 0 && p.name_hash == HashName(material)) return &p;
    }
    return nullptr;
  }

  CAdvChr2dUi& Crowd() { return set_.GetCrowd(); }
  void Frames(int n, float factor = 1.0f) {
    for (int i = 0; i < n; ++i) Frame(factor);
  }

  AdvPicturesRig rig_;
  AdvPicture one_, two_, crowd_;
};

// Background n under "%04d", crowd picture n under "%03d"; a number the
// database lacks (or lists only under the other key) queues nothing and
// keeps -1.
TEST_F(AdvPicturesTest, PicturesAreLookedUpByTheirKindsKeys) {
  ASSERT_NO_FATAL_FAILURE(rig_.Start({{"ADVBG", "0007", AdvPictureFile({kRed})},
                                      {"ADVMOB", "012", AdvPictureFile({kGreen, kBlue})},
                                      {"ADVMOB", "0013", AdvPictureFile({kGreen})}}));
  const struct {
    bool background;
    int n;
    bool found;
    int images;
  } cases[] = {
      {true, 7, true, 1},   {false, 12, true, 2},  {true, 12, false, 0},
      {false, 7, false, 0}, {false, 13, false, 0}, {true, 70, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.background ? "background " : "crowd ") << c.n);
    AdvPicture picture;
    picture.Init();
    const bool queued = c.background ? picture.LoadBackground(c.n) : picture.LoadCrowd(c.n);
    EXPECT_EQ(queued, c.found);
    EXPECT_EQ(IsLoaderIdle(), !c.found) << "queued only when found";
    EXPECT_EQ(picture.HoldsBlock(), c.found);
    EXPECT_GE(qv::test::StepUntilIdle(), 0);
    picture.BuildTextures();
    EXPECT_EQ(picture.GetNumber(), c.found ? c.n : -1);
    EXPECT_EQ(picture.GetImageCount(), c.images);
    EXPECT_EQ(picture.GetTextures() != nullptr, c.found);
    picture.Release();
    EXPECT_FALSE(picture.HoldsBlock());
    picture.Release();  // finds nothing to free
  }
}

// A file larger than its block finds no room in the pool: no data, no
// images. A file whose images cannot be read builds none either, even
// when one of them could.
TEST_F(AdvPicturesTest, FilesThatDoNotFitOrDoNotReadGiveNoImages) {
  std::vector<uint8_t> big = AdvPictureFile({kGreen, kRed});
  big.resize(AdvPicture::kCrowdBytes + 64, 0);  // past the last image: still a pack
  const std::vector<uint8_t> garbage(64, 0x5A);
  std::vector<std::vector<uint8_t>> half_good = {qv::test::MakePng(2, 2, std::vector<uint8_t>(16, 255)),
                                                 garbage};
  ASSERT_NO_FATAL_FAILURE(rig_.Start({{"ADVMOB", "001", big},
                                      {"ADVBG", "0002", big},
                                      {"ADVBG", "0003", qv::test::MakeTexturePack({garbage})},
                                      {"ADVBG", "0004", qv::test::MakeTexturePack(half_good)},
                                      {"ADVBG", "0005", garbage}}));
  const struct {
    const char* what;
    bool background;
    int n;
    bool arrives;
    int images;
  } cases[] = {
      {"crowd file past its block", false, 1, false, 0},
      {"the same file fits a background's block", true, 2, true, 2},
      {"an image that is no image", true, 3, true, 0},
      {"one good image, one not", true, 4, true, 0},
      {"no texture pack at all", true, 5, true, 0},
  };
  ASSERT_NO_FATAL_FAILURE(Bind());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPicture picture;
    EXPECT_TRUE(AdvPicturesRig::Load(&picture, c.background, c.n));
    EXPECT_EQ(picture.GetFileData() != nullptr, c.arrives);
    EXPECT_EQ(picture.GetImageCount(), c.images);
    if (c.images == 0) {
      EXPECT_EQ(picture.GetTextures(), nullptr);
      set_.ShowBackground(&picture);
      EXPECT_FALSE(set_.IsStillBackgroundShown());
      const ModelInstance::MaterialPlace* place = Place(set_.GetBackground(), CAdvBgUi::kMaterial);
      ASSERT_NE(place, nullptr);
      EXPECT_EQ(place->GetSet(), nullptr) << "the layer's own texture";
    }
    picture.Release();
  }
}

// One image: the background shows it and the still background stays
// hidden; two: image 1 goes on the still background, which is marked
// shown. Both layers show after their next draw; the still background
// keeps mesh group 0 hidden.
TEST_F(AdvPicturesTest, TheStillBackgroundShowsOnlyAPicturesSecondImage) {
  ASSERT_NO_FATAL_FAILURE(StartPictures());
  ASSERT_NO_FATAL_FAILURE(Bind());
  CAdvBgUi& bg = set_.GetBackground();
  CAdvBgStaUi& still = set_.GetStillBackground();
  const uint8_t* groups = still.GetGroupVisibility(0);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups[0], 0);
  EXPECT_EQ(groups[1], 1);

  set_.ShowBackground(&two_);
  EXPECT_TRUE(set_.IsStillBackgroundShown());
  const ModelInstance::MaterialPlace* place = Place(bg, CAdvBgUi::kMaterial);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->GetSet(), two_.GetTextures());
  EXPECT_EQ(place->number, 0);
  place = Place(still, CAdvBgStaUi::kMaterial);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->GetSet(), two_.GetTextures());
  EXPECT_EQ(place->number, 1);
  EXPECT_EQ(bg.GetShowRequest(0), 1);
  EXPECT_EQ(still.GetShowRequest(0), 1);
  Frame();
  set_.DrawBackground();
  set_.DrawStillBackground();
  EXPECT_TRUE(bg.GetModel(0)->IsVisible());
  EXPECT_TRUE(still.GetModel(0)->IsVisible());

  set_.ShowBackground(&one_);
  EXPECT_FALSE(set_.IsStillBackgroundShown());
  EXPECT_EQ(still.GetShowRequest(0), 0);
  EXPECT_EQ(Place(bg, CAdvBgUi::kMaterial)->GetSet(), one_.GetTextures());

  set_.SetBackgroundsVisible(false);
  EXPECT_FALSE(bg.GetModel(0)->IsVisible());
  EXPECT_FALSE(still.GetModel(0)->IsVisible());
}

// Scaled 4 pixels past every edge of the screen; while the zoom record
// shakes, moved by its offset.
TEST_F(AdvPicturesTest, BackgroundLayersCoverTheScreenAndFollowTheShake) {
  SetScreenSize(1920, 1080);
  CAdvBgUi layer;
  layer.Init();
  AdvScreenZoom zoom;
  const struct {
    const char* what;
    AdvScreenZoom* zoom;
    bool shake;
    Float4 translation;
  } cases[] = {
      {"no zoom record", nullptr, false, {0, 0, 0, 1}},
      {"not shaking", &zoom, false, {0, 0, 0, 1}},
      {"shaking sideways", &zoom, true, {-4, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.shake) {
      zoom.StartShake(AdvScreenZoom::kShakeHorizontal, 4.0f, 10.0f, 2, 0.0f);
      zoom.StepShake(1.0f);
    }
    PlaceBackgroundLayer(&layer, c.zoom);
    Matrix44 m;
    layer.GetWorldMatrix(&m);
    EXPECT_FLOAT_EQ(m.At(0, 0), 1928.0f / 1920.0f);
    EXPECT_FLOAT_EQ(m.At(1, 1), 1088.0f / 1080.0f);
    EXPECT_FLOAT_EQ(m.At(2, 2), 1.0f);
    EXPECT_EQ(m.At(0, 1), 0.0f);
    EXPECT_EQ(m.At(3, 0), c.translation.x);
    EXPECT_EQ(m.At(3, 1), c.translation.y);
    EXPECT_EQ(m.At(3, 2), c.translation.z);
    EXPECT_EQ(m.At(3, 3), c.translation.w);
  }
  SetScreenSize(kScreenWidth, kScreenHeight);
}

// The 15 slots are five places three times over.
TEST_F(AdvPicturesTest, TheCrowdStandsAtItsSlotsPlace) {
  ASSERT_NO_FATAL_FAILURE(Bind());
  const struct {
    int slot;
    float x, y;
  } cases[] = {{0, -320, 47}, {5, -320, 47}, {10, -320, 47}, {1, 320, 47}, {6, 320, 47},
               {2, -200, 47}, {13, 200, 47}, {4, 0, 47},     {14, 0, 47}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    set_.HideCrowd();
    Frames(10);
    ASSERT_FALSE(Crowd().IsShown());
    set_.ShowCrowd(c.slot);
    Frame();
    EXPECT_EQ(Crowd().GetX(), c.x);
    EXPECT_EQ(Crowd().GetY(), c.y);
    Matrix44 m;
    Crowd().GetWorldMatrix(&m);
    EXPECT_EQ(m.At(3, 0), c.x);
    EXPECT_EQ(m.At(3, 1), c.y);
    EXPECT_TRUE(Crowd().IsShown());
  }
}

// A move of 0 frames arrives in one frame; a longer one counts nominal
// frames; while it runs x carries the live banner's offset, and the last
// frame's place stays. A picture placed directly never carries it, and the
// banner going on or off does not move a picture standing still.
TEST_F(AdvPicturesTest, CrowdMovesCarryTheLiveOffsetOnlyWhileMoving) {
  ASSERT_NO_FATAL_FAILURE(Bind());
  set_.ShowCrowd(0);
  Frame();
  set_.MoveCrowd(1, 0);
  Frame();
  EXPECT_EQ(Crowd().GetX(), 320.0f) << "0 frames: there at once";
  EXPECT_FALSE(Crowd().IsMoving());

  set_.ShowLive(0);
  Frame();
  EXPECT_EQ(Crowd().GetX(), 320.0f) << "the banner alone moves nothing";
  set_.MoveCrowd(0, 8);
  Frame(2.0f);
  Frame(2.0f);
  // Half way at 4 of 8 nominal frames: 320 - 320 + 39.
  EXPECT_FLOAT_EQ(Crowd().GetX(), 39.0f);
  Frames(2, 2.0f);
  EXPECT_FALSE(Crowd().IsMoving());
  EXPECT_FLOAT_EQ(Crowd().GetX(), -320.0f + 39.0f) << "the last frame's place stays";
  Frames(3);
  EXPECT_FLOAT_EQ(Crowd().GetX(), -320.0f + 39.0f);

  set_.HideLive();
  Frame();
  EXPECT_FLOAT_EQ(Crowd().GetX(), -320.0f + 39.0f);
  set_.ShowLive(0);
  Crowd().PlaceAtSlot(3);
  Frame();
  EXPECT_EQ(Crowd().GetX(), 200.0f) << "placed, never offset";
}

// A move asked for while the crowd is hidden does nothing; a slot outside
// the table keeps the picture where it stands.
TEST_F(AdvPicturesTest, CrowdRequestsOutsideTheTableOrWhileHiddenMoveNothing) {
  ASSERT_NO_FATAL_FAILURE(Bind());
  set_.MoveCrowd(1, 0);
  Frame();
  EXPECT_FALSE(Crowd().IsMoving());
  EXPECT_EQ(Crowd().GetX(), 0.0f);
  set_.ShowCrowd(3);
  Frame();
  for (int slot : {-1, 15, 40000}) {
    SCOPED_TRACE(slot);
    set_.MoveCrowd(slot, 0);
    Frame();
    EXPECT_EQ(Crowd().GetX(), 200.0f);
    EXPECT_EQ(Crowd().GetY(), 47.0f);
  }
  set_.HideCrowd();
  Frames(10);
  EXPECT_FALSE(Crowd().IsShown());
  Crowd().PlaceAtSlot(99);
  Frame();
  EXPECT_EQ(Crowd().GetX(), 200.0f);
}

// The crowd picture's texture set goes on the crowd's model; a picture
// without images leaves the one it has.
TEST_F(AdvPicturesTest, TheCrowdTakesThePicturesTextureSet) {
  ASSERT_NO_FATAL_FAILURE(StartPictures());
  ASSERT_NO_FATAL_FAILURE(Bind());
  const CTexture* own = Crowd().GetModel(0)->GetTextureSet();
  AdvPicture none;
  none.Init();
  set_.ShowCrowdPicture(2, &none);
  EXPECT_EQ(Crowd().GetModel(0)->GetTextureSet(), own);
  set_.ShowCrowdPicture(2, &crowd_);
  EXPECT_EQ(Crowd().GetModel(0)->GetTextureSet(), crowd_.GetTextures());
  Frame();
  EXPECT_EQ(Crowd().GetX(), -200.0f);
  EXPECT_TRUE(Crowd().IsShown());
}

// A following scene frees its pictures while the widgets stay bound and
// shown: the layers and the crowd take their own textures back first, so
// no draw reaches a freed picture.
TEST_F(AdvPicturesTest, FreedPicturesLeaveTheWidgetsFirst) {
  ASSERT_NO_FATAL_FAILURE(rig_.Start(
      {{"ADVBG", "0008", AdvPictureFile({kRed, kBlue})}, {"ADVMOB", "012", AdvPictureFile({kGreen})}}));
  auto player = std::make_unique<AdvPlayer>();
  AdvWidgetSet& widgets = player->widgets;
  widgets.Reset();
  qv::test::ReserveUiArea(AdvWidgetSet::kAreaName);
  bytes_ = qv::test::BuildUiPackage(qv::test::AdvUiPlan()).bytes;
  ASSERT_NO_FATAL_FAILURE(
      qv::test::LoadUiPackage(widgets.GetCatSlot(), AdvWidgetSet::kAreaName, "ui/adv.cat", bytes_));
  widgets.Bind();
  const CTexture* own = widgets.GetCrowd().GetModel(0)->GetTextureSet();
  player->background_seeks[0] = {0, 8, true};
  player->mob_seeks[0] = {0, 12, true};
  ASSERT_EQ(player->CountBackgrounds(), 1);
  ASSERT_EQ(player->CountMobs(), 1);
  player->LoadBackground(0);
  player->LoadMob(0);
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  player->FinishBackground(0);
  player->FinishMob(0);
  ASSERT_EQ(player->backgrounds[0].GetImageCount(), 2);
  widgets.ShowBackground(&player->backgrounds[0]);
  widgets.ShowCrowdPicture(0, &player->mobs[0]);
  ASSERT_EQ(widgets.GetCrowd().GetModel(0)->GetTextureSet(), player->mobs[0].GetTextures());

  player->ReleaseSceneAssets();
  EXPECT_EQ(player->backgrounds, nullptr);
  EXPECT_EQ(Place(widgets.GetBackground(), CAdvBgUi::kMaterial)->GetSet(), nullptr);
  EXPECT_EQ(Place(widgets.GetStillBackground(), CAdvBgStaUi::kMaterial)->GetSet(), nullptr);
  EXPECT_EQ(widgets.GetCrowd().GetModel(0)->GetTextureSet(), own);
  widgets.Release();
}

}  // namespace
