// The trail writers: the strip a node's trails make, its joins, along
// coordinates, colours, room tests and the subdividing writer, over hand-built
// trail nodes with a draw step of our own; then trails from effect data drawn
// through the instance tree into kind-3 strips.
#include "effect/kinds/fx_trail_writers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_trail.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_group.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/render/fx_batch.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"
#include "support/alloc_counter.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Plan;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

using Vec3 = std::array<float, 3>;

// Copies the four bytes out instead of casting the pointer, so that reading a float from a byte
// buffer breaks no aliasing or alignment rule. U does the same for packed colours and other words.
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
void SetU32(uint8_t* record, uint32_t at, uint32_t v) { std::memcpy(record + at, &v, 4); }

// What a hand-built point's draw step publishes: its half-width, the plus
// and minus edge colours and its alpha.
struct PointValues {
  Vec3 half_width = {0.0f, 0.5f, 0.0f};
  Vec3 plus = {1.0f, 0.0f, 0.0f};
  Vec3 minus = {0.0f, 0.0f, 1.0f};
  float alpha = 1.0f;
};

void PointStep(FxStepContext* c) {
  PointValues v;
  // The step's block is the point's own PointValues, because HandTrail points each particle's
  // record at its entry in values. A test therefore changes a single point by writing h.values[k]
  // before Run.
  std::memcpy(&v, FxStepBlock(c), sizeof v);
  for (int i = 0; i < 3; ++i) {
    c->half_width[i] = v.half_width[i];
    c->corner_colours[0][i] = v.plus[i];
    c->corner_colours[1][i] = v.minus[i];
  }
  c->alpha = v.alpha;
  // Moves past these values, so that a step appended to the list starts after them instead of
  // reading the same bytes again.
  FxStepAdvance(c, sizeof v);
}

// A trail node by hand: `trails` cycles of the given points (slots in
// order), a draw list of PointStep (and whatever a test appends), room in
// the frame for `room` vertices past 32 bytes an earlier node used.
struct HandTrail {
  // Not zero, so that a writer which ignored the frame's used count would be caught. The entry's
  // first_vertex is checked against this number, which shows it to be a byte offset: as an index
  // of 16-byte vertices it would be 2.
  static constexpr uint32_t kUsedBefore = 32;
  std::vector<uint8_t> record = std::vector<uint8_t>(kFxTrailRecordBytes, 0);
  std::vector<FxParticle> particles;
  // The node, the frame and the particles hold raw pointers into these vectors and members. After
  // construction none of the vectors they point into may grow, and a HandTrail must not be copied,
  // or the pointers would still lead to the old storage.
  std::vector<PointValues> values;
  std::vector<uint32_t> live;
  std::vector<FxEmissionCycle> cycles;
  std::vector<FxTrailHead> heads;
  FxTrailBlock block;
  std::vector<FxStepFn> point_steps = {&PointStep};
  FxStepList point_list;
  FxEmitterNode node;
  std::vector<uint8_t> vertices;
  // One more than a writer should take, so a second entry would show up in Entries instead of
  // running off the array.
  FxDrawEntry entries[2];
  FxGatherFrame frame;
  FxRootNode root;

