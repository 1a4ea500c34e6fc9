// The effect renderer's state filtering and draws on the null device,
// which counts every call and keeps what it was told.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "effect/render/fx_draw_state.h"
#include "effect/render/fx_renderer.h"
#include "platform/gfx/null_device.h"
#include "support/fx_renderer_rig.h"

namespace {

using namespace qv::gfx;

// Drives the renderer's setters and draw calls, then compares what reached the null device with
// tables of expected calls and values. The fixture makes a device, a renderer, two buffers, two
// programs and three textures, and leaves a full set of pending state for the test to alter. Most
// tests walk a table: they restore the usual state, apply a case's change, zero the device's
// counters and draw. Zeroing the counters just before the draw under test keeps the setup's own
// calls out of the expected numbers.
constexpr uint32_t kStride = 24;
// With the stride of 24 this makes 960 bytes per vertex buffer, the limit the cases on oversized
// sources are built around.
constexpr uint32_t kVertices = 40;
// Position alone is declared, the first 12 of a vertex's 24 bytes. The tests look at bindings and
// counts, not at vertex contents.
constexpr VertexElement kLayout[] = {{0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0}, kDeclEnd};

// Render states are 32-bit words, so a float state is compared by its bit pattern.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Public: the cases' lambdas reach the fixture through a pointer.
class FxRendererDrawTest : public ::testing::Test {
 public:
  // The rig has to be started on the device before it can hand out the renderer or make any
  // record.
  void SetUp() override {
    rig_.Start(&device_);
    r_ = rig_.renderer();
    const std::vector<uint8_t> zeros(kVertices * kStride);
    // The last argument gives the record two buffers, which draws pick by index 0 or 1. One test
    // relies on index 2 being out of range.
    vertices_ = rig_.VertexBuffer(zeros.data(), kVertices * kStride, true);
    const std::vector<uint16_t> indices(12);
    // Twelve indices of two bytes each. The refusal cases count up to exactly 12 and then to 13.
    indices_ = rig_.IndexBuffer(indices.data(), 12, 2);
    program_ = rig_.Program("vs", "ps", kLayout);
    other_program_ = rig_.Program("vs2", "ps2", kLayout);
    // Three textures, though the usual draw binds two: the third is for the case that fills stage
    // 2. A failed assertion here ends SetUp, and the test body is then skipped.
    for (Texture*& t : textures_) {
      ASSERT_EQ(device_.CreateTexture(4, 4, 1, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &t),
                GfxResult::kOk);
      rig_.Keep(t);
    }
    // Comes last because it points the pending state at the records made above. A test body
    // therefore starts with everything set and nothing drawn yet.
    SetUsualDraw();
  }

  // From a reset renderer, a draw of 6 vertices as a list with textures
  // on stages 0 and 1 and every state set.
  void SetUsualDraw() {
    // The setters below leave out wireframe, the texture of stage 2 and the sampler settings of
    // stages 1 and 2. Without the reset, a value one case gave them would carry over into the
    // next.
    FxRendererReset(r_);
    // Starts on buffer 1, so that a case can switch to buffer 0 and be seen to bind the stream
    // again.
    FxSetVertexSource(r_, vertices_, 0, 1);
    FxSetStride(r_, kStride);
    FxSetVertexCount(r_, 6);
    FxSetIndexSource(r_, indices_, 0);
    FxSetIndexCount(r_, 6);
    // Primitive 1 is a triangle list, so the 6 vertices make two triangles.
    FxSetPrimitive(r_, 1);
    FxSetProgram(r_, program_);
    // Sizes are in bytes: 8 floats are 32 bytes, which fill two registers of four floats.
    FxSetVertexConstants(r_, vertex_constants_, sizeof(vertex_constants_));
    FxSetPixelConstants(r_, pixel_constants_, sizeof(pixel_constants_));
    FxSetTexture(r_, 0, textures_[0]);
    FxSetTexture(r_, 1, textures_[1]);
    // Stage 0 alone gets wrapping and linear filtering. Stages 1 and 2 keep their reset values,
    // which is why setting them to 1 later counts as a change.
    FxSetAddressMode(r_, 0, 1);
    FxSetFilter(r_, 0, 1);
    FxSetCullMode(r_, 1);
    FxSetBlendMode(r_, 1);
    FxSetDepthFunc(r_, 2);
    FxSetDepthWrite(r_, 1);
    FxSetAlphaTest(r_, 3, 0.5f);
  }

  // Counts run from the device's creation or from the last ResetCallCounts, whichever is later.
  uint64_t Calls(DeviceOp op) const { return device_.CallCount(op); }

