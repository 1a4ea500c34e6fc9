// The quad and point writers and vertex functions: vertex layouts, the
// packed colour, the camera-facing quad, the draw entry, room tests, depth
// order, per-cycle inheritance terms, and quads written end to end from
// effect data.
#include "effect/kinds/fx_quad_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/kinds/fx_quad_a.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/render/fx_batch.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"
#include "support/alloc_counter.h"
#include "support/fx_track_writer.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float F(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, 4);
  return v;
}
uint32_t U(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

void SetF32(uint8_t* record, uint32_t at, float v) { std::memcpy(record + at, &v, 4); }

// A draw context as the writers leave it before the draw list, on a frame
// whose camera has right (1, 0, 0) and up (0, 1, 0).
struct DrawRig {
  FxGatherFrame frame;
  FxStepContext c;
  std::vector<uint8_t> out = std::vector<uint8_t>(6 * 64 + 8, 0xCD);
  DrawRig() {
    SetIdentityMatrix(&frame.camera);
    FxBeginDrawPass(&c, nullptr, &frame, nullptr);
    c.world_position[0] = 1.0f;
    c.world_position[1] = 2.0f;
    c.world_position[2] = 3.0f;
    c.particle_scale[0] = 0.5f;
    c.particle_scale[1] = 0.25f;
    c.node_scale[0] = c.node_scale[1] = c.node_scale[2] = 1.0f;
  }
  const float* Position(uint32_t vertex, uint32_t size) {
    return reinterpret_cast<const float*>(out.data() + vertex * size);
  }
};

TEST(FxQuadVerticesTest, TheQuadFacesTheCameraTurnedByTheThirdAngle) {
  struct Case {
    float angle;
    float first[3];
  };
  const float tiny = 0.000002f;
  const Case cases[] = {
      {kPi / 2, {0.75f, 1.5f, 3.0f}},
      {0.0000005f, {0.5f, 2.25f, 3.0f}},  // below the threshold: unrotated
      {tiny,
       {1.0f - 0.5f * std::cos(tiny) - 0.25f * std::sin(tiny),
        2.0f - 0.5f * std::sin(tiny) + 0.25f * std::cos(tiny), 3.0f}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.angle);
    DrawRig rig;
    rig.c.angles[2] = tc.angle;
    EXPECT_EQ(FxQuadAQuadVertices0(rig.out.data(), &rig.c), rig.out.data() + 96);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rig.Position(0, 16)[i], tc.first[i], 1e-6);
  }
  DrawRig rotated;
  rotated.c.angles[2] = tiny;
  FxQuadAQuadVertices0(rotated.out.data(), &rotated.c);
  EXPECT_NE(rotated.Position(0, 16)[0], 0.5f);
  EXPECT_NE(rotated.Position(0, 16)[1], 2.25f);
}

TEST(FxQuadVerticesTest, SixVerticesInOrderWithTheirLayerValues) {
  DrawRig rig;
  rig.c.tex_layers[0].uv[0] = 0.25f;
  rig.c.tex_layers[0].uv[1] = 0.5f;
  rig.c.tex_layers[0].uv[2] = 0.5f;  // ux
  rig.c.tex_layers[0].uv[3] = 0.0f;  // vx
  rig.c.tex_layers[0].uv[4] = 0.0f;  // uy
  rig.c.tex_layers[0].uv[5] = 0.5f;  // vy
  const float scale[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::memcpy(rig.c.texture_colour_scales[0], scale, sizeof scale);
  EXPECT_EQ(FxQuadAQuadVertices1(rig.out.data(), &rig.c), rig.out.data() + 240);
  // P -/+ A +/- B with A = (0.5, 0, 0), B = (0, 0.25, 0); local (x, y).
  const float want[6][5] = {{0.5f, 2.25f, 3, 0, 0}, {0.5f, 1.75f, 3, 0, 1}, {1.5f, 1.75f, 3, 1, 1},
                            {1.5f, 2.25f, 3, 1, 0}, {0.5f, 2.25f, 3, 0, 0}, {1.5f, 1.75f, 3, 1, 1}};
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    const uint8_t* at = rig.out.data() + 40 * v;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(F(at + 4 * i), want[v][i]);
    EXPECT_EQ(U(at + 12), 0xFFFFFFFFu);  // white by default
    EXPECT_FLOAT_EQ(F(at + 16), 0.25f + 0.5f * want[v][3]);
    EXPECT_FLOAT_EQ(F(at + 20), 0.5f + 0.5f * want[v][4]);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(F(at + 24 + 4 * i), scale[i]);
  }
  // Local (1, 1), the third vertex.
  EXPECT_FLOAT_EQ(F(rig.out.data() + 80 + 16), 0.75f);
  EXPECT_FLOAT_EQ(F(rig.out.data() + 80 + 20), 1.0f);

  // Two layers: the second follows the first; untouched it is the identity.
  DrawRig two;
  EXPECT_EQ(FxQuadAQuadVertices2(two.out.data(), &two.c), two.out.data() + 384);
  const uint8_t* third = two.out.data() + 128;
  EXPECT_FLOAT_EQ(F(third + 40), 1.0f);
  EXPECT_FLOAT_EQ(F(third + 44), 1.0f);
  EXPECT_FLOAT_EQ(F(third + 60), 1.0f);
}