  HandTrail(const std::vector<std::vector<Vec3>>& trails, uint32_t vertex_size, FxVertexFn fn,
            uint32_t room) {
    SetF32(record.data(), kFxTrailSortBias, 0.75f);
    uint32_t total = 0;
    for (const auto& t : trails) total += static_cast<uint32_t>(t.size());
    // The sizes are settled before the loop below because it takes the address of each values
    // entry; growing the vector point by point could move entries already pointed at.
    particles.resize(total);
    values.resize(total);
    live.resize(total);
    cycles.resize(trails.size());
    heads.resize(trails.size());
    block.heads = heads.data();
    uint32_t k = 0;
    // The points of all trails lie one after another in the same arrays, and only each cycle's
    // live_count tells where a trail stops. Trails of 3, 1 and 3 points take slots 0 to 2, 3, and
    // 4 to 6.
    for (uint32_t c = 0; c < trails.size(); ++c) {
      cycles[c].parent = &root;
      cycles[c].live_count = static_cast<uint32_t>(trails[c].size());
      for (const Vec3& p : trails[c]) {
        std::memcpy(particles[k].world_position, p.data(), 12);
        // The cast only carries the address through to PointStep. What lies there is a
        // PointValues, so a step that read it as a real particle record would get nonsense.
        particles[k].record = reinterpret_cast<FxParticleRecord*>(&values[k]);
        live[k] = k;
        ++k;
      }
    }
    node.record = record.data();
    node.particles = particles.data();
    node.live_index = live.data();
    node.cycles = cycles.data();
    node.cycle_capacity = static_cast<uint32_t>(trails.size());
    node.active_cycles = node.cycle_capacity;
    node.particle_capacity = total;
    node.live_particles = total;
    node.draw_desc.primitive = 2;
    node.draw_desc.vertex_size = vertex_size;
    node.draw_desc.vertices_per_particle = 2;
    node.draw_desc.kind_block = &block;
    node.vertex_function = fn;
    // Has to follow the draw description, since the room is turned into bytes with vertex_size.
    SetRoom(room);
    SetIdentityMatrix(&frame.camera);
    frame.draw_cursor = entries;
    frame.draw_end = entries + 2;
    frame.entry_word = 0x5A;
    frame.used = kUsedBefore;
  }
  // The buffer is 40 vertices longer than the capacity the writer is told of and is filled with
  // 0xCD, so an overrun lands in owned memory and can be seen. With room 14 and 16-byte vertices
  // the capacity is 32 + 224 = 256 bytes, in a buffer of 896.
  void SetRoom(uint32_t room) {
    const uint32_t size = node.draw_desc.vertex_size;
    vertices.assign(kUsedBefore + (room + 40) * size, 0xCD);
    frame.vertices = vertices.data();
    frame.capacity = kUsedBefore + room * size;
  }
  // Builds the step list only now, because tests append to point_steps after construction and an
  // append may move the vector's storage. A pointer taken in the constructor could be stale by
  // this point.
  void Run(FxWriterFn writer) {
    point_list = {point_steps.data(), static_cast<uint32_t>(point_steps.size())};
    node.lists.draw = &point_list;
    writer(&frame, &node);
  }
  uint32_t Entries() const { return static_cast<uint32_t>(frame.draw_cursor - entries); }
  const uint8_t* Vertex(uint32_t i) const {
    return vertices.data() + kUsedBefore + uint64_t{i} * node.draw_desc.vertex_size;
  }
  Vec3 Position(uint32_t i) const { return {F(Vertex(i)), F(Vertex(i) + 4), F(Vertex(i) + 8)}; }
  uint32_t Colour(uint32_t i) const { return U(Vertex(i) + 12); }
  // Means something only once a Run has taken an entry; tests that expect nothing to be drawn look
  // at Entries and frame.used instead.
  uint32_t Written() const { return entries[0].vertex_count; }
};

// A node has a single vertex_function slot for both kinds of pair function. These two wrap a
// function into the slot's type, and the writer has to ask for the same kind to get it back.
FxVertexFn Plain(FxTrailPairFn fn) { return FxTrailStoredPair(fn); }
FxVertexFn Sub(FxTrailPairSubFn fn) { return FxTrailStoredPairSub(fn); }

// The scale lets one helper do both edges: s = 1 gives P + h for the plus edge, s = -1 gives P - h
// for the minus edge or the difference of two points.
Vec3 Add(const Vec3& a, const Vec3& b, float s = 1.0f) {
  return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}

// Points one unit apart along x, so the trail has equal segments and no bends.
std::vector<Vec3> Line(float y, uint32_t n) {
  std::vector<Vec3> points;
  for (uint32_t i = 0; i < n; ++i) points.push_back({static_cast<float>(i), y, 0.0f});
  return points;
}

// Read as a little-endian word, the colour bytes in memory are red, green, blue, alpha: red is the
// lowest byte and alpha the highest.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

