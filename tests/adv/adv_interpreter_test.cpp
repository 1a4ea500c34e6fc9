// The story command interpreter over scripts of the sample command table:
// runs and their guards, the commands' mailboxes, requests, queues, sound
// slots and flags, the colour tags, conditional blocks, script levels and
// the seek pass.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "assets/csv_table.h"
#include "game/progress/flag_store.h"
#include "graphics/screen/screen_fade.h"
#include "platform/core/achievement_store.h"
#include "support/scenario_rig.h"
#include "support/story_files.h"
#include "support/temp_folder.h"
#include "system/achievements.h"
#include "system/memory/memory.h"
#include "system/random.h"

namespace {

using qv::test::Utf8ToCp932;

// Colour tag bytes: 0x07 'c' and the digits, 0x07 'r'.
std::string Tag(const std::string& digits) {
  // The literal is split after \x07 because a hex escape takes every hex digit that follows it,
  // and c is one. Written in one piece, the compiler would read \x07c as a single character.
  return "\x07"
         "c" +
         digits;
}
// The letter r is no hex digit, so here the escape ends by itself and the literal can stay whole.
const std::string kReset = "\x07r";

// The first number sets the flags apart: FLAG_BYTE must wrap at eight bits and FLAG_NUM must hold
// INT_MIN, as the flag cases below expect. The row adv001 is the flag that jumping to or calling
// that scene sets to 1; adv000 has no such row.
std::vector<qv::test::FlagRowPlan> Flags() {
  return {{0, 1, "FLAG_BIT"},  {1, 1, "FLAG_TWO"},    {2, 1, "FLAG_NUM"}, {3, 1, "FLAG_SHORT"},
          {4, 1, "FLAG_BYTE"}, {0, 1, "Action_Flag"}, {0, 1, "Ending"},   {0, 1, "adv001"}};
}

// The order of the events matters: SeekTest expects read_row 0 for adv000 and 1 for adv001, which
// are their positions in this list.
qv::test::ScenarioPlan Scenario() {
  qv::test::ScenarioPlan plan;
  plan.flags = Flags();
  for (const char* name : {"adv000", "adv001"}) {
    qv::test::EventRowPlan event;
    event.name = name;
    plan.events.push_back(event);
  }
  return plan;
}

// Fixture that gives each test a player with its command and name tables bound and an empty script
// level. Tests write a script with Load, let it run with RunCommands or Run, and then read the
// player's public fields. The name tables are small enough that expected rows and values can be
// counted from SetUp.
class InterpreterTest : public ::testing::Test {
 protected:
  // Called once per suite, so BlockTest and SeekTest, which inherit it, call it again in the same
  // process. InitMemoryArena has to answer true on those later calls too.
  static void SetUpTestSuite() { ASSERT_TRUE(InitMemoryArena()); }

  // The reset has to come before the bindings, since it sets the player's table pointers back to
  // null. The buffer for parsed scripts is handed over before the first Load parses into it.
  void SetUp() override {
    player_ = std::make_unique<AdvPlayer>();
    player_->ResetInterpreter();
    player_->InitScriptBuffer(block_.data());
    Bind(0, qv::test::WriteCommandTable(qv::test::SampleCommandPlan()));
    // Speakers: key, lip-sync targets, row id, achievement name.
    Bind(1, qv::test::WriteCsvRows({{"花子", "0", "1", "7", ""},
                                    {"太郎", "2", "3", "8", ""},
                                    {"勲章持ち", "4", "5", "9", "勲章"}}));
    Bind(2, qv::test::WriteCsvRows(qv::test::SampleTestRows()));
    // Characters: 次郎's own table is not bound, 三郎's number is out of
    // range, 遠い has an id above 20.
    std::vector<std::vector<std::string>> characters = {
        {"花子", "0"}, {"太郎", "1"}, {"次郎", "5"}, {"三郎", "30"}};
    // (Appended: GCC 12's optimiser warns wrongly about a literal + a
    // temporary string.)
    while (characters.size() < 21)
      characters.push_back({std::string("x").append(std::to_string(characters.size())), "0"});
    // Four named rows and the fillers x4 to x20 make rows 0 to 20, so this one becomes row 21. A
    // character's id is its row, which puts this name just past the limit of 20.
    characters.push_back({"遠い", "0"});
    // The second column picks the character's own table, counted from 16: 花子 has 0 and uses table
    // 16, 太郎 has 1 and uses table 17. 次郎 has 5, which would be table 21, and nothing binds that.
    Bind(3, qv::test::WriteCsvRows(characters));
    // Crowd picture names and their numbers. Requests carry the number of the second column and
    // not the row, so 群B shows up as 9 in the checks.
    Bind(4, qv::test::WriteCsvRows({{"群A", "4"}, {"群B", "9"}}));
    Bind(6, qv::test::WriteCsvRows({{"生放送"}}));
    Bind(7, qv::test::WriteCsvRows({{"夜"}}));
    Bind(8, qv::test::WriteCsvRows({{"教室", "12"}, {"廊下", "13"}}));
    Bind(9, qv::test::WriteCsvRows({{"駅"}, {"学校"}}));
    // Colours as one decimal number, red in the high byte: 8421631 is 0x8080ff, so 空 has red 128,
    // green 128 and blue 255.
    Bind(10, qv::test::WriteCsvRows({{"黒", "0"}, {"空", "8421631"}}));
    // Text colours for the tags: 16711680 is 0xff0000 and becomes the digits ff0000ff, with a full
    // alpha added. The names of 31 and 32 bytes stand on both sides of the longest name a tag can
    // look up.
    Bind(11, qv::test::WriteCsvRows({{"白", "16777215"},
                                     {"赤", "16711680"},
                                     {std::string(31, 'y'), "255"},
                                     {std::string(32, 'z'), "65280"}}));
    // Screen positions by row: left is 0, centre 1 and right 2. The next table does the same for
    // depth, with front as 0 and back as 1.
    Bind(12, qv::test::WriteCsvRows({{"左"}, {"中"}, {"右"}}));
    Bind(13, qv::test::WriteCsvRows({{"前"}, {"奥"}}));
    Bind(15, qv::test::WriteCsvRows({{"汗", "3"}, {"怒", "7"}}));
    // Character 0: expressions, poses, then the clips of each pose.
    Bind(16, qv::test::WriteCsvRows({{"普通", "立ち", "歩く", "走る"}, {"笑顔", "座り", "跳ぶ", "転ぶ"}}));
    // In a character's table column 0 holds expressions, column 1 poses, and column 2 + p the
    // clips of pose p. For character 0, 転ぶ is in column 3, row 1, so it is clip 1 of pose 1 (座り).
    // Character 1 has a single pose with a single clip.
    Bind(17, qv::test::WriteCsvRows({{"普通", "立ち", "振る"}}));
  }
  // Runs before the members are destroyed, so the script buffer, the tables and the texts still
  // exist while the player lets go of them.
  void TearDown() override { player_->ReleaseInterpreter(); }

