#pragma once
// A minimal game data folder made from scratch with the fixture writers:
// one file-name file in "Fnames/" and every file the boot loads by table
// and keys. What each file holds is listed here, so that tests can check
// what the game does with it.
//
// Folder layout (paths relative to the folder):
//   Fnames/test_data.fnm   the file-name file (width 32, no extra bytes)
//   bootstrap/font.cat     ("BOOTSTRAP", "FONT")
//   bootstrap/main.cat     ("BOOTSTRAP", "MAIN")
//   bootstrap/act.cat      ("BOOTSTRAP", "ACT")
//   ui/common.cat          ("UI", "COMMON")
//   ui/title.cat           ("UI", "TITLE"): the title screen's widgets
//                          (support/title_writer.h)
//   ui/vsmode.cat          ("UI", "VSMODE"): versus mode's widgets
//                          (support/vsmode_writer.h)
//   ui/config.cat          ("UI", "CONFIG", "Kalvex"): the settings screen's
//                          widgets (support/config_writer.h)
//   ui/setup.cat           ("UI", "SETUP"): the set-up package's medal
//                          layouts (support/medal_writer.h), the skill list's
//                          and partner-rank page's (support/setup_pages_writer.h)
//                          and the equipment page's layouts 2..11 and its
//                          sheet (support/setup_equip_writer.h)
//   ui/charsel.cat         ("UI", "CHARSEL"): the character select's
//                          package (support/char_sel_writer.h)
//   ui/quest.cat, ui/gamenews.cat
//                          ("UI", "QUEST") and ("UI", "GAMENEWS"): the
//                          quest board's and the city news list's packages
//                          (support/quest_ui_writer.h)
//   ui/world.cat           ("UI", "WORLD"): the world-map hub's nine
//                          layouts, its marker and swap sets
//                          (support/world_ui_writer.h)
//   ui/sound.cat           ("UI", "SOUND"): the sound test's window
//                          "SOUND_UI_WIN" (support/quest_ui_writer.h)
//   ui/tower.cat           ("UI", "TOWER"): the tower top's and the
//                          floor-50 report's package
//                          (support/tower_ui_writer.h)
//   text/game.cat          ("TEXT", "GAME")
//   text/jimaku.cat        ("TEXT", "JIMAKU")
//   menu/rect.cat          ("MENU", "RECT")
//   ui/tutorial_base.cat   ("UI", "TUTORIAL", "base")
//   ui/adv.cat             ("UI", "ADV"): the story scene's widgets
//                          (support/adv_ui_writer.h)
//   ui/tuto01.cat .. ui/tuto05.cat, ui/tuto07.cat, ui/tuto08.cat
//                          ("UI", "TUTORIAL", "tuto01") and so on
//   scenario/table.cat     ("SCENARIO", "TABLE")
//   scenario/script_0.cat, scenario/csv.cat, scenario/lipsync.cat,
//   scenario/lipsync_en.cat
//                          ("SCENARIO", "SCRIPT", "MAIN"), ("SCENARIO",
//                          "CSV"), ("LIPSYNC", "MP"), ("LIPSYNCen", "MP"):
//                          the story packs of TestStoryPackPlan
//   sound/global.acf       ("SOUND", "ACF")
//   sound/<bank>.acb       ("SOUND", <bank>, "ACB") for each bank of
//                          TestSoundBanks
//   ui/back00.tex .. ui/back09.tex
//                          ("UI", "COMMON", "back00".."back09"): the
//                          loading screen's pictures, LoadingPictureFile
//   stage/stage00.cat      ("STAGE", "stage00"): the stage package of the
//                          first QUEST row, TestStagePackage; the entries
//                          "stage01".. after it, one for each further QUEST
//                          row (a quest's stage is the entry of its row's
//                          number), and last ("STAGE", "COLOSSEUM"), versus
//                          mode's, all name the same file
//   field/test01.cat       ("FIELD", "test", "01"): the field of that stage,
//                          TestFieldPackage
//   item/common.cat        ("ITEM", "ITEM_COMMON"): the stage's items,
//                          TestItemPackage
//   logo/table.cat         ("LOGO", "TABLE"): the logo's step list
//   logo/logo00.tex, logo/logo01.tex
//                          ("LOGO", "TEXTURE", LogoFileKey(0) and (1)):
//                          the logo's pictures
//   logo/logo02.mkv        ("LOGO", "MOVIE", LogoFileKey(2)): its movie
//   ui/action.cat          ("UI", "ACTION"): the in-stage display's package,
//                          TestHudPackagePlan of support/hud_package_writer.h
//   ui/act_result.cat, ui/result_num.tex, ui/result_banner00.tex,
//   ui/result_cha00.tex
//                          ("UI", "ACT_RESULT", and its "num", "banner00"
//                          and "cha00"): the result screen's package and
//                          files (support/result_screen_writer.h)
//   ui/hud_n00.tex, ui/hud_g00.tex
//                          ("UI", "ACTION_UI", "n00" and "g00"): the gauge
//                          panel's portraits of character 0, one picture
//                          each of kHudPortraitColour and
//                          kHudSecondPortraitColour
//   effect/act.cat         ("EFFECT", "act"): the stage's effect pack
//                          (support/effect_pack_writer.h), effects 72 and
//                          76 of one second, two instances each: 72 the
//                          emitters of kTestIntroEmitters, 76 one small
//                          emitter under its root
//   effect/n00_model.cat   ("EFFECT", "n00", "MODELEFFECT", "n00"): the
//                          model effects of the party's character 0,
//                          TestModelEffectFile
//
// Packages whose entries are found by name carry a names group; their
// data entries are raw data (type 9) unless said otherwise.
//
// The font package ("BOOTSTRAP", "FONT"): the readable font of
// support/text_font_writer.h, rasterised from kTextFontFile (DejaVu Sans of
// the Debian package fonts-dejavu-core) when the folder is written.
//   "TEX"     a texture pack of one kTextFontTexturePixels square PNG: a
//             grid of 16 x 16 cells of kTextFontCellPixels texels, cell n at
//             column n % 16 and row n / 16 (the font table's numbering),
//             holding the printable ASCII characters 0x20..0x7E in order
//             (kTextFontCharCount cells; the rest are empty). A texel's
//             coverage is its grey level and alpha (white ink, black
//             clear texels); TestTextFontInk tells the ink texels.
//   "FILTER"  the characters in cell order (no terminator).
//   "WIDTH"   shared cell numbering, cells of kTextFontCellPixels layout
//             units square (one texel a unit), line height
//             kTextFontLineHeight, wide advance kTextFontCellPixels, then
//             each character's true advance (TextFont::Advance). The
//             engine centres a glyph's cell over its advance.
//             Writing the folder fails, with the character named, when a
//             text of TestFolderTexts uses a character the font does not
//             hold, and with the package to install when the font file
//             is missing.
//   "BUTTON"  a texture pack of four 16 x 16 opaque images, the button
//             icons "<b00>".."<b03>": kTestButtonColours.
//
// The BOOTSTRAP package ("BOOTSTRAP", "MAIN"):
//   "GAMESTATUS"   BuildStatusTable with two 20-byte records and status
//                  records keyed by the name hashes of "n00" and "n01".
//   "EQUIP_PARAM"  four entries, each an 8-byte head (row count, offset of
//                  the first row, 8) and two rows (weapons three):
//                    0 costumes, 16-byte rows {key, owner, file key,
//                      durability 100}: "cos_n00_00" of "n00" (file key
//                      "n00_00"), "cos_n01_00" of "n01" ("n01_00");
//                    1 weapons, 32-byte rows {key, owner, file key, five
//                      i32 bonuses}: "wep_n00_00" of "n00" ("w_n00_00";
//                      0, 0, 10, 0, 0), "wep_n00_01" of "n00" ("w_n00_01";
//                      0, 0, 0, 0, 10; owned from a new game on, as is the
//                      first, by the flags "n00w0" and "n00w1"),
//                      "wep_n01_00" of "n01" ("w_n01_00"; 0, 0, 0, 10, 0);
//                    2 hair styles, 12-byte rows {key, owner, file key}:
//                      "hair_n00_00" of "n00" ("n00_hair00"), "hair_n01_00"
//                      of "n01" ("n01_hair00");
//                    3 accessories, 16-byte rows {key, five i16 bonuses,
//                      i16 effect type}: "acce000" (100, 0, 0, 0, 0; 0),
//                      "acce001" (0, 0, 0, 0, 0; 10).
//                  Keys, owners and file keys are name hashes.
//   "CHARA_PARAM"  one entry of level tables: character count 2, offset 8
//                  of the offset table, then per character a block {head
//                  offset 16, skill rows offset 32, level rows offset 48,
//                  level-row count 2}, its 16-byte head {id, radius 70,
//                  move speed 30.0, push shares 200 and 50}, four 4-byte
//                  skill rows {unlock level 1, 5, 10, 20; value 0..3} and
//                  two 20-byte level rows {experience 100 and 300, level 1
//                  and 2, stats 1000, 100, 100, 100, 100 and 1100, 110, 110,
//                  110, 110, resistance 0}; characters "n00" and "n01".
//   "COMMON_ATK"   BuildAttackEntry(SampleAttackPlan()) of the character
//                  package writer: version 103, six groups of 1, 2, 3, 1,
//                  2 and 3 rows, three table-A cues, two cue sets, two
//                  attacks with every array.
//
// The act package ("BOOTSTRAP", "ACT"): the camera motion (type 3)
// "START_CAM" of kTestStartCamFrames frames (CameraMotionPlan: eye from
// (0, 150, 400) to (0, 150, 300), target (0, 100, 0), focal length 36), and
// the texture (type 1) "SHADOW", a texture pack of one 32 x 32 PNG: a black
// disc whose alpha falls from 255 at the centre to 0 at radius 16; and the
// stage's field object "barrier": its model (type 0, an upright quad
// kTestBarrierHalfLength to each side of its centre along its x, from the
// ground to kTestBarrierHeight), its texture of kTestBarrierColour and its
// wall chunk "barrier_w" (raw data: both long faces of its box).
//
// The common UI package ("UI", "COMMON"): BuildUiRigPackage of these
// layouts:
//   the common widgets' and windows' layouts, CommonWinLayouts of
//   support/common_win_writer.h (which lists their models, bones, colours
//   and clips): "TITLE", "TITLE_SWAP", "HELP_WIN", "SCROLL", "SAVELOAD",
//   "COMMON_WIN_B", "COMMON_WIN_C";
//   then the system message window's seven layouts, MessageWinLayouts of
//   support/message_win_writer.h (which lists their models, bones, colours
//   and clips): "NOTIFY_WIN_A", "NOTIFY_WIN_B", "NOTIFY_WIN_C", "CUR_LENGTH",
//   "CUR_WIDTH", "CUR_R", "CUR_L";
//   then the loading screen's "LOADING" (the first layout of
//   LoadingScreenLayouts, support/loading_screen_writer.h), whose arrows
//   take the message window's "CUR_WIDTH" and "CUR_LENGTH";
//   then the tutorial list "TUTO_LIST" of support/tutorial_writer.h.
//
// The tutorial packages (support/tutorial_writer.h): the base package
// with the panel "TUTO", and the four tutorials of TestTutorials: tutorial
// 1 text only (versus mode's, its text "tuto01" in table 17), 2 text only
// (the tower top's, text "tuto02" in table 17), 3 text only
// (its texts "tuto03"), 4 pictures only (three), 5 text with pictures
// (texts "tuto05", two pictures), 7 and 8 text only (the set-up menu's and
// the equipment page's).
//
// The game text file ("TEXT", "GAME"): BuildTextFile with all 18 tables by
// their entry names; TestGameTexts lists every entry. Tables without
// entries hold a count of 0.
//
// The subtitle pack ("TEXT", "JIMAKU"): a cat whose type-0 entries are the
// subtitle tables, each an i32 item count, items {i32 name offset, i32 text
// offset} counted from the table's start, then the zero-terminated names
// (voice cue names) and texts; TestSubtitles lists them.
//
// The pointer rectangle table ("MENU", "RECT"): screens 0..15 of
// rect_table_writer, all empty except 0 (the title menu), 2 (the character select), 5 (the medal
// pages, support/medal_writer.h), 6 (the settings
// screen's tabs), 7 (the sound test), 8, 9 (the content switch list's "btn_on01".."btn_on07"
// and "btn_off01".."btn_off07" over the rows' on- and off-shades of
// support/title_writer.h), 13, 14 (the save and load window) and 15
// (TestPointerRects; 1920 x 1080 layout, anchors at the top-left corner).
//
// The scenario package ("SCENARIO", "TABLE"): BuildScenarioPackage of
// TestScenarioPlan.
//
// The logo (support/logo_writer.h): the package ("LOGO", "TABLE") holds
// the "STEP" list TestLogoSteps: picture 0 (not skippable), picture 1
// (skippable), each kTestLogoPictureSeconds at full opacity, then movie 2
// (skippable after 0.1 seconds). Picture 0 is 1024 x 512 (drawn stretched
// over the screen), picture 1 256 x 128 (drawn repeated over the screen),
// each of one opaque colour, kTestLogoPictures; the movie is TestLogoMovie,
// 25 FFV1 pictures at 25 per second, one second (support/movie_files.h),
// no sound.
//
// The sound files: GameCategoryGlobalSettingsFile, and one bank file per
// TestSoundBanks entry holding its sound bank and its in-memory wave bank
// (named "<bank>_waves"): cue i plays sound i, whose one wave is a tone of
// TestCueHertz(bank, i) (22050 Hz, 16-bit mono, half of full scale), in
// the entry's category (3 music, 4 voice, 19 effects) with the "Volume"
// curve.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/logo_writer.h"
#include "support/movie_files.h"
#include "support/scenario_writer.h"
#include "support/story_files.h"
#include "support/text_font_writer.h"

