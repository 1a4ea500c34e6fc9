// The texture-layer steps over hand-set step contexts and a small record of
// one layer's blocks: cell animation by pattern tables and splits, flips,
// offset, rotation and scale, and the transform builders.
#include "effect/particle/steps/fx_texture_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "effect/fx_step_rig.h"
#include "support/fx_track_writer.h"

namespace {

using qv::test::EffectPatternFrame;
using qv::test::SameKey3;
using qv::test::TrackBlock;

// The test record: the animation block at 0 (tick length, start limit, a
// spare word, cell duration), the pattern header at 16, the parameter
// block at 32 (pivot, then the offset, rotation and scale triples) and the
// track block at 264. The steps bind to layer 1.
constexpr uint32_t kAnim = 0;
constexpr uint32_t kPattern = 16;
constexpr uint32_t kParams = 32;
constexpr uint32_t kTracks = 264;
constexpr uint32_t kLayer = 1;

constexpr auto kAnimRows = FxTexAnimRows<kAnim, kPattern, kLayer>();
constexpr auto kFlipRows = FxTexFlipRows<kLayer>();
constexpr auto kOffsetRows = FxTexOffsetRows<kParams, kTracks, kLayer>();
constexpr auto kRotateRows = FxTexRotateRows<kParams, kTracks, kLayer>();
constexpr auto kScaleRows = FxTexScaleRows<kParams, kTracks, kLayer>();
constexpr auto kUvRows = FxTexUvTransformRows<kParams, kTracks, kLayer>();
constexpr auto kModelRows = FxTexModelTransformRows<kParams, kTracks, kLayer>();

constexpr float kPi = 3.14159265358979f;

struct Rig : FxStepRig {
  Rig() : FxStepRig(384, 5) { c.time_step = 1.0f; }
  void PutI(uint32_t at, int32_t v) { std::memcpy(data.mutable_bytes() + at, &v, 4); }
  // Tick length, start limit and cell duration.
  void Timing(int32_t tick, int32_t limit, int32_t cell) {
    PutI(kAnim, tick);
    PutI(kAnim + 4, limit);
    PutI(kAnim + 12, cell);
  }
  int32_t Index() const {
    int32_t i;
    std::memcpy(&i, record.data(), 4);
    return i;
  }
  float TimeLeft() const { return record[1]; }
  void SetAnim(int32_t index, float time_left) {
    std::memcpy(record.data(), &index, 4);
    record[1] = time_left;
  }
  // One pass of a step on the particle's slice.
  void Run(FxStepFn step) {
    Begin();
    step(&c);
  }
  std::array<float, 4> Cell() const {
    const float* l = c.tex_layers[kLayer].cell;
    return {l[0], l[1], l[2], l[3]};
  }
  // The draw step of a row on a fresh cell.
  std::array<float, 4> Drawn(FxStepFn draw) {
    FxResetDrawParticle(&c);
    Run(draw);
    return Cell();
  }
};

using F4 = std::array<float, 4>;

struct Family {
  const char* name;
  std::span<const FxStepRow> rows;
};

TEST(FxTextureStepsTest, EveryRowsStepsMoveTheCursorByItsBytes) {
  const Family families[] = {{"animation", kAnimRows},       {"flip", kFlipRows},   {"offset", kOffsetRows},
                             {"rotation", kRotateRows},      {"scale", kScaleRows}, {"uv transform", kUvRows},
                             {"model transform", kModelRows}};
  for (const Family& f : families) {
    for (uint32_t v = 1; v <= f.rows.size(); ++v) {
      SCOPED_TRACE(std::string(f.name) + " mode " + std::to_string(v));
      const FxStepRow& row = f.rows[v - 1];
      EXPECT_NE(row.draw, nullptr);
      for (FxStepFn step : {row.birth, row.update, row.draw}) {
        if (step == nullptr) continue;
        Rig rig;
        rig.Timing(1, 4, 2);
        step(&rig.c);
        EXPECT_EQ(rig.c.cursor, row.bytes);
      }
    }
  }
  // The layer's word 0 is the transform index's + 4, + 1 and + 2.
  EXPECT_EQ(FxTexTransformIndex(0, 3, 0), 7u);
  EXPECT_EQ(FxTexTransformIndex(0, 0, 0), 8u);
  EXPECT_EQ(FxTexTransformIndex(1, 1, 1), 1u);
}

TEST(FxTextureStepsTest, ATimedSplitShowsOneCellPerCellTimeAndWrapsOnlyInItsOutput) {
  // 4 x 4, two ticks per cell, one time unit per tick, start limit 0.
  Rig rig;
  rig.Timing(1, 0, 2);
  for (int particle = 0; particle < 4; ++particle) {
    rig.Run(kAnimRows[5].birth);
    EXPECT_EQ(rig.Index(), 0);
    EXPECT_EQ(rig.TimeLeft(), 3.0f);  // the cell time + 1
  }
  std::vector<int32_t> indices;
  for (int update = 1; update <= 35; ++update) {
    rig.Run(kAnimRows[5].update);
    indices.push_back(rig.Index());
  }
  for (int update = 1; update <= 35; ++update) {
    SCOPED_TRACE(update);
    const int32_t want = update < 3 ? 0 : (update - 3) / 2 + 1;
    EXPECT_EQ(indices[update - 1], want);
  }
  // Update 33 reached cell 16: the record keeps it, the output shows 0.
  rig.SetAnim(15, 1.0f);
  EXPECT_EQ(rig.Drawn(kAnimRows[5].draw), (F4{0.75f, 0.75f, 0.25f, 0.25f}));
  rig.SetAnim(16, 1.0f);
  EXPECT_EQ(rig.Drawn(kAnimRows[5].draw), (F4{0.0f, 0.0f, 0.25f, 0.25f}));

  // A long step skips several cells at once: 2 left, step 5, three over.
  rig.SetAnim(4, 2.0f);
  rig.c.time_step = 5.0f;
  rig.Run(kAnimRows[5].update);
  EXPECT_EQ(rig.Index(), 6);
  EXPECT_EQ(rig.TimeLeft(), 1.0f);
}

TEST(FxTextureStepsTest, SplitOutputsPlaceTheCellByMasksOfTheIndex) {
  struct Case {
    uint32_t mode;  // a timed mode of the grid
    int32_t index;
    F4 want;
  };
  const Case cases[] = {
      {3, 3, {0.5f, 0.0f, 0.5f, 1.0f}},         {4, 2, {0.0f, 0.5f, 0.5f, 0.5f}},
      {4, 7, {0.5f, 0.5f, 0.5f, 0.5f}},         {5, 6, {0.5f, 0.0f, 0.25f, 1.0f}},
      {6, 5, {0.25f, 0.25f, 0.25f, 0.25f}},     {6, 14, {0.5f, 0.75f, 0.25f, 0.25f}},
      {7, 9, {0.125f, 0.125f, 0.125f, 0.125f}}, {7, 64 + 7, {0.875f, 0.0f, 0.125f, 0.125f}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << tc.mode << " index " << tc.index);
    Rig rig;
    rig.SetAnim(tc.index, 1.0f);
    EXPECT_EQ(rig.Drawn(kAnimRows[tc.mode - 1].draw), tc.want);
    // The random mode of the same grid draws the same way.
    EXPECT_EQ(rig.Drawn(kAnimRows[tc.mode + 4].draw), tc.want);
  }
}

TEST(FxTextureStepsTest, RandomSplitsMaskTheDrawAndRetimeWithoutThePlusOne) {
  const uint32_t masks[] = {1, 3, 3, 15, 63};
  for (uint32_t g = 0; g < 5; ++g) {
    SCOPED_TRACE(masks[g]);
    Rig rig;
    rig.Timing(3, 0, 2);
    FxRandom copy = rig.random;
    rig.Run(kAnimRows[7 + g].birth);
    EXPECT_EQ(static_cast<uint32_t>(rig.Index()), FxRandomNext(&copy) & masks[g]);
    EXPECT_EQ(rig.TimeLeft(), 6.0f);
    // Retimed once the time is used up.
    rig.c.time_step = 6.0f;
    rig.Run(kAnimRows[7 + g].update);
    EXPECT_EQ(static_cast<uint32_t>(rig.Index()), FxRandomNext(&copy) & masks[g]);
    EXPECT_EQ(rig.TimeLeft(), 6.0f);
  }
}

// Three frames of durations 1, 2 and 3 ticks.
const std::vector<EffectPatternFrame> kFrames = {
    {1, 0.0f, 0.0f, 0.5f, 0.5f}, {2, 0.5f, 0.0f, 0.5f, 0.5f}, {3, 0.0f, 0.5f, 0.5f, 0.5f}};

TEST(FxTextureStepsTest, APatternHoldsItsLastFrameOrLoopsAndSkipsFramesOnALongStep) {
  struct Case {
    const char* what;
    bool loop;
    float step;
    std::vector<int32_t> indices;  // after each update
  };
  // From frame 0 with 0.5 left, tick length 1.
  const Case cases[] = {
      {"no loop", false, 1.0f, {1, 1, 2, 2, 2, 2, 2, 2, 2}},
      {"loop", true, 1.0f, {1, 1, 2, 2, 2, 0, 1, 1, 2}},
      {"long steps skip frames", true, 4.0f, {2, 1, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Rig rig;
    rig.Timing(1, 0, 0);
    rig.data.AddPattern(kPattern, tc.loop, kFrames);
    rig.SetAnim(0, 0.5f);
    rig.c.time_step = tc.step;
    std::vector<int32_t> indices;
    for (std::size_t i = 0; i < tc.indices.size(); ++i) {
      rig.Run(kAnimRows[0].update);
      indices.push_back(rig.Index());
      EXPECT_GE(rig.TimeLeft(), 0.000001f);
    }
    EXPECT_EQ(indices, tc.indices);
    const EffectPatternFrame& last = kFrames[tc.indices.back()];
    EXPECT_EQ(rig.Drawn(kAnimRows[0].draw), (F4{last.u, last.v, last.width, last.height}));
  }
}

TEST(FxTextureStepsTest, PatternBirthsAndTheDefaultFrame) {
  // A start limit of 0 starts at frame 0 with its whole time + 1.
  Rig rig;
  rig.Timing(2, 0, 0);
  rig.data.AddPattern(kPattern, true, kFrames);
  for (int particle = 0; particle < 4; ++particle) {
    rig.Run(kAnimRows[0].birth);
    EXPECT_EQ(rig.Index(), 0);
    EXPECT_EQ(rig.TimeLeft(), 3.0f);
  }
  // A start limit inside the table: e = r mod 6 picks the frame holding it.
  rig.Timing(2, 100, 0);  // lowered to the total, 6
  FxRandom copy = rig.random;
  const uint32_t e = FxRandomNext(&copy) % 6;
  const int32_t frame = e < 1 ? 0 : e < 3 ? 1 : 2;
  const int32_t left = (frame == 0 ? 1 : frame == 1 ? 3 : 6) - static_cast<int32_t>(e);
  rig.Run(kAnimRows[0].birth);
  EXPECT_EQ(rig.Index(), frame);
  EXPECT_EQ(rig.TimeLeft(), 2.0f * static_cast<float>(left) + 1.0f);
  // The random birth: any frame, with its whole time + 1.
  const int32_t any = static_cast<int32_t>(FxRandomNext(&copy) % 3);
  rig.Run(kAnimRows[1].birth);
  EXPECT_EQ(rig.Index(), any);
  EXPECT_EQ(rig.TimeLeft(), 2.0f * static_cast<float>(kFrames[any].ticks) + 1.0f);

  // Frames outside the table, and every frame of an empty one, read the
  // default {1, (0, 0, 1, 1)}.
  for (const int32_t index : {-1, 3, 1000}) {
    EXPECT_EQ(FxPatternFrameAt(rig.data.track(kPattern), index).duration, 1);
    rig.SetAnim(index, 1.0f);
    EXPECT_EQ(rig.Drawn(kAnimRows[0].draw), (F4{0.0f, 0.0f, 1.0f, 1.0f}));
  }
  Rig empty;
  empty.Timing(2, 5, 0);
  empty.data.AddPattern(kPattern, true, {});
  empty.record[1] = 1234.0f;  // whatever the slice held
  empty.Run(kAnimRows[0].birth);
  EXPECT_EQ(empty.Index(), 0);
  EXPECT_EQ(empty.TimeLeft(), 3.0f) << "the default frame's time + 1";
  EXPECT_EQ(empty.Drawn(kAnimRows[0].draw), (F4{0.0f, 0.0f, 1.0f, 1.0f}));
}

TEST(FxTextureStepsTest, ACellTimeNotAboveZeroHoldsTheCellAndStopsThePattern) {
  struct Case {
    const char* what;
    int32_t tick;
    int32_t cell;
  };
  for (const Case& tc :
       {Case{"tick length 0", 0, 2}, Case{"cell duration 0", 1, 0}, Case{"negative", -1, 2}}) {
    SCOPED_TRACE(tc.what);
    for (uint32_t mode : {3u, 6u, 7u, 8u, 11u, 12u}) {
      SCOPED_TRACE(mode);
      Rig rig;
      rig.Timing(tc.tick, 10, tc.cell);
      rig.Run(kAnimRows[mode - 1].birth);
      if (mode <= 7) {
        EXPECT_EQ(rig.Index(), 0);
      }
      const int32_t born = rig.Index();
      for (int i = 0; i < 5; ++i) rig.Run(kAnimRows[mode - 1].update);
      EXPECT_EQ(rig.Index(), born);
    }
  }
  // Frames that add no time: the advance gives up after one pass.
  for (const int32_t ticks : {0, -1}) {
    SCOPED_TRACE(ticks);
    Rig rig;
    rig.Timing(1, 0, 0);
    rig.data.AddPattern(kPattern, true, {{ticks}, {ticks}, {ticks}});
    rig.SetAnim(0, 0.5f);
    rig.Run(kAnimRows[0].update);
    EXPECT_LE(rig.TimeLeft(), 0.0f);
    rig.Timing(0, 0, 0);  // or a tick length of 0
    rig.data.AddPattern(kPattern, false, kFrames);
    rig.Run(kAnimRows[0].update);
    EXPECT_EQ(rig.Index(), 2);
  }
}

TEST(FxTextureStepsTest, FlipsMirrorTheCellAndRandomCodesChooseThem) {
  struct Case {
    const char* what;
    uint32_t mode;
    int32_t code;
    F4 want;
  };
  // On the cell (0.25, 0, 0.25, 1) of a 4 x 1 split: cell 1.
  const F4 u = {0.5f, 0.0f, -0.25f, 1.0f};
  const F4 v = {0.25f, 1.0f, 0.25f, -1.0f};
  const F4 both = {0.5f, 1.0f, -0.25f, -1.0f};
  const F4 none = {0.25f, 0.0f, 0.25f, 1.0f};
  const Case cases[] = {
      {"U", 1, 0, u},
      {"V", 2, 0, v},
      {"U and V", 3, 0, both},
      {"random U 1", 4, 1, u},
      {"random U 0", 4, 0, none},
      {"random V 1", 5, 1, v},
      {"both, code 0", 6, 0, none},
      {"both, code 1", 6, 1, u},
      {"both, code 16", 6, 16, v},
      {"both, code 17", 6, 17, both},
      {"U, random V 0", 7, 0, u},
      {"U, random V 1", 7, 1, both},
      {"V, random U 0", 8, 0, v},
      {"V, random U 1", 8, 1, both},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Rig rig;
    FxResetDrawParticle(&rig.c);
    rig.SetAnim(1, 1.0f);
    rig.Run(kAnimRows[4].draw);  // 4 x 1 split output
    std::memcpy(rig.record.data(), &tc.code, 4);
    rig.Run(kFlipRows[tc.mode - 1].draw);
    EXPECT_EQ(rig.Cell(), tc.want);
  }
  // The births: one draw AND 1, or two draws into bits 0 and 4.
  Rig rig;
  FxRandom copy = rig.random;
  rig.Run(kFlipRows[3].birth);
  EXPECT_EQ(rig.Index(), static_cast<int32_t>(FxRandomNext(&copy) & 1));
  rig.Run(kFlipRows[5].birth);
  const uint32_t first = FxRandomNext(&copy);
  const uint32_t second = FxRandomNext(&copy);
  EXPECT_EQ(rig.Index(), static_cast<int32_t>(((second & 1) << 4) | (first & 1)));
}

TEST(FxTextureStepsTest, OffsetRotationAndScaleAreUnclampedAndRotationsInRadians) {
  Rig rig;
  rig.Triple(kParams + 84, 90, 0, 180);   // rotation base, degrees
  rig.Triple(kParams + 156, -2, 0.5, 3);  // scale base
  rig.Run(kRotateRows[0].birth);
  EXPECT_FLOAT_EQ(rig.record[0], kPi / 2);
  EXPECT_FLOAT_EQ(rig.record[2], kPi);
  rig.Run(kScaleRows[0].birth);
  EXPECT_EQ(rig.record[0], -2.0f) << "a negative scale is kept";
  FxResetDrawParticle(&rig.c);
  rig.Run(kScaleRows[0].draw);
  EXPECT_EQ(rig.c.tex_layers[kLayer].scale[0], -2.0f);
  EXPECT_EQ(rig.c.tex_layers[kLayer].scale[2], 3.0f);

  // Rotation curves: degrees at birth and per time unit in the add form.
  rig.data.Add3(kTracks + 32, {SameKey3({1, 0, 0, 0, 0}, 0, 0, 90)});
  rig.data.Add3(kTracks + 48, {SameKey3({1, 0, 0, 0, 0}, 0, 0, 180)});
  rig.Run(kRotateRows[3].birth);
  EXPECT_FLOAT_EQ(rig.record[2], kPi / 2);
  rig.c.time_step = 0.5f;
  rig.Run(kRotateRows[5].update);  // adds 180 degrees x 0.5
  EXPECT_FLOAT_EQ(rig.record[2], kPi);
  rig.Run(kRotateRows[0].draw);
  EXPECT_FLOAT_EQ(rig.c.tex_layers[kLayer].rotation[2], kPi);

  // Offset with velocity and acceleration, half-step integration.
  rig.record = {};
  rig.record[3] = 1.0f;  // velocity x
  rig.record[6] = 2.0f;  // acceleration x
  rig.c.time_step = 1.0f;
  rig.Run(kOffsetRows[2].update);
  EXPECT_FLOAT_EQ(rig.record[0], 2.0f);
  EXPECT_FLOAT_EQ(rig.record[3], 3.0f);
  rig.Run(kOffsetRows[2].draw);
  EXPECT_EQ(rig.c.cursor, 36u);
  EXPECT_FLOAT_EQ(rig.c.tex_layers[kLayer].offset[0], 2.0f);
}

// A layer of the draw context with the given cell and parts.
struct Layer {
  F4 cell = {0, 0, 1, 1};
  std::array<float, 3> offset = {0, 0, 0};
  std::array<float, 3> rotation = {0, 0, 0};
  std::array<float, 3> scale = {1, 1, 1};
};

TEST(FxTextureStepsTest, BuildersGiveTheHandComputedTransforms) {
  struct Case {
    const char* what;
    uint32_t index;
    Layer layer;
    std::array<float, 3> pivot;
    std::array<float, 6> want;  // t0, t1, ux, vx, uy, vy
  };
  const float quarter = kPi / 2;
  const Case cases[] = {
      {"scale 2 about the centre: twice as large",
       4,
       {.scale = {2, 2, 1}},
       {0.5f, 0.5f, 0},
       {0.25f, 0.25f, 0.5f, 0, 0, 0.5f}},
      {"scale x 0: u stays constant", 4, {.scale = {0, 1, 1}}, {0.5f, 0.5f, 0}, {0.5f, 0, 0, 0, 0, 1}},
      {"a quarter turn about the centre",
       7,
       {.rotation = {0, 0, quarter}},
       {0.5f, 0.5f, 0},
       {0, 1, 0, -1, 1, 0}},
      {"offset only, not scaled by the cell",
       6,
       {.cell = {0.5f, 0.25f, 0.5f, 0.5f}, .offset = {0.1f, 0.2f, 0}},
       {0.5f, 0.5f, 0},
       {0.4f, 0.05f, 0.5f, 0, 0, 0.5f}},
      {"identity on the cell",
       8,
       {.cell = {0.5f, 0.25f, 0.5f, 0.5f}, .offset = {0.1f, 0.2f, 0}},
       {0.5f, 0.5f, 0},
       {0.5f, 0.25f, 0.5f, 0, 0, 0.5f}},
      {"offset, turn and scale",
       1,
       {.offset = {0.1f, 0, 0}, .rotation = {0, 0, quarter}, .scale = {2, 2, 1}},
       {0.5f, 0.5f, 0},
       {0.25f, 0.8f, 0, -0.5f, 0.5f, 0}},
      {"offset and scale on a cell",
       2,
       {.cell = {0.5f, 0, 0.5f, 0.5f}, .offset = {0.1f, 0, 0}, .scale = {2, 2, 1}},
       {0.5f, 0.5f, 0},
       {0.6f, 0.125f, 0.25f, 0, 0, 0.25f}},
      {"the parts a builder does not list are left out",
       5,
       {.offset = {0.1f, 0, 0}, .rotation = {0, 0, quarter}, .scale = {2, 2, 1}},
       {0.5f, 0.5f, 0},
       {0, 1.1f, 0, -1, 1, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Rig rig;
    rig.Triple(kParams, tc.pivot[0], tc.pivot[1], tc.pivot[2]);
    FxResetDrawParticle(&rig.c);
    FxTexLayer& l = rig.c.tex_layers[kLayer];
    std::memcpy(l.cell, tc.layer.cell.data(), 16);
    std::memcpy(l.offset, tc.layer.offset.data(), 12);
    std::memcpy(l.rotation, tc.layer.rotation.data(), 12);
    std::memcpy(l.scale, tc.layer.scale.data(), 12);
    rig.Run(kUvRows[tc.index - 1].draw);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(l.uv[i], tc.want[i], 1e-6) << i;
    rig.Run(kModelRows[tc.index - 1].draw);
    const float* t = tc.want.data();
    const float rows[16] = {t[2], t[3], 0, 0, t[4], t[5], 0, 0, 0, 0, 1, 0, t[0], t[1], 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(l.matrix[i], rows[i], 1e-6) << i;
    EXPECT_EQ(rig.c.tex_layers[0].uv[0], 0.0f) << "the other layer is untouched";
    EXPECT_EQ(rig.c.tex_layers[0].uv[2], 1.0f);
  }
}

}  // namespace