  // The text is stored before it is parsed, and Parse gets the stored bytes. texts_ is a deque
  // because push_back leaves its existing elements where they are; in a growing vector, short
  // strings would move and pointers into them would dangle. Binding an index again parses into the
  // same table object.
  void Bind(int index, const std::string& text) {
    texts_.push_back(text);
    csv_[index].Parse(texts_.back().data(), static_cast<int32_t>(texts_.back().size()));
    player_->tables[index] = &csv_[index];
  }
  // The lines (UTF-8) between BEGIN and END, parsed into level 0.
  void Load(const std::vector<std::string>& lines) {
    // Load checks with ASSERT, which only leaves this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. It closes the open levels and resets the blocks of level 0, but
    // leaves the wait counter, the fade and the requests alone; some tests build on what an
    // earlier script left there.
    std::string body = "{開始}\n";
    for (const std::string& l : lines) body += l + "\n";
    texts_.push_back(Utf8ToCp932(body + "{終了}\n"));
    AdvPlayer& p = *player_;
    while (p.current_level >= 0) p.ReturnFromScript();
    // Level 0 is opened by hand. Cursor -1 means that no line has been read, so the first command
    // read is number 0.
    p.current_level = 0;
    p.levels[0].cursor = -1;
    p.ResetBlocks(0);
    p.ParseScript(texts_.back().data(), static_cast<int32_t>(texts_.back().size()));
    ASSERT_EQ(p.script.ErrorCode(), 0) << body;
    // One command per line is required, so that the cursor values in the tests can be read as
    // indexes into the lines given to Load.
    ASSERT_EQ(p.script.GetCommandCount(p.levels[0].slot), static_cast<int32_t>(lines.size())) << body;
  }
  // Index of the last command taken at level 0, or -1 before the first. A command that has to wait
  // is given back, so the cursor then stands on the line before it.
  int32_t Cursor() const { return player_->levels[0].cursor; }
  // The run as the frame update calls it after it released a wait.
  void Run() {
    // A counter of -1 means no wait. Screen commands leave it at 0, which still counts as a wait,
    // so two runs in a row need this release between them.
    player_->wait_counter = -1;
    player_->RunCommands();
  }

  // Declared first, so the flags and events are installed before the other members are built and
  // are removed after them.
  const qv::test::InstalledScenario scenario_{Scenario()};
  // Room for all script slots at once: each needs its ScriptSlot record and kSlotBytes of storage.
  std::vector<char> block_ = std::vector<char>(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes));
  std::deque<std::string> texts_;
  CCsvTable csv_[kAdvBoundTables];
  // Declared last and so destroyed first, while the tables, texts and buffer it points to are
  // still alive.
  std::unique_ptr<AdvPlayer> player_;
};

// --- a scene's run ---

// A small scene as the frame update runs it: the message mailboxes, the
// wait, the branch on a flag either way, the music request, the flag and
// the second message.
TEST_F(InterpreterTest, ASceneRunsLineByLine) {
  // Both values of the flag go through the same player: 1 takes the first branch and plays 曲A, 0
  // takes the empty condition, which acts as the else, and plays 曲B.
  for (const int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    SetFlagValue("FLAG_BIT", flag);
    SetFlagValue("FLAG_NUM", 0);
    AdvPlayer& p = *player_;
    // Without this the second pass would still find 曲A in music slot 0, and 曲B could not be
    // expected there.
    for (AdvSoundSlot& s : p.music) s.Clear();
    ASSERT_NO_FATAL_FAILURE(Load({
        "{台詞：花子：ハナコ：<c赤>やあ</c>です：v001：5}",
        "{待機：10}",
        "{選択：}",
        "{場合：FLAG_BIT：ON}",
        "{音楽：曲A：PLAY}",
        "{場合：}",
        "{音楽：曲B：PLAY}",
        "{選択終}",
        "{旗設定：FLAG_NUM：42}",
        "{台詞：太郎：タロウ：二つ目：v002：6}",
    }));
    p.RunCommands();
    ASSERT_TRUE(p.requests.message.pending);
    // The expected text is in control bytes: 10 for the colour tag, 4 for やあ, 2 for the reset and
    // 4 for です. GetMessageText reports these 20 bytes as the length, tags included and without the
    // terminator.
    const std::string text = Tag("ff0000ff") + Utf8ToCp932("やあ") + kReset + Utf8ToCp932("です");
    int32_t length = -1;
    EXPECT_EQ(std::string(p.GetMessageText(&length)), text);
    EXPECT_EQ(length, static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::string(p.GetSpeakerName()), Utf8ToCp932("ハナコ"));
    EXPECT_STREQ(p.requests.message.voice, "v001");
    EXPECT_EQ(p.requests.message.number, 5);
    // The lip-sync targets 0 and 1 and the row id 7 come from the speaker row found by the key 花子.
    // The name shown, ハナコ, is a separate field of the command.
    EXPECT_EQ(p.requests.message.targets[0], 0);
    EXPECT_EQ(p.requests.message.targets[1], 1);
    EXPECT_EQ(p.requests.message.row, 7);
    EXPECT_FLOAT_EQ(p.requests.message.colour[0], 1.0f);
    EXPECT_EQ(Cursor(), 0);

    p.RunCommands();
    EXPECT_FALSE(p.requests.message.pending) << "a message stands for the run that made it";
    ASSERT_EQ(p.wait_counter, 10);
    // The counter starts at 10 and the tenth tick takes it to -1, so the script is held for
    // exactly ten runs. The runs in between must not move the cursor.
    for (int i = 0; i < 10; ++i) {
      p.RunCommands();
      EXPECT_EQ(Cursor(), 1) << "held at tick " << i;
      p.TickWait();
    }
    EXPECT_EQ(p.wait_counter, -1);

    // One run reads everything from the opening of the block to the second message, because flag,
    // music and block commands do not end a run. A message does.
    p.RunCommands();
    EXPECT_EQ(std::string(p.music[0].name), Utf8ToCp932(flag != 0 ? "曲A" : "曲B"));
    EXPECT_EQ(p.music[0].action, 0);
    EXPECT_TRUE(p.music[0].pending);
    EXPECT_EQ(p.music[0].handle, -1);
    // A music slot starts with count 0, whereas an effect slot without a given count has 1.
    EXPECT_EQ(p.music[0].count, 0);
    EXPECT_STREQ(p.music[1].name, "") << "the other branch is passed over";
    EXPECT_EQ(GetFlagValue("FLAG_NUM"), 42);
    EXPECT_EQ(p.block_depth, -1);
    ASSERT_TRUE(p.requests.message.pending);
    EXPECT_EQ(std::string(p.requests.message.text), Utf8ToCp932("二つ目"));
    EXPECT_EQ(std::string(p.requests.message.speaker), Utf8ToCp932("タロウ"));
    EXPECT_EQ(p.requests.message.number, 6);
    EXPECT_EQ(p.requests.message.targets[0], 2);
    EXPECT_EQ(p.requests.message.row, 8);

    // The message was the last line, but it ended the run before the end of the script was
    // noticed. Only the next run finds nothing left and closes the level.
    EXPECT_FALSE(p.IsScriptEnded());
    p.RunCommands();
    EXPECT_TRUE(p.IsScriptEnded()) << "the level closes past the last line";
    EXPECT_EQ(p.current_level, -1);
  }
}

// Where a run stops and which line the next one reads.
TEST_F(InterpreterTest, RunsEndWhereACommandWaits) {
  AdvPlayer& p = *player_;
  // A message, then a wait: the wait is read by the next run.
  ASSERT_NO_FATAL_FAILURE(Load({"{台詞：花子：ハナコ：一：：1}", "{待機：3}"}));
  p.RunCommands();
  EXPECT_TRUE(p.requests.message.pending);
  // A message ends its run without touching the wait counter; a background, by contrast, sets it
  // to 0.
  EXPECT_EQ(p.wait_counter, -1);
  Run();
  EXPECT_EQ(p.wait_counter, 3);

  // Two backgrounds: the second replaces the request in the next run.
  ASSERT_NO_FATAL_FAILURE(Load({"{背景：教室}", "{背景：廊下}"}));
  Run();
  EXPECT_TRUE(p.requests.background.pending);
  EXPECT_EQ(p.requests.background.kind, 0);
  EXPECT_EQ(p.requests.background.row, 12);
  // The 0 makes the script wait until the frame update has dealt with the request. Run clears it,
  // and only then is the second background read.
  EXPECT_EQ(p.wait_counter, 0);
  Run();
  EXPECT_TRUE(p.requests.background.pending);
  EXPECT_EQ(p.requests.background.row, 13);

  // A fade second in a run waits for the frame update and runs first in
  // the next.
  ASSERT_NO_FATAL_FAILURE(Load({"{揺れ：10：横}", "{暗転：20}"}));
  Run();
  EXPECT_TRUE(p.requests.shake.pending);
  EXPECT_EQ(p.wait_counter, 0);
  EXPECT_EQ(Cursor(), 0) << "rewound to the line before the fade";
  EXPECT_TRUE(p.script_fade.IsIdle());
  Run();
  EXPECT_TRUE(p.script_fade.IsFadingOut());
  // While the fade runs, a screen command waits even when first.
  ASSERT_NO_FATAL_FAILURE(Load({"{背景：教室}"}));
  // The fade out started by the previous script is still running, because Load does not reset it.
  // The background command therefore gives its line back and the cursor returns to -1.
  Run();
  EXPECT_FALSE(p.requests.background.pending);
  EXPECT_EQ(Cursor(), -1);
  EXPECT_EQ(p.wait_counter, 0);
  // Ends the fade by hand, so that it cannot hold up the script that follows.
  p.script_fade.Reset();

  // Past the last line after another command: read again next run, which
  // closes the level.
  ASSERT_NO_FATAL_FAILURE(Load({"{揺れ：1：縦}"}));
  Run();
  EXPECT_FALSE(p.IsScriptEnded());
  EXPECT_EQ(p.current_level, 0);
  EXPECT_EQ(Cursor(), 0);
  Run();
  EXPECT_TRUE(p.IsScriptEnded());
  EXPECT_EQ(p.current_level, -1);
}

