/*
 * Loads a character's hair, costume and bust physics records, owns the work buffers they fill, and
 * runs the enabled parts each frame. Init wipes everything, so SetOwner and SetResources come
 * after it and before LoadCostumeParams, which allocates the buffers and reads the records;
 * ResetPose then builds the chains. Each frame Step simulates and notes the current models in the
 * back half, SwapBuffers flips the halves, and Apply works only if the front half names both
 * models. Release gives the buffers back.
 */
#include "chara/physics/play_physics.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "assets/cat_asset.h"
#include "cast/model_instance.h"
#include "chara/character/character.h"
#include "system/memory/block_pool.h"

namespace {

// The order is fixed: LookUpBoneTables stores each name's bone at the same index, so in the arm
// and leg tables 0 to 2 are the right side and 3 to 5 the left.
const char* const kTrunkBoneNames[4] = {"neck", "thorax", "hips", "head"};
const char* const kArmBoneNames[6] = {"shoulder_R", "elbow_R", "hand_R", "shoulder_L", "elbow_L", "hand_L"};
const char* const kLegBoneNames[6] = {"groin_R", "knee_R", "ankle_R", "groin_L", "knee_L", "ankle_L"};

// A record of the labelled slot: its data and byte size, or null when the
// slot or the entry is missing.
const uint8_t* FindRecord(CCatAsset* resources, const char* label, const char* name, int32_t* size) {
  *size = 0;
  if (resources == nullptr) return nullptr;
  CatAssetInfo* slot = resources->FindLabelledSlot(label);
  if (slot == nullptr) return nullptr;
  const uint8_t* data = FindCatEntryData(slot, name, 0, kCatPhysics, size, nullptr);
  if (data == nullptr || *size < 0) {
    *size = 0;
    return nullptr;
  }
  return data;
}

// A record is read only when it holds its head and the entry bytes its
// head states; a shorter one counts as missing.
bool HoldsStatedEntries(int32_t size, int32_t head_bytes, int32_t stated_entry_bytes) {
  // Added in 64 bits, since a corrupt stated size near the int32 limit would wrap negative and
  // pass the test. A negative stated size counts as no entries.
  const int64_t needed = static_cast<int64_t>(head_bytes) + std::max<int32_t>(stated_entry_bytes, 0);
  return size >= needed;
}

int32_t ReadInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The entry count of a stated byte size, cut to the 120 entries a buffer
// holds.
int EntryCount(int32_t stated_bytes) {
  if (stated_bytes <= 0) return 0;
  // An entry is 32 bytes, so the shift by 5 divides and drops a partial one: 100 stated bytes give
  // 3 entries. Rounding down also keeps the later copy inside the bytes HoldsStatedEntries has
  // checked.
  return std::min(stated_bytes, CPlayPhysics::kEntryBufferBytes) >> 5;
}

void* AllocWork(int32_t bytes) { return MemoryMapAlloc(CPlayPhysics::kWorkPool, bytes, 16); }

void FreeWork(void** p) {
  if (*p != nullptr) MemoryMapFree(CPlayPhysics::kWorkPool, *p);
  *p = nullptr;
}

std::atomic<PhysicsCallObserver> g_observer{nullptr};

void Observe(const CPlayPhysics* physics, PhysicsCall call, int arg = 0) {
  // The pointer is loaded once into a local, so an observer removed by another thread cannot turn
  // null between the test and the call.
  if (PhysicsCallObserver observer = g_observer.load(std::memory_order_acquire)) observer(physics, call, arg);
}

}  // namespace

void SetPhysicsCallObserver(PhysicsCallObserver observer) {
  g_observer.store(observer, std::memory_order_release);
}

CPlayPhysics::CPlayPhysics() { ClearFields(); }

// Frees nothing: the work buffers go back to their pool only through FreeWorkBuffers, so Release
// has to come before destruction.
CPlayPhysics::~CPlayPhysics() { ClearFields(); }

