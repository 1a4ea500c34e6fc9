// Textures, buffers and declarations of the GL device. Everything here that
// runs off the context thread works on CPU copies only; the Prepare()
// functions, called by the device on the context thread, make the GL
// objects and upload what changed.
#include <algorithm>
#include <cstring>

#include "platform/gl/gl_internal.h"

namespace qv::gfx::gl {

// Name 0 means Prepare() never made a texture, so there is nothing to delete. Testing alive and
// pushing under one lock keeps a change of alive made under that mutex from falling between the
// two.
void Shared::QueueTexture(GLuint name) {
  if (name == 0) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (alive) dead_textures.push_back(name);
}

void Shared::QueueBuffer(GLuint name) {
  if (name == 0) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (alive) dead_buffers.push_back(name);
}

// Unlike the other two queues, this one does not stop at name 0: the id is queued even for a
// shader that never compiled, and only the GL name is skipped.
void Shared::QueueShader(GLuint name, uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!alive) return;
  if (name != 0) dead_shaders.push_back(name);
  dead_shader_ids.push_back(id);
}

// Builds the entry in a local, so *out is untouched when the format is refused. Each brace list
// fills internal format, upload format, type, bytes per pixel and block bytes; the swizzle and the
// flags keep their defaults unless set afterwards.
bool GetFormatInfo(PixelFormat format, FormatInfo* out) {
  FormatInfo f;
  switch (format) {
    case PixelFormat::kA8R8G8B8:  // memory B, G, R, A
      f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0};
      f.color_renderable = true;
      break;
    case PixelFormat::kX8R8G8B8:  // no alpha channel: reads and blends see 1
      // Still four bytes per pixel on the CPU side: GL reads the fourth byte and drops it, as the
      // stored format has no alpha.
      f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0};
      f.color_renderable = true;
      break;
    case PixelFormat::kR8G8B8:  // memory B, G, R
      f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 0};
      f.color_renderable = true;
      break;
    case PixelFormat::kR5G6B5:  // red in the high bits, as GL packs 5_6_5
      f = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0};
      f.color_renderable = true;
      break;
    case PixelFormat::kA8:
      f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0};
      // The single byte is stored in red, so the swizzle routes it to alpha: a stored value a is
      // sampled as (0, 0, 0, a).
      f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_ZERO;
      f.swizzle[3] = GL_RED;
      break;
    case PixelFormat::kL8:
      f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0};
      f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_RED;
      f.swizzle[3] = GL_ONE;
      break;
    case PixelFormat::kA16B16G16R16F:  // memory R, G, B, A halves
      f = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0};
      f.color_renderable = true;
      break;
    case PixelFormat::kA32B32G32R32F:
      f = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0};
      f.color_renderable = true;
      break;
    case PixelFormat::kR32F:  // missing channels read 0, alpha 1
      f = {GL_R32F, GL_RED, GL_FLOAT, 4, 0};
      f.color_renderable = true;
      break;
    case PixelFormat::kD24S8:
      f = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0};
      f.depth = f.depth_stencil = true;
      break;
    case PixelFormat::kD16:
      f = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0};
      f.depth = true;
      break;
    case PixelFormat::kDxt1:
      // A nonzero block size is what makes LevelPitch, LevelBytes and Upload take their compressed
      // paths; type and bytes per pixel are unused there.
      f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8};
      break;
    case PixelFormat::kDxt3:
      f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16};
      break;
    case PixelFormat::kDxt5:
      f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16};
      break;
    default:
      return false;
  }
  *out = f;
  return true;
}

// A partial block counts as a whole one: a DXT1 level 10 pixels wide has (10 + 3) / 4 = 3 blocks,
// so its pitch is 24 bytes. Uncompressed rows are packed without padding, for example 9 bytes for
// three 3-byte pixels, so the GL unpack alignment in force at upload has to allow that.
uint32_t LevelPitch(const FormatInfo& info, uint32_t width) {
  if (info.block_bytes != 0) return std::max(1u, (width + 3) / 4) * info.block_bytes;
  return width * info.bytes_per_pixel;
}

