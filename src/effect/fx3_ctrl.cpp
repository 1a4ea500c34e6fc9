/*
 * Brings effect packs from request to registration and passes play, stop and placement calls on to
 * the effect manager. Init or InitWith starts the manager; RequestPack files a record,
 * LoadRequestedPacks starts the loads, and RegisterPacks hands the contents of the loaded packs to
 * the manager. Play packs the owner, bone and offsets into an attachment block, from which
 * EffectUserCallback works out a matrix and a speed before each update of the instance. The pack
 * records and screen matrices live in one store outside the controller, and most calls do nothing
 * while the controller is not initialised.
 */
#include "effect/fx3_ctrl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "cast/cast.h"
#include "cast/effect_request.h"
#include "cast/game_speed.h"
#include "effect/eff_arena.h"
#include "graphics/device/device.h"
#include "graphics/texture/texture.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

CFx3Ctrl g_fx3_ctrl;
// Held outside CFx3Ctrl, so whichever controller object is used works on the same packs and
// records.
EffectPackStore g_store;

constexpr const char* kPackArea = "MEM_EFFECT_FX_INFO";
constexpr float kPi = 3.14159265358979f;

// Copied byte by byte, because p points into pack data and need not be aligned for an int32_t.
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks, then at least one digit, up to the end of the field.
bool RightAlignedNumber(const char* field, int width, int32_t* out) {
  int i = 0;
  while (i < width && field[i] == ' ') ++i;
  // A field of blanks alone is no number, not 0.
  if (i == width) return false;
  int32_t value = 0;
  for (; i < width; ++i) {
    if (!IsDigit(field[i])) return false;
    // "  7" gives 7 and " 12" gives 12, while "7  " fails on its trailing blank. The callers'
    // fields are 2 or 3 characters wide, so the value stays below 1000.
    value = value * 10 + (field[i] - '0');
  }
  *out = value;
  return true;
}

// i counts raw-data entries, while the name lookup counts all entries of the slot, hence the added
// first index.
const char* RawEntryName(const CatAssetInfo* slot, int32_t i) {
  const int32_t first = CatTypeFirstIndex(slot, kCatData);
  return first < 0 ? nullptr : GetCatEntryAltPtr1(slot, first + i);
}

// "FX_EFF_" and the id characters of a second text without their leading
// blanks.
void EffectEntryName(const char* text, char out[16]) {
  // "  7" gives "FX_EFF_7", "012" gives "FX_EFF_012", and a text starting with '-' gives
  // "FX_EFF_-". The longest result takes 7 + 3 characters and a terminator, 11 of the 16 bytes.
  std::strcpy(out, "FX_EFF_");
  std::size_t at = 7;
  if (text[0] == '-') {
    out[at++] = '-';
  } else {
    int i = 0;
    while (i < 3 && text[i] == ' ') ++i;
    for (; i < 3 && text[i] != '\0'; ++i) out[at++] = text[i];
  }
  out[at] = '\0';
}

// Pairs the two entries by position: record j of the name table names texture j of the texture
// entry. A pack without either entry registers no textures.
void RegisterTextures(int index, CatAssetInfo* slot) {
  char label[32];
  CFx3Ctrl::PackLabel(index, label);
  CTexture* textures = g_store.packs.GetTextureByLabel(label, "FX_EFF_TEX", 0);
  int32_t size = 0;
  const uint8_t* table = GetCatData(slot, "FX_EFF_TEX_ID", 0, &size);
  if (textures == nullptr || table == nullptr || size < 4) return;
  VisitFx3TextureNames(table, size, [textures](int32_t j, const char* name) {
    // The visitor may hand out one record more than the table's count, so j is held against the
    // textures really present: with 3 textures, record 3 is skipped.
    if (j < textures->GetCount()) EffMgrAddTexture(name, GetD3DTexture(textures->GetTexture(j)));
  });
}

// Each model is filed under its second text, since the entries all share one entry name. An entry
// without data or with an empty text is passed over.
void RegisterModels(CatAssetInfo* slot) {
  const int models = CountCatEntries(slot, kCatData, "FX_EFF_MODEL");
  for (int k = 0; k < models; ++k) {
    const int32_t at = FindCatEntryIndex(slot, "FX_EFF_MODEL", k, kCatData);
    if (at < 0) continue;
    int32_t size = 0;
    uint8_t* data = GetCatDataEntry(slot, at, &size);
    char name[64];
    if (data == nullptr || !ReadFx3SecondText(slot, at, name, sizeof name) || name[0] == '\0') continue;
    EffMgrAddModel(name, static_cast<uint32_t>(size), data);
  }
}

