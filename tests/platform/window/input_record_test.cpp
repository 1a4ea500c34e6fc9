/*
 * Checks that a record of held input survives encoding, that damaged bytes are refused with a
 * telling reason, and that playback gives its reader the same keys and pad as the live run. A
 * record holds the whole held state at each frame where it changed, plus a total frame count.
 * Tests build one by hand, or let a recorder wrap a scripted source and write it to a file, which
 * is then decoded and given to a player. Order matters in each frame: the recorder is read and
 * then told the frame has ended, while the player is told the frame and then read.
 */
#include "platform/window/input_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/scripted_input.h"

namespace {

using qv::platform::DecodeInputRecord;
using qv::platform::EncodeInputRecord;
using qv::platform::HeldInput;
using qv::platform::InputPlayer;
using qv::platform::InputRecord;
using qv::platform::InputRecorder;
using qv::platform::ReadInputRecordFile;
using qv::platform::ScriptedInputSource;

HeldInput Keys(std::initializer_list<int> codes) {
  HeldInput held;
  for (int c : codes) held.SetKey(c, true);
  return held;
}

// Keys 0x25 then 0x25 with 0x17; then a pad pressing A with its left stick
// pushed; then nothing; 400 frames in all.
InputRecord SampleRecord() {
  // Each change holds the full state, not a difference. The pad change at frame 9 therefore lets
  // go of both keys, since it starts from an empty HeldInput.
  InputRecord r;
  r.changes.push_back({3, Keys({0x25})});
  r.changes.push_back({5, Keys({0x17, 0x25})});
  HeldInput pad;
  pad.pad_connected = true;
  pad.pad.buttons = qv::platform::kPadA;
  // The stick and trigger values are the ends of their ranges, so a lost sign or a narrowed field
  // would show after decoding.
  pad.pad.lx = -32768;
  pad.pad.ry = 32767;
  pad.pad.right_trigger = 255;
  r.changes.push_back({9, pad});
  r.changes.push_back({300, HeldInput{}});
  r.frames = 400;
  return r;
}

void ExpectSame(const InputRecord& a, const InputRecord& b) {
  // Sizes must match before the loop, which indexes b by the length of a.
  ASSERT_EQ(a.changes.size(), b.changes.size());
  for (size_t i = 0; i < a.changes.size(); ++i) {
    EXPECT_EQ(a.changes[i].frame, b.changes[i].frame) << i;
    EXPECT_TRUE(a.changes[i].held == b.changes[i].held) << i;
  }
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.cut_short, b.cut_short);
}

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps test runs going on at the same time from using each other's files.
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

TEST(InputRecordTest, WholeAndCutShortRecordsReadBackAsWritten) {
  const InputRecord whole = SampleRecord();
  const std::vector<uint8_t> bytes = EncodeInputRecord(whole);
  InputRecord back;
  std::string why;
  ASSERT_TRUE(DecodeInputRecord(bytes.data(), bytes.size(), &back, &why)) << why;
  ExpectSame(whole, back);

  // A recording that stopped after its last whole change: it plays what
  // it has, and ends one frame after that change.
  InputRecord cut = whole;
  cut.cut_short = true;
  const std::vector<uint8_t> cut_bytes = EncodeInputRecord(cut);
  // A cut-short record is written without its end, which takes 8 bytes and holds the frame count.
  EXPECT_EQ(cut_bytes.size(), bytes.size() - 8);
  ASSERT_TRUE(DecodeInputRecord(cut_bytes.data(), cut_bytes.size(), &back, &why)) << why;
  EXPECT_TRUE(back.cut_short);
  // The 400 frames stood in the end that was left out, so the count comes from the last change:
  // 300 + 1 = 301.
  EXPECT_EQ(back.frames, 301u);
  // The same record object was filled by the decode before. Four changes, not eight, show that
  // decoding replaces what was there.
  EXPECT_EQ(back.changes.size(), 4u);

  // No change at all: a run with nothing held.
  const InputRecord empty{{}, 7, false};
  const std::vector<uint8_t> empty_bytes = EncodeInputRecord(empty);
  ASSERT_TRUE(DecodeInputRecord(empty_bytes.data(), empty_bytes.size(), &back, &why)) << why;
  // The four changes of the previous decode must be gone, even though these bytes bring none of
  // their own.
  EXPECT_TRUE(back.changes.empty());
  EXPECT_EQ(back.frames, 7u);
}