// Compressed levels count rows of blocks: 10x6 in DXT1 is 2 rows of 24 bytes, 48 in all.
uint32_t LevelBytes(const FormatInfo& info, uint32_t width, uint32_t height) {
  uint32_t rows = info.block_bytes != 0 ? std::max(1u, (height + 3) / 4) : height;
  return LevelPitch(info, width) * rows;
}

// id is declared before shared_ in the class, so NewId() runs before the pointer is moved from;
// reordering those members would break this.
TextureStorage::TextureStorage(std::shared_ptr<Shared> shared, uint32_t width, uint32_t height,
                               uint32_t levels, uint32_t usage, PixelFormat format, MemoryPool pool)
    : id(shared->NewId()), shared_(std::move(shared)), format_(format), usage_(usage), pool_(pool) {
  // The result is not looked at, so the format must be one GetFormatInfo accepts; otherwise info_
  // keeps its zero sizes.
  GetFormatInfo(format, &info_);
  // Each level halves the last, rounding down but not below 1: 8x2 with four levels gives 8x2,
  // 4x1, 2x1 and 1x1.
  for (uint32_t i = 0, w = width, h = height; i < levels; ++i) {
    Level level;
    level.width = w;
    level.height = h;
    level.pitch = LevelPitch(info_, w);
    // Targets are drawn into, never locked: they have no CPU copy.
    if (!IsTarget()) level.bytes.assign(LevelBytes(info_, w, h), 0);
    levels_.push_back(std::move(level));
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  // Targets start clean and Lock refuses them, so once created they are not uploaded again.
  any_dirty_ = !IsTarget();  // zeroed contents until the first lock
  for (auto& level : levels_) level.dirty = any_dirty_;
}

// The last owner may let go on a thread without the context, so the name is queued rather than
// deleted here.
TextureStorage::~TextureStorage() {
  std::lock_guard<std::mutex> lock(mutex_);
  shared_->QueueTexture(name_);
}

// Takes no lock because sizes and format do not change after construction. The level is not
// checked here; GetLevelDesc does that for its callers.
SurfaceDesc TextureStorage::LevelDesc(uint32_t level) const {
  const Level& l = levels_[level];
  return SurfaceDesc{format_, usage_, pool_, l.width, l.height};
}

// The returned pointer stays valid after the mutex is released because the level's bytes are never
// resized. From then on the locked flag marks the level as in use: a second Lock fails, and
// Prepare puts off updating it.
GfxResult TextureStorage::Lock(uint32_t level, void** data, uint32_t* pitch, uint32_t flags) {
  if (level >= levels_.size() || IsTarget() || data == nullptr || pitch == nullptr) {
    return GfxResult::kInvalidCall;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Level& l = levels_[level];
  if (l.locked) return GfxResult::kInvalidCall;
  l.locked = true;
  l.read_only = (flags & kLockReadOnly) != 0;
  *data = l.bytes.data();
  *pitch = l.pitch;
  return GfxResult::kOk;
}

GfxResult TextureStorage::Unlock(uint32_t level) {
  if (level >= levels_.size()) return GfxResult::kInvalidCall;
  std::lock_guard<std::mutex> lock(mutex_);
  Level& l = levels_[level];
  if (!l.locked) return GfxResult::kInvalidCall;
  l.locked = false;
  // A read-only lock leaves dirty as it was, so an earlier change still waiting for upload is not
  // lost.
  if (!l.read_only) l.dirty = any_dirty_ = true;
  return GfxResult::kOk;
}

// Expects mutex_ held and the texture bound on the active unit. With create it allocates the
// level, otherwise it replaces the whole level in place. Targets have no bytes, so they pass null
// and get storage with undefined contents.
void TextureStorage::Upload(uint32_t index, bool create) {
  Level& l = levels_[index];
  const void* data = l.bytes.empty() ? nullptr : l.bytes.data();
  GLint level = static_cast<GLint>(index);
  GLsizei w = static_cast<GLsizei>(l.width), h = static_cast<GLsizei>(l.height);
  if (info_.block_bytes != 0) {
    GLsizei size = static_cast<GLsizei>(l.bytes.size());
    if (create) {
      glCompressedTexImage2D(GL_TEXTURE_2D, level, info_.internal_format, w, h, 0, size, data);
    } else {
      glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, info_.format, size, data);
    }
  } else if (create) {
    glTexImage2D(GL_TEXTURE_2D, level, info_.internal_format, w, h, 0, info_.format, info_.type, data);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, info_.format, info_.type, data);
  }
  l.dirty = false;
}

