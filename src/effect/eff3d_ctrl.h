#pragma once
// Model effects: small animated models (a mesh with its texture, motions
// and material animation) placed in the world or at a bone of a cast, and
// the one controller that loads them and plays them.
//
// CEff3DCtrl_New loads up to three model-effect files, found in the
// "EFFECT" file-name table under the keys of the stage's requests, into
// three asset slots "MODEL_EFFECT_3D_INFO_<t>", and keeps one
// CEffect3D_New cast per model found in them (at most three in all). A
// model's second text names its ids: characters 0 to 2 the base id (blank
// padded digits, or '-' for -1), characters 4 and 5 "3D" for the world
// pass (anything else: the screen pass). Motion variant l of model N is the
// motion "N_l" and answers base id + l. A started cast is registered at its
// own index until its motion has played out.
//
// Threads: everything on MainThread but the two draw passes, which run on
// DispThread under the render lock; nothing here takes a lock.
#include <array>
#include <cstddef>
#include <cstdint>

#include "assets/cat_asset.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "graphics/camera.h"
#include "system/vector_math.h"

class CTask;

// What a caller fills to start a model effect.
struct ModelEffectSpawn {
  int32_t id = 0;
  Float4 position{};
  Float4 rotation{};  // Euler angles, radians
  Float4 scale{1.0f, 1.0f, 1.0f, 1.0f};
  Float4 offset{};           // from the followed bone, turned by the bone
  CCast* owner = nullptr;    // null: placed in the world
  int32_t model_entry = -1;  // the owner's entry followed
  int32_t bone = -1;         // the bone of that entry followed
};

class CEffect3D_New : public CCast {
 public:
  // Bits of the effect's own flag word (not the cast's).
  enum Bit : int { kFinished = 0, kActive = 1, kEndsWithMotion = 2, kPaused = 4 };

  CEffect3D_New();
  ~CEffect3D_New() override;
  // Its own state cleared, the cast reset as kind 11 with one model entry
  // (records from memory-map pool 2), not active.
  void Reset() override;
  // While active: each entry's motion advances by dt, then its skeleton.
  void UpdateMotion(float dt) override;
  // While active: end of frame and material animation, the placement at
  // the owner's bone (or from its own transform), Kill once the motion
  // ends when it ends with its motion, then the fade.
  void PostUpdate() override;
  // While active: every entry with the world matrix and its group tables.
  void Draw(const Matrix44& view, const Matrix44& projection) override;

  // The effect's own bits; outside 0..31 nothing (TestFlag: false).
  void SetFlag(int bit);
  void ClearFlag(int bit);
  bool TestFlag(int bit) const;
  uint32_t GetOwnFlags() const { return own_flags_; }

  // Keeps the pass and builds entry 0 from the description; a null model
  // leaves the entry without one (nothing drawn).
  void SetModel(const CastModelParams& description, int two_d);
  // Not finished; position, rotation and scale from the spawn; owner,
  // entry, bone and offset copied.
  void Place(const ModelEffectSpawn& spawn);
  // Entry 0 at frame 0, then active.
  void Start();
  // Finished, not active, ends with its motion, not paused.
  void Kill();

  int GetTwoD() const { return two_d_; }
  CCast* GetOwner() const { return owner_; }
  const Float4& GetOffset() const { return offset_; }
  int GetOwnerEntry() const { return owner_entry_; }
  int GetOwnerBone() const { return owner_bone_; }

 private:
  void ClearOwnState();

  CCast* owner_ = nullptr;
  Float4 offset_{};
  int32_t two_d_ = 0;
  int32_t owner_entry_ = -1;
  int32_t owner_bone_ = -1;
  uint32_t own_flags_ = 0;
};

class CEff3DCtrl_New : public CCasts {
 public:
  static constexpr int kCasts = 3;
  static constexpr int kRequests = 3;
  static constexpr int kTables = 3;
  static constexpr int32_t kGeneralBytes = 0x44000;
  static constexpr int32_t kModelBytes = 0x4000;
  static constexpr int32_t kTextureBytes = 0xc000;

  struct Request {
    uint32_t key = 0;
    uint32_t second_key = 0;
    uint8_t requested = 0;
    uint8_t loaded = 0;
  };