TEST(InputRecordTest, DamagedRecordsAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = EncodeInputRecord(SampleRecord());
  // Byte places in the sample: header 0..11; the first change 12..30 (frame,
  // one key, pad 13 bytes); the second from 31 (two keys).
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  auto cut = [&](size_t size) {
    return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size));
  };
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> short_end = good;
  // The end says 300 frames, but a change stands at frame 300.
  short_end[short_end.size() - 4] = 44;
  short_end[short_end.size() - 3] = 1;
  // Byte 31 is the low byte of the second change's frame: 3 repeats the first change's frame and 2
  // goes behind it. After four frame bytes and a key count, that change's keys lie at 36 and 37,
  // so 0x10 at 37 falls below the 0x17 before it. Byte 18 opens the first change's pad part: 12 +
  // 4 + 1 + 1.
  const Case cases[] = {
      {"empty", {}, "not an input record"},
      {"other magic", with(0, 'X'), "not an input record"},
      {"newer version", with(8, 2), "version 2"},
      {"flags", with(10, 1), "flags"},
      {"a frame repeated", with(31, 3), "frames out of order"},
      {"a frame going back", with(31, 2), "frames out of order"},
      {"key codes not rising", with(37, 0x10), "key codes out of order"},
      {"unknown pad flags", with(18, 0x80), "pad flags"},
      {"a change cut in its keys", cut(15), "cut short"},
      {"a change cut in its pad", cut(25), "cut short"},
      {"the end cut", cut(good.size() - 2), "end cut short"},
      {"bytes after the end", trailing, "after the end"},
      {"an end before the last change", short_end, "300 frames"},
  };
  for (const Case& c : cases) {
    InputRecord out;
    std::string why;
    // For the empty case data() may be null, so the decoder has to look at the size before it
    // touches a byte.
    EXPECT_FALSE(DecodeInputRecord(c.bytes.data(), c.bytes.size(), &out, &why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

TEST(InputRecordTest, ARecordedPlayPlaysBackFrameByFrame) {
  ScriptedInputSource live;
  live.pad_connected = true;
  const std::string path = TempPath("input_record_test.qvi");
  std::vector<std::vector<uint8_t>> seen;
  {
    // The recorder stands between the reader and the live source, so the scripted changes go into
    // live and the reads go through recorder.
    InputRecorder recorder(&live);
    std::string why;
    ASSERT_TRUE(recorder.Open(path.c_str(), &why)) << why;
    for (uint32_t frame = 0; frame < 12; ++frame) {
      if (frame == 2) live.PressKey(0x25);
      if (frame == 4) live.pad.buttons = qv::platform::kPadB;
      if (frame == 6) live.ReleaseKey(0x25);
      if (frame == 8) live.pad_connected = false;
      std::vector<uint8_t> keys(qv::platform::kKeyStateSize);
      ASSERT_TRUE(recorder.ReadKeyboard(keys.data()));
      qv::platform::PadSample pad;
      const bool connected = recorder.ReadPad(0, &pad);
      // The upper byte of the pad's buttons is put behind the keys, with 0xEE standing for no pad,
      // so one vector comparison per frame covers keyboard and pad together.
      keys.push_back(connected ? static_cast<uint8_t>(pad.buttons >> 8) : 0xEE);
      seen.push_back(keys);
      ASSERT_TRUE(recorder.EndFrame(frame));
    }
    // Close takes the number of frames, one more than the last frame ended (11), and this is the
    // 12 that comes back in the record.
    ASSERT_TRUE(recorder.Close(12)) << recorder.Failure();
  }
  InputRecord record;
  std::string why;
  ASSERT_TRUE(ReadInputRecordFile(path.c_str(), &record, &why)) << why;
  std::remove(path.c_str());
  // Only the frames that changed something are written.
  ASSERT_EQ(record.changes.size(), 5u);
  EXPECT_EQ(record.frames, 12u);

  // Nothing is pressed or connected on this source, so the keys and pad read through the player
  // must come from the record.
  ScriptedInputSource mouse;
  InputPlayer player(&mouse, record);
  for (uint32_t frame = 0; frame < 12; ++frame) {
    // False means the record still covers this frame. It must be called before the reads, which
    // answer for the frame set last.
    EXPECT_FALSE(player.SetFrame(frame));
    std::vector<uint8_t> keys(qv::platform::kKeyStateSize);
    ASSERT_TRUE(player.ReadKeyboard(keys.data()));
    qv::platform::PadSample pad;
    const bool connected = player.ReadPad(0, &pad);
    keys.push_back(connected ? static_cast<uint8_t>(pad.buttons >> 8) : 0xEE);
    EXPECT_EQ(keys, seen[frame]) << "frame " << frame;
  }
  // Past the end, said once: nothing held.
  EXPECT_TRUE(player.SetFrame(12));
  EXPECT_FALSE(player.SetFrame(13));
  // Filled with 0xFF so that the zeros expected below must have been written by the read.
  std::vector<uint8_t> keys(qv::platform::kKeyStateSize, 0xFF);
  ASSERT_TRUE(player.ReadKeyboard(keys.data()));
  EXPECT_EQ(keys, std::vector<uint8_t>(qv::platform::kKeyStateSize, 0));
}

TEST(InputRecordTest, AHeldKeyEndsWithTheRecord) {
  InputRecord record;
  record.changes.push_back({0, Keys({0x25})});
  // Three frames are 0, 1 and 2. The key is never let go in the record, so it is held up to frame
  // 2 and must drop at 3. Jumping straight to frame 2 must still apply the change made at frame 0.
  record.frames = 3;
  record.cut_short = true;
  ScriptedInputSource mouse;
  InputPlayer player(&mouse, record);
  uint8_t keys[qv::platform::kKeyStateSize];
  EXPECT_FALSE(player.SetFrame(2));
  ASSERT_TRUE(player.ReadKeyboard(keys));
  EXPECT_EQ(keys[0x25], 0x80);
  EXPECT_TRUE(player.SetFrame(3));
  ASSERT_TRUE(player.ReadKeyboard(keys));
  EXPECT_EQ(keys[0x25], 0);
}

TEST(InputRecordTest, FilesThatCannotBeWrittenOrReadSaySo) {
  ScriptedInputSource live;
  {
    // A disk that is full takes nothing: the header already fails.
    InputRecorder recorder(&live);
    std::string why;
    // Opening /dev/full works, but writes to it fail for lack of space. Open can only notice this
    // if the header really leaves any buffer before it returns.
    EXPECT_FALSE(recorder.Open("/dev/full", &why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
  }
  {
    InputRecorder recorder(&live);
    std::string why;
    // Here the file itself cannot be made because its folder is missing, which gives a different
    // reason from a failed write.
    EXPECT_FALSE(recorder.Open("/nonexistent-folder/play.qvi", &why));
    EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
  }
  InputRecord record;
  std::string why;
  EXPECT_FALSE(ReadInputRecordFile("/nonexistent-folder/play.qvi", &record, &why));
  EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
  // A folder or a pipe in the file's place is refused, not waited on.
  const std::string fifo = TempPath("input_record_test.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A plain blocking open of a pipe with no writer waits for one, so a reader that did not guard
  // against this would hang the test here.
  EXPECT_FALSE(ReadInputRecordFile(fifo.c_str(), &record, &why));
  std::remove(fifo.c_str());
  // Opening a folder for reading can succeed, so a successful open alone does not prove there is a
  // file to read.
  EXPECT_FALSE(ReadInputRecordFile("/tmp", &record, &why));
}

}  // namespace
