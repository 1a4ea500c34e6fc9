// Writes crafted motion and camera-motion blocks, good and broken, as the
// corpora of the motion_parser and camera_motion fuzz targets. With a third
// folder, also the files the asset tool's runs read.
// usage: make_motion_corpus MOTION_FOLDER CAMERA_FOLDER [TOOL_FOLDER]
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/rmo_writer.h"

namespace {

using qv::test::BuildMotion;
using qv::test::MotionFile;
using qv::test::MotionLayout;
using qv::test::MotionPlan;
using qv::test::PutMotionWord16;
using qv::test::PutMotionWord32;

// Three joints over 12 frames with every group kind keyed somewhere.
MotionPlan Walk() {
  MotionPlan plan;
  plan.frameCount = 12;
  plan.tracks.resize(3);
  plan.tracks[0].name = 0x11111111;
  plan.tracks[0].channels[1] = {{0, 100}, {6, 140}, {12, 100}};
  plan.tracks[1].name = 0x22222222;
  // The edits in MotionFiles aim at this record as ChannelRecord(1, 5). Its last key is at 8, so
  // the last time of 1 that last_time_below_keys writes falls below it. With these keys moved
  // elsewhere, those edits would hit a channel without keys.
  plan.tracks[1].channels[5] = {{0, 0}, {4, 8192}, {8, 16384}};
  plan.tracks[1].channels[6] = {{2, 100}, {10, 150}};
  plan.tracks[2].name = 0x33333333;
  plan.tracks[2].channels[3] = {{3, -4096}};
  return plan;
}

using Named = qv::test::CorpusFile;

using Edit = std::function<void(std::vector<uint8_t>*, const MotionLayout&)>;

// Builds a fresh file for each edit, so one entry's damage does not reach the next. The layout
// describes the file as built; after an edit resizes the bytes, its offsets may lie past the end.
std::vector<uint8_t> Edited(const MotionPlan& plan, const Edit& edit) {
  MotionFile file = BuildMotion(plan);
  edit(&file.bytes, file.layout);
  return file.bytes;
}

std::vector<Named> MotionFiles() {
  MotionPlan float_plan = Walk();
  float_plan.floatKeys = true;
  float_plan.bindTable = true;
  // Walk() leaves channel 8 of this track without keys. 0.0004 needs a fractional key; a
  // whole-number key would round it to 0.
  float_plan.tracks[0].channels[8] = {{0, 0.0004f}, {5, 2.0f}};
  MotionPlan wide = Walk();
  wide.frameCount = 30000;
  wide.tracks[2].channels[0] = {{29000, 7}};
  MotionPlan late = Walk();
  late.frameCount = 4;  // some keys lie after the last frame
  MotionPlan unsorted = Walk();
  // Times that fall and repeat within one channel: 9, 3, 3, 0. The next two channels each hold two
  // different values at time 5, so the span between their keys is 0, which matters to any step
  // that divides by it.
  unsorted.tracks[0].channels[0] = {{9, 1}, {3, 2}, {3, 3}, {0, 4}};
  unsorted.tracks[0].channels[1] = {{5, 1}, {5, 2}};
  unsorted.tracks[0].channels[2] = {{5, 1}, {5, 2}};
  const MotionPlan walk = Walk();
  std::vector<Named> files = {
      {"good_walk.rmo", BuildMotion(walk).bytes},
      {"good_float_bind.rmo", BuildMotion(float_plan).bytes},
      {"good_wide_rows.rmo", BuildMotion(wide).bytes},
      {"keys_after_last_frame.rmo", BuildMotion(late).bytes},
      {"unsorted_keys.rmo", BuildMotion(unsorted).bytes},
      {"empty.rmo", {}},
  };
  // Each edit changes one thing in a copy of the good walk, so a reader meets it with the rest as
  // built. Fixed header words are addressed by number, the movable parts through the layout. Some
  // values sit on edges: 0xFFFFFFFC plus 4 is 0 in 32 bits, and as signed 16-bit words 0x8001 is
  // -32767 and 0xFFFF is -1.
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {
      {"wrong_magic", [](auto* b, const auto&) { (*b)[3] = '9'; }},
      {"already_built", [](auto* b, const auto&) { PutMotionWord16(b, 0x0A, 1); }},
      {"cut_in_header", [](auto* b, const auto&) { b->resize(9); }},
      {"cut_in_keys", [](auto* b, const auto& l) { b->resize(l.keys + 6); }},
      {"body_past_end",
       [](auto* b, const auto&) { PutMotionWord32(b, 4, static_cast<uint32_t>(b->size() - 4)); }},
      {"no_take", [](auto* b, const auto& l) { PutMotionWord32(b, l.body, 0); }},
      {"take_count_huge", [](auto* b, const auto& l) { PutMotionWord32(b, l.body, 0xFFFFFFFFu); }},
      {"takes_offset_wraps", [](auto* b, const auto& l) { PutMotionWord32(b, l.body + 4, 0xFFFFFFFCu); }},
      {"channel_count_huge", [](auto* b, const auto& l) { PutMotionWord32(b, l.body + 0x1C, 0x15555556); }},
      {"channel_offset_past_end",
       [](auto* b, const auto& l) { PutMotionWord32(b, l.body + 0x20, 0x7FFFFFF0); }},
      {"key_offset_past_end", [](auto* b, const auto& l) { PutMotionWord32(b, l.body + 0x28, 0xFFFFFFFFu); }},
      {"take_channel_past_table", [](auto* b, const auto& l) { PutMotionWord32(b, l.takes + 4, 28); }},
      {"take_tracks_past_table", [](auto* b, const auto& l) { PutMotionWord16(b, l.takes + 2, 4); }},
      {"negative_frames", [](auto* b, const auto& l) { PutMotionWord16(b, l.takes, 0x8001); }},
      {"negative_tracks", [](auto* b, const auto& l) { PutMotionWord16(b, l.takes + 2, 0xFFFF); }},
      {"key_index_past_keys",
       [](auto* b, const auto& l) { PutMotionWord32(b, l.ChannelRecord(1, 5), 0x3FFFFFFF); }},
      {"key_count_past_keys",
       [](auto* b, const auto& l) { PutMotionWord16(b, l.ChannelRecord(1, 5) + 4, 0xFFFF); }},
      {"cursor_past_keys",
       [](auto* b, const auto& l) { PutMotionWord16(b, l.ChannelRecord(1, 5) + 6, 0xFFFF); }},
      {"last_time_below_keys",
       [](auto* b, const auto& l) { PutMotionWord16(b, l.ChannelRecord(1, 5) + 8, 1); }},
      {"joint_names_past_end",
       [](auto* b, const auto& l) {
         // Taken from the real size, so the offset stays near the end when Walk() changes. Even
         // counted from the start of the file it leaves 8 bytes, fewer than three 32-bit names
         // need.
         PutMotionWord32(b, l.body + 0x18, static_cast<uint32_t>(b->size() - 8));
       }},
      {"bind_table_past_end",
       [](auto* b, const auto& l) {
         PutMotionWord32(b, l.body + 0x14, static_cast<uint32_t>(b->size() - 30));
       }},
      {"float_keys_on_compact", [](auto* b, const auto&) { PutMotionWord16(b, 0x08, 1); }},
      // Key times under the channels' cursor fields: the bake's cursor
      // writes change keys it has not walked yet.
      {"keys_under_cursors",
       [](auto* b, const auto& l) {
         // The cursor is the 16-bit word 6 bytes into a channel record, as cursor_past_keys shows.
         // Starting the keys 2 bytes in puts a second 4-byte key at 2 + 4 = 6, on the first
         // record's cursor.
         PutMotionWord32(b, l.body + 0x28, static_cast<uint32_t>(l.channels + 2));
       }},
  };
  for (const auto& e : edits) files.push_back({std::string(e.name) + ".rmo", Edited(walk, e.edit)});
  return files;
}

MotionPlan Dolly() {
  // Both key lists end at 7, the last of 8 frames counted from 0.
  return qv::test::CameraMotionPlan(8, {{0, 0, 0, 50}, {4, 40, 0, 50}, {7, 70, 10, 50}},
                                    {{0, 0, 0, 0}, {7, 5, 5, 0}}, 36.0f);
}

std::vector<Named> CameraFiles() {
  MotionPlan compact = Dolly();
  compact.floatKeys = false;
  compact.tracks[0].channels[4] = {{0, 0}, {5, 8192}};
  MotionPlan two = Dolly();
  two.tracks.resize(2);
  MotionPlan one = Dolly();
  // The keys at 4 and 7 stay, so they lie past the only frame, 0.
  one.frameCount = 1;
  const MotionPlan dolly = Dolly();
  std::vector<Named> files = {
      {"good_dolly.rcm", BuildMotion(dolly).bytes},
      {"good_compact.rcm", BuildMotion(compact).bytes},
      {"two_tracks.rcm", BuildMotion(two).bytes},
      {"one_frame.rcm", BuildMotion(one).bytes},
      {"empty.rcm", {}},
  };
  // The word at 0x0A, which already_built sets to 1 in a motion file, holds the lens offset here.
  // It is 16 bits wide, so the cast keeps size - 8 whole only while the file stays within about 64
  // KiB. 0xFFF0 as a signed frame count is -16.
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {
      {"lens_past_end",
       [](auto* b, const auto&) { PutMotionWord16(b, 0x0A, static_cast<uint16_t>(b->size() - 8)); }},
      {"lens_zero_bound_form", [](auto* b, const auto&) { PutMotionWord16(b, 0x0A, 0); }},
      {"track_count_past_table", [](auto* b, const auto& l) { PutMotionWord16(b, l.takes + 2, 0x7FFF); }},
      {"key_index_past_keys",
       [](auto* b, const auto& l) { PutMotionWord32(b, l.ChannelRecord(0, 0), 0x0FFFFFFF); }},
      {"key_count_past_keys",
       [](auto* b, const auto& l) { PutMotionWord16(b, l.ChannelRecord(1, 1) + 4, 0x4000); }},
      {"cursor_past_keys",
       [](auto* b, const auto& l) { PutMotionWord16(b, l.ChannelRecord(0, 0) + 6, 0x9999); }},
      {"cut_in_lens", [](auto* b, const auto& l) { b->resize(l.lens + 0x20); }},
      {"body_past_end", [](auto* b, const auto&) { PutMotionWord32(b, 4, 0x10000000); }},
      {"negative_frames", [](auto* b, const auto& l) { PutMotionWord16(b, l.takes, 0xFFF0); }},
  };
  for (const auto& e : edits) files.push_back({std::string(e.name) + ".rcm", Edited(dolly, e.edit)});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_motion_corpus MOTION_FOLDER CAMERA_FOLDER [TOOL_FOLDER]\n");
    return 1;
  }
  using qv::test::WriteCorpusFolder;
  if (!WriteCorpusFolder(argv[1], MotionFiles()) || !WriteCorpusFolder(argv[2], CameraFiles())) return 1;
  if (argc == 4) {
    const MotionFile walk = BuildMotion(Walk());
    std::vector<uint8_t> bad = walk.bytes;
    // The same word as in take_channel_past_table, with 40 in place of 28; everything else is the
    // good walk.
    PutMotionWord32(&bad, walk.layout.takes + 4, 40);
    const std::vector<Named> files = {
        {"walk.rmo", walk.bytes}, {"dolly.rcm", BuildMotion(Dolly()).bytes}, {"bad_take.rmo", bad}};
    if (!WriteCorpusFolder(argv[3], files)) return 1;
  }
  return 0;
}
