// The GL device and adapter. Setters only record; the calls that use GL
// (Clear, the draws, Present, ReadPixels) first delete what died
// elsewhere, then bring the framebuffer, program, vertex input, textures
// and fixed-function state GL holds up to what was recorded.
#include "platform/gl/gl_device.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "platform/gl/gl_internal.h"
#include "platform/window/loaded_libraries.h"

namespace qv::gfx {

namespace {

using namespace gl;

// Bounds SetStreamSource and the stream numbers CreateVertexDeclaration accepts, so
// SetupVertexInput can index streams_ by an attribute's stream without checking again.
constexpr uint32_t kMaxStreams = 16;
// Registers hold four floats, so vc_ has 256 * 4 = 1024 entries and pc_ below has 224 * 4 = 896.
// Both constants also cap what UploadUniforms sends.
constexpr uint32_t kVertexRegisters = 256;
constexpr uint32_t kPixelRegisters = 224;
// Locations are kept as bits in 32-bit masks (wanted, enabled_attributes_), and SetupVertexInput
// switches arrays on or off for these sixteen.
constexpr uint32_t kAttributeLocations = 16;

// The enum values are used directly as indexes into render_states_ and sampler_states_, so
// SetRenderState and SetSamplerState check the range before storing.
uint32_t Rs(RenderState state) { return static_cast<uint32_t>(state); }
uint32_t Ss(SamplerState state) { return static_cast<uint32_t>(state); }

// Some render and sampler states carry a float's bit pattern in their 32-bit value. Infinities and
// NaN become 0, so a bad value cannot spread through the clamps and the depth offset computed from
// it.
float BitsToFloat(uint32_t bits) {
  float f = std::bit_cast<float>(bits);
  return std::isfinite(f) ? f : 0.0f;
}

// Splits a packed colour, alpha in the top byte, into red, green, blue, alpha order as GL takes
// it. 0x80FF4000 gives 1.0, 0.251, 0.0 and 0.502.
void ArgbToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// The default covers kCmpAlways as well as values outside the enumeration, such as 0, so an
// unknown comparison passes everything rather than failing.
GLenum CompareGl(uint32_t f) {
  switch (f) {
    case kCmpNever:
      return GL_NEVER;
    case kCmpLess:
      return GL_LESS;
    case kCmpEqual:
      return GL_EQUAL;
    case kCmpLessEqual:
      return GL_LEQUAL;
    case kCmpGreater:
      return GL_GREATER;
    case kCmpNotEqual:
      return GL_NOTEQUAL;
    case kCmpGreaterEqual:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// The names cross over: the saturating operations map to plain GL_INCR and GL_DECR, which clamp at
// the ends, while the plain ones map to the _WRAP forms. The default covers kStencilKeep and
// unknown values.
GLenum StencilOpGl(uint32_t op) {
  switch (op) {
    case kStencilZero:
      return GL_ZERO;
    case kStencilReplace:
      return GL_REPLACE;
    case kStencilIncrSat:
      return GL_INCR;
    case kStencilDecrSat:
      return GL_DECR;
    case kStencilInvert:
      return GL_INVERT;
    case kStencilIncr:
      return GL_INCR_WRAP;
    case kStencilDecr:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

// kBlendOne has no case of its own and falls to the default together with unknown values.
GLenum BlendFactorGl(uint32_t f) {
  switch (f) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendSrcColor:
      return GL_SRC_COLOR;
    case kBlendInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha:
      return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor:
      return GL_DST_COLOR;
    case kBlendInvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

// The default serves kBlendOpAdd and any value not listed.
GLenum BlendOpGl(uint32_t op) {
  switch (op) {
    case kBlendOpSubtract:
      return GL_FUNC_SUBTRACT;
    case kBlendOpRevSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case kBlendOpMin:
      return GL_MIN;
    case kBlendOpMax:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// The GL mode and the vertices of a draw; false for an unknown type.
bool PrimitiveVertices(PrimitiveType type, uint32_t count, GLenum* mode, uint32_t* vertices) {
  // Ten triangles need 30 vertices as a list but 12 as a strip or fan. For a count of zero, strips
  // and fans still yield 2 and a line strip 1, which is why both draw calls return early when
  // there are no primitives.
  switch (type) {
    case PrimitiveType::kPointList:
      *mode = GL_POINTS;
      *vertices = count;
      return true;
    case PrimitiveType::kLineList:
      *mode = GL_LINES;
      *vertices = count * 2;
      return true;
    case PrimitiveType::kLineStrip:
      *mode = GL_LINE_STRIP;
      *vertices = count + 1;
      return true;
    case PrimitiveType::kTriangleList:
      *mode = GL_TRIANGLES;
      *vertices = count * 3;
      return true;
    case PrimitiveType::kTriangleStrip:
      *mode = GL_TRIANGLE_STRIP;
      *vertices = count + 2;
      return true;
    case PrimitiveType::kTriangleFan:
      *mode = GL_TRIANGLE_FAN;
      *vertices = count + 2;
      return true;
  }
  // Reached when the caller passes a value outside the enumeration; mode and vertices are then
  // left as they were.
  return false;
}

// Fixed-function state as GL holds it; the device compares what a call
// needs with what it last gave GL and changes only the differences.
struct GlState {
  // A field added here must also be filled in StateForDraw and compared in ApplyState. Otherwise
  // applied_ would claim GL holds a value it was not given.
  bool depth_test = false, depth_write = true;
  GLenum depth_func = GL_LESS;
  bool cull = false;
  GLenum cull_face = GL_BACK;
  GLenum polygon_mode = GL_FILL;
  bool offset = false;
  // Factor is the slope-scaled part and units the constant part, in the order glPolygonOffset
  // takes them.
  float offset_factor = 0, offset_units = 0;
  bool scissor = false;
  // Left, top row, width and height of the rectangle; the viewport below uses the same order.
  std::array<GLint, 4> scissor_rect{};
  bool blend = false;
  GLenum src_rgb = GL_ONE, dst_rgb = GL_ZERO, src_alpha = GL_ONE, dst_alpha = GL_ZERO;
  GLenum op_rgb = GL_FUNC_ADD, op_alpha = GL_FUNC_ADD;
  std::array<bool, 4> color_mask{true, true, true, true};
  bool stencil = false;
  GLenum stencil_func = GL_ALWAYS;
  GLint stencil_ref = 0;
  GLuint stencil_mask = 0xFF, stencil_write_mask = 0xFF;
  GLenum stencil_fail = GL_KEEP, stencil_zfail = GL_KEEP, stencil_pass = GL_KEEP;
  std::array<GLint, 4> viewport{};
  std::array<float, 2> depth_range{0, 1};
};

void Toggle(GLenum cap, bool on) {
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

// Callers' settings live in one group of members and GL's present state in another, and the
// Prepare, Bind and Apply steps carry the first over to the second. Bound objects are held by
// reference count. GL work must happen on the thread that owns the context, which the calls that
// use GL check through OnContextThread.
class GlDeviceImpl final : public GlDevice {
 public:
  GlDeviceImpl(SDL_Window* window, SDL_GLContext context, const PresentParameters& params,
               bool use_clip_control);
  ~GlDeviceImpl() override;

  // The stored result is returned by the next Present, which puts kOk back, so one injection
  // affects one frame.
  void InjectPresentResult(GfxResult r) override { present_result_ = r; }
  // Unlike the injected present result this one stays: TestCooperativeLevel reports it until it is
  // set again or Reset puts kOk back.
  void SetCooperativeLevel(GfxResult r) override { cooperative_ = r; }
  GfxResult ReadWindowPixels(std::vector<uint32_t>* argb, uint32_t* width, uint32_t* height) override;

  GfxResult GetDeviceCaps(DeviceCaps* out) override;
  GfxResult TestCooperativeLevel() override { return cooperative_; }
  GfxResult Reset(const PresentParameters& params) override;
  // GL has no scene bracket, so both calls succeed without doing or checking anything.
  GfxResult BeginScene() override { return GfxResult::kOk; }
  GfxResult EndScene() override { return GfxResult::kOk; }
  GfxResult Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) override;
  GfxResult Present() override;
  GfxResult GetBackBuffer(Surface** out) override;
  GfxResult GetRenderTarget(uint32_t index, Surface** out) override;
  GfxResult GetDepthStencilSurface(Surface** out) override;
  GfxResult SetRenderTarget(uint32_t index, Surface* surface) override;
  GfxResult SetDepthStencilSurface(Surface* surface) override;
  GfxResult StretchRect(Surface* source, Surface* dest, TextureFilter filter) override;
  GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          PixelFormat format, MemoryPool pool, Texture** out) override;
  GfxResult CreateVertexBuffer(uint32_t size, uint32_t usage, MemoryPool pool, VertexBuffer** out) override;
  GfxResult CreateIndexBuffer(uint32_t size, uint32_t usage, IndexFormat format, MemoryPool pool,
                              IndexBuffer** out) override;
  GfxResult CreateVertexShader(const void* code, size_t size, VertexShader** out) override;
  GfxResult CreatePixelShader(const void* code, size_t size, PixelShader** out) override;
  GfxResult CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) override;
  GfxResult SetRenderState(RenderState state, uint32_t value) override;
  GfxResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
  GfxResult SetTexture(uint32_t sampler, Texture* texture) override;
  GfxResult SetViewport(const Viewport& viewport) override;
  GfxResult GetRenderState(RenderState state, uint32_t* value) override {
    // Reads the recorded value, not GL's, so it reflects a SetRenderState at once, even before a
    // draw has applied it.
    const auto i = static_cast<uint32_t>(state);
    if (value == nullptr || i >= kRenderStateCount) return GfxResult::kInvalidCall;
    *value = render_states_[i];
    return GfxResult::kOk;
  }
  GfxResult GetViewport(Viewport* out) override {
    if (out == nullptr) return GfxResult::kInvalidCall;
    *out = viewport_;
    return GfxResult::kOk;
  }
  GfxResult SetTransform(uint32_t, const float*) override { return GfxResult::kOk; }  // no fixed function
  GfxResult SetVertexShader(VertexShader* shader) override;
  GfxResult SetPixelShader(PixelShader* shader) override;
  GfxResult SetVertexDeclaration(VertexDeclaration* declaration) override;
  GfxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  GfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  GfxResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  GfxResult SetIndices(IndexBuffer* buffer) override;
  GfxResult DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) override;
  GfxResult DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t min_index,
                                 uint32_t vertex_count, uint32_t start_index,
                                 uint32_t primitive_count) override;
  GfxResult ReadPixels(Surface* surface, std::vector<uint32_t>* argb, uint32_t* width,
                       uint32_t* height) override;
  void AcquireContext() override;
  void ReleaseContext() override;

 private:
  // The buffer pointer owns a reference, taken and given back through Hold. Offset and stride are
  // in bytes.
  struct Stream {
    GlVertexBuffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
  };

  template <class T>
  static void Hold(T*& slot, T* object) {
    // The new object gains its reference before the old one loses its own. Setting the object
    // already in the slot would otherwise drop the last reference and leave a dead pointer. Either
    // side may be null.
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
  }
  // Reads owner_ without the mutex. That is enough here because a thread's own id is put in and
  // taken out by that thread alone, so the answer cannot change under the caller.
  bool OnContextThread() const { return owner_.load() == std::this_thread::get_id(); }
  // Gives back every bound object's reference.
  void UnbindAll();
  // Split by role: InitGl and ResetStates set up, DrainDeletes cleans up, and the steps below are
  // run in order by PrepareDraw. Clear uses BindTarget, StateForDraw and ApplyState without the
  // rest.
  void InitGl();
  void ResetStates();
  void MakeBackBuffer();
  void DrainDeletes();
  GfxResult BindTarget();
  Program* UseProgram();
  bool SetupVertexInput(int64_t first_vertex, uint32_t vertex_count);
  void BindTextures();
  void ApplySampler(uint32_t unit);
  GlState StateForDraw() const;
  void ApplyState(const GlState& s);
  void UploadUniforms(Program* program);
  GfxResult PrepareDraw(int64_t first_vertex, uint32_t vertex_count);

  SDL_Window* window_;
  SDL_GLContext context_;
  // Handed to the textures, buffers and shaders made here. It holds the mutex-guarded lists of
  // dead GL names that DrainDeletes empties, and the flag that says whether the device still
  // exists.
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  // Holds sizes already resolved by SizedToWindow, so the back-buffer width and height are at
  // least 1 here.
  PresentParameters params_;

  // Capabilities, fixed at creation.
  bool clip_control_ = false;
  bool s3tc_ = false;
  bool mirror_once_ = false;
  float max_anisotropy_ = 0.0f;  // 0: no anisotropic filtering
  // This and the point sizes below are fallbacks, kept when the driver's answer in the constructor
  // makes no sense.
  uint32_t max_texture_size_ = 2048;
  float min_point_size_ = 1.0f, max_point_size_ = 64.0f;
  uint32_t max_targets_ = 1, vertex_texture_units_ = 0, pixel_texture_units_ = 1;

  // Guards handing the context from one thread to another. ReleaseContext signals context_free_
  // once owner_ is empty.
  std::mutex context_mutex_;
  std::condition_variable context_free_;
  // A default-constructed id means that no thread has the context current.
  std::atomic<std::thread::id> owner_;

  // What callers set.
  GlSurface* back_buffer_ = nullptr;
  // back_buffer_ keeps the reference the surface was made with, and the slots from here to
  // declaration_ add one of their own. The back buffer therefore has two while it is also the
  // render target.
  GlSurface* render_target_ = nullptr;
  GlSurface* depth_stencil_ = nullptr;
  // Entry i holds render target i + 1, because target 0 has its own member.
  std::array<GlSurface*, kMaxRenderTargets - 1> extra_targets_{};
  std::array<GlTexture*, kSamplerCount> textures_{};
  std::array<Stream, kMaxStreams> streams_{};
  GlIndexBuffer* indices_ = nullptr;
  GlVertexShader* vertex_shader_ = nullptr;
  GlPixelShader* pixel_shader_ = nullptr;
  GlVertexDeclaration* declaration_ = nullptr;
  std::array<uint32_t, kRenderStateCount> render_states_{};
  std::array<std::array<uint32_t, kSamplerStateCount>, kSamplerCount> sampler_states_{};
  // Set when a unit's recorded states change, cleared by ApplySampler. BindTextures skips the
  // sampler calls for units that are still clean.
  std::array<bool, kSamplerCount> sampler_dirty_{};
  Viewport viewport_;
  std::array<float, kVertexRegisters * 4> vc_{};
  std::array<float, kPixelRegisters * 4> pc_{};
  // Raised by each accepted constant write. A program remembers the number it last uploaded, so
  // several programs can share these registers and each catches up when it is next used.
  uint64_t vc_generation_ = 1, pc_generation_ = 1;
  GfxResult present_result_ = GfxResult::kOk;
  GfxResult cooperative_ = GfxResult::kOk;

  // What GL holds (context thread).
  GLuint vao_ = 0, draw_fbo_ = 0, read_fbo_ = 0, copy_fbo_ = 0;
  std::array<GLuint, kSamplerCount> samplers_{};
  // False once Present or StretchRect has bound another draw framebuffer. BindTarget then binds
  // draw_fbo_ again, while its attachments are still in place.
  bool draw_fbo_bound_ = false;
  // These are storage ids, not GL texture names, which GL may hand out again. Zero stands for
  // nothing attached or not known.
  uint64_t attached_color_ = 0, attached_depth_ = 0;
  uint32_t attached_color_level_ = 0;
  std::array<uint64_t, kMaxRenderTargets - 1> attached_extra_{};
  std::array<uint32_t, kMaxRenderTargets - 1> attached_extra_level_{};
  // Result of the last completeness check, reused while the attachments stay the same so that not
  // every draw has to ask GL.
  bool target_complete_ = false;
  GlState applied_;
  // False until the first ApplyState, which then sends the whole state whatever applied_ holds.
  bool applied_valid_ = false;
  std::array<GLuint, kSamplerCount> bound_textures_{};
  GLuint current_program_ = 0;
  // Bit n is set while the attribute array at location n is enabled in vao_.
  uint32_t enabled_attributes_ = 0;
  // Keyed by vertex shader id and pixel shader id. Failed links are kept too, marked as failed.
  // Being a map, it leaves pointers to its entries valid while others are added, which
  // UseProgram's result relies on.
  std::map<std::pair<uint64_t, uint64_t>, Program> programs_;
};

// Put into bound_textures_ when the real binding is uncertain. It matches neither 0 nor a
// texture's name in practice, so the next BindTextures binds the unit afresh.
constexpr GLuint kUnknownBinding = ~0u;

// Present parameters with no back-buffer size take the window's.
PresentParameters SizedToWindow(SDL_Window* window, PresentParameters params) {
  // One missing dimension replaces both: 800 x 0 on a 1280 x 720 window becomes 1280 x 720. A
  // window reporting zero is raised to 1, since a texture of that size has to be made.
  if (params.back_buffer_width == 0 || params.back_buffer_height == 0) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    params.back_buffer_width = static_cast<uint32_t>(std::max(w, 1));
    params.back_buffer_height = static_cast<uint32_t>(std::max(h, 1));
  }
  return params;
}

GlDeviceImpl::GlDeviceImpl(SDL_Window* window, SDL_GLContext context, const PresentParameters& params,
                           bool use_clip_control)
    : window_(window), context_(context), params_(SizedToWindow(window, params)) {
  // The creating thread starts out as owner and must call ReleaseContext before another can get
  // past AcquireContext.
  owner_ = std::this_thread::get_id();  // SDL made the new context current here
  // epoxy reports the version as ten times major plus minor, so 45 means 4.5, the release that
  // took in clip control. Older contexts need the extension.
  clip_control_ =
      use_clip_control && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
  s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  mirror_once_ = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                 epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
    // Queried just when an extension offers it. Otherwise the member stays 0 and ApplySampler
    // leaves anisotropy alone.
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_anisotropy_);
  }
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (max_size > 0) max_texture_size_ = static_cast<uint32_t>(max_size);
  GLfloat point_range[2] = {0.0f, 0.0f};
  glGetFloatv(GL_POINT_SIZE_RANGE, point_range);
  // The range is taken if it starts above zero and does not run backwards; otherwise 1 to 64
  // stays. UploadUniforms clamps to these limits, and std::clamp needs the lower one not to exceed
  // the upper.
  if (point_range[0] > 0.0f && point_range[1] >= point_range[0]) {
    min_point_size_ = point_range[0];
    max_point_size_ = point_range[1];
  }
  // The starting values are what is used if a query leaves its variable untouched.
  GLint draw_buffers = 1, attachments = 1, vertex_units = 0, pixel_units = 1;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &draw_buffers);
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
  glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertex_units);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &pixel_units);
  // Programs see as many units as the device declares for them.
  max_targets_ =
      static_cast<uint32_t>(std::clamp<GLint>(std::min(draw_buffers, attachments), 1, kMaxRenderTargets));
  vertex_texture_units_ = static_cast<uint32_t>(std::clamp<GLint>(vertex_units, 0, kVertexSamplerCount));
  pixel_texture_units_ = static_cast<uint32_t>(std::clamp<GLint>(pixel_units, 1, 8));  // s0 .. s7
  // The order matters. ResetStates takes the viewport from params_ and marks the samplers InitGl
  // made as dirty, and the render target slot needs the back buffer to exist.
  InitGl();
  MakeBackBuffer();
  Hold(render_target_, back_buffer_);
  ResetStates();
}