TEST(FxQuadVerticesTest, APointIsPositionColourAndItsSizeTwice) {
  DrawRig rig;
  const float node_scale[3] = {3.0f, 5.0f, 7.0f};
  rig.c.scale_ref = node_scale;
  EXPECT_EQ(FxPointVertex(rig.out.data(), &rig.c), rig.out.data() + 24);
  EXPECT_FLOAT_EQ(F(rig.out.data()), 1.0f);
  EXPECT_FLOAT_EQ(F(rig.out.data() + 8), 3.0f);
  EXPECT_EQ(U(rig.out.data() + 12), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(F(rig.out.data() + 16), 1.5f);
  EXPECT_FLOAT_EQ(F(rig.out.data() + 20), 1.5f);
  EXPECT_EQ(rig.out[24], 0xCD);
}

TEST(FxQuadVerticesTest, TheColourWordPacksTheClampedFirstCornerWithTheContextAlpha) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float colour[4];
    float alpha;
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {{1, 0.5f, 0, 1}, 1, {255, 127, 0, 255}},
      {{1, 1, 1, 1}, 0.25f, {255, 255, 255, 63}},
      {{0.2f, 0.4f, 0.6f, 0.9f}, 0.25f, {51, 102, 153, 63}},  // the colour steps' alpha is replaced
      {{2.0f, -1.0f, nan, 1}, 1.5f, {255, 0, 0, 255}},
      {{0, 0, 0, 0}, nan, {0, 0, 0, 0}},
  };
  for (const Case& tc : cases) {
    DrawRig rig;
    std::memcpy(rig.c.corner_colours[0], tc.colour, sizeof tc.colour);
    rig.c.alpha = tc.alpha;
    const uint32_t word = FxPackColour(&rig.c);
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], tc.bytes[i]) << tc.colour[0] << " byte " << i;
  }
}

TEST(FxQuadVerticesTest, IndicesSortByRisingKeyKeepingEqualKeysAndNaNs) {
  struct Case {
    std::vector<float> keys;
    std::vector<uint32_t> want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{3, 1, 2}, {1, 2, 0}}, {{5, 5}, {0, 1}}, {{}, {}}, {{7}, {0}},
      {{nan, 1}, {0, 1}},  // a NaN key is never greater, so never moved
  };
  for (const Case& tc : cases) {
    std::vector<uint32_t> index(tc.keys.size());
    for (uint32_t i = 0; i < index.size(); ++i) index[i] = i;
    FxSortIndicesByKey(index.data(), static_cast<uint32_t>(index.size()), tc.keys.data());
    EXPECT_EQ(index, tc.want);
  }
  // Long lists end sorted (the gaps of 9 and 10 become 11).
  std::vector<float> keys(200);
  std::vector<uint32_t> index(200);
  for (uint32_t i = 0; i < 200; ++i) {
    keys[i] = static_cast<float>((i * 7919u) % 211u);
    index[i] = i;
  }
  FxSortIndicesByKey(index.data(), 200, keys.data());
  for (uint32_t i = 1; i < 200; ++i) ASSERT_LE(keys[index[i - 1]], keys[index[i]]) << i;
}