// --- commands ---

struct CommandCase {
  // One row of the command test. before may be null; if set, it is called after the script is
  // loaded and just ahead of the run, so it can prepare flags or slots. check then looks at the
  // player after a single run.
  const char* what;
  std::vector<std::string> lines;
  std::function<void(AdvPlayer&)> before;
  std::function<void(AdvPlayer&)> check;
};

// The three close requests: place name, talk window, all.
void ExpectCloses(const AdvPlayer& p, bool place, bool talk, bool all) {
  EXPECT_EQ(p.requests.close_place_name, place);
  EXPECT_EQ(p.requests.close_talk, talk);
  EXPECT_EQ(p.requests.close_all, all);
}

// Each case loads a few lines into a reset interpreter, does one run and checks the result. A
// request from a second line therefore also shows that the first line did not end the run.
TEST_F(InterpreterTest, CommandsFillTheirMailboxes) {
  const CommandCase cases[] = {
      {"zoom with an empty scale",
       {"{拡大：：30}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.zoom.pending);
         EXPECT_EQ(p.requests.zoom.code, 7);
         // An empty scale arrives as -0.01, neither as 0 nor as a scale of 1, so whoever reads the
         // request can tell that none was given.
         EXPECT_FLOAT_EQ(p.requests.zoom.scale, -0.01f);
         EXPECT_EQ(p.requests.zoom.frames, 30);
       }},
      {"zoom back, negative duration",
       {"{縮小：-4}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_EQ(p.requests.zoom.code, 8);
         // Negative durations are raised to 0.
         EXPECT_EQ(p.requests.zoom.frames, 0);
       }},
      {"shake horizontal",
       {"{揺れ：9：横}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_EQ(p.requests.shake.kind, 1);
         EXPECT_EQ(p.requests.shake.frames, 9);
       }},
      {"shake vertical",
       {"{揺れ：9：縦}"},
       nullptr,
       [](AdvPlayer& p) { EXPECT_EQ(p.requests.shake.kind, 0); }},
      {"shake random", {"{揺れ：9}"}, nullptr, [](AdvPlayer& p) { EXPECT_EQ(p.requests.shake.kind, 2); }},
      {"divide by 0",
       {"{旗計算：FLAG_NUM：/：0}"},
       [](AdvPlayer&) { SetFlagValue("FLAG_NUM", 10); },
       [](AdvPlayer&) { EXPECT_EQ(GetFlagValue("FLAG_NUM"), 10); }},
      {"add to a bit flag",
       {"{旗計算：FLAG_BIT：+：1}"},
       [](AdvPlayer&) { SetFlagValue("FLAG_BIT", 0); },
       [](AdvPlayer&) { EXPECT_EQ(GetFlagValue("FLAG_BIT"), 0); }},
      {"assign to a bit flag",
       {"{旗計算：FLAG_BIT：=：1}"},
       [](AdvPlayer&) { SetFlagValue("FLAG_BIT", 0); },
       [](AdvPlayer&) { EXPECT_EQ(GetFlagValue("FLAG_BIT"), 1); }},
      {"flag operand",
       {"{旗計算：FLAG_NUM：*：FLAG_SHORT}", "{旗計算：FLAG_NUM：-：1}"},
       [](AdvPlayer&) {
         // The third field may name a flag as well as hold a number: 6 * -7 is -42, and the second
         // line takes it to -43.
         SetFlagValue("FLAG_NUM", 6);
         SetFlagValue("FLAG_SHORT", -7);
       },
       [](AdvPlayer&) { EXPECT_EQ(GetFlagValue("FLAG_NUM"), -43); }},
      {"smallest value divided by -1",
       {"{旗計算：FLAG_NUM：/：-1}", "{旗計算：FLAG_BYTE：+：200}"},
       [](AdvPlayer&) {
         // INT_MIN / -1 has no int result and is undefined in C++, so the flag has to keep its
         // value here. The byte flag shows the wrap on storing: 100 + 200 is 300, and 300 - 256
         // leaves 44.
         SetFlagValue("FLAG_NUM", INT_MIN);
         SetFlagValue("FLAG_BYTE", 100);
       },
       [](AdvPlayer&) {
         EXPECT_EQ(GetFlagValue("FLAG_NUM"), INT_MIN);
         EXPECT_EQ(GetFlagValue("FLAG_BYTE"), 44);
       }},
      {"unlock a two-bit flag",
       {"{旗設定：FLAG_TWO：UNLOCK}"},
       [](AdvPlayer&) { SetFlagValue("FLAG_TWO", 0); },
       [](AdvPlayer&) { EXPECT_EQ(GetFlagValue("FLAG_TWO"), 1); }},
      {"lock a two-bit flag",
       {"{旗設定：FLAG_TWO：LOCK}"},
       [](AdvPlayer&) { SetFlagValue("FLAG_TWO", 1); },
       [](AdvPlayer&) { EXPECT_EQ(GetFlagValue("FLAG_TWO"), 0); }},
      {"set flags by word and number",
       {"{旗設定：FLAG_BIT：ON}", "{旗設定：FLAG_NUM：abc}", "{旗設定：FLAG_SHORT：-12}"},
       nullptr,
       [](AdvPlayer&) {
         EXPECT_EQ(GetFlagValue("FLAG_BIT"), 1);
         // A word that is neither a number nor a known setting is stored as -1 and does not leave
         // the flag unchanged.
         EXPECT_EQ(GetFlagValue("FLAG_NUM"), -1);
         EXPECT_EQ(GetFlagValue("FLAG_SHORT"), -12);
       }},
      {"clear action flag is off after a reset",
       {"{行動消}", "{物語終}"},
       [](AdvPlayer&) { SetFlagValue("Action_Flag", 1); },
       [](AdvPlayer& p) {
         // The flag keeps its 1 because this command is switched off by the reset. A switched-off
         // command does not count as one that has run, so the story end behind it is still first
         // in its run and is carried out.
         EXPECT_EQ(GetFlagValue("Action_Flag"), 1);
         EXPECT_TRUE(p.IsScriptEnded()) << "the next command ran first";
       }},
      {"ending",
       {"{結末}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.ending);
         EXPECT_EQ(GetFlagValue("Ending"), 1);
       }},
      {"ending second waits",
       {"{名前：OFF}", "{結末}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_FALSE(p.requests.ending);
         EXPECT_EQ(p.requests.name_display, 0);
         EXPECT_EQ(p.levels[0].cursor, 0);
         EXPECT_EQ(p.wait_counter, -1) << "a turn guard sets no wait";
       }},
      {"place name",
       {"{場所：：北の駅：学校}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.place.pending);
         EXPECT_EQ(std::string(p.requests.place.text), Utf8ToCp932("北の駅"));
         // The icon is the row of 学校 in table 9. The text is shown as written and need not be in
         // any table.
         EXPECT_EQ(p.requests.place.icon, 1);
       }},
      {"colour background",
       {"{背景：空}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.background.pending);
         // 空 is not among the background pictures and is found in the colour table instead. Kind 1
         // marks this, and row is then the row of the colour, 1, where a picture gives its number
         // from the second column.
         EXPECT_EQ(p.requests.background.kind, 1);
         EXPECT_EQ(p.requests.background.row, 1);
         EXPECT_FLOAT_EQ(p.requests.background.colour[0], 128.0f / 255.0f);
         EXPECT_FLOAT_EQ(p.requests.background.colour[2], 1.0f);
       }},
      {"unknown background",
       {"{背景：海}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_FALSE(p.requests.background.pending);
         // A name found in neither table makes no request, yet the command still ends the run with
         // a wait of 0. The unknown variant in the next case does not.
         EXPECT_EQ(p.wait_counter, 0);
       }},
      {"unknown variant goes on",
       {"{背景変：朝}", "{揺れ：1}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_FALSE(p.requests.background.pending);
         EXPECT_TRUE(p.requests.shake.pending);
       }},
      {"chapter card",
       {"{章：3}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.chapter.pending);
         // Scripts count chapters from 1, the request from 0.
         EXPECT_EQ(p.requests.chapter.index, 2);
       }},
      {"live banner",
       {"{速報：生放送}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.banner.pending);
         EXPECT_EQ(p.requests.banner.code, 37);
         EXPECT_EQ(p.requests.banner.row, 0);
       }},
      {"unknown live banner goes on",
       {"{速報：無い}", "{揺れ：1}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_FALSE(p.requests.banner.pending);
         EXPECT_TRUE(p.requests.shake.pending);
       }},
      {"next scene with one name",
       {"{次場面：adv009}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.next_scene);
         EXPECT_STREQ(p.scene_name, "adv009");
       }},
      {"a ninth effect finds no slot",
       {"{効果音：九：PLAY}"},
       [](AdvPlayer& p) {
         // A name in a slot marks it as taken. With all slots named and none of them called 九, the
         // new effect has nowhere to go and is dropped, with no change to the others.
         for (int i = 0; i < kAdvEffectSlots; ++i)
           std::snprintf(p.effects[i].name, kAdvShortNameBytes, "se%d", i);
       },
       [](AdvPlayer& p) {
         for (int i = 0; i < kAdvEffectSlots; ++i) {
           EXPECT_EQ(std::string(p.effects[i].name), "se" + std::to_string(i));
           EXPECT_FALSE(p.effects[i].pending);
         }
       }},
      {"effect defaults, stop and volume by name",
       {"{効果音：扉：PLAY}", "{効果音：足：PLAY：-5：-2}", "{効果音：扉：STOP：15}",
        "{効果音：足：VOL：：50：3}", "{声：無い：STOP}"},
       nullptr,
       [](AdvPlayer& p) {
         // All five lines run together, and STOP and VOL find their slot by name. A slot keeps one
         // action only, so after PLAY and STOP the first one holds just the stop, action 1. Its
         // volume of 100 and count of 1 are the defaults from PLAY. The stop for an unknown voice
         // takes no slot.
         EXPECT_EQ(std::string(p.effects[0].name), Utf8ToCp932("扉"));
         EXPECT_EQ(p.effects[0].action, 1);
         EXPECT_EQ(p.effects[0].fade_frames, 15);
         EXPECT_EQ(p.effects[0].volume, 100);
         EXPECT_EQ(p.effects[0].count, 1);
         EXPECT_EQ(std::string(p.effects[1].name), Utf8ToCp932("足"));
         EXPECT_EQ(p.effects[1].action, 2);
         EXPECT_EQ(p.effects[1].volume, 50);
         // The first line for this effect gave a fade of -5 and the volume line left the field
         // empty; neither may leave a negative number here.
         EXPECT_EQ(p.effects[1].fade_frames, 0);
         EXPECT_EQ(p.effects[1].count, 3);
         EXPECT_EQ(p.CountPendingSe(), 2);
         EXPECT_EQ(p.CountPendingVoices(), 0);
       }},
      {"speaker and voice cut to their fields",
       {"{台詞：：" + std::string(40, 'a') + "：bb：" + std::string(40, 'v') + "：1}"},
       nullptr,
       [](AdvPlayer& p) {
         // The fields have 32 bytes, so 31 characters and the terminator fit. With an empty key no
         // speaker row is found, and targets and row stay at -1.
         EXPECT_EQ(std::string(p.requests.message.speaker), std::string(31, 'a'));
         EXPECT_EQ(std::string(p.requests.message.voice), std::string(31, 'v'));
         EXPECT_STREQ(p.requests.message.text, "bb");
         EXPECT_EQ(p.requests.message.targets[0], -1);
         EXPECT_EQ(p.requests.message.row, -1);
       }},
      // Each code reaches its own handler: the closes, the crowd move, the
      // fades and the banner's end, and codes without a command pass.
      {"close place name", {"{場所消}"}, nullptr, [](AdvPlayer& p) { ExpectCloses(p, true, false, false); }},
      {"close talk", {"{消去}"}, nullptr, [](AdvPlayer& p) { ExpectCloses(p, false, true, false); }},
      {"close all", {"{全消去}"}, nullptr, [](AdvPlayer& p) { ExpectCloses(p, false, false, true); }},
      {"crowd move",
       {"{群衆移：群B：中：7}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_EQ(p.mob_requests[0].code, 17);
         EXPECT_EQ(p.mob_requests[0].picture, 9);
         EXPECT_EQ(p.mob_requests[0].slot, 1);
         // For crowd pictures the last field of the command goes to value; here it is the 7, while
         // 9 is the number of 群B and 1 the centre position.
         EXPECT_EQ(p.mob_requests[0].value, 7);
         EXPECT_EQ(p.wait_counter, 0);
       }},
      {"fade in from white",
       {"{白明転：12}"},
       nullptr,
       [](AdvPlayer& p) { EXPECT_TRUE(p.script_fade.IsFadingIn()); }},
      {"fade out to white",
       {"{白暗転：12}"},
       nullptr,
       [](AdvPlayer& p) { EXPECT_TRUE(p.script_fade.IsFadingOut()); }},
      {"fade in", {"{明転：12}"}, nullptr, [](AdvPlayer& p) { EXPECT_TRUE(p.script_fade.IsFadingIn()); }},
      {"cross-fade",
       {"{交差：}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_EQ(GetScreenFadeState().cross_fade_mode, 1);
         // An empty duration gives the default of 30 frames. The state read here belongs to the
         // program-wide fade and not to the player's script_fade, so the player's reset does not
         // undo it.
         EXPECT_FLOAT_EQ(GetScreenFadeState().duration, 30.0f);
         EXPECT_EQ(p.requests.portrait_restore, 0);
         // The program-wide fade back to a plain one at rest.
         StartScreenFadeIn(0.0f, 1.0f);
         StopScreenFade();
       }},
      {"live banner off",
       {"{速報消}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.banner.pending);
         EXPECT_EQ(p.requests.banner.code, 38);
       }},
      {"reserved and no-op codes pass",
       {"{予約}", "{何もせず}", "{揺れ：2}"},
       nullptr,
       [](AdvPlayer& p) {
         EXPECT_TRUE(p.requests.shake.pending);
         EXPECT_EQ(p.requests.shake.frames, 2);
       }},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    p.ResetInterpreter();
    p.InitScriptBuffer(block_.data());
    // The reset has cleared the bindings, but the parsed tables are still in csv_. Tables without
    // rows stay null, so that characters with an unbound table remain in that state for each case.
    for (int i = 0; i < kAdvBoundTables; ++i) p.tables[i] = csv_[i].GetRowCount() > 0 ? &csv_[i] : nullptr;
    ASSERT_NO_FATAL_FAILURE(Load(c.lines));
    if (c.before) c.before(p);
    p.RunCommands();
    c.check(p);
  }
}