// Walks the raw-data positions 0 to total - 1, so an effect entry is reached only when it lies
// within that leading range. Entries in the range whose second text does not parse are skipped.
void RegisterEffects(CatAssetInfo* slot) {
  const int32_t total = CountFx3EffectEntries(slot);
  for (int32_t m = 0; m < total; ++m) {
    char text[64];
    Fx3EffectText parsed;
    const char* name = RawEntryName(slot, m);
    if (name == nullptr || !ReadFx3SecondText(slot, m, text, sizeof text) ||
        !ParseFx3EffectText(text, static_cast<int32_t>(std::strlen(text)), &parsed)) {
      continue;
    }
    int32_t size = 0;
    uint8_t* data = GetCatDataEntry(slot, m, &size);
    if (data == nullptr) continue;
    // Filed before the registration below, which makes instances of the effect by this name.
    EffMgrAddNamedEffect(name, static_cast<uint32_t>(size), data);
    EffMgrRegisterInfo info;
    info.effect_id = parsed.id;
    info.effect_name = name;
    info.count = parsed.count;
    info.pass = parsed.pass;
    EffMgrRegisterData(info);
  }
}

Matrix44 Identity() {
  Matrix44 m;
  SetIdentityMatrix(&m);
  return m;
}

}  // namespace

// ------------------------------------------------------------ screen space

