#pragma once
// The light-weight layers that menus and the in-stage display draw beside
// their layout widgets, all laid out in the 960 x 544 interface space:
//   CGame2DUi_Tex  one texture file of its own, loaded into a private
//                  memory block and cut into up to 10 screen rectangles;
//   CGame2DUi_Cat  up to 20 sprites cut from a texture object the owner
//                  lends it;
//   UiQuad         one free-form textured quad given corner by corner
//                  (slanted gauges);
//   CGame3DUi_Cat  rows of 3D layout models, held as the model entries of
//                  one embedded cast, animated row by row and drawn with
//                  the view and projection of the common UI camera.
//
// Lifecycle. The 2D layers are constructed cleared. CGame2DUi_Tex: Init
// (buffer size) once, Load, wait until the loader is idle, CreateTexture,
// SetTextureSize with texture 0's size, SetRect per rectangle, DrawRect
// every frame, Release before it is loaded again. CGame2DUi_Cat: Init,
// SetTexture, SetTextureSize, SetSprite per sprite, DrawSprite every frame.
// CGame3DUi_Cat: Init, SetRowCount, AddModel per row, then every frame the
// row updates, EndFrame and the draws; Release at the end. Init of a layer
// that still holds memory or rows gives them back first.
//
// Threads. The layers belong to their owners and take no lock. The draws
// run on the display thread. What they read is written by the setters, by
// EndFrame and PlayMotion (which flip the rows' bone buffers and, for
// EndFrame, copy the camera's view and projection) and by the row updates
// (the bones those flips publish): owners make these calls in the second
// update pass, under the render lock, or on the display thread before
// drawing. CGame2DUi_Tex's file address and size are written by the loader
// task; read them, and call CreateTexture, only once the loader is idle.
#include <cstddef>
#include <cstdint>

#include "cast/cast.h"
#include "graphics/draw/sprite.h"
#include "graphics/texture/texture.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/vector_math.h"

class CCamera;
class CRmd;
class CRmo;
struct TextureRecord;

// The rectangles of a 2D layer: the texture size with its texel factors,
// the screen factors and N sprite records (x, y, z, width, height in
// screen fractions; u0, u1, v0, v1 in texture fractions; r, g, b, a).
template <int N>
struct UiSpriteTable {
  static constexpr int kCount = N;

  int32_t texture_width;
  int32_t texture_height;
  float texel_u;   // 1 / texture width
  float texel_v;   // 1 / texture height
  float screen_x;  // 1 / 960 once a rectangle is set
  float screen_y;  // 1 / 544 once a rectangle is set
  SpriteParams sprites[N];

  // Every field 0.
  void Clear();
  // A size of 0 or below gives a texel factor of 0.
  void SetTextureSize(int width, int height);
  // Screen pixels and texels; z 1.0 and white. The texel factors are the
  // ones SetTextureSize gave: before it, texture coordinates are 0. An i
  // outside 0..N - 1 changes nothing, here and in the setters below.
  void SetRect(int i, float x0, float y0, float x1, float y1, int tx0, int ty0, int tx1, int ty1);
  // The screen part alone; texture coordinates and colour kept.
  void SetScreenRect(int i, float x0, float y0, float x1, float y1);
  void SetColour(int i, float r, float g, float b, float a);
  // Null outside 0..N - 1.
  const SpriteParams* Get(int i) const { return i >= 0 && i < N ? &sprites[i] : nullptr; }

 private:
  bool SetScreenPart(int i, float x0, float y0, float x1, float y1);
};

// A layer with one texture file of its own.
class CGame2DUi_Tex {
 public:
  static constexpr int kRectCount = 10;
  // The render target made when the file holds no image.
  static constexpr int kFallbackWidth = 85;
  static constexpr int kFallbackHeight = 285;

  CGame2DUi_Tex();
  // ------------------------------------------------------ virtual slots
  virtual ~CGame2DUi_Tex();
  // Takes memory_size bytes of texture memory, 16-aligned, for the file
  // buffer and hands them to the layer's pool; clears everything else.
  virtual void Init(int memory_size);
  // Gives back the textures, the file's block and the memory.
  virtual void Release();
  // Queues the load of the n-th file of `table` whose keys equal the
  // non-null keys into the layer's buffer (the buffer is emptied first).
  // False, and nothing queued, when the file-name database has no such
  // file.
  virtual bool Load(const char* table, const char* key1, const char* key2, const char* key3, int n);
  // Nothing while no file has arrived. Otherwise the textures of the file
  // (a texture pack); when it holds none, one empty 85 x 285 24-bit render
  // target instead.
  virtual void CreateTexture();
  // Empty: the slots that other interface objects use for their steps.
  virtual void Update(float) {}
  virtual void Move() {}
  // Texture 0 on stage 0, then rectangle i at depth 0; the owner sets the
  // 2D states.
  virtual void DrawRect(int i);