TEST(FxTrailWritersTest, TrailsOfTwoOrMorePointsMakeOneJoinedStrip) {
  const std::vector<Vec3> a = Line(0.0f, 3);
  const std::vector<Vec3> b = Line(5.0f, 3);
  const std::vector<Vec3> lone = {{9.0f, 9.0f, 9.0f}};
  struct Case {
    const char* what;
    std::vector<std::vector<Vec3>> trails;
  };
  // A trail of one point has no segment to draw, so it must add neither a pair nor a join wherever
  // it stands. All four cases therefore expect the same 14 vertices.
  const Case cases[] = {
      {"two trails", {a, b}},
      {"a trail of one point between them", {a, lone, b}},
      {"a trail of one point last", {a, b, lone}},
      {"a trail of one point first", {lone, a, b}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    HandTrail h(tc.trails, 16, Plain(&FxTrailPointPair0), 64);
    h.Run(&FxTrailWriterB);
    ASSERT_EQ(h.Entries(), 1u);
    const FxDrawEntry& e = h.entries[0];
    EXPECT_EQ(e.kind, 3u);
    EXPECT_EQ(e.record, h.record.data());
    EXPECT_EQ(e.payload, &h.node.draw_desc);
    EXPECT_EQ(e.entry_word, 0x5Au);
    EXPECT_FLOAT_EQ(e.order_key, 0.75f);
    EXPECT_EQ(e.first_vertex, HandTrail::kUsedBefore);
    // Three pairs for each of the two trails and two joining vertices between them: 6 + 2 + 6.
    ASSERT_EQ(e.vertex_count, 14u);
    EXPECT_EQ(h.frame.used, HandTrail::kUsedBefore + 14 * 16);
    EXPECT_EQ(h.Vertex(14)[0], 0xCD) << "nothing past the strip";
    // Pairs: plus (P + h, plus colour) then minus (P - h, minus colour).
    const Vec3 up = {0.0f, 0.5f, 0.0f};
    // Entries 6 and 7 repeat the last minus position of the first trail and the first plus
    // position of the second. Each triangle that spans the gap then has two equal corners and no
    // area, so nothing shows between the trails.
    const Vec3 want[14] = {Add(a[0], up), Add(a[0], up, -1), Add(a[1], up),     Add(a[1], up, -1),
                           Add(a[2], up), Add(a[2], up, -1), Add(a[2], up, -1), Add(b[0], up),
                           Add(b[0], up), Add(b[0], up, -1), Add(b[1], up),     Add(b[1], up, -1),
                           Add(b[2], up), Add(b[2], up, -1)};
    for (uint32_t i = 0; i < 14; ++i) {
      EXPECT_EQ(h.Position(i), want[i]) << i;
      if (i == 6 || i == 7) continue;
      EXPECT_EQ(h.Colour(i), (i < 6 ? i : i - 8) % 2 == 0 ? kRed : kBlue) << i;
    }
    // The joining vertices: the position, then zeros.
    for (uint32_t i : {6u, 7u}) EXPECT_EQ(U(h.Vertex(i) + 12), 0u) << i;
  }
}

TEST(FxTrailWritersTest, AlongCoordinatesAndTheCellSpanTheRibbon) {
  // Five points: v runs 0 to 1 along the trail on both edges; u is the
  // cell's right on the plus edge and its left on the minus edge.
  struct Case {
    std::array<float, 4> cell;  // left, top, width, height; from the trail's values
    uint32_t layers;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 1.0f, 1.0f}, 1},
      {{0.25f, 0.5f, 0.5f, 0.25f}, 1},
      {{0.25f, 0.5f, 0.5f, 0.25f}, 2},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.layers);
    // Position and colour take 16 bytes; each texture layer adds u, v and four colour scales, 24
    // bytes. One layer gives 40 bytes and two give 64, with the second layer starting at byte 40.
    const uint32_t size = 16 + 24 * tc.layers;
    HandTrail h({Line(0.0f, 5)}, size, Plain(tc.layers == 1 ? &FxTrailPointPair1 : &FxTrailPointPair2), 10);
    // The trail's draw list sets the cells and colour scales once for all
    // its points; layer 1 takes the whole texture.
    static std::array<float, 4> cell;
    // The step below must be a lambda without captures to convert to a plain function pointer, so
    // it can't see tc. The cell reaches it through this static, which is set afresh for each case.
    cell = tc.cell;
    FxStepFn trail_step = [](FxStepContext* c) {
      std::memcpy(c->tex_layers[0].cell, cell.data(), 16);
      const float scale[4] = {0.1f, 0.2f, 0.3f, 0.4f};
      std::memcpy(c->texture_colour_scales[0], scale, 16);
    };
    FxStepList trail_list{&trail_step, 1};
    h.block.lists.draw = &trail_list;
    h.Run(&FxTrailWriterB);
    ASSERT_EQ(h.Written(), 10u);
    const float along[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (uint32_t i = 0; i < 10; ++i) {
      const uint8_t* v = h.Vertex(i);
      const bool plus = i % 2 == 0;
      // For the cell {0.25, 0.5, 0.5, 0.25}, u is 0.75 on the plus edge and 0.25 on the minus
      // edge, while v runs from 0.5 to 0.75 and is 0.625 at the middle point.
      EXPECT_FLOAT_EQ(F(v + 16), plus ? tc.cell[0] + tc.cell[2] : tc.cell[0]) << i;
      EXPECT_FLOAT_EQ(F(v + 20), tc.cell[1] + tc.cell[3] * along[i / 2]) << i;
      EXPECT_FLOAT_EQ(F(v + 24), 0.1f);
      EXPECT_FLOAT_EQ(F(v + 36), 0.4f);
      if (tc.layers == 2) {
        EXPECT_FLOAT_EQ(F(v + 40), plus ? 1.0f : 0.0f) << i;
        EXPECT_FLOAT_EQ(F(v + 44), along[i / 2]) << i;
        EXPECT_FLOAT_EQ(F(v + 48), 1.0f) << "an untouched colour scale is white";
      }
    }
  }
}