void MakeFx3ScreenView(Matrix44* view) {
  // The eye stands on the positive z axis and looks at the origin. That gives the axes x (1, 0,
  // 0), y (0, 1, 0) and z (0, 0, 1), so the view only moves points by -5000 in z.
  const float eye[3] = {0.0f, 0.0f, 5000.0f};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  auto normalise = [](float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector too short to divide by becomes the x axis; this would happen to the cross product
    // if the eye were moved onto the up axis.
    if (len < 1e-6f) {
      v[0] = 1.0f;
      v[1] = v[2] = 0.0f;
      return;
    }
    for (int i = 0; i < 3; ++i) v[i] /= len;
  };
  auto cross = [](const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  float z[3] = {eye[0], eye[1], eye[2]};
  normalise(z);
  float x[3];
  cross(up, z, x);
  normalise(x);
  float y[3];
  cross(z, x, y);
  *view = Matrix44{};
  // Vectors are rows here: the axes fill the columns and the translation goes into row 3.
  for (int i = 0; i < 3; ++i) {
    view->At(i, 0) = x[i];
    view->At(i, 1) = y[i];
    view->At(i, 2) = z[i];
  }
  view->At(3, 0) = -dot(x, eye);
  view->At(3, 1) = -dot(y, eye);
  view->At(3, 2) = -dot(z, eye);
  view->At(3, 3) = 1.0f;
}

// An orthographic projection whose extents stay near 960 by 544 units whatever the screen size. A
// width of 1920 gives right = 960 * (960 / 1920) = 480, the same as a width of 960; an odd width
// falls slightly short because width / 2 drops the half. A size of 0 or less counts as 960 by 544.
void MakeFx3ScreenProjection(Matrix44* projection, int width, int height) {
  const float w = width > 0 ? static_cast<float>(width) : 960.0f;
  const float h = height > 0 ? static_cast<float>(height) : 544.0f;
  const float half_w = width > 0 ? static_cast<float>(width / 2) : 480.0f;
  const float half_h = height > 0 ? static_cast<float>(height / 2) : 272.0f;
  const float right = half_w * (960.0f / w);
  const float left = -right;
  const float top = half_h * (544.0f / h);
  const float bottom = -top;
  const float zn = 1.0f;
  const float zf = 10000.0f;
  *projection = Matrix44{};
  projection->At(0, 0) = 2.0f / (right - left);
  projection->At(1, 1) = 2.0f / (top - bottom);
  // Maps view z from -1 to -10000 onto depth 0 to 1. With the screen view, a point at z 0 lies at
  // -5000 and gets 4999 / 9999, about the middle.
  projection->At(2, 2) = 1.0f / (zn - zf);
  projection->At(3, 0) = (left + right) / (left - right);
  projection->At(3, 1) = (top + bottom) / (bottom - top);
  projection->At(3, 2) = zn / (zn - zf);
  projection->At(3, 3) = 1.0f;
}

// Fixed columns: the id in characters 0 to 2, "2D" or something else in 4 and 5, the count in 7
// and 8. " 12 2D  3" gives id 12, pass 1 and count 3. Characters 3 and 6 are not checked, and out
// is written only on success.
bool ParseFx3EffectText(const char* text, int32_t length, Fx3EffectText* out) {
  if (text == nullptr || out == nullptr || length < 9) return false;
  Fx3EffectText parsed;
  if (!RightAlignedNumber(text, 3, &parsed.id)) return false;
  if (!RightAlignedNumber(text + 7, 2, &parsed.count)) return false;
  // Two digits cannot exceed 99, so in effect this refuses a count of 0.
  if (parsed.count < 1 || parsed.count > 99) return false;
  parsed.pass = text[4] == '2' && text[5] == 'D' ? 1 : 0;
  *out = parsed;
  return true;
}

// The text may fill its whole stride without a terminator, so the copy stops at the stride or at
// capacity - 1, whichever is less, and adds its own. capacity must be at least 1, as 0 would wrap
// around. On false, out is left as it was.
bool ReadFx3SecondText(const CatAssetInfo* slot, int32_t i, char* out, std::size_t capacity) {
  const int32_t first = CatTypeFirstIndex(slot, kCatData);
  const uint8_t* extra = first < 0 ? nullptr : GetCatEntryAltPtr2(slot, first + i);
  const int32_t stride = GetCatEntryAltSize2(slot);
  if (extra == nullptr || stride <= 0) return false;
  const std::size_t n = std::min(static_cast<std::size_t>(stride), capacity - 1);
  std::size_t len = 0;
  while (len < n && extra[len] != 0) ++len;
  std::memcpy(out, extra, len);
  out[len] = '\0';
  return true;
}

// Adds up, for each raw-data entry, how many entries carry the effect name built from its second
// text. Entries that share a name are counted once per sharer: three of them add 9.
int32_t CountFx3EffectEntries(const CatAssetInfo* slot) {
  const int raw = CountCatEntries(slot, kCatData, nullptr);
  int64_t total = 0;
  for (int i = 0; i < raw; ++i) {
    char text[64];
    if (!ReadFx3SecondText(slot, i, text, sizeof text)) continue;
    char name[16];
    EffectEntryName(text, name);
    total += CountCatEntries(slot, kCatData, name);
  }
  // The sum can exceed the entries there are, as above, and RegisterEffects uses the result as a
  // bound on raw-data positions.
  return static_cast<int32_t>(std::min<int64_t>(total, raw));
}

int32_t VisitFx3TextureNames(const uint8_t* table, int32_t size,
                             const std::function<void(int32_t j, const char* name)>& visit) {
  if (table == nullptr || size < 4) return 0;
  const int32_t n = ReadI32(table);
  // Records 0..n inclusive, whichever way n is meant, but only those that
  // lie inside the entry; the names are copied, the pack is never written.
  int32_t visited = 0;
  // The table is a 4-byte count followed by 40-byte records. With a size of 84, records 0 and 1
  // fit (44 and 84 bytes) and record 2 would need 124, so two are visited even if n is 5. j is 64
  // bits wide so that a huge n cannot overflow the product; a negative n visits none.
  for (int64_t j = 0; j <= n && 4 + 40 * (j + 1) <= size; ++j, ++visited) {
    const uint8_t* record = table + 4 + 40 * j;
    // The name starts 8 bytes into the 40-byte record, so 31 characters stay inside it and leave
    // room for the terminator in name.
    const int32_t length = std::clamp(ReadI32(record + 4), 0, 31);
    char name[32];
    std::memcpy(name, record + 8, static_cast<std::size_t>(length));
    name[length] = '\0';
    visit(static_cast<int32_t>(j), name);
  }
  return visited;
}

// --------------------------------------------------------------- placement

namespace {

// The inputs of the last matrix each handle was placed by, without an
// owner's bone: most effects stand still, and the same inputs to the bit
// make the same matrix, so the turn and the products are not made again.
struct PlacedBy {
  bool valid = false;
  float from[15] = {};  // position, rotation, scale, offset and turn offset
  Matrix44 matrix;
};
// Entries survive a new play of their handle. That is sound because all inputs of the matrix are
// compared, so one left by an earlier effect is used only where it gives the same result.
std::array<PlacedBy, kEffMgrSlotCount> g_placed_by;

// Every placement value that PlacedMatrix reads must be in this array; one left out could change
// without the stored matrix being made again.
void PlacementInputs(const EffectPlacement& placement, const EffectAttachment& a, float out[15]) {
  const float* parts[3] = {placement.position, placement.rotation, placement.scale};
  for (int i = 0; i < 3; ++i) std::memcpy(out + 3 * i, parts[i], 3 * sizeof(float));
  const float offsets[6] = {a.offset.x,          a.offset.y,          a.offset.z,
                            a.rotation_offset.x, a.rotation_offset.y, a.rotation_offset.z};
  std::memcpy(out + 9, offsets, sizeof offsets);
}

// The matrix of an effect on an owner's bone.
void BoneMatrix(Matrix44* m, const Matrix44& scale, const EffectAttachment& a) {
  Matrix44 bone;
  a.owner->GetBoneWorldMatrix(&bone, a.model_entry, a.bone);
  if (a.offset.x != 0.0f || a.offset.y != 0.0f || a.offset.z != 0.0f) {
    Float4 moved;
    // The offset runs along the bone's own axes and is scaled with them. It is added before the
    // turn below.
    TransformDirection(&moved, &bone, &a.offset);
    bone.At(3, 0) += moved.x;
    bone.At(3, 1) += moved.y;
    bone.At(3, 2) += moved.z;
  }
  const Float4& r = a.rotation_offset;
  if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f) {
    Matrix44 rx, ry, rz, xz, xzy, turned;
    MakeRotationXMatrix(&rx, r.x);
    MakeRotationZMatrix(&rz, r.z);
    MakeRotationYMatrix(&ry, r.y);
    MultiplyMatrices(&xz, &rx, &rz);
    MultiplyMatrices(&xzy, &xz, &ry);
    // The turn multiplies from the left, about X, then Z, then Y, so it leaves the bone's
    // translation row alone: the effect turns on the offset point instead of swinging around the
    // bone.
    MultiplyMatrices(&turned, &xzy, &bone);
    bone = turned;
  }
  // Scale acts first, in the effect's own space. The placement's position and rotation play no
  // part on a bone.
  MultiplyMatrices(m, &scale, &bone);
}

// The matrix of an effect placed by its own position and angles.
void PlacedMatrix(Matrix44* m, const Matrix44& scale, const EffectPlacement& placement,
                  const EffectAttachment& a) {
  Matrix44 turn;
  RotationFromAnglesA(&turn, placement.rotation[0], placement.rotation[1], placement.rotation[2]);
  Float4 moved;
  // The offset follows the placement's rotation but not the extra rotation offset or the scale.
  // Without rotation, position (10, 0, 0) and offset (0, 2, 0) give (10, 2, 0).
  TransformDirection(&moved, &turn, &a.offset);
  const Float4 p{placement.position[0] + moved.x, placement.position[1] + moved.y,
                 placement.position[2] + moved.z, 1.0f};
  const float angles[3] = {placement.rotation[0] + a.rotation_offset.x,
                           placement.rotation[1] + a.rotation_offset.y,
                           placement.rotation[2] + a.rotation_offset.z};
  // Without a turn of its own (the usual case) the full turn is the
  // placement's: the same angles to the bit, so the same matrix.
  Matrix44 full_turn = turn;
  // Compares bits, so -0 plus 0, which becomes +0, counts as a difference; that costs a second
  // turn but does not change the result.
  if (std::memcmp(angles, placement.rotation, sizeof angles) != 0)
    RotationFromAnglesA(&full_turn, angles[0], angles[1], angles[2]);
  Matrix44 sr, t;
  MultiplyMatrices(&sr, &scale, &full_turn);
  SetTranslationFromVector(&t, &p);
  MultiplyMatrices(m, &sr, &t);
}

}  // namespace

