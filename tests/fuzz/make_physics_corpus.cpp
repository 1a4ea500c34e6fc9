// Writes crafted inputs of the physics_routines fuzz target: a sound set of
// chains and a bust on the physics skeleton, and that set broken: counts
// past the pools, nodes and links naming missing nodes and bones, sphere
// records naming missing bones, sheet slots outside the rings, positions
// that are not numbers, cut inputs.
// usage: make_physics_corpus FOLDER
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "chara/physics/play_physics.h"
#include "fuzz/corpus_folder.h"
#include "support/chara_package_writer.h"
#include "support/physics_skeleton_body.h"

namespace {

// The skeleton plan is built on the first call and kept, so the many lookups by name share one
// bone order.
int PhysicsSkeletonBone(const char* name) {
  static const qv::test::RmdPlan plan = qv::test::RoutineSkeletonRmdPlan();
  return qv::test::PlanBone(plan, name);
}

// One fuzz input in editable form. Cases change the fields of a sound set, then Bytes() joins
// them: the costume block, two 16-bit counts, nodes, links, bust sides, rest positions and bust
// parameters. The target has to read them in this same order.
struct Input {
  std::vector<uint8_t> block = std::vector<uint8_t>(PhysicsChainSet::kCostumeBlockBytes);
  std::vector<PhysicsNode> nodes;
  std::vector<PhysicsLink> links;
  uint16_t stated_nodes = 0xffff, stated_links = 0xffff;  // 0xffff: as many as there are
  BustSide bust[2] = {};
  Float4 rest[2] = {};
  float bust_params[8] = {0.2f, 0.8f, -2, -2, -2, 2, 2, 2};

  // Neither writer checks its range: the offset plus the bytes written must stay inside the block.
  void Float(int offset, float v) { std::memcpy(block.data() + offset, &v, 4); }
  void Sphere(int i, const PhysicsSphereRecord& r) {
    std::memcpy(block.data() + CPlayPhysics::kSphereRecordsOffset + i * 32, &r, 32);
  }