// A refusal is remembered in failed_, so later calls return 0 without trying again. The up-to-date
// case returns before any GL call and leaves GL state alone.
GLuint TextureStorage::Prepare() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) return 0;
  if (name_ != 0 && !any_dirty_) return name_;
  // The active unit is still kUploadUnit on return, so code that binds textures afterwards must
  // select its own unit first.
  glActiveTexture(kUploadUnit);
  if (name_ == 0) {
    // Drains errors left by earlier calls, so that the check after the uploads sees only those of
    // this creation.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Only the levels that exist: a one-level texture is complete for
    // every filter, as it is for callers.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, info_.swizzle);
    // This clears dirty even on a level locked at the moment; a writable lock sets it again in
    // Unlock, so the finished bytes go up at a later Prepare.
    for (uint32_t i = 0; i < levels_.size(); ++i) Upload(i, true);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &name_);
      name_ = 0;
      failed_ = true;
      return 0;
    }
  } else {
    glBindTexture(GL_TEXTURE_2D, name_);
  }
  // Cleared before the loop so that a locked level can set it again and bring the next Prepare
  // back here. Right after creation the loop finds nothing dirty.
  any_dirty_ = false;
  for (uint32_t i = 0; i < levels_.size(); ++i) {
    Level& l = levels_[i];
    if (!l.dirty) continue;
    if (l.locked) {
      any_dirty_ = true;  // still being written: drawn with what GL has
      continue;
    }
    Upload(i, false);
  }
  return name_;
}

// One surface per level is made up front and reused, so asking for a level twice gives the same
// pointer.
GlTexture::GlTexture(std::shared_ptr<TextureStorage> storage) : storage_(std::move(storage)) {
  for (uint32_t i = 0; i < storage_->LevelCount(); ++i) surfaces_.push_back(new GlSurface(storage_, i));
}

// Drops only the texture's own references. A surface a caller still holds lives on, and keeps the
// storage through its own shared_ptr.
GlTexture::~GlTexture() {
  for (auto* s : surfaces_) s->Release();
}

GfxResult GlTexture::GetLevelDesc(uint32_t level, SurfaceDesc* out) const {
  if (level >= surfaces_.size() || out == nullptr) return GfxResult::kInvalidCall;
  *out = storage_->LevelDesc(level);
  return GfxResult::kOk;
}

GfxResult GlTexture::GetSurfaceLevel(uint32_t level, Surface** out) {
  if (level >= surfaces_.size() || out == nullptr) return GfxResult::kInvalidCall;
  // The caller gets a reference of its own and must Release it.
  surfaces_[level]->AddRef();
  *out = surfaces_[level];
  return GfxResult::kOk;
}

GfxResult GlTexture::LockRect(uint32_t level, void** data, uint32_t* pitch, uint32_t flags) {
  return storage_->Lock(level, data, pitch, flags);
}

GfxResult GlTexture::UnlockRect(uint32_t level) { return storage_->Unlock(level); }

BufferStorage::BufferStorage(std::shared_ptr<Shared> shared, uint32_t size, bool dynamic)
    : shared_(std::move(shared)), dynamic_(dynamic), data_(size) {}

BufferStorage::~BufferStorage() {
  std::lock_guard<std::mutex> lock(mutex_);
  shared_->QueueBuffer(name_);
}

// Checking offset first keeps total - offset from wrapping, and comparing size with that
// difference avoids overflow in offset + size. In a 100-byte buffer, offset 96 with size 8 is
// refused since only 4 bytes remain, while size 0 there locks those 4.
GfxResult BufferStorage::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (data == nullptr) return GfxResult::kInvalidCall;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t total = static_cast<uint32_t>(data_.size());
  if (locked_ || offset > total) return GfxResult::kInvalidCall;
  if (size == 0) size = total - offset;  // the rest of the buffer
  if (size > total - offset) return GfxResult::kInvalidCall;
  locked_ = true;
  read_only_ = (flags & kLockReadOnly) != 0;
  // Stays set across later locks until an upload uses it.
  if (flags & kLockDiscard) orphan_ = true;
  lock_begin_ = offset;
  lock_end_ = offset + size;
  *data = data_.data() + offset;
  return GfxResult::kOk;
}

