#pragma once
// CPlayPhysics: the secondary motion of a character's skirt, hair, costume
// chains and bust, embedded in every character. It keeps the parameter
// records of the character's packages, a pool of chain nodes and links
// built from the skeleton at every pose reset, four part switches and the
// per-frame step and apply entry points.
//
// Lifecycle: constructed all zero; Init at every character reset;
// SetResources at package load; at spawn SetOwner, LoadCostumeParams,
// RestoreJointRests, ResetPose(0); per frame Step (update thread),
// SwapBuffers (post-update) and Apply (draw thread); at a restart
// LoadParams, ResetPose(1); Release at the character release. Nodes and
// links only grow in ResetPose; LoadCostumeParams and LoadParams empty
// them.
//
// Threads: Step writes the back half of the recorded model indices, Apply
// reads the front half, SwapBuffers flips them where no draw runs (the
// post-update pass, kept apart from drawing by the render lock). Node and
// bust positions have one copy: the write-back of a switched-on part reads
// them as the update thread leaves them.
#include <cstdint>

#include "system/vector_math.h"

class CCatAsset;
class CCharacter;
class ModelInstance;

// The "physics_bust" record after its 16 unread bytes: spring, damping,
// the thorax-local box and the bone hashes of side 1 and side 0.
struct BustParams {
  float fSpring;
  float fDamping;
  float vMin[3];
  float vMax[3];
  uint32_t uBoneHashSide1;
  uint32_t uBoneHashSide0;
};
static_assert(sizeof(BustParams) == 40);

struct BustSide {
  Float4 vPos;
  Float4 vVel;
  int32_t iBone;  // body model bone
};

// One costume chain entry of "physics_cos" (32 bytes).
struct PhysicsCostumeEntry {
  int32_t iKind;  // 0 ignored, 7 sheet node, 2 hair-group node, else chain node
  int32_t iChain;
  int32_t iIndex;  // 0: the root
  int32_t iBone;   // body model bone; the key of the costume lookups
  float fDamping;
  float fStiffness;
  float fLift;
  int32_t iSimulate;
};
static_assert(sizeof(PhysicsCostumeEntry) == 32);

// One hair chain entry of "physics_here" (32 bytes).
struct PhysicsHairEntry {
  int32_t iChain;
  int32_t iIndex;
  uint32_t uBoneHash;  // bone name hash in the hair model
  int32_t iShapeGroup;
  float fDamping;
  float fStiffness;
  int32_t iUnused;
  int32_t iSimulate;
};
static_assert(sizeof(PhysicsHairEntry) == 32);

// One collision sphere record of the costume block (32 bytes; body model
// bones).
struct PhysicsSphereRecord {
  int32_t iBoneA;  // -1: unused
  int32_t iBoneB;  // -1: none
  float fFraction;
  float fRadius;
  int32_t iOffsetBone;  // -1: none
  float fOffsetZ;
  float fOffsetY;
  float fOffsetX;
};
static_assert(sizeof(PhysicsSphereRecord) == 32);

// A pool element: one chain node.
struct PhysicsNode {
  int32_t iKind;  // 0 skirt, 2 hair, 7 costume sheet, other: costume chain
  float fGravityScale;
  float fWeight;  // 0 for a root
  float fDamping;
  int32_t iRoot;  // 1: follows its bone
  Float3 vPos;
  Float3 vPrev;
  int32_t iBone;
  int32_t iRootBone;  // skirt/costume: the chain root's bone; hair: the previous node's
  int32_t iParent;    // previous node of the chain, -1 for a root
  int32_t iSlot;      // costume sheet: index in the chain - 1
  int32_t iShapeGroup;
  Float3 vRest;
  Matrix44 mRest;
  Float3 vBindRest;
  float fLift;
  float fSimulate;  // 1: takes part in link corrections
};

// A pool element: one link between two nodes.
struct PhysicsLink {
  int32_t iType;  // 0 across chains, 1 along a chain
  int32_t iNodeA;
  int32_t iNodeB;
  float fRestLength;
  float fStiffness;
};

struct PhysicsChainSet {
  static constexpr int kCostumeBlockBytes = 2132;