// Places one instance for its coming update and sets its speed. A handle that already has a
// matrix, for instance from CFx3Ctrl::SetMatrix, keeps it; otherwise the matrix comes from the
// owner's bone, from the stored last result or from the placement. It is set as one shot, so it
// has to be given again for each update.
void EffectUserCallback(int32_t handle, EffectPlacement* placement) {
  if (placement == nullptr) return;
  EffectAttachment a;
  if (placement->attachment != nullptr) std::memcpy(&a, placement->attachment, sizeof a);
  if (!EffMgrHasMatrix(handle)) {
    const bool on_bone = a.owner != nullptr && a.model_entry >= 0 && a.bone >= 0;
    float from[15];
    PlacementInputs(*placement, a, from);
    // An effect on a bone is not remembered, since its bone can move while the 15 inputs stay the
    // same.
    PlacedBy* last = !on_bone && handle >= 0 && handle < kEffMgrSlotCount
                         ? &g_placed_by[static_cast<std::size_t>(handle)]
                         : nullptr;
    if (last != nullptr && last->valid && std::memcmp(last->from, from, sizeof from) == 0) {
      EffMgrSetMatrix(handle, last->matrix, 1);
    } else {
      Matrix44 scale;
      const Float4 s{placement->scale[0], placement->scale[1], placement->scale[2], 1.0f};
      MakeScalingMatrix(&scale, &s);
      Matrix44 m;
      if (on_bone) {
        BoneMatrix(&m, scale, a);
      } else {
        PlacedMatrix(&m, scale, *placement, a);
      }
      if (last != nullptr) {
        last->valid = true;
        std::memcpy(last->from, from, sizeof from);
        last->matrix = m;
      }
      EffMgrSetMatrix(handle, m, 1);
    }
  }
  // Worked out again at each call, so a change of the owner's time scale reaches an effect that is
  // already playing. A time scale of 0.5 and a placement speed of 1 give 0.5.
  if (a.follow_time_scale == 1) {
    EffMgrSetSpeed(handle, GetCastTimeScaleNoFlag(a.owner) * placement->speed);
  } else {
    EffMgrResetSpeed(handle);
  }
}

// ------------------------------------------------------------ start and end

void CFx3Ctrl::Init() {
  // Pool 5 holds one controller's arenas only: a controller started before
  // gives them back first.
  if (initialised_) Shutdown();
  EffMgrInitInfo info;
  info.adapter = GetGfxAdapter();
  info.device = GetDevice();
  info.default_textures[0] = GetD3DTexture(GetDefaultTexture0());
  info.default_textures[1] = GetD3DTexture(GetDefaultTexture1());
  info.screen_height = GetScreenHeight();
  info.screen_width = GetScreenWidth();
  // The small block becomes the manager's first arena through info; the large one goes to InitWith
  // as arena 1.
  void* small = MemoryMapAlloc(kArenaPool, static_cast<int32_t>(kSmallArenaBytes), 16);
  info.arena = {small, kSmallArenaBytes, kSmallArenaDescriptors};
  if (small == nullptr || info.adapter == nullptr || info.device == nullptr) {
    if (small != nullptr) MemoryMapFree(kArenaPool, small);
    std::fprintf(stderr, "effects: no device or arena memory; effects are off\n");
    return;
  }
  void* large = MemoryMapAlloc(kArenaPool, static_cast<int32_t>(kLargeArenaBytes), 16);
  // When InitWith fails, the manager has not started or has been ended again, so both blocks can
  // go back to the pool.
  if (large == nullptr || !InitWith(info, large)) {
    if (large != nullptr) MemoryMapFree(kArenaPool, large);
    MemoryMapFree(kArenaPool, small);
    std::fprintf(stderr, "effects: the effect manager did not start; effects are off\n");
    return;
  }
  // Kept only after a full start, so Shutdown frees just the blocks taken here. After a direct
  // call of InitWith these stay null and the large block remains the caller's to free.
  pool_arenas_ = {small, large};
}