// Overwrites the buffer pointers in chainSet without freeing them, so an object that may hold
// buffers must go through FreeWorkBuffers first. The model indices become 0 here, which is a valid
// index; Init then sets them to -1.
void CPlayPhysics::ClearFields() {
  // Everything after the virtual table is plain data.
  static_assert(std::is_trivially_copyable_v<PhysicsChainSet>);
  bUseWorldTranslation = bUseWorldRotation = 0;
  pOwner = nullptr;
  mWorld = Matrix44{};
  vRotation = Float4{};
  std::memset(abPartEnabled, 0, sizeof abPartEnabled);
  std::memset(static_cast<void*>(&chainSet), 0, sizeof chainSet);
  std::memset(&bustParams, 0, sizeof bustParams);
  vPrevRotation = Float4{};
  std::memset(avHipRing, 0, sizeof avHipRing);
  std::memset(aiBodyModel, 0, sizeof aiBodyModel);
  std::memset(aiHairModel, 0, sizeof aiHairModel);
  iFrontHalf = 0;
  pResources = nullptr;
  std::memset(auBustBoneHash, 0, sizeof auBustBoneHash);
}

void CPlayPhysics::FreeWorkBuffers() {
  PhysicsChainSet& cs = chainSet;
  // The array holds copies of the pointers, so FreeWork nulls only the copies; the members are
  // nulled one by one below, or a second call would free the same blocks again.
  void* buffers[5] = {cs.pNodes, cs.pLinks, cs.pCostumeEntries, cs.pHairEntries, cs.pSpareEntries};
  for (void*& p : buffers) FreeWork(&p);
  cs.pNodes = nullptr;
  cs.pLinks = nullptr;
  cs.pCostumeEntries = nullptr;
  cs.pHairEntries = nullptr;
  cs.pSpareEntries = nullptr;
}

void CPlayPhysics::Init() {
  Observe(this, PhysicsCall::kInit, 0);
  // A character reset without a release in between would otherwise lose
  // the buffers it holds.
  FreeWorkBuffers();
  ClearFields();
  bUseWorldTranslation = bUseWorldRotation = 1;
  // Both halves start without a model, so Apply does nothing until a Step has noted real indices
  // and SwapBuffers has brought them to the front.
  aiBodyModel[0] = aiBodyModel[1] = -1;
  aiHairModel[0] = aiHairModel[1] = -1;
  iFrontHalf = 0;
}

void CPlayPhysics::Release() {
  Observe(this, PhysicsCall::kRelease, 0);
  FreeWorkBuffers();
  ClearFields();
}

int CPlayPhysics::SetOwner(CCharacter* owner) {
  Observe(this, PhysicsCall::kSetOwner, owner != nullptr ? 1 : 0);
  pOwner = owner;
  return 1;
}

void CPlayPhysics::SetResources(CCatAsset* resources) {
  Observe(this, PhysicsCall::kSetResources, resources != nullptr ? 1 : 0);
  pResources = resources;
}

void CPlayPhysics::SetPartEnabled(int part, uint8_t on) {
  if (part < 0 || part >= kParts) return;
  abPartEnabled[part] = on;
}

bool CPlayPhysics::IsPartEnabled(int part) const {
  return part >= 0 && part < kParts && abPartEnabled[part] != 0;
}

// ------------------------------------------------------------------ models

ModelInstance* CPlayPhysics::GetModelOf(int index) const {
  if (pOwner == nullptr || index < 0) return nullptr;
  ModelInstance* model = pOwner->GetModel(index);
  // An entry that exists but has no model loaded counts as missing, so callers need only a null
  // test.
  return model != nullptr && model->HasModel() ? model : nullptr;
}

int CPlayPhysics::CurrentBodyModel() const { return pOwner != nullptr ? pOwner->GetBodyModelIndex() : -1; }

