/*
 * Builds the whole set of clip files in memory and returns it as name and bytes pairs, in the
 * shape WriteCorpusFolder takes. Three passes append to one list: single edits made to a finished
 * sample, clips built from changed plans, and prefixes of one sample. Edits and cuts find their
 * fields through the layout that BuildFaceClip fills in for the same build, so offsets and bytes
 * have to come from one call.
 */
#pragma once
// The crafted clip files of the face_clip fuzz target (and of the
// `assettool face clip` test): good clips of every version in both byte
// orders, loop sections and keep weights out of range, one file per
// refusal of the reader, and the sample cut at every field.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/face_clip_writer.h"

namespace qv::test {

inline std::vector<CorpusFile> FaceClipCorpus() {
  using Edit = std::function<void(std::vector<uint8_t>&, const FaceClipLayout&)>;
  // All 32 bits set, which a reader taking the word as signed sees as -1.
  const auto neg = static_cast<uint32_t>(-1);
  // Gives the float's bit pattern, since PatchU32 stores a raw word: -30.0f becomes 0xC1F00000. A
  // plain cast would convert the number instead, and is undefined for negative, NaN or infinite
  // values.
  auto f32 = [](float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
  };
  struct File {
    const char* name;
    Edit edit;
  };
  // Each edit leaves the rest of the file as built, so a changed count disagrees with the data
  // behind it: keys_past_tracks claims 11 keys over tracks written for 10.
  const File edits[] = {
      {"magic_other.clip", [](auto& b, auto&) { std::memcpy(b.data(), "MAMX", 4); }},
      {"version_6.clip", [](auto& b, auto& l) { PatchU32(b, l.version, 6); }},
      {"version_negative.clip", [&](auto& b, auto& l) { PatchU32(b, l.version, neg); }},
      {"rate_zero.clip", [](auto& b, auto& l) { PatchU32(b, l.frame_rate, 0); }},
      {"rate_negative.clip", [&](auto& b, auto& l) { PatchU32(b, l.frame_rate, f32(-30.0f)); }},
      {"rate_nan.clip", [&](auto& b, auto& l) { PatchU32(b, l.frame_rate, f32(std::nanf(""))); }},
      {"rate_infinite.clip", [&](auto& b, auto& l) { PatchU32(b, l.frame_rate, f32(INFINITY)); }},
      {"rate_huge.clip", [&](auto& b, auto& l) { PatchU32(b, l.frame_rate, f32(3e38f)); }},
      {"tracks_one_more.clip", [](auto& b, auto& l) { PatchU32(b, l.track_count, 41); }},
      {"tracks_negative.clip", [&](auto& b, auto& l) { PatchU32(b, l.track_count, neg); }},
      {"layers_negative.clip", [&](auto& b, auto& l) { PatchU32(b, l.layers, neg); }},
      {"params_negative.clip", [&](auto& b, auto& l) { PatchU32(b, l.params, neg); }},
      {"params_132.clip", [](auto& b, auto& l) { PatchU32(b, l.params, 132); }},
      {"keys_zero.clip", [](auto& b, auto& l) { PatchU32(b, l.key_count, 0); }},
      {"keys_negative.clip", [&](auto& b, auto& l) { PatchU32(b, l.key_count, neg); }},
      {"keys_past_tracks.clip", [](auto& b, auto& l) { PatchU32(b, l.key_count, 11); }},
      {"keys_huge.clip", [](auto& b, auto& l) { PatchU32(b, l.key_count, 0x7FFFFFFF); }},
      {"loop_zero_zero.clip",
       [](auto& b, auto& l) { PatchU32(b, l.loop_first, 0), PatchU32(b, l.loop_end, 0); }},
      {"loop_past_keys.clip",
       [](auto& b, auto& l) { PatchU32(b, l.loop_first, 50), PatchU32(b, l.loop_end, 60); }},
      {"loop_negative.clip",
       [&](auto& b, auto& l) { PatchU32(b, l.loop_first, neg), PatchU32(b, l.loop_end, 0x80000000u); }},
      {"settings_flag_past_end.clip", [](auto& b, auto& l) { b.resize(l.settings); }},
      {"tracks_cut.clip", [](auto& b, auto&) { b.pop_back(); }},
  };
  std::vector<CorpusFile> files;
  for (const File& f : edits) {
    FaceClipLayout layout;
    // Built anew for each edit, so no edit sees another's changes or a shortened buffer. The byte
    // order argument stays false because PatchU32 writes little-endian words.
    std::vector<uint8_t> bytes = BuildFaceClip(SampleClipPlan(10), false, &layout);
    f.edit(bytes, layout);
    files.push_back({f.name, std::move(bytes)});
  }
  // Stops at 5, one below the version that version_6.clip carries. The loop section 2 to 6 lies
  // within the ten keys.
  for (int32_t version = 0; version <= 5; ++version) {
    FaceClipPlan plan = SampleClipPlan(10);
    plan.version = version;
    plan.loop_first = 2;
    plan.loop_end = 6;
    files.push_back({"good_v" + std::to_string(version) + ".clip", BuildFaceClip(plan)});
    files.push_back({"good_v" + std::to_string(version) + "_swapped.clip", BuildFaceClip(plan, true)});
  }
  // Values the player must take in its stride: keep weights and variants
  // out of range, a zero sway speed, more and fewer layers and parameters
  // than the sample face, a single keyframe.
  FaceClipPlan odd = SampleClipPlan(6);
  odd.layers = 40;
  odd.params = 131;
  odd.settings.sway_speed = {0, 0, 0};
  odd.settings.blink_weights = {-1, 0, 0};
  // The 40 layer and 131 parameter values given to each key match the counts set in the plan
  // above, so only the values are odd, not the sizes.
  for (auto& key : odd.keys) {
    key.keep_head = 1.7f;
    key.keep_layers = -0.2f;
    key.variants = {-1, 99, 20, 21, 0, 1, 2, 3, 4, 5};
    key.layers.assign(40, 2.0f);
    key.params.assign(131, -3.0f);
  }
  files.push_back({"odd_values.clip", BuildFaceClip(odd)});
  FaceClipPlan narrow = SampleClipPlan(3);
  narrow.layers = 0;
  narrow.params = 0;
  narrow.settings_flag = 0;
  files.push_back({"no_layers_no_params.clip", BuildFaceClip(narrow)});
  files.push_back({"one_key.clip", BuildFaceClip(SampleClipPlan(1))});
  // Here the count is set before the build, whereas params_132.clip changes only the count word of
  // a finished file.
  FaceClipPlan wide = SampleClipPlan(3);
  wide.params = 132;
  files.push_back({"params_132_consistent.clip", BuildFaceClip(wide)});

  FaceClipLayout layout;
  const std::vector<uint8_t> whole = BuildFaceClip(SampleClipPlan(10), true, &layout);
  // A cut at a field's offset ends the file just before that field, while 3 and frame_rate + 2
  // split a four-byte value. Each cut must not exceed the sample's size, because it is used
  // unchecked as an iterator offset.
  for (size_t cut :
       {size_t{3}, size_t{7}, layout.frame_rate + 2, layout.track_count, layout.layers, layout.params,
        layout.key_count, layout.loop_first, layout.loop_end, layout.settings_flag, layout.settings + 44,
        layout.host, layout.host + 12, layout.tracks, layout.tracks + 40}) {
    files.push_back({"cut_at_" + std::to_string(cut) + ".clip",
                     std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))});
  }
  return files;
}

}  // namespace qv::test