// Equal begin and end mean nothing is pending. Otherwise the ranges merge into one that covers
// both: 0 to 16 and 64 to 80 become 0 to 80, and the unchanged gap is simply sent again from the
// CPU copy.
GfxResult BufferStorage::Unlock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!locked_) return GfxResult::kInvalidCall;
  locked_ = false;
  if (!read_only_ && lock_end_ > lock_begin_) {
    if (dirty_end_ == dirty_begin_) {
      dirty_begin_ = lock_begin_;
      dirty_end_ = lock_end_;
    } else {
      dirty_begin_ = std::min(dirty_begin_, lock_begin_);
      dirty_end_ = std::max(dirty_end_, lock_end_);
    }
  }
  return GfxResult::kOk;
}

// A failed creation leaves created_ false, so unlike a texture the buffer is tried again at the
// next call.
GLuint BufferStorage::Prepare() {
  std::lock_guard<std::mutex> lock(mutex_);
  const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  const auto total = static_cast<GLsizeiptr>(data_.size());
  if (!created_) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenBuffers(1, &name_);
    // The copy-write target is used so that the vertex and index buffer bindings, including the
    // one held by the vertex array object, are not disturbed.
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    glBufferData(GL_COPY_WRITE_BUFFER, total, data_.data(), usage);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteBuffers(1, &name_);
      name_ = 0;
      return 0;
    }
    created_ = true;
    // The whole CPU copy has just been sent, so pending ranges are dropped. A writable lock open
    // now records its range in Unlock and is uploaded after that.
    orphan_ = false;
    dirty_begin_ = dirty_end_ = 0;
    return name_;
  }
  // While any lock is open the whole buffer waits, earlier finished ranges included, and draws use
  // what GL already has.
  if (locked_ || dirty_end_ == dirty_begin_) return name_;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  // A discarding lock lets GL hand out fresh storage instead of waiting for
  // draws still reading the old one; only the written range is defined.
  if (orphan_) glBufferData(GL_COPY_WRITE_BUFFER, total, nullptr, usage);
  glBufferSubData(GL_COPY_WRITE_BUFFER, dirty_begin_, dirty_end_ - dirty_begin_, data_.data() + dirty_begin_);
  orphan_ = false;
  dirty_begin_ = dirty_end_ = 0;
  return name_;
}

