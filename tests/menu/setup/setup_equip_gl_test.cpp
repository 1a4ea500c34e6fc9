// The equipment page on the GL device (headless, one context for the whole
// binary) at 1920 x 1080, over the set-up package of the equipment writer,
// equipment and level tables of the chara-table writer, a flag table of the
// weapons' marks and "SET_ACCE009", texts of our own, the test font and
// scripted keys. Read back: the list window's items, caps, header icons
// and scroll arrows by the number of items, the level digits, the page
// label, the single portrait of characters 8 and 9, the list's hit
// rectangles, the status numbers' colours and the narrowed texts; the
// clips of the page's events; and the running character view between the
// background and the main window.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "chara/camera_services.h"
#include "chara/data/chara_tables.h"
#include "chara/effect_services.h"
#include "chara/fake_camera_services.h"
#include "chara/fake_effect_services.h"
#include "chara/fake_stage_services.h"
#include "chara/stage_services.h"
#include "chara/viewer/viewer_stage.h"
#include "chara/viewer_rig.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/device/frame.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "menu/setup/setup_equip_page.h"
#include "platform/window/input_devices.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "support/chara_table_writer.h"
#include "support/flag_table_rig.h"
#include "support/fnm_writer.h"
#include "support/headless_engine.h"
#include "support/name_key.h"
#include "support/rmd_writer.h"
#include "support/save_file_writer.h"
#include "support/setup_equip_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"
#include "ui/pointer_desktop.h"
#include "ui/ui_cat_fixture.h"
#include "ui/ui_data_folder.h"

namespace qv::test {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFrameLimit = 200;
constexpr const char* kLongName = "ABCDEABCDEABCDEABCDEABCDEABCDEABC";
constexpr const char* kLongSkill = "ABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDE";

constexpr int32_t kKeyUpward = qv::platform::kKeyUp;      // 0x4
constexpr int32_t kKeyDownward = qv::platform::kKeyDown;  // 0x10
constexpr int32_t kKeyRightward = qv::platform::kKeyRight;
constexpr int32_t kKeyNextChara = qv::platform::kKeyR;  // 0x80
constexpr int32_t kKeyBackOut = qv::platform::kKeyX;    // 0x200
constexpr int32_t kKeyChoose = qv::platform::kKeyK;     // 0x400
constexpr int32_t kKeyView = qv::platform::kKeyE;       // 0x800

// The game-memory area the view's figure package is loaded into.
constexpr const char* kFigureArea = "EQUIP_FIGURE_MEM";

// The one GL context of the binary, and what the suite keeps with it.
HeadlessEngine* g_engine = nullptr;
struct Suite {
  TempFolder folder;
  std::optional<QueueRig> rig;
};
Suite* g_suite = nullptr;

// The picture a part of a row shows, -1 for none, -2 without the row.
int Pattern(CGame3DUi_Cat& layer, int row, const char* part) {
  ModelInstance* m = layer.GetRowModel(row);
  if (m == nullptr) return -2;
  for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
    const ModelInstance::MaterialPlace& place = m->GetMaterialPlace(i);
    if (place.name_hash == HashName(part)) return place.number;
  }
  return -1;
}

std::string Numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n);
  return name;
}

// The 1920 x 1080 pixel of a layout point (960 x 544, y up, origin at the
// centre).
struct Pixel {
  int x, y;
};
Pixel PixelOf(float x, float y) {
  return {static_cast<int>(std::lround((480.0f + x) * kWidth / 960.0f)),
          static_cast<int>(std::lround((272.0f - y) * kHeight / 544.0f))};
}

bool Near(uint32_t argb, const std::array<uint8_t, 4>& rgba, int tolerance = 8) {
  return std::abs(Channel(argb, 16) - rgba[0]) <= tolerance &&
         std::abs(Channel(argb, 8) - rgba[1]) <= tolerance &&
         std::abs(Channel(argb, 0) - rgba[2]) <= tolerance;
}

// What the fixture gives character 0 ("n00") and its second form ("g00").
struct Tables {
  int hair_a = 1;
  int hair_b = 1;
  int level = 1;
  int skill0 = -1;  // the first form's first skill slot
};