GlDeviceImpl::~GlDeviceImpl() {
  // The context's objects go with it; only the references are given back.
  UnbindAll();
  // Gives back the device's own reference; the one in the render target slot went with UnbindAll.
  // A caller still holding the surface keeps it alive past the device.
  if (back_buffer_) back_buffer_->Release();
  {
    // Comes after the releases above, because objects that die there may still add to the lists.
    // The names can simply be forgotten, as deleting the context frees what they stood for, and
    // alive is changed under the same mutex that guards the lists.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->alive = false;
    shared_->dead_textures.clear();
    shared_->dead_buffers.clear();
    shared_->dead_shaders.clear();
    shared_->dead_shader_ids.clear();
  }
  SDL_GL_DeleteContext(context_);
}

// The cast nulls let Hold deduce its type. back_buffer_ is deliberately not included, because its
// reference belongs to the device and is released separately by Reset and the destructor.
void GlDeviceImpl::UnbindAll() {
  Hold(render_target_, static_cast<GlSurface*>(nullptr));
  Hold(depth_stencil_, static_cast<GlSurface*>(nullptr));
  for (auto*& t : extra_targets_) Hold(t, static_cast<GlSurface*>(nullptr));
  for (auto*& t : textures_) Hold(t, static_cast<GlTexture*>(nullptr));
  for (auto& s : streams_) {
    Hold(s.buffer, static_cast<GlVertexBuffer*>(nullptr));
    s.offset = s.stride = 0;
  }
  Hold(indices_, static_cast<GlIndexBuffer*>(nullptr));
  Hold(vertex_shader_, static_cast<GlVertexShader*>(nullptr));
  Hold(pixel_shader_, static_cast<GlPixelShader*>(nullptr));
  Hold(declaration_, static_cast<GlVertexDeclaration*>(nullptr));
}