namespace qv::test {

// One entry of the file-name file.
struct TestDataFile {
  std::string table;
  std::string key1;
  std::string key2;  // empty: none
  std::string path;  // relative to the folder
  std::string key3 = "";
};
// Every entry, in the file's order.
const std::vector<TestDataFile>& TestDataFiles();

inline constexpr const char* kTestDataFnmPath = "Fnames/test_data.fnm";
// The loading screen's pictures "back00".."back09" ("UI" / "COMMON" /
// name; support/loading_screen_writer.h).
inline constexpr int kTestLoadingPictures = 10;

// Writes the folder at dir (made when absent; files there are replaced).
// Each name of `without` is "TABLE/KEY": the entries of that table whose
// first key is KEY are left out of the file-name file (their files are
// written all the same). False, with *error (when given) saying why, for a
// malformed name or one that matches no entry (nothing is written then),
// or for a folder or file that cannot be written.
bool WriteTestDataFolder(const std::string& dir, const std::vector<std::string>& without, std::string* error);
// The folder a run of the program starts in: the test data folder in
// work/"data" and an "ApplicationConfig.ini" that names it.
bool WriteTestRunFolder(const std::string& work, const std::vector<std::string>& without, std::string* error);

// The folder's readable font (support/text_font_writer.h), rasterised once
// a process from kTextFontFile; empty (holding nothing) when that file is
// missing.
const TextFont& TestTextFont();
// Whether texel (x, y) of c's cell (from its top-left corner) is ink in
// the folder's font texture.
bool TestTextFontInk(char c, int x, int y);
// Every text the folder's text tables carry (the game texts and the
// subtitles): the font must hold their characters.
std::vector<std::string> TestFolderTexts();

// The box-glyph font: a small fixture from which unit tests build their
// own font tables (the folder carries the readable font above). Its page
// is 256 x 256 in cells of 16 x 16 pixels; cells 0..5 hold ' ', 'A'..'E'.
// A glyph's ink is opaque white, everything else clear, and lies in
// quadrants of the cell's inner 12 x 12 pixels (x and y 2..13; the clear
// margin keeps neighbours apart under linear filtering), each a 6 x 6
// block: 'A' all four (a solid square), 'B' the left half, 'C' the top
// half, 'D' top-left and bottom-right (a checker), 'E' the bottom half.
// kTestFontWidthTable: shared numbering, cells 32 x 32 layout units, line
// height 32, wide advance 32, then ' ' 16 and 'A'..'E' 32 each, so that a
// glyph's quad is as wide as its advance.
inline constexpr char kTestFontChars[] = " ABCDE";  // "FILTER", in cell order
inline constexpr int kTestFontTexturePixels = 256;
inline constexpr int kTestFontCellPixels = 16;
inline constexpr std::array<uint8_t, 11> kTestFontWidthTable = {0, 32, 32, 32, 32, 16, 32, 32, 32, 32, 32};
// Quadrant bits of a glyph: 1 top-left, 2 top-right, 4 bottom-left, 8
// bottom-right; -1 for a character the font does not have.
int TestFontQuadrants(char c);
// Whether pixel (x, y) of the cell of c (0..15 each, from the cell's
// top-left corner) is ink; false for a character the font does not have.
bool TestFontInk(char c, int x, int y);
// The box font's texture pack: each glyph's ink opaque white on a clear
// page.
std::vector<uint8_t> TestFontTexture();
// RGBA of button icon n: red, green, blue, yellow.
inline constexpr std::array<std::array<uint8_t, 4>, 4> kTestButtonColours = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}}};
inline constexpr int kTestButtonPixels = 16;