bool CFx3Ctrl::InitWith(const EffMgrInitInfo& info, void* large_block) {
  // A new start would drop the running manager's registrations without
  // releasing their device buffers.
  if (initialised_) Shutdown();
  if (!EffMgrInit(info)) return false;
  large_arena_ = large_block;
  if (large_block == nullptr ||
      !EffMgrAddArena(1, 0, large_block, kLargeArenaBytes, kLargeArenaDescriptors)) {
    // The manager is already running at this point and must be ended before the caller takes its
    // blocks back.
    EffMgrReleaseAll();
    return false;
  }
  // Made current before any pack is registered, so that registrations count as belonging to arena
  // 1.
  EffMgrSelectArena(1, 1);
  EffMgrSetUserCallback(&EffectUserCallback);
  InitFog();
  time_step_ = kTimeStep;
  hold_ = 0;
  placements_.fill(Placement{});
  initialised_ = true;
  InitMemory();
  return true;
}

void CFx3Ctrl::InitFog() {
  const float fog[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10000.0f, 0.0f, 1.0f};
  std::memcpy(fog_, fog, sizeof fog_);
}

// Starts the store empty, with all records free. The matrices are zero, not identity, until
// SetupScreenView fills them.
void CFx3Ctrl::InitMemory() {
  g_store.packs.Release();
  g_store.main_view = g_store.main_projection = g_store.screen_view = g_store.screen_projection = Matrix44{};
  g_store.field_of_view = g_store.near_plane = g_store.far_plane = 0.0f;
  g_store.records.fill(PackRecord{});
  CGameMem* mem = GetGameMem();
  mem->AddArea(kPackArea);
  mem->ReserveMain(kPackArea, kPackGeneralBytes, 16);
  mem->ReserveKind2(kPackArea, 0, 16);
  mem->ReserveKind5(kPackArea, kPackTextureBytes, 16);
  g_store.packs.Init();
  g_store.packs.SetState(0);
  g_store.packs.MakeBuff(kPackRecords);
}

// Ties record i to its pack: index 3 gives "MEM_EFFECT_FX_INFO_3". The 19 fixed characters and the
// longest int fit the 32 bytes.
void CFx3Ctrl::PackLabel(int i, char out[32]) { std::snprintf(out, 32, "MEM_EFFECT_FX_INFO_%d", i); }

// Finds the slot by label, so a pack's position in the store need not equal its record's index.
CatAssetInfo* CFx3Ctrl::GetPackSlot(int i) {
  if (i < 0 || i >= kPackRecords || g_store.packs.GetSlotCount() == 0) return nullptr;
  char label[32];
  PackLabel(i, label);
  return g_store.packs.FindSlot(label);
}

// ------------------------------------------------------------------- packs

bool CFx3Ctrl::RequestPack(uint32_t key, uint32_t second_key) {
  // Key 0 is refused because it marks a record without a pack.
  if (!initialised_ || key == 0) return false;
  for (const PackRecord& p : g_store.records) {
    // With a second key, that key alone identifies the pack; without one, the first key does. If
    // (A, 5) is on record, (B, 5) and (A, 0) are refused as duplicates, while (A, 6) is taken.
    const bool same = second_key != 0 ? (p.state != 0 && p.second_key == second_key) : p.key == key;
    if (same) return false;
  }
  for (PackRecord& p : g_store.records) {
    if (p.state == 0) {
      // State 0 is a free record, 1 a requested pack, and 2 one whose contents RegisterPacks
      // registers.
      p = PackRecord{key, second_key, 1, 0};
      return true;
    }
  }
  // Taking record 0 over would load a new pack over one the manager still
  // reads.
  std::fprintf(stderr, "effects: all %d pack records are in use; pack %08x refused\n", kPackRecords, key);
  return false;
}

bool CFx3Ctrl::LoadRequestedPacks(CTask* task) {
  if (!initialised_) return false;
  bool queued = false;
  for (int i = 0; i < kPackRecords; ++i) {
    // LoadPack stands left of the || so that it runs for each requested record; the other way
    // round, the first queued load would suppress the rest.
    if (g_store.records[static_cast<std::size_t>(i)].state == 1) queued = LoadPack(task, i) || queued;
  }
  return queued;
}