void GlDeviceImpl::InitGl() {
  // Makes GL clip depth to 0..1 instead of its usual -1..1. LinkProgram is given the same flag, so
  // the programs and this setting have to agree.
  if (clip_control_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glGenVertexArrays(1, &vao_);
  // A core context cannot draw without a vertex array object. This one stays bound for the
  // device's life and stores the attribute arrays and the index buffer binding.
  glBindVertexArray(vao_);
  glGenFramebuffers(1, &draw_fbo_);
  glGenFramebuffers(1, &read_fbo_);
  glGenFramebuffers(1, &copy_fbo_);
  glGenSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
  // Sampler objects override the filter and wrap settings stored in textures. Sampler u stays on
  // unit u, so later changes go to the object without binding anything.
  for (uint32_t u = 0; u < kSamplerCount; ++u) glBindSampler(u, samplers_[u]);
  // Rows in client memory are tightly packed. GL's default alignment of 4 would expect a padding
  // byte after a row of three one-byte texels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Programs may size their points; the device's main starts them at 1.
  glEnable(GL_PROGRAM_POINT_SIZE);
}

// The states a freshly made or reset device starts from.
void GlDeviceImpl::ResetStates() {
  // States not named below start at zero, which leaves blending, alpha test, stencil and scissor
  // switched off.
  render_states_.fill(0);
  // Writes the record directly. GL learns of the new values at the next Clear or draw, when
  // ApplyState compares them with applied_.
  auto set = [&](RenderState s, uint32_t v) { render_states_[Rs(s)] = v; };
  set(RenderState::kZEnable, 0);  // no automatic depth buffer
  set(RenderState::kFillMode, kFillSolid);
  set(RenderState::kZWriteEnable, 1);
  set(RenderState::kSrcBlend, kBlendOne);
  set(RenderState::kDestBlend, kBlendZero);
  set(RenderState::kCullMode, kCullCounterClockwise);
  set(RenderState::kZFunc, kCmpLessEqual);
  set(RenderState::kAlphaFunc, kCmpAlways);
  set(RenderState::kStencilFail, kStencilKeep);
  set(RenderState::kStencilZFail, kStencilKeep);
  set(RenderState::kStencilPass, kStencilKeep);
  set(RenderState::kStencilFunc, kCmpAlways);
  set(RenderState::kStencilMask, 0xFFFFFFFFu);
  set(RenderState::kStencilWriteMask, 0xFFFFFFFFu);
  set(RenderState::kColorWriteEnable, 0xF);
  set(RenderState::kBlendOp, kBlendOpAdd);
  set(RenderState::kSrcBlendAlpha, kBlendOne);
  set(RenderState::kDestBlendAlpha, kBlendZero);
  set(RenderState::kBlendOpAlpha, kBlendOpAdd);
  set(RenderState::kPointSizeMin, std::bit_cast<uint32_t>(1.0f));
  set(RenderState::kPointSizeMax, std::bit_cast<uint32_t>(64.0f));
  // All units get the same start: wrapped addresses, point filtering and no mipmaps.
  for (auto& s : sampler_states_) {
    s.fill(0);
    s[Ss(SamplerState::kAddressU)] = s[Ss(SamplerState::kAddressV)] = s[Ss(SamplerState::kAddressW)] =
        kAddressWrap;
    s[Ss(SamplerState::kMagFilter)] = s[Ss(SamplerState::kMinFilter)] = kFilterPoint;
    s[Ss(SamplerState::kMipFilter)] = kFilterNone;
    s[Ss(SamplerState::kMaxAnisotropy)] = 1;
  }
  // The states were overwritten without comparing, so each sampler has to be sent to GL again.
  sampler_dirty_.fill(true);
  // Covers the whole back buffer, which is the render target whenever this runs.
  viewport_ = Viewport{0, 0, params_.back_buffer_width, params_.back_buffer_height, 0.0f, 1.0f};
}

void GlDeviceImpl::MakeBackBuffer() {
  // Drawing goes to a texture of one level rather than to the window, and Present copies it
  // across. The caller must have released an earlier back buffer, since the pointer is simply
  // overwritten.
  auto storage =
      std::make_shared<TextureStorage>(shared_, params_.back_buffer_width, params_.back_buffer_height, 1,
                                       kUsageRenderTarget, PixelFormat::kX8R8G8B8, MemoryPool::kDefault);
  back_buffer_ = new GlSurface(std::move(storage), 0);
}

// SDL keeps per-thread data for threads that make a context current, and
// frees it only for threads it started itself.
void FreeSdlThreadDataAtThreadExit() {
  // A thread_local object is destroyed when its thread ends, so its destructor runs the SDL
  // cleanup at just that moment.
  struct Cleanup {
    ~Cleanup() { SDL_TLSCleanup(); }
  };
  // Constructed the first time a thread passes here. Later calls on the same thread find it in
  // place, so the cleanup runs once per thread.
  thread_local Cleanup cleanup;
  (void)cleanup;
}

void GlDeviceImpl::AcquireContext() {
  std::unique_lock<std::mutex> lock(context_mutex_);
  const auto me = std::this_thread::get_id();
  // Acquiring twice on one thread returns at once instead of waiting for itself. Calls are not
  // counted, so a single ReleaseContext gives the context up.
  if (owner_.load() == me) return;
  FreeSdlThreadDataAtThreadExit();
  // Blocks until the owner lets go, and the mutex is released while waiting. The predicate is
  // tested again after each wake-up, so of several woken threads one gets the context and the
  // others go on waiting.
  context_free_.wait(lock, [&] { return owner_.load() == std::thread::id(); });
  SDL_GL_MakeCurrent(window_, context_);
  owner_ = me;
}

void GlDeviceImpl::ReleaseContext() {
  std::lock_guard<std::mutex> lock(context_mutex_);
  // A thread that does not own the context changes nothing, so a stray release cannot take it from
  // its owner.
  if (owner_.load() != std::this_thread::get_id()) return;
  // The context must stop being current here before owner_ is cleared, because GL does not let one
  // context be current on two threads at once.
  SDL_GL_MakeCurrent(window_, nullptr);
  owner_ = std::thread::id();
  context_free_.notify_all();
}

void GlDeviceImpl::DrainDeletes() {
  std::vector<GLuint> textures, buffers, shaders;
  std::vector<uint64_t> shader_ids;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // The lists are swapped out under the lock and the GL calls made after it, so threads that are
    // dropping objects do not wait for the driver.
    textures.swap(shared_->dead_textures);
    buffers.swap(shared_->dead_buffers);
    shaders.swap(shared_->dead_shaders);
    shader_ids.swap(shared_->dead_shader_ids);
  }
  if (!textures.empty()) {
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    // Names are reused: forget every binding that may have named them.
    attached_color_ = attached_depth_ = 0;
    attached_extra_.fill(0);
    bound_textures_.fill(kUnknownBinding);
  }
  if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  for (GLuint s : shaders) glDeleteShader(s);
  // A linked program is useless once either of its shaders has died. Every entry with that id in
  // either half of the key goes, since one shader may be paired with many.
  for (uint64_t id : shader_ids) {
    for (auto it = programs_.begin(); it != programs_.end();) {
      if (it->first.first != id && it->first.second != id) {
        ++it;
        continue;
      }
      // Failed entries have no GL program to delete, but they leave the map as well.
      if (it->second.name != 0) {
        glDeleteProgram(it->second.name);
        // GL may give the same name to a later program. Forgetting it here makes UseProgram call
        // glUseProgram instead of taking the new program for the current one.
        if (current_program_ == it->second.name) current_program_ = 0;
      }
      it = programs_.erase(it);
    }
  }
}