inline constexpr int16_t kTestStartCamFrames = 60;
inline constexpr int kTestShadowPixels = 32;

// The title menu's help lines "TITLE_MENU_HELP" 0..6 (6: a locked entry).
inline constexpr const char* kTestTitleHelp[7] = {"Play the story",  "Fight a friend", "Climb the tower",
                                                  "Change settings", "Extra content",  "Quit the game",
                                                  "Locked for now"};
// The content switch list's row descriptions "DLC_CONTENTS" 0..6.
inline constexpr const char* kTestDlcContents[7] = {"Pack one",  "Pack two", "Pack three", "Pack four",
                                                    "Pack five", "Pack six", "Pack seven"};

// Texts of the game text file by kind (0 "NAME", 1 "HELP", 7 "BUKI").
struct TestText {
  int kind;
  const char* label;
  const char* text;
};
const std::vector<TestText>& TestGameTexts();
// The save and load window's texts (kind 1).
inline constexpr TestText kTestSaveLoadTexts[] = {{1, "SAVE_LOAD", "BEAD"},
                                                  {1, "SAVE_OVERWRITE", "DEAD"},
                                                  {1, "SAVE_DELETE", "DECADE"},
                                                  {1, "SAVE_HELP_DOWN", "BED"}};
// The versus settings panel's titles and the values its lines add.
inline constexpr TestText kTestVersusTexts[] = {
    {1, "VSMODE_MENU_DETAIL", "Rules"},
    {1, "VSMODE_MENU_DIFF_TITLE", "Level "},
    {1, "VSMODE_MENU_DIFF", "Easy"},
    {1, "VSMODE_MENU_DIFF", "Normal"},
    {1, "VSMODE_MENU_DIFF", "Hard"},
    {1, "VSMODE_MENU_SEL_TITLE", "Pick "},
    {1, "VSMODE_MENU_SEL", "Random"},
    {1, "VSMODE_MENU_SEL", "By hand"},
    {1, "VSMODE_MENU_CHARA_TITLE", "Fighters "},
    // The help line's texts: the top lines by screen, the second lines by
    // step, and one line for each entry of the after-tournament menu.
    {1, "VSMODE_TOP_HELP00", "Pick a mode"},
    {1, "VSMODE_TOP_HELP01", "Set the rules"},
    {1, "VSMODE_TOP_HELP02", "Pick fighters"},
    {1, "VSMODE_TOP_HELP03", "See the bracket"},
    {1, "VSMODE_TOP_HELP04", "Start the match"},
    {1, "VSMODE_MENU_HELP00", "Set the level"},
    {1, "VSMODE_MENU_HELP01", "Pick the way"},
    {1, "VSMODE_MENU_HELP02", "Fighter one"},
    {1, "VSMODE_MENU_HELP03", "Fighter two"},
    {1, "VSMODE_MENU_HELP04", "Fighter three"},
    {1, "VSMODE_MENU_HELP05", "Fighter four"},
    {1, "VSMODE_MENU_HELP06", "Begin the fight"},
    {1, "VSMODE_MENU_HELP07", "Play again"},
    {1, "VSMODE_MENU_HELP07", "Change fighters"},
    {1, "VSMODE_MENU_HELP07", "Leave versus"},
    {1, "SAVE_CONFIRM_VS", "Save the result?"},
};

struct TestTutorial {
  int32_t number, kind, count, pictures;
  const char* key;   // the file-name entry's second key
  const char* path;  // relative to the folder
};
const std::vector<TestTutorial>& TestTutorials();