TEST(FxTrailWritersTest, ColourComponentsAreClampedBeforePacking) {
  struct Case {
    float component;
    uint8_t byte;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The product with 255 is cut down, not rounded: 0.999 gives 254.7 and so 254, and 0.5 gives
  // 127.5 and so 127. NaN must end as 0, since converting it to an integer directly is undefined.
  const Case cases[] = {{0.999f, 254}, {1.0f, 255}, {1.5f, 255}, {-0.25f, 0}, {nan, 0}, {0.5f, 127}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.component);
    FxStepContext c;
    for (int edge = 0; edge < 2; ++edge) {
      for (int i = 0; i < 3; ++i) c.corner_colours[edge][i] = tc.component;
    }
    c.alpha = tc.component;
    uint8_t out[32];
    // The function returns the place for the next vertex, two strides on, which is how a caller
    // can chain pairs without counting.
    EXPECT_EQ(FxTrailPointPair0(&c, out, 16), out + 32);
    for (uint32_t v = 0; v < 2; ++v) {
      for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(out[16 * v + 12 + b], tc.byte) << v << " " << b;
    }
  }
}

using fx_emitter_rig::FakeGroup;
using fx_emitter_rig::InstallFakeGroups;

TEST(FxTrailWritersTest, EachTrailTakesItsParentsInheritanceTerms) {
  InstallFakeGroups();
  FakeGroup dim;
  dim.colour[3] = 0.8f;
  FakeGroup green;
  green.colour[0] = green.colour[2] = 0.0f;
  {
    // Alpha-inheritance mode 1, weight 0.5 under alpha 0.8: the point
    // alpha times 0.4 (255 x 0.4 = 102; the second point's 0.5 gives 51).
    HandTrail h({Line(0.0f, 2), Line(1.0f, 2)}, 16, Plain(&FxTrailPointPair0), 16);
    h.cycles[0].parent = &dim;
    h.cycles[1].parent = &green;
    SetF32(h.record.data(), kFxTrailAlphaInheritWeight, 0.5f);
    SetU32(h.record.data(), kFxTrailAlphaInheritMode, 1);
    h.values[1].alpha = 0.5f;
    // Appended after PointStep on purpose: PointStep assigns the alpha outright, so a scale
    // applied before it would be overwritten.
    h.point_steps.push_back(&FxOutAlphaInheritScale);
    h.Run(&FxTrailWriterA);
    ASSERT_EQ(h.Written(), 10u);
    EXPECT_EQ(h.Colour(0) >> 24, 102u);
    EXPECT_EQ(h.Colour(1) >> 24, 102u);
    EXPECT_EQ(h.Colour(2) >> 24, 51u);
    // With two points a trail, the first trail fills vertices 0 to 3 and the join 4 and 5, so the
    // second begins at 6. Its factor is 0.5 x 1, and 255 x 0.5 is cut down to 127.
    EXPECT_EQ(h.Colour(6) >> 24, 127u) << "the second trail's parent has alpha 1";
  }
  {
    // Colour-inheritance weight 1: each trail takes its parent's colour; in
    // copy B the instance counts as white.
    for (FxWriterFn writer : {&FxTrailWriterA, &FxTrailWriterB}) {
      HandTrail h({Line(0.0f, 2), Line(1.0f, 2)}, 16, Plain(&FxTrailPointPair0), 16);
      h.cycles[0].parent = &dim;
      h.cycles[1].parent = &green;
      SetF32(h.record.data(), kFxTrailColourInheritWeight, 1.0f);
      h.values[0].alpha = 0.5f;
      h.point_steps.push_back(&FxStepColourInherit);
      h.Run(writer);
      ASSERT_EQ(h.Written(), 10u);
      const bool copy_a = writer == &FxTrailWriterA;
      // Only the colour is inherited here. The parent's alpha of 0.8 plays no part, and the
      // point's 0.5 packs to 127, which is 0x7F.
      EXPECT_EQ(h.Colour(0), 0x7FFFFFFFu) << "white, the alpha its own";
      EXPECT_EQ(h.Colour(1), 0x7FFFFFFFu);
      EXPECT_EQ(h.Colour(6), copy_a ? 0xFF00FF00u : 0xFFFFFFFFu);
      EXPECT_EQ(h.Colour(7), copy_a ? 0xFF00FF00u : 0xFFFFFFFFu);
    }
  }
  // The parent access is set for the whole process, not for one node, and the fake groups are
  // locals of this test, so it is emptied again before later tests run.
  FxSetCycleParentAccess({});
}