// A place name is cut at a character boundary of its 64-byte field.
TEST_F(InterpreterTest, LongPlaceNamesAreCutAtACharacter) {
  std::string name;
  for (int i = 0; i < 40; ++i) name += "駅";
  ASSERT_NO_FATAL_FAILURE(Load({"{場所：：" + name + "}"}));
  player_->RunCommands();
  ASSERT_TRUE(player_->requests.place.pending);
  // Forty characters make 80 bytes. The field has room for 63 and the terminator, and as each
  // character takes two bytes, the cut falls after 31 of them, at 62.
  EXPECT_EQ(std::strlen(player_->requests.place.text), 62u);
  EXPECT_EQ(std::string(player_->requests.place.text), Utf8ToCp932(name).substr(0, 62));
}

// Two names: the program-wide generator picks; with one it never does.
TEST_F(InterpreterTest, NextSceneWithTwoNamesFollowsTheGenerator) {
  // A second generator with the same seed tells in advance which name will be drawn. Several seeds
  // are used because a choice between two names could match by chance.
  for (uint32_t seed = 1; seed < 9; ++seed) {
    SCOPED_TRACE(seed);
    CGameRandom copy;
    copy.SetSeed(seed);
    const int32_t pick = copy.RangeInt(0, 1);
    GetGameRandom()->SetSeed(seed);
    ASSERT_NO_FATAL_FAILURE(Load({"{次場面：adv010：adv011}"}));
    player_->RunCommands();
    EXPECT_STREQ(player_->scene_name, pick == 0 ? "adv010" : "adv011");
    // Seeding again makes the next draw equal to pick. If the command with one name took a number,
    // the check below would read the second number of the sequence.
    GetGameRandom()->SetSeed(seed);
    ASSERT_NO_FATAL_FAILURE(Load({"{次場面：adv012}"}));
    player_->RunCommands();
    EXPECT_STREQ(player_->scene_name, "adv012");
    EXPECT_EQ(GetGameRandom()->RangeInt(0, 1), pick) << "no number drawn for one name";
  }
}