GfxResult GlDeviceImpl::BindTarget() {
  // Guarantees a render target to the code that runs after success, such as StateForDraw, which
  // reads its size without checking.
  if (render_target_ == nullptr) return GfxResult::kInvalidCall;
  TextureStorage* color = render_target_->storage();
  TextureStorage* depth = depth_stencil_ ? depth_stencil_->storage() : nullptr;
  // Prepare yields the GL texture name to attach, and 0 is treated as having no memory for it. It
  // runs on every call, even when the attachments turn out to be unchanged.
  GLuint color_name = color->Prepare();
  GLuint depth_name = depth ? depth->Prepare() : 0;
  if (color_name == 0 || (depth && depth_name == 0)) return GfxResult::kOutOfVideoMemory;
  if (!draw_fbo_bound_) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
    draw_fbo_bound_ = true;
  }
  bool changed = false;
  // The level counts as well as the storage: moving from level 0 to level 1 of one texture must
  // attach again.
  if (attached_color_ != color->id || attached_color_level_ != render_target_->level()) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_name,
                           static_cast<GLint>(render_target_->level()));
    attached_color_ = color->id;
    attached_color_level_ = render_target_->level();
    changed = true;
  }
  GLsizei buffers = 1;
  for (uint32_t i = 0; i < extra_targets_.size(); ++i) {
    GlSurface* extra = extra_targets_[i];
    GLuint name = 0;
    if (extra != nullptr) {
      name = extra->storage()->Prepare();
      if (name == 0) return GfxResult::kOutOfVideoMemory;
      // Extra target i is output i + 1, so the number of outputs is i + 2. With just entry 1 set,
      // buffers is 3 and the list reads attachment 0, none, attachment 2.
      buffers = static_cast<GLsizei>(i + 2);
    }
    const uint64_t id = extra ? extra->storage()->id : 0;
    const uint32_t level = extra ? extra->level() : 0;
    // An empty slot compares as id 0 and level 0. Clearing a target therefore differs from what
    // was attached, and name 0 detaches it.
    if (attached_extra_[i] != id || attached_extra_level_[i] != level) {
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + i, GL_TEXTURE_2D, name,
                             static_cast<GLint>(level));
      attached_extra_[i] = id;
      attached_extra_level_[i] = level;
      changed = true;
    }
  }
  if (changed) {
    // Outputs past the last bound target go nowhere; a gap draws nothing.
    GLenum list[kMaxRenderTargets];
    for (GLsizei i = 0; i < static_cast<GLsizei>(kMaxRenderTargets); ++i) {
      list[i] = i == 0 || (i < buffers && extra_targets_[static_cast<size_t>(i) - 1] != nullptr)
                    ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i)
                    : GL_NONE;
    }
    glDrawBuffers(buffers, list);
  }
  const uint64_t depth_id = depth ? depth->id : 0;
  if (attached_depth_ != depth_id || changed) {
    // Both depth and stencil are detached first. Otherwise going from a combined format to a
    // depth-only one would leave the old texture as the stencil attachment.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (depth) {
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER,
                             depth->info().depth_stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                             GL_TEXTURE_2D, depth_name, static_cast<GLint>(depth_stencil_->level()));
    }
    attached_depth_ = depth_id;
    changed = true;
  }
  if (changed) {
    // Checked once per change, because the check can make the driver validate the whole
    // framebuffer.
    target_complete_ = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  return target_complete_ ? GfxResult::kOk : GfxResult::kInvalidCall;
}

Program* GlDeviceImpl::UseProgram() {
  // Both shaders must be set; PrepareDraw sees to that before calling.
  const auto key = std::make_pair(vertex_shader_->code.id, pixel_shader_->code.id);
  auto it = programs_.find(key);
  if (it == programs_.end()) {
    // Shaders are compiled and linked at the first draw that pairs them, not when created. That
    // draw runs on the context thread, whereas creation does not check the thread.
    GLuint vs = vertex_shader_->code.Compile();
    GLuint ps = pixel_shader_->code.Compile();
    Program program;
    if (vs != 0 && ps != 0) {
      program = LinkProgram(vs, ps, clip_control_);
      if (program.name != 0) current_program_ = program.name;  // linking left it in use
    }
    // The failure is stored with the entry, so a broken pair costs one attempt and later draws
    // with it are turned down at once.
    program.failed = program.name == 0;
    it = programs_.emplace(key, program).first;
  }
  Program* program = &it->second;
  if (program->failed) return nullptr;
  if (current_program_ != program->name) {
    glUseProgram(program->name);
    current_program_ = program->name;
  }
  return program;
}

// Points the attributes of the current declaration at their streams. Returning false part way is
// harmless to the record: enabled_attributes_ changes at the end, together with the arrays.
bool GlDeviceImpl::SetupVertexInput(int64_t first_vertex, uint32_t vertex_count) {
  uint32_t wanted = 0;
  for (const GlVertexAttribute& a : declaration_->attributes()) {
    const Stream& s = streams_[a.stream];
    if (s.buffer == nullptr) return false;
    // Every vertex the draw reads must lie inside the buffer.
    const int64_t end = static_cast<int64_t>(s.offset) +
                        (first_vertex + vertex_count - 1) * static_cast<int64_t>(s.stride) + a.offset +
                        a.bytes;
    // first_vertex can be negative when an indexed draw has a negative base vertex.
    if (first_vertex < 0 || end > static_cast<int64_t>(s.buffer->GetSize())) return false;
    GLuint name = s.buffer->storage().Prepare();
    if (name == 0) return false;
    // glVertexAttribPointer remembers the buffer bound at the time of the call, so the bind has to
    // come first for each attribute.
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glVertexAttribPointer(a.location, a.size, a.type, a.normalized, static_cast<GLsizei>(s.stride),
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(s.offset) + a.offset));
    wanted |= 1u << a.location;
  }
  for (uint32_t location = 0; location < kAttributeLocations; ++location) {
    const uint32_t bit = 1u << location;
    // Touches just the arrays whose state differs. Switching off leftovers matters: an array from
    // an earlier declaration would still be read from its old buffer.
    if ((wanted & bit) == (enabled_attributes_ & bit)) continue;
    if (wanted & bit) {
      glEnableVertexAttribArray(location);
    } else {
      glDisableVertexAttribArray(location);
    }
  }
  enabled_attributes_ = wanted;
  return true;
}

// Translates one unit's recorded states into its sampler object. The object is already bound to
// the unit, so neither the active unit nor the texture matters.
void GlDeviceImpl::ApplySampler(uint32_t unit) {
  const auto& st = sampler_states_[unit];
  const GLuint s = samplers_[unit];
  auto address = [&](uint32_t mode) -> GLint {
    switch (mode) {
      case kAddressMirror:
        return GL_MIRRORED_REPEAT;
      case kAddressClamp:
        return GL_CLAMP_TO_EDGE;
      case kAddressBorder:
        return GL_CLAMP_TO_BORDER;
      case kAddressMirrorOnce:
        // Without support for mirroring once, clamping to the edge stands in. It gives the same
        // result for coordinates from 0 to 1 and differs on the negative side.
        return mirror_once_ ? GL_MIRROR_CLAMP_TO_EDGE : GL_CLAMP_TO_EDGE;
      default:
        return GL_REPEAT;
    }
  };
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, address(st[Ss(SamplerState::kAddressU)]));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, address(st[Ss(SamplerState::kAddressV)]));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, address(st[Ss(SamplerState::kAddressW)]));
  float border[4];
  ArgbToFloats(st[Ss(SamplerState::kBorderColor)], border);
  glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
  const uint32_t mag = st[Ss(SamplerState::kMagFilter)];
  const uint32_t min = st[Ss(SamplerState::kMinFilter)];
  const uint32_t mip = st[Ss(SamplerState::kMipFilter)];
  // Any value from kFilterLinear up counts as linear, since GL expresses anisotropy as a separate
  // limit and not as a filter.
  const bool mag_linear = mag >= kFilterLinear, min_linear = min >= kFilterLinear;
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
  GLint min_filter;
  // GL packs the minifying and mipmap filters into one value. Without a mip filter the plain forms
  // are used, and the smaller levels are not sampled at all.
  if (mip == kFilterNone) {
    min_filter = min_linear ? GL_LINEAR : GL_NEAREST;
  } else if (mip == kFilterPoint) {
    min_filter = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else {
    min_filter = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min_filter);
  glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, BitsToFloat(st[Ss(SamplerState::kMipLodBias)]));
  if (max_anisotropy_ >= 1.0f) {
    // The anisotropy limit counts only when a filter asks for it.
    float anisotropy = 1.0f;
    // With a driver limit of 8, a request for 16 gives 8 and a request for 0 gives 1. When neither
    // filter is anisotropic the limit goes back to 1, which turns the feature off.
    if (mag == kFilterAnisotropic || min == kFilterAnisotropic) {
      anisotropy =
          std::clamp(static_cast<float>(st[Ss(SamplerState::kMaxAnisotropy)]), 1.0f, max_anisotropy_);
    }
    glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
  }
  sampler_dirty_[unit] = false;
}

