// The pointer: the cursor in layout coordinates with and without the bars
// of a letterboxed picture, pointer events from the scripted mouse, the
// rectangle tests, and the named rectangles of the table.
#include "ui/pointer.h"

#include <cstring>
#include <string>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "input/input_fixture.h"
#include "platform/gfx/null_device.h"
#include "support/rect_table_writer.h"

namespace {

using qv::test::BuildRectTable;
using qv::test::RectScreen;

// Button indices for Button(), which passes them to the scripted mouse. A PointerLayout names its
// own button separately, as with kPointerRightButton below.
constexpr int kLeft = 0, kRight = 1;

// The pointer state, the adapter and the display settings are global, so the fixture puts them in
// a known state before each test and again after it. Tests then move the cursor and the buttons
// through the helpers, each of which runs one frame.
class PointerTest : public InputTest {
 protected:
  // The base fixture goes first, since Frame() and the scripted mouse come from it. The adapter
  // needs its mode before FindAdapterFullScreenMode looks for one, and Display comes last to leave
  // a plain 1920 x 1080 window without bars.
  void SetUp() override {
    InputTest::SetUp();
    GetPointerState().Clear();
    // Full screen reads the cursor against the adapter's mode.
    adapter_.SetModes({qv::gfx::DisplayMode{2560, 1600, 60, qv::gfx::PixelFormat::kX8R8G8B8}});
    // The adapter is a member of the fixture, so TearDown has to unset this pointer before the
    // fixture is destroyed.
    SetGfxAdapter(&adapter_);
    FindAdapterFullScreenMode();
    Display(1920, 1080, kDisplayWindowed, 1920, 1080);
  }
  // Undoes SetUp in reverse. Clearing the pointer first also drops the table, whose bytes belong
  // to table_ and die with the fixture.
  void TearDown() override {
    GetPointerState().Clear();
    Display(1920, 1080, kDisplayWindowed, 1920, 1080);
    SetGfxAdapter(nullptr);
    InputTest::TearDown();
  }

  // The desktop, the display mode (which sets the letterbox flag) and the
  // render size.
  static void Display(int desktop_w, int desktop_h, int mode, int screen_w, int screen_h) {
    // The primary size has to be in place before TakeDesktopSize reads the desktop. The desktop
    // may differ from the render size set at the end, and that difference in shape is what
    // produces the bars in borderless and full screen.
    SetPrimaryScreenSizeForTesting(desktop_w, desktop_h);
    TakeDesktopSize();
    WindowStyleForMode(mode);
    SetFullScreenMode(mode == kDisplayFullScreen);
    SetScreenSize(screen_w, screen_h);
  }

  // The cursor moves there and the frame's poll takes it.
  void CursorAt(int x, int y) {
    OnMouseMove(x, y);
    Frame();
  }
  // Sets the button and runs one frame, so calling it n times in a row with true holds the button
  // for n frames.
  void Button(int button, bool down) {
    source_.SetMouseButton(button, down);
    Frame();
  }

  // Replaces the current table. SetTable receives only a pointer and a size, so the bytes are kept
  // in a member that lasts as long as the test.
  void LoadTable(const std::vector<RectScreen>& screens) {
    table_ = BuildRectTable(screens);
    GetPointerState().SetTable(table_.data(), table_.size());
  }

  // The 1920 x 1080 layout at scale 1, in which a cursor over a 1920 x 1080 window without bars
  // keeps its own coordinates.
  static PointerLayout Reference() {
    PointerLayout layout;
    InitPointerLayout1080(&layout);
    return layout;
  }

  // Must outlive its registration through SetGfxAdapter, which TearDown ends.
  qv::gfx::NullAdapter adapter_;
  std::vector<uint8_t> table_;
};

// A settings-like screen 3 and filler screens before it.
std::vector<RectScreen> ConfigScreens() {
  // Screens are numbered by their place in this list, so 0 and 1 are empty, 2 holds one rectangle
  // and 3 holds three. Four numbers are x, y, width and height; two more are the anchors. With
  // both anchors 1, Cfg_Keys spans x 300 to 500 and y 275 to 325.
  return {{},
          {},
          {{"Other", 0, 0, 1920, 1080}},
          {{"Cfg_Sound", 100, 100, 200, 50},
           {"Cfg_Video", 100, 200, 200, 50},
           {"Cfg_Keys", 400, 300, 200, 50, 1, 1}}};  // centred on (400, 300)
}

}  // namespace

