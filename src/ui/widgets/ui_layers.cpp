/*
 * Turns layout pixels and texels into the screen and texture fractions that the draw calls take,
 * and runs rows of 3D models beside those flat pieces. The conversion happens when a rectangle or
 * corner is set, by multiplying with stored reciprocals, so the texture size must be known first
 * and a later size does not rescale what is stored. The 3D layer leaves its models to an embedded
 * cast: row updates advance them, EndFrame flips the bones and copies the camera matrices, and the
 * draws read those copies.
 */
#include "ui/widgets/ui_layers.h"

#include <cstring>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "graphics/camera.h"
#include "graphics/device/device.h"
#include "graphics/device/texture_record.h"
#include "graphics/draw/interface_quad.h"
#include "system/frame_time.h"
#include "ui/common_camera.h"
#include "ui/widgets/menu_base_ui.h"

namespace {

// 1 / size, or 0 for a size that gives no factor (an unset texture).
float Reciprocal(int size) { return size > 0 ? 1.0f / static_cast<float>(size) : 0.0f; }

}  // namespace

// ------------------------------------------------------------ sprite table

template <int N>
void UiSpriteTable<N>::Clear() {
  texture_width = texture_height = 0;
  texel_u = texel_v = 0.0f;
  screen_x = screen_y = 0.0f;
  std::memset(sprites, 0, sizeof sprites);
}

template <int N>
void UiSpriteTable<N>::SetTextureSize(int width, int height) {
  texture_width = width;
  texture_height = height;
  // Rectangles set earlier keep the coordinates worked out with the old factors. A 512 x 256
  // texture gives 1/512 and 1/256, so texel 128 lies at 0.25 across and 0.5 down.
  texel_u = Reciprocal(width);
  texel_v = Reciprocal(height);
}

template <int N>
bool UiSpriteTable<N>::SetScreenPart(int i, float x0, float y0, float x1, float y1) {
  if (i < 0 || i >= N) return false;
  // Rewritten every time, so a table that Clear emptied works again.
  screen_x = 1.0f / kLayoutWidth;
  screen_y = 1.0f / kLayoutHeight;
  SpriteParams& s = sprites[i];
  // The record holds a corner and a size, not two corners: x from 240 to 480 gives x 0.25 and
  // width 0.25, and y from 136 to 272 gives y 0.25 and height 0.25.
  s.x = x0 * screen_x;
  s.y = y0 * screen_y;
  s.depth = 1.0f;
  s.width = (x1 - x0) * screen_x;
  s.height = (y1 - y0) * screen_y;
  return true;
}

template <int N>
void UiSpriteTable<N>::SetRect(int i, float x0, float y0, float x1, float y1, int tx0, int ty0, int tx1,
                               int ty1) {
  if (!SetScreenPart(i, x0, y0, x1, y1)) return;
  SpriteParams& s = sprites[i];
  s.u_left = static_cast<float>(tx0) * texel_u;
  s.u_right = static_cast<float>(tx1) * texel_u;
  s.v_top = static_cast<float>(ty0) * texel_v;
  s.v_bottom = static_cast<float>(ty1) * texel_v;
  // Sets the colour back to white, so SetColour has to follow SetRect, not come before it.
  s.r = s.g = s.b = s.a = 1.0f;
}

template <int N>
void UiSpriteTable<N>::SetScreenRect(int i, float x0, float y0, float x1, float y1) {
  SetScreenPart(i, x0, y0, x1, y1);
}

template <int N>
void UiSpriteTable<N>::SetColour(int i, float r, float g, float b, float a) {
  if (i < 0 || i >= N) return;
  SpriteParams& s = sprites[i];
  s.r = r;
  s.g = g;
  s.b = b;
  s.a = a;
}

// The template bodies are in this source file, so other files can only link the sizes instantiated
// here; another count needs its own line.
template struct UiSpriteTable<CGame2DUi_Tex::kRectCount>;
template struct UiSpriteTable<CGame2DUi_Cat::kSpriteCount>;

// ------------------------------------------------------------ CGame2DUi_Tex

CGame2DUi_Tex::CGame2DUi_Tex() {
  table_.Clear();
  pool_.Init();
}

CGame2DUi_Tex::~CGame2DUi_Tex() {
  table_.Clear();
  // The texture object and the memory record give back what they hold.
}