// The tower: floor n's QUEST row holds the title TestTowerFloors()[n].title
// (two letters) and two numbered lines, labels "TOWER_FLOOR_nn_0" and
// "_1" (table 0) with the three-letter texts lines[0] and lines[1].
inline constexpr int kTestTowerFloors = 50;
inline constexpr int kTestTowerFloorLines = 2;
struct TestTowerFloorLines {
  char title[8];
  char labels[kTestTowerFloorLines][24];
  char lines[kTestTowerFloorLines][8];
};
const std::vector<TestTowerFloorLines>& TestTowerFloors();
// The tower top's help lines and questions (table 1; "TOWER_CHAR_SEL_U0"
// twice, the second for the cheat), the report's lines, the accessory
// notice's two parts (tables 7 and 17).
inline constexpr TestText kTestTowerTexts[] = {
    {1, "TOWER_TEXT_U0", "AB"},     {1, "TOWER_TEXT_D0", "AC"},     {1, "TOWER_CHAR_SEL_U0", "AD"},
    {1, "TOWER_CHAR_SEL_U0", "AE"}, {1, "TOWER_CHAR_SEL_D0", "BA"}, {1, "TOWER_DATA_RESET_WIN", "BAD"},
    {1, "TOWER_TEXT_U1", "BB"},     {1, "TOWER_TEXT_D1", "BC"},     {1, "TOWER_50TEXT_ATO", "BD"},
    {1, "TOWER_50TEXT_CHAR", "BE"}, {7, "ACCE114", "CA"},           {17, "Op_Acce", "CB"},
    {17, "tuto02", "CC"},
};
// The flags the tower top writes (bit, bank 1, clear): the accessory
// notice shown, and the one a reset clears.
inline constexpr const char* kTestTowerNoticeFlag = "ACCE114";
inline constexpr const char* kTestTowerResetFlag = "adv506_03";
// The system voice bank's cues: "sys_v000", "sys_v001", then these.
inline constexpr const char* kTestTowerVoices[] = {"n10sys010010", "n10sys010020", "n11sys010010",
                                                   "n11sys010020", "KP_REPORT"};
std::vector<std::string> TestSystemVoiceCues();
// The tower top's pointer screen: "floor_01".."floor_10" (300 x 40, from
// y 800 upwards 60 apart at x 200) and "floor_ucursor" (x 200, y 100),
// "floor_dcursor" (x 200, y 900), 300 x 40 both.
inline constexpr int kTestTowerScreen = 11;
inline constexpr const char* kTestTowerRects[12] = {"floor_01", "floor_02", "floor_03",      "floor_04",
                                                    "floor_05", "floor_06", "floor_07",      "floor_08",
                                                    "floor_09", "floor_10", "floor_ucursor", "floor_dcursor"};

struct TestSubtitle {
  int table;
  const char* cue;
  const char* text;
};
inline constexpr int kTestSubtitleTables = 2;
const std::vector<TestSubtitle>& TestSubtitles();

struct TestPointerRect {
  int screen;
  const char* name;
  float x, y, width, height;
};
const std::vector<TestPointerRect>& TestPointerRects();
// The versus screen: the small menus' rectangles in one column (400 x 100,
// 120 apart from y 300 at x 760), the grid's cells "vs_cell_00".."18" (160
// square, 180 apart in rows of nine from 100, 100) and the bracket's
// places "place_01".."place_10" (160 square, 180 apart from x 60 at y 800).
inline constexpr int kTestVersusScreen = 10;
inline constexpr const char* kTestVersusCells[19] = {
    "vs_cell_00", "vs_cell_01", "vs_cell_02", "vs_cell_03", "vs_cell_04", "vs_cell_05", "vs_cell_06",
    "vs_cell_07", "vs_cell_08", "vs_cell_09", "vs_cell_10", "vs_cell_11", "vs_cell_12", "vs_cell_13",
    "vs_cell_14", "vs_cell_15", "vs_cell_16", "vs_cell_17", "vs_cell_18"};
inline constexpr const char* kTestVersusPlaces[10] = {"place_01", "place_02", "place_03", "place_04",
                                                      "place_05", "place_06", "place_07", "place_08",
                                                      "place_09", "place_10"};
const std::vector<TestPointerRect>& TestVersusRects();
inline constexpr int kTestPointerScreens = 16;
// The save and load window's screen: "list_01".."list_10" (800 x 60, 64
// apart from y 200 at x 500) and "list_bar" (x 1400, y 200, 40 x 640).
inline constexpr int kTestSaveLoadScreen = 14;
inline constexpr const char* kTestSaveLoadRows[10] = {"list_01", "list_02", "list_03", "list_04", "list_05",
                                                      "list_06", "list_07", "list_08", "list_09", "list_10"};
// The character select's screen: the marks of positions 0..9 (140 x 180,
// 160 apart from x 200; row 0 at y 300, row 1 at y 500), then the start
// button (x 1400, y 800, 300 x 100).
inline constexpr int kTestCharSelScreen = 2;
inline constexpr const char* kTestCharSelRects[11] = {
    "cselicon_u01", "cselicon_u02", "cselicon_u03", "cselicon_u04", "cselicon_u05", "cselicon_d01",
    "cselicon_d02", "cselicon_d03", "cselicon_d04", "cselicon_d05", "begin_quest"};
// The quest board's rows on the character select's screen: "qutitle_01"..
// "06" (600 x 50, 60 apart from y 100 at x 1200).
inline constexpr const char* kTestQuestRows[6] = {"qutitle_01", "qutitle_02", "qutitle_03",
                                                  "qutitle_04", "qutitle_05", "qutitle_06"};
// The world-map hub menu's entries (screen 1: 400 x 80, 100 apart from y
// 200 at x 60) and the city menu's four cities and its event list (on
// the news list's screen: 400 x 100, 120 apart from y 100 at x 1300).
inline constexpr int kTestWorldMenuScreen = 1;
inline constexpr const char* kTestWorldMenuRects[7] = {
    "world_quest", "world_city", "world_setup", "world_sound", "world_tuto", "world_config", "world_exit"};
inline constexpr const char* kTestCityRects[5] = {"city_00", "city_01", "city_02", "city_03", "city_news"};
// The city news list's screen: the grid "arccicon_u01".."u05" and
// "arccicon_d01".."d05" (140 x 140, 160 apart from x 200; row 0 at y 200,
// row 1 at y 400) and the event rows "repotitle_01".."03" (800 x 80, 100
// apart from y 650 at x 200).
inline constexpr int kTestNewsScreen = 3;
inline constexpr const char* kTestNewsGrid[10] = {
    "arccicon_u01", "arccicon_u02", "arccicon_u03", "arccicon_u04", "arccicon_u05",
    "arccicon_d01", "arccicon_d02", "arccicon_d03", "arccicon_d04", "arccicon_d05"};
inline constexpr const char* kTestNewsRows[3] = {"repotitle_01", "repotitle_02", "repotitle_03"};
// The sound test's screen: its rows "list_01".."list_07" (800 x 60, 70
// apart from y 250 at x 400) and its bar "list_bar" (x 1300, y 250, 40 x
// 490).
inline constexpr int kTestSoundScreen = 7;
inline constexpr const char* kTestSoundRows[7] = {"list_01", "list_02", "list_03", "list_04",
                                                  "list_05", "list_06", "list_07"};