// A hand-made FxQuadA node without texture (16-byte vertices, no step
// lists) over particles at x = 0, 1, 2, ...; cycles split the slots
// evenly.
struct HandNode {
  std::vector<uint8_t> record = std::vector<uint8_t>(2048, 0);
  std::vector<FxParticle> particles;
  std::vector<uint32_t> live;
  std::vector<uint32_t> sort_a, sort_b;
  std::vector<FxEmissionCycle> cycles;
  FxEmitterNode node;
  std::vector<uint8_t> vertices;
  FxDrawEntry entries[4];
  FxGatherFrame frame;
  FxRootNode root;

  HandNode(uint32_t capacity, uint32_t cycle_count, uint32_t room_particles)
      : particles(capacity), live(capacity), sort_a(capacity), sort_b(capacity), cycles(cycle_count) {
    SetF32(record.data(), kFxQuadASortBias, 0.75f);
    node.record = record.data();
    node.particles = particles.data();
    node.live_index = live.data();
    node.cycles = cycles.data();
    node.cycle_capacity = cycle_count;
    node.particle_capacity = capacity;
    node.sort_buffers[0] = sort_a.data();
    node.sort_buffers[1] = sort_b.data();
    node.draw_desc.vertex_size = 16;
    node.draw_desc.vertices_per_particle = 6;
    node.vertex_function = &FxQuadAQuadVertices0;
    for (uint32_t i = 0; i < capacity; ++i) {
      particles[i].world_position[0] = static_cast<float>(i);
      particles[i].world_position[1] = 0.0f;
    }
    for (FxEmissionCycle& c : cycles) c.parent = &root;
    vertices.assign(room_particles * 96 + 32, 0xCD);
    SetIdentityMatrix(&frame.camera);
    frame.view = nullptr;
    frame.vertices = vertices.data();
    frame.capacity = room_particles * 96;
    frame.draw_cursor = entries;
    frame.draw_end = entries + 4;
    frame.entry_word = 0x5A;
  }
  // Lists the particles as the update does: per cycle, in cycle order.
  void List(const std::vector<std::vector<uint32_t>>& per_cycle) {
    uint32_t k = 0;
    node.active_cycles = static_cast<uint32_t>(per_cycle.size());
    node.live_particles = 0;
    for (uint32_t c = 0; c < per_cycle.size(); ++c) {
      cycles[c].live_count = static_cast<uint32_t>(per_cycle[c].size());
      for (uint32_t u : per_cycle[c]) live[k++] = u;
      node.live_particles += cycles[c].live_count;
    }
  }
  uint32_t Entries() const { return static_cast<uint32_t>(frame.draw_cursor - entries); }
  float X(uint32_t particle_written) { return F(vertices.data() + 96 * particle_written) + 0.0f; }
  uint32_t Colour(uint32_t particle_written) { return U(vertices.data() + 96 * particle_written + 12); }
};

TEST(FxQuadWritersTest, PlainWriterAppendsOneEntryForTheNode) {
  HandNode h(4, 1, 4);
  h.List({{0, 1}});
  h.frame.used = 32;  // an earlier node's vertices
  h.node.draw_desc.vertex_size = 16;
  FxQuadAWriteB(&h.frame, &h.node);
  ASSERT_EQ(h.Entries(), 1u);
  const FxDrawEntry& e = h.entries[0];
  EXPECT_EQ(e.kind, 1u);
  EXPECT_EQ(e.record, h.record.data());
  EXPECT_EQ(e.payload, &h.node.draw_desc);
  EXPECT_EQ(e.entry_word, 0x5Au);
  EXPECT_FLOAT_EQ(e.order_key, 0.75f);
  EXPECT_EQ(e.first_vertex, 32u);
  EXPECT_EQ(e.vertex_count, 12u);
  EXPECT_EQ(h.frame.used, 32u + 192u);
  EXPECT_EQ(h.vertices[32 + 192], 0xCD) << "nothing past the two quads";
}

