// The damage numbers' requests and popups over frames, on the null device
// with a 960 x 544 screen and a camera 1000 units before the origin: which
// requests are kept or dropped, which slot a character's popup takes, the
// digits a number gives, the popups that never show, and the three key
// tracks over a popup's life.
#include "stage/hud/damage_numbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stage/hud/act_ui_ctrl.h"
#include "system/random.h"
#include "system/vector_math.h"

namespace {

using ActUiCtrl::CDamageNumbers;

// Requests go into a queue through Request(), which answers 0 or -1 at once; Update() then turns
// the queue into popups and moves the living ones on. Frame() does both in that order, so a popup
// is already 0.5 old when a test first looks at it. Popups are found again by their owner's
// address, with FindPopup() giving the slot and GetPopup() its record. The request table runs all
// its cases on one fixture, so each case starts from a fresh Init().
constexpr int kWidth = 960, kHeight = 544;
constexpr float kStep = 0.5f;  // one frame at 60 frames per second

// Stand-ins for characters: only their addresses are compared.
char g_characters[200];
// The pointers are distinct but have no character behind them, so nothing may read through them.
// The index has to stay below 200; the cases go up to 150.
const CCharacter* Owner(int i) { return reinterpret_cast<const CCharacter*>(&g_characters[i]); }

// Where a request points: the origin in view, behind the camera, or far to
// the side.
enum class Where { kInView, kBehind, kOffScreen };
Float4 PositionOf(Where where) {
  switch (where) {
    case Where::kBehind:
      return {0.0f, 0.0f, 2000.0f, 1.0f};
    case Where::kOffScreen:
      return {5000.0f, 0.0f, 0.0f, 1.0f};
    default:
      return {0.0f, 0.0f, 0.0f, 1.0f};
  }
}

struct Hit {
  int owner;
  int number;
  // Left out, the hit is in view: {1, 5} is character 1 taking 5 at the origin.
  Where where = Where::kInView;
};

class DamageNumbersTest : public ::testing::Test {
 public:
  // Open to the cases of the request table.
  void SetUp() override {
    // The camera at z = 1000 looks towards the origin, so a point at z = 2000 lies 1000 units
    // behind it.
    const Float4 eye{0.0f, 0.0f, 1000.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f, 0.0f};
    SetLookAtMatrix(&view_, &eye, &target, &up);
    SetPerspectiveFovMatrix(&projection_, 0.8f, static_cast<float>(kWidth) / kHeight, 1.0f, 10000.0f);
    // A fixed seed gives the same spread offsets on every run. The check that a second hit lands
    // on another offset would otherwise depend on chance.
    GetGameRandom()->SetSeed(7);
    numbers_.Init();
  }

  // The requests of one frame with their answers, then its update.
  std::vector<int> Frame(const std::vector<Hit>& hits) {
    std::vector<int> answers;
    // Answers keep the order of the hits. The style is 0 for all of them, so a case that needs
    // another style calls Request() itself.
    for (const Hit& h : hits)
      answers.push_back(numbers_.Request(PositionOf(h.where), h.number, 0, Owner(h.owner)));
    Step(1);
    return answers;
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) numbers_.Update(kStep, view_, projection_, kWidth, kHeight);
  }

  Matrix44 view_, projection_;
  CDamageNumbers numbers_;
};

// Owners run from 0 to count - 1, so no hit replaces another; Distinct(101) ends with Owner(100).
std::vector<Hit> Distinct(int count, int number = 10) {
  std::vector<Hit> hits;
  for (int i = 0; i < count; ++i) hits.push_back({i, number});
  return hits;
}