class SetupEquipGlTest : public ::testing::Test {
 protected:
  // One engine, memory map, loader rig and set-up package for the binary:
  // a second rig would start the loader's job threads again and forget the
  // engine's frame threads.
  static void SetUpTestSuite() {
    g_engine = new HeadlessEngine();
    g_engine->Start(kWidth, kHeight, QV_SHADER_PACKAGE);
    ASSERT_TRUE(SetupMemoryMap());
    StartUiCatObjects();
    GetCommonUi()->Init();
    GetCommonUi()->Move();  // the camera's matrices
    ReserveUiArea(kFigureArea);
    g_suite = new Suite();
    g_suite->rig.emplace();
    const std::string data = UseUiDataFolder(g_suite->folder);
    ASSERT_TRUE(WriteBytes(data + "/ui/setup.cat", BuildSetupEquipPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"SETUP", "", "", "SETUP", "ui/setup.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    LoadSetupUiAsset();
    ASSERT_GE(StepUntilIdle(), 0);
    BuildSetupUiAsset();
  }
  static void TearDownTestSuite() {
    ReleaseSetupUiAsset();
    if (g_suite != nullptr) g_suite->rig.reset();
    LeaveUiDataFolder();
    delete g_suite;
    g_suite = nullptr;
    GetCommonUi()->Release();
    StopUiCatObjects();
    TermMemoryMap();
    g_engine->Stop();
    delete g_engine;
    g_engine = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(GetDevice(), nullptr);
    ASSERT_NE(g_suite, nullptr);

    // The weapons' marks (byte flags, owned) and the accessory flag.
    std::vector<FlagRowPlan> flags = {{2, 1, "SET_ACCE009", 0, -1}};
    for (const char* weapon : {"n00w0", "n00w1", "n00w2"}) flags.push_back({4, 0, weapon, 0, 1});
    flags_.emplace(flags);
    ResetGameData(0);
    for (const char* weapon : {"n00w0", "n00w1", "n00w2"}) SetFlagValue(weapon, 1);
    MarkTutorialSeen(8);

    InitTextTables();
    BindTexts();
    InitTextState();
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(kTestFontChars), 6,
                               kTestFontWidthTable.data(), 0, 0));
    ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 1, 0), 1);
    StartInput();

    CSetupMenuSetup::Construct();
    page_ = GetSetupEquipPage();
    page_->Init();
    page_->Bind();
    ASSERT_NE(page_->GetLayer().GetRowModel(CSetupMenuSetup::kRowMain), nullptr);
  }

  void TearDown() override {
    if (page_ != nullptr) page_->Release();
    ViewerStage::Stop();
    ViewerStage::Teardown();
    CSetupMenuSetup::Destroy();
    ClearEquipmentTables();
    GetPointerState().Clear();
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    SetPointerClickMasked(0);
    SetStickLock(0);
    ReleaseFonts();
    ReleaseTextTables();
    flags_.reset();
    ResetSessionState();
  }

  void BindTexts() {
    const std::vector<TestText> mine = {
        {1, "NONE_HAVE_ARMS_FONT", "EBB"},
        {1, "HELP_TEXT_SETUP_SET_0", "EAB"},
        {1, "HELP_TEXT_SETUP_SET_1", "EAC"},
        {1, "HELP_TEXT_SETUP_SET_2", "EAD"},
        {1, "HELP_TEXT_SETUP_SET_3", "EAE"},
        // 33 glyphs: about 200 units at 0.48.
        {7, "n00w1", kLongName},
        {7, "n00w0", "AB"},
        {7, "n00w2", "AC"},
        {7, "NOITEM", "DD"},
        // 40 bytes: drawn as its first 31.
        {8, "n00", kLongSkill},
    };
    for (int kind : {1, 7, 8}) {
      std::vector<TextEntry> entries;
      for (const TestText& t : mine) {
        if (t.kind == kind) entries.push_back({NameKey(t.label), t.text});
      }
      if (kind == 7) {
        for (int k = 0; k < 6; ++k) {
          hair_names_[k] = Numbered("hair_", k);
          entries.push_back({NameKey(hair_names_[k]), "BE"});
        }
      }
      texts_[kind] = BuildTextTable(entries);
      ASSERT_TRUE(BindTextTable(kind, texts_[kind].data(), static_cast<int32_t>(texts_[kind].size())));
    }
  }

  void StartInput() {
    qv::platform::SetInputSourceForTesting(&input_);
    InitPacingState();
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetStickLock(0);
    SetPointerInputMasked(0);
    SetPointerClickMasked(0);
    SetPadThresholds();
    UseTestPointerRects(&rects_);
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    const struct {
      int action;
      int32_t key;
    } bindings[] = {{2, kKeyUpward},  {3, kKeyRightward}, {4, kKeyDownward}, {7, kKeyNextChara},
                    {9, kKeyBackOut}, {10, kKeyChoose},   {11, kKeyView}};
    for (const auto& b : bindings) {
      const int32_t keys[kKeySlotCount] = {b.key, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.action, keys));
    }
  }

  // The tables of one case: hair rows of both forms, three weapons of the
  // first (attack bonus 0, 10, 20), level rows of "n00" and the build.
  void InstallTables(const Tables& t) {
    std::vector<HairRowPlan> hair;
    for (int k = 0; k < t.hair_a; ++k) hair.push_back({NameKey(hair_names_[k]), NameKey("n00"), 0});
    for (int k = 0; k < t.hair_b; ++k) hair.push_back({NameKey(hair_names_[k]), NameKey("g00"), 0});
    hair_bytes_ = EquipEntry(hair);
    ASSERT_TRUE(InstallHairTable(hair_bytes_.data(), static_cast<int32_t>(hair_bytes_.size())));
    std::vector<WeaponRowPlan> weapons;
    for (int n = 0; n < 3; ++n) {
      WeaponRowPlan row;
      row.key = NameKey("n00w" + std::to_string(n));
      row.owner = NameKey("n00");
      row.bonus = {0, 0, 10 * n, 0, 0};
      weapons.push_back(row);
    }
    weapon_bytes_ = EquipEntry(weapons);
    ASSERT_TRUE(InstallWeaponTable(weapon_bytes_.data(), static_cast<int32_t>(weapon_bytes_.size())));
    LevelTablePlan levels;
    levels.id = NameKey("n00");
    levels.rows = {{100, 1, {1000, 12000, 100, 100, 100}, 0}, {300, 2, {1100, 12100, 110, 110, 110}, 0}};
    level_bytes_ = LevelTablesEntry({levels});
    ASSERT_TRUE(InstallLevelTables(level_bytes_.data(), static_cast<int32_t>(level_bytes_.size())));

    CharacterRecord* record = GetCharacterRecord(0);
    ASSERT_NE(record, nullptr);
    EquipBuild build{};
    std::memcpy(&build, record, sizeof build);
    build.a.level = t.level;
    build.b.level = t.level;
    build.a.weapon_key = static_cast<int32_t>(NameKey("n00w1"));
    build.a.third_key = t.hair_a > 0 ? static_cast<int32_t>(NameKey(hair_names_[0])) : 0;
    for (int k = 0; k < 3; ++k) build.a.words[k] = build.b.words[k] = -1;
    build.a.words[0] = t.skill0;
    StoreCharacterBuild(0, &build);
  }

  // One frame: input, Move, Update and a drawing without read-back.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    page_->Move();
    page_->Update(1.0f);
    DrawFrame();
  }
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }
  std::vector<uint32_t> DrawFrame(bool read = false) {
    BeginFrameTarget();
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth | qv::gfx::kClearStencil, argb::kBlack,
                       1.0f, 0);
    ResetRenderStates();
    ForgetTextureBindings();
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
    page_->Draw();
    std::vector<uint32_t> pixels;
    if (read) pixels = g_engine->ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  uint32_t At(const std::vector<uint32_t>& pixels, Pixel p) const {
    return pixels[static_cast<size_t>(p.y) * kWidth + static_cast<size_t>(p.x)];
  }

  // Opens the page on a cell of the select and runs it to its running step.
  void OpenOn(int cell) {
    page_->SetCursorCell(cell);
    page_->Open();
    for (int n = 0; n < kFrameLimit && page_->GetStep() != CSetupMenuSetup::kStepRunning; ++n) Step();
    ASSERT_EQ(page_->GetStep(), CSetupMenuSetup::kStepRunning);
  }
  void MoveToRow(int row) {
    for (int n = 0; n < 12 && page_->GetRow() != row; ++n) Press(kKeyDownward);
    ASSERT_EQ(page_->GetRow(), row);
  }

  // The page as the set-up top leaves it between two openings, the view
  // closed.
  void Reopen() {
    page_->Release();
    ViewerStage::Stop();
    ViewerStage::Teardown();
    page_->Init();
    page_->Bind();
    ClearEquipmentTables();
  }

  // The layout point of a list window's node at the form's change window.
  static SetupPoint ListPoint(bool form_b, SetupPoint node) {
    const SetupPoint change = EquipNodeAt(form_b ? "j_change_win_01" : "j_change_win_00");
    return {change.x + node.x, change.y + node.y};
  }

  std::optional<InstalledFlagTable> flags_;
  std::vector<uint8_t> texts_[9];
  std::string hair_names_[6];
  std::vector<uint8_t> hair_bytes_, weapon_bytes_, level_bytes_;
  qv::platform::ScriptedInputSource input_;
  std::vector<uint8_t> rects_;
  CSetupMenuSetup* page_ = nullptr;
};