// The achievement command grants the row of its name in column 4.
TEST_F(InterpreterTest, AchievementGrantsTheRowOfItsName) {
  // Declared before the store is opened, so it is also released last, after the shutdown at the
  // end of the test.
  const qv::test::ScopedUserDataHome home;
  ResetAchievementsForTesting();
  ASSERT_TRUE(qv::platform::AchievementStoreInit());
  InitAchievementLayer();
  qv::platform::AchievementStoreRunCallbacks();
  ASSERT_TRUE(AreAchievementsReady());
  // The empty name is the trap here: the speakers 花子 and 太郎 have an empty column 4, and it must
  // not match them. Only row 2 may be granted, so exactly one achievement is unlocked.
  ASSERT_NO_FATAL_FAILURE(Load({"{実績：勲章}", "{実績：}", "{実績：無い}"}));
  player_->RunCommands();
  int unlocked = 0;
  for (int i = 0; i < AchievementCount(); ++i) unlocked += StatsAchievementFlag(i) ? 1 : 0;
  EXPECT_TRUE(StatsAchievementFlag(2));
  EXPECT_EQ(unlocked, 1);
  qv::platform::AchievementStoreShutdown();
  ResetAchievementsForTesting();
}

// --- portraits, crowd pictures and the timed queues ---

TEST_F(InterpreterTest, PortraitAndCrowdCommandsFillRequestsAndQueues) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(Load({
      "{登場：次郎：立ち：左：0：前}",  // own table not bound
      "{登場：三郎：立ち：左：0：前}",  // number out of range
      "{登場：遠い：立ち：左：0：前}",  // id above 20
      "{登場：無名：立ち：左：0：前}",
      "{表情：次郎：笑顔：0}",
      "{姿勢：遠い：立ち：0}",
      "{動作：三郎：跳ぶ：座り：0}",
      "{演出：無名：汗：0}",
  }));
  p.RunCommands();
  // None of the eight lines can be resolved to a character with a bound table, so nothing is
  // stored. Such lines do not end the run either: the cursor is at 7, the last of them.
  EXPECT_EQ(p.CountPortraitRequests(), 0);
  EXPECT_EQ(p.CountExpressionQueue() + p.CountPoseQueue() + p.CountPoseClipQueue() + p.CountEffectQueue(), 0);
  EXPECT_EQ(p.wait_counter, -1) << "no request was made";
  EXPECT_EQ(Cursor(), 7);

  ASSERT_NO_FATAL_FAILURE(Load({
      "{登場：花子：座り：右：12：奥}",
      "{退場：太郎：5：奥}",
      "{移動：花子：中：-8}",
      "{表情：花子：笑顔：4}",
      "{演出：花子：怒：3}",
      "{動作：花子：転ぶ：座り：-2}",
      "{姿勢：太郎：立ち：6}",
      "{群衆：群B：右：5}",
      "{群衆消：群A}",
      "{群衆：無い：右：5}",
  }));
  Run();
  const AdvPortraitRequest& show = p.portrait_requests[0];
  // Requests fill the table in script order: show, hide, move. The names have become numbers by
  // now: 座り is pose 1, 右 is slot 2 and 奥 is placement 1.
  EXPECT_TRUE(show.used);
  EXPECT_EQ(show.character_id, 0);
  EXPECT_EQ(show.character, 0);
  EXPECT_EQ(show.pose, 1);
  EXPECT_EQ(show.slot, 2);
  EXPECT_EQ(show.duration, 12);
  EXPECT_EQ(show.placement, 1);
  EXPECT_EQ(show.code, 9);
  const AdvPortraitRequest& hide = p.portrait_requests[1];
  EXPECT_EQ(hide.character_id, 1);
  EXPECT_EQ(hide.character, 1);
  EXPECT_EQ(hide.duration, 5);
  EXPECT_EQ(hide.placement, 1);
  EXPECT_EQ(hide.code, 10);
  const AdvPortraitRequest& move = p.portrait_requests[2];
  EXPECT_EQ(move.slot, 1);
  // The script asked for -8 frames; durations below 0 become 0, here and for the start of the
  // clip.
  EXPECT_EQ(move.duration, 0);
  EXPECT_EQ(move.code, 11);
  EXPECT_EQ(p.expression_queue[0].value, 1);
  EXPECT_EQ(p.expression_queue[0].start, 4);
  // An effect is stored as the number in the second column of its table, 7 for 怒, while
  // expressions and poses are stored as rows.
  EXPECT_EQ(p.effect_queue[0].value, 7);
  EXPECT_EQ(p.effect_queue[0].start, 3);
  EXPECT_EQ(p.pose_clip_queue[0].pose, 1);
  EXPECT_EQ(p.pose_clip_queue[0].clip, 1);
  EXPECT_EQ(p.pose_clip_queue[0].start, 0);
  EXPECT_EQ(p.pose_queue[0].character_id, 1);
  EXPECT_EQ(p.pose_queue[0].value, 0);
  EXPECT_EQ(p.pose_queue[0].start, 6);
  // Three crowd lines but two requests, because the last one names a picture that is not in the
  // table.
  EXPECT_EQ(p.CountMobRequests(), 2);
  EXPECT_EQ(p.mob_requests[0].picture, 9);
  EXPECT_EQ(p.mob_requests[0].slot, 2);
  EXPECT_EQ(p.mob_requests[0].value, 5);
  EXPECT_EQ(p.mob_requests[0].code, 15);
  EXPECT_EQ(p.mob_requests[1].picture, 4);
  EXPECT_EQ(p.mob_requests[1].code, 16);
  EXPECT_EQ(p.wait_counter, 0);

  // A full table makes the line wait for a later run.
  for (AdvPortraitRequest& r : p.portrait_requests) r.used = true;
  ASSERT_NO_FATAL_FAILURE(Load({"{揺れ：1}", "{登場：花子：立ち：左：0：前}"}));
  Run();
  EXPECT_EQ(Cursor(), 0);
  // Only entry 5 is free, so the waiting line has to find it behind used ones. The run before had
  // read the shake and then given the portrait line back, which is why it comes first now.
  p.portrait_requests[5].used = false;
  Run();
  EXPECT_EQ(Cursor(), 1);
  EXPECT_EQ(p.portrait_requests[5].code, 9);
}

