// Motion blocks over arbitrary bytes: a refused block is left as it was; a
// built motion's joints, frames and poses are read and evaluated at frames
// inside and outside its range, alone and blended with itself, into an
// output buffer of exactly the joints it was given room for.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/model/rmo.h"
#include "system/memory/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = InitMemoryArena();
  if (!ready || size > 0x10000) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> block(data, data + size);
  CRmo motion;
  if (motion.MakeFromMemory(block.data(), block.size()) != 0) {
    if (motion.IsLoaded() || (size != 0 && std::memcmp(block.data(), data, size) != 0)) __builtin_trap();
    return 0;
  }
  const int joints = motion.GetJointCount();
  const int frames = motion.GetFrameCount();
  if (joints < 0 || frames < 0) __builtin_trap();
  volatile uint32_t sink = 0;
  for (int j = 0; j < joints; ++j) {
    sink = sink + motion.GetJointName(j);
    for (int g = 0; g < 3; ++g) {
      sink = sink + (motion.SampleGroup(j, g, 0).x != 0.0f);
      sink = sink + (motion.SampleGroup(j, g, frames).y != 0.0f);
    }
  }
  // Room for fewer joints than the motion has, when it has many.
  const int room = std::min(joints, 64);
  std::vector<Matrix44> out(static_cast<size_t>(std::max(room, 1)));
  std::vector<int> map(static_cast<size_t>(std::max(joints, 1)));
  for (int j = 0; j < joints; ++j) map[static_cast<size_t>(j)] = j % 3 == 0 ? -1 : joints - 1 - j;
  motion.SetTrack(out.data(), 0, room);
  motion.SetTrackJointLimit(joints, 0);
  const float tries[] = {0.0f,          0.5f,  frames * 0.5f + 0.25f, static_cast<float>(frames),
                         frames + 0.5f, -1.5f, 2.0f * frames + 3.75f};
  for (const float frame : tries) {
    for (const bool loop : {true, false}) {
      motion.SetLoop(loop);
      motion.SetFrame(frame);
      motion.Evaluate(0, true);
      motion.SetFrame(frame);
      motion.EvaluateBlended(&motion, 0.4f, frame + 1.0f, 0, map.data(), true);
    }
  }
  motion.Release();
  return 0;
}