TEST(FxQuadWritersTest, ANodeWithoutRoomWritesNothing) {
  struct Case {
    const char* what;
    uint32_t room_particles;
    bool no_entry_room;
    bool no_memory;
  };
  const Case cases[] = {
      {"room for nine of ten", 9, false, false},
      {"no draw entry left", 10, true, false},
      {"no vertex memory", 10, false, true},
  };
  const FxWriterFn writers[] = {&FxQuadAWriteA, &FxQuadAWriteB, &FxQuadAWriteSortedB, &FxQuadAWriteOneB};
  for (const Case& tc : cases) {
    for (FxWriterFn writer : writers) {
      SCOPED_TRACE(tc.what);
      HandNode h(10, 1, tc.room_particles);
      h.List({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
      if (tc.no_entry_room) h.frame.draw_end = h.frame.draw_cursor;
      if (tc.no_memory) h.frame.vertices = nullptr;
      h.frame.value = 3;
      // The single-particle writer needs room for one only.
      if (writer == &FxQuadAWriteOneB && !tc.no_entry_room && !tc.no_memory) continue;
      writer(&h.frame, &h.node);
      EXPECT_EQ(h.Entries(), 0u);
      EXPECT_EQ(h.frame.used, 0u);
      EXPECT_EQ(h.vertices[0], 0xCD);
    }
  }
}

TEST(FxQuadWritersTest, TheSortedWriterDrawsByRisingDepth) {
  // Depth is the view-space z: x, y, z times column 2 of the sort matrix.
  struct Case {
    std::vector<float> depths;
    std::vector<float> drawn_x;  // particle i sits at x = i
  };
  const Case cases[] = {{{3, 1, 2}, {1, 2, 0}}, {{4, 4}, {0, 1}}};
  for (const Case& tc : cases) {
    const uint32_t n = static_cast<uint32_t>(tc.depths.size());
    HandNode h(n, 1, n);
    for (uint32_t i = 0; i < n; ++i) h.particles[i].world_position[2] = tc.depths[i];
    std::vector<uint32_t> all(n);
    for (uint32_t i = 0; i < n; ++i) all[i] = i;
    h.List({all});
    Matrix44 view;
    SetIdentityMatrix(&view);
    h.frame.view = &view;
    FxQuadAWriteSortedB(&h.frame, &h.node);
    ASSERT_EQ(h.Entries(), 1u);
    EXPECT_EQ(h.entries[0].vertex_count, 6 * n);
    // The first vertex of each quad sits half its width left of P: scale 0
    // here, so exactly at P.
    for (uint32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(h.X(i), tc.drawn_x[i]) << i;
  }
}

using fx_emitter_rig::FakeGroup;
using fx_emitter_rig::InstallFakeGroups;

TEST(FxQuadWritersTest, EachCycleGetsItsParentsInheritanceTerms) {
  InstallFakeGroups();
  FakeGroup red;
  red.colour[0] = 1.0f;
  red.colour[1] = red.colour[2] = 0.0f;
  FakeGroup blue;
  blue.colour[0] = blue.colour[1] = 0.0f;
  blue.colour[2] = 1.0f;
  const FxWriterFn writers[] = {&FxQuadAWriteA, &FxQuadAWriteSortedA};
  for (FxWriterFn writer : writers) {
    // Slots 0, 1 belong to cycle 0 (red), 2, 3 to cycle 1 (blue).
    HandNode h(4, 2, 4);
    h.cycles[0].parent = &red;
    h.cycles[1].parent = &blue;
    SetF32(h.record.data(), kFxQuadAColourInheritWeight, 1.0f);
    // Colour finishing needs its step; without step lists the terms are
    // shown by running it by hand through a one-step draw list.
    FxStepFn step = &FxStepColourInherit;
    FxStepList list{&step, 1};
    h.node.lists.draw = &list;
    // Depths interleave the cycles: drawn 0, 2, 1, 3 when sorted.
    const float depth[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) h.particles[i].world_position[2] = depth[i];
    Matrix44 view;
    SetIdentityMatrix(&view);
    h.frame.view = &view;
    h.List({{0, 1}, {2, 3}});
    writer(&h.frame, &h.node);
    ASSERT_EQ(h.Entries(), 1u);
    const bool sorted = writer == &FxQuadAWriteSortedA;
    const uint32_t want_red = 0xFF0000FFu;
    const uint32_t want_blue = 0xFFFF0000u;
    const uint32_t want[4] = {want_red, sorted ? want_blue : want_red, sorted ? want_red : want_blue,
                              want_blue};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(h.Colour(i), want[i]) << i << (sorted ? " sorted" : " plain");
  }
  FxSetCycleParentAccess({});
}

TEST(FxQuadWritersTest, CopyBBlendsTowardsWhite) {
  HandNode h(1, 1, 1);
  SetF32(h.record.data(), kFxQuadAColourInheritWeight, 1.0f);
  FxStepFn steps[] = {[](FxStepContext* c) {
                        for (float* corner : c->corner_colours) corner[0] = corner[1] = corner[2] = 0.2f;
                      },
                      &FxStepColourInherit};
  FxStepList list{steps, 2};
  h.node.lists.draw = &list;
  h.List({{0}});
  FxQuadAWriteB(&h.frame, &h.node);
  EXPECT_EQ(h.Colour(0), 0xFFFFFFFFu);
}

// A draw list that halves what it finds: every particle must find the
// reset values, not what the particle written before it left, within a
// cycle and across cycles, in list and in depth order.
TEST(FxQuadWritersTest, EachParticleStartsFromTheResetDrawValues) {
  FxStepFn step = [](FxStepContext* c) {
    c->alpha *= 0.5f;
    c->corner_colours[0][0] *= 0.5f;
  };
  FxStepList list{&step, 1};
  const FxWriterFn writers[] = {&FxQuadAWriteB, &FxQuadAWriteSortedB};
  for (FxWriterFn writer : writers) {
    HandNode h(4, 2, 4);
    h.node.lists.draw = &list;
    h.List({{0, 1}, {2, 3}});
    writer(&h.frame, &h.node);
    ASSERT_EQ(h.Entries(), 1u);
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(h.Colour(i), 0x7FFFFF7Fu)
          << "quad " << i << (writer == &FxQuadAWriteB ? " plain" : " sorted");
    }
  }
}

TEST(FxQuadWritersTest, TheSingleParticleWriterDrawsTheNamedParticle) {
  HandNode h(3, 1, 1);
  h.List({{0, 1, 2}});
  h.frame.value = 2;
  h.frame.used = 16;
  h.frame.capacity = 16 + 96;
  FxQuadAWriteOneB(&h.frame, &h.node);
  ASSERT_EQ(h.Entries(), 1u);
  EXPECT_FLOAT_EQ(h.entries[0].order_key, 0.0f);
  EXPECT_EQ(h.entries[0].vertex_count, 6u);
  EXPECT_EQ(h.entries[0].first_vertex, 16u);
  EXPECT_FLOAT_EQ(F(h.vertices.data() + 16), 2.0f);
  EXPECT_EQ(h.frame.used, 112u);
  // A particle index past the node's slots writes nothing.
  h.frame.value = 3;
  h.frame.capacity += 96;
  FxQuadAWriteOneB(&h.frame, &h.node);
  EXPECT_EQ(h.Entries(), 1u);
}

}  // namespace

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadA;

// One particle of a burst at time 0, placed by a random position range and
// sized by a uniform scale, under an identity instance and camera.
qv::test::EffectDataPlan OneQuad() {
  qv::test::EffectRecordPlan r = QuadA(fx_emitter_rig::OneBurst());
  r.words.push_back({kFxQuadAPositionMode, 2});
  r.words.push_back({kFxQuadAScaleMode, 16});
  const float position[6] = {1, 2, 3, 0.5f, 0.5f, 0.5f};
  for (uint32_t i = 0; i < 6; ++i) r.floats.push_back({636 + 4 * i, position[i]});
  r.floats.push_back({780, 0.5f});
  return Plan({r});
}

using fx_emitter_rig::Draw;
using fx_emitter_rig::OneEntryList;

TEST(FxQuadWritersTest, AnEffectWritesItsFirstQuadEndToEnd) {
  Built b(OneQuad());
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  ASSERT_EQ(b.Node()->live_particles, 1u);
  const float* p = b.Node()->particles[b.Node()->live_index[0]].world_position;
  EXPECT_NEAR(p[0], 1.2186316f, 1e-6);
  EXPECT_NEAR(p[1], 2.1044700f, 1e-6);
  EXPECT_NEAR(p[2], 2.9376061f, 1e-6);
  std::vector<uint8_t> vertices(4096, 0);
  const std::vector<FxDrawEntry> entries = Draw(&b, &vertices);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, 1u);
  EXPECT_EQ(entries[0].vertex_count, 6u);
  EXPECT_EQ(entries[0].record, b.Record());
  const float first[3] = {0.7186316f, 2.6044700f, 2.9376061f};
  const float third[3] = {1.7186316f, 1.6044700f, 2.9376061f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(F(vertices.data() + 4 * i), first[i], 1e-6);
    EXPECT_NEAR(F(vertices.data() + 32 + 4 * i), third[i], 1e-6);
  }
  EXPECT_EQ(U(vertices.data() + 12), 0xFFFFFFFFu);
}