TEST_F(InterpreterTest, QueuesKeepTheirOrder) {
  AdvPlayer& p = *player_;
  int value = 0;
  // The value counts up in the order of queueing. Entries are sorted by start, and equal starts
  // keep their order: value 1 stands before value 3, both at 10.
  for (const int start : {30, 10, 20, 10}) p.QueuePose(value++, start, 0, 0);
  const int starts[] = {10, 10, 20, 30};
  const int values[] = {1, 3, 2, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.pose_queue[i].start, starts[i]) << i;
    EXPECT_EQ(p.pose_queue[i].value, values[i]) << i;
  }
  EXPECT_FALSE(p.pose_queue[4].used);
  // A value of -1 stands for nothing found and is not queued. Together with the entry of the next
  // line the count is therefore 5, not 6.
  p.QueuePose(-1, 0, 0, 0);
  p.QueuePose(9, -5, 0, 0);
  EXPECT_EQ(p.CountPoseQueue(), 5);
  EXPECT_EQ(p.pose_queue[0].value, 9) << "a negative delay is 0";

  for (const int start : {10, 10, 20}) p.QueuePoseClip(0, start, 0, 0, 0);
  // FindDuePoseClips gives the index of the last entry whose start has been reached: at 15 both
  // entries at 10 are due, so 1, and at 5 none is, so -1. A time of -1 takes the whole queue.
  const struct { int32_t t, due; } due[] = {{15, 1}, {5, -1}, {-1, 2}, {20, 2}, {100, 2}};
  for (const auto& d : due) EXPECT_EQ(p.FindDuePoseClips(d.t), d.due) << d.t;

  p.ClearPoseClipQueue();
  for (int i = 0; i < 5; ++i) p.QueuePoseClip(i, i, 0, 0, 0);
  // The index is included: entries 0 and 1 go and the rest move to the front, so clips 2, 3 and 4
  // remain. This fits the index that FindDuePoseClips returns.
  p.DropPoseClips(1);
  EXPECT_EQ(p.CountPoseClipQueue(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.pose_clip_queue[i].clip, i + 2);
  // An index past the end empties the queue. The -1 further down is the answer for nothing due and
  // has to be accepted as well.
  p.DropPoseClips(7);
  EXPECT_EQ(p.CountPoseClipQueue(), 0);
  p.DropPoseClips(-1);

  // The starts run down from 8 to 0, so each entry goes in front of the earlier ones. The ninth,
  // with start 0, would come first but is refused, which leaves value 7, with start 1, at the
  // front.
  for (int i = 0; i < 9; ++i) p.QueueEffect(i, 8 - i, 0, 0);
  EXPECT_EQ(p.CountEffectQueue(), kAdvQueueEntries) << "a full queue takes no more";
  EXPECT_EQ(p.effect_queue[0].value, 7);
}

// --- colour tags ---

TEST_F(InterpreterTest, ColourTagsBecomeControlBytes) {
  // The colour for a name that is not in the table or is too long to look up.
  const std::string white = Tag("ffffffff");
  // The field holds 511 bytes and the terminator. After 510 bytes a two-byte character no longer
  // fits and is left out whole. After 505 bytes the 10 bytes of a colour tag do not fit, but the b
  // and the 2 bytes of the reset still do. A > ahead of the first < leaves the text as it stands.
  // ソ, 表 and 能 are there because their second byte is 0x5c, the backslash.
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"known name", Utf8ToCp932("<c赤>word</c>"), Tag("ff0000ff") + "word" + kReset},
      {"unknown name", Utf8ToCp932("<c無し>a</c>b"), white + "a" + kReset + "b"},
      {"31-byte name", "<c" + std::string(31, 'y') + ">a", Tag("0000ffff") + "a"},
      {"32-byte name", "<c" + std::string(32, 'z') + ">a", white + "a"},
      {"other tag", "a<b>c<cX", "ac<cX"},
      {"no closing", Utf8ToCp932("あ<c赤 word"), Utf8ToCp932("あ<c赤 word")},
      {"close before open", "a>b<c>d", "a>b<c>d"},
      {"two-byte characters", Utf8ToCp932("ソ表<c赤>能</c>"),
       Utf8ToCp932("ソ表") + Tag("ff0000ff") + Utf8ToCp932("能") + kReset},
      {"long text", std::string(600, 'a'), std::string(511, 'a')},
      {"cut before a character", std::string(510, 'a') + Utf8ToCp932("あ"), std::string(510, 'a')},
      {"no room for a tag", std::string(505, 'a') + "<c>b</c>", std::string(505, 'a') + "b" + kReset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer is larger than the field and filled with a pattern, so a write just behind the
    // field shows up as a changed byte.
    char out[kAdvMessageBytes + 8];
    std::memset(out, 0x55, sizeof out);
    player_->ConvertColourTags(c.in.c_str(), out);
    EXPECT_EQ(std::string(out), c.out);
    EXPECT_EQ(out[kAdvMessageBytes], 0x55) << "nothing past the field";
  }
}

// --- conditional blocks ---

class BlockTest : public InterpreterTest {
 protected:
  // The base class binds the normal command table first and table 0 is then replaced. Without a
  // closer for the block command, the parser accepts unpaired blocks and only the interpreter has
  // to cope with them.
  void SetUp() override {
    InterpreterTest::SetUp();
    // Blocks without the parser's pairing, so that a script may leave
    // them open or close one too many.
    qv::test::CommandTablePlan plan = qv::test::SampleCommandPlan();
    plan.game[qv::test::kSampleChoice].closer = "";
    Bind(0, qv::test::WriteCommandTable(plan));
    SetFlagValue("FLAG_BIT", 0);
    SetFlagValue("FLAG_NUM", 0);
  }
};

TEST_F(BlockTest, ConditionsSetAndTurnTheSkipFlag) {
  AdvPlayer& p = *player_;
  // Both tests fail, as SetUp has put both flags at 0.
  const std::string fails = "{場合：FLAG_BIT：ON：FLAG_NUM：>5}";
  ASSERT_NO_FATAL_FAILURE(Load({"{選択：}", fails}));
  Run();
  // The script leaves its block open, and it is still there after the run. Load resets the blocks,
  // so each of the following scripts begins outside any block.
  EXPECT_EQ(p.block_depth, 0);
  EXPECT_TRUE(p.blocks[0].skip);
  ASSERT_NO_FATAL_FAILURE(Load({"{選択：}", fails, "{場合：}"}));
  Run();
  EXPECT_FALSE(p.blocks[0].skip) << "an empty condition is the else";
  ASSERT_NO_FATAL_FAILURE(Load({"{選択：}", fails, "{場合：}", "{場合：}"}));
  Run();
  // An empty condition turns the flag round whenever it is met, so a second one switches skipping
  // on again.
  EXPECT_TRUE(p.blocks[0].skip);
  SetFlagValue("FLAG_NUM", 6);
  ASSERT_NO_FATAL_FAILURE(Load({"{選択：}", fails, "{場合：}", "{場合：FLAG_NUM：>5}"}));
  Run();
  EXPECT_FALSE(p.blocks[0].skip) << "a later condition is tested afresh";
  ASSERT_NO_FATAL_FAILURE(Load({"{選択：}", fails, "{選択終}"}));
  Run();
  // Closing goes back to -1, no open block, and also clears the skip flag of the record it leaves.
  EXPECT_EQ(p.block_depth, -1);
  EXPECT_FALSE(p.blocks[0].skip);
}

