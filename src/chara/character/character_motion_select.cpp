// Motion selection: the action-to-motion table, the motion queries and the
// start of a step's motion on the body, the hair and the part models, with
// its camera motion and its start offsets.
#include <cstring>

#include "cast/model_instance.h"
#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/data/action_motions.h"
#include "chara/data/chara_data.h"

namespace {

constexpr ActionMotion kIdle[] = {{0, 1}, {1, 1}, {2, 1}};
constexpr ActionMotion kWalk[] = {{3, 1}, {5, 1}, {4, 1}, {6, 1}};
constexpr ActionMotion kRun[] = {{7, 1}, {8, 1}, {9, 0}};
constexpr ActionMotion kJump[] = {{10, 0}, {11, 0}, {12, 0}, {13, 1}, {14, 0}, {15, 0}, {16, 1}, {17, 0}};
constexpr ActionMotion kQuickJump[] = {{15, 0}};
constexpr ActionMotion kDamage[] = {
    {0, 0},  {0, 0},  {39, 0}, {42, 0}, {40, 0}, {41, 0}, {43, 0}, {46, 0}, {44, 0}, {45, 0},
    {53, 0}, {54, 1}, {55, 0}, {56, 0}, {57, 0}, {58, 0}, {59, 1}, {60, 0}, {65, 0}, {66, 1},
    {67, 0}, {68, 1}, {69, 0}, {61, 0}, {62, 0}, {63, 1}, {64, 0}, {70, 0}, {71, 1}, {72, 0},
    {73, 1}, {74, 0}, {75, 0}, {76, 1}, {77, 0}, {50, 0}, {51, 1}, {52, 0}, {47, 0}, {48, 1},
    {49, 0}, {2, 1},  {69, 0}, {77, 0}, {59, 1}, {60, 0}, {52, 0}, {78, 1},
};
constexpr ActionMotion kDefeat[] = {{80, 0}, {81, 1}, {-1, 0}, {0, 0}, {47, 0}, {50, 0}};
constexpr ActionMotion kLinkSpecial[] = {{0, 1}, {0, 1}, {116, 0}, {117, 0}, {-1, 0}, {118, 0}};
constexpr ActionMotion kScripted[] = {{33, 0}, {34, 0}, {35, 0}, {36, 0}, {37, 0}, {38, 0}};

template <size_t N>
constexpr ActionMotionRow Row(const ActionMotion (&steps)[N]) {
  return {steps, static_cast<int32_t>(N)};
}

constexpr int kWordStart = 9;
constexpr int kWordLoopStart = 10;
constexpr int kWordSpeed = 11;
constexpr int kWordBlend = 12;
constexpr int kWordCarried = 13;
constexpr int kWordVisibility = 8;
constexpr int kWordCamera = 7;
constexpr int kEntryWords = 15;
// Array 16 of a timeline: the start offsets.
constexpr int kTimelineStartOffsets = 15;
constexpr float kPi = 3.1415927f;

float LengthSquared3(const Float4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float WordFloat(const int32_t* words, int w) {
  float value;
  std::memcpy(&value, &words[w], sizeof value);
  return value;
}

void SetWordFloat(int32_t* words, int w, float value) { std::memcpy(&words[w], &value, sizeof value); }

// A group index of a motion entry, -1 when it names no motion: one outside
// the 32 places of a group would read past the group.
int32_t CheckedIndex(int32_t index) {
  return index >= 0 && index < CCharacter::kMotionsPerGroup ? index : -1;
}

CRmo* GroupMotion(CRmo* (*groups)[CCharacter::kMotionsPerGroup], int group, int32_t index) {
  if (groups == nullptr || CheckedIndex(index) < 0) return nullptr;
  return groups[group][index];
}

// One place of a timeline's start-offset array: a leading word the
// offsets do not read, the offset x, y, z and the angle in degrees.
struct StartOffset {
  int32_t iGate;
  float fOffset[3];
  float fAngle;
};
static_assert(sizeof(StartOffset) == 20);

// One place of an attack's motion list: its two conditions and gate id,
// the motion id and loop word, then start, loop-start, speed, blend and
// word 13 of the motion entry, each below -1.99 when not given.
struct AttackMotion {
  int32_t iCondition[2];
  int32_t iGate;
  int32_t iMotionId;
  int32_t iLoop;
  float fStart;
  float fLoopStart;
  float fSpeed;
  float fBlend;
  float fCarried;
};
static_assert(sizeof(AttackMotion) == 40);

constexpr int kAttackMotionList = 0;
constexpr float kUnset = -1.99f;

}  // namespace

const ActionMotionRow ActionMotionTable[kActionMotionRows] = {
    Row(kIdle),      Row(kWalk),   Row(kRun),    {nullptr, 0},      Row(kJump),
    Row(kQuickJump), Row(kDamage), Row(kDefeat), Row(kLinkSpecial), Row(kScripted),
};

ActionMotion FindActionMotion(const ActionMotionRow* table, int action, int step) {
  if (table == nullptr || action < 0 || action >= kActionMotionRows) return {-1, 0};
  const ActionMotionRow& row = table[action];
  if (row.pSteps == nullptr || step < 0 || step >= row.iStepCount) return {-1, 0};
  return row.pSteps[step];
}

// ---------------------------------------------------------------- queries

bool CCharacter::HasMotion(int motion_id) {  // 141
  CRmo*(*groups)[kMotionsPerGroup] = nullptr;
  const MotionSet* set = FindMotionSet(motion_id, 0, &groups, nullptr);
  return set != nullptr && GroupMotion(groups, 0, set->entries[motion_id].iGroupMotion[0]) != nullptr;
}

bool CCharacter::HasCameraMotion(int motion_id) {  // 142
  CRcm** cameras = nullptr;
  const MotionSet* set = FindMotionSet(motion_id, 7, nullptr, &cameras);
  if (set == nullptr || cameras == nullptr) return false;
  const int32_t index = CheckedIndex(set->entries[motion_id].iGroupMotion[kWordCamera]);
  return index >= 0 && cameras[index] != nullptr;
}

bool CCharacter::HasActionMotion(int action, int step) {  // 143
  if (action < 0) return false;
  const ActionMotion m = FindActionMotion(pMotionNameTable, action, step < 0 ? 0 : step);
  return HasMotion(m.iMotionId);
}

bool CCharacter::HasActionCameraMotion(int action, int step) {  // 144
  if (action < 0) return false;
  const ActionMotion m = FindActionMotion(pMotionNameTable, action, step < 0 ? 0 : step);
  return HasCameraMotion(m.iMotionId);
}

// ------------------------------------------------------------ the motion

void CCharacter::SetMotion(int action, int step, bool keep_frame, CameraManager* camera) {  // 145
  if (bAppeared == 0 || action < 0) return;

  // The new entry: no motion in any group, the parameters of no entry.
  int32_t entry[kEntryWords];
  for (int w = 0; w < 8; ++w) entry[w] = -1;
  entry[kWordVisibility] = 0;
  SetWordFloat(entry, kWordStart, 0.0f);
  SetWordFloat(entry, kWordLoopStart, -1.0f);
  SetWordFloat(entry, kWordSpeed, 1.0f);
  SetWordFloat(entry, kWordBlend, 0.0f);
  entry[kWordCarried] = entry[14] = 0;

  // 1. The motion id, its loop flag and its parameters.
  int id = -1;
  bool loop = false;
  if (action == 3) {
    ResolveAttackMotion(entry, &id, &loop);
  } else {
    const ActionMotion m = FindActionMotion(pMotionNameTable, action, step);
    id = m.iMotionId;
    loop = m.bLoop != 0;
    if (const MotionSet* set = FindMotionSet(id, 0, nullptr, nullptr)) {
      std::memcpy(&entry[kWordStart], &set->entries[id].fStartFrame, 5 * sizeof(int32_t));
    }
  }
  // An id outside the table's 119 motions names no motion.
  if (id < 0 || id >= kMotionIdCount) id = -1;

  // 2. Back from a scripted action the idle starts at once.
  if (action == 0 && iPrevAction == 9) SetWordFloat(entry, kWordBlend, 0.0f);

  // 3. Each group from the first set that has it; the rest from the set of
  // the body motion, whose motion objects serve every group.
  CRmo*(*groups)[kMotionsPerGroup] = nullptr;
  CRcm** cameras = nullptr;
  MotionSet* found = nullptr;
  if (id >= 0) {
    for (int k = 0; k < 8; ++k) {
      const MotionSet* set = FindMotionSet(id, k, nullptr, nullptr);
      entry[k] = set != nullptr ? CheckedIndex(set->entries[id].iGroupMotion[k]) : -1;
    }
    found = FindMotionSet(id, 0, &groups, &cameras);
    if (found != nullptr) {
      entry[kWordVisibility] = static_cast<int32_t>(found->entries[id].uVisibility);
      entry[14] = found->entries[id].iExtra[1];
    }
  }
  const bool has_entry = found != nullptr;
  // What the run's kept frame compares with.
  const bool had_entry = pCurMotion != nullptr;
  const float old_start = WordFloat(vCurMotionEntry, kWordStart);
  const float old_loop_start = WordFloat(vCurMotionEntry, kWordLoopStart);
  std::memcpy(vCurMotionEntry, entry, sizeof entry);
  const TimelineRecord* timeline = has_entry ? &found->timelines[id] : nullptr;

  // 4.
  StopTimedEffects(id != iCurMotionId);

  // 5. Parameters.
  float start = 0.0f;
  float loop_start = -1.0f;
  float speed = 1.0f;
  float blend = 0.0f;
  if (has_entry) {
    start = WordFloat(entry, kWordStart);
    loop_start = WordFloat(entry, kWordLoopStart);
    speed = WordFloat(entry, kWordSpeed);
    blend = WordFloat(entry, kWordBlend);
  }
  if (keep_frame) blend = 0.0f;
  if (action == 6) {
    if (step == 42 || step == 43) {
      blend = 5.0f;
      start += 3.0f;
    } else if (step >= 44 && step <= 46) {
      blend = 7.0f;
    } else if (step == 47) {
      blend = 0.0f;
    }
  }

  // 6. The body, and the run's kept frame.
  const int body = GetBodyModelIndex();
  ModelInstance* body_model = GetModel(body);
  CRmo* body_motion = has_entry ? GroupMotion(groups, 0, entry[0]) : nullptr;
  float continue_frame = -1.0f;
  if (action == 2) {
    if (step == 0) loop = start > 0.0f;
    if (step == 1 && body_model != nullptr && had_entry && id != iCurMotionId &&
        body_model->GetTrackMotion(0) == body_motion && start == old_start && loop_start == old_loop_start) {
      continue_frame = GetMotionFrame(body);
      blend = 0.0f;
    }
    if (keep_frame) {
      continue_frame = GetMotionFrame(body);
      blend = 0.0f;
    }
  }

  // 7.
  if (body_motion != nullptr) {
    SetMotionOnEntry(body, body_motion, loop, start, loop_start, speed, blend, continue_frame, 0);
  }

  // 8. The hair, unless the body or the head carries it.
  const int hair = GetHairModelIndex();
  if (!has_entry) {
    SetModelVisible(hair, true);
  } else if (hair != body && hair != GetHeadModelIndex()) {
    if (CRmo* motion = GroupMotion(groups, 1, entry[1])) {
      SetMotionOnEntry(hair, motion, loop, start, loop_start, speed, blend, continue_frame, 0);
    }
    SetModelVisible(hair, (entry[kWordVisibility] & (1 << 1)) != 0);
  }

  // 9. and 10. The parts, the camera motion and the physics, by the set
  // of the motion or, for a step without one, the own set.
  const MotionSet* parts_set = has_entry ? found : pMotionSet;
  if (parts_set != nullptr) {
    for (int p = 0; p < kMotionSetParts; ++p) {
      const int model = parts_set->parts[p].iModelIndex;
      if (model < 0) continue;
      if (CRmo* motion = has_entry ? GroupMotion(groups, p + 2, entry[2 + p]) : nullptr) {
        SetMotionOnEntry(model, motion, loop, start, loop_start, speed, blend, continue_frame, 0);
      }
      ShowMotionPart(model, has_entry, (entry[kWordVisibility] & (1 << (p + 2))) != 0);
    }
    if (has_entry && entry[kWordCamera] >= 0 && cameras != nullptr) {
      pCurCameraMotion = cameras[entry[kWordCamera]];
    }
    physics.SetPartEnabled(0, 0);
    physics.SetPartEnabled(3, 0);
    physics.SetPartEnabled(1, 0);
  }

  // 11.
  if (camera != nullptr && pCurCameraMotion != nullptr) {
    GetCharaCameraServices().start_stream(camera, pCurCameraMotion, this, 2, start, loop_start, loop);
  }

  // 12. The first pose, and where the motion's root starts.
  UpdateMotion(0.0f);
  UpdateSkeleton();
  Matrix44 root;
  GetModelMatrix(&root, body);
  vRootOffset = root.r[3];
  vRootOffset.w = 0.0f;

  // 13.
  if (timeline != nullptr) ApplyStartOffsets(*timeline);

  // 14.
  vRootPrev = vRootOffset;
  fPrevMotionFrame = has_entry ? start - 1.0f : -1.0f;
  fMotionFrame = has_entry ? start : 0.0f;
  bMotionEnded = 0;
  fMotionSpeed = speed;
  pCurMotion = body_motion;
  pCurTimeline = timeline;
  iCurMotionId = id;
  bCurMotionLoop = loop ? 1 : 0;
  fMotionFrame = GetMotionFrame(body);
  fPrevMotionFrame = fMotionFrame - 1.0f;
}

void CCharacter::ApplyStartOffsets(const TimelineRecord& timeline) {
  if (timeline.iRootOffset != 0 && LengthSquared3(vRootOffset) > 1.0f) {
    Matrix44 turn;
    MakeRotationMatrix(&turn, &rotation_);
    Float4 moved = {};
    TransformPointByMatrix(&moved, &turn, &vRootOffset);
    Float4 target{position_.x + moved.x, position_.y + moved.y, position_.z + moved.z, 0.0f};
    MoveAgainstField(target);
  }
  const CountedRef& offsets = timeline.arrays[kTimelineStartOffsets];
  if (offsets.count <= 0 || offsets.data == nullptr) return;
  Float4 sum = {};
  float angle = 0.0f;
  for (int32_t i = 0;; ++i) {
    const void* at = GetArrayRecord(offsets, kTimelineRecordBytes[kTimelineStartOffsets], i);
    if (at == nullptr) break;
    StartOffset o;
    std::memcpy(&o, at, sizeof o);
    sum.x += o.fOffset[0];
    sum.y += o.fOffset[1];
    sum.z += o.fOffset[2];
    angle += o.fAngle * kPi / 180.0f;
  }
  if (bIgnoreSlowMotion != 0) {
    // A scene's character keeps its pose in the stored view pair.
    Float4 turned = {};
    RotateVectorY(&turned, &sum, vStoredCameraRot.y);
    Float4 position{vStoredCameraPos.x + turned.x, vStoredCameraPos.y + turned.y,
                    vStoredCameraPos.z + turned.z, vStoredCameraPos.w};
    Float4 rotation = vStoredCameraRot;
    rotation.y += angle;
    SetViewPoints(position, rotation);
  } else {
    Float4 turned = {};
    RotateVectorY(&turned, &sum, rotation_.y);
    Float4 target{position_.x + turned.x, position_.y + turned.y, position_.z + turned.z, 0.0f};
    MoveAgainstField(target);
    rotation_.y += angle;
  }
}

void CCharacter::SetMotionFrame(float frame) {  // 146
  const int body = GetBodyModelIndex();
  if (GetModel(body) != nullptr) CCast::SetMotionFrame(frame, body);
  for (int i = 0; i < 2; ++i) {
    const int part = GetPartModelIndex(i);
    if (GetModel(part) != nullptr && vCurMotionEntry[2 + i] >= 0) CCast::SetMotionFrame(frame, part);
  }
}

void CCharacter::ResolveAttackMotion(int32_t* entry, int* id, bool* loop) {
  *id = -1;
  *loop = false;
  const AttackRecord* record = pActionData;
  if (record == nullptr) return;
  const CountedRef& list = record->arrays[kAttackMotionList];
  for (int32_t i = 0;; ++i) {
    const void* at = GetArrayRecord(list, kAttackPairBytes[kAttackMotionList], i);
    if (at == nullptr) break;
    AttackMotion m;
    std::memcpy(&m, at, sizeof m);
    if (!TestGates(record, m.iGate, nullptr) || !TestEntryConditions(at)) continue;
    *id = m.iMotionId;
    *loop = m.iLoop != 0;
    const MotionSet* set = FindMotionSet(m.iMotionId, 0, nullptr, nullptr);
    if (set == nullptr) {
      // The last matching entry decides alone: nothing of an earlier one
      // stays.
      SetWordFloat(entry, kWordStart, 0.0f);
      SetWordFloat(entry, kWordLoopStart, -1.0f);
      SetWordFloat(entry, kWordSpeed, 1.0f);
      SetWordFloat(entry, kWordBlend, 0.0f);
      entry[kWordCarried] = 0;
      continue;
    }
    const MotionEntry& e = set->entries[m.iMotionId];
    // Values below -1.99 leave the motion entry's word; frames are stored
    // at half rate.
    const float start = 2.0f * m.fStart;
    const float loop_start = 2.0f * m.fLoopStart;
    SetWordFloat(entry, kWordStart, start < kUnset ? e.fStartFrame : start);
    SetWordFloat(entry, kWordLoopStart, loop_start < kUnset ? e.fLoopStart : loop_start);
    SetWordFloat(entry, kWordSpeed, m.fSpeed < kUnset ? e.fSpeed : m.fSpeed);
    SetWordFloat(entry, kWordBlend, m.fBlend < kUnset ? e.fBlendFrames : m.fBlend);
    if (m.fCarried < kUnset) {
      entry[kWordCarried] = e.iExtra[0];
    } else {
      SetWordFloat(entry, kWordCarried, m.fCarried);
    }
  }
}

void CCharacter::ShowMotionPart(int model, bool has_entry, bool shown) {
  SetPartShown(model, has_entry ? shown : IsPartShownAtStart(model));
}