int CPlayPhysics::CurrentHairModel() const { return pOwner != nullptr ? pOwner->GetHairModelIndex() : -1; }

// ----------------------------------------------------------------- records

int32_t CPlayPhysics::CostumeBlockInt(int offset) const {
  // An offset whose four bytes would not all lie inside the block reads as 0. The copy in ReadInt
  // lets the offset be unaligned.
  if (offset < 0 || offset + 4 > PhysicsChainSet::kCostumeBlockBytes) return 0;
  return ReadInt(chainSet.costumeBlock + offset);
}

float CPlayPhysics::CostumeBlockFloat(int offset) const {
  if (offset < 0 || offset + 4 > PhysicsChainSet::kCostumeBlockBytes) return 0.0f;
  float v;
  std::memcpy(&v, chainSet.costumeBlock + offset, sizeof v);
  return v;
}

bool CPlayPhysics::GetSphereRecord(int index, PhysicsSphereRecord* out) const {
  if (index < 0 || index >= kSphereRecords || out == nullptr) return false;
  std::memcpy(out, chainSet.costumeBlock + kSphereRecordsOffset + index * sizeof(PhysicsSphereRecord),
              sizeof *out);
  return true;
}

void CPlayPhysics::LookUpBoneTables(const ModelInstance& body) {
  for (int i = 0; i < 4; ++i) chainSet.aiTrunkBone[i] = body.FindBone(kTrunkBoneNames[i]);
  for (int i = 0; i < 6; ++i) chainSet.aiArmBone[i] = body.FindBone(kArmBoneNames[i]);
  for (int i = 0; i < 6; ++i) chainSet.aiLegBone[i] = body.FindBone(kLegBoneNames[i]);
}

// Works on whatever costumeBlock holds, so it must follow the copy of a new costume record. A
// record counts as unused only when its first bone is -1.
void CPlayPhysics::CountSpheres() {
  chainSet.iSphereCount = 0;
  PhysicsSphereRecord record;
  for (int i = 0; i < kSphereRecords; ++i) {
    if (GetSphereRecord(i, &record) && record.iBoneA != -1) ++chainSet.iSphereCount;
  }
}

// With allocate, missing buffers are created even when there is no record; without it, only a
// buffer that already exists is filled. A missing or short record leaves the old header in place
// but sets the entry count to 0, so old entries are not counted.
void CPlayPhysics::ReadHairRecord(bool allocate) {
  PhysicsChainSet& cs = chainSet;
  int32_t size = 0;
  const uint8_t* here = FindRecord(pResources, "MODEL", "physics_here", &size);
  // The size test comes first because the stated entry size is itself read from byte 16 of the
  // head.
  if (here != nullptr &&
      !(size >= kHairHeadBytes && HoldsStatedEntries(size, kHairHeadBytes, ReadInt(here + 16)))) {
    here = nullptr;
  }
  if (here != nullptr) std::memcpy(cs.aiHairHeader, here, sizeof cs.aiHairHeader);
  if (allocate) {
    if (cs.pHairEntries == nullptr)
      cs.pHairEntries = static_cast<PhysicsHairEntry*>(AllocWork(kEntryBufferBytes));
    if (cs.pSpareEntries == nullptr) cs.pSpareEntries = AllocWork(kEntryBufferBytes);
  }
  cs.iHairEntryCount = 0;
  if (here == nullptr || cs.pHairEntries == nullptr) return;
  cs.iHairEntryCount = EntryCount(cs.aiHairHeader[4]);
  std::memcpy(cs.pHairEntries, here + kHairHeadBytes, static_cast<size_t>(cs.iHairEntryCount) * 32);
}

void CPlayPhysics::ReadBustRecord() {
  int32_t size = 0;
  const uint8_t* bust = FindRecord(pResources, "MODEL", "physics_bust", &size);
  // A missing or short record keeps the bust parameters already loaded.
  if (bust == nullptr || size < kBustRecordBytes) return;
  std::memcpy(&bustParams, bust + kBustHeadBytes, sizeof bustParams);
}