// Which messages of a script a run shows, as the numbers of the messages
// that were pending, one run each.
struct BlockCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<int32_t> shown;
  int32_t depth_after;
};

TEST_F(BlockTest, LinesOfSkippedBlocksArePassedOver) {
  // A message without a speaker, known only by its number n. As each message ends its run, the
  // runs can be told apart by these numbers.
  auto say = [](int n) { return "{台詞：：：m：：" + std::to_string(n) + "}"; };
  const std::string fails = "{場合：FLAG_BIT：ON}";
  // A failing condition outside any block still hides message 1, and opening a block ends that. In
  // the deep case the fifth block is skipped and a sixth opens inside it: the empty condition
  // there must not turn the skipping off, and message 3 appears only once the fifth has closed.
  // Closing without an open block leaves the depth at -1, so the block that follows works as
  // usual.
  const BlockCase cases[] = {
      {"condition outside any block", {fails, say(1), "{選択：}", say(2)}, {2}, 0},
      {"nested blocks under a skipped one",
       {"{選択：}", fails, "{選択：}", say(1), "{選択終}", say(2), "{選択終}", say(3)},
       {3},
       -1},
      {"else branch", {"{選択：}", fails, say(1), "{場合：}", say(2), "{選択終}", say(3)}, {2, 3}, -1},
      {"deeper than five records",
       {"{選択：}", "{選択：}", "{選択：}", "{選択：}", "{選択：}", fails, "{選択：}", "{場合：}", say(1),
        "{選択終}", say(2), "{選択終}", say(3), "{選択終}", "{選択終}", "{選択終}", "{選択終}", say(4)},
       {3, 4},
       -1},
      {"a close with no open block",
       {"{選択終}", "{選択終}", "{選択：}", fails, say(1), "{選択終}", say(2)},
       {2},
       -1},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    ASSERT_NO_FATAL_FAILURE(Load(c.lines));
    std::vector<int32_t> shown;
    // The limit keeps a script that never ends from hanging the test. A message is pending only
    // for the run that made it, so no number is recorded twice.
    for (int i = 0; i < 20 && !p.IsScriptEnded(); ++i) {
      Run();
      if (p.requests.message.pending) shown.push_back(p.requests.message.number);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(p.block_depth, c.depth_after);
    EXPECT_GE(p.block_depth, -1);
  }
}

// --- script levels and the seek pass ---

class SeekTest : public InterpreterTest {
 protected:
  // Adds a list of two scripts: a short one, and a scene with repeated pictures, a colour
  // background, a flag setting and a message in a branch. The seek tests depend on the exact lines
  // of the second.
  void SetUp() override {
    InterpreterTest::SetUp();
    const std::vector<std::string> scripts = {
        "{開始}\n{揺れ：1}\n{終了}\n",
        "{開始}\n"
        "{背景：教室}\n"
        "{台詞：花子：ハナコ：一：v1：3}\n"
        "{登場：花子：立ち：左：10：前}\n"
        "{登場：花子：立ち：右：10：前}\n"
        "{動作：花子：転ぶ：座り：0}\n"
        "{姿勢：太郎：立ち：0}\n"
        "{群衆：群A：中：0}\n"
        "{群衆：群A：右：0}\n"
        "{背景：廊下}\n"
        "{背景：空}\n"
        "{旗設定：FLAG_NUM：5}\n"
        "{音楽：曲：PLAY}\n"
        "{台詞：太郎：タロウ：二：v2：9}\n"
        "{選択：}\n{場合：FLAG_BIT：ON}\n{台詞：花子：ハナコ：三：v3：11}\n{選択終}\n"
        "{群衆：群B：中：0}\n"
        "{終了}\n",
    };
    for (const std::string& s : scripts) data_.push_back(Utf8ToCp932(s));
    // A loop of its own, because the pointers may only be taken once data_ has stopped growing;
    // another push_back could move the strings.
    for (const std::string& d : data_) {
      pointers_.push_back(d.data());
      sizes_.push_back(static_cast<uint32_t>(d.size()));
    }
    list_ = {pointers_.data(), sizes_.data(), 2, names_};
    player_->SetScriptList(&list_, 4);
  }

  std::vector<std::string> data_;
  std::vector<const char*> pointers_;
  std::vector<uint32_t> sizes_;
  const char* names_[2] = {"adv000.TXT", "adv001.TXT"};
  AdvScriptList list_;
};

TEST_F(SeekTest, TheSeekPassFindsThePicturesOfTheScene) {
  AdvPlayer& p = *player_;
  SetFlagValue("FLAG_BIT", 0);
  // Switched off on purpose: the pass has to put the command switches back as it found them, which
  // differs from switching them all on.
  p.command_enabled[31] = false;
  p.RememberSeekMob(77);  // a former scene's
  p.JumpToScene("adv001", true, false);

  EXPECT_EQ(GetFlagValue("adv001"), 1);
  EXPECT_TRUE(p.read_tracking);
  EXPECT_STREQ(p.scene_name, "adv001");
  EXPECT_EQ(p.script_index, 1);
  EXPECT_EQ(p.read_row, 1);
  EXPECT_EQ(p.current_level, 0);
  // The pass has read the whole script and then put level 0 back before its first line, ready for
  // the real run.
  EXPECT_EQ(Cursor(), -1);
  EXPECT_FALSE(p.command_enabled[31]);
  EXPECT_TRUE(p.command_enabled[28]);
  EXPECT_FALSE(p.command_enabled[39]);
  EXPECT_EQ(p.last_message_number, 11) << "messages of skipped branches count too";

  // Six portrait and crowd lines, but repeats count once: the two 登場 lines differ only in position
  // and give one entry. The clip line adds pose 1 of the same character, and the pose line adds
  // 太郎.
  ASSERT_EQ(p.CountSeekPortraits(), 3);
  const struct { int32_t id, k, pose; } portraits[] = {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.portrait_seeks[i].index, i);
    EXPECT_EQ(p.portrait_seeks[i].character_id, portraits[i].id);
    EXPECT_EQ(p.portrait_seeks[i].character, portraits[i].k);
    EXPECT_EQ(p.portrait_seeks[i].pose, portraits[i].pose);
  }
  // The 77 remembered before the jump is gone, so the pass starts with empty tables. 群A is listed
  // once although it is used twice.
  ASSERT_EQ(p.CountSeekMobs(), 2);
  EXPECT_EQ(p.mob_seeks[0].picture, 4);
  EXPECT_EQ(p.mob_seeks[1].picture, 9);
  // Only pictures are collected, so the colour background 空 leaves no entry.
  ASSERT_EQ(p.CountSeekBackgrounds(), 2);
  EXPECT_EQ(p.background_seeks[0].background, 12);
  EXPECT_EQ(p.background_seeks[1].background, 13);
  // Nothing of the pass stays but the tables and the last message.
  EXPECT_EQ(GetFlagValue("FLAG_NUM"), 0);
  // The script plays music and sets FLAG_NUM to 5; neither effect may remain, or the real run
  // would start from a changed state.
  EXPECT_EQ(p.CountPendingMusic(), 0);
  EXPECT_EQ(p.CountPortraitRequests() + p.CountMobRequests() + p.CountPoseClipQueue() + p.CountPoseQueue(),
            0);
  EXPECT_FALSE(p.requests.message.pending);
  EXPECT_FALSE(p.requests.background.pending);
  EXPECT_EQ(p.wait_counter, -1);

  // The real run starts at the first line.
  p.RunCommands();
  EXPECT_TRUE(p.requests.background.pending);
  EXPECT_EQ(p.requests.background.row, 12);
}