void GlDeviceImpl::BindTextures() {
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    // Prepare runs for every bound texture on each draw, not just for new ones. An empty unit gets
    // name 0, which unbinds whatever was there.
    GLuint name = textures_[unit] ? textures_[unit]->storage()->Prepare() : 0;
    if (bound_textures_[unit] != name) {
      // glBindTexture acts on the active unit, so the unit must be chosen first.
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, name);
      bound_textures_[unit] = name;
    }
    if (sampler_dirty_[unit]) ApplySampler(unit);
  }
}

// Works out the complete state from the record without calling GL, so Clear can alter the copy
// before applying it. BindTarget must have succeeded first, because the render target is read
// here.
GlState GlDeviceImpl::StateForDraw() const {
  auto rs = [&](RenderState s) { return render_states_[Rs(s)]; };
  GlState s;
  s.depth_test = rs(RenderState::kZEnable) != 0;
  s.depth_write = rs(RenderState::kZWriteEnable) != 0;
  s.depth_func = CompareGl(rs(RenderState::kZFunc));
  // Clockwise on screen is GL's front face here (see the header), so the
  // culled winding names the face directly.
  switch (rs(RenderState::kCullMode)) {
    case kCullClockwise:
      s.cull = true;
      s.cull_face = GL_FRONT;
      break;
    case kCullCounterClockwise:
      s.cull = true;
      s.cull_face = GL_BACK;
      break;
    default:
      s.cull = false;
      break;
  }
  switch (rs(RenderState::kFillMode)) {
    case kFillPoint:
      s.polygon_mode = GL_POINT;
      break;
    case kFillWireframe:
      s.polygon_mode = GL_LINE;
      break;
    default:
      s.polygon_mode = GL_FILL;
      break;
  }
  // The bias is in depth units; GL counts in steps of the depth format.
  const float bias = BitsToFloat(rs(RenderState::kDepthBias));
  const float slope = BitsToFloat(rs(RenderState::kSlopeScaleDepthBias));
  // The scale is the largest value of the depth format: 65535 for 16 bits, 16777215 for 24. A bias
  // of 0.0001 becomes about 6.55 units on kD16 and about 1678 otherwise.
  const bool d16 = depth_stencil_ && depth_stencil_->storage()->format() == PixelFormat::kD16;
  s.offset = bias != 0.0f || slope != 0.0f;
  s.offset_factor = slope;
  s.offset_units = bias * (d16 ? 65535.0f : 16777215.0f);
  // No scissor rectangle can be set: it is the whole target.
  s.scissor = rs(RenderState::kScissorTestEnable) != 0;
  const SurfaceDesc target = render_target_->GetDesc();
  s.scissor_rect = {0, 0, static_cast<GLint>(target.width), static_cast<GLint>(target.height)};
  s.blend = rs(RenderState::kAlphaBlendEnable) != 0;
  s.src_rgb = BlendFactorGl(rs(RenderState::kSrcBlend));
  s.dst_rgb = BlendFactorGl(rs(RenderState::kDestBlend));
  s.op_rgb = BlendOpGl(rs(RenderState::kBlendOp));
  // When alpha has no settings of its own it must follow the colour settings, as
  // glBlendFuncSeparate and glBlendEquationSeparate always take both.
  if (rs(RenderState::kSeparateAlphaBlendEnable) != 0) {
    s.src_alpha = BlendFactorGl(rs(RenderState::kSrcBlendAlpha));
    s.dst_alpha = BlendFactorGl(rs(RenderState::kDestBlendAlpha));
    s.op_alpha = BlendOpGl(rs(RenderState::kBlendOpAlpha));
  } else {
    s.src_alpha = s.src_rgb;
    s.dst_alpha = s.dst_rgb;
    s.op_alpha = s.op_rgb;
  }
  const uint32_t mask = rs(RenderState::kColorWriteEnable);
  // Bits 1, 2, 4 and 8 switch red, green, blue and alpha in that order. A mask of 0x7 writes
  // colour and leaves alpha as it was.
  s.color_mask = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
  s.stencil = rs(RenderState::kStencilEnable) != 0;
  s.stencil_func = CompareGl(rs(RenderState::kStencilFunc));
  // Stencil values are cut to eight bits, so the default mask of 0xFFFFFFFF becomes 0xFF, the same
  // value Clear uses.
  s.stencil_ref = static_cast<GLint>(rs(RenderState::kStencilRef) & 0xFF);
  s.stencil_mask = rs(RenderState::kStencilMask) & 0xFF;
  s.stencil_write_mask = rs(RenderState::kStencilWriteMask) & 0xFF;
  s.stencil_fail = StencilOpGl(rs(RenderState::kStencilFail));
  s.stencil_zfail = StencilOpGl(rs(RenderState::kStencilZFail));
  s.stencil_pass = StencilOpGl(rs(RenderState::kStencilPass));
  s.viewport = {static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
                static_cast<GLint>(viewport_.width), static_cast<GLint>(viewport_.height)};
  s.depth_range = {viewport_.min_z, viewport_.max_z};
  return s;
}

void GlDeviceImpl::ApplyState(const GlState& s) {
  // The first call cannot trust applied_, so it sends everything. After that, code that changes
  // one of these states outside this method must update applied_ too, as the blits do with the
  // scissor.
  const bool all = !applied_valid_;
  GlState& a = applied_;
  if (all || s.depth_test != a.depth_test) Toggle(GL_DEPTH_TEST, s.depth_test);
  if (all || s.depth_write != a.depth_write) glDepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
  if (all || s.depth_func != a.depth_func) glDepthFunc(s.depth_func);
  if (all || s.cull != a.cull) Toggle(GL_CULL_FACE, s.cull);
  if (all || s.cull_face != a.cull_face) glCullFace(s.cull_face);
  // Sent once, since nothing else here changes the winding; culling is steered through the face
  // instead.
  if (all) glFrontFace(GL_CCW);  // GL's counter-clockwise is clockwise in the stored picture
  if (all || s.polygon_mode != a.polygon_mode) glPolygonMode(GL_FRONT_AND_BACK, s.polygon_mode);
  // GL has one switch for each polygon mode. All three move together, so the bias keeps working
  // when the fill mode changes to lines or points.
  if (all || s.offset != a.offset) {
    Toggle(GL_POLYGON_OFFSET_FILL, s.offset);
    Toggle(GL_POLYGON_OFFSET_LINE, s.offset);
    Toggle(GL_POLYGON_OFFSET_POINT, s.offset);
  }
  if (all || s.offset_factor != a.offset_factor || s.offset_units != a.offset_units) {
    glPolygonOffset(s.offset_factor, s.offset_units);
  }
  if (all || s.scissor != a.scissor) Toggle(GL_SCISSOR_TEST, s.scissor);
  if (all || s.scissor_rect != a.scissor_rect) {
    glScissor(s.scissor_rect[0], s.scissor_rect[1], s.scissor_rect[2], s.scissor_rect[3]);
  }
  if (all || s.blend != a.blend) Toggle(GL_BLEND, s.blend);
  // One GL call sets all four factors, so a change in any of them sends the group. The stencil
  // calls below are grouped the same way.
  if (all || s.src_rgb != a.src_rgb || s.dst_rgb != a.dst_rgb || s.src_alpha != a.src_alpha ||
      s.dst_alpha != a.dst_alpha) {
    glBlendFuncSeparate(s.src_rgb, s.dst_rgb, s.src_alpha, s.dst_alpha);
  }
  if (all || s.op_rgb != a.op_rgb || s.op_alpha != a.op_alpha) {
    glBlendEquationSeparate(s.op_rgb, s.op_alpha);
  }
  if (all || s.color_mask != a.color_mask) {
    glColorMask(s.color_mask[0], s.color_mask[1], s.color_mask[2], s.color_mask[3]);
  }
  if (all || s.stencil != a.stencil) Toggle(GL_STENCIL_TEST, s.stencil);
  if (all || s.stencil_func != a.stencil_func || s.stencil_ref != a.stencil_ref ||
      s.stencil_mask != a.stencil_mask) {
    glStencilFunc(s.stencil_func, s.stencil_ref, s.stencil_mask);
  }
  if (all || s.stencil_write_mask != a.stencil_write_mask) glStencilMask(s.stencil_write_mask);
  if (all || s.stencil_fail != a.stencil_fail || s.stencil_zfail != a.stencil_zfail ||
      s.stencil_pass != a.stencil_pass) {
    glStencilOp(s.stencil_fail, s.stencil_zfail, s.stencil_pass);
  }
  // Rows count from the top in callers' viewports and in stored targets
  // alike, so the rectangle goes to GL as it is.
  if (all || s.viewport != a.viewport) glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  if (all || s.depth_range != a.depth_range) glDepthRange(s.depth_range[0], s.depth_range[1]);
  // Copied after all comparisons, because a still refers to the previous state while they run.
  applied_ = s;
  applied_valid_ = true;
}