inline constexpr TestPointerRect kTestSoundBar = {kTestSoundScreen, "list_bar", 1300.0f,
                                                  250.0f,           40.0f,      490.0f};
// The sound test's 51 entries: "SOUND_CUE_nn" (table 12) names the cue,
// "SOUND_TITLE_nn" (table 10) and "SOUND_INFO_nn" (table 11) its title and
// information line. Entry 0 names "001_Title",
// entry 1 "002_WorldMap"; the others name the "BGM" bank's jingles, whose
// heard marks no flag holds, so they stay locked. Its help lines
// "SOUND_TEXT_U0" and "SOUND_TEXT_D0" (table 1) are kTestSoundHelp.
inline constexpr int kTestSoundEntries = 51;
const char* TestSoundCue(int n);
const char* TestSoundTitle(int n);
const char* TestSoundInfo(int n);
inline constexpr const char* kTestSoundHelp[2] = {"CAD", "DAB"};
// The in-stage display's texts: the pause menu's help lines ("PAUSE_ITEM"
// by item) and questions, the skill window's lines and character 0's
// skill names (table 8, by skill id).
inline constexpr TestText kTestPauseTexts[] = {
    {1, "PAUSE_TOP", "Paused"},
    {1, "PAUSE_ITEM", "Set up the team"},
    {1, "PAUSE_ITEM", "Look at models"},
    {1, "PAUSE_ITEM", "Change settings"},
    {1, "PAUSE_ITEM", "Start again"},
    {1, "PAUSE_ITEM", "Give up"},
    {1, "PAUSE_ITEM", "Read a guide"},
    {1, "PAUSE_ITEM", "Quit to map"},
    {1, "PAUSE_ITEM", "Back to play"},
    {1, "PAUSE_RESTART", "Start again?"},
    {1, "PAUSE_RETIRE", "Give up?"},
    {1, "TRANS", "Change form"},
    {1, "TRANS_OFF", "Form back"},
    {1, "NONE_HAVE_ARMS_FONT", "No arms"},
    {8, "n00", "Slash"},
    {8, "n00", "Spin"},
    {8, "n00", "Dash"},
};
// The in-stage display's message texts (kind 1): the message line's
// "MESS" by message number (6 holds the "%s" its prefix fills), the
// remaining line's "ATO", its digits "NUM" by digit and "STAGENORM" of
// norm kind 0.
inline constexpr const char* kTestHudMessages[14] = {"A",  "B",  "C",  "D",  "E",  "AB", "%sCAB",
                                                     "AC", "AD", "AE", "BA", "BC", "BD", "BE"};
inline constexpr TestText kTestHudLineTexts[] = {
    {1, "ATO", "EDA"}, {1, "NUM", "0"}, {1, "NUM", "1"}, {1, "NUM", "2"},
    {1, "NUM", "3"},   {1, "NUM", "4"}, {1, "NUM", "5"}, {1, "NUM", "6"},
    {1, "NUM", "7"},   {1, "NUM", "8"}, {1, "NUM", "9"}, {1, "STAGENORM", "BAD"},
};
// Character 0's voice caption lines (kind 6, label "n00"), by line 0..27.
inline constexpr int kTestCaptionLines = 28;
std::string TestCaptionLine(int line);
// The in-stage pause menu's screen: its eight items (680 x 100, 120 apart
// from y 70 at x 572) and the continue prompt's "continue_yes" and
// "continue_no".
inline constexpr int kTestPauseScreen = 12;
inline constexpr int kTestPauseItems = 8;
inline constexpr const char* kTestPauseRects[kTestPauseItems] = {
    "pause_setup",  "pause_viewer", "pause_config", "pause_restart",
    "pause_abanon", "pause_tuto",   "pause_exit",   "pause_close"};
// The quest board's quests on place 0 beyond the two story quests.
struct TestBoardQuest {
  const char* name;
  int16_t board_number;
  const char* list_name;
  const char* short_text;
  const char* title;
  const char* long_text;
  const char* note_text;
  int16_t party;
  int16_t kind;
  bool cleared;
};
inline constexpr TestBoardQuest kTestBoardQuests[] = {
    {"qb_02", 3, "Wolf hunt", "Near", "Hunt wolves", "Beat them all", "Easy", 1, 0, false},
    {"qb_03", 4, "Lost ring", "Near", "Find a ring", "Beat them all", "Easy", 2, 0, false},
    {"qb_04", 5, "Old mine", "Near", "Clear the mine", "Beat them all", "Easy", 1, 0, true},
    {"q2_05", 6, "Duel", "Near", "Duel in town", "Beat them all", "Easy", 1, 1, false},
    {"qb_06", 7, "Bridge", "Near", "Guard the bridge", "Beat them all", "Easy", 1, 0, false},
    {"qb_07", 8, "Cave", "Near", "Into the cave", "Beat them all", "Easy", 1, 0, false},
};
inline constexpr const char* kTestBoardRewards[2] = {"QB_REWARD_A", "QB_REWARD_B"};
// The quest board's and the city news list's game texts (table 1).
// The world-map hub's help pairs (kind 1), its menu's help line by entry,
// its back-to-title question "TITLE_BACK_CONFIRM" (kind 1) and the place
// names "DUNGEON00".."DUNGEON10" (kind 3).
inline constexpr TestText kTestWorldTexts[] = {
    {1, "TITLE_BACK_CONFIRM", "CAB"},
    {1, "WORLD_TOP_HELP", "World map"},
    {1, "WORLD_MENU_HELP", "Take a quest"},
    {1, "WORLD_MENU_HELP", "Visit a city"},
    {1, "WORLD_MENU_HELP", "Set up the team"},
    {1, "WORLD_MENU_HELP", "Hear the music"},
    {1, "WORLD_MENU_HELP", "Read a guide"},
    {1, "WORLD_MENU_HELP", "Change settings"},
    {1, "WORLD_MENU_HELP", "Back to title"},
    {1, "DUNGEON_TOP_HELP", "Pick a quest"},
    {1, "DUNGEON_MENU_HELP", "Start it"},
    {1, "CITY_TOP_HELP", "Pick a city"},
    {1, "CITY_MENU_HELP", "Go there"},
    {1, "TUTORIAL_TOP_HELP", "Guides"},
    {1, "TUTORIAL_MENU_HELP", "Read it"},
    {3, "DUNGEON00", "Forest"},
    {3, "DUNGEON01", "Lake"},
    {3, "DUNGEON02", "Hills"},
    {3, "DUNGEON03", "Ruins"},
    {3, "DUNGEON04", "Desert"},
    {3, "DUNGEON05", "Harbor"},
    {3, "DUNGEON06", "Caves"},
    {3, "DUNGEON07", "Marsh"},
    {3, "DUNGEON08", "Peaks"},
    {3, "DUNGEON09", "Arena"},
    {3, "DUNGEON10", "Tower"},
};
inline constexpr TestText kTestBoardTexts[] = {
    {1, "QUEST_TEXT_U1", "Quests"},       {1, "QUEST_TEXT_D1", "Pick one"},  {1, "QUEST_TEXT_U3", "Team"},
    {1, "QUEST_TEXT_U3", "Lead"},         {1, "QUEST_TEXT_D3", "Who goes?"}, {1, "QUEST_TEXT_NUM", " left"},
    {1, "IRREGULAR_QUEST", "Rare quest"}, {1, "NEWS_HATENA", "???"},
};
// The rectangle table of TestPointerRects, as "menu/rect.cat" holds it.
std::vector<uint8_t> TestPointerRectTable();