void CGame2DUi_Tex::Init(int memory_size) {
  // A layer initialised again without Release would otherwise lose its
  // textures and its memory.
  if (memory_.block != nullptr || texture_.GetCount() > 0) Release();
  table_.Clear();
  texture_.Init();
  pool_.Init();
  memory_.Clear();
  file_ = nullptr;
  file_size_ = 0;
  CMemory::MemAlloc(&memory_, memory_size, kMemKindTexture, 16, 0, "Use EveGraBg");
  pool_.AttachBuffer(memory_.block, memory_.length, 1);
}

void CGame2DUi_Tex::Release() {
  // Undoes Init and Load in reverse: textures, then the file's block while the pool still manages
  // it, then the pool, and the memory under them last.
  texture_.Release();
  pool_.Free(file_);
  pool_.Reset();
  CMemory::MemFree(&memory_);
  // The file lived in that memory.
  file_ = nullptr;
  file_size_ = 0;
  table_.Clear();
}

bool CGame2DUi_Tex::Load(const char* table, const char* key1, const char* key2, const char* key3, int n) {
  pool_.Clear();
  // The pool no longer holds the previous file: CreateTexture must not
  // find it, whether or not a new load is queued.
  file_ = nullptr;
  file_size_ = 0;
  const FileNameEntry* entry = FindFilePath(table, key1, key2, key3, n);
  if (entry == nullptr) return false;
  // The loader fills file_ and file_size_ through these addresses later, so the layer must stay
  // where it is until the load has ended. True does not mean that the file has arrived.
  return QueuePoolFileLoad(entry->path, &pool_, &file_, &file_size_);
}

void CGame2DUi_Tex::CreateTexture() {
  if (file_ == nullptr) return;
  texture_.Release();
  texture_.Init();
  texture_.LoadInMemory(file_, file_size_, nullptr);
  // The texture count decides whether the load worked, as no result is read from LoadInMemory. The
  // fallback target gives DrawRect a texture 0 to bind.
  if (texture_.GetCount() == 0) {
    texture_.Create(kFallbackWidth, kFallbackHeight, "UI3", true, kTextureFormatR8G8B8, 1, 0);
  }
}

void CGame2DUi_Tex::DrawRect(int i) {
  const SpriteParams* rect = table_.Get(i);
  if (rect == nullptr) return;
  BindTexture(&texture_, 0, 0);
  DrawSpriteEx(rect, 0.0f);
}

// ------------------------------------------------------------ CGame2DUi_Cat

CGame2DUi_Cat::CGame2DUi_Cat() { table_.Clear(); }

CGame2DUi_Cat::~CGame2DUi_Cat() { table_.Clear(); }

// Clearing also drops the texel factors, so after Init the owner repeats SetTextureSize and
// SetSprite even when the texture object is the same.
void CGame2DUi_Cat::Init() { table_.Clear(); }

void CGame2DUi_Cat::Release() { table_.Clear(); }

void CGame2DUi_Cat::DrawSprite(int i, float angle) {
  const SpriteParams* sprite = table_.Get(i);
  if (sprite == nullptr) return;
  BindTexture(texture_, 0, 0);
  DrawSpriteEx(sprite, angle);
}

// ------------------------------------------------------------------ UiQuad