// Four points bending 60 degrees at both inner points (in x, y), with a
// half-width along z.
std::vector<Vec3> Bent() {
  // Sixty degrees in radians. The three segments have unit length and headings of 0, 60 and 120
  // degrees, which puts the points at about (0, 0), (1, 0), (1.5, 0.87) and (1, 1.73).
  const float r = 3.14159265f / 3.0f;
  const Vec3 p0 = {0, 0, 0};
  const Vec3 p1 = {1, 0, 0};
  const Vec3 p2 = Add(p1, {std::cos(r), std::sin(r), 0});
  const Vec3 p3 = Add(p2, {std::cos(2 * r), std::sin(2 * r), 0});
  return {p0, p1, p2, p3};
}

// The bent trail lies in the x, y plane, so a width along z keeps the two apart: z alone tells the
// edge, and x and y give the place along the centre line.
void AcrossZ(HandTrail* h) {
  for (PointValues& v : h->values) v.half_width = {0.0f, 0.0f, 0.5f};
}

TEST(FxTrailWritersTest, TheSubdividingWriterPutsInsertedPairsBeforeThePairThatEndsThem) {
  // At 25 degrees: the first segment bends 60 degrees (2 pairs), the inner
  // one compares the segments either side of it, 120 degrees apart (4),
  // the last bends 60 degrees (2).
  const std::vector<Vec3> points = Bent();
  HandTrail h({points}, 16, Sub(&FxTrailPointPairSub0), 64);
  AcrossZ(&h);
  SetF32(h.record.data(), kFxTrailSubdivisionAngle, 25.0f);
  h.Run(&FxTrailWriterSubB);
  ASSERT_EQ(h.Entries(), 1u);
  // The pair counts are the bend over the angle, cut down: 60 / 25 gives 2 and 120 / 25 gives 4.
  // Four points make 8 vertices and the 8 inserted pairs 16 more, 24 in all.
  ASSERT_EQ(h.Written(), 8u + 2 * (2 + 4 + 2));
  EXPECT_EQ(h.frame.used, HandTrail::kUsedBefore + 24 * 16);
  // Each point's pair comes after the pairs inserted in the segment that leads to it: 0, then 2 +
  // 4 = 6, then 8 + 8 = 16, then 18 + 4 = 22.
  const uint32_t pair_at[4] = {0, 6, 16, 22};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(h.Position(pair_at[k]), Add(points[k], {0, 0, 0.5f})) << k;
    EXPECT_EQ(h.Position(pair_at[k] + 1), Add(points[k], {0, 0, -0.5f})) << k;
  }
  // The inserted vertices keep their edge and run from the segment's start
  // towards its end.
  const uint32_t segment_end[3] = {6, 16, 22};
  uint32_t begin = 2;
  for (uint32_t s = 0; s < 3; ++s) {
    const Vec3 d = Add(points[s + 1], points[s], -1);
    float last = 0.0f;
    for (uint32_t i = begin; i < segment_end[s]; i += 2) {
      SCOPED_TRACE(i);
      EXPECT_EQ(h.Position(i)[2], 0.5f);
      EXPECT_EQ(h.Position(i + 1)[2], -0.5f);
      EXPECT_EQ(h.Colour(i), kRed);
      EXPECT_EQ(h.Colour(i + 1), kBlue);
      const Vec3 q = Add(h.Position(i), points[s], -1);
      // The segments have unit length, so this dot product is the distance from the segment's
      // start. It must rise strictly from above 0 and stay below 1, which rules out an inserted
      // pair on top of either end point.
      const float along = q[0] * d[0] + q[1] * d[1];
      EXPECT_GT(along, last);
      EXPECT_LT(along, 1.0f);
      last = along;
    }
    begin = segment_end[s] + 2;
  }
}