  // Declared before the rig and so destroyed after it: the rig is started with a pointer to this
  // device.
  NullDevice device_{PresentParameters{}};
  qv::test::FxRendererRig rig_;
  // The pointers from here to the programs are borrowed from the rig; the fixture does not release
  // them.
  FxRenderer* r_ = nullptr;
  FxVertexBuffer* vertices_ = nullptr;
  FxIndexBuffer* indices_ = nullptr;
  FxProgram* program_ = nullptr;
  FxProgram* other_program_ = nullptr;
  Texture* textures_[3] = {};
  // The twelve constants all differ, so a value that lands in the wrong register or component
  // shows up.
  float vertex_constants_[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // c0, c1
  float pixel_constants_[4] = {9, 10, 11, 12};            // c1
};

// Draws the usual state once, changes one setting and draws again, so the counts show what that
// setting costs. Constants go out even when unchanged. The pixel side takes two calls, one for the
// alpha-test register c0 and one for the caller's constants from c1.
TEST_F(FxRendererDrawTest, ASecondDrawSendsOnlyWhatChangedAndTheConstantsAlways) {
  struct Sent {
    // One number, programs, covers three device calls: vertex shader, pixel shader and vertex
    // declaration change together.
    uint64_t streams, programs, textures, render_states, sampler_states, vertex_constants, pixel_constants;
  };
  struct Case {
    const char* what;
    // Runs between the two draws. The fixture pointer lets a case reach other textures, programs
    // and buffers.
    std::function<void(FxRenderer*, FxRendererDrawTest*)> between;
    Sent sent;
  };
  // The usual draw sends 11 render states (cull, fill, blend 3, depth 2,
  // depth write, alpha test 3) and 15 sampler states (per stage address U
  // and V, three filters).
  const Case cases[] = {
      {"the same draw again", [](FxRenderer*, FxRendererDrawTest*) {}, {0, 0, 0, 0, 0, 1, 2}},
      {"after the scene begins",
       [](FxRenderer* r, FxRendererDrawTest*) { FxRendererBeginScene(r); },
       {1, 1, 2, 11, 15, 1, 2}},
      {"stage 1 without a texture",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetTexture(r, 1, nullptr); },
       {0, 0, 0, 0, 0, 1, 2}},
      {"stage 2 given a texture",
       [](FxRenderer* r, FxRendererDrawTest* t) { FxSetTexture(r, 2, t->textures_[2]); },
       {0, 0, 1, 0, 0, 1, 2}},
      {"another program",
       [](FxRenderer* r, FxRendererDrawTest* t) { FxSetProgram(r, t->other_program_); },
       {0, 1, 0, 0, 0, 1, 2}},
      {"the other half of the buffer",
       [](FxRenderer* r, FxRendererDrawTest* t) { FxSetVertexSource(r, t->vertices_, 0, 0); },
       {1, 0, 0, 0, 0, 1, 2}},
      {"another vertex count",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetVertexCount(r, 9); },
       {1, 0, 0, 0, 0, 1, 2}},
      {"another blend mode",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetBlendMode(r, 4); },
       {0, 0, 0, 3, 0, 1, 2}},
      {"blending off",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetBlendMode(r, 0); },
       {0, 0, 0, 1, 0, 1, 2}},
      {"another alpha reference under the same function",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetAlphaTest(r, 3, 0.8f); },
       {0, 0, 0, 3, 0, 1, 2}},
      {"another address mode on stage 2",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetAddressMode(r, 2, 5); },
       {0, 0, 0, 0, 2, 1, 2}},
      {"stage 0 filtered by points",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetFilter(r, 0, 0); },
       {0, 0, 0, 0, 3, 1, 2}},
      {"stage 2 filtered linearly",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetFilter(r, 2, 1); },
       {0, 0, 0, 0, 3, 1, 2}},
      {"stage 1 wrapped",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetAddressMode(r, 1, 1); },
       {0, 0, 0, 0, 2, 1, 2}},
      {"wireframe", [](FxRenderer* r, FxRendererDrawTest*) { FxSetWireframe(r, 1); }, {0, 0, 0, 1, 0, 1, 2}},
      {"no culling", [](FxRenderer* r, FxRendererDrawTest*) { FxSetCullMode(r, 0); }, {0, 0, 0, 1, 0, 1, 2}},
      {"another depth function",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetDepthFunc(r, 4); },
       {0, 0, 0, 2, 0, 1, 2}},
      {"depth writes off",
       [](FxRenderer* r, FxRendererDrawTest*) { FxSetDepthWrite(r, 0); },
       {0, 0, 0, 1, 0, 1, 2}},
      {"no constants",
       [](FxRenderer* r, FxRendererDrawTest*) {
         // With no constants given, the alpha-test register is not sent either, hence 0 pixel
         // constant calls and not 1.
         FxSetVertexConstants(r, nullptr, 0);
         FxSetPixelConstants(r, nullptr, 0);
       },
       {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset inside makes the renderer forget what it applied, so the first draw sends the full
    // state whatever the previous case left behind.
    SetUsualDraw();
    FxDraw(r_, nullptr);
    // Has to stand between the two draws, or the 11 render states and 15 sampler states of the
    // first would be counted too.
    device_.ResetCallCounts();
    c.between(r_, this);
    FxDrawStats stats;
    FxDraw(r_, &stats);
    // A new vertex count binds the stream again even though buffer, offset and stride are the
    // same.
    EXPECT_EQ(Calls(DeviceOp::kSetStreamSource), c.sent.streams);
    EXPECT_EQ(Calls(DeviceOp::kSetVertexShader), c.sent.programs);
    EXPECT_EQ(Calls(DeviceOp::kSetPixelShader), c.sent.programs);
    EXPECT_EQ(Calls(DeviceOp::kSetVertexDeclaration), c.sent.programs);
    EXPECT_EQ(Calls(DeviceOp::kSetTexture), c.sent.textures);
    // Filtering works on a whole setting, not on single device states. Going from blend mode 1 to
    // 4 sends three states although blending stays enabled, and a new alpha reference sends the
    // unchanged function along with it. Turning blending off sends just the enable.
    EXPECT_EQ(Calls(DeviceOp::kSetRenderState), c.sent.render_states);
    // The full 15 are five states for each of three stages, so stage 2 gets its sampler states
    // even without a texture.
    EXPECT_EQ(Calls(DeviceOp::kSetSamplerState), c.sent.sampler_states);
    EXPECT_EQ(Calls(DeviceOp::kSetVertexShaderConstantF), c.sent.vertex_constants);
    EXPECT_EQ(Calls(DeviceOp::kSetPixelShaderConstantF), c.sent.pixel_constants);
    EXPECT_EQ(Calls(DeviceOp::kDrawPrimitive), 1u);
    EXPECT_EQ(stats.textures, c.sent.textures);
    EXPECT_EQ(stats.programs, c.sent.programs);
    // A stage without a texture keeps sampling the one bound before.
    EXPECT_EQ(device_.BoundTexture(1), textures_[1]);
  }
}