  // ------------------------------------------------------ rectangles
  void SetTextureSize(int width, int height) { table_.SetTextureSize(width, height); }
  void SetRect(int i, float x0, float y0, float x1, float y1, int tx0, int ty0, int tx1, int ty1) {
    table_.SetRect(i, x0, y0, x1, y1, tx0, ty0, tx1, ty1);
  }
  void SetSpriteColour(int i, float r, float g, float b, float a) { table_.SetColour(i, r, g, b, a); }

  const UiSpriteTable<kRectCount>& GetTable() const { return table_; }
  CTexture& GetTexture() { return texture_; }
  // The loaded file: null and 0 until the loader has placed it.
  const void* GetFile() const { return file_; }
  uint32_t GetFileSize() const { return file_size_; }

 private:
  UiSpriteTable<kRectCount> table_;
  CTexture texture_;
  MemAllocInfo memory_;
  BlockPool pool_;
  void* file_ = nullptr;
  uint32_t file_size_ = 0;
};

// A layer of sprites cut from a texture object the owner keeps.
class CGame2DUi_Cat {
 public:
  static constexpr int kSpriteCount = 20;

  CGame2DUi_Cat();
  // ------------------------------------------------------ virtual slots
  virtual ~CGame2DUi_Cat();
  // Init and Release clear the sprite table; the texture object stays.
  virtual void Init();
  virtual void Release();
  // Texture 0 of the texture object on stage 0, then sprite i. The angle
  // turns the sprite about its centre (radians), as DrawSpriteEx does.
  // The owner sets the 2D states.
  virtual void DrawSprite(int i, float angle);

  // ------------------------------------------------------ sprites
  // Not owned; it must outlive the layer's draws.
  void SetTexture(CTexture* texture) { texture_ = texture; }
  CTexture* GetTexture() const { return texture_; }
  void SetTextureSize(int width, int height) { table_.SetTextureSize(width, height); }
  void SetSprite(int i, float x0, float y0, float x1, float y1, int tx0, int ty0, int tx1, int ty1) {
    table_.SetRect(i, x0, y0, x1, y1, tx0, ty0, tx1, ty1);
  }
  void SetSpriteScreenRect(int i, float x0, float y0, float x1, float y1) {
    table_.SetScreenRect(i, x0, y0, x1, y1);
  }
  void SetSpriteColour(int i, float r, float g, float b, float a) { table_.SetColour(i, r, g, b, a); }

  const UiSpriteTable<kSpriteCount>& GetTable() const { return table_; }

 private:
  UiSpriteTable<kSpriteCount> table_;
  CTexture* texture_ = nullptr;
};

// One corner as given to UiQuad: pixels and texels, or offsets of them.
struct UiQuadCorner {
  float x, y, u, v;
};

// One textured quad given corner by corner: vertex 0 is the first corner,
// vertex 1 lies along one edge from it, vertex 2 along the other, and
// vertex 3 is placed from vertex 2 (a parallelogram when its offsets equal
// vertex 1's). Vertices 0, 1, 2, 3 are drawn as top-left, top-right,
// bottom-left, bottom-right of one quad.
class UiQuad {
 public:
  static constexpr int kVertexCount = 4;

  // No texture; every vertex at 0 and white; screen factors of the back
  // buffer.
  void Init();
  // Screen factors 1/960 and 1/544: the quad is laid out in the interface
  // space. Owners call it after Init.
  void InitScreenScale();
  // Not owned; null draws untextured. Texel factors from the texture's top
  // level (0 without a texture or a size).
  void SetTexture(TextureRecord* texture);
  // Pixels and texels, scaled by the factors.
  void SetVertex0(const UiQuadCorner& corner);
  // Scaled offsets from vertex 0.
  void SetVertex1(const UiQuadCorner& offset);
  void SetVertex2(const UiQuadCorner& offset);
  // Scaled offsets from vertex 2.
  void SetVertex3(const UiQuadCorner& offset);
  // The four values of vertex i as they are (screen and texture
  // fractions); an i outside 0..3 is ignored.
  void SetVertex(int i, float x, float y, float u, float v);
  // Vertex i's colour, or all four for a negative i; an i above 3 is
  // ignored. Alpha first.
  void SetColour(float a, float r, float g, float b, int i);
  // The texture on stage 0 when there is one, then the quad; the owner
  // sets the 2D states.
  void Draw();