TEST(FxTrailWritersTest, WithoutBendsTheSubdividedStripIsThePlainOneJoinedByFullCopies) {
  for (uint32_t trails : {1u, 2u}) {
    SCOPED_TRACE(trails);
    std::vector<std::vector<Vec3>> points = {Line(0.0f, 4)};
    if (trails == 2) points.push_back(Bent());
    HandTrail plain(points, 16, Plain(&FxTrailPointPair0), 64);
    HandTrail sub(points, 16, Sub(&FxTrailPointPairSub0), 64);
    for (HandTrail* h : {&plain, &sub}) {
      // Larger than the sharpest bend in these trails, the 120 degrees inside Bent, so the count
      // of inserted pairs comes out as 0.
      SetF32(h->record.data(), kFxTrailSubdivisionAngle, 170.0f);
      h->values[1].plus = {0.0f, 1.0f, 0.0f};
    }
    plain.Run(&FxTrailWriterB);
    sub.Run(&FxTrailWriterSubB);
    ASSERT_EQ(plain.Written(), 8u * trails + 2 * (trails - 1));
    ASSERT_EQ(sub.Written(), plain.Written());
    for (uint32_t i = 0; i < plain.Written(); ++i) {
      // Four points fill vertices 0 to 7, so the join is 8 and 9. The strips differ only there:
      // the plain writer stores a position and zeros, the subdividing one repeats vertices 7 and
      // 10 whole.
      const bool join = trails == 2 && (i == 8 || i == 9);
      if (!join) {
        EXPECT_EQ(std::memcmp(plain.Vertex(i), sub.Vertex(i), 16), 0) << i;
        continue;
      }
      // Full copies of the last minus and the first plus vertex.
      EXPECT_EQ(std::memcmp(sub.Vertex(i), sub.Vertex(i == 8 ? 7 : 10), 16), 0) << i;
      EXPECT_EQ(sub.Position(i), plain.Position(i));
    }
  }
}

TEST(FxTrailWritersTest, AStripThatDoesNotFitIsNotWrittenAtAll) {
  // The room the strip needs with its joins (14) and inserted pairs (24 for
  // the bent trail); two vertices a point alone would be 12 and 8.
  struct Case {
    const char* what;
    std::vector<std::vector<Vec3>> trails;
    bool subdivide;
    uint32_t strip;
  };
  const Case cases[] = {
      {"two joined trails", {Line(0, 3), Line(1, 3)}, false, 14},
      {"two joined trails, subdividing", {Line(0, 3), Line(1, 3)}, true, 14},
      {"inserted pairs", {Bent()}, true, 24},
      {"inserted pairs of a second trail", {Line(0, 2), Bent()}, true, 30},
  };
  for (const Case& tc : cases) {
    // Three rooms: an exact fit, one vertex short, and about half. For a strip of 14 they are 14,
    // 13 and 6. One short catches an off-by-one in the size check.
    for (uint32_t room : {tc.strip, tc.strip - 1, 2 * (tc.strip / 4)}) {
      SCOPED_TRACE(std::string(tc.what) + ", room " + std::to_string(room));
      HandTrail h(tc.trails, 16, tc.subdivide ? Sub(&FxTrailPointPairSub0) : Plain(&FxTrailPointPair0), room);
      AcrossZ(&h);
      SetF32(h.record.data(), kFxTrailSubdivisionAngle, 25.0f);
      h.Run(tc.subdivide ? &FxTrailWriterSubB : &FxTrailWriterB);
      const uint8_t* past = h.vertices.data() + h.frame.capacity;
      EXPECT_EQ(past[0], 0xCD) << "nothing past the vertex memory";
      if (room == tc.strip) {
        ASSERT_EQ(h.Entries(), 1u);
        EXPECT_EQ(h.Written(), tc.strip);
        EXPECT_EQ(h.frame.used, h.frame.capacity);
        continue;
      }
      EXPECT_EQ(h.Entries(), 0u);
      EXPECT_EQ(h.frame.used, HandTrail::kUsedBefore);
    }
  }
  // No vertex memory, or no room for the entry.
  for (bool memory : {false, true}) {
    HandTrail h({Line(0, 3)}, 16, Plain(&FxTrailPointPair0), 16);
    // Each pass takes away one thing only: the entry space or the vertex memory. In both,
    // frame.used must stay put, so no vertex bytes are claimed for a strip that gets no entry.
    if (memory) h.frame.draw_end = h.frame.draw_cursor;
    if (!memory) h.frame.vertices = nullptr;
    h.Run(&FxTrailWriterB);
    EXPECT_EQ(h.Entries(), 0u);
    EXPECT_EQ(h.frame.used, HandTrail::kUsedBefore);
  }
}