// The program must be in use, because glUniform writes to the current one. A location below 0
// means the program has no such uniform, so that part is skipped.
void GlDeviceImpl::UploadUniforms(Program* p) {
  if (p->vc >= 0 && p->vc_generation != vc_generation_) {
    // Sends no more registers than the program declares, and no more than vc_ holds.
    glUniform4fv(p->vc, std::min<GLint>(p->vc_count, kVertexRegisters), vc_.data());
    p->vc_generation = vc_generation_;
  }
  if (p->pc >= 0 && p->pc_generation != pc_generation_) {
    glUniform4fv(p->pc, std::min<GLint>(p->pc_count, kPixelRegisters), pc_.data());
    p->pc_generation = pc_generation_;
  }
  if (p->point_size >= 0) {
    // GL cannot draw points outside its own range.
    const float low = std::clamp(BitsToFloat(render_states_[Rs(RenderState::kPointSizeMin)]), min_point_size_,
                                 max_point_size_);
    // The upper limit is clamped from low upwards. If the caller sets a minimum of 10 and a
    // maximum of 5, both become 10 and the range cannot turn inside out.
    const float high =
        std::clamp(BitsToFloat(render_states_[Rs(RenderState::kPointSizeMax)]), low, max_point_size_);
    if (low != p->point_size_value[0] || high != p->point_size_value[1]) {
      glUniform2f(p->point_size, low, high);
      p->point_size_value[0] = low;
      p->point_size_value[1] = high;
    }
  }
  if (p->alpha_test >= 0) {
    const bool on = render_states_[Rs(RenderState::kAlphaTestEnable)] != 0;
    // With the test off the recorded function is ignored, so changing it then causes no upload.
    // The reference is cut to eight bits to match an alpha of 0 to 255.
    const GLint test[2] = {on ? static_cast<GLint>(render_states_[Rs(RenderState::kAlphaFunc)]) : 8,
                           static_cast<GLint>(render_states_[Rs(RenderState::kAlphaRef)] & 0xFF)};
    if (test[0] != p->alpha_test_value[0] || test[1] != p->alpha_test_value[1]) {
      glUniform2iv(p->alpha_test, 1, test);
      p->alpha_test_value[0] = test[0];
      p->alpha_test_value[1] = test[1];
    }
  }
}

// Shared by both draws. The program has to be in use before UploadUniforms, and the target bound
// before StateForDraw. A step that fails ends the draw before the later ones run.
GfxResult GlDeviceImpl::PrepareDraw(int64_t first_vertex, uint32_t vertex_count) {
  if (vertex_shader_ == nullptr || pixel_shader_ == nullptr || declaration_ == nullptr) {
    return GfxResult::kInvalidCall;
  }
  GfxResult r = BindTarget();
  if (r != GfxResult::kOk) return r;
  Program* program = UseProgram();
  if (program == nullptr) return GfxResult::kInvalidCall;
  if (!SetupVertexInput(first_vertex, vertex_count)) return GfxResult::kInvalidCall;
  BindTextures();
  ApplyState(StateForDraw());
  UploadUniforms(program);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) {
  if (!OnContextThread()) return GfxResult::kInvalidCall;
  DrainDeletes();
  GLenum mode = 0;
  uint32_t vertices = 0;
  if (!PrimitiveVertices(type, primitive_count, &mode, &vertices)) return GfxResult::kInvalidCall;
  // Has to precede PrepareDraw, since a strip of zero primitives would still ask for two vertices.
  if (primitive_count == 0) return GfxResult::kOk;
  GfxResult r = PrepareDraw(start_vertex, vertices);
  if (r != GfxResult::kOk) return r;
  glDrawArrays(mode, static_cast<GLint>(start_vertex), static_cast<GLsizei>(vertices));
  return GfxResult::kOk;
}