// The scenario tables:
//   FLAG      "TEST_DEFAULT7" (int32, bank 2, default 7); "OpeningMovie"
//             (bit, bank 2, default 0, so the logo leads to the title);
//             "bgm001", "bgm002", "VSMode", "TowerMode", "Op_VSMode",
//             "Op_TowerMode" (bit, bank 2, all clear: versus and tower
//             are locked); "City_Id" and "Chara_Id" (int32, bank 0);
//             then in bank 1: the bits "adv100", "adv101", "adv200",
//             kTestTowerScene, kTestPackWeaponFlag,
//             "DUNGEON00".."DUNGEON10", and per quest its name and "Op_"
//             and its name.
//   EVENT     "adv100" (timing bit 0, played once, counted), "adv101"
//             (timing bit 0, once, counted, after "adv100" is ON) and
//             "adv200" (the city timing bit 6, priority 1, once, not
//             counted) and kTestTowerScene (timing bit 15, which no
//             story step asks for: the title plays it before the tower),
//             then kTestOpeningScene (found by name: a new game plays it
//             before the first visit to the hub). No story step asks for
//             timing bit 0, so "adv100" and "adv101" never play.
//   QUEST     "q1_00" (dungeon 0, board number 1), "floor00".."floor49"
//             (dungeon 10, board numbers 1..50), "colosseum00" (dungeon 9,
//             board number 1), "q1_01" (dungeon 0, board number 2: a story
//             quest on the first stage that is not the first mission);
//             each of kind 0 and rule 0, its name as its board text, all
//             ten characters marked but for "q1_00", which character 0
//             alone may take.
//   QUEST_EV  one row per quest, in the same order: "q1_00" (category 1,
//             counted, no conditions: open from the start), "floorNN"
//             (category 2, counted; "floor00" open from the start, every
//             other one once the floor before it is ON), "colosseum00"
//             (category 3, not counted; once "adv200" is ON), "q1_01"
//             (category 1, counted, open from the start).
//             Then the quest board's kTestBoardQuests (dungeon 0, category
//             4, not counted, open from the start, their texts and two
//             reward lines kTestBoardRewards; the cleared one's own flag
//             defaults to 1), and the city events' flags
//             "Op_adv507_nCC_EE" and "adv507_nCC_EE" (bit, bank 1, clear)
//             of characters 0..9 and events 0..2.
//             Then the test content pack's flags (bit, bank 2):
//             kTestPackFlagA and kTestPackFlagB; last the opening's flag
//             kTestOpeningScene (bit, bank 1, clear).
inline constexpr const char* kTestDefault7Flag = "TEST_DEFAULT7";
inline constexpr const char* kTestTowerScene = "adv506_00";
// A weapon that a content pack gives: applying the packs without that pack
// clears it.
inline constexpr const char* kTestPackWeaponFlag = "n00w3";
inline constexpr const char* kTestPackFlagA = "DLC_PACK_A";
inline constexpr const char* kTestPackFlagB = "DLC_PACK_B";
ScenarioPlan TestScenarioPlan();

// The story packs of scenario kind 0 (story_files.h): the script "adv000"
// (a message and the end; named apart from the events, so the other scenes
// the flows start find no script) and the opening's script
// kTestOpeningScene: hana (character 0, pose p0: the portrait package
// PortraitPath(0, 0) with its face) fades in at the centre, then one talk
// page per line of kTestOpeningLines by kTestOpeningSpeaker, the first
// voiced by kTestOpeningVoice (a cue of the "ADV_VOICE" banks, lip-synced
// on hana), then the end. CSV tables 0..2: the sample command table, the
// sample speakers with kTestOpeningSpeaker appended (lip-sync target
// character 0, name image 0) and the sample tests; one lip-sync entry
// "v000.env" (8000 per second, 4 samples).
inline constexpr const char* kTestOpeningScene = "adv000_1";
inline constexpr const char* kTestOpeningSpeaker = "ABE";
inline constexpr const char* kTestOpeningLines[] = {"A BAD DECADE", "A DEAD BEE"};
inline constexpr const char* kTestOpeningVoice = "v000";
ScenarioPackPlan TestStoryPackPlan();

// The stage package ("STAGE", entry 0; support/stage_layout_writer.h):
//   "FIELD"   a stage header (support/stage_header_writer.h) of field name
//             kTestStageFieldName and field number kTestStageFieldNumber,
//             with no layout bytes after it
//   "EVENT"   one record "Start" at kTestStageStart, no rotation, scale 1:
//             the lead starts there
//   "ENEMY"   a group "EnmSolo" per row of kTestEnemyDrops,
//             kTestEnemyAhead in front of the Start event, where the camera
//             looks after the intro (-z), the row's side along x from it
//             (kTestEnemyAside to either side, so that the lead, between
//             the camera and them, hides neither), its link of kind 6
//             (always): member "en01", count 1, level 1, scale 1 to 1, no
//             reinforcement, and the row's drop kind (the header's version,
//             kTestStageVersion, carries drops)
//   "OBJECT"  one field object "barrier" at kTestBarrierPosition, behind
//             the Start event (+z, away from the enemy), not turned: a
//             "Box" section of half length kTestBarrierHalfLength along x,
//             height kTestBarrierHeight and half width kTestBarrierHalfWidth
//             along z, and
//             an "EndOut" link of end kind 3 naming kTestEnemyName (it opens
//             once every group of that enemy is down); no "AppearOut": it
//             appears when play begins. Its model, texture and wall chunk
//             are in the act package.
inline constexpr const char* kTestStagePath = "stage/stage00.cat";
inline constexpr const char* kTestVersusStageKey = "COLOSSEUM";
inline constexpr const char* kTestBarrierName = "barrier";
inline constexpr std::array<float, 3> kTestBarrierPosition{300.0f, 0.0f, 0.0f};
inline constexpr float kTestBarrierHalfLength = 300.0f;
inline constexpr float kTestBarrierHalfWidth = 30.0f;
inline constexpr float kTestBarrierHeight = 300.0f;
inline constexpr uint32_t kTestBarrierColour = 0xFFC08040u;
inline constexpr float kTestEnemyAhead = 170.0f;
inline constexpr float kTestEnemyAside = 100.0f;
// en01's body radius (the level entry's 70 by default), for its broader
// figure.
inline constexpr int16_t kTestEnemyRadius = 90;
inline constexpr uint32_t kTestStageVersion = 101;
// The drop kinds of the spawn records: 0 one medal, 2 a key.
inline constexpr int32_t kTestDropMedal = 0;
inline constexpr int32_t kTestDropKey = 2;
struct TestEnemyDrop {
  const char* record;
  float side;  // along x from the Start event
  int32_t kind;
};
// Far enough apart that the two enemies do not push each other, near
// enough that the lead's one blow from the Start event reaches both.
inline constexpr TestEnemyDrop kTestEnemyDrops[] = {
    {"EnmSolo", -kTestEnemyAside, kTestDropMedal},
    {"EnmSoloKey", kTestEnemyAside, kTestDropKey},
};
inline constexpr const char* kTestStageFieldName = "test";
inline constexpr uint32_t kTestStageFieldNumber = 1;
inline constexpr std::array<float, 3> kTestStageStart{300.0f, 0.0f, -400.0f};
std::vector<uint8_t> TestStagePackage();