// Drops the names only, not the instance slots. ReloadPacks, UnloadAll and OnDeviceLost release
// the instances first.
void CFx3Ctrl::ClearRegistries() {
  EffMgrClearTextures();
  EffMgrClearModels();
  EffMgrClearNamedEffects();
}

// Rebuilds all registrations. Playing effects end with it, because every registered slot is
// released, so handles obtained earlier no longer stand for their effects.
void CFx3Ctrl::ReloadPacks() {
  if (!initialised_) return;
  EffMgrReleaseData();
  ClearRegistries();
  SetupScreenView();
  RegisterPacks();
}

void CFx3Ctrl::RegisterPacks() {
  if (!initialised_) return;
  for (int i = 0; i < kPackRecords; ++i) {
    char label[32];
    PackLabel(i, label);
    if (CatAssetInfo* slot = g_store.packs.FindLabelledSlot(label)) BuildCatObjects(slot);
  }
  // Each kind is registered for all packs before the next kind starts. Effects come last because
  // registering them makes instances, which can then find their textures and models whichever pack
  // holds them.
  for (int i = 0; i < kPackRecords; ++i) {
    if (g_store.records[static_cast<std::size_t>(i)].state != 2) continue;
    if (CatAssetInfo* slot = GetPackSlot(i)) RegisterTextures(i, slot);
  }
  for (int i = 0; i < kPackRecords; ++i) {
    if (g_store.records[static_cast<std::size_t>(i)].state != 2) continue;
    if (CatAssetInfo* slot = GetPackSlot(i)) RegisterModels(slot);
  }
  for (int i = 0; i < kPackRecords; ++i) {
    const PackRecord& r = g_store.records[static_cast<std::size_t>(i)];
    if (r.state != 2 || r.key == 0) continue;
    CatAssetInfo* slot = GetPackSlot(i);
    if (slot != nullptr && slot->total > 0) RegisterEffects(slot);
  }
}

// Sets a flag and frees nothing; ReleaseMarkedPacks does the unloading. Both keys must match
// exactly here, unlike in RequestPack, so (A, 0) does not mark a pack requested as (A, 5).
void CFx3Ctrl::MarkPackForRelease(uint32_t key, uint32_t second_key) {
  if (key == 0) return;
  for (PackRecord& p : g_store.records) {
    if (p.key == key && p.second_key == second_key) p.release = 1;
  }
}

void CFx3Ctrl::ReleaseMarkedPacks() {
  for (const PackRecord& p : g_store.records) {
    // The keys are passed by value, so UnloadPack can clear this very record while still comparing
    // against them. Clearing it also removes the mark.
    if (p.release == 1) UnloadPack(p.key, p.second_key);
  }
}

void CFx3Ctrl::UnloadPack(uint32_t key, uint32_t second_key) {
  if (key == 0) return;
  for (int i = 0; i < kPackRecords; ++i) {
    PackRecord& p = g_store.records[static_cast<std::size_t>(i)];
    if (p.key != key || p.second_key != second_key) continue;
    if (second_key != 0) {
      if (CatAssetInfo* slot = GetPackSlot(i)) ReleaseCatSlotData(slot, false);
    }
    // Back to state 0, which lets RequestPack hand the record out again.
    p = PackRecord{};
  }
}

// Unloads only the marked packs but empties all registrations. The packs that remain keep their
// records and data, yet nothing of them can play until RegisterPacks or ReloadPacks runs.
void CFx3Ctrl::UnloadAll() {
  ReleaseMarkedPacks();
  if (!initialised_) return;
  EffMgrReleaseData();
  ClearRegistries();
  EffMgrClearDrawList();
}

void CFx3Ctrl::ReleasePacks() { FreePackMemory(); }

void CFx3Ctrl::Shutdown() {
  FreePackMemory();
  if (!initialised_) return;
  EffMgrReleaseAll();
  initialised_ = false;
  large_arena_ = nullptr;
  // The manager has ended: nothing reads its arenas any more.
  for (void*& block : pool_arenas_) {
    if (block != nullptr) MemoryMapFree(kArenaPool, block);
    block = nullptr;
  }
}

// Depends on the store and not on initialised_, so Shutdown and ReleasePacks can call it without a
// running manager. The slots' data is released before the memory area and the store itself.
void CFx3Ctrl::FreePackMemory() {
  if (g_store.packs.GetSlotCount() > 0) {
    for (int i = 0; i < kPackRecords; ++i) {
      if (CatAssetInfo* slot = g_store.packs.GetSlot(i)) ReleaseCatSlotData(slot, false);
    }
  }
  GetGameMem()->ReleaseArea(kPackArea);
  g_store.main_view = g_store.main_projection = g_store.screen_view = g_store.screen_projection = Matrix44{};
  g_store.field_of_view = g_store.near_plane = g_store.far_plane = 0.0f;
  g_store.records.fill(PackRecord{});
  g_store.packs.Release();
}

bool CFx3Ctrl::HasPacks() const {
  for (const PackRecord& p : g_store.records) {
    if (p.state == 1 || p.state == 2) return true;
  }
  return false;
}