  CEff3DCtrl_New() = default;
  CEff3DCtrl_New(const CEff3DCtrl_New&) = delete;
  CEff3DCtrl_New& operator=(const CEff3DCtrl_New&) = delete;
  ~CEff3DCtrl_New() override = default;

  // A controller made before is released first. Empties the requests and
  // tables, sizes the three memory areas, resets the three casts, takes
  // the cast table from memory-map pool 0, makes the asset's 3 slots,
  // stops every cast and resets the screen camera.
  void Create();
  // Adds a request unless an entry holds both keys already: the first
  // entry with both keys 0. A fourth distinct request is refused (entry
  // 0's tables may be built and in use), with a note on stderr.
  void RequestSet(uint32_t key, uint32_t second_key);
  // Queues the loads of the requests not loaded yet; true when one was
  // queued. A request whose keys find no file is marked loaded all the
  // same. At most three tables in all.
  bool RequestLoad(CTask* task);
  // A model-effect file held whole in memory, loaded as the first free
  // table under the request of both keys (added when absent): false, with
  // nothing kept, when there is no such request or free table, or the file
  // is refused (*error, when given, names the fault). For tools, tests and
  // fuzzing; BuildTables follows.
  bool LoadTableFromMemory(uint32_t key, uint32_t second_key, const uint8_t* data, size_t size,
                           const char** error);
  // Builds the objects of the loaded slots and sets up one cast per model.
  void BuildTables();
  // Starts the cast whose model answers the spawn's id (restarting it when
  // it still runs); false when none does.
  bool SpawnForFrame(const ModelEffectSpawn& spawn, bool loop);
  // Kills every cast and unregisters the registered ones.
  void RemoveAll();
  void PauseAll();
  void ResumeAll();
  // Frees the casts' models, the areas, the slots and the cast table, and
  // clears the controller as at construction.
  void Release() override;

  // The frame passes. DrawAll: the world pass with the view and projection
  // SetCamera gave; DrawAllSecond: the screen pass with the screen camera.
  void UpdateAll(float dt) override;
  void PostUpdateAll() override;
  void DrawAll() override;
  void DrawAllSecond();

  bool IsCreated() const { return created_; }
  // 1 + the highest entry whose two keys are both set; 0 for none.
  int GetRequestCount() const { return request_count_; }
  const Request& GetRequest(int i) const { return requests_[static_cast<size_t>(i)]; }
  int GetTableCount() const { return table_count_; }
  // The request table t came from, -1 for none or t outside 0..2.
  int GetTableOrigin(int t) const;
  // Null outside 0..2.
  CEffect3D_New* GetEffect(int i);
  // The slot of table t; null outside 0..2 or before Create.
  CatAssetInfo* GetTableSlot(int t);
  CCatAsset& Asset() { return asset_; }
  const Matrix44& GetScreenView() const { return screen_view_; }
  const Matrix44& GetScreenProjection() const { return screen_projection_; }

  // "MODEL_EFFECT_3D_INFO_<t>".
  static void TableLabel(int t, char out[32]);

 private:
  // Queues the files of request r; true when a load was queued.
  bool LoadRequest(CTask* task, int r);
  void CountRequests();
  // Calls visit(slot, label, model, cast index) for every model of the
  // built tables in build order; stops when visit answers true.
  template <typename Visit>
  bool ForEachModel(Visit visit);
  // The cast table: kCasts places of memory-map pool 0.
  void DrawPass(const Matrix44& view, const Matrix44& projection, int two_d);

  std::array<CEffect3D_New, kCasts> casts_{};
  CCatAsset asset_;
  std::array<Request, kRequests> requests_{};
  int32_t request_count_ = 0;
  int32_t table_count_ = 0;
  std::array<int32_t, kTables> table_origin_{-1, -1, -1};
  int32_t model_count_ = 0;
  CCamera screen_camera_;
  Matrix44 screen_view_{};
  Matrix44 screen_projection_{};
  CCast** cast_table_ = nullptr;
  bool created_ = false;
};

CEff3DCtrl_New* GetEff3DCtrl();

// The base id a model's second text (length bytes, possibly without a
// terminator) gives: false when it is shorter than six characters or its
// id characters are not blank-padded digits ('-' in character 0: -1).
bool ParseModelEffectBaseId(const char* text, size_t length, int32_t* out);
// Characters 4 and 5 are "3D".
bool IsModelEffectWorldText(const char* text, size_t length);