TEST_F(PointerTest, CursorMapsToTheLayoutWithAndWithoutLetterbox) {
  struct Case {
    const char* what;
    int desktop_w, desktop_h, mode, screen_w, screen_h;
    int cursor_x, cursor_y;
    bool ui;  // the 960 x 544 layout at scale 2, else the reference layout
    float x, y;
  };
  // The expected position is the cursor less the bar, divided by the picture's size and multiplied
  // by the layout's. For the 16:10 quarter, y is (330 - 60) / 1080 = 0.25, and 0.25 * 1080 = 270.
  // In the small window 640 / 1280 = 0.5 gives x 960. The ui layout is 544 * 2 = 1088 units high,
  // so its middle is 544 rather than 540. A cursor in a bar is held at the picture's nearest edge.
  const Case cases[] = {
      {"16:9 window", 1920, 1080, kDisplayWindowed, 1920, 1080, 960, 540, false, 960, 540},
      {"16:9 window, ui layout", 1920, 1080, kDisplayWindowed, 1920, 1080, 960, 540, true, 960, 544},
      {"16:9 borderless has no bars", 1920, 1080, kDisplayBorderless, 1920, 1080, 960, 540, false, 960, 540},
      {"small window scales", 1920, 1080, kDisplayWindowed, 1280, 720, 640, 360, false, 960, 540},
      {"small window, ui layout", 1920, 1080, kDisplayWindowed, 1280, 720, 640, 360, true, 960, 544},
      {"16:10 window is not letterboxed", 1920, 1200, kDisplayWindowed, 1920, 1080, 960, 30, false, 960, 30},
      // 1920 x 1200: bars of 60 pixels above and below.
      {"16:10 in the top bar", 1920, 1200, kDisplayBorderless, 1920, 1080, 960, 30, false, 960, 0},
      {"16:10 top edge of the picture", 1920, 1200, kDisplayBorderless, 1920, 1080, 0, 60, false, 0, 0},
      {"16:10 centre", 1920, 1200, kDisplayBorderless, 1920, 1080, 960, 600, false, 960, 540},
      {"16:10 centre, ui layout", 1920, 1200, kDisplayBorderless, 1920, 1080, 960, 600, true, 960, 544},
      {"16:10 quarter", 1920, 1200, kDisplayBorderless, 1920, 1080, 480, 330, false, 480, 270},
      {"16:10 in the bottom bar", 1920, 1200, kDisplayBorderless, 1920, 1080, 1920, 1170, false, 1920, 1080},
      // 2560 x 1080: bars of 320 pixels at the sides.
      {"21:9 in the left bar", 2560, 1080, kDisplayBorderless, 1920, 1080, 100, 540, false, 0, 540},
      {"21:9 left edge", 2560, 1080, kDisplayBorderless, 1920, 1080, 320, 270, false, 0, 270},
      {"21:9 centre", 2560, 1080, kDisplayBorderless, 1920, 1080, 1280, 540, false, 960, 540},
      // Full screen reads the cursor against the 2560 x 1600 adapter mode.
      {"full screen centre", 1920, 1200, kDisplayFullScreen, 1920, 1080, 1280, 800, false, 960, 540},
      {"full screen top bar", 1920, 1200, kDisplayFullScreen, 1920, 1080, 1280, 40, false, 960, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Display(c.desktop_w, c.desktop_h, c.mode, c.screen_w, c.screen_h);
    CursorAt(c.cursor_x, c.cursor_y);
    // Starts outside the layout, so a coordinate that was not written fails the checks below.
    Float3 p{-1, -1, -1};
    ASSERT_EQ(GetPointerPosition(&p, 1, c.ui ? PointerLayoutUi(0) : Reference()), 1);
    EXPECT_NEAR(p.x, c.x, 1e-3);
    EXPECT_NEAR(p.y, c.y, 1e-3);
    // The third component is 1 in each case, whatever the layout or the bars.
    EXPECT_EQ(p.z, 1.0f);
  }
  // Only the picture counts: fractions of the 16:9 part of a 1920 x 1200 desktop.
  Display(1920, 1200, kDisplayBorderless, 1920, 1080);
  // PointerToLayout answers in fractions from 0 to 1, before any layout size is applied.
  float u = -1, v = -1;
  // At y 30 the cursor lies 30 pixels above the picture, which would be a negative fraction; it is
  // held at 0.
  PointerToLayout(960, 30, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.0f);
  // Either output may be left out, as u is here. For v, (600 - 60) / 1080 = 0.5.
  PointerToLayout(960, 600, nullptr, &v);
  EXPECT_FLOAT_EQ(v, 0.5f);
}

// The second argument limits how many positions are written. Zero or less writes none and leaves
// the output as it was; a limit of 2 still gives one, since there is a single pointer.
TEST_F(PointerTest, NoPositionUnlessEnabled) {
  CursorAt(10, 20);
  Float3 p{7, 7, 7};
  EXPECT_EQ(GetPointerPosition(&p, 0, Reference()), 0);
  EXPECT_EQ(GetPointerPosition(&p, -1, Reference()), 0);
  EXPECT_EQ(p.x, 7.0f);
  EXPECT_EQ(GetPointerPosition(&p, 2, Reference()), 1);
  EXPECT_EQ(p.x, 10.0f);
}

// CheckActive and Update answer -1 for an inactive pointer and 0 for an active one, and having a
// table is what makes it active.
TEST_F(PointerTest, OnlyAnActivePointerFollowsTheCursor) {
  PointerState& pointer = GetPointerState();
  CursorAt(100, 50);
  EXPECT_EQ(pointer.CheckActive(), -1);
  EXPECT_EQ(pointer.Update(), -1);
  // The cursor stood at (100, 50) during that Update, so an inactive pointer does not even record
  // where it is.
  EXPECT_EQ(pointer.current().x, 0.0f);

  LoadTable({});  // a table without screens still makes the pointer active
  EXPECT_EQ(pointer.CheckActive(), 0);
  EXPECT_EQ(pointer.Update(), 0);
  EXPECT_EQ(pointer.current().x, 100.0f);
  EXPECT_EQ(pointer.current().y, 50.0f);
  CursorAt(300, 200);
  // Each Update moves the current position to the previous one before it takes the cursor, so
  // (100, 50) becomes previous and (300, 200) current.
  EXPECT_EQ(pointer.Update(), 0);
  EXPECT_EQ(pointer.current().x, 300.0f);
  EXPECT_EQ(pointer.previous().x, 100.0f);
  EXPECT_EQ(pointer.previous().y, 50.0f);

  // Clear drops the table and both positions, so the next move is measured from (0, 0) again.
  pointer.Clear();
  EXPECT_EQ(pointer.CheckActive(), -1);
  EXPECT_EQ(pointer.table(), nullptr);
  EXPECT_EQ(pointer.current().x, 0.0f);
  EXPECT_EQ(pointer.previous().x, 0.0f);
}

// The event kinds seen here are 0, which always reports the position, 1 for a move and 3 for a
// held button. The output carries the cursor in the layout asked for.
TEST_F(PointerTest, EventsReportMovesAndHoldsInTheGivenLayout) {
  PointerState& pointer = GetPointerState();
  LoadTable({});
  Float2 out{-1, -1};
  CursorAt(400, 300);
  // After this first Update the previous position is still (0, 0), which would count as a move.
  // The second one below, with the cursor at rest, makes both positions equal.
  pointer.Update();
  Frame();
  pointer.Update();  // previous = current = (400, 300)
  EXPECT_FALSE(pointer.PollEvent1080(1, &out));
  EXPECT_TRUE(pointer.PollEvent1080(0, &out));
  EXPECT_EQ(out.x, 400.0f);

  // Moved, compared in the reference layout even when asked in another.
  CursorAt(410, 300);
  // No Update runs after the cursor moves, so the poll reads the cursor itself and compares it
  // with the stored state.
  EXPECT_TRUE(pointer.PollEvent(1, &out, PointerLayoutUi(0)));
  EXPECT_NEAR(out.x, 410.0f, 1e-3);
  // The ui layout is as wide as the reference one, 960 * 2 = 1920, so x stays 410. It is 1088 high
  // instead of 1080, so y 300 becomes about 302.2.
  EXPECT_NEAR(out.y, 300.0f * 2 * 544 / 1080, 1e-3);

  // Held: the left button while it reads pressed or held.
  EXPECT_FALSE(pointer.PollEvent1080(3, &out));
  std::vector<bool> held;
  // Six frames cover both the first press and the hold that follows it; neither may leave a gap in
  // the event.
  for (int i = 0; i < 6; ++i) {
    Button(kLeft, true);
    held.push_back(pointer.PollEvent1080(3, &out));
  }
  Button(kLeft, false);
  held.push_back(pointer.PollEvent1080(3, &out));
  // The last entry is the release frame, which no longer counts as held.
  EXPECT_EQ(held, (std::vector<bool>{true, true, true, true, true, true, false}));
  Button(kRight, true);
  // The reference layout answers to the left button, so holding the right one reports nothing.
  EXPECT_FALSE(pointer.PollEvent1080(3, &out));
  Button(kRight, false);

  // Kinds just outside 0 to 3 are refused rather than read as some other event.
  for (int kind : {-1, 4}) EXPECT_FALSE(pointer.PollEvent1080(kind, &out)) << kind;
}

// Runs the same press and release twice, once still and once with motion in between, and collects
// the hit of each frame in order.
TEST_F(PointerTest, AClickHitsInTheReleaseFrameEvenAfterADrag) {
  LoadTable({{{"Menu_Item0", 0, 0, 100, 100}, {"Menu_Item1", 200, 0, 100, 100}}});
  const char* names[] = {"Menu_Item0", "Menu_Item1"};
  for (bool drag : {false, true}) {
    SCOPED_TRACE(drag ? "drag" : "click");
    // Inside Menu_Item1, which spans x 200 to 300 and y 0 to 100, so a click answers index 1 of
    // names.
    CursorAt(250, 50);
    std::vector<int32_t> seen;
    for (int i = 0; i < 5; ++i) {
      Button(kLeft, true);
      seen.push_back(PointerHitClick(0, names, 2, nullptr));
    }
    if (drag) {
      // Motion while the button is down is what turns the press into a drag. The extra frame is
      // recorded too and must not report a hit.
      source_.MoveMouse(10, 0);
      Button(kLeft, true);
      seen.push_back(PointerHitClick(0, names, 2, nullptr));
    }
    Button(kLeft, false);
    seen.push_back(PointerHitClick(0, names, 2, nullptr));
    // The decide button takes a drag's release for no click; the pointer does.
    EXPECT_EQ((GetPadPressed() & kButtonDecide) != 0, !drag);
    // One more frame shows that the click lasts for the release frame alone.
    Frame();
    seen.push_back(PointerHitClick(0, names, 2, nullptr));

    std::vector<int32_t> expected(seen.size(), -1);
    // The release is the last entry but one: index 5 of 7 for the click, index 6 of 8 for the
    // drag. The other frames have to answer -1.
    expected[expected.size() - 2] = 1;
    EXPECT_EQ(seen, expected);
  }
}

// Presses with the right button, drags, then releases, and reads the records at each stage. The
// return value is the number of records filled, and 0 means that the event is not happening for
// that layout's button.
TEST_F(PointerTest, RecordsCarryClicksAndDragsOfTheLayoutsButton) {
  Display(1920, 1200, kDisplayBorderless, 1920, 1080);  // bars of 60 pixels
  // Width, height, scale and button. It differs from the reference layout in its button, so any
  // difference in the results below comes from the button.
  const PointerLayout right{1920, 1080, 1, kPointerRightButton};
  const PointerLayout left = Reference();
  PointerRecord r[2];
  // Fills both records with a pattern, so a word that still holds it afterwards was not written.
  auto clear = [&] { std::memset(r, 0xAB, sizeof r); };
  const uint32_t untouched = 0xABABABABu;

  // The press begins at the centre of the picture: 600 less the bar of 60 is 540 in the layout.
  OnMouseMove(960, 600);
  for (int i = 0; i < 5; ++i) Button(kRight, true);
  OnMouseMove(1000, 660);
  // The motion is scripted apart from the cursor position, so both have to be given, here with
  // matching amounts.
  source_.MoveMouse(40, 60);
  Frame();  // dragging right
  clear();
  // Kind 0 needs a release, and the button is still down.
  EXPECT_EQ(FillPointerRecords(0, r, 2, right), 0);  // no release yet
  EXPECT_EQ(FillPointerRecords(1, r, 2, left), 0);
  // Kind 2 reports the running drag, and both requested records receive it.
  EXPECT_EQ(FillPointerRecords(2, r, 2, right), 2);
  for (const PointerRecord& rec : r) {
    // The motion is scaled only; the positions are moved by the bars.
    EXPECT_FLOAT_EQ(rec.Float(3), 40.0f);
    EXPECT_FLOAT_EQ(rec.Float(4), 60.0f);
    // Words 6 and 7 hold the position now, where 660 - 60 = 600. Words 9 and 10 hold the place
    // where the press began, (960, 540).
    EXPECT_NEAR(rec.Float(6), 1000.0f, 1e-3);
    EXPECT_NEAR(rec.Float(7), 600.0f, 1e-3);
    EXPECT_NEAR(rec.Float(9), 960.0f, 1e-3);
    EXPECT_NEAR(rec.Float(10), 540.0f, 1e-3);
    // These words are left alone by the fill, so a caller finds its old contents in them.
    for (int w : {0, 1, 2, 5, 8, 11, 21}) EXPECT_EQ(rec.word[w], untouched) << "word " << w;
  }

  Button(kRight, false);  // the release of a drag
  // Both kinds answer in the release frame, even though the press became a drag. Their position
  // sits in words 3 and 4, where the drag record keeps its motion. Checking the second record
  // shows that the fill reaches the last one.
  for (int kind : {0, 3}) {
    clear();
    EXPECT_EQ(FillPointerRecords(kind, r, 2, right), 2) << kind;
    EXPECT_NEAR(r[1].Float(3), 1000.0f, 1e-3);
    EXPECT_NEAR(r[1].Float(4), 600.0f, 1e-3);
    EXPECT_EQ(r[1].Int(6), 2);
    EXPECT_EQ(r[1].word[7], untouched);
  }
  // The same release means nothing to a layout that listens to the left button.
  EXPECT_EQ(FillPointerRecords(0, r, 2, left), 0);
  clear();
  EXPECT_EQ(FillPointerRecordsUi(0, r, 1, kPointerRightButton), 1);
  // The same point in the ui layout: 600 / 1080 of 1088 units is about 604.4.
  EXPECT_NEAR(r[0].Float(4), 544.0f * 2 * (600.0f / 1080.0f), 1e-2);
  for (int kind : {-1, 4}) EXPECT_EQ(FillPointerRecords(kind, r, 2, right), 0) << kind;
  SetMouseBlockFrames(5);
  // It is still the release frame that gave two records above, so the block alone turns the answer
  // to 0.
  EXPECT_EQ(FillPointerRecords(0, r, 2, right), 0);
  // The block is global and would otherwise run on into a later test.
  SetMouseBlockFrames(0);
}

// A point is tested as a rectangle of no size. Anchors of 0, 1 and 2 place x and y at the near
// edge, the centre and the far edge of the rectangle.
TEST(RectTest, PointsHitOnlyStrictlyInsideAnchoredRectangles) {
  struct Case {
    const char* what;
    NamedRect rect;
    float x, y;
    bool hit;
    float u, v;  // where the point lies in the rectangle
  };
  // Spans x 100 to 150 and y 200 to 220. The anchored cases describe this same area from (125,
  // 210) and from (150, 220).
  const NamedRect plain{100, 200, 50, 20, 0, 0, {0, 0}};
  const Case cases[] = {
      {"left edge", plain, 100, 210, false, 0, 0},
      {"just inside the left edge", plain, 100.001f, 210, true, 0.00002f, 0.5f},
      {"right edge", plain, 150, 210, false, 0, 0},
      {"top edge", plain, 120, 200, false, 0, 0},
      {"just inside the top edge", plain, 120, 200.001f, true, 0.4f, 0.00005f},
      {"bottom edge", plain, 120, 220, false, 0, 0},
      {"centre", plain, 125, 210, true, 0.5f, 0.5f},
      {"anchored at its centre", {125, 210, 50, 20, 1, 1, {0, 0}}, 110, 215, true, 0.2f, 0.75f},
      {"anchored at its far edges", {150, 220, 50, 20, 2, 2, {0, 0}}, 110, 215, true, 0.2f, 0.75f},
      {"far anchors move it off the point", {150, 220, 50, 20, 2, 2, {0, 0}}, 160, 215, false, 0, 0},
      {"a zero rectangle", {0, 0, 0, 0, 0, 0, {0, 0}}, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RectOverlapResult result{};
    const NamedRect point{c.x, c.y, 0, 0, 0, 0, {0, 0}};
    EXPECT_EQ(RectOverlapRecords(point, c.rect, &result), c.hit);
    EXPECT_EQ(result.hit, c.hit);
    // The fractions are specified for hits only, so a miss is checked no further.
    if (!c.hit) continue;
    // For the point (110, 215), u is (110 - 100) / 50 = 0.2 and v is (215 - 200) / 20 = 0.75. A
    // point has no size, so opposite edges fall on the same fraction.
    EXPECT_NEAR(result.left, c.u, 1e-4);
    EXPECT_EQ(result.left, result.right);
    EXPECT_NEAR(result.top, c.v, 1e-4);
    EXPECT_EQ(result.top, result.bottom);
  }
}

TEST(RectTest, OverlapGivesTheEdgesAsUnclampedFractions) {
  const NamedRect b{100, 200, 50, 20, 0, 0, {0, 0}};
  RectOverlapResult r{};
  // The first rectangle spans x 90 to 110 and y 195 to 205. Measured in b, left is (90 - 100) / 50
  // = -0.2 and top is (195 - 200) / 20 = -0.25, so edges outside b come out negative instead of
  // being held at 0.
  ASSERT_TRUE(RectOverlap({90, 195, 20, 10, 0, 0, {0, 0}}, b, &r));
  EXPECT_FLOAT_EQ(r.left, -0.2f);
  EXPECT_FLOAT_EQ(r.right, 0.2f);
  EXPECT_FLOAT_EQ(r.top, -0.25f);
  EXPECT_FLOAT_EQ(r.bottom, 0.25f);
  // Touching edges do not overlap.
  EXPECT_FALSE(RectOverlap({50, 200, 50, 20, 0, 0, {0, 0}}, b, nullptr));
  EXPECT_FALSE(RectOverlap({100, 220, 50, 20, 0, 0, {0, 0}}, b, nullptr));
  // The second record moved by the offset.
  EXPECT_FALSE(RectOverlapWithOffset({160, 210, 0, 0, 0, 0, {0, 0}}, b, 0, 0, nullptr));
  // The offset moves b to x 120 to 170, which now contains x 160; without it b ends at 150.
  EXPECT_TRUE(RectOverlapWithOffset({160, 210, 0, 0, 0, 0, {0, 0}}, b, 20, 0, nullptr));
}

// The answer is the index of the first rectangle hit, or -1. When results are asked for, the
// search goes on past that hit so that each entry describes its own rectangle.
TEST(RectTest, HitTestsAnswerTheFirstHitAndFillEveryResult) {
  const NamedRect rects[] = {
      {0, 0, 10, 10, 0, 0, {0, 0}}, {5, 0, 10, 10, 0, 0, {0, 0}}, {100, 0, 10, 10, 0, 0, {0, 0}}};
  RectOverlapResult results[3];
  // Set beforehand, so the miss at index 2 has to be written as false and not just left alone.
  for (RectOverlapResult& r : results) r.hit = true;
  // The rectangles span x 0 to 10, 5 to 15 and 100 to 110, so x 7 lies in the first two and the
  // lower index wins.
  EXPECT_EQ(HitTestRectList(7, 5, rects, 3, results), 0);
  EXPECT_TRUE(results[0].hit);
  EXPECT_TRUE(results[1].hit);  // tested though the first already hit
  EXPECT_FALSE(results[2].hit);
  // Fractions belong to the entry's own rectangle: (7 - 5) / 10 = 0.2.
  EXPECT_FLOAT_EQ(results[1].left, 0.2f);
  EXPECT_EQ(HitTestRectList(7, 5, rects, 3, nullptr), 0);
  EXPECT_EQ(HitTestRectList(12, 5, rects, 3, nullptr), 1);
  EXPECT_EQ(HitTestRectList(50, 5, rects, 3, results), -1);
  EXPECT_EQ(HitTestRectList(7, 5, rects, 0, nullptr), -1);

  // Moves the first rectangle onto the third, at x 100 to 110. The point at 103 then hits both and
  // the answer changes from 2 to 0.
  const Float2 offsets[] = {{100, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(HitTestPointRects(103, 5, rects, 3, nullptr, nullptr), 2);
  EXPECT_EQ(HitTestPointRects(103, 5, rects, 3, offsets, results), 0);
  EXPECT_TRUE(results[2].hit);
  // The first rectangle has moved away from x 3, and the second begins only at 5.
  EXPECT_EQ(HitTestPointRects(3, 5, rects, 3, offsets, nullptr), -1);
  const NamedRect point{103, 5, 0, 0, 0, 0, {0, 0}};
  EXPECT_EQ(HitTestRecordList(point, rects, 3, nullptr), 2);
}

// Each crafted table carries what a reader should find in it: the count for each screen, names
// that must be found on screen 0 and names that must not.
TEST_F(PointerTest, TheTableIsCheckedAgainstTheFile) {
  for (const qv::test::CraftedRectTable& t : qv::test::CraftedRectTables()) {
    SCOPED_TRACE(t.name);
    GetPointerState().SetTable(t.bytes.data(), t.bytes.size());
    // Runs from below the first screen to well past the last; a number without a screen has to
    // count 0.
    for (int32_t n = -1; n < 20; ++n) {
      const int32_t expected = n >= 0 && n < static_cast<int32_t>(t.counts.size()) ? t.counts[n] : 0;
      EXPECT_EQ(PointerRectTable::Count(n), expected) << "screen " << n;
    }
    for (const std::string& name : t.found) {
      const PointerRectRecord* record = PointerRectTable::FindByName(0, name.c_str());
      ASSERT_NE(record, nullptr) << name;
      // FindByName matches substrings, so the record's full name is compared to be sure that it is
      // the one meant.
      EXPECT_EQ(std::string(PointerRectTable::RecordName(0, record)), name);
    }
    for (const std::string& name : t.lost) {
      EXPECT_EQ(PointerRectTable::FindRect(0, name.c_str()), nullptr) << name;
    }
  }
}

TEST_F(PointerTest, TheTableGivesScreensRecordsAndNames) {
  EXPECT_EQ(PointerRectTable::Screen(0), nullptr);  // no table
  EXPECT_EQ(PointerRectTable::Count(0), 0);
  LoadTable(ConfigScreens());
  ASSERT_NE(PointerRectTable::Screen(3), nullptr);
  // Four screens were loaded, so 3 is the last and 4 has no entry.
  EXPECT_EQ(PointerRectTable::Screen(4), nullptr);
  // Screen 0 exists but is empty, and counts 0 just as a missing screen does.
  EXPECT_EQ(PointerRectTable::Count(0), 0);
  ASSERT_EQ(PointerRectTable::Count(3), 3);
  const PointerRectRecord* records = PointerRectTable::Records(3);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(std::string(PointerRectTable::RecordName(3, &records[2])), "Cfg_Keys");
  // The record keeps the coordinates as they were written. The anchor is stored beside them and
  // applied only when the rectangle is tested.
  EXPECT_EQ(records[2].rect.x, 400.0f);
  EXPECT_EQ(records[2].rect.anchor_x, 1);
  // Names are matched as substrings; the first match wins.
  EXPECT_EQ(PointerRectTable::FindByName(3, "Video"), &records[1]);
  // All three names on the screen contain this text, so the order of the records decides.
  EXPECT_EQ(PointerRectTable::FindRect(3, "Cfg_"), &records[0].rect);
  EXPECT_EQ(PointerRectTable::FindRect(3, "Cfg_Pad"), nullptr);
  // The search stays on the screen asked for; this name exists on screen 3 only.
  EXPECT_EQ(PointerRectTable::FindRect(2, "Cfg_Video"), nullptr);
}

TEST_F(PointerTest, NamedRectanglesAreHitByName) {
  LoadTable(ConfigScreens());
  PointerState& pointer = GetPointerState();
  // Answers are indices into this list and not into the screen's records, so Cfg_Video, record 1,
  // answers 2. The second name is not in the table, and it must not shift the others.
  const char* names[] = {"Cfg_Sound", "Cfg_Nothing", "Cfg_Video", "Cfg_Keys"};
  struct Case {
    float x, y;
    int32_t screen;
    int32_t index;
  };
  // The point (350, 290) tells the anchors apart: it is inside x 300 to 500 and y 275 to 325, but
  // outside a rectangle that starts at (400, 300). The point (150, 170) falls in the gap between
  // Sound and Video, and screen 16 does not exist.
  const Case cases[] = {
      {150, 120, 3, 0}, {150, 220, 3, 2},  {350, 290, 3, 3},  // Keys is centred on (400, 300)
      {450, 320, 3, 3}, {150, 170, 3, -1}, {150, 120, 2, -1}, {150, 120, 16, -1},
  };
  for (const Case& c : cases) {
    RectOverlapResult results[4];
    EXPECT_EQ(pointer.HitNamedRects(c.x, c.y, c.screen, names, 4, results), c.index)
        << c.x << ", " << c.y << " on screen " << c.screen;
    EXPECT_FALSE(results[1].hit);  // the missing name never hits
  }

  // At most 32 names are tested.
  std::vector<const char*> many(40, "Cfg_Nothing");
  // Index 35 is past the limit, so the name is ignored although the point lies in its rectangle.
  // Index 31 below is the last one tested.
  many[35] = "Cfg_Video";
  EXPECT_EQ(pointer.HitNamedRects(150, 220, 3, many.data(), 40, nullptr), -1);
  many[31] = "Cfg_Video";
  EXPECT_EQ(pointer.HitNamedRects(150, 220, 3, many.data(), 40, nullptr), 31);

  // Items move their rectangles by their offsets.
  const PointerRectItem items[] = {{"Cfg_Nothing", 0, 0}, {"Cfg_Sound", 0, 400}};
  // An offset of 400 moves Cfg_Sound from y 100 to 150 down to y 500 to 550. The old place then
  // misses, and y 520 hits.
  EXPECT_EQ(pointer.HitRectItems(150, 120, 3, items, 2, nullptr), -1);
  EXPECT_EQ(pointer.HitRectItems(150, 520, 3, items, 2, nullptr), 1);
}

// Follows one cursor through move, rest, hold and release, asking both the name lists and the item
// lists. With zero offsets the two forms must agree.
TEST_F(PointerTest, EventHitsFollowTheMouse) {
  LoadTable(ConfigScreens());
  PointerState& pointer = GetPointerState();
  const char* names[] = {"Cfg_Sound", "Cfg_Video"};
  const PointerRectItem items[] = {{"Cfg_Sound", 0, 0}, {"Cfg_Video", 0, 0}};

  CursorAt(150, 220);
  // No Update has run yet, so the stored position is still the cleared one and the cursor counts
  // as moved.
  EXPECT_EQ(PointerHitMove(3, names, 2, nullptr), 1);  // moved from (0, 0)
  EXPECT_EQ(pointer.HitMoveList(3, items, 2, nullptr), 1);
  // As in the event test, it takes two Updates with the cursor at rest before no move is seen.
  pointer.Update();
  Frame();
  pointer.Update();
  EXPECT_EQ(PointerHitMove(3, names, 2, nullptr), -1);  // still
  EXPECT_EQ(pointer.HitMoveList(3, items, 2, nullptr), -1);
  EXPECT_EQ(PointerHitHold(3, names, 2, nullptr), -1);

  Button(kLeft, true);
  // A hold answers from the first frame of the press, while a click waits for the release, so the
  // two never answer in the same frame here.
  EXPECT_EQ(PointerHitHold(3, names, 2, nullptr), 1);
  EXPECT_EQ(pointer.HitClickList(3, items, 2, nullptr), -1);
  Button(kLeft, false);
  EXPECT_EQ(PointerHitHold(3, names, 2, nullptr), -1);
  EXPECT_EQ(pointer.HitClickList(3, items, 2, nullptr), 1);
  EXPECT_EQ(PointerHitClick(3, names, 2, nullptr), 1);
}