TEST_F(SeekTest, LevelsOpenAndClose) {
  AdvPlayer& p = *player_;
  p.SeekScene(0);
  EXPECT_STREQ(p.scene_name, "adv000");
  EXPECT_EQ(p.read_row, 0);
  const int32_t first = p.levels[0].slot;
  ASSERT_GE(first, 0);
  p.CallScriptByName("adv001");
  EXPECT_EQ(GetFlagValue("adv001"), 1);
  EXPECT_EQ(p.current_level, 1);
  EXPECT_GE(p.levels[1].slot, 0);
  // Counts the commands between the start and end marks of adv001, its four block lines included.
  EXPECT_EQ(p.script.GetCommandCount(p.levels[1].slot), 18);
  p.ReturnFromScript();
  EXPECT_EQ(p.current_level, 0);
  // Calls past the tenth level reuse it, letting its script go.
  for (int i = 0; i < 20; ++i) p.CallScript(i % 2);
  EXPECT_EQ(p.current_level, kAdvScriptLevels - 1);
  // Level 0 is left out because it is the scene itself and the calls start above it. The reused
  // top level must have a script of its own again.
  for (int i = 1; i < kAdvScriptLevels; ++i) EXPECT_GE(p.levels[i].slot, 0) << i;
  // The end of a called level goes on with the level below; 44 closes
  // every level.
  ASSERT_NO_FATAL_FAILURE(Load({"{物語終}"}));
  p.CallScript(0);
  // Load has closed the levels of the loop above, so the call opens level 1 over the new script.
  ASSERT_EQ(p.current_level, 1);
  Run();
  EXPECT_TRUE(p.requests.shake.pending);
  EXPECT_EQ(p.current_level, 1);
  // The called script has no more lines, so its level closes and the same run goes on at level 0.
  // There the story end is not the first thing done and gives its line back.
  Run();
  EXPECT_EQ(p.current_level, 0);
  EXPECT_FALSE(p.IsScriptEnded());
  EXPECT_EQ(Cursor(), -1) << "44 waits for its turn";
  Run();
  EXPECT_TRUE(p.IsScriptEnded());
  EXPECT_EQ(p.current_level, -1);

  // Chained scenes of different scripts: each lets the former one's slot
  // go.
  std::deque<std::string> chain;
  std::vector<const char*> data;
  std::vector<uint32_t> sizes;
  std::vector<std::string> names;
  // Three times as many scenes as there are slots: if a scene kept its slot after the next one
  // began, the slots would run out and the check in the loop below would fail.
  for (int i = 0; i < 3 * CScript::kSlots; ++i) {
    chain.push_back(Utf8ToCp932(std::string("{開始}{揺れ：").append(std::to_string(i)).append("}{終了}")));
    names.push_back(std::string("c").append(std::to_string(i)).append(".TXT"));
  }
  std::vector<const char*> name_pointers;
  // The pointers are collected after names has its full size, since short strings would move with
  // every growth of the vector.
  for (int i = 0; i < 3 * CScript::kSlots; ++i) {
    data.push_back(chain[i].data());
    sizes.push_back(static_cast<uint32_t>(chain[i].size()));
    name_pointers.push_back(names[i].c_str());
  }
  const AdvScriptList many = {data.data(), sizes.data(), 3 * CScript::kSlots, name_pointers.data()};
  p.SetScriptList(&many, 4);
  for (int i = 0; i < 3 * CScript::kSlots; ++i) {
    p.SeekScene(i);
    ASSERT_GE(p.levels[0].slot, 0) << "scene " << i;
    EXPECT_EQ(p.scene_name, "c" + std::to_string(i));
  }
  // Outside the list nothing changes but the name of a jump.
  p.SetScriptList(&list_, 4);
  p.SeekScene(0);
  // The list has entries 0 and 1 only. The index 2 is ignored, and the scene name stays that of
  // the previous seek.
  p.SeekScene(2);
  EXPECT_STREQ(p.scene_name, "adv000");
  p.JumpToScene("adv999", false, false);
  EXPECT_STREQ(p.scene_name, "adv999");
  EXPECT_FALSE(p.read_tracking);
}

TEST_F(SeekTest, ScriptNamesAreCheckedAgainstTheirFields) {
  AdvPlayer& p = *player_;
  const std::string long_base(60, 'n');
  const std::string long_name = long_base + ".TXT";
  // The entries cover three lengths: one shorter than the four characters of the ending, one of 64
  // characters, which is one more than fits, and a plain one.
  const char* names[3] = {"abc", long_name.c_str(), "x.TXT"};
  const AdvScriptList list = {pointers_.data(), sizes_.data(), 3, names};
  p.SetScriptList(&list, 0);
  EXPECT_EQ(p.GetScriptCount(), 3);
  EXPECT_EQ(p.FindScript(long_base.c_str()), -1) << "the entry name would not fit 63 bytes";
  EXPECT_EQ(p.FindScript("x"), 2);
  EXPECT_EQ(p.FindScript("abc"), -1);
  char out[8];
  // Filled with a letter, so the empty results below prove that the function writes the terminator
  // itself.
  std::memset(out, 'q', sizeof out);
  p.GetScriptBaseName(0, out, sizeof out);
  EXPECT_STREQ(out, "");
  p.GetScriptBaseName(2, out, sizeof out);
  EXPECT_STREQ(out, "x");
  p.GetScriptBaseName(1, out, sizeof out);
  // Seven characters and the terminator fit into the 8 bytes, and the last four of those seven are
  // taken off, which leaves three.
  EXPECT_STREQ(out, "nnn") << "cut to the field, then the last four off";
  p.GetScriptBaseName(5, out, sizeof out);
  EXPECT_STREQ(out, "");
  // A null list is accepted and counts as having no scripts.
  p.SetScriptList(nullptr, 0);
  EXPECT_EQ(p.GetScriptCount(), 0);
  EXPECT_EQ(p.FindScript("x"), -1);
}

// The reset leaves the interpreter as a scene start needs it.
TEST_F(InterpreterTest, ResetClearsTheInterpreter) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(
      Load({"{効果音：扉：PLAY}", "{揺れ：3}", "{選択：}", "{台詞：花子：ハナコ：一：v：1}", "{選択終}"}));
  // The run stops at the message, inside the open block, so there is a sound slot, a shake, a
  // block and a message for the reset to clear.
  p.RunCommands();
  ASSERT_EQ(p.block_depth, 0);
  ASSERT_TRUE(p.requests.message.pending);
  // The handles are set by hand, as though a sound were playing, to see that the reset puts back
  // -1 in the slot and in its callback record alike.
  p.effects[0].handle = 4;
  p.effects[0].callback.handle = 4;
  p.RememberSeekBackground(3);
  p.QueueExpression(1, 0, 0, 0);
  p.script_fade.FadeOut(10, 1.0f);
  p.ResetInterpreter();
  EXPECT_TRUE(p.IsScriptEnded());
  EXPECT_EQ(p.current_level, -1);
  EXPECT_EQ(p.tables[0], nullptr);
  EXPECT_EQ(p.effects[0].name[0], '\0');
  EXPECT_EQ(p.effects[0].handle, -1);
  EXPECT_EQ(p.effects[0].callback.handle, -1);
  EXPECT_EQ(p.effects[0].count, 1);
  EXPECT_EQ(p.effects[0].action, -1);
  EXPECT_FALSE(p.requests.shake.pending);
  // The shake kind at rest is 2, the same value a shake without a direction gets.
  EXPECT_EQ(p.requests.shake.kind, 2);
  EXPECT_EQ(p.requests.zoom.code, -1);
  EXPECT_EQ(p.block_depth, -1);
  EXPECT_FALSE(p.requests.message.pending);
  EXPECT_EQ(p.requests.message.text[0], '\0');
  EXPECT_EQ(p.requests.message.targets[0], -1);
  EXPECT_EQ(p.CountSeekBackgrounds() + p.CountExpressionQueue(), 0);
  EXPECT_TRUE(p.script_fade.IsIdle());
  EXPECT_EQ(p.script_kind, -1);
  // After a reset three codes are off and the others are on. Scripts can contain the disabled
  // commands, but they are passed over until something switches them on.
  for (int code = 0; code < kAdvCommandCodes; ++code)
    EXPECT_EQ(p.command_enabled[code], code != 39 && code != 40 && code != 47) << code;
}

}  // namespace