// The end is computed in 64 bits: offset 0xFFFFFFF0 with 8 four-byte indices would wrap to 0x10 in
// 32 bits and pass the check. Indices 5, 2, 9 give min 2 and max 9. A count of 0 has no range and
// returns false. Any index_bytes other than 2 is read as 4 bytes.
bool BufferStorage::IndexRange(uint32_t offset, uint32_t count, uint32_t index_bytes, uint32_t* min,
                               uint32_t* max) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * index_bytes;
  if (count == 0 || end > data_.size()) return false;
  uint32_t lo = UINT32_MAX, hi = 0;
  const uint8_t* p = data_.data() + offset;
  for (uint32_t i = 0; i < count; ++i, p += index_bytes) {
    uint32_t v;
    if (index_bytes == 2) {
      uint16_t s;
      // Copied rather than read through a cast pointer, since the byte offset need not be aligned.
      std::memcpy(&s, p, 2);
      v = s;
    } else {
      std::memcpy(&v, p, 4);
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  *min = lo;
  *max = hi;
  return true;
}

// The locations are distinct and fill 0 to 15, the 16 attributes every GL 3.3 context offers.
// LinkProgram binds no attribute names, so a vertex program must declare its inputs with these
// same numbers.
int AttributeLocation(DeclUsage usage, uint8_t usage_index) {
  switch (usage) {
    case DeclUsage::kPosition:
      return usage_index == 0 ? 0 : -1;
    case DeclUsage::kBlendWeight:
      return usage_index == 0 ? 1 : -1;
    case DeclUsage::kBlendIndices:
      return usage_index == 0 ? 2 : -1;
    case DeclUsage::kNormal:
      return usage_index == 0 ? 3 : -1;
    case DeclUsage::kColor:
      return usage_index <= 1 ? 4 + usage_index : -1;
    case DeclUsage::kTexCoord:
      return usage_index <= 5 ? 6 + usage_index : -1;
    case DeclUsage::kPointSize:
      return usage_index == 0 ? 12 : -1;
    case DeclUsage::kFog:
      return usage_index == 0 ? 13 : -1;
    case DeclUsage::kTangent:
      return usage_index == 0 ? 14 : -1;
    case DeclUsage::kBinormal:
      return usage_index == 0 ? 15 : -1;
    default:
      return -1;
  }
}

namespace {

// What each element type becomes, indexed by DeclType. bytes 0 marks a type
// with no attribute form (kUDec3, kDec3N); kUnused and anything past it are
// refused too.
struct ElementFormat {
  // GL accepts GL_BGRA as a size only together with a normalized type such as unsigned bytes, so
  // that row's fields belong together.
  GLint size;  // components, or GL_BGRA for kColor
  GLenum type;
  GLboolean normalized;
  uint32_t bytes;
};
constexpr ElementFormat kElementFormats[] = {
    {1, GL_FLOAT, GL_FALSE, 4},               // kFloat1
    {2, GL_FLOAT, GL_FALSE, 8},               // kFloat2
    {3, GL_FLOAT, GL_FALSE, 12},              // kFloat3
    {4, GL_FLOAT, GL_FALSE, 16},              // kFloat4
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4},  // kColor: B, G, R, A bytes become r, g, b, a
    {4, GL_UNSIGNED_BYTE, GL_FALSE, 4},       // kUByte4
    {2, GL_SHORT, GL_FALSE, 4},               // kShort2
    {4, GL_SHORT, GL_FALSE, 8},               // kShort4
    {4, GL_UNSIGNED_BYTE, GL_TRUE, 4},        // kUByte4N
    {2, GL_SHORT, GL_TRUE, 4},                // kShort2N
    {4, GL_SHORT, GL_TRUE, 8},                // kShort4N
    {2, GL_UNSIGNED_SHORT, GL_TRUE, 4},       // kUShort2N
    {4, GL_UNSIGNED_SHORT, GL_TRUE, 8},       // kUShort4N
    {0, 0, GL_FALSE, 0},                      // kUDec3
    {0, 0, GL_FALSE, 0},                      // kDec3N
    {2, GL_HALF_FLOAT, GL_FALSE, 4},          // kFloat16x2
    {4, GL_HALF_FLOAT, GL_FALSE, 8},          // kFloat16x4
};
// Catches a type added before kUnused without a row here. It checks only the count, so the rows
// must be kept in enum order by hand.
static_assert(sizeof kElementFormats / sizeof kElementFormats[0] == static_cast<size_t>(DeclType::kUnused));

}  // namespace

// Writes *out only on success. A kTexCoord element with usage index 2 and type kFloat2 becomes
// location 8 with two floats, 8 bytes; stream and offset are copied as given.
bool TranslateElement(const VertexElement& e, GlVertexAttribute* out) {
  int location = AttributeLocation(e.usage, e.usage_index);
  if (location < 0) return false;
  const size_t index = static_cast<size_t>(e.type);
  // Must come before the table is read: kUnused equals the number of rows, so it and larger values
  // stop here.
  if (index >= sizeof kElementFormats / sizeof kElementFormats[0]) return false;
  const ElementFormat& format = kElementFormats[index];
  if (format.bytes == 0) return false;
  GlVertexAttribute a;
  a.stream = e.stream;
  a.offset = e.offset;
  a.location = static_cast<GLuint>(location);
  a.size = format.size;
  a.type = format.type;
  a.normalized = format.normalized;
  a.bytes = format.bytes;
  *out = a;
  return true;
}

}  // namespace qv::gfx::gl
