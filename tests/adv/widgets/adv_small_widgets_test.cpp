// The mode indicator, place name, chapter card and live banner over the
// ADV writer's package on the null device: the texture set or image each
// shows for a number (in and outside its set), the indicator's restart
// with its sound, and the live banner's hold on the talk window's style and
// the crowd picture's offset.
#include "adv/widgets/adv_small_widgets.h"

#include <gtest/gtest.h>

#include <string>

#include "adv/adv_widgets_rig.h"
#include "cast/model_instance.h"
#include "graphics/texture/texture.h"
#include "sound/engine/sound_slot.h"
#include "sound/sound_front.h"
#include "sound/sound_front_fixture.h"
#include "support/audio_driver.h"
#include "support/name_key.h"

namespace {

using qv::test::AdvWidgetsTest;

// The override the model holds for the material, or null.
const ModelInstance::MaterialPlace* PlaceOf(const ModelInstance* model, const char* material) {
  // A place that exists but has no set still counts as found, so callers can tell "the material's
  // own texture" (a place whose set is null) from "no such material on the model" (a null return).
  for (int i = 0; i < 16; ++i) {
    const ModelInstance::MaterialPlace& place = model->GetMaterialPlace(i);
    if (place.name_hash == qv::test::NameKey(material)) return &place;
  }
  return nullptr;
}

// Image n of the set on the material, or its own texture when `image` is
// false.
void ExpectImage(const ModelInstance* model, const char* material, CTexture* set, int n, bool image) {
  // The trace names the material because one test calls this for several materials in a row. A
  // failed ASSERT here only leaves this helper, so the calling test goes on to its next check.
  SCOPED_TRACE(material);
  const ModelInstance::MaterialPlace* place = PlaceOf(model, material);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->GetSet(), image ? set : nullptr);
  // The image number is compared only when a set is in place. Without one the place shows the
  // material's own texture and the number is not checked.
  if (image) {
    EXPECT_EQ(place->number, n);
  }
}

class AdvSmallWidgetsTest : public AdvWidgetsTest {};

// Each mode owns a complete texture set, and SetMode puts that set on the model at once, without a
// frame in between. A mode outside the table leaves the set that was there.
TEST_F(AdvSmallWidgetsTest, SetModeSwapsTheWholeTextureSetAndIgnoresOtherModes) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  CAdvAutoUi& indicator = set_.GetModeIndicator();
  const ModelInstance* model = indicator.GetModel(0);
  ASSERT_NE(model, nullptr);
  // The sets must exist and differ pairwise. If two modes shared a pointer, the comparisons below
  // would pass even with the wrong mode's set on the model.
  for (int m = 0; m < CAdvAutoUi::kModes; ++m) {
    ASSERT_NE(indicator.GetModeTextures(m), nullptr) << m;
    for (int k = 0; k < m; ++k) ASSERT_NE(indicator.GetModeTextures(m), indicator.GetModeTextures(k));
  }
  EXPECT_EQ(model->GetTextureSet(), indicator.GetModeTextures(0)) << "the model's own";
  // Every case starts from mode 1, not from the initial 0, so an ignored request can be told from
  // a fall back to the first set: SetMode(1) then SetMode(99) must still show set 1, while
  // SetMode(1) then SetMode(0) must show set 0.
  const struct {
    int mode;
    int shown;  // the set shown after SetMode(1), SetMode(mode)
  } cases[] = {{0, 0}, {2, 2}, {1, 1}, {3, 1}, {-1, 1}, {99, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    indicator.SetMode(1);
    indicator.SetMode(c.mode);
    EXPECT_EQ(model->GetTextureSet(), indicator.GetModeTextures(c.shown));
  }
}