TEST(FxQuadWritersTest, TheGlobalSortedPassWritesOneParticleAtATimeByDepth) {
  qv::test::EffectDataPlan plan = OneQuad();
  plan.sorted = 1;
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{3.0f, 0.0f}};
  e.life_base = 10;
  e.fixed_seed = 1;
  e.seed = 7;
  qv::test::EffectRecordPlan r = QuadA(e);
  r.words.push_back({kFxQuadAPositionMode, 2});
  r.floats.push_back({636 + 20, 4.0f});  // z range
  plan.root.children = {r};
  Built b(plan);
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  ASSERT_EQ(b.Node()->live_particles, 3u);
  std::vector<float> listed_z;
  for (uint32_t i = 0; i < 3; ++i)
    listed_z.push_back(b.Node()->particles[b.Node()->live_index[i]].world_position[2]);
  EXPECT_FALSE(std::is_sorted(listed_z.begin(), listed_z.end()))
      << "the list order is not already the depth order";
  FxDrawListEntry list_entries[3];
  FxDrawList list{list_entries, 3};
  FxParticleBatch batches[3];
  b.tree.passes[0].list = &list;
  b.tree.passes[0].batches = batches;
  b.tree.passes[0].batch_capacity = 3;
  std::vector<uint8_t> vertices(4096, 0);
  Matrix44 view;
  SetIdentityMatrix(&view);
  FxGatherArgs args;
  args.vertices = vertices.data();
  args.capacity = 4096;
  args.view = &view;
  args.projection = &view;
  FxWalkInstanceTree(args, &b.tree);
  // Written back to back with one description, the three quads are drawn
  // as one batch.
  ASSERT_EQ(b.tree.passes[0].count, 1u);
  EXPECT_EQ(batches[0].first_vertex, 0u);
  EXPECT_EQ(batches[0].vertex_count, 18u);
  EXPECT_EQ(batches[0].description, &b.Node()->draw_desc);
  float last_z = -1e9f;
  for (uint32_t i = 0; i < 3; ++i) {
    const FxDrawEntry& entry = b.tree.root->draw_entries[i];
    EXPECT_EQ(entry.kind, 1u);
    EXPECT_EQ(entry.vertex_count, 6u);
    EXPECT_FLOAT_EQ(entry.order_key, 0.0f);
    EXPECT_EQ(entry.first_vertex, 96u * i);
    const float z = F(vertices.data() + 96 * i + 8);
    EXPECT_LE(last_z, z) << i;
    last_z = z;
  }
}