// The stage's enemy "en01" (not a character id), its files bound by the
// resource store from "CHARA" / "en01" / "MODEL" and "MOTION" / "cmn":
// "MODEL" one "BODY" model, the figure below in kTestEnemyColours;
// "MOTION_0" a motion set of one idle motion, the figure's,
// "CHARA_PARAM" of level 1 with 30 hit points, body radius
// kTestEnemyRadius and medal bounds 100 and
// 100 (its defeat scatters one medal), and an "AI" chunk of version 101 without entries (it stands and
// rests).
inline constexpr const char* kTestEnemyName = "en01";
struct CharaPackagePlan;
CharaPackagePlan TestEnemyPlan();

// The party's and the enemy's body model: a figure about 176 high, its
// feet at the model's origin, of seven boxes each skinned whole to its own
// bone (support/rmd_writer.h's BoxFigurePlan): hips on "ido" (the move
// bone, the root, 95 up), chest on "mune", head on "head", the arms
// hanging from kTestFigureArmBones (right, left), the legs from
// kTestFigureLegBones. Unlit: the head shows the character's head colour,
// the rest its body colour (the model's texture images 0 and 1). Their
// idle motion "BODY_IDLE" sways both arms out and back (about the
// shoulders' z axes, 0.3 at most) every 30 frames; the party's run (its
// start and loop, motion ids 7 and 8) plays "BODY_RUN", which swings the
// arms and legs forward and back every 30 frames. The colours differ from
// the ground's, the sky's, the barrier's and each other's by far more than
// a probe's tolerance.
inline constexpr const char* kTestFigureArmBones[2] = {"shoulder_R", "shoulder_L"};
inline constexpr const char* kTestFigureLegBones[2] = {"groin_R", "groin_L"};
struct TestFigureColours {
  uint32_t body;  // 0xAARRGGBB
  uint32_t head;
};
inline constexpr TestFigureColours kTestLeadColours{0xFF20C8E0u, 0xFFF0F0F0u};
inline constexpr TestFigureColours kTestEnemyColours{0xFF9030E0u, 0xFFF0E040u};
// The enemy's figure is broader: its boxes and joints spread in x by this.
inline constexpr float kTestEnemyBreadth = 1.4f;

// The party's character 0 ("n00"), its files bound from "CHARA" /
// "n00_hair00", "MOTION" / "cmn", "CHARACOS" / "n00_00" and "WEAPON" /
// "w_n00_00": the complete character of support/chara_package_writer.h,
// its "BODY" models (of "MODEL" and "COS") the figure below in
// kTestLeadColours, its body motions the figure's idle, run and swing;
// whose "ATTACK" is PlayableAttackPlan's, playing the swing (a third of a
// second, after which the lead moves again): a single press of button A on
// the ground lands one blow, through a sphere of radius 120 about the lead's
// middle, on each "en01" where it stands (kTestEnemyAhead ahead, a side
// of kTestEnemyDrops away), and that blow outweighs the enemy's 30 hit
// points.
CharaPackagePlan TestPartyPlan();

// The field package of that stage ("FIELD", kTestStageFieldName, "01";
// support/field_package_writer.h), at kTestFieldPath:
//   "test_N"  the ground: a flat square at height 0 from -kTestFieldHalf
//             to +kTestFieldHalf in x and z, facing up, with a plain
//             texture of kTestFieldGroundColour
//   "sky_B"   a background model: an upright square of kTestFieldSkyColour
//             at z = kTestFieldSkyDistance, kTestFieldSkyHalf from its
//             centre to a side
//   "test_W"  four walls 500 high around the square, facing in
//   "test_G"  the square as ground polygons
//   "test_I"  a ground grid over the square at height 0 (cells of 250)
//   "maptex"  the mini map's picture: kTestMapPictureSize square in
//             quadrants of kTestMapQuadrants (support/mini_map_writer.h)
//   "mapbin"  its record: origin (-1000, -1000), end (1000, 1000), scale 1
inline constexpr const char* kTestFieldPath = "field/test01.cat";
inline constexpr float kTestFieldHalf = 2000.0f;
inline constexpr uint32_t kTestFieldGroundColour = 0xFF00C000u;
inline constexpr uint32_t kTestFieldSkyColour = 0xFF4080C0u;
inline constexpr float kTestFieldSkyDistance = 30000.0f;
inline constexpr float kTestFieldSkyHalf = 40000.0f;
std::vector<uint8_t> TestFieldPackage();

// The common item package ("ITEM", "ITEM_COMMON"; written by the field
// package writer), at kTestItemPath: the four item models, each an upright
// square of kTestItemHalf from its centre to a side, facing +z, of one
// plain colour, skinned whole to its one bone kTestItemBone; and for each
// model a motion of its name (TestItemSpinPlan) that turns the bone once
// about the vertical axis in kTestItemSpinFrames frames, looping.
inline constexpr const char* kTestItemPath = "item/common.cat";
inline constexpr float kTestItemHalf = 20.0f;
inline constexpr const char* kTestItemBone = "j_item";
inline constexpr int kTestItemSpinFrames = 60;
struct MotionPlan;
MotionPlan TestItemSpinPlan();
struct TestItemModel {
  const char* name;
  uint32_t colour;
};
inline constexpr TestItemModel kTestItemModels[] = {
    {"ITEM_MEDAL", 0xFFE0C020u},
    {"ITEM_RIPO", 0xFF20E040u},
    {"ITEM_KEY", 0xFF2040E0u},
    {"ITEM_KEY_A", 0xFFE040E0u},
};
std::vector<uint8_t> TestItemPackage();

inline constexpr const char* kTestHudPath = "ui/action.cat";
inline constexpr const char* kTestHudPortraitPath = "ui/hud_n00.tex";
inline constexpr const char* kTestHudSecondPortraitPath = "ui/hud_g00.tex";
// "UI" "ACT_RESULT": the result screen's package (BuildResultPackage of
// support/result_screen_writer.h), then its digit texture "num", the
// banner "banner00" and the pair-rank picture "cha00" of character 0.
inline constexpr const char* kTestResultPath = "ui/act_result.cat";
inline constexpr const char* kTestResultDigitsPath = "ui/result_num.tex";
inline constexpr const char* kTestResultBannerPath = "ui/result_banner00.tex";
inline constexpr const char* kTestResultCharaPath = "ui/result_cha00.tex";