void CPlayPhysics::LoadCostumeParams() {
  Observe(this, PhysicsCall::kLoadCostumeParams, 0);
  if (pOwner == nullptr) return;
  PhysicsChainSet& cs = chainSet;
  cs.iNodeCount = 0;
  cs.iLinkCount = 0;
  cs.bMotionPush = 1;
  ModelInstance* body = GetModelOf(CurrentBodyModel());
  // Without a body model the load stops with node and link counts at 0, before any buffer is
  // allocated, any record read or any part switched off.
  if (body == nullptr) return;
  // Buffers from an earlier load are reused; allocating again would lose the old block.
  if (cs.pNodes == nullptr) cs.pNodes = static_cast<PhysicsNode*>(AllocWork(kNodePoolBytes));
  if (cs.pLinks == nullptr) cs.pLinks = static_cast<PhysicsLink*>(AllocWork(kLinkPoolBytes));
  LookUpBoneTables(*body);

  int32_t size = 0;
  const uint8_t* cos = FindRecord(pResources, "COS", "physics_cos", &size);
  int32_t entry_bytes = 0;
  if (cos != nullptr) {
    const int32_t head = PhysicsChainSet::kCostumeBlockBytes;
    // The entry size lies inside the head, so it is read only once the head is known to be
    // complete. A record that fails either test is treated as missing, and the previous
    // costumeBlock stays.
    entry_bytes = size >= head ? ReadInt(cos + kCostumeEntryBytesOffset) : 0;
    if (size < head || !HoldsStatedEntries(size, head, entry_bytes)) cos = nullptr;
  }
  if (cos != nullptr) std::memcpy(cs.costumeBlock, cos, PhysicsChainSet::kCostumeBlockBytes);
  if (cs.pCostumeEntries == nullptr) {
    cs.pCostumeEntries = static_cast<PhysicsCostumeEntry*>(AllocWork(kEntryBufferBytes));
  }
  CountSpheres();
  cs.iCostumeEntryCount = 0;
  if (cos != nullptr && cs.pCostumeEntries != nullptr) {
    cs.iCostumeEntryCount = EntryCount(entry_bytes);
    std::memcpy(cs.pCostumeEntries, cos + PhysicsChainSet::kCostumeBlockBytes,
                static_cast<size_t>(cs.iCostumeEntryCount) * 32);
  }
  ReadHairRecord(true);
  ReadBustRecord();
  // Every part ends up off, so parts must be enabled after this call, or Step and Apply skip them.
  for (int part = 0; part < kParts; ++part) SetPartEnabled(part, 0);
}

// The lighter reload: it allocates nothing, wipes the node and link pools, and rereads only the
// hair and bust records. The costume block is kept while its entry count drops to 0, and the part
// switches stay as they are.
void CPlayPhysics::LoadParams() {
  Observe(this, PhysicsCall::kLoadParams, 0);
  if (pOwner == nullptr) return;
  PhysicsChainSet& cs = chainSet;
  cs.iNodeCount = 0;
  cs.iLinkCount = 0;
  cs.bMotionPush = 1;
  if (cs.pNodes != nullptr) std::memset(static_cast<void*>(cs.pNodes), 0, kNodePoolBytes);
  if (cs.pLinks != nullptr) std::memset(static_cast<void*>(cs.pLinks), 0, kLinkPoolBytes);
  ModelInstance* body = GetModelOf(CurrentBodyModel());
  if (body == nullptr) return;
  LookUpBoneTables(*body);
  cs.iCostumeEntryCount = 0;
  ReadHairRecord(false);
  CountSpheres();
  ReadBustRecord();
  iFrontHalf = 0;
}