TEST(FxQuadWritersTest, TwoFixedSeedInstancesWriteTheSameBytesWithoutTouchingTheHeap) {
  Built a(OneQuad());
  Built b(OneQuad());
  ASSERT_TRUE(a.created && b.created);
  std::vector<uint8_t> va(4096, 0);
  std::vector<uint8_t> vb(4096, 0);
  OneEntryList list_a(&a);
  OneEntryList list_b(&b);
  HeapCounter heap;
  bool same = true;
  for (int frame = 0; frame < 100; ++frame) {
    fx_emitter_rig::UpdateAndDraw(&a.tree, 0.25f, &va);
    fx_emitter_rig::UpdateAndDraw(&b.tree, 0.25f, &vb);
    if (frame < 60) same = same && va == vb;
  }
  EXPECT_EQ(heap.Allocations(), 0u);
  EXPECT_TRUE(same);
  EXPECT_NE(va, std::vector<uint8_t>(4096, 0)) << "something was drawn";
}

TEST(FxQuadWritersTest, ATexturedQuadWritesItsCellsAndColoursFrameByFrame) {
  // One particle living 4 time units on a 2 x 2 timed split (one tick per
  // cell, one time unit per tick, starting at cell 0), with a colour
  // curve from red to blue and an alpha curve from 1 to 0 over its life.
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}};
  e.life_base = 4;
  e.fixed_seed = 1;
  qv::test::EffectRecordPlan r = QuadA(e);
  r.strings = {{kFxQuadATextureName1, "smoke"}};
  r.words.push_back({kFxQuadAScaleMode, 1});
  r.words.push_back({kFxQuadATexAnimMode1, 4});
  r.words.push_back({kFxQuadATexAnimTickLength1, 1});
  r.words.push_back({kFxQuadATexAnimCellTicks1, 1});
  r.words.push_back({kFxQuadAColourMode, 3});
  r.words.push_back({kFxQuadAAlphaMode, 3});
  r.tracks.push_back({kFxQuadAAlphaTrack, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}}});
  r.words.push_back({kFxQuadAColourTrack, 2});
  r.blobs.push_back(
      {kFxQuadAColourTrack + 8, qv::test::Key3Bytes({qv::test::SameKey3({1, 0, 0, 0, 0}, 1, 0, 0),
                                                     qv::test::SameKey3({1, 0, 0, 0, 1}, 0, 0, 1)})});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  ASSERT_EQ(b.Node()->draw_desc.vertex_size, 40u);
  // Born and updated in the first frame, so each frame is one time unit
  // (a quarter of the life) older: cell 0 for its + 1 of time, then one
  // cell per unit; colour (1 - a, 0, a) and alpha 1 - a at age a.
  struct Frame {
    uint32_t cell;
    uint32_t colour;  // alpha, blue, green, red from the high byte
  };
  const Frame frames[] = {{0, 0xBF3F00BFu}, {1, 0x7F7F007Fu}, {2, 0x3FBF003Fu}, {3, 0x00FF0000u}};
  const float corner_x[6] = {0, 0, 1, 1, 0, 1};
  const float corner_y[6] = {0, 1, 1, 0, 0, 1};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.cell);
    b.Update(1.0f);
    std::vector<uint8_t> vertices(4096, 0);
    const std::vector<FxDrawEntry> entries = Draw(&b, &vertices);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].vertex_count, 6u);
    const float u = 0.5f * static_cast<float>(f.cell & 1);
    const float v = 0.5f * static_cast<float>(f.cell >> 1);
    for (int k = 0; k < 6; ++k) {
      const uint8_t* at = vertices.data() + 40 * k;
      EXPECT_EQ(U(at + 12), f.colour) << k;
      EXPECT_FLOAT_EQ(F(at + 16), u + 0.5f * corner_x[k]) << k;
      EXPECT_FLOAT_EQ(F(at + 20), v + 0.5f * corner_y[k]) << k;
      EXPECT_FLOAT_EQ(F(at + 24), 1.0f) << "no colour scale: white";
    }
  }
  b.Update(1.0f);
  EXPECT_EQ(b.Node()->live_particles, 0u);
}

}  // namespace