  int32_t iNodeCount;
  int32_t iLinkCount;
  PhysicsNode* pNodes;  // pool of kMaxNodes
  PhysicsLink* pLinks;  // pool of kMaxLinks
  int32_t iSkirtMode;   // 4: no skirt chains
  float fBustSpring;
  float fBustDamping;
  float vBustMin[3];
  float vBustMax[3];
  BustSide bust[2];
  Float4 vPrevThorax;
  int32_t iHairChainCount;
  int32_t iHairChainLength;
  int32_t aiTrunkBone[4];  // neck, thorax, hips, head
  int32_t aiArmBone[6];    // shoulder, elbow, hand: right then left
  int32_t aiLegBone[6];    // groin, knee, ankle: right then left
  uint8_t costumeBlock[kCostumeBlockBytes];
  int32_t iCostumeEntryCount;
  PhysicsCostumeEntry* pCostumeEntries;
  int32_t aiHairHeader[6];
  int32_t iHairEntryCount;
  PhysicsHairEntry* pHairEntries;
  void* pSpareEntries;  // allocated and freed with the others, never filled
  int32_t iSphereCount;
  Float4 avBustRest[2];
  int32_t bMotionPush;
  Float3 avArmPoint[6];
  Float3 avLegPoint[6];
  Float3 avTrunkPoint[4];
};

class CPlayPhysics {
 public:
  static constexpr int kParts = 4;  // 0 hair, 1 skirt, 2 costume chains, 3 bust
  enum Part { kHairPart = 0, kSkirtPart = 1, kCostumePart = 2, kBustPart = 3 };

  static constexpr int kMaxNodes = 500;
  static constexpr int kMaxLinks = 500;
  static constexpr int32_t kNodePoolBytes = 96000;
  static constexpr int32_t kLinkPoolBytes = 14000;
  static constexpr int32_t kEntryBufferBytes = 3840;
  static constexpr int kMaxEntries = kEntryBufferBytes / 32;  // 120
  static constexpr int kWorkPool = 2;                         // memory-map pool of the work buffers

  // Costume block layout.
  static constexpr int kSkirtModeOffset = 0x010;
  static constexpr int kHeadRadiusOffset = 0x014;
  static constexpr int kBustDiameterOffset = 0x020;
  static constexpr int kSphereRecordsOffset = 0x44c;
  static constexpr int kSphereRecords = 32;
  static constexpr int kCostumeEntryBytesOffset = 0x84c;
  static constexpr int kNoSkirtMode = 4;

  // Record heads: "physics_here" has six header words before its entries,
  // "physics_bust" 16 unread bytes before its BustParams.
  static constexpr int kHairHeadBytes = 24;
  static constexpr int kBustHeadBytes = 16;
  static constexpr int kBustRecordBytes = kBustHeadBytes + static_cast<int>(sizeof(BustParams));

  // Grid limits of the builders.
  static constexpr int kSkirtRows = 17;
  static constexpr int kSkirtRowLength = 3;
  static constexpr int kHairChainsMax = 40;
  static constexpr int kHairLengthMax = 20;
  static constexpr int kCostumeChainsMax = 100;
  static constexpr int kCostumeLengthMax = 20;

  // Every field zero.
  CPlayPhysics();
  // Every field zero again; frees nothing.
  virtual ~CPlayPhysics();
  CPlayPhysics(const CPlayPhysics&) = delete;
  CPlayPhysics& operator=(const CPlayPhysics&) = delete;

  // ------------------------------------------------------------ set-up
  // Gives back the work buffers still held, clears every field, then world
  // translation and rotation kept, the recorded body and hair models -1 and
  // the front half 0.
  void Init();
  // The five work buffers back to their pool, then every field cleared.
  void Release();
  // Stores the owner; returns 1.
  int SetOwner(CCharacter* owner);
  // The character's packed-asset set whose "MODEL" and "COS" slots hold
  // the parameter records.
  void SetResources(CCatAsset* resources);
  // The switch of part 0..3; another part number changes nothing.
  void SetPartEnabled(int part, uint8_t on);
  bool IsPartEnabled(int part) const;

  // Spawn load: empties the pools (allocating them on first use), looks up
  // the body bone tables, reads "physics_cos", "physics_here" and
  // "physics_bust", switches all four parts off. Nothing without owner or
  // body model; a missing or short record leaves its earlier values.
  void LoadCostumeParams();
  // Restart reload of the "MODEL" records; the pools emptied and zeroed,
  // the costume block kept, the costume entries dropped, the front half 0.
  void LoadParams();
  // The rest translations of the bust bones and of the non-root skirt and
  // costume nodes back onto the body model's joints. Bust sides whose bone
  // was never found and nodes of bone 0 are left alone.
  void RestoreJointRests();
  // Builds the chains from the current pose and resets the bust, appending
  // to the pools (see the builders below).
  void ResetPose(int keep_bust_rest);