// "EFFECT" "act" (effect/act.cat): the stage intro's effect and the clear
// effect, each an effect of one second, two instances each. The clear
// effect is one looping FxQuadA emitter. The intro's effect holds one
// emitter of every particle kind, kTestIntroEmitters, each bursting its
// particles at the effect's start (the trail one a second long), drawn
// whatever lies in front of them, opaque, of its own plain colour, at its
// own place: units from the Start event along x, up and along z, so that
// the camera behind the lead at the end of the intro sees them in a row
// beside and above the lead and en01 (none within 55 units of the lead's
// upright axis below a height of 175). Its FxQuadA's quads are squares of
// half size kTestIntroEffectHalfSize of the plain texture
// kTestIntroEffectTexture (RGBA kTestIntroEffectColour); the other
// emitters' particles are about kTestIntroParticleHalfSize to each side.
inline constexpr int kTestIntroEffect = 72;
inline constexpr const char* kTestIntroEffectTexture = "act_flash";
inline constexpr std::array<uint8_t, 4> kTestIntroEffectColour = {255, 0, 255, 255};
inline constexpr float kTestIntroEffectHalfSize = 40.0f;
inline constexpr float kTestIntroParticleHalfSize = 25.0f;
inline constexpr int kTestClearEffect = 76;
struct TestIntroEmitter {
  const char* name;
  uint32_t type;  // the effect record's type
  const char* what;
  std::array<float, 3> place;  // from the Start event
  std::array<uint8_t, 3> colour;
};
// clang-format off
inline constexpr std::array<TestIntroEmitter, 14> kTestIntroEmitters = {{
    {"quad_a", 3, "FxQuadA, facing the camera", {0, 215, 0}, {255, 0, 255}},
    {"quad_b0", 2, "FxQuadB in the camera's plane, turned 45 degrees", {-210, 235, 0}, {255, 0, 0}},
    {"quad_b1", 2, "FxQuadB turned about three axes", {-145, 235, 0}, {255, 128, 0}},
    {"quad_b2_draw", 2, "FxQuadB facing the draw position", {-210, 180, 0}, {255, 255, 0}},
    {"quad_b2_camera", 2, "FxQuadB facing the camera's position", {-145, 180, 0}, {128, 255, 128}},
    {"quad_b3", 2, "FxQuadB turned to the camera about its own y", {-80, 180, 0}, {0, 160, 160}},
    {"quad_b4", 2, "FxQuadB along its travel (+x)", {-225, 110, 0}, {0, 255, 255}},
    {"quad_b5", 2, "FxQuadB along its travel, turned to the camera", {-160, 110, 0}, {0, 128, 255}},
    {"trail", 7, "FxTrail rising two units a tick from its place", {-80, 90, 0}, {0, 0, 255}},
    {"point", 4, "FxPoint", {80, 110, 0}, {128, 0, 255}},
    {"model", 6, "FxModel particle of the square model kTestIntroModel", {145, 110, 0}, {255, 0, 128}},
    {"gpu", 5, "FxMesh: particles simulated on the device", {210, 110, 0}, {255, 255, 255}},
    // An FxQuadA with one force field of each type (9 to 15) under it.
    {"fields", 3, "FxQuadA under the force fields", {80, 180, 0}, {160, 96, 0}},
    // The group "group" (type 0) and the FxQuadA under it.
    {"group", 0, "FxQuadA in a group", {145, 180, 0}, {255, 160, 160}},
}};
// clang-format on
inline constexpr const char* kTestIntroModel = "fx_square";
// The pack with every intro emitter but the one named (none: all of them);
// an unknown name gives an empty pack.
std::vector<uint8_t> TestStageEffectPack(const std::string& without_emitter = "");
// Writes the folder's effect pack without that emitter; false with the
// reason for a name kTestIntroEmitters does not hold.
bool WriteTestStageEffects(const std::string& dir, const std::string& without_emitter, std::string* error);

// "EFFECT" "n00" "MODELEFFECT" "n00" (effect/n00_model.cat): the model
// effects of the party's character 0 (support/model_effect_writer.h): one
// world-pass model, the skinned box "n00_ring", whose motions "n00_ring_0"
// and "n00_ring_1" of 20 frames answer kTestModelEffectId and the id after.
inline constexpr const char* kTestModelEffectPath = "effect/n00_model.cat";
inline constexpr int kTestModelEffectId = 10;
std::vector<uint8_t> TestModelEffectFile();

struct TestSoundBank {
  const char* name;
  std::vector<std::string> cues;
  uint16_t category;
  bool looping;  // the tone loops for ever; else it plays once
  float hertz;
  uint32_t samples;  // of the tone at 22050 Hz
};
struct TestLogoPicture {
  uint32_t id;
  int width, height;
  uint32_t rgb;
  const char* path;
};
inline constexpr TestLogoPicture kTestLogoPictures[] = {{0, 1024, 512, 0xD04020, "logo/logo00.tex"},
                                                        {1, 256, 128, 0x2060C0, "logo/logo01.tex"}};
inline constexpr float kTestLogoPictureSeconds = 1.0f;
inline constexpr uint32_t kTestLogoMovieId = 2;
inline constexpr const char* kTestLogoMoviePath = "logo/logo02.mkv";
inline const std::vector<uint32_t> kTestLogoMovieColours(25, 0x30A030);
std::vector<LogoStepPlan> TestLogoSteps();
MoviePlan TestLogoMovie();

// "BGM" (music, looping: "001_Title", "002_WorldMap" and the versus
// jingles), "SYSTEM" (effects,
// once: the interface sounds), "SYS_VOICE" and "SYS_VOICEen" (voice, once:
// "sys_v000", "sys_v001"), the action banks "ACTSE" and "ACTSEen", and the
// story scenes' voice banks "ADV_VOICE" and "ADV_VOICEen" (voice, once:
// kTestOpeningVoice). Each cue has a tone of its own: the bank's pitch
// (440, 880, 660, 550 and 770 Hz) for its first cue, kTestCueHertzStep
// more for each next one (TestCueHertz).
const std::vector<TestSoundBank>& TestSoundBanks();
inline constexpr float kTestCueHertzStep = 60.0f;
float TestCueHertz(const TestSoundBank& bank, size_t cue);

// ------------------------------------------------------------ save slots

// The detail text of the slot files WriteTestSaveSlot writes, which the
// save and load window's detail frame shows.
inline constexpr const char* kTestSlotDetail = "Forest, level 1";
// Writes slot n (1..50) as the save and load window shows it as "FILE NN":
// "savedata/zov_storyNN.dat" under the user data folder `user_folder`
// (made when absent), a whole save file of an empty game block (block
// version 100) with detail kTestSlotDetail and the writer's date. False,
// with *error (when given) saying why, for n outside 1..50 or a failed
// write.
bool WriteTestSaveSlot(const std::string& user_folder, int n, std::string* error);

}  // namespace qv::test
