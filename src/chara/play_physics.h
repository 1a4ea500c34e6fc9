#pragma once
// CPlayPhysics: the secondary motion of a character's skirt, hair, costume
// chains and bust, embedded in every character. Here it holds its fields,
// starts (Init) and switches its parts; the chains, the bust spring and the
// per-frame step come with the physics itself.
//
// Threads: set up and stepped on the update thread; the draw thread reads
// the front half only.
#include <cstdint>

#include "system/vector_math.h"

class CCatAsset;
class CCharacter;
struct PhysicsNode;
struct PhysicsLink;

// The "physics_bust" record: spring, damping, the thorax-local box and the
// bone hashes of side 1 and side 0.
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
  int32_t iBone;
};

struct PhysicsChainSet {
  static constexpr int kCostumeBlockBytes = 2132;

  int32_t iNodeCount;
  int32_t iLinkCount;
  PhysicsNode* pNodes;  // pool of 500
  PhysicsLink* pLinks;  // pool of 500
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
  int32_t aiArmBone[6];
  int32_t aiLegBone[6];
  uint8_t costumeBlock[kCostumeBlockBytes];
  int32_t iCostumeEntryCount;
  void* pCostumeEntries;
  int32_t aiHairHeader[6];
  int32_t iHairEntryCount;
  void* pHairEntries;
  void* pSpareEntries;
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

  // Every field zero.
  CPlayPhysics();
  // Every field zero again; frees nothing.
  virtual ~CPlayPhysics();
  CPlayPhysics(const CPlayPhysics&) = delete;
  CPlayPhysics& operator=(const CPlayPhysics&) = delete;

  // Every field cleared, then world translation and rotation kept, the
  // recorded body and hair models -1 and the front half 0.
  void Init();
  // The switch of part 0..3; another part number changes nothing.
  void SetPartEnabled(int part, uint8_t on);
  bool IsPartEnabled(int part) const;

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
};