void UiQuad::Init() {
  texture_ = nullptr;
  for (Vertex2D& v : vertices_) v = Vertex2D{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Factors for real back-buffer pixels; InitScreenScale replaces them and so has to run after
  // Init, not before.
  screen_x_ = Reciprocal(GetScreenWidth());
  screen_y_ = Reciprocal(GetScreenHeight());
}

void UiQuad::InitScreenScale() {
  screen_x_ = 1.0f / kLayoutWidth;
  screen_y_ = 1.0f / kLayoutHeight;
}

// Call this before setting corners with texels: the corners are scaled as they arrive, and a later
// texture does not change them.
void UiQuad::SetTexture(TextureRecord* texture) {
  texture_ = texture;
  int width = 0, height = 0;
  if (texture == nullptr || !texture->GetSize(&width, &height)) width = height = 0;
  texel_u_ = Reciprocal(width);
  texel_v_ = Reciprocal(height);
}

// Only a multiplication, with no origin added, so it serves positions and offsets alike. With the
// layout factors, x 96 becomes 0.1.
UiQuadCorner UiQuad::ScaleInputs(const UiQuadCorner& in) const {
  return {in.x * screen_x_, in.y * screen_y_, in.u * texel_u_, in.v * texel_v_};
}

void UiQuad::SetFrom(int i, const Vertex2D& base, const UiQuadCorner& offset) {
  const UiQuadCorner d = ScaleInputs(offset);
  Vertex2D& v = vertices_[i];
  v.x = base.x + d.x;
  v.y = base.y + d.y;
  v.u = base.u + d.u;
  v.v = base.v + d.v;
}

// The other corners are worked out from the vertices at the moment they are set. After moving
// vertex 0, set 1 and 2 again, and then 3.
void UiQuad::SetVertex0(const UiQuadCorner& corner) {
  const UiQuadCorner s = ScaleInputs(corner);
  SetVertex(0, s.x, s.y, s.u, s.v);
}

void UiQuad::SetVertex1(const UiQuadCorner& offset) { SetFrom(1, vertices_[0], offset); }

void UiQuad::SetVertex2(const UiQuadCorner& offset) { SetFrom(2, vertices_[0], offset); }

// Vertex 2 must be in place already. With the layout factors, vertex 0 at x 96, vertex 2 offset by
// 48 and vertex 3 by 192 give 0.1, 0.15 and 0.35.
void UiQuad::SetVertex3(const UiQuadCorner& offset) { SetFrom(3, vertices_[2], offset); }

void UiQuad::SetVertex(int i, float x, float y, float u, float v) {
  if (i < 0 || i >= kVertexCount) return;
  Vertex2D& out = vertices_[i];
  out.x = x;
  out.y = y;
  out.u = u;
  out.v = v;
}

void UiQuad::SetColour(float a, float r, float g, float b, int i) {
  if (i >= kVertexCount) return;
  const int first = i < 0 ? 0 : i;
  const int last = i < 0 ? kVertexCount - 1 : i;
  for (int k = first; k <= last; ++k) {
    vertices_[k].r = r;
    vertices_[k].g = g;
    vertices_[k].b = b;
    vertices_[k].a = a;
  }
}

void UiQuad::Draw() {
  if (texture_ != nullptr) SetStageTexture(texture_, 0);
  DrawScreenVertices(vertices_, kVertexCount, true);
}

// ------------------------------------------------------------ CGame3DUi_Cat

CGame3DUi_Cat::CGame3DUi_Cat() {
  ZeroMatrix(&view_);
  ZeroMatrix(&projection_);
}

CGame3DUi_Cat::~CGame3DUi_Cat() = default;

void CGame3DUi_Cat::Init() {
  // Rows of an earlier use go back first, or their memory would be lost.
  if (cast_.GetEntryCount() > 0) cast_.Release();
  ZeroMatrix(&view_);
  ZeroMatrix(&projection_);
  row_count_ = 0;
  cast_.Reset();
  // Only the pointer is taken here. The matrices stay zero until the first EndFrame, so drawing
  // has to wait for it.
  camera_ = GetUiCameraRecord();
}

void CGame3DUi_Cat::Release() {
  cast_.Release();
  ZeroMatrix(&view_);
  ZeroMatrix(&projection_);
  row_count_ = 0;
}

void CGame3DUi_Cat::SetRowCount(int n) {
  cast_.SetupModels(n, nullptr, 0, nullptr);
  // Read back from the cast instead of taking n, so the loops stay within the rows that were
  // really made.
  row_count_ = cast_.GetEntryCount();
}

void CGame3DUi_Cat::AddModel(CRmd* model, CTexture* textures, int row) {
  if (model == nullptr || textures == nullptr || row < 0) return;
  CastModelParams params;
  params.Init();
  params.entry = row;
  params.model = model;
  params.texture_set = textures;
  params.SetOptionFlag(0);
  cast_.LoadModel(params);
}

ModelInstance* CGame3DUi_Cat::GetRowModel(int row) const {
  ModelInstance* m = cast_.GetModel(row);
  return m != nullptr && m->HasModel() ? m : nullptr;
}

void CGame3DUi_Cat::ResetRowMotions(int row) {
  if (ModelInstance* m = GetRowModel(row)) m->ResetMotions();
}

void CGame3DUi_Cat::UpdateRow(float dt, int row) {
  if (row_count_ <= 0) return;
  ModelInstance* m = GetRowModel(row);
  if (m == nullptr) return;
  m->UpdateMotion(dt);
  m->AdvanceMatAnim(dt);
  m->UpdateSkeleton(nullptr);
}

void CGame3DUi_Cat::UpdateRows(float dt, int skip_a, int skip_b) {
  // Both passes use this one filter, so a skipped row misses its motion and its skeleton alike.
  auto updated = [&](int row) { return row != skip_a && row != skip_b ? GetRowModel(row) : nullptr; };
  for (int row = 0; row < row_count_; ++row) {
    if (ModelInstance* m = updated(row)) {
      m->UpdateMotion(dt);
      m->AdvanceMatAnim(dt);
    }
  }
  // A second pass, so no skeleton is updated before the motions of all the chosen rows have
  // advanced.
  for (int row = 0; row < row_count_; ++row) {
    if (ModelInstance* m = updated(row)) m->UpdateSkeleton(nullptr);
  }
}

void CGame3DUi_Cat::UpdateAll(float dt) { UpdateRows(dt, -1, -1); }

void CGame3DUi_Cat::UpdateAllExcept(float dt, int a, int b) { UpdateRows(dt, a, b); }

void CGame3DUi_Cat::EndFrame() {
  for (int row = 0; row < row_count_; ++row) {
    if (ModelInstance* m = GetRowModel(row)) m->EndFrame();
  }
  cast_.UpdateWorldMatrix();
  // Takes the frame time itself, so a second call in the same frame would step the fade twice.
  cast_.UpdateFade(GetScaledFrameTime());
  // Without a camera the matrices keep their last values, zero after Init.
  if (camera_ == nullptr) return;
  camera_->GetView(&view_);
  camera_->GetProjection(&projection_);
}

bool CGame3DUi_Cat::DrawRow(int row) {
  Matrix44 world;
  cast_.GetWorldMatrix(&world);
  return DrawRowAt(row, &world, cast_.GetMeshGroupMap(row), cast_.GetGroupVisibility(row));
}

bool CGame3DUi_Cat::DrawRowModel(int row, const Matrix44* world) {
  return DrawRowAt(row, world, cast_.GetMeshGroupMap(row), cast_.GetGroupVisibility(row));
}

bool CGame3DUi_Cat::DrawRowAt(int row, const Matrix44* world, const int8_t* mesh_group_map,
                              const uint8_t* group_visibility) {
  ModelInstance* m = GetRowModel(row);
  if (m == nullptr || world == nullptr) return false;
  return m->DrawAllMeshes(view_, projection_, *world, mesh_group_map, group_visibility, 0, true);
}

bool CGame3DUi_Cat::DrawRowEx(int row, const Matrix44* world, const Float4* colour1, const Float4* colour2,
                              const int8_t* mesh_group_map, const uint8_t* group_visibility,
                              const int8_t* mesh_colour_groups) {
  ModelInstance* m = GetRowModel(row);
  if (m == nullptr || world == nullptr) return false;
  // mesh_group_map goes in twice, for grouping and for colour choice. If mesh_colour_groups[5] is
  // 3 and mesh_group_map[3] is 2, mesh 5 is drawn with colour2.
  return m->DrawWithMeshColours(view_, projection_, *world, mesh_group_map, group_visibility, mesh_group_map,
                                mesh_colour_groups, colour1, colour2, 0, true);
}

void CGame3DUi_Cat::PlayMotion(int row, CRmo* motion, bool loop, float loop_start, float end_frame,
                               float speed, float blend_frames, float frame, int track) {
  cast_.SetMotionOnEntry(row, motion, loop, loop_start, end_frame, speed, blend_frames, frame, track);
}

void CGame3DUi_Cat::PlayMatAnim(int row, const void* anim, size_t size, float start_frame, float end_frame,
                                float speed) {
  cast_.PlayMatAnimOn(row, anim, size, start_frame, end_frame, speed);
}

void CGame3DUi_Cat::ProjectToScreen(Float4* out, const Float4* position) const {
  if (out == nullptr || position == nullptr) return;
  // The copy is read from here on, so out and position may be the same vector.
  const Float4 point = *position;
  ProjectToUiScreen(out, point, view_, projection_);
}