TEST(FxTrailWritersTest, TheWideVertexsExtraBytesAreZeroEverywhere) {
  // secondLayerMode 5 without a texture: 52-byte vertices, 36 of them after
  // position and colour, in pairs, joins and inserted pairs.
  for (bool subdivide : {false, true}) {
    SCOPED_TRACE(subdivide);
    HandTrail h({Line(0, 3), Bent()}, 52, subdivide ? Sub(&FxTrailPointPairSub0) : Plain(&FxTrailPointPair0),
                64);
    SetU32(h.record.data(), kFxTrailSecondLayerMode, 5);
    SetF32(h.record.data(), kFxTrailSubdivisionAngle, 25.0f);
    AcrossZ(&h);
    h.Run(subdivide ? &FxTrailWriterSubB : &FxTrailWriterB);
    ASSERT_EQ(h.Entries(), 1u);
    // The straight trail gives 6 vertices and the join 2; the bent trail gives 24 with its
    // inserted pairs, or 8 without.
    EXPECT_EQ(h.Written(), subdivide ? 6u + 2 + 24 : 6u + 2 + 8);
    // SetRoom filled the buffer with 0xCD, so zeros here prove that the writer stored them in each
    // vertex and didn't just skip the bytes.
    const std::vector<uint8_t> zeros(36, 0);
    for (uint32_t i = 0; i < h.Written(); ++i)
      EXPECT_EQ(std::memcmp(h.Vertex(i) + 16, zeros.data(), 36), 0) << i;
  }
}

TEST(FxTrailWritersTest, TheVertexFunctionSlotGivesBackOnlyItsOwnKind) {
  // The slot's type says nothing about which kind of function it holds, so a mismatch has to come
  // back as null, also for another node kind's function. That null is what lets a writer refuse
  // the node instead of calling with the wrong signature.
  EXPECT_EQ(FxTrailPairOf(FxTrailStoredPair(&FxTrailPointPair2)), &FxTrailPointPair2);
  EXPECT_EQ(FxTrailPairSubOf(FxTrailStoredPairSub(&FxTrailPointPairSub1)), &FxTrailPointPairSub1);
  EXPECT_EQ(FxTrailPairOf(FxTrailStoredPairSub(&FxTrailPointPairSub1)), nullptr);
  EXPECT_EQ(FxTrailPairSubOf(FxTrailStoredPair(&FxTrailPointPair0)), nullptr);
  EXPECT_EQ(FxTrailPairOf(&FxQuadAQuadVertices0), nullptr);
  // A subdividing node with a plain function draws nothing.
  HandTrail h({Line(0, 3)}, 16, Plain(&FxTrailPointPair0), 16);
  h.Run(&FxTrailWriterSubB);
  EXPECT_EQ(h.Entries(), 0u);
}

// Trails from effect data: one point a quarter unit, moving apart with
// random velocities so that the trail bends, a width of 0.5 across the
// camera's right axis.
EffectRecordPlan TrailRecord(float subdivision) {
  EffectEmissionPlan e;
  e.emit_loop = 1;
  e.emit_duration = 1;
  e.emit_count = 1;
  // Equal to the step the tests update with. Eight steps cover 2 units of time, less than the life
  // of 3, so no point expires before the single-trail test draws.
  e.emit_interval = 0.25f;
  e.life_base = 3;
  e.fixed_seed = 1;
  e.seed = 11;
  EffectRecordPlan r = fx_emitter_rig::Emitter(kFxNodeTrail, e);
  r.words.push_back({kFxTrailPositionMode, 3});
  const float velocity_range[3] = {1.0f, 1.0f, 1.0f};
  for (uint32_t i = 0; i < 3; ++i) r.floats.push_back({kFxTrailPositionBase + 36 + 4 * i, velocity_range[i]});
  r.words.push_back({kFxTrailScaleMode, 2});
  r.floats.push_back({kFxTrailScaleBase, 0.5f});
  r.floats.push_back({kFxTrailWidthFactor, 1.0f});
  r.floats.push_back({kFxTrailSubdivisionAngle, subdivision});
  r.floats.push_back({kFxTrailSortBias, 1.5f});
  return r;
}