// One number is sent to all three widgets, whose sets differ in size: the live set is the smallest
// and the chapter set the largest. The last icon's number is therefore already outside the live
// set, and the last chapter's number is outside both others. Outside its set, a widget drops the
// override instead of clamping the number or keeping the previous image.
TEST_F(AdvSmallWidgetsTest, PlaceIconChapterAndLiveImagesComeFromTheirSetsOrTheMaterialsOwn) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  CAdvBgNameUi& place = set_.GetPlaceName();
  CAdvChapterUi& chapter = set_.GetChapterCard();
  CAdvLiveUi& live = set_.GetLiveBanner();
  ASSERT_NE(place.GetIconImages(), nullptr);
  ASSERT_EQ(place.GetIconImages()->GetCount(), qv::test::kAdvPlaceIcons);
  ASSERT_EQ(chapter.GetNumberImages()->GetCount(), qv::test::kAdvChapterImages);
  ASSERT_EQ(chapter.GetTitleImages()->GetCount(), qv::test::kAdvChapterImages);
  ASSERT_EQ(live.GetTextImages()->GetCount(), qv::test::kAdvLiveImages);
  const struct {
    const char* what;
    int n;
    bool icon, chapter, live;  // an image of the set, else the material's own texture
  } cases[] = {
      {"first", 0, true, true, true},
      {"last icon", qv::test::kAdvPlaceIcons - 1, true, true, false},
      {"last chapter", qv::test::kAdvChapterImages - 1, false, true, false},
      {"one past every set", qv::test::kAdvChapterImages, false, false, false},
      {"negative", -1, false, false, false},
      {"far past", 100000, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_.ShowPlaceName("A", c.n);
    ExpectImage(place.GetModel(0), CAdvBgNameUi::kIconMaterial, place.GetIconImages(), c.n, c.icon);
    set_.ShowChapterCard(c.n);
    ExpectImage(chapter.GetModel(0), CAdvChapterUi::kNumberMaterial, chapter.GetNumberImages(), c.n,
                c.chapter);
    ExpectImage(chapter.GetModel(0), CAdvChapterUi::kTitleMaterial, chapter.GetTitleImages(), c.n, c.chapter);
    // ShowLive does nothing while the banner is still shown, so the banner from the previous case
    // has to be hidden and its out clip played through. Without these frames the old image would
    // stay and the check would compare it with the new number.
    set_.HideLive();
    for (int n = 0; n < 10; ++n) Frame();
    set_.ShowLive(c.n);
    ExpectImage(live.GetModel(0), CAdvLiveUi::kTextMaterial, live.GetTextImages(), c.n, c.live);
  }
}

// The indicator, place name and chapter card restart their in clip when
// shown again; the live banner and bar are started only when not shown.
TEST_F(AdvSmallWidgetsTest, ShowingAgainRestartsAllButTheLiveBannerAndBar) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  set_.ShowAutoIndicator();
  set_.ShowPlaceName("A", 0);
  set_.ShowChapterCard(0);
  set_.ShowLive(0);
  // Long enough for the in clips (0) to end and the loop clips (1) to take over, so a return to
  // clip 0 below can only come from a restart.
  for (int n = 0; n < 12; ++n) Frame();
  CMenuBaseUi* restarted[] = {&set_.GetModeIndicator(), &set_.GetPlaceName(), &set_.GetChapterCard()};
  for (CMenuBaseUi* w : restarted) ASSERT_TRUE(w->IsClipCurrent(1));
  ASSERT_TRUE(set_.GetLiveBanner().IsClipCurrent(1));
  ASSERT_TRUE(set_.GetLiveBar().IsClipCurrent(1));
  set_.ShowAutoIndicator();
  set_.ShowPlaceName("B", 1);
  set_.ShowChapterCard(1);
  set_.ShowLive(1);
  for (CMenuBaseUi* w : restarted) EXPECT_TRUE(w->IsClipCurrent(0));
  EXPECT_TRUE(set_.GetLiveBanner().IsClipCurrent(1));
  EXPECT_TRUE(set_.GetLiveBar().IsClipCurrent(1));
  // ShowLive(1) was ignored as a whole: not only the clip but also the image stays, here image 0
  // from the first call.
  ExpectImage(set_.GetLiveBanner().GetModel(0), CAdvLiveUi::kTextMaterial,
              set_.GetLiveBanner().GetTextImages(), 0, true);
  set_.HideModeIndicator();
  set_.ClosePlaceName();
  set_.CloseChapterCard();
  // The indicator counts as not shown as soon as it is hidden, though its out clip (2) is still
  // running. The chapter card is the opposite: it reports done only after its out clip has ended.
  EXPECT_FALSE(set_.IsModeIndicatorShown());
  for (CMenuBaseUi* w : restarted) EXPECT_TRUE(w->IsClipCurrent(2));
  EXPECT_FALSE(set_.IsChapterCardDone());
  for (int n = 0; n < 12; ++n) Frame();
  EXPECT_TRUE(set_.IsChapterCardDone());
}