  // Null outside 0..3.
  const Vertex2D* GetVertex(int i) const { return i >= 0 && i < kVertexCount ? &vertices_[i] : nullptr; }
  TextureRecord* GetTexture() const { return texture_; }

 private:
  UiQuadCorner ScaleInputs(const UiQuadCorner& in) const;
  void SetFrom(int i, const Vertex2D& base, const UiQuadCorner& offset);

  TextureRecord* texture_ = nullptr;
  Vertex2D vertices_[kVertexCount] = {};
  float screen_x_ = 0.0f;
  float screen_y_ = 0.0f;
  float texel_u_ = 0.0f;
  float texel_v_ = 0.0f;
};

// Rows of 3D layout models: row r is model entry r of the embedded cast,
// drawn at the cast's world matrix (or one the caller gives) with the view
// and projection EndFrame took from the common UI camera.
class CGame3DUi_Cat {
 public:
  CGame3DUi_Cat();
  // ------------------------------------------------------ virtual slots
  virtual ~CGame3DUi_Cat();
  // Clears the matrices and the rows, resets the cast and takes the common
  // UI camera.
  virtual void Init();
  // Gives back the rows and the cast's work memory; clears the matrices.
  virtual void Release();
  // Binds the model and its texture set to a row. Nothing for a null model
  // or texture set, a negative row or a row beyond the row count.
  virtual void AddModel(CRmd* model, CTexture* textures, int row);
  // n rows of one model each, their work memory taken by the cast from
  // memory-map pool 2; the row count is the number of rows made (0 when
  // the pool cannot supply them). Once after Init.
  virtual void SetRowCount(int n);
  // Flips every row's bone buffers, places the cast and steps its fade,
  // then takes the camera's view and projection. Once a frame, after the
  // row updates and before the draws.
  virtual void EndFrame();
  // A row's motion and material animation by dt, then its skeleton; rows
  // without a model are skipped.
  virtual void UpdateRow(float dt, int row);
  // Every row's motion and material animation, then every skeleton.
  virtual void UpdateAll(float dt);
  // The same, skipping rows a and b (which may be the same row).
  virtual void UpdateAllExcept(float dt, int a, int b);
  // The row's model at the cast's world matrix with the row's mesh-group
  // tables. False, and nothing drawn, without a model.
  virtual bool DrawRow(int row);

  // ------------------------------------------------------ more draws
  // Each false, and nothing drawn, without a model or a world matrix.
  bool DrawRowModel(int row, const Matrix44* world);
  // Caller's mesh-group tables (group numbers 0..127).
  bool DrawRowAt(int row, const Matrix44* world, const int8_t* mesh_group_map,
                 const uint8_t* group_visibility);
  // Mesh i is drawn with colour choice mesh_group_map[mesh_colour_groups[i]]
  // (1 colour1, 2 colour2, 0 none): the mesh-group map doubles as the table
  // of colour choices by group.
  bool DrawRowEx(int row, const Matrix44* world, const Float4* colour1, const Float4* colour2,
                 const int8_t* mesh_group_map, const uint8_t* group_visibility,
                 const int8_t* mesh_colour_groups);

  // ------------------------------------------------------ animation
  // A negative frame starts at loop_start, a negative end frame keeps the
  // motion's; the new pose shows at once.
  void PlayMotion(int row, CRmo* motion, bool loop, float loop_start, float end_frame, float speed,
                  float blend_frames, float frame, int track);
  // Clears all three motion tracks of the row's model, so that its clips
  // can be played anew; nothing for a row without a model.
  void ResetRowMotions(int row);
  // A negative end frame means the animation's last frame.
  void PlayMatAnim(int row, const void* anim, size_t size, float start_frame, float end_frame, float speed);

  // ------------------------------------------------------ matrices
  const Matrix44& GetView() const { return view_; }
  const Matrix44& GetProjection() const { return projection_; }
  // The 960 x 544 screen point (y down) of a position under the layer's
  // view and projection: x and y of out are written, z and w kept.
  void ProjectToScreen(Float4* out, const Float4* position) const;

  int GetRowCount() const { return row_count_; }
  // The row's model instance, or null.
  ModelInstance* GetRowModel(int row) const;
  CCast& GetCast() { return cast_; }
  CCamera* GetCamera() const { return camera_; }

 private:
  void UpdateRows(float dt, int skip_a, int skip_b);

  Matrix44 view_;
  Matrix44 projection_;
  int32_t row_count_ = 0;
  CCast cast_;
  CCamera* camera_ = nullptr;
};