  // ---------------------------------------------------------- per frame
  // Update thread: records the world matrix, the rotation and the back
  // half's model indices, then runs the switched-on parts (bust, hair,
  // skirt, costume; hair left out while ignores_slow_motion is set).
  void Step(int ignores_slow_motion, int unused_a, int unused_b, const Matrix44& world,
            const Float4& rotation);
  // Post-update: the back half becomes the front half.
  void SwapBuffers();
  // Draw thread: the write-back of each switched-on part from the front
  // half; nothing while the front half's indices are -1.
  void Apply(int ignores_slow_motion);
  // The debug view of the chains; draws nothing.
  void DebugDraw(const Matrix44& view, const Matrix44& projection);

  // ----------------------------------------------- chain and bust routines
  // Each runs only for its switched-on part; defined with the routines.
  void StepHairChains();
  void StepSkirtChains();
  void StepCostumeChains();
  void StepBust(int ignores_slow_motion);
  void ApplyHairChains(int ignores_slow_motion);
  void ApplySkirtChains(int ignores_slow_motion);
  void ApplyCostumeChains(int ignores_slow_motion);
  void ApplyBust(int ignores_slow_motion);

  // ------------------------------------------------------------ builders
  // In ResetPose's order; each does nothing without owner or body model.
  void BuildSkirtChains();
  void ResetBust(int keep_bust_rest);
  void CountHairChains();
  void BuildHairChains();
  void BuildCostumeChains();
  void BuildCostumeSheet();

  // Node creation: the next pool node with the common defaults (a root when
  // chain_index is 0, else parent = `parent`); -1 when the pool is full or
  // absent.
  int AddNode(int kind, int chain_index, int parent, const Float3& pos);
  // Link creation with the rest length of the two nodes' distance now; -1
  // when the pool is full or absent, or a node index is not in use.
  int AddLink(int type, int node_a, int node_b, float stiffness);

  // --------------------------------------------------- parameter lookups
  // The first costume entry of that body bone, or null.
  const PhysicsCostumeEntry* FindCostumeEntry(int bone) const;
  // The first hair entry whose hash names that bone in the hair model, or
  // null.
  const PhysicsHairEntry* FindHairEntry(const ModelInstance* hair_model, int bone) const;
  // Costume block reads (0 outside the block).
  int32_t CostumeBlockInt(int offset) const;
  float CostumeBlockFloat(int offset) const;
  // Sphere record 0..31 of the costume block; false outside.
  bool GetSphereRecord(int index, PhysicsSphereRecord* out) const;

  // ------------------------------------------------------------- models
  // The owner's model instance of entry `index`; null without owner, for a
  // negative index or when it has no model.
  ModelInstance* GetModelOf(int index) const;
  // The owner's current body and hair model indices (-1 without owner).
  int CurrentBodyModel() const;
  int CurrentHairModel() const;
  int BackHalf() const { return 1 - iFrontHalf; }

  uint8_t bUseWorldTranslation;
  uint8_t bUseWorldRotation;
  CCharacter* pOwner;
  Matrix44 mWorld;
  Float4 vRotation;
  uint8_t abPartEnabled[kParts];
  PhysicsChainSet chainSet;
  BustParams bustParams;
  Float4 vPrevRotation;
  Float3 avHipRing[6];
  int32_t aiBodyModel[2];
  int32_t aiHairModel[2];
  int32_t iFrontHalf;
  CCatAsset* pResources;
  uint32_t auBustBoneHash[2];

 private:
  void ClearFields();
  void FreeWorkBuffers();
  // The body bone tables by name in the body model.
  void LookUpBoneTables(const ModelInstance& body);
  void CountSpheres();
  // Step 8 of the spawn load and step 4 of the reload: the "physics_here"
  // header and entries, allocating the entry buffers when allowed.
  void ReadHairRecord(bool allocate);
  void ReadBustRecord();
  // The costume chains (sheet false) or the costume sheet (true).
  void BuildCostumeGrid(bool sheet);
};

// The calls the character's life cycle makes on its physics object, as an
// observer sees them (tests follow the order of the binding through it).
enum class PhysicsCall {
  kInit,
  kRelease,
  kSetOwner,
  kSetResources,
  kLoadCostumeParams,
  kLoadParams,
  kRestoreJointRests,
  kResetPose,
  kStep,
  kSwapBuffers,
  kApply,
  kDebugDraw,
};
// Called at the start of each of those operations with its first argument
// (0 when it has none). No observer by default; the last one set wins.
using PhysicsCallObserver = void (*)(const CPlayPhysics* physics, PhysicsCall call, int arg);
void SetPhysicsCallObserver(PhysicsCallObserver observer);

static_assert(sizeof(PhysicsNode) * CPlayPhysics::kMaxNodes <= CPlayPhysics::kNodePoolBytes);
static_assert(sizeof(PhysicsLink) * CPlayPhysics::kMaxLinks <= CPlayPhysics::kLinkPoolBytes);