// Showing the banner moves an open talk window from its loop clip 1 to clip 4, the second style's
// loop, and gives the crowd an x offset of 39. Hiding it undoes both at once, while the banner and
// bar are still playing their out clips.
TEST_F(AdvSmallWidgetsTest, TheLiveBannerHoldsTheTalkWindowsSecondStyleAndTheCrowdOffset) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  HandOver("A");
  ASSERT_TRUE(OpenTalk());
  ASSERT_TRUE(Talk().IsClipCurrent(1));
  set_.ShowLive(1);
  EXPECT_TRUE(Talk().IsClipCurrent(4)) << "the loop switches style at once";
  EXPECT_TRUE(set_.GetLiveBanner().IsClipCurrent(0));
  EXPECT_TRUE(set_.GetLiveBar().IsClipCurrent(0));
  EXPECT_EQ(set_.GetCrowd().GetOffsetX(), 39.0f);
  for (int n = 0; n < 12; ++n) Frame();
  EXPECT_TRUE(Talk().IsClipCurrent(4));
  set_.HideLive();
  EXPECT_TRUE(Talk().IsClipCurrent(1));
  EXPECT_FALSE(Talk().IsSecondStyle());
  EXPECT_TRUE(set_.GetLiveBanner().IsClipCurrent(2));
  EXPECT_TRUE(set_.GetLiveBar().IsClipCurrent(2));
  EXPECT_EQ(set_.GetCrowd().GetOffsetX(), 0.0f);
}

// The indicator on the system bank with its cue "sys_auto_skip".
class AdvModeIndicatorSoundTest : public AdvWidgetsTest {
 protected:
  void SetUp() override {
    AdvWidgetsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before going on.
    if (HasFatalFailure()) return;
    std::vector<qv::test::FrontBankPlan> banks = qv::test::StandardBanks();
    // The cue has to be in the bank plan before Publish, and the banks published before Boot.
    banks[1].cues.push_back("sys_auto_skip");
    sound_.Publish(banks);
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
  }
  // Slots sounding the system bank's "sys_auto_skip" (the tone loops, so
  // every play holds one).
  static int Playing() {
    // Counts slots, not distinct cues, so the same cue started twice gives 2. The kNoCue test
    // comes before the id is split into its bank and cue index.
    const int bank = FindSoundBank("SYSTEM");
    int count = 0;
    for (int s = 0; s < GetSoundSlotCount(); ++s) {
      const CueId id = GetSlotCueId(s);
      if (!IsSlotFree(s) && id != kNoCue && CueIdBank(id) == bank &&
          std::string(GetBankCueName(bank, CueIdIndex(id))) == "sys_auto_skip")
        ++count;
    }
    return count;
  }

  // Declared before the sound rig so that it is constructed first and destroyed last; the rig
  // never outlives the driver.
  qv::test::ScopedAudioDriver driver_{"dummy"};
  qv::test::SoundFrontRig sound_;
};

TEST_F(AdvModeIndicatorSoundTest, SwitchingModeWhileShownRestartsTheInClipWithTheNewSetAndSound) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  CAdvAutoUi& indicator = set_.GetModeIndicator();
  set_.ShowAutoIndicator();
  qv::test::SoundFrontRig::Update();
  EXPECT_EQ(Playing(), 1);
  for (int n = 0; n < 12; ++n) Frame();
  ASSERT_TRUE(indicator.IsClipCurrent(1));
  EXPECT_EQ(indicator.GetModel(0)->GetTextureSet(), indicator.GetModeTextures(0));
  set_.ShowSkipIndicator();
  qv::test::SoundFrontRig::Update();
  EXPECT_TRUE(indicator.IsClipCurrent(0));
  EXPECT_EQ(indicator.GetModel(0)->GetTextureSet(), indicator.GetModeTextures(1));
  // The first tone is still looping and the restart does not stop it, so the second play takes a
  // slot of its own: 1 + 1 = 2.
  EXPECT_EQ(Playing(), 2);
  set_.ShowReadSkipIndicator();
  EXPECT_EQ(indicator.GetModel(0)->GetTextureSet(), indicator.GetModeTextures(2));
  EXPECT_EQ(set_.CheckAdvance(0, 0x400, 0), -1) << "the indicator takes no input";
  // The tones loop and would not end by themselves, so they are stopped before the fixture is torn
  // down.
  StopAllCues();
  qv::test::SoundFrontRig::Update(2);
}

}  // namespace
