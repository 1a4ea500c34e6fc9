// One frame of a character's secondary-motion physics with every part
// switched on: the bust, 40 hair chains, 40 skirt chains and 40 costume
// chains of three nodes each (360 nodes with their along links and across
// links between neighbouring skirt chains), colliding with the twelve body
// capsules, the bust and head spheres and four collision spheres; then the
// halves swapped and every write-back. The body is the tests' physics
// skeleton. Built with -DQV_BUILD_BENCHMARKS=ON (and the tests, for the
// fixture writer); not run by the tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cast/model_instance.h"
#include "chara/character/character.h"
#include "chara/physics/play_physics.h"
#include "graphics/model/rmd.h"
#include "support/physics_skeleton_body.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr int kChainsPerPart = 40;

void PutFloat(PhysicsChainSet& set, int offset, float v) { std::memcpy(set.costumeBlock + offset, &v, 4); }

// Three nodes on the named bones, at their rest places; answers the tip.
int AddChain(CPlayPhysics& p, const ModelInstance& body, int kind, const char* const (&names)[3]) {
  int prev = -1;
  for (int i = 0; i < 3; ++i) {
    const int bone = body.FindBone(names[i]);
    const Float4 t = body.GetBoneMatrix(bone)->r[3];
    const int n = p.AddNode(kind, i, prev, {t.x, t.y, t.z});
    PhysicsNode& node = p.chainSet.pNodes[n];
    node.iBone = bone;
    node.fDamping = 0.9f;
    node.fSimulate = 1.0f;
    node.fLift = 2.0f;
    SetIdentityMatrix(&node.mRest);
    if (i > 0) {
      node.iRootBone = body.FindBone(names[0]);
      p.AddLink(1, prev, n, 0.5f);
    } else {
      node.iRootBone = -1;
    }
    prev = n;
  }
  return prev;
}

void BM_PhysicsFrame(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory arena");
    return;
  }
  {
    std::vector<uint8_t> block = qv::test::BuildRmd(qv::test::RoutineSkeletonRmdPlan());
    CRmd model;
    CCharacter c;
    std::vector<PhysicsNode> nodes(CPlayPhysics::kMaxNodes);
    std::vector<PhysicsLink> links(CPlayPhysics::kMaxLinks);
    ModelInstance* made = GivePhysicsSkeletonBody(c, model, block, nodes.data(), links.data());
    if (made == nullptr) {
      state.SkipWithError("fixture not built");
    } else {
      ModelInstance& body = *made;
      CPlayPhysics& p = c.physics;
      PhysicsChainSet& set = p.chainSet;
      for (int offset = 0x014; offset <= 0x048; offset += 4) PutFloat(set, offset, 4.0f);
      for (int i = 0; i < CPlayPhysics::kSphereRecords; ++i) {
        const PhysicsSphereRecord r{i < 4 ? body.FindBone("hips") : -1, -1, 0, 6.0f, -1, 0, 0, 0};
        std::memcpy(set.costumeBlock + CPlayPhysics::kSphereRecordsOffset + i * 32, &r, 32);
      }
      set.iSphereCount = 4;
      const char* const skirt[3] = {"skirtA_00", "skirtA_01", "skirtA_02"};
      const char* const cape[3] = {"cape_00", "cape_01", "cape_02"};
      const char* const hair[3] = {"hair_00", "hair_01", "hair_02"};
      int previous_tip = -1;
      for (int i = 0; i < kChainsPerPart; ++i) {
        const int tip = AddChain(p, body, 0, skirt);
        if (previous_tip >= 0) p.AddLink(0, previous_tip, tip, 0.5f);
        previous_tip = tip;
        AddChain(p, body, 1, cape);
        AddChain(p, body, 2, hair);
      }
      const char* bust[2] = {"bust_R", "bust_L"};
      for (int side = 0; side < 2; ++side) {
        set.bust[side].iBone = body.FindBone(bust[side]);
        set.bust[side].vPos = body.GetBoneMatrix(set.bust[side].iBone)->r[3];
        body.GetJointRest(&set.avBustRest[side], set.bust[side].iBone, nullptr);
      }
      set.fBustSpring = 0.2f;
      set.fBustDamping = 0.8f;
      for (int a = 0; a < 3; ++a) set.vBustMin[a] = -2, set.vBustMax[a] = 2;
      for (int part = 0; part < CPlayPhysics::kParts; ++part) p.SetPartEnabled(part, 1);

      int frame = 0;
      for (auto _ : state) {
        Matrix44 world;
        SetTranslationMatrix(&world, static_cast<float>(frame % 100), 0, 0);
        p.Step(0, 0, 0, world, {0, 0.01f * static_cast<float>(frame % 100), 0, 0});
        p.SwapBuffers();
        p.Apply(0);
        benchmark::DoNotOptimize(set.pNodes[set.iNodeCount - 1].vPos);
        ++frame;
      }
      state.SetItemsProcessed(state.iterations() * set.iNodeCount);
      ReleasePhysicsSkeletonBody(c);
    }
    model.Release();
  }
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