TEST_F(SetupEquipGlTest, TheListWindowFitsItsItemsCapsArrowsAndIcons) {
  struct Case {
    const char* name;
    Tables tables;
    int row;                     // 1 the first form's hair, 6 the second's
    std::vector<float> offsets;  // layout units each shown item lies above the window's text node
    float cap;                   // the caps' move
    bool arrows;
  };
  const Case cases[] = {
      {"one item", {1, 1, 1}, 1, {0.0f}, 0.0f, false},
      {"two items", {2, 1, 1}, 1, {16.0f, -16.0f}, 20.0f, false},
      {"three items", {3, 1, 1}, 1, {32.0f, 0.0f, -32.0f}, 20.0f, false},
      {"four items", {4, 1, 1}, 1, {48.0f, 16.0f, -16.0f, -48.0f}, 40.0f, false},
      {"five items on a first-form row show four", {5, 1, 1}, 1, {48.0f, 16.0f, -16.0f, -48.0f}, 40.0f, true},
      {"four items on a second-form row show three", {1, 4, 1}, 6, {32.0f, 0.0f, -32.0f}, 20.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(InstallTables(c.tables));
    ASSERT_NO_FATAL_FAILURE(OpenOn(0));
    ASSERT_NO_FATAL_FAILURE(MoveToRow(c.row));
    Press(kKeyChoose);
    ASSERT_TRUE(page_->IsListOpen());
    Step();
    const bool form_b = c.row >= 6;
    const SetupPoint text = ListPoint(form_b, kEquipListTextNode);
    for (size_t k = 0; k < c.offsets.size(); ++k) {
      const Float4& at = page_->GetItemPlace(static_cast<int>(k)).r[3];
      EXPECT_NEAR(at.x, text.x, 0.01f) << "item " << k;
      EXPECT_NEAR(at.y, text.y + c.offsets[k], 0.01f) << "item " << k;
    }
    EXPECT_EQ(page_->AreScrollArrowsShown(), c.arrows);

    // The caps' nodes, moved by the number of items.
    ModelInstance* list =
        page_->GetLayer().GetRowModel(form_b ? CSetupMenuSetup::kRowListB : CSetupMenuSetup::kRowListA);
    ASSERT_NE(list, nullptr);
    const Matrix44* up = list->GetBoneMatrix(list->FindBone("j_c_win_up"));
    const Matrix44* down = list->GetBoneMatrix(list->FindBone("j_c_win_down"));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_NEAR(up->r[3].y, kEquipListCapUp.y + c.cap, 0.01f);
    EXPECT_NEAR(down->r[3].y, kEquipListCapDown.y - c.cap, 0.01f);

    // Drawn: the window at its node, the caps where their nodes went, the
    // header icon (hair: picture 61) 16 units left of every shown item.
    const std::vector<uint32_t> pixels = DrawFrame(true);
    // Left of the header icons (which stand 16 units left of the items).
    const SetupPoint window = ListPoint(form_b, {-9.0f, 0.0f});
    EXPECT_TRUE(Near(At(pixels, PixelOf(window.x, window.y)), {255, 255, 255, 255}))
        << std::hex << At(pixels, PixelOf(window.x, window.y));
    const SetupPoint cap_up = ListPoint(form_b, {kEquipListCapUp.x, kEquipListCapUp.y + c.cap});
    const SetupPoint cap_down = ListPoint(form_b, {kEquipListCapDown.x, kEquipListCapDown.y - c.cap});
    EXPECT_TRUE(Near(At(pixels, PixelOf(cap_up.x, cap_up.y)), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(At(pixels, PixelOf(cap_down.x, cap_down.y)), {255, 255, 255, 255}));
    for (size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_TRUE(Near(At(pixels, PixelOf(text.x - 16.0f, text.y + c.offsets[k])), SetupPictureColour(61)))
          << "icon " << k << std::hex << " " << At(pixels, PixelOf(text.x - 16.0f, text.y + c.offsets[k]));
    }
    Reopen();
  }
}

TEST_F(SetupEquipGlTest, TheListsHitRectanglesMapTheItemsToTheInterfaceLayout) {
  ASSERT_NO_FATAL_FAILURE(InstallTables({4, 1, 1}));
  ASSERT_NO_FATAL_FAILURE(OpenOn(0));
  EXPECT_EQ(page_->GetListRectCount(), 0) << "none while the list is closed";
  ASSERT_NO_FATAL_FAILURE(MoveToRow(1));
  Press(kKeyChoose);
  Step();
  ASSERT_EQ(page_->GetListRectCount(), 4);
  const SetupPoint text = ListPoint(false, kEquipListTextNode);
  const float offsets[4] = {48.0f, 16.0f, -16.0f, -48.0f};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const NamedRect& r = page_->GetListRects()[k];
    // One layout unit is one unit of the 960 x 544 layout (y down).
    EXPECT_NEAR(r.x, 480.0f + text.x, 0.5f);
    EXPECT_NEAR(r.y, 272.0f - (text.y + offsets[k]), 0.5f);
    EXPECT_EQ(r.width, 140.0f);
    EXPECT_EQ(r.height, 20.0f);
    EXPECT_EQ(r.anchor_x, 0);
    EXPECT_EQ(r.anchor_y, 1);
  }
}

TEST_F(SetupEquipGlTest, ThePointerOnAnItemsRectangleMovesTheListCursorThere) {
  ASSERT_NO_FATAL_FAILURE(InstallTables({4, 1, 1}));
  ASSERT_NO_FATAL_FAILURE(OpenOn(0));
  OnMouseMove(5, 5);
  Step();
  ASSERT_NO_FATAL_FAILURE(MoveToRow(1));
  Press(kKeyChoose);
  Step();
  ASSERT_EQ(page_->GetListRectCount(), 4);
  ASSERT_EQ(page_->GetListCursor(), 0);
  for (int k : {2, 3, 1}) {
    SCOPED_TRACE(k);
    // The rectangle's middle, from the 960 x 544 layout to window pixels.
    const NamedRect r = page_->GetListRects()[k];
    const float x = (r.x + r.width / 2.0f) * kWidth / 960.0f;
    const float y = r.y * kHeight / 544.0f;
    OnMouseMove(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
    Step();
    Step();
    EXPECT_EQ(page_->GetListCursor(), page_->GetFirstVisible() + k);
  }
}

TEST_F(SetupEquipGlTest, LevelDigitsShowTheLastTwoDigitsOr01WhileAcce009IsWorn) {
  // Units on "QZX7_lv_00", tens on "QZX7_lv_01", pictures 80 + digit.
  struct Case {
    const char* name;
    int level, acce009;
    int units, tens;
  };
  const Case cases[] = {{"level 47", 47, -1, 87, 84},
                        {"level 147 shows 47", 147, -1, 87, 84},
                        {"level -3 shows 97", -3, -1, 87, 89},
                        {"ACCE009 worn by character 3's second form", 47, 13, 81, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(InstallTables({1, 1, c.level}));
    SetFlagValue("SET_ACCE009", c.acce009);
    ASSERT_NO_FATAL_FAILURE(OpenOn(0));
    CGame3DUi_Cat& layer = page_->GetLayer();
    for (int row : {CSetupMenuSetup::kRowLevelA, CSetupMenuSetup::kRowLevelB}) {
      EXPECT_EQ(Pattern(layer, row, "QZX7_lv_00"), c.units) << row;
      EXPECT_EQ(Pattern(layer, row, "QZX7_lv_01"), c.tens) << row;
    }
    Reopen();
  }
}

TEST_F(SetupEquipGlTest, EventsPlayTheirClipsOnTheirRows) {
  ASSERT_NO_FATAL_FAILURE(InstallTables({2, 1, 1}));
  ASSERT_NO_FATAL_FAILURE(OpenOn(0));
  CGame3DUi_Cat& layer = page_->GetLayer();
  // The clip a row's motion track plays, by the row layout's motions; -1
  // for none of them.
  auto clip_of = [&](int row, const char* layout) {
    ModelInstance* m = layer.GetRowModel(row);
    if (m == nullptr) return -2;
    for (int clip = 0; clip < kEquipClips; ++clip) {
      if (m->GetTrackMotion(0) == FindSetupUiMotion(clip, layout)) return clip;
    }
    return -1;
  };
  struct Expect {
    int row;
    const char* layout;
    int clip;
  };
  auto check = [&](const char* event, std::initializer_list<Expect> rows) {
    SCOPED_TRACE(event);
    for (const Expect& e : rows) EXPECT_EQ(clip_of(e.row, e.layout), e.clip) << "row " << e.row;
  };
  check("opening ended", {{2, "SETUP_SET_UI_WIN", 1},
                          {3, "SETUP_SET_UI_BG", 1},
                          {4, "SETUP_SET_R", 1},
                          {8, "SETUP_SET_MIN_WIN", 1},
                          {17, "SETUP_SET_CSL", 2},
                          {18, "SETUP_SET_CSL", 3},
                          {19, "SETUP_SET_SKILLWIN", 1},
                          {25, "SETUP_SET_ITEMICON", 1},
                          {33, "SETUP_SET_LV", 2},
                          {36, "SETUP_UI_CHARGRAP", 1}});
  Press(kKeyNextChara);
  check("next character", {{4, "SETUP_SET_R", 2}, {5, "SETUP_SET_L", 4}});
  for (int n = 0; n < 10; ++n) Step();
  check("the arrows' clips ended", {{4, "SETUP_SET_R", 1}, {5, "SETUP_SET_L", 1}});
  ASSERT_NO_FATAL_FAILURE(MoveToRow(1));
  Press(kKeyChoose);
  ASSERT_TRUE(page_->IsListOpen());
  check("list opened", {{7, "SETUP_SET_MIN_WIN", 2}, {6, "SETUP_SET_MIN_WIN", 1}});
  Press(kKeyBackOut);
  ASSERT_FALSE(page_->IsListOpen());
  check("list closed", {{7, "SETUP_SET_MIN_WIN", 1}});
  Press(kKeyBackOut);
  ASSERT_EQ(page_->GetStep(), CSetupMenuSetup::kStepClosing);
  check("leaving", {{2, "SETUP_SET_UI_WIN", 2},
                    {3, "SETUP_SET_UI_BG", 2},
                    {4, "SETUP_SET_R", 3},
                    {10, "SETUP_SET_MIN_WIN", 3},
                    {17, "SETUP_SET_CSL", 4},
                    {18, "SETUP_SET_CSL", 5},
                    {20, "SETUP_SET_SKILLWIN", 3},
                    {30, "SETUP_SET_ITEMICON", 2},
                    {34, "SETUP_SET_LV", 4},
                    {35, "SETUP_UI_CHARGRAP", 2}});
  for (int n = 0; n < kFrameLimit && page_->GetStep() != CSetupMenuSetup::kStepClosed; ++n) Step();
  EXPECT_EQ(page_->GetStep(), CSetupMenuSetup::kStepClosed);
  EXPECT_EQ(page_->GetEndState(), 1);
}

TEST_F(SetupEquipGlTest, SwitchingCharacterOnTheSkillPageKeepsItsLabel) {
  ASSERT_NO_FATAL_FAILURE(InstallTables({1, 1, 1}));
  ASSERT_NO_FATAL_FAILURE(OpenOn(0));
  CGame3DUi_Cat& layer = page_->GetLayer();
  EXPECT_EQ(Pattern(layer, CSetupMenuSetup::kRowMain, "QZX7_equipment"), 78);
  Press(kKeyRightward);
  ASSERT_EQ(page_->GetPage(), CSetupMenuSetup::kSkillPage);
  EXPECT_EQ(Pattern(layer, CSetupMenuSetup::kRowMain, "QZX7_equipment"), 79);
  Press(kKeyNextChara);
  ASSERT_EQ(page_->GetCharacter(), 1);
  EXPECT_EQ(Pattern(layer, CSetupMenuSetup::kRowMain, "QZX7_equipment"), 79);
  EXPECT_EQ(Pattern(layer, CSetupMenuSetup::kRowMain, "QZX7_st_name_p1"), 2);
  EXPECT_EQ(Pattern(layer, CSetupMenuSetup::kRowPortraitB, "QZX7_st_cha"), 43);
  // The skill page's icons on the first three rows of each form.
  EXPECT_EQ(Pattern(layer, CSetupMenuSetup::kRowIcon0 + 1, "QZX7_icon"), 66);
  EXPECT_EQ(Pattern(layer, CSetupMenuSetup::kRowIcon0 + 8, "QZX7_icon"), 67);
}

TEST_F(SetupEquipGlTest, CharactersEightAndNineDrawOnePortraitAndLevelSeventyUnitsLeft) {
  const SetupPoint front = EquipNodeAt("j_cha_00");
  const SetupPoint back = EquipNodeAt("j_cha_01");
  const SetupPoint level = EquipNodeAt("j_cha_00_lv");
  struct Case {
    const char* name;
    int cell, character;
    float shift;
    bool back_drawn;
  };
  const Case cases[] = {{"character 0", 0, 0, 0.0f, true},
                        {"character 8", 4, 8, -70.0f, false},
                        {"character 9", 9, 9, -70.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(InstallTables({1, 1, 1}));
    ASSERT_NO_FATAL_FAILURE(OpenOn(c.cell));
    ASSERT_EQ(page_->GetCharacter(), c.character);
    for (int n = 0; n < 10; ++n) Step();  // the brightness at its top
    const std::vector<uint32_t> pixels = DrawFrame(true);
    EXPECT_TRUE(
        Near(At(pixels, PixelOf(front.x + c.shift, front.y)), SetupPictureColour(40 + 2 * c.character)))
        << std::hex << At(pixels, PixelOf(front.x + c.shift, front.y));
    EXPECT_FALSE(Near(At(pixels, PixelOf(level.x + c.shift + 9.0f, level.y)), kEquipBackgroundColour))
        << "the level";
    if (c.shift != 0.0f) {
      EXPECT_TRUE(Near(At(pixels, PixelOf(front.x, front.y)), kEquipBackgroundColour))
          << "nothing at the usual place";
      EXPECT_TRUE(Near(At(pixels, PixelOf(level.x + 9.0f, level.y)), kEquipBackgroundColour));
    }
    // The other form's portrait, dimmed to 0.3.
    const uint32_t at_back = At(pixels, PixelOf(back.x, back.y));
    if (c.back_drawn) {
      const std::array<uint8_t, 4> colour = SetupPictureColour(41 + 2 * c.character);
      EXPECT_NEAR(Channel(at_back, 8), colour[1] * 0.3f, 12) << std::hex << at_back;
    } else {
      EXPECT_TRUE(Near(at_back, kEquipBackgroundColour)) << std::hex << at_back;
    }

    // Crossing to the second form's rows replays the level emphasis only
    // for characters with two forms: the level row's motion starts over.
    ModelInstance* level_row = page_->GetLayer().GetRowModel(CSetupMenuSetup::kRowLevelA);
    ASSERT_NE(level_row, nullptr);
    ASSERT_NO_FATAL_FAILURE(MoveToRow(5));
    const float before = level_row->GetFrame(0);
    input_.PressKey(kKeyDownward);
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    page_->Move();
    input_.ReleaseKey(kKeyDownward);
    EXPECT_EQ(page_->GetRow(), 6);
    if (c.back_drawn) {
      EXPECT_LT(level_row->GetFrame(0), before) << "started over";
    } else {
      EXPECT_GE(level_row->GetFrame(0), before) << "kept on";
    }
    page_->Update(1.0f);
    Reopen();
  }
}

TEST_F(SetupEquipGlTest, StatusNumbersShowThePreviewInGreenOrRedOnlyOnTheOpenEquipmentList) {
  ASSERT_NO_FATAL_FAILURE(InstallTables({1, 1, 1}));
  ASSERT_NO_FATAL_FAILURE(OpenOn(0));
  // Texts drawn: the twelve status numbers first (form A values 0..5 at
  // "font_00".."font_05"), then the row texts.
  auto attack = [&]() {
    DrawFrame();
    const CSetupMenuSetup::DrawnText* t = page_->GetDrawnText(2);
    EXPECT_NE(t, nullptr);
    return t != nullptr ? *t : CSetupMenuSetup::DrawnText{};
  };
  struct Colour {
    float r, g, b;
  };
  auto expect_colour = [](const CSetupMenuSetup::DrawnText& t, Colour c) {
    EXPECT_FLOAT_EQ(t.r, c.r);
    EXPECT_FLOAT_EQ(t.g, c.g);
    EXPECT_FLOAT_EQ(t.b, c.b);
  };
  const Colour white{1.0f, 1.0f, 1.0f}, green{0.31f, 1.0f, 0.4f}, red{1.0f, 0.32f, 0.32f};

  // The list closed: the current values, white; value 1 held to 9999.
  CSetupMenuSetup::DrawnText t = attack();
  EXPECT_STREQ(t.text, "110");
  expect_colour(t, white);
  ASSERT_NE(page_->GetDrawnText(1), nullptr);
  EXPECT_STREQ(page_->GetDrawnText(1)->text, "9999");

  // The weapon list opens on the worn weapon (10): equal, white. Up: the
  // weapon of 0 shows lower in red; to the last: 20 higher in green.
  Press(kKeyChoose);
  ASSERT_TRUE(page_->IsListOpen());
  ASSERT_EQ(page_->GetListCursor(), 1);
  t = attack();
  EXPECT_STREQ(t.text, "110");
  expect_colour(t, white);
  Press(kKeyUpward);
  t = attack();
  EXPECT_STREQ(t.text, "100");
  expect_colour(t, red);
  Press(kKeyDownward);
  Press(kKeyDownward);
  t = attack();
  EXPECT_STREQ(t.text, "120");
  expect_colour(t, green);

  // Closed again: the current values.
  Press(kKeyBackOut);
  ASSERT_FALSE(page_->IsListOpen());
  t = attack();
  EXPECT_STREQ(t.text, "110");
  expect_colour(t, white);

  // The skill page's open list shows the current values.
  Press(kKeyRightward);
  ASSERT_EQ(page_->GetPage(), CSetupMenuSetup::kSkillPage);
  Press(kKeyChoose);
  ASSERT_TRUE(page_->IsListOpen());
  t = attack();
  EXPECT_STREQ(t.text, "110");
  expect_colour(t, white);
}

TEST_F(SetupEquipGlTest, RowTextsAreNarrowedToTheirWidthAndEmptySkillsSayNone) {
  ASSERT_NO_FATAL_FAILURE(InstallTables({1, 1, 1, 0}));
  ASSERT_NO_FATAL_FAILURE(OpenOn(0));
  DrawFrame();
  // The weapon row's text is about 200 units wide at 0.48: narrowed to 125.
  const float width = MeasureTextWidth(kLongName, 0.48f);
  ASSERT_GT(width, 195.0f);
  ASSERT_LT(width, 205.0f);
  const CSetupMenuSetup::DrawnText* weapon = page_->GetDrawnText(12);
  ASSERT_NE(weapon, nullptr);
  EXPECT_STREQ(weapon->text, kLongName);
  EXPECT_NEAR(weapon->scale_x, 0.48f * 125.0f / width, 1e-4f);
  EXPECT_NEAR(MeasureTextWidth(kLongName, weapon->scale_x), 125.0f, 0.05f);
  EXPECT_FLOAT_EQ(weapon->scale_y, 0.48f);
  const CSetupMenuSetup::DrawnText* hair = page_->GetDrawnText(13);
  ASSERT_NE(hair, nullptr);
  EXPECT_STREQ(hair->text, "BE");
  EXPECT_FLOAT_EQ(hair->scale_x, 0.48f);

  // The skill page: an empty slot (-1) says "NONE_HAVE_ARMS_FONT"; a
  // skill's name is held to 31 bytes.
  Press(kKeyRightward);
  DrawFrame();
  ASSERT_EQ(page_->GetDrawnTextCount(), 12 + 6);
  EXPECT_EQ(std::string(page_->GetDrawnText(12)->text), std::string(kLongSkill, 31));
  for (int i = 13; i < 18; ++i) EXPECT_STREQ(page_->GetDrawnText(i)->text, "EBB") << i;
}

// ------------------------------------------------------------ the view

constexpr uint32_t kBodyRed = 0xFF0000;

// The complete character whose costume body is a quad 80 wide and 120
// high about the origin, red in every break stage's textures.
CharaPackagePlan RedFigurePlan() {
  CharaPackagePlan plan = CompleteCharaPackagePlan();
  RmdPlan body = ScaledQuadPlan(40.0f, 60.0f);
  body.bones = {{"ido", {0, 0, 0}, -1}, {"mune", {0, 1, 0}, 0}};
  SkinQuadPlan(&body, true);
  for (CharaModelEntryPlan& m : plan.labels["COS"].models) {
    if (m.name != "BODY") continue;
    m.model = body;
    plan.labels["COS"].texture_colours[m.name].assign(static_cast<size_t>(m.textures), kBodyRed);
  }
  return plan;
}

bool IsRed(uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) < 60 && Channel(p, 0) < 60; }

TEST_F(SetupEquipGlTest, TheRunningViewDrawsTheFigureInItsViewportUnderTheMainWindow) {
  // The characters' stage, effect and camera services of the chara rigs,
  // the resource store, and the figure's package provided to the view's
  // request as the loader would.
  InstallFakeStage();
  InstallFakeEffects();
  InstallFakeCameras();
  // Closed whatever happens below: the store must not outlive the test.
  struct World : ViewerWorld {
    ~World() {
      TearDown();
      SetCharaStageServices(nullptr);
      SetCharaEffectServices(nullptr);
      SetCharaCameraServices(nullptr);
    }
  } world;
  ASSERT_NO_FATAL_FAILURE(world.SetUp(GetGameMem()->FindArea(kFigureArea)));
  ASSERT_NO_FATAL_FAILURE(InstallTables({1, 1, 1}));
  ASSERT_NO_FATAL_FAILURE(OpenOn(0));

  // 0x800 opens the view on the first form in slot 0; its first step binds
  // the request, whose package the rig then provides.
  input_.PressKey(kKeyView);
  Step();
  input_.ReleaseKey(kKeyView);
  ASSERT_EQ(ViewerStage::GetState(), 3) << "binding done, loading";
  ASSERT_TRUE(world.Provide(ViewerStage::GetViewer().normalRequest, RedFigurePlan()));
  for (int n = 0; n < 10 && !ViewerStage::IsRunning(); ++n) Step();
  ASSERT_TRUE(ViewerStage::IsRunning());
  for (int n = 0; n < 8; ++n) Step();  // the portraits dimmed all the way
  const std::vector<uint32_t> pixels = DrawFrame(true);

  // The figure: red pixels only right of the viewport's edge, centred where
  // the view's camera projects the origin through that viewport.
  const float edge = ViewerStage::ViewportX(kWidth);
  EXPECT_FLOAT_EQ(edge, (kWidth - 960.0f) / 4.0f + ViewerViewportOffsets[0]);
  int first = -1, last = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!IsRed(pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)])) continue;
      if (first < 0 || x < first) first = x;
      if (x > last) last = x;
    }
  }
  ASSERT_GE(first, 0) << "the figure is drawn";
  EXPECT_GE(first, static_cast<int>(edge));
  Matrix44 view, projection;
  ViewerStage::GetCamera().GetView(&view);
  ViewerStage::GetCamera().GetProjection(&projection);
  const Float4 origin{0, 0, 0, 1};
  Float4 eye, clip;
  TransformPointByMatrix(&eye, &view, &origin);
  TransformPointByMatrix(&clip, &projection, &eye);
  const int cx = static_cast<int>(edge + (clip.x / clip.w + 1.0f) * 0.5f * kWidth);
  const int cy = static_cast<int>((1.0f - clip.y / clip.w) * 0.5f * kHeight);
  EXPECT_NEAR((first + last) / 2, cx, 3);
  EXPECT_TRUE(IsRed(At(pixels, {cx, cy})));

  // While the view is not idle both portraits are dimmed to 0.3.
  for (const char* node : {"j_cha_00", "j_cha_01"}) {
    const SetupPoint at = EquipNodeAt(node);
    const int picture = node[7] == '0' ? 40 : 41;
    EXPECT_NEAR(Channel(At(pixels, PixelOf(at.x, at.y)), 8), SetupPictureColour(picture)[1] * 0.3f, 12)
        << node;
  }

  // The main window over the background, the background round it.
  EXPECT_TRUE(Near(At(pixels, PixelOf(kEquipFrame.x + 100.0f, kEquipFrame.y - 200.0f)), kEquipFrameColour))
      << std::hex << At(pixels, PixelOf(kEquipFrame.x + 100.0f, kEquipFrame.y - 200.0f));
  EXPECT_TRUE(Near(At(pixels, PixelOf(-460.0f, -260.0f)), kEquipBackgroundColour));
  EXPECT_TRUE(Near(At(pixels, PixelOf(440.0f, 250.0f)), kEquipBackgroundColour));

  Reopen();
}

}  // namespace
}  // namespace qv::test