const CFx3Ctrl::PackRecord* CFx3Ctrl::GetPackRecord(int i) const {
  return i >= 0 && i < kPackRecords ? &g_store.records[static_cast<std::size_t>(i)] : nullptr;
}

// Reads the current screen size, so it is run again after a device reset.
void CFx3Ctrl::SetupScreenView() {
  MakeFx3ScreenView(&g_store.screen_view);
  MakeFx3ScreenProjection(&g_store.screen_projection, GetScreenWidth(), GetScreenHeight());
  g_store.main_view = Identity();
  g_store.main_projection = Identity();
  g_store.field_of_view = kPi / 4.0f;
  g_store.near_plane = 1.0f;
  g_store.far_plane = 5000.0f;
}

// Answers -1 when there was nothing to do. Effects active at the loss stay on the manager's active
// list without an instance, waiting for OnDeviceReset to register their data again.
int CFx3Ctrl::OnDeviceLost() {
  if (!initialised_ || !HasPacks()) return -1;
  EffMgrReleaseResources();
  ClearRegistries();
  EffMgrClearDrawList();
  return 0;
}

int CFx3Ctrl::OnDeviceReset() {
  if (!initialised_ || !HasPacks()) return -1;
  ++device_resets_;
  // Names still filed would make the manager refuse the textures, models and effects added below.
  ClearRegistries();
  SetupScreenView();
  // Repeating the same registrations gives the waiting slots their instances back, so those
  // effects play on under their old handles.
  RegisterPacks();
  return 0;
}

// --------------------------------------------------------------- instances

int CFx3Ctrl::Play(const EffectPlayRequest& request) {
  std::lock_guard<std::recursive_mutex> lock(play_lock_);
  if (!initialised_) return -1;
  EffectPlacement placement;
  placement.effect_id = request.effect_id;
  // Only x, y and z are taken; the w of each vector, the colour's included, is dropped.
  const Float4* from[4] = {&request.position, &request.rotation, &request.scale, &request.colour};
  float* to[4] = {placement.position, placement.rotation, placement.scale, placement.colour};
  for (int i = 0; i < 4; ++i) {
    to[i][0] = from[i]->x;
    to[i][1] = from[i]->y;
    to[i][2] = from[i]->z;
  }
  placement.group_key = request.group_key;
  placement.kind = request.kind;
  placement.speed = 1.0f;
  placement.sort_key = kFx3PlaySortKey;
  alignas(16) uint8_t block[kFx3AttachmentLength] = {};
  EffectAttachment attachment;
  attachment.owner = request.owner;
  attachment.model_entry = request.model_entry;
  attachment.bone = request.bone;
  attachment.offset = request.offset;
  attachment.rotation_offset = request.rotation_offset;
  attachment.follow_time_scale = request.follow_time_scale;
  // EffectUserCallback copies the same structure back out of these bytes, so the block must hold
  // all of it. block itself lasts only until this call returns.
  std::memcpy(block, &attachment, sizeof attachment);
  placement.attachment = block;
  placement.attachment_length = kFx3AttachmentLength;
  const int handle = EffMgrPlay(placement);
  // Forgets the matrix that SetMatrix recorded for an earlier effect on this handle.
  if (handle >= 0) placements_[static_cast<std::size_t>(handle)] = Placement{};
  return handle;
}

// True without a running controller, so a caller waiting for an effect does not wait forever.
bool CFx3Ctrl::IsFinished(int handle) const { return !initialised_ || EffMgrIsFinished(handle); }

// An effect of kind 1 ignores this and StopNow unless force is set.
void CFx3Ctrl::StopLetFinish(int handle, int force) {
  if (initialised_) EffMgrStop(handle, 0, force);
}
void CFx3Ctrl::StopNow(int handle, int force) {
  if (initialised_) EffMgrStop(handle, 1, force);
}
void CFx3Ctrl::StopAll(bool force) {
  if (initialised_) EffMgrStopAll(1, force ? 1 : 0);
}
void CFx3Ctrl::StopGroup(int32_t group_key, bool force) {
  // Key 0 means no group: the effects without one are not a group.
  if (initialised_ && group_key != 0) EffMgrStopGroup(group_key, 1, force ? 1 : 0);
}
void CFx3Ctrl::StopByData(int32_t effect_id, int force) {
  if (initialised_) EffMgrStopByData(effect_id, 1, force);
}
void CFx3Ctrl::Hide(int handle) {
  if (initialised_) EffMgrHide(handle);
}
void CFx3Ctrl::Show(int handle) {
  if (initialised_) EffMgrShow(handle);
}
bool CFx3Ctrl::IsShown(int handle) const {
  // Tested first because the slot outlives its effect, and its flags alone would not tell that the
  // effect has ended.
  if (!initialised_ || EffMgrIsFinished(handle)) return false;
  const EffectInstanceSlot* s = EffMgrSlotAt(handle);
  return s != nullptr && (s->flags & kEffSlotHidden) == 0;
}
void CFx3Ctrl::HideAndPauseAll() {
  if (!initialised_) return;
  EffMgrHideAll();
  EffMgrPauseAll();
}
void CFx3Ctrl::ShowAndResumeAll() {
  if (!initialised_) return;
  EffMgrShowAll();
  EffMgrResumeAll();
}
void CFx3Ctrl::PauseAll() {
  if (initialised_) EffMgrPauseAll();
}
void CFx3Ctrl::ResumeAll() {
  if (initialised_) EffMgrResumeAll();
}
void CFx3Ctrl::ShowTypeOne() {
  if (initialised_) EffMgrShowTypeOne();
}
bool CFx3Ctrl::IsDataInUse(int32_t effect_id) const { return initialised_ && EffMgrIsDataInUse(effect_id); }
int32_t CFx3Ctrl::GetData(int handle) const { return initialised_ ? EffMgrGetData(handle) : -1; }

