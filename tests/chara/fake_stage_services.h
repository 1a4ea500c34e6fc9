#pragma once
// A fake of the characters' stage services (chara/stage_services.h): a
// field made of a few planes, and a stage that records the calls the
// characters make of it. The field answers whatever CFieldCtrl pointer it
// is given; tests pass any non-null pointer (FakeFieldCtrl()).
//
// Planes: a point p is on plane {normal n, offset d} when dot(n, p) = d.
// Ground heights come from the floor planes (the highest whose x-z box, if
// any, holds the point); sweeps of a kind test the planes of that kind
// which face against the travel and keep the nearest crossing.
#include <cstdint>
#include <vector>

#include "chara/stage_services.h"
#include "system/vector_math.h"

class CCharacter;
class CFieldCtrl;

struct FakePlane {
  int kind;  // kSweepWall, kSweepCeiling or kSweepFloor
  Float4 normal;
  float offset;
  uint32_t attribute;
  // x-z box the plane covers; empty (min > max) for the whole plane.
  float min_x = 1.0f, max_x = -1.0f, min_z = 1.0f, max_z = -1.0f;
};

struct FakeDamagePopup {
  Float4 position;
  int amount;
  bool critical;
  CCharacter* character;
};

struct FakeStage {
  std::vector<FakePlane> planes;
  std::vector<int> flags_set;  // stage event flags that are set
  bool result_shown = false;
  CCharacter* lead = nullptr;
  int pad_mode = 0;
  std::vector<FakeDamagePopup> popups;
  int enemy_defeats = 0;
  int defeat_scores = 0;
  int guard_broken = 0;
  int party_remarks = 0;
  int break_announcements = 0;
  std::vector<bool> low_health_announcements;
  CCharacter* blur_character = nullptr;
  bool blur_on = false;
  std::vector<float> normal_colour_fades;  // the time of each fade back
  uint8_t* party_buffer = nullptr;
  int32_t party_buffer_size = 0;
  int party_member_clears = 0;
};

// Clears the fake and registers it; SetCharaStageServices(nullptr) restores
// the stand-ins.
FakeStage& InstallFakeStage();
// A pointer the fake field answers for (never dereferenced).
CFieldCtrl* FakeFieldCtrl();
// A floor at height y, a wall facing -x at x, a ceiling at height y.
FakePlane FakeFloor(float y, uint32_t attribute = kHitGround);
FakePlane FakeWallFacingMinusX(float x, uint32_t attribute = kHitWall);
FakePlane FakeCeiling(float y, uint32_t attribute = kHitCeiling);
