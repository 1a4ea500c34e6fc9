#pragma once
// Private parts of the GL device shared by its source files: the objects
// it hands out (each with a CPU copy and a GL object made lazily on the
// context thread), pixel-format and vertex-type tables, and programs.
#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace qv::gfx::gl {

// Uploads bind textures on this unit, which no sampler uses, so the units
// the device tracks keep their bindings.
inline constexpr GLenum kUploadUnit = GL_TEXTURE0 + kSamplerCount;

// What the device and every object it made share. Objects may outlive the
// device; once it is gone (alive false) their GL names die with the
// context and are no longer queued.
struct Shared {
  std::mutex mutex;
  bool alive = true;
  // GL names of objects destroyed anywhere, deleted on the context thread.
  std::vector<GLuint> dead_textures;
  std::vector<GLuint> dead_buffers;
  std::vector<GLuint> dead_shaders;
  std::vector<uint64_t> dead_shader_ids;  // programs linked from them go too

  std::atomic<uint64_t> next_id{1};
  uint64_t NewId() { return next_id.fetch_add(1, std::memory_order_relaxed); }
  void QueueTexture(GLuint name);
  void QueueBuffer(GLuint name);
  void QueueShader(GLuint name, uint64_t id);
};

// How a pixel format is stored in GL.
struct FormatInfo {
  GLint internal_format = 0;
  GLenum format = 0;  // upload format (or the compressed format)
  GLenum type = 0;
  uint32_t bytes_per_pixel = 0;  // 0 for block-compressed formats
  uint32_t block_bytes = 0;      // bytes per 4x4 block, compressed formats
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  bool depth = false;
  bool depth_stencil = false;
  bool color_renderable = false;
};
bool GetFormatInfo(PixelFormat format, FormatInfo* out);
// Row pitch and size in bytes of a level (block rows for compressed ones).
uint32_t LevelPitch(const FormatInfo& info, uint32_t width);
uint32_t LevelBytes(const FormatInfo& info, uint32_t width, uint32_t height);

// The storage of one texture: what its levels hold on the CPU side and its
// GL texture. Shared by the texture and its level surfaces, so a surface
// bound as render target keeps it alive.
class TextureStorage {
 public:
  TextureStorage(std::shared_ptr<Shared> shared, uint32_t width, uint32_t height, uint32_t levels,
                 uint32_t usage, PixelFormat format, MemoryPool pool);
  ~TextureStorage();

  const uint64_t id;
  uint32_t LevelCount() const { return static_cast<uint32_t>(levels_.size()); }
  SurfaceDesc LevelDesc(uint32_t level) const;
  PixelFormat format() const { return format_; }
  uint32_t usage() const { return usage_; }
  const FormatInfo& info() const { return info_; }
  bool IsTarget() const { return (usage_ & (kUsageRenderTarget | kUsageDepthStencil)) != 0; }

  GfxResult Lock(uint32_t level, void** data, uint32_t* pitch, uint32_t flags);
  GfxResult Unlock(uint32_t level);

  // Context thread: the GL texture, created at the first call and brought
  // up to date with unlocked CPU changes. 0 when GL refuses it.
  GLuint Prepare();

 private:
  struct Level {
    uint32_t width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> bytes;  // empty for render and depth targets
    bool dirty = false;
    bool locked = false;
    bool read_only = false;
  };
  void Upload(uint32_t level, bool create);

  std::shared_ptr<Shared> shared_;
  const PixelFormat format_;
  const uint32_t usage_;
  const MemoryPool pool_;
  FormatInfo info_;
  std::mutex mutex_;  // levels_' contents and flags, name_
  std::vector<Level> levels_;
  bool any_dirty_ = false;
  GLuint name_ = 0;
  bool failed_ = false;
};

class GlSurface final : public Surface {
 public:
  GlSurface(std::shared_ptr<TextureStorage> storage, uint32_t level)
      : storage_(std::move(storage)), level_(level) {}
  SurfaceDesc GetDesc() const override { return storage_->LevelDesc(level_); }
  TextureStorage* storage() const { return storage_.get(); }
  uint32_t level() const { return level_; }

 private:
  std::shared_ptr<TextureStorage> storage_;
  uint32_t level_;
};

class GlTexture final : public Texture {
 public:
  explicit GlTexture(std::shared_ptr<TextureStorage> storage);
  ~GlTexture() override;
  uint32_t GetLevelCount() const override { return storage_->LevelCount(); }
  GfxResult GetLevelDesc(uint32_t level, SurfaceDesc* out) const override;
  GfxResult GetSurfaceLevel(uint32_t level, Surface** out) override;
  GfxResult LockRect(uint32_t level, void** data, uint32_t* pitch, uint32_t flags) override;
  GfxResult UnlockRect(uint32_t level) override;
  TextureStorage* storage() const { return storage_.get(); }

 private:
  std::shared_ptr<TextureStorage> storage_;
  std::vector<GlSurface*> surfaces_;
};