void CFx3Ctrl::BindTexture(const char* name, const void* texture) {
  // A null texture is ignored, so this cannot be used to undo a binding.
  if (!initialised_ || name == nullptr || texture == nullptr) return;
  EffMgrBindTexture(name, GetD3DTexture(static_cast<const TextureRecord*>(texture)));
}

int CFx3Ctrl::CountRunning() const {
  if (!initialised_) return 0;
  int n = 0;
  // Asks about each possible handle, so the cost does not shrink when few effects play.
  for (int h = 0; h < kMaxEffectInstances; ++h) n += EffMgrIsFinished(h) ? 0 : 1;
  return n;
}

void CFx3Ctrl::SetMatrix(int handle, const Matrix44* matrix, uint8_t one_shot) {
  // Negative handles are "no effect" as well.
  if (handle < 0 || handle >= kMaxEffectInstances || matrix == nullptr) return;
  // Recorded even while the controller is off, for GetPlacement; what moves the effect is the
  // manager's copy set below. The record stays until the next Play on the handle, also after a
  // one-shot matrix has been used up.
  Placement& p = placements_[static_cast<std::size_t>(handle)];
  p.matrix = *matrix;
  p.placed_by_matrix = true;
  p.flag = one_shot;
  if (initialised_) EffMgrSetMatrix(handle, *matrix, one_shot);
}

// The pointer leads into the live array, so a later Play or SetMatrix on the handle changes what
// it shows.
const CFx3Ctrl::Placement* CFx3Ctrl::GetPlacement(int handle) const {
  if (handle < 0 || handle >= kMaxEffectInstances) return nullptr;
  return &placements_[static_cast<std::size_t>(handle)];
}

EffectPackStore* GetEffectPackStore() { return &g_store; }
CFx3Ctrl* GetFx3Ctrl() { return &g_fx3_ctrl; }

void Fx3CtrlOnDeviceLost() { g_fx3_ctrl.OnDeviceLost(); }
void Fx3CtrlOnDeviceReset() { g_fx3_ctrl.OnDeviceReset(); }

void Fx3CtrlSetMatrix(int handle, const Matrix44* matrix, uint8_t flag) {
  g_fx3_ctrl.SetMatrix(handle, matrix, flag);
}

// position must not be null, whereas a null rotation keeps the reset request's value. The effect
// is of kind 1, so Fx3CtrlStopNow(handle, 0) leaves it playing and a nonzero second argument is
// needed to end it.
int Fx3CtrlPlayAt(int32_t effect_id, const Float4* position, const Float4* rotation) {
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = effect_id;
  request.position = *position;
  if (rotation != nullptr) request.rotation = *rotation;
  request.kind = 1;
  return g_fx3_ctrl.Play(request);
}

// mode is passed on as the force flag; the stop itself is at once in either case.
// Fx3CtrlStopByData does the same.
void Fx3CtrlStopNow(int handle, int mode) { g_fx3_ctrl.StopNow(handle, mode); }

bool Fx3CtrlIsFinished(int handle) { return g_fx3_ctrl.IsFinished(handle); }

int Fx3CtrlPlay(const EffectPlayRequest& request) { return g_fx3_ctrl.Play(request); }
void Fx3CtrlStopLetFinish(int handle, int force) { g_fx3_ctrl.StopLetFinish(handle, force); }
void Fx3CtrlShow(int handle) { g_fx3_ctrl.Show(handle); }
void Fx3CtrlHide(int handle) { g_fx3_ctrl.Hide(handle); }
int32_t Fx3CtrlGetData(int handle) { return g_fx3_ctrl.GetData(handle); }
void Fx3CtrlStopByData(int32_t data_id, int mode) { g_fx3_ctrl.StopByData(data_id, mode); }
bool Fx3CtrlIsDataInUse(int32_t data_id) { return g_fx3_ctrl.IsDataInUse(data_id); }
void Fx3CtrlBindTexture(const char* name, const void* texture) { g_fx3_ctrl.BindTexture(name, texture); }
void Fx3CtrlShowTypeOne() { g_fx3_ctrl.ShowTypeOne(); }
void Fx3CtrlResumeAll() { g_fx3_ctrl.ResumeAll(); }