// No draw has come before this one, so nothing can be filtered out and the bindings can be read
// straight from the device.
TEST_F(FxRendererDrawTest, TheFirstDrawBindsEverythingTheStateNames) {
  // The offset is in bytes: 48 is two vertices of 24. It is expected in the stream binding, not as
  // a start vertex.
  FxSetVertexSource(r_, vertices_, 48, 1);
  FxSetIndexSource(r_, indices_, 3);
  FxDrawStats stats;
  FxDraw(r_, &stats);
  EXPECT_EQ(stats.elements, 6u);
  // Stages 0 and 1 count; stage 2 has no texture and stays unbound on the device.
  EXPECT_EQ(stats.textures, 2u);
  EXPECT_EQ(stats.programs, 1u);
  const NullDevice::StreamBinding stream = device_.BoundStream(0);
  EXPECT_EQ(stream.buffer, vertices_->buffers[1]);
  EXPECT_EQ(stream.offset, 48u);
  EXPECT_EQ(stream.stride, kStride);
  // A draw without indices binds the index buffer as well.
  EXPECT_EQ(device_.BoundIndices(), indices_->buffer);
  EXPECT_EQ(device_.BoundVertexShader(), program_->vertex_shader);
  EXPECT_EQ(device_.BoundPixelShader(), program_->pixel_shader);
  EXPECT_EQ(device_.BoundDeclaration(), program_->declaration);
  EXPECT_EQ(device_.BoundTexture(0), textures_[0]);
  EXPECT_EQ(device_.BoundTexture(1), textures_[1]);
  EXPECT_EQ(device_.BoundTexture(2), nullptr);
  // Vertex constants from c0; pixel constants from c1 after the
  // alpha-test register c0.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(device_.VertexConstant(i / 4)[i % 4], vertex_constants_[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(device_.PixelConstant(1)[i], pixel_constants_[i]);
}