// The storage of a vertex or index buffer: a CPU copy, the range changed
// since the last upload, and the GL buffer.
class BufferStorage {
 public:
  BufferStorage(std::shared_ptr<Shared> shared, uint32_t size, bool dynamic);
  ~BufferStorage();
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  GfxResult Unlock();
  // Context thread: the GL buffer with the unlocked changes uploaded; 0
  // when GL refuses it.
  GLuint Prepare();
  // The smallest and largest of count indices from byte offset (16- or
  // 32-bit); false when they are not all inside the buffer.
  bool IndexRange(uint32_t offset, uint32_t count, uint32_t index_bytes, uint32_t* min, uint32_t* max);

 private:
  std::shared_ptr<Shared> shared_;
  const bool dynamic_;
  std::mutex mutex_;
  std::vector<uint8_t> data_;
  uint32_t dirty_begin_ = 0, dirty_end_ = 0;
  uint32_t lock_begin_ = 0, lock_end_ = 0;
  bool locked_ = false;
  bool read_only_ = false;
  bool orphan_ = false;  // a discarding lock: the GL buffer may be replaced whole
  GLuint name_ = 0;
  bool created_ = false;
};

class GlVertexBuffer final : public VertexBuffer {
 public:
  GlVertexBuffer(std::shared_ptr<Shared> shared, uint32_t size, bool dynamic)
      : storage_(std::move(shared), size, dynamic) {}
  uint32_t GetSize() const override { return storage_.size(); }
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return storage_.Lock(offset, size, data, flags);
  }
  GfxResult Unlock() override { return storage_.Unlock(); }
  BufferStorage& storage() { return storage_; }

 private:
  BufferStorage storage_;
};

class GlIndexBuffer final : public IndexBuffer {
 public:
  GlIndexBuffer(std::shared_ptr<Shared> shared, uint32_t size, bool dynamic, IndexFormat format)
      : storage_(std::move(shared), size, dynamic), format_(format) {}
  uint32_t GetSize() const override { return storage_.size(); }
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return storage_.Lock(offset, size, data, flags);
  }
  GfxResult Unlock() override { return storage_.Unlock(); }
  BufferStorage& storage() { return storage_; }
  IndexFormat format() const { return format_; }

 private:
  BufferStorage storage_;
  IndexFormat format_;
};

// Program source of one stage, compiled on the context thread at first use.
enum class Stage { kVertex, kPixel };
class ShaderCode {
 public:
  ShaderCode(std::shared_ptr<Shared> shared, Stage stage, std::string source);
  ~ShaderCode();
  const uint64_t id;
  Stage stage() const { return stage_; }
  // Context thread: the compiled GL shader, 0 when it does not compile
  // (the log is written to stderr at the first failure).
  GLuint Compile();

 private:
  std::shared_ptr<Shared> shared_;
  Stage stage_;
  std::string source_;
  std::mutex mutex_;  // name_ and the outcome, read again at destruction
  GLuint name_ = 0;
  bool tried_ = false;
};

// The whole text given to GL: the device's declarations after the
// #version line, the program with its main renamed, the device's main.
std::string BuildStageSource(Stage stage, const std::string& program);

class GlVertexShader final : public VertexShader {
 public:
  GlVertexShader(std::shared_ptr<Shared> shared, std::string source)
      : code(std::move(shared), Stage::kVertex, std::move(source)) {}
  ShaderCode code;
};

class GlPixelShader final : public PixelShader {
 public:
  GlPixelShader(std::shared_ptr<Shared> shared, std::string source)
      : code(std::move(shared), Stage::kPixel, std::move(source)) {}
  ShaderCode code;
};

// One element of a declaration, as GL reads it.
struct GlVertexAttribute {
  uint16_t stream = 0;
  uint16_t offset = 0;
  GLuint location = 0;
  GLint size = 0;  // components, or GL_BGRA for kColor
  GLenum type = 0;
  GLboolean normalized = GL_FALSE;
  uint32_t bytes = 0;
};
// The location of a usage, or -1 when it has none.
int AttributeLocation(DeclUsage usage, uint8_t usage_index);
bool TranslateElement(const VertexElement& element, GlVertexAttribute* out);

class GlVertexDeclaration final : public VertexDeclaration {
 public:
  GlVertexDeclaration(std::vector<VertexElement> elements, std::vector<GlVertexAttribute> attributes)
      : elements_(std::move(elements)), attributes_(std::move(attributes)) {}
  const std::vector<VertexElement>& Elements() const override { return elements_; }
  const std::vector<GlVertexAttribute>& attributes() const { return attributes_; }

 private:
  std::vector<VertexElement> elements_;
  std::vector<GlVertexAttribute> attributes_;
};

// A linked vertex and pixel program pair with its uniform locations and
// the values they last received.
struct Program {
  GLuint name = 0;
  bool failed = false;
  GLint vc = -1, pc = -1;
  GLint vc_count = 0, pc_count = 0;  // active array lengths
  GLint alpha_test = -1;
  uint64_t vc_generation = 0, pc_generation = 0;
  GLint alpha_test_value[2] = {-1, -1};
  GLint point_size = -1;
  float point_size_value[2] = {-1.0f, -1.0f};
};
// Links a pair (context thread), leaving it in use with its samplers and
// its depth map (which clip_control fixes for the device's life) set; the
// result's name is 0 when linking failed, with the log written to stderr.
Program LinkProgram(GLuint vertex_shader, GLuint pixel_shader, bool clip_control);

}  // namespace qv::gfx::gl
