// The physics chain and bust routines with every part switched on, over a
// costume block and node, link and bust state taken from arbitrary bytes,
// on the physics skeleton; then the halves swapped and every write-back.
// Input: the costume block (2132 bytes), the stated node and link counts
// (two 16-bit words, kept as stated), then whole node records, whole link
// records (as many as the counts and the bytes allow, at most a pool
// each) and the bust: two sides, their rest offsets, spring, damping and
// the box. Missing bytes stay zero. Nothing may be read or written outside
// the pools, the costume block or the model's bones (the sanitizers
// watch).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/physics_skeleton_body.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  // Copies up to `bytes` (whole records of `unit` only) into out; answers
  // how many bytes it took.
  size_t Take(void* out, size_t bytes, size_t unit = 1) {
    const size_t left = at < size ? size - at : 0;
    const size_t n = std::min(bytes, left / unit * unit);
    if (n > 0) std::memcpy(out, data + at, n);
    at += n;
    return n;
  }
};

struct Rig {
  std::vector<uint8_t> block = qv::test::BuildRmd(qv::test::RoutineSkeletonRmdPlan());
  std::vector<PhysicsNode> nodes = std::vector<PhysicsNode>(CPlayPhysics::kMaxNodes);
  std::vector<PhysicsLink> links = std::vector<PhysicsLink>(CPlayPhysics::kMaxLinks);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = InitMemoryArena() && SetupMemoryMap();
  static Rig rig;
  if (!ready) return 0;
  std::fill(rig.nodes.begin(), rig.nodes.end(), PhysicsNode{});
  std::fill(rig.links.begin(), rig.links.end(), PhysicsLink{});
  std::vector<uint8_t> block = rig.block;
  CRmd model;
  CCharacter c;
  ModelInstance* body = GivePhysicsSkeletonBody(c, model, block, rig.nodes.data(), rig.links.data());
  if (body == nullptr) __builtin_trap();
  CPlayPhysics& p = c.physics;
  PhysicsChainSet& set = p.chainSet;

  Reader in{data, size};
  in.Take(set.costumeBlock, PhysicsChainSet::kCostumeBlockBytes);
  uint16_t counts[2] = {0, 0};
  in.Take(counts, sizeof counts);
  set.iNodeCount = counts[0];
  set.iLinkCount = counts[1];
  const size_t nodes = std::min<size_t>(counts[0], CPlayPhysics::kMaxNodes);
  const size_t links = std::min<size_t>(counts[1], CPlayPhysics::kMaxLinks);
  in.Take(rig.nodes.data(), nodes * sizeof(PhysicsNode), sizeof(PhysicsNode));
  in.Take(rig.links.data(), links * sizeof(PhysicsLink), sizeof(PhysicsLink));
  in.Take(set.bust, sizeof set.bust);
  in.Take(set.avBustRest, sizeof set.avBustRest);
  float bust[8] = {};
  in.Take(bust, sizeof bust);
  set.fBustSpring = bust[0];
  set.fBustDamping = bust[1];
  std::memcpy(set.vBustMin, bust + 2, sizeof set.vBustMin);
  std::memcpy(set.vBustMax, bust + 5, sizeof set.vBustMax);
  set.iSphereCount = CPlayPhysics::kSphereRecords;

  for (int part = 0; part < CPlayPhysics::kParts; ++part) p.SetPartEnabled(part, 1);
  for (int frame = 0; frame < 3; ++frame) {
    Matrix44 world;
    SetTranslationMatrix(&world, static_cast<float>(frame), 0, 0);
    p.Step(0, 0, 0, world, {0, 0.3f * static_cast<float>(frame), 0, 0});
    p.SwapBuffers();
    p.Apply(frame == 2 ? 1 : 0);
  }
  ReleasePhysicsSkeletonBody(c);
  model.Release();
  return 0;
}