TEST_F(DamageNumbersTest, RequestsAndFramesGiveTheirPopups) {
  struct Case {
    const char* what;
    std::function<void(DamageNumbersTest&)> run;
  };
  const Case cases[] = {
      {"the 101st request of a frame is dropped",
       [](DamageNumbersTest& t) {
         std::vector<Hit> hits = Distinct(101);
         const std::vector<int> answers = t.Frame(hits);
         for (int i = 0; i < 100; ++i) EXPECT_EQ(answers[i], 0) << i;
         // The refusal comes from the call itself, before any update: owners 0 to 99 fill the
         // queue and owner 100 finds no place.
         EXPECT_EQ(answers[100], -1);
         EXPECT_EQ(t.numbers_.CountActive(), 100);
         EXPECT_EQ(t.numbers_.FindPopup(Owner(100)), -1);
       }},
      {"a second request of the character in the frame replaces the first",
       [](DamageNumbersTest& t) {
         EXPECT_EQ(t.numbers_.Request(PositionOf(Where::kInView), 10, 0, Owner(0)), 0);
         EXPECT_EQ(t.numbers_.Request(PositionOf(Where::kInView), 20, 1, Owner(0)), 0);
         // Replacing takes no second place in the queue, and the style changes along with the
         // number.
         EXPECT_EQ(t.numbers_.GetRequestCount(), 1);
         t.Step(1);
         EXPECT_EQ(t.numbers_.CountActive(), 1);
         const auto& p = t.numbers_.GetPopup(t.numbers_.FindPopup(Owner(0)));
         EXPECT_EQ(p.number, 20);
         EXPECT_EQ(p.style, 1);
         EXPECT_EQ(p.digits, 2);
       }},
      {"two hits a few frames apart restart the same slot",
       [](DamageNumbersTest& t) {
         // Character 1 is there as a neighbour. The final count of 2 shows that the restart
         // neither took a new slot nor ended the other popup.
         t.Frame({{1, 5}, {0, 10}});
         const int slot = t.numbers_.FindPopup(Owner(0));
         ASSERT_GE(slot, 0);
         const float x = t.numbers_.GetPopup(slot).screen_x, y = t.numbers_.GetPopup(slot).screen_y;
         // The first frame left the time at 0.5, and six more of 0.5 make 3.5.
         t.Step(6);
         EXPECT_FLOAT_EQ(t.numbers_.GetPopup(slot).time, 3.5f);
         t.Frame({{0, 345}});
         EXPECT_EQ(t.numbers_.FindPopup(Owner(0)), slot);
         const auto& p = t.numbers_.GetPopup(slot);
         EXPECT_EQ(p.number, 345);
         // The restart sets the time back to 0 and the same update adds one step, as for a new
         // popup.
         EXPECT_FLOAT_EQ(p.time, kStep);
         EXPECT_TRUE(p.screen_x != x || p.screen_y != y) << "the same random offset again";
         EXPECT_EQ(t.numbers_.CountActive(), 2);
       }},
      {"a number above 99999 shows 99999",
       [](DamageNumbersTest& t) {
         t.Frame({{0, 123456}});
         const auto& p = t.numbers_.GetPopup(t.numbers_.FindPopup(Owner(0)));
         // The limit applies before the digits are counted: 123456 has six, the popup has five.
         EXPECT_EQ(p.number, 99999);
         EXPECT_EQ(p.digits, 5);
       }},
      {"a negative number shows as 0",
       [](DamageNumbersTest& t) {
         t.Frame({{0, -40}});
         const auto& p = t.numbers_.GetPopup(t.numbers_.FindPopup(Owner(0)));
         EXPECT_EQ(p.number, 0);
         // A value of 0 has no digits at all, not a single "0".
         EXPECT_EQ(p.digits, 0);
       }},
      {"0 shows nothing but keeps its slot for its life",
       [](DamageNumbersTest& t) {
         t.Frame({{0, 0}});
         const int slot = t.numbers_.FindPopup(Owner(0));
         ASSERT_GE(slot, 0);
         EXPECT_EQ(t.numbers_.GetPopup(slot).digits, 0);
         // 0.5 + 38 x 0.5 = 19.5 is the last frame before the life of 20 runs out; until then the
         // popup without digits still occupies its slot.
         t.Step(38);  // time 19.5
         EXPECT_EQ(t.numbers_.FindPopup(Owner(0)), slot);
         t.Step(1);  // time 20
         EXPECT_EQ(t.numbers_.CountActive(), 0);
       }},
      {"hits behind the camera or off the screen show no popup",
       [](DamageNumbersTest& t) {
         const std::vector<int> answers = t.Frame({{0, 10, Where::kBehind}, {1, 10, Where::kOffScreen}});
         // Request() accepts both, since visibility is decided only in the update, where the view
         // and projection are known.
         EXPECT_EQ(answers, (std::vector<int>{0, 0}));
         EXPECT_EQ(t.numbers_.CountActive(), 0);
         EXPECT_EQ(t.numbers_.GetPopup(0).owner, nullptr);
       }},
      {"with 100 popups alive a new character's hit is dropped, an old one's kept",
       [](DamageNumbersTest& t) {
         t.Frame(Distinct(100));
         // The popups are only 2.5 old here, so none has ended and freed a slot.
         t.Step(4);
         EXPECT_EQ(t.numbers_.Request(PositionOf(Where::kInView), 7, 0, Owner(150)), -1);
         const int slot = t.numbers_.FindPopup(Owner(42));
         // Character 42 needs no free slot because its own is restarted, so this request passes
         // where the new character's did not.
         EXPECT_EQ(t.numbers_.Request(PositionOf(Where::kInView), 7, 0, Owner(42)), 0);
         t.Step(1);
         EXPECT_EQ(t.numbers_.FindPopup(Owner(42)), slot);
         EXPECT_EQ(t.numbers_.GetPopup(slot).number, 7);
       }},
      {"a retry clears every popup and the queued requests",
       [](DamageNumbersTest& t) {
         t.Frame(Distinct(3));
         // This request is still waiting when Clear() runs, so both the queue and the living
         // popups have something to lose.
         t.numbers_.Request(PositionOf(Where::kInView), 9, 0, Owner(50));
         t.numbers_.Clear();
         t.Step(1);
         EXPECT_EQ(t.numbers_.CountActive(), 0);
         EXPECT_EQ(t.numbers_.GetRequestCount(), 0);
         // A second update makes sure that nothing left over appears a frame late.
         t.Step(1);
         EXPECT_EQ(t.numbers_.CountActive(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp() runs once for the whole table, so without this the popups of one case would count in
    // the next.
    numbers_.Init();
    c.run(*this);
  }
}

TEST_F(DamageNumbersTest, APopupBouncesInHoldsRisesAndFades) {
  Frame({{0, 507}});
  const int slot = numbers_.FindPopup(Owner(0));
  ASSERT_GE(slot, 0);
  // The reference stays on the slot's record, so each later Step() shows through it, even after
  // the popup has ended.
  const auto& p = numbers_.GetPopup(slot);
  // The origin projects to the screen's centre, within the random spread.
  EXPECT_NEAR(p.screen_x, kWidth / 2.0f, CDamageNumbers::kSpread);
  EXPECT_NEAR(p.screen_y, kHeight / 2.0f, CDamageNumbers::kSpread);
  EXPECT_EQ(p.digits, 3);

  struct Moment {
    float time;
    float offset_y, scale_x, scale_y, alpha;
  };
  // The values are straight lines between keys. The rise goes from 0 at 12.5 to -25 at 20, so at
  // 15 it is -25 x 2.5 / 7.5 = -8.33. The fade goes from 1 at 15 to 0 at 20, so at 17.5 it is 0.5.
  const Moment moments[] = {
      {0.5f, 0.0f, 0.965f, 1.6f, 1.0f},     {1.0f, 0.0f, 0.93f, 1.4f, 1.0f},
      {5.0f, 0.0f, 0.87f, 0.95f, 1.0f},     {10.0f, 0.0f, 0.85f, 0.85f, 1.0f},
      {12.5f, 0.0f, 0.85f, 0.85f, 1.0f},    {15.0f, -8.33f, 0.85f, 0.85f, 1.0f},
      {17.5f, -16.67f, 0.85f, 0.85f, 0.5f}, {19.5f, -23.33f, 0.85f, 0.85f, 0.1f},
  };
  // Frame() has already run one update. Multiples of 0.5 are exact in a float, so the loop below
  // meets each moment without drift.
  float time = kStep;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.time);
    while (time < m.time) {
      Step(1);
      time += kStep;
    }
    EXPECT_FLOAT_EQ(p.time, m.time);
    EXPECT_NEAR(p.offset_x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.offset_y, m.offset_y, 0.01f);
    EXPECT_NEAR(p.scale_x, m.scale_x, 1e-4f);
    EXPECT_NEAR(p.scale_y, m.scale_y, 1e-4f);
    EXPECT_NEAR(p.alpha, m.alpha, 1e-4f);
    EXPECT_EQ(p.active, 1);
  }
  // Time 0 is never seen on a live popup, so the start of the tracks is read from Evaluate()
  // directly.
  const CDamageNumbers::TrackValues start = CDamageNumbers::Evaluate(0.0f);
  EXPECT_FLOAT_EQ(start.scale_x, 1.0f);
  EXPECT_FLOAT_EQ(start.scale_y, 1.8f);
  EXPECT_FLOAT_EQ(start.alpha, 1.0f);
  EXPECT_FALSE(start.ended);
  const CDamageNumbers::TrackValues end = CDamageNumbers::Evaluate(20.0f);
  EXPECT_TRUE(end.ended);
  EXPECT_FLOAT_EQ(end.offset_y, -25.0f);
  EXPECT_FLOAT_EQ(end.alpha, 0.0f);
  // From 19.5 this step reaches 20, which ends the popup and frees its slot.
  Step(1);
  EXPECT_EQ(p.active, 0);
  EXPECT_EQ(p.owner, nullptr);
}

TEST_F(DamageNumbersTest, DigitQuadsSitSideBySideCentredOnThePopup) {
  // Without a texture the texture coordinates are 0; the corners are the
  // glyph cells' widths x 0.925 over the screen size.
  Frame({{0, 1507}});
  const auto& p = numbers_.GetPopup(numbers_.FindPopup(Owner(0)));
  ASSERT_EQ(p.digits, 4);
  const int cells[4] = {20, 32, 32, 32};  // 1, 5, 0, 7
  // The row is 20 + 96 = 116 wide, so it starts at -58 and the last cell ends at +58. The narrow 1
  // shifts the digits after it.
  float x = -0.5f * (20 + 32 * 3);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const float x0 = x * 0.925f / kWidth, x1 = (x + static_cast<float>(cells[i])) * 0.925f / kWidth;
    EXPECT_NEAR(p.quads[i][0].x, x0, 1e-6f);
    EXPECT_NEAR(p.quads[i][3].x, x1, 1e-6f);
    // Corner 0 is the upper left and corner 3 the lower right, with y growing upwards from the
    // popup's centre.
    EXPECT_NEAR(p.quads[i][0].y, 16.0f * 0.925f / kHeight, 1e-6f);
    EXPECT_NEAR(p.quads[i][3].y, -16.0f * 0.925f / kHeight, 1e-6f);
    x += static_cast<float>(cells[i]);
  }
}

}  // namespace