// Checks the values that arrive rather than the number of calls. The alpha reference becomes a
// byte by scaling with 255, cutting the fraction and keeping the low 8 bits: 0.5 gives 127.5 and
// so 127, 2.0 gives 510 and so 254, -0.5 gives -127 and so 129. Selectors out of range have a
// fixed meaning: alpha test 7, depth 9 and blend 7 are off, while cull 9 acts as cull 2.
TEST_F(FxRendererDrawTest, StateValuesMapOntoTheDevice) {
  using RS = RenderState;
  struct Case {
    const char* what;
    std::function<void(FxRenderer*)> set;
    // Just the listed states are compared, so a case names the ones it is about.
    std::vector<std::pair<RS, uint32_t>> states;
    // The first component is the threshold and the third tells the comparisons apart. Less and
    // less-equal share 1.0 there and differ by threshold: for a reference of 0.5 they use 0.5 -
    // 2/256 = 0.4921875 and 0.5 - 1/256 = 0.49609375.
    float c0[4];  // the alpha-test register, when the case names the test
  };
  // Marks a case that does not check c0. It can't clash with a real expectation, since the
  // thresholds in the table are all positive.
  const float kNoC0 = -1.0f;
  const Case cases[] = {
      {"alpha test 3 at 0.5",
       [](FxRenderer* r) { FxSetAlphaTest(r, 3, 0.5f); },
       {{RS::kAlphaTestEnable, 1}, {RS::kAlphaRef, 127}, {RS::kAlphaFunc, kCmpGreater}},
       {0.5f, 0, 2.0f, 0}},
      {"alpha test 1 at 0.5",
       [](FxRenderer* r) { FxSetAlphaTest(r, 1, 0.5f); },
       {{RS::kAlphaTestEnable, 1}, {RS::kAlphaFunc, kCmpLess}},
       {0.5f - 2.0f / 256, 0, 1.0f, 0}},
      {"alpha test 2 at 0.5",
       [](FxRenderer* r) { FxSetAlphaTest(r, 2, 0.5f); },
       {{RS::kAlphaFunc, kCmpLessEqual}},
       {0.5f - 1.0f / 256, 0, 1.0f, 0}},
      {"alpha test 4 at 0.25",
       [](FxRenderer* r) { FxSetAlphaTest(r, 4, 0.25f); },
       {{RS::kAlphaRef, 63}, {RS::kAlphaFunc, kCmpGreaterEqual}},
       {0.25f - 1.0f / 256, 0, 2.0f, 0}},
      {"alpha test 5",
       [](FxRenderer* r) { FxSetAlphaTest(r, 5, 1.0f); },
       {{RS::kAlphaRef, 255}, {RS::kAlphaFunc, kCmpEqual}},
       {1.0f, 1.0f, 3.0f, 0}},
      {"alpha test 6",
       [](FxRenderer* r) { FxSetAlphaTest(r, 6, 0.5f); },
       {{RS::kAlphaFunc, kCmpNotEqual}},
       {0.5f, 0, 4.0f, 0}},
      {"alpha test off",
       [](FxRenderer* r) { FxSetAlphaTest(r, 0, 0.5f); },
       {{RS::kAlphaTestEnable, 0}},
       {0.5f, 0, 0, 0}},
      {"alpha test 7 is off",
       [](FxRenderer* r) { FxSetAlphaTest(r, 7, 0.5f); },
       {{RS::kAlphaTestEnable, 0}},
       {0.5f, 0, 0, 0}},
      {"a reference above 1 keeps its low byte",
       [](FxRenderer* r) { FxSetAlphaTest(r, 3, 2.0f); },
       {{RS::kAlphaRef, 254}},
       {kNoC0}},
      {"a negative reference keeps its low byte",
       [](FxRenderer* r) { FxSetAlphaTest(r, 3, -0.5f); },
       {{RS::kAlphaRef, 129}},
       {kNoC0}},
      {"a reference that is no number gives 0",
       [](FxRenderer* r) { FxSetAlphaTest(r, 3, std::numeric_limits<float>::quiet_NaN()); },
       {{RS::kAlphaRef, 0}},
       {kNoC0}},
      {"depth 7 tests with never",
       [](FxRenderer* r) { FxSetDepthFunc(r, 7); },
       {{RS::kZEnable, 1}, {RS::kZFunc, kCmpNever}},
       {kNoC0}},
      {"depth 1",
       [](FxRenderer* r) { FxSetDepthFunc(r, 1); },
       {{RS::kZEnable, 1}, {RS::kZFunc, kCmpLess}},
       {kNoC0}},
      {"depth 4", [](FxRenderer* r) { FxSetDepthFunc(r, 4); }, {{RS::kZFunc, kCmpGreaterEqual}}, {kNoC0}},
      {"depth 5", [](FxRenderer* r) { FxSetDepthFunc(r, 5); }, {{RS::kZFunc, kCmpEqual}}, {kNoC0}},
      {"depth 6", [](FxRenderer* r) { FxSetDepthFunc(r, 6); }, {{RS::kZFunc, kCmpNotEqual}}, {kNoC0}},
      {"depth 8", [](FxRenderer* r) { FxSetDepthFunc(r, 8); }, {{RS::kZFunc, kCmpAlways}}, {kNoC0}},
      {"depth off", [](FxRenderer* r) { FxSetDepthFunc(r, 0); }, {{RS::kZEnable, 0}}, {kNoC0}},
      {"depth 9 is off", [](FxRenderer* r) { FxSetDepthFunc(r, 9); }, {{RS::kZEnable, 0}}, {kNoC0}},
      {"depth write off", [](FxRenderer* r) { FxSetDepthWrite(r, 0); }, {{RS::kZWriteEnable, 0}}, {kNoC0}},
      {"blend 0", [](FxRenderer* r) { FxSetBlendMode(r, 0); }, {{RS::kAlphaBlendEnable, 0}}, {kNoC0}},
      {"blend 2",
       [](FxRenderer* r) { FxSetBlendMode(r, 2); },
       {{RS::kAlphaBlendEnable, 1}, {RS::kSrcBlend, kBlendSrcAlpha}, {RS::kDestBlend, kBlendOne}},
       {kNoC0}},
      {"blend 3",
       [](FxRenderer* r) { FxSetBlendMode(r, 3); },
       {{RS::kSrcBlend, kBlendZero}, {RS::kDestBlend, kBlendInvSrcAlpha}},
       {kNoC0}},
      {"blend 5",
       [](FxRenderer* r) { FxSetBlendMode(r, 5); },
       {{RS::kSrcBlend, kBlendZero}, {RS::kDestBlend, kBlendInvSrcColor}},
       {kNoC0}},
      {"blend 6",
       [](FxRenderer* r) { FxSetBlendMode(r, 6); },
       {{RS::kSrcBlend, kBlendInvDestColor}, {RS::kDestBlend, kBlendInvSrcColor}},
       {kNoC0}},
      {"blend 7 is off", [](FxRenderer* r) { FxSetBlendMode(r, 7); }, {{RS::kAlphaBlendEnable, 0}}, {kNoC0}},
      {"cull 0", [](FxRenderer* r) { FxSetCullMode(r, 0); }, {{RS::kCullMode, kCullNone}}, {kNoC0}},
      {"cull 2",
       [](FxRenderer* r) { FxSetCullMode(r, 2); },
       {{RS::kCullMode, kCullCounterClockwise}},
       {kNoC0}},
      {"cull 9",
       [](FxRenderer* r) { FxSetCullMode(r, 9); },
       {{RS::kCullMode, kCullCounterClockwise}},
       {kNoC0}},
      {"wireframe", [](FxRenderer* r) { FxSetWireframe(r, 3); }, {{RS::kFillMode, kFillWireframe}}, {kNoC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxRendererBeginScene(r_);
    SetUsualDraw();
    // Puts the usual values on the device first, so a case that differs from them has to replace a
    // value already applied.
    FxDraw(r_, nullptr);
    c.set(r_);
    FxDraw(r_, nullptr);
    for (const auto& [state, value] : c.states) {
      EXPECT_EQ(device_.GetRenderStateValue(state), value) << "render state " << static_cast<uint32_t>(state);
    }
    if (c.c0[0] != kNoC0) {
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(device_.PixelConstant(0)[i], c.c0[i]) << "c0[" << i << "]";
    }
  }
}

// Each row is set on all three stages. Filter 0 samples by points and turns mipmaps off; filter 7
// is treated like 1, linear throughout.
TEST_F(FxRendererDrawTest, SamplerValuesMapOntoTheDevice) {
  struct Case {
    uint32_t address, filter;
    uint32_t device_address, mag, min, mip;
  };
  const Case cases[] = {
      {0, 0, kAddressClamp, kFilterPoint, kFilterPoint, kFilterNone},
      {1, 1, kAddressWrap, kFilterLinear, kFilterLinear, kFilterLinear},
      {2, 7, kAddressMirror, kFilterLinear, kFilterLinear, kFilterLinear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    for (uint32_t stage = 0; stage < 3; ++stage) {
      FxSetAddressMode(r_, stage, c.address);
      FxSetFilter(r_, stage, c.filter);
    }
    // Makes the renderer send its sampler states again, including those that match what it applied
    // last.
    FxRendererBeginScene(r_);
    FxDraw(r_, nullptr);
    for (uint32_t stage = 0; stage < 3; ++stage) {
      EXPECT_EQ(device_.GetSamplerStateValue(stage, SamplerState::kAddressU), c.device_address);
      EXPECT_EQ(device_.GetSamplerStateValue(stage, SamplerState::kAddressV), c.device_address);
      EXPECT_EQ(device_.GetSamplerStateValue(stage, SamplerState::kMagFilter), c.mag);
      EXPECT_EQ(device_.GetSamplerStateValue(stage, SamplerState::kMinFilter), c.min);
      EXPECT_EQ(device_.GetSamplerStateValue(stage, SamplerState::kMipFilter), c.mip);
    }
  }
}

// A draw that lacks vertices, a buffer or a program must end quietly: no draw call, no elements
// and no refusal counted. The second half repeats this for a renderer that has no device at all.
TEST_F(FxRendererDrawTest, DrawsWithoutSomethingToDrawReportNothing) {
  struct Case {
    const char* what;
    std::function<void(FxRenderer*)> set;
  };
  const Case cases[] = {
      {"no vertices", [](FxRenderer* r) { FxSetVertexCount(r, 0); }},
      {"no vertex buffer", [](FxRenderer* r) { FxSetVertexSource(r, nullptr, 0, 0); }},
      {"no program", [](FxRenderer* r) { FxSetProgram(r, nullptr); }},
  };
  for (const bool indexed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (indexed ? ", indexed" : ""));
      FxRendererBeginScene(r_);
      SetUsualDraw();
      FxDraw(r_, nullptr);
      c.set(r_);
      // Twice: the second finds its stream unchanged.
      for (int i = 0; i < 2; ++i) {
        device_.ResetCallCounts();
        // Filled with 7 so that a draw which returns without writing the elements is caught.
        FxDrawStats stats{7, 7, 7};
        indexed ? FxDrawIndexed(r_, &stats) : FxDraw(r_, &stats);
        EXPECT_EQ(stats.elements, 0u);
        EXPECT_EQ(Calls(DeviceOp::kDrawPrimitive) + Calls(DeviceOp::kDrawIndexedPrimitive), 0u);
        // The usual draw has already applied these render states, so there is nothing new to send.
        EXPECT_EQ(Calls(DeviceOp::kSetRenderState), 0u);
      }
    }
  }
  // Having nothing to draw is not a refusal. The counter is for sources that do not fit their
  // buffers.
  EXPECT_EQ(r_->refused_draws, 0u);

  // Without a device nothing is sent anywhere.
  qv::test::FxRendererRig bare;
  // This second renderer borrows records made on device_. If it used them despite having no
  // device, the calls would show in device_'s counters, which are checked below.
  bare.Start(nullptr);
  FxRenderer* r = bare.renderer();
  FxSetVertexSource(r, vertices_, 0, 0);
  FxSetStride(r, kStride);
  FxSetVertexCount(r, 6);
  FxSetPrimitive(r, 1);
  FxSetProgram(r, program_);
  // Clears the counts left by the loop above, because the check below expects zero for every
  // operation.
  device_.ResetCallCounts();
  FxDrawStats stats{7, 7, 7};
  FxRendererBeginScene(r);
  FxDraw(r, &stats);
  FxDrawIndexed(r, nullptr);
  FxEndScene(r);
  EXPECT_EQ(stats.elements, 0u);
  EXPECT_EQ(stats.programs, 0u);
  for (int op = 0; op < static_cast<int>(DeviceOp::kCount); ++op) {
    EXPECT_EQ(Calls(static_cast<DeviceOp>(op)), 0u) << "device op " << op;
  }
}

// Triangle counts follow from the element count n: n / 3 for a list, n - 2 for a strip, n for
// points. Seven vertices as a list give 2 triangles with one vertex left over. A strip of one
// vertex must give 0, not an unsigned wrap-around of 1 - 2. Primitive 9 falls back to a strip, and
// indexed points submit nothing.
TEST_F(FxRendererDrawTest, DrawsSubmitTheirPrimitives) {
  struct Case {
    const char* what;
    bool indexed;
    uint32_t primitive, vertex_count, index_count;
    uint64_t draws;  // device draw calls
    PrimitiveType type;
    uint32_t primitives;
    // The vertex or index count as set, not rounded to whole triangles and reported even when no
    // draw is made: the list of 7 has 2 primitives but 7 elements.
    uint32_t elements;
  };
  const Case cases[] = {
      {"a list of 7 vertices", false, 1, 7, 0, 1, PrimitiveType::kTriangleList, 2, 7},
      {"a list of 2 vertices", false, 1, 2, 0, 0, PrimitiveType::kTriangleList, 0, 2},
      {"a strip of 5 vertices", false, 2, 5, 0, 1, PrimitiveType::kTriangleStrip, 3, 5},
      {"a strip of 2 vertices", false, 2, 2, 0, 0, PrimitiveType::kTriangleStrip, 0, 2},
      {"a strip of 1 vertex", false, 2, 1, 0, 0, PrimitiveType::kTriangleStrip, 0, 1},
      {"primitive 9 draws a strip", false, 9, 4, 0, 1, PrimitiveType::kTriangleStrip, 2, 4},
      {"4 points", false, 0, 4, 0, 1, PrimitiveType::kPointList, 4, 4},
      {"an indexed list of 9", true, 1, 6, 9, 1, PrimitiveType::kTriangleList, 3, 9},
      {"an indexed strip of 6", true, 2, 6, 6, 1, PrimitiveType::kTriangleStrip, 4, 6},
      {"an indexed strip of 1", true, 2, 6, 1, 0, PrimitiveType::kTriangleStrip, 0, 1},
      {"indexed points", true, 0, 6, 6, 0, PrimitiveType::kPointList, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxRendererBeginScene(r_);
    SetUsualDraw();
    // These setters follow SetUsualDraw because its reset would wipe them.
    FxSetPrimitive(r_, c.primitive);
    FxSetVertexCount(r_, c.vertex_count);
    // The 5 is a base vertex, added to each index by the device, and is expected as base_vertex
    // below.
    FxSetIndexSource(r_, indices_, 5);
    FxSetIndexCount(r_, c.index_count);
    device_.ResetCallCounts();
    FxDrawStats stats;
    c.indexed ? FxDrawIndexed(r_, &stats) : FxDraw(r_, &stats);
    EXPECT_EQ(stats.elements, c.elements);
    // The state is applied whether or not anything is drawn.
    EXPECT_EQ(Calls(DeviceOp::kSetStreamSource), 1u);
    EXPECT_EQ(Calls(DeviceOp::kSetVertexShader), 1u);
    const DeviceOp op = c.indexed ? DeviceOp::kDrawIndexedPrimitive : DeviceOp::kDrawPrimitive;
    // The sum together with the next check shows that the right kind of draw was made and that the
    // other kind was not.
    EXPECT_EQ(Calls(DeviceOp::kDrawPrimitive) + Calls(DeviceOp::kDrawIndexedPrimitive), c.draws);
    EXPECT_EQ(Calls(op), c.draws);
    // Without a draw in this case, LastDraw would describe an earlier one.
    if (c.draws == 0) continue;
    const NullDevice::DrawCall& draw = device_.LastDraw();
    EXPECT_EQ(draw.type, c.type);
    EXPECT_EQ(draw.primitive_count, c.primitives);
    if (c.indexed) {
      EXPECT_EQ(draw.base_vertex, 5);
      EXPECT_EQ(draw.min_index, 0u);
      EXPECT_EQ(draw.vertex_count, c.vertex_count);
      EXPECT_EQ(draw.start_index, 0u);
    } else {
      EXPECT_EQ(draw.start_vertex, 0u);
    }
  }
}

// The renderer asks the device for its largest point size and uses 64 when the query fails.
TEST_F(FxRendererDrawTest, PointsAreSpritesUpToTheDevicesLargestSize) {
  struct Case {
    const char* what;
    bool caps;
    float largest;
  };
  const Case cases[] = {{"the device's largest size", true, 300.0f}, {"no capabilities: 64", false, 64.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The size of 300 is set in both cases, so 64 in the second can't have come from the
    // capabilities.
    device_.SetDeviceCaps(DeviceCaps{300.0f});
    device_.FailDeviceCaps(!c.caps);
    SetUsualDraw();
    FxSetPrimitive(r_, 0);
    device_.ResetCallCounts();
    FxDraw(r_, nullptr);
    EXPECT_EQ(Calls(DeviceOp::kGetDeviceCaps), 1u);
    EXPECT_EQ(device_.LastDraw().type, PrimitiveType::kPointList);
    EXPECT_EQ(device_.GetRenderStateValue(RenderState::kPointSizeMin), Bits(0.0f));
    EXPECT_EQ(device_.GetRenderStateValue(RenderState::kPointSizeMax), Bits(c.largest));
    // Sprites on for the draw, off after it.
    EXPECT_EQ(device_.RenderStateSetCount(RenderState::kPointSpriteEnable) % 2, 0u);
    EXPECT_EQ(device_.GetRenderStateValue(RenderState::kPointSpriteEnable), 0u);
  }
}

// A draw whose vertices or indices would run past their buffer is turned away before it touches
// the device, and refused_draws goes up by one.
TEST_F(FxRendererDrawTest, SourcesRunningPastTheirBuffersAreRefusedAndCounted) {
  struct Case {
    const char* what;
    bool indexed;
    std::function<void(FxRendererDrawTest*)> set;
    bool refused;
  };
  // Two cases catch 32-bit arithmetic. Offset 0xFFFFFFF0 plus the 144 bytes of 6 vertices wraps to
  // 128, and 0x20000000 vertices of 24 bytes are 0x300000000 bytes, whose low 32 bits are 0. Both
  // results would seem to fit into 960 bytes.
  const Case cases[] = {
      {"the last vertex at the buffer's end", false,
       [](FxRendererDrawTest* t) {
         // Offset 96 plus 36 vertices of 24 bytes ends at 960, exactly the buffer's size, and is
         // still accepted.
         FxSetVertexSource(t->r_, t->vertices_, 4 * kStride, 0);
         FxSetVertexCount(t->r_, kVertices - 4);
       },
       false},
      {"one vertex past the end", false,
       [](FxRendererDrawTest* t) {
         FxSetVertexSource(t->r_, t->vertices_, 4 * kStride, 0);
         // 37 vertices end at byte 984, one stride too far.
         FxSetVertexCount(t->r_, kVertices - 3);
       },
       true},
      {"an offset past the end", false,
       [](FxRendererDrawTest* t) { FxSetVertexSource(t->r_, t->vertices_, 0xFFFFFFF0u, 0); }, true},
      {"a count whose bytes overflow 32 bits", false,
       [](FxRendererDrawTest* t) { FxSetVertexCount(t->r_, 0x20000000u); }, true},
      {"a buffer index the record lacks", false,
       [](FxRendererDrawTest* t) { FxSetVertexSource(t->r_, t->vertices_, 0, 2); }, true},
      {"indexed: all 12 indices", true, [](FxRendererDrawTest* t) { FxSetIndexCount(t->r_, 12); }, false},
      {"indexed: 13 indices of 12", true, [](FxRendererDrawTest* t) { FxSetIndexCount(t->r_, 13); }, true},
      {"indexed: no index buffer", true, [](FxRendererDrawTest* t) { FxSetIndexSource(t->r_, nullptr, 0); },
       true},
      {"indexed: vertices past the end", true,
       [](FxRendererDrawTest* t) { FxSetVertexCount(t->r_, kVertices + 1); }, true},
      {"indexed points read no indices", true,
       [](FxRendererDrawTest* t) {
         // Indexed points submit no draw, so an index count of 13 over 12 indices does not matter
         // here.
         FxSetPrimitive(t->r_, 0);
         FxSetIndexCount(t->r_, 13);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxRendererBeginScene(r_);
    SetUsualDraw();
    c.set(this);
    // Taken after the case is set up, so the check measures this draw alone and does not need the
    // counter to start at zero.
    const uint32_t refused_before = r_->refused_draws;
    device_.ResetCallCounts();
    FxDrawStats stats;
    c.indexed ? FxDrawIndexed(r_, &stats) : FxDraw(r_, &stats);
    EXPECT_EQ(r_->refused_draws - refused_before, c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(stats.elements, 0u);
      // A refused draw leaves the device untouched: no state, binding or constant goes out, not
      // just no draw call.
      for (int op = 0; op < static_cast<int>(DeviceOp::kCount); ++op) {
        EXPECT_EQ(Calls(static_cast<DeviceOp>(op)), 0u) << "device op " << op;
      }
    } else {
      // The stream binding is checked instead of a draw call because the accepted case of indexed
      // points makes none.
      EXPECT_EQ(Calls(DeviceOp::kSetStreamSource), 1u);
    }
  }
}

TEST_F(FxRendererDrawTest, ScenesReachTheDeviceAndAResetClearsThePendingState) {
  FxRendererBeginScene(r_);
  FxDraw(r_, nullptr);
  FxEndScene(r_);
  // The counters have not been reset in this test, so 1 also shows that SetUp begins no scene of
  // its own.
  EXPECT_EQ(Calls(DeviceOp::kBeginScene), 1u);
  EXPECT_EQ(Calls(DeviceOp::kEndScene), 1u);

  FxRendererReset(r_);
  // Zero here means that nothing counts as applied any more, which is what makes the next draw
  // send its full state.
  EXPECT_EQ(r_->applied_valid, 0u);
  EXPECT_EQ(r_->pending.vertex_buffer, nullptr);
  EXPECT_EQ(r_->pending.program, nullptr);
  EXPECT_EQ(r_->pending.vertex_count, 0u);
  EXPECT_EQ(r_->applied.program, nullptr);
  // Only the device's render states stay: the next full draw sends all.
  SetUsualDraw();
  device_.ResetCallCounts();
  FxDraw(r_, nullptr);
  EXPECT_EQ(Calls(DeviceOp::kSetVertexShader), 1u);
  EXPECT_EQ(Calls(DeviceOp::kSetRenderState), 11u);
}

}  // namespace