  // Structs are copied as they lie in memory, so their layout is the file format. After a change
  // to PhysicsNode, PhysicsLink or BustSide the corpus has to be written again.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = block;
    auto put = [&out](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    const uint16_t counts[2] = {stated_nodes == 0xffff ? static_cast<uint16_t>(nodes.size()) : stated_nodes,
                                stated_links == 0xffff ? static_cast<uint16_t>(links.size()) : stated_links};
    put(counts, sizeof counts);
    put(nodes.data(), nodes.size() * sizeof(PhysicsNode));
    put(links.data(), links.size() * sizeof(PhysicsLink));
    put(bust, sizeof bust);
    put(rest, sizeof rest);
    put(bust_params, sizeof bust_params);
    return out;
  }
};

PhysicsNode Node(int kind, const char* bone, int parent, int root_bone) {
  PhysicsNode n{};
  n.iKind = kind;
  n.fGravityScale = 1;
  // A negative parent marks the root of a chain: it gets weight 0 and the root flag, the nodes
  // below it weight 1.
  n.fWeight = parent < 0 ? 0.0f : 1.0f;
  n.fDamping = 0.9f;
  n.iRoot = parent < 0 ? 1 : 0;
  n.iBone = PhysicsSkeletonBone(bone);
  n.iRootBone = root_bone;
  n.iParent = parent;
  n.iShapeGroup = kind == 2 ? 1 : -1;
  n.iSlot = 0;
  // The node starts zeroed, so setting the diagonal is enough for an identity matrix.
  n.mRest.r[0].x = n.mRest.r[1].y = n.mRest.r[2].z = n.mRest.r[3].w = 1;
  n.fLift = 2;
  n.fSimulate = 1;
  return n;
}

// Three chains of three nodes (skirt, costume sheet, hair) with their
// links, sphere records on the hips, every radius 4 and both bust sides.
Input Sound() {
  Input in;
  const struct {
    int kind;
    const char* bones[3];
  } chains[] = {{0, {"skirtA_00", "skirtA_01", "skirtA_02"}},
                {7, {"cape_00", "cape_01", "cape_02"}},
                {2, {"hair_00", "hair_01", "hair_02"}}};
  for (const auto& chain : chains) {
    // Parents and links are indices into the whole node list, not into the chain. The three chains
    // take nodes 0 to 2, 3 to 5 and 6 to 8, so the second has root 3 and parents -1, 3 and 4.
    const int root = static_cast<int>(in.nodes.size());
    for (int i = 0; i < 3; ++i) {
      const int parent = i == 0 ? -1 : root + i - 1;
      in.nodes.push_back(Node(chain.kind, chain.bones[i], parent, PhysicsSkeletonBone(chain.bones[0])));
      if (i > 0) in.links.push_back({1, parent, root + i, 10.0f, 0.5f});
    }
  }
  // Joins the last skirt node, 2, to the last costume sheet node, 5. It is the seventh link, after
  // two in each chain.
  in.links.push_back({0, 2, 5, 20.0f, 0.5f});
  // Both ends are included: (0x048 - 0x014) / 4 + 1 = 14 floats.
  for (int offset = 0x014; offset <= 0x048; offset += 4) in.Float(offset, 4.0f);
  for (int i = 0; i < CPlayPhysics::kSphereRecords; ++i) {
    in.Sphere(
        i, {i < 2 ? PhysicsSkeletonBone("hips") : -1, PhysicsSkeletonBone("thorax"), 0.5f, 6, -1, 0, 0, 0});
  }
  in.bust[0].iBone = PhysicsSkeletonBone("bust_R");
  in.bust[1].iBone = PhysicsSkeletonBone("bust_L");
  in.bust[0].vPos = {-8, 140, 10, 1};
  in.bust[1].vPos = {8, 140, 10, 1};
  in.rest[0] = {-8, 10, 10, 1};
  in.rest[1] = {8, 10, 10, 1};
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_physics_corpus FOLDER\n");
    return 1;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<qv::test::CorpusFile> files;
  auto add = [&files](const char* name, const Input& in) { files.push_back({name, in.Bytes()}); };

  add("sound", Sound());
  files.push_back({"empty", {}});
  files.push_back({"block_only", Sound().block});
  {
    std::vector<uint8_t> cut = Sound().Bytes();
    // Keeps the block, the 4 bytes of counts, one whole node and 7 bytes of the second, while the
    // count still says 9 nodes.
    cut.resize(PhysicsChainSet::kCostumeBlockBytes + 4 + sizeof(PhysicsNode) + 7);
    files.push_back({"cut_in_a_node", cut});
  }
  Input counts = Sound();
  // Only 9 nodes and 7 links follow these counts. 0xffff could not be used, since Bytes() would
  // replace it with the true number.
  counts.stated_nodes = 60000;
  counts.stated_links = 60000;
  add("counts_past_the_pools", counts);
  Input bones = Sound();
  bones.nodes[1].iBone = 9999;
  bones.nodes[2].iRootBone = -50;
  bones.nodes[4].iBone = -2;
  bones.nodes[7].iRootBone = 4000;
  bones.bust[0].iBone = 12345;
  bones.bust[1].iBone = -1;
  add("bones_outside_the_model", bones);
  Input parents = Sound();
  parents.nodes[1].iParent = 800;
  parents.nodes[5].iParent = -9;
  parents.links[0].iNodeA = 499;
  parents.links[1].iNodeB = -1;
  parents.links[2].iNodeA = 100000;
  // Both nodes exist here; only the first value, 7, differs from the 0 and 1 of the sound links.
  parents.links.push_back({7, 0, 1, 1, 1});
  add("nodes_and_links_outside_the_pool", parents);
  Input spheres = Sound();
  spheres.Sphere(0, {999, -1, 0, 6, -1, 0, 0, 0});
  spheres.Sphere(1, {0, 5000, 0.5f, 6, -1, 0, 0, 0});
  spheres.Sphere(2, {1, -1, 0, 6, 70000, 1, 1, 1});
  spheres.Sphere(3, {-5, -1, 0, 6, -1, 0, 0, 0});
  add("sphere_bones_outside_the_model", spheres);
  Input slots = Sound();
  // Nodes 3 to 5 are the costume sheet chain. The slots lie past the end, below 0 and at the
  // largest int, where adding 1 would overflow.
  slots.nodes[4].iSlot = 5;
  slots.nodes[5].iSlot = -1;
  slots.nodes[3].iSlot = 0x7fffffff;
  add("sheet_slots_outside_the_rings", slots);
  Input numbers = Sound();
  // NaN compares false with every number, so a test for too low or too high lets it through.
  // Infinity is tried too, as it turns into NaN when subtracted from itself.
  numbers.nodes[1].vPos = {nan, 0, 0};
  numbers.nodes[4].vPrev = {0, std::numeric_limits<float>::infinity(), 0};
  numbers.bust_params[0] = nan;
  numbers.Float(0x014, nan);
  numbers.Float(0x020, std::numeric_limits<float>::infinity());
  add("not_numbers", numbers);
  Input zero = Sound();
  // Distances and rest lengths are all 0, so a step that divides by a distance meets 0 / 0.
  for (auto& n : zero.nodes) n.vPos = n.vPrev = {0, 0, 0};
  for (auto& l : zero.links) l.fRestLength = 0;
  add("all_at_one_point", zero);
  return qv::test::WriteCorpusFolder(argv[1], files) ? 0 : 1;
}