// Reads the nodes still in the pool, so it has to run before LoadParams or LoadCostumeParams sets
// their count to 0; after that only the bust rests are written back.
void CPlayPhysics::RestoreJointRests() {
  Observe(this, PhysicsCall::kRestoreJointRests, 0);
  ModelInstance* body = GetModelOf(CurrentBodyModel());
  if (body == nullptr) return;
  const PhysicsChainSet& cs = chainSet;
  // Bone 0 is the skeleton's root: a bust side not found yet (or a node of
  // bone 0) would otherwise overwrite the root's rest translation.
  for (int side = 0; side < 2; ++side) {
    if (cs.bust[side].iBone > 0) body->SetJointRest(&cs.avBustRest[side], cs.bust[side].iBone, false);
  }
  if (cs.pNodes == nullptr) return;
  // The count is clamped to the pool's capacity so that a bad value cannot carry the loop past the
  // buffer.
  const int count = std::clamp(cs.iNodeCount, 0, kMaxNodes);
  for (int i = 0; i < count; ++i) {
    const PhysicsNode& node = cs.pNodes[i];
    if (node.iKind == 2 || node.iRoot != 0 || node.iBone <= 0) continue;
    const Float4 rest = {node.vBindRest.x, node.vBindRest.y, node.vBindRest.z, 1.0f};
    body->SetJointRest(&rest, node.iBone, false);
  }
}

void CPlayPhysics::ResetPose(int keep_bust_rest) {
  Observe(this, PhysicsCall::kResetPose, keep_bust_rest);
  BuildSkirtChains();
  ResetBust(keep_bust_rest);
  CountHairChains();
  BuildHairChains();
  BuildCostumeChains();
  BuildCostumeSheet();
}

// --------------------------------------------------------------- per frame

void CPlayPhysics::Step(int ignores_slow_motion, int, int, const Matrix44& world, const Float4& rotation) {
  Observe(this, PhysicsCall::kStep, ignores_slow_motion);
  const int back = BackHalf() & 1;
  mWorld = world;
  vRotation = rotation;
  // Noted even without an owner, when both indices are -1, so that after the swap Apply sees there
  // is no model to write to.
  aiBodyModel[back] = CurrentBodyModel();
  aiHairModel[back] = CurrentHairModel();
  if (pOwner == nullptr) return;
  if (IsPartEnabled(kBustPart)) StepBust(ignores_slow_motion);
  // Hair is left out when the slow-motion flag is set, and Apply tests the same condition, so the
  // two must change together.
  if (IsPartEnabled(kHairPart) && ignores_slow_motion == 0) StepHairChains();
  if (IsPartEnabled(kSkirtPart)) StepSkirtChains();
  if (IsPartEnabled(kCostumePart)) StepCostumeChains();
}

void CPlayPhysics::SwapBuffers() {
  Observe(this, PhysicsCall::kSwapBuffers, 0);
  if (pOwner == nullptr) return;
  // Turns 0 into 1 and 1 into 0; the mask keeps the result a valid half.
  iFrontHalf = 1 - (iFrontHalf & 1);
}

void CPlayPhysics::Apply(int ignores_slow_motion) {
  Observe(this, PhysicsCall::kApply, ignores_slow_motion);
  if (pOwner == nullptr) return;
  const int front = iFrontHalf & 1;
  // One missing model stops every part: with body index 0 and hair index -1, skirt, costume and
  // bust are not applied either.
  if (aiBodyModel[front] < 0 || aiHairModel[front] < 0) return;
  if (IsPartEnabled(kHairPart) && ignores_slow_motion == 0) ApplyHairChains(ignores_slow_motion);
  if (IsPartEnabled(kSkirtPart)) ApplySkirtChains(ignores_slow_motion);
  if (IsPartEnabled(kCostumePart)) ApplyCostumeChains(ignores_slow_motion);
  if (IsPartEnabled(kBustPart)) ApplyBust(ignores_slow_motion);
}

void CPlayPhysics::DebugDraw(const Matrix44&, const Matrix44&) { Observe(this, PhysicsCall::kDebugDraw); }