TEST(FxTrailWritersTest, ATrailFromEffectDataDrawsAsOneStripInBothPasses) {
  for (uint8_t sorted : {0, 1}) {
    for (float subdivision : {0.0f, 10.0f}) {
      SCOPED_TRACE(std::to_string(sorted) + " " + std::to_string(subdivision));
      qv::test::EffectDataPlan plan = Plan({TrailRecord(subdivision)});
      plan.sorted = sorted;
      Built b(plan);
      ASSERT_TRUE(b.created);
      FxEmitterNode* n = b.Node();
      // The record's subdivision angle picks the writer: 0 selects the plain one, and a positive
      // angle the subdividing one.
      EXPECT_EQ(n->writer, subdivision > 0 ? &FxTrailWriterSubB : &FxTrailWriterB);
      for (int i = 0; i < 8; ++i) b.Update(0.25f);
      ASSERT_GE(n->live_particles, 4u);
      fx_emitter_rig::PassRoom room(&b);
      std::vector<uint8_t> vertices(64 * 1024, 0);
      fx_emitter_rig::Walk(&b, &vertices);
      const FxPassOutput& pass = b.tree.passes[0];
      ASSERT_EQ(pass.count, 1u);
      const FxDrawEntry& e = b.tree.root->draw_entries[0];
      EXPECT_EQ(e.kind, 3u);
      EXPECT_FLOAT_EQ(e.order_key, 1.5f);
      if (subdivision > 0) {
        EXPECT_GT(e.vertex_count, 2 * n->live_particles) << "the bends were subdivided";
      } else {
        // A single trail has no join, so without subdivision the strip is exactly two vertices a
        // point.
        EXPECT_EQ(e.vertex_count, 2 * n->live_particles);
      }
      const FxParticleBatch& batch = room.batches[0];
      EXPECT_EQ(batch.primitive, 2u);
      EXPECT_EQ(batch.first_vertex, e.first_vertex);
      EXPECT_EQ(batch.vertex_count, e.vertex_count);
      EXPECT_EQ(batch.stride, 16u);
      // The first pair lies across the oldest point along x, 0.5 to each side.
      const FxParticle& oldest = n->particles[n->live_index[0]];
      EXPECT_NEAR(F(vertices.data() + e.first_vertex), oldest.world_position[0] + 0.5f, 1e-5f);
      EXPECT_NEAR(F(vertices.data() + e.first_vertex + 16), oldest.world_position[0] - 0.5f, 1e-5f);
    }
  }
}

TEST(FxTrailWritersTest, AHundredFramesOfSubdividedTrailsTouchNoHeap) {
  // Three trails under a group, so that joins are written too.
  EffectRecordPlan group = qv::test::EffectRecord(0, "group");
  EffectEmissionPlan burst;
  burst.burst_mode = 1;
  // Three group particles at time 0, each the parent of one trail. Their life of 1000 far outlasts
  // the 25 units that a hundred frames take, so all three trails are still active at the end.
  burst.bursts = {{3.0f, 0.0f}};
  burst.life_base = 1000;
  ASSERT_TRUE(qv::test::AddEmission(&group, burst));
  group.children.push_back(TrailRecord(10.0f));
  Built b(Plan({group}));
  ASSERT_TRUE(b.created);
  fx_emitter_rig::OneEntryList list(&b);
  std::vector<uint8_t> vertices(256 * 1024, 0);
  // Created after the tree, the list and the vertex buffer, so that only the updates and draws of
  // the loop are counted.
  HeapCounter heap;
  // The run is much longer than a point's life of 3, so points expire and new ones are emitted
  // while the heap is watched, not just the first fill.
  for (int frame = 0; frame < 100; ++frame) fx_emitter_rig::UpdateAndDraw(&b.tree, 0.25f, &vertices);
  EXPECT_EQ(heap.Allocations(), 0u);
  // The last frame's strip: three trails, joined, with pairs inserted.
  const auto* g = static_cast<const FxGroupNode*>(b.Entry().node);
  const auto* n = static_cast<const FxEmitterNode*>(g->children->entries[0].node);
  ASSERT_EQ(n->active_cycles, 3u);
  ASSERT_EQ(b.tree.passes[0].count, 1u);
  // Three trails need two joins of two vertices, so 2 x live + 4 is the size of the strip without
  // subdivision; anything above it is inserted pairs.
  EXPECT_GT(b.tree.root->draw_entries[0].vertex_count, 2 * n->live_particles + 2 * 2);
}

}  // namespace