// The unnamed parameters are the caller's minimum index and vertex count, which are ignored in
// favour of the range found in the index data.
GfxResult GlDeviceImpl::DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t, uint32_t,
                                             uint32_t start_index, uint32_t primitive_count) {
  if (!OnContextThread()) return GfxResult::kInvalidCall;
  DrainDeletes();
  GLenum mode = 0;
  uint32_t count = 0;
  if (!PrimitiveVertices(type, primitive_count, &mode, &count) || indices_ == nullptr) {
    return GfxResult::kInvalidCall;
  }
  if (primitive_count == 0) return GfxResult::kOk;
  // The vertices actually indexed, not the caller's hint, bound what the
  // draw reads.
  const uint32_t index_bytes = indices_->format() == IndexFormat::kIndex32 ? 4 : 2;
  uint32_t low = 0, high = 0;
  // Finds the lowest and highest index used. Indices 4, 5 and 6 with a base vertex of 100 make the
  // bounds check start at vertex 104 and cover 6 - 4 + 1 = 3 vertices.
  if (!indices_->storage().IndexRange(start_index * index_bytes, count, index_bytes, &low, &high)) {
    return GfxResult::kInvalidCall;
  }
  GfxResult r = PrepareDraw(static_cast<int64_t>(base_vertex) + low, high - low + 1);
  if (r != GfxResult::kOk) return r;
  GLuint name = indices_->storage().Prepare();
  if (name == 0) return GfxResult::kOutOfVideoMemory;
  // The binding is stored in the vertex array object, which is always vao_ here.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
  // GL adds base_vertex to each index itself, so the attribute pointers need no shift. The pointer
  // argument is a byte offset into the index buffer.
  glDrawElementsBaseVertex(
      mode, static_cast<GLsizei>(count), index_bytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
      reinterpret_cast<const void*>(static_cast<uintptr_t>(start_index) * index_bytes), base_vertex);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
  if (!OnContextThread()) return GfxResult::kInvalidCall;
  DrainDeletes();
  GfxResult r = BindTarget();
  if (r != GfxResult::kOk) return r;
  // A clear fills the viewport whatever the write masks say.
  GlState s = StateForDraw();
  s.color_mask = {true, true, true, true};
  s.depth_write = true;
  s.stencil_write_mask = 0xFF;
  s.scissor = true;
  s.scissor_rect = s.viewport;
  ApplyState(s);
  GLbitfield bits = 0;
  if (flags & kClearTarget) {
    float c[4];
    ArgbToFloats(argb, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  // Without a depth surface the depth and stencil flags are ignored and the call still succeeds.
  if (depth_stencil_ != nullptr) {
    if (flags & kClearDepth) {
      glClearDepth(std::clamp(depth, 0.0f, 1.0f));
      bits |= GL_DEPTH_BUFFER_BIT;
    }
    // A depth-only format has no stencil part, so the flag is dropped for it.
    if ((flags & kClearStencil) && depth_stencil_->storage()->info().depth_stencil) {
      glClearStencil(static_cast<GLint>(stencil & 0xFF));
      bits |= GL_STENCIL_BUFFER_BIT;
    }
  }
  if (bits != 0) glClear(bits);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::Present() {
  // Taken and reset before anything else, so an injected failure is reported once, with no picture
  // shown and whichever thread calls.
  const GfxResult injected = present_result_;
  present_result_ = GfxResult::kOk;
  if (injected != GfxResult::kOk) return injected;
  if (!OnContextThread()) return GfxResult::kInvalidCall;
  DrainDeletes();
  GLuint name = back_buffer_->storage()->Prepare();
  if (name == 0) return GfxResult::kOutOfVideoMemory;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
  // Attached anew on each call, since StretchRect and ReadPixels put other textures on read_fbo_.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Framebuffer 0 is the window. Without this note the next BindTarget would believe draw_fbo_ is
  // still bound and draw into the window.
  draw_fbo_bound_ = false;
  if (applied_valid_ && applied_.scissor) {  // a blit is scissored
    glDisable(GL_SCISSOR_TEST);
    // Keeps the record true to GL, so a later draw that wants the scissor turns it on again.
    applied_.scissor = false;
  }
  int dw = 0, dh = 0;
  // The drawable size is in pixels and can differ from the window size on high-density displays.
  // The blit then scales the picture, with smoothing.
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const auto bw = static_cast<GLint>(params_.back_buffer_width);
  const auto bh = static_cast<GLint>(params_.back_buffer_height);
  // The stored picture has its top row first; the window's first row is
  // its bottom.
  glBlitFramebuffer(0, 0, bw, bh, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                    bw == dw && bh == dh ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(window_);
  return glGetError() == GL_OUT_OF_MEMORY ? GfxResult::kOutOfVideoMemory : GfxResult::kOk;
}

GfxResult GlDeviceImpl::ReadPixels(Surface* surface, std::vector<uint32_t>* argb, uint32_t* width,
                                   uint32_t* height) {
  if (!OnContextThread() || argb == nullptr || width == nullptr || height == nullptr) {
    return GfxResult::kInvalidCall;
  }
  // No surface means the current render target. A surface of some other class fails the cast and
  // is turned down below.
  GlSurface* s = surface ? dynamic_cast<GlSurface*>(surface) : render_target_;
  if (s == nullptr || (s->storage()->usage() & kUsageRenderTarget) == 0) return GfxResult::kInvalidCall;
  DrainDeletes();
  GLuint name = s->storage()->Prepare();
  if (name == 0) return GfxResult::kOutOfVideoMemory;
  const SurfaceDesc desc = s->GetDesc();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name,
                         static_cast<GLint>(s->level()));
  // Sized before the read, because glReadPixels writes through the raw pointer. Every value takes
  // one 32-bit element.
  argb->assign(static_cast<size_t>(desc.width) * desc.height, 0);
  // Stored rows run top first, as the caller wants them.
  glReadPixels(0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, argb->data());
  *width = desc.width;
  *height = desc.height;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::ReadWindowPixels(std::vector<uint32_t>* argb, uint32_t* width, uint32_t* height) {
  if (!OnContextThread() || argb == nullptr || width == nullptr || height == nullptr) {
    return GfxResult::kInvalidCall;
  }
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  // Reads the window itself rather than the back-buffer texture, so the result has the drawable's
  // size.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
  argb->resize(rows.size());
  for (int y = 0; y < h; ++y) {  // the window's rows run bottom first
    // Row y goes to row h - 1 - y. With a height of 4, the window's row 0 becomes row 3 of the
    // result.
    std::copy_n(rows.begin() + static_cast<ptrdiff_t>(y) * w, w,
                argb->begin() + static_cast<ptrdiff_t>(h - 1 - y) * w);
  }
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::GetDeviceCaps(DeviceCaps* out) {
  if (out == nullptr) return GfxResult::kInvalidCall;
  out->max_point_size = max_point_size_;
  out->simultaneous_render_targets = max_targets_;
  out->pixel_texture_units = pixel_texture_units_;
  out->vertex_texture_units = vertex_texture_units_;
  out->max_texture_width = out->max_texture_height = max_texture_size_;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::Reset(const PresentParameters& params) {
  const PresentParameters p = SizedToWindow(window_, params);
  // Checked before anything changes, so a Reset turned down here leaves the device as it was.
  if (p.back_buffer_width > max_texture_size_ || p.back_buffer_height > max_texture_size_) {
    return GfxResult::kInvalidCall;
  }
  SDL_SetWindowSize(window_, static_cast<int>(p.back_buffer_width), static_cast<int>(p.back_buffer_height));
  params_ = p;
  // A reset device starts over: nothing bound, every state at its default.
  UnbindAll();
  // The render target slot gave up its reference in UnbindAll, so this drops the device's last
  // one. A caller that kept the old back buffer still holds a live surface, but the device no
  // longer presents it.
  back_buffer_->Release();
  MakeBackBuffer();
  Hold(render_target_, back_buffer_);
  ResetStates();
  cooperative_ = GfxResult::kOk;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::GetBackBuffer(Surface** out) {
  if (out == nullptr) return GfxResult::kInvalidCall;
  // The getters add a reference for the caller, who must release it. An unreleased one keeps the
  // surface alive after Reset.
  back_buffer_->AddRef();
  *out = back_buffer_;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::GetRenderTarget(uint32_t index, Surface** out) {
  // Index 0 is the main target and higher ones map to extra_targets_ shifted by one. An index past
  // the array gives null and so the same answer as an empty slot.
  GlSurface* s = index == 0                  ? render_target_
                 : index < kMaxRenderTargets ? extra_targets_[index - 1]
                                             : nullptr;
  if (out == nullptr || s == nullptr) return GfxResult::kNotAvailable;
  s->AddRef();
  *out = s;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::GetDepthStencilSurface(Surface** out) {
  if (out == nullptr || depth_stencil_ == nullptr) return GfxResult::kNotAvailable;
  depth_stencil_->AddRef();
  *out = depth_stencil_;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetRenderTarget(uint32_t index, Surface* surface) {
  // A null surface and one of a foreign class both cast to null, so surface itself is tested to
  // tell them apart. The other setters do the same.
  auto* s = dynamic_cast<GlSurface*>(surface);
  if (index >= max_targets_ || (surface != nullptr && s == nullptr)) return GfxResult::kInvalidCall;
  if (s != nullptr && (s->storage()->usage() & kUsageRenderTarget) == 0) return GfxResult::kInvalidCall;
  // An extra target may be null, which clears the slot, and setting one leaves the viewport alone.
  // Target 0 must not be null, since BindTarget cannot work without it.
  if (index != 0) {
    Hold(extra_targets_[index - 1], s);
    return GfxResult::kOk;
  }
  if (s == nullptr) return GfxResult::kInvalidCall;
  Hold(render_target_, s);
  // A new target is drawn whole until the caller narrows the viewport.
  const SurfaceDesc d = s->GetDesc();
  viewport_ = Viewport{0, 0, d.width, d.height, 0.0f, 1.0f};
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::StretchRect(Surface* source, Surface* dest, TextureFilter filter) {
  auto* from = dynamic_cast<GlSurface*>(source);
  auto* to = dynamic_cast<GlSurface*>(dest);
  if (!OnContextThread() || from == nullptr || to == nullptr) return GfxResult::kInvalidCall;
  const TextureStorage& a = *from->storage();
  const TextureStorage& b = *to->storage();
  // Both ends are attached as colour, so both must have been created as render targets.
  if ((a.usage() & kUsageRenderTarget) == 0 || (b.usage() & kUsageRenderTarget) == 0) {
    return GfxResult::kInvalidCall;
  }
  DrainDeletes();
  const GLuint from_name = from->storage()->Prepare();
  const GLuint to_name = to->storage()->Prepare();
  if (from_name == 0 || to_name == 0) return GfxResult::kOutOfVideoMemory;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from_name,
                         static_cast<GLint>(from->level()));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy_fbo_);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to_name,
                         static_cast<GLint>(to->level()));
  // copy_fbo_ has replaced draw_fbo_ as the draw framebuffer, so BindTarget must bind its own
  // again.
  draw_fbo_bound_ = false;
  if (applied_valid_ && applied_.scissor) {  // a blit is scissored
    glDisable(GL_SCISSOR_TEST);
    applied_.scissor = false;
  }
  // The whole of each surface takes part; a difference in size stretches or shrinks the picture.
  const SurfaceDesc sd = from->GetDesc(), dd = to->GetDesc();
  // Both are stored top row first: the copy keeps rows as they are.
  glBlitFramebuffer(0, 0, static_cast<GLint>(sd.width), static_cast<GLint>(sd.height), 0, 0,
                    static_cast<GLint>(dd.width), static_cast<GLint>(dd.height), GL_COLOR_BUFFER_BIT,
                    filter == kFilterLinear ? GL_LINEAR : GL_NEAREST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetDepthStencilSurface(Surface* surface) {
  auto* s = dynamic_cast<GlSurface*>(surface);
  // A null surface is accepted and takes the depth buffer away.
  if (surface != nullptr && (s == nullptr || (s->storage()->usage() & kUsageDepthStencil) == 0)) {
    return GfxResult::kInvalidCall;
  }
  Hold(depth_stencil_, s);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                      PixelFormat format, MemoryPool pool, Texture** out) {
  FormatInfo info;
  if (out == nullptr || width == 0 || height == 0 || !GetFormatInfo(format, &info)) {
    return GfxResult::kInvalidCall;
  }
  if (width > max_texture_size_ || height > max_texture_size_) return GfxResult::kInvalidCall;
  // Formats stored in blocks are compressed and need the S3TC extension. The answer is
  // kNotAvailable rather than kInvalidCall, as the request itself is well formed.
  if (info.block_bytes != 0 && !s3tc_) return GfxResult::kNotAvailable;
  const bool target = (usage & kUsageRenderTarget) != 0;
  const bool depth = (usage & kUsageDepthStencil) != 0;
  // Usage and format must agree both ways: a depth format needs the depth usage, and that usage
  // needs a depth format. A texture cannot be a colour target and a depth target at once.
  if ((target && (depth || !info.color_renderable)) || depth != info.depth) {
    return GfxResult::kInvalidCall;
  }
  uint32_t full = 1;
  // Counts the levels down to 1 x 1, halving and rounding down. 256 x 64 gives 9, the short side
  // staying at 1 while the long one shrinks; 5 x 3 gives 3.
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    ++full;
  }
  // Zero asks for the full chain, while more levels than the chain has are refused.
  if (levels == 0) levels = full;
  if (levels > full) return GfxResult::kInvalidCall;
  try {
    auto storage = std::make_shared<TextureStorage>(shared_, width, height, levels, usage, format, pool);
    *out = new GlTexture(std::move(storage));
  } catch (const std::bad_alloc&) {
    return GfxResult::kOutOfVideoMemory;
  }
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::CreateVertexBuffer(uint32_t size, uint32_t usage, MemoryPool, VertexBuffer** out) {
  if (out == nullptr || size == 0) return GfxResult::kInvalidCall;
  try {
    *out = new GlVertexBuffer(shared_, size, (usage & kUsageDynamic) != 0);
  } catch (const std::bad_alloc&) {
    return GfxResult::kOutOfVideoMemory;
  }
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::CreateIndexBuffer(uint32_t size, uint32_t usage, IndexFormat format, MemoryPool,
                                          IndexBuffer** out) {
  if (out == nullptr || size == 0) return GfxResult::kInvalidCall;
  if (format != IndexFormat::kIndex16 && format != IndexFormat::kIndex32) return GfxResult::kInvalidCall;
  try {
    *out = new GlIndexBuffer(shared_, size, (usage & kUsageDynamic) != 0, format);
  } catch (const std::bad_alloc&) {
    return GfxResult::kOutOfVideoMemory;
  }
  return GfxResult::kOk;
}

namespace {
// Program text up to its end or its first NUL.
bool SourceText(const void* code, size_t size, std::string* out) {
  if (code == nullptr || size == 0) return false;
  const char* text = static_cast<const char*>(code);
  // The size bounds the search, so text without a closing NUL is read no further than its end.
  // Text that starts with a NUL comes out empty and is refused.
  out->assign(text, strnlen(text, size));
  return !out->empty();
}
}  // namespace

GfxResult GlDeviceImpl::CreateVertexShader(const void* code, size_t size, VertexShader** out) {
  std::string text;
  if (out == nullptr || !SourceText(code, size, &text)) return GfxResult::kInvalidCall;
  *out = new GlVertexShader(shared_, std::move(text));
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::CreatePixelShader(const void* code, size_t size, PixelShader** out) {
  std::string text;
  if (out == nullptr || !SourceText(code, size, &text)) return GfxResult::kInvalidCall;
  *out = new GlPixelShader(shared_, std::move(text));
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) {
  if (elements == nullptr || out == nullptr) return GfxResult::kInvalidCall;
  std::vector<VertexElement> list;
  std::vector<GlVertexAttribute> attributes;
  uint32_t used = 0;
  // The caller's array must end with an element whose stream equals that of kDeclEnd, as nothing
  // else stops the loop.
  for (const VertexElement* e = elements; e->stream != kDeclEnd.stream; ++e) {
    GlVertexAttribute a;
    if (e->stream >= kMaxStreams || !TranslateElement(*e, &a)) return GfxResult::kInvalidCall;
    // Two elements at one location would overwrite each other's pointer in SetupVertexInput.
    if (used & (1u << a.location)) return GfxResult::kInvalidCall;  // one element per usage
    used |= 1u << a.location;
    // Both lists grow together: the elements as the caller gave them and their GL form, which
    // SetupVertexInput walks.
    list.push_back(*e);
    attributes.push_back(a);
  }
  *out = new GlVertexDeclaration(std::move(list), std::move(attributes));
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetRenderState(RenderState state, uint32_t value) {
  const uint32_t i = Rs(state);
  if (i >= kRenderStateCount) return GfxResult::kInvalidCall;
  // Values are stored unchecked. Unknown ones meet the defaults of the translating functions when
  // a draw or Clear reads them.
  render_states_[i] = value;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetSamplerState(uint32_t number, SamplerState state, uint32_t value) {
  // SamplerUnit turns the caller's sampler number into an index for the arrays here, and a result
  // outside them is refused.
  const uint32_t sampler = SamplerUnit(number);
  const uint32_t i = Ss(state);
  if (sampler >= kSamplerCount || i >= kSamplerStateCount) return GfxResult::kInvalidCall;
  // Setting the value already recorded leaves the unit clean, so repeated calls cost no GL work.
  if (sampler_states_[sampler][i] != value) {
    sampler_states_[sampler][i] = value;
    sampler_dirty_[sampler] = true;
  }
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetTexture(uint32_t number, Texture* texture) {
  const uint32_t sampler = SamplerUnit(number);
  auto* t = dynamic_cast<GlTexture*>(texture);
  if (sampler >= kSamplerCount || (texture != nullptr && t == nullptr)) return GfxResult::kInvalidCall;
  // The texture is bound at the next draw; until then the slot's reference keeps it alive.
  Hold(textures_[sampler], t);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetViewport(const Viewport& viewport) {
  viewport_ = viewport;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetVertexShader(VertexShader* shader) {
  auto* s = dynamic_cast<GlVertexShader*>(shader);
  if (shader != nullptr && s == nullptr) return GfxResult::kInvalidCall;
  Hold(vertex_shader_, s);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetPixelShader(PixelShader* shader) {
  auto* s = dynamic_cast<GlPixelShader*>(shader);
  if (shader != nullptr && s == nullptr) return GfxResult::kInvalidCall;
  Hold(pixel_shader_, s);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetVertexDeclaration(VertexDeclaration* declaration) {
  auto* d = dynamic_cast<GlVertexDeclaration*>(declaration);
  if (declaration != nullptr && d == nullptr) return GfxResult::kInvalidCall;
  Hold(declaration_, d);
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  // Written as a subtraction so that start + count cannot wrap around. From register 250, six
  // registers fit and seven are refused; start 256 passes with a count of 0 and copies nothing.
  if (data == nullptr || start > kVertexRegisters || count > kVertexRegisters - start) {
    return GfxResult::kInvalidCall;
  }
  // Counts are in registers of four floats, so data must hold count * 4 values.
  std::copy_n(data, count * 4, vc_.begin() + start * 4);
  ++vc_generation_;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  if (data == nullptr || start > kPixelRegisters || count > kPixelRegisters - start) {
    return GfxResult::kInvalidCall;
  }
  std::copy_n(data, count * 4, pc_.begin() + start * 4);
  // The number rises even if the values are the same, so the next draw uploads again to a program
  // that uses them.
  ++pc_generation_;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                        uint32_t stride) {
  auto* b = dynamic_cast<GlVertexBuffer*>(buffer);
  if (stream >= kMaxStreams || (buffer != nullptr && b == nullptr)) return GfxResult::kInvalidCall;
  Hold(streams_[stream].buffer, b);
  // Not checked here. SetupVertexInput tests them against the buffer's size for each draw, when
  // the vertices to be read are known.
  streams_[stream].offset = offset;
  streams_[stream].stride = stride;
  return GfxResult::kOk;
}

GfxResult GlDeviceImpl::SetIndices(IndexBuffer* buffer) {
  auto* b = dynamic_cast<GlIndexBuffer*>(buffer);
  if (buffer != nullptr && b == nullptr) return GfxResult::kInvalidCall;
  Hold(indices_, b);
  return GfxResult::kOk;
}

}  // namespace

GlAdapter::GlAdapter(platform::WindowHandle window) : window_(window) {}

namespace {
int DisplayOf(platform::WindowHandle window) {
  auto* sdl = static_cast<SDL_Window*>(platform::GetSdlWindow(window));
  // Falls back to display 0 when there is no window or SDL cannot tell which display it is on.
  int display = sdl ? SDL_GetWindowDisplayIndex(sdl) : 0;
  return display < 0 ? 0 : display;
}
}  // namespace

GfxResult GlAdapter::GetDisplayMode(DisplayMode* out) {
  SDL_DisplayMode mode;
  // Reports the desktop's mode on the display the window is on, not the size of the window.
  if (out == nullptr || SDL_GetDesktopDisplayMode(DisplayOf(window_), &mode) != 0) {
    return GfxResult::kNotAvailable;
  }
  *out = DisplayMode{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                     static_cast<uint32_t>(mode.refresh_rate), PixelFormat::kX8R8G8B8};
  return GfxResult::kOk;
}

std::vector<DisplayMode> GlAdapter::ListModes(PixelFormat format) {
  std::vector<DisplayMode> modes;
  // Modes are offered for this one format, and other formats get an empty list.
  if (format != PixelFormat::kX8R8G8B8) return modes;
  const int display = DisplayOf(window_);
  // SDL returns a negative count on failure, in which case the loop does not run and the list
  // stays empty.
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    // A mode that cannot be read or has no size is skipped without ending the listing.
    if (SDL_GetDisplayMode(display, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    modes.push_back(DisplayMode{static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h),
                                static_cast<uint32_t>(m.refresh_rate), PixelFormat::kX8R8G8B8});
  }
  return modes;
}

GfxResult GlAdapter::CreateDevice(const PresentParameters& params, Device** out) {
  // Clears the message of an earlier attempt, so error_ describes this call alone. A null out is
  // refused below without a message.
  error_.clear();
  auto fail = [&](const std::string& why) {
    error_ = "OpenGL device: " + why;
    std::fprintf(stderr, "%s\n", error_.c_str());
    return GfxResult::kNotAvailable;
  };
  if (out == nullptr) return GfxResult::kInvalidCall;
  *out = nullptr;
  // A window named in the parameters takes precedence over the adapter's own.
  auto handle = params.device_window ? static_cast<platform::WindowHandle>(params.device_window) : window_;
  auto* window = static_cast<SDL_Window*>(platform::GetSdlWindow(handle));
  if (window == nullptr) return fail("no window");
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) return fail("the window cannot show OpenGL");
  // These attributes apply to contexts created afterwards, so they have to be set before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    return fail(std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
  }
  platform::KeepLoadedLibrariesForLeakCheck();  // the context loaded the driver
  // Needs a current context, which creating one provides. 33 stands for version 3.3, and the
  // context is deleted on this path because no device exists yet to own it.
  if (epoxy_gl_version() < 33) {
    SDL_GL_DeleteContext(context);
    return fail("the driver offers less than OpenGL 3.3");
  }
  // Acts on the context that is current now. The result is ignored, so a driver that refuses still
  // gets a device.
  SDL_GL_SetSwapInterval(params.wait_for_vsync ? 1 : 0);  // not every driver can choose
  *out = new GlDeviceImpl(window, context, params, !no_clip_control_);
  return GfxResult::kOk;
}

}  // namespace qv::gfx
