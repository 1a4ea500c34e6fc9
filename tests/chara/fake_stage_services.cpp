/*
 * Answers the characters' stage queries from a list of planes and logs their notifications in one
 * record, g_stage. Height queries solve the floor planes for y, while Hit crosses a segment with
 * the planes of one kind; both read the list afresh on each call, so a test may add planes after
 * installing. Object sweeps and enemy queries report nothing found. InstallFakeStage resets the
 * record, so planes and flags have to be set after it.
 */
#include "fake_stage_services.h"

#include <algorithm>
#include <cmath>

namespace {

FakeStage g_stage;
// Any distinct address stands for the field.
int g_field_tag;

float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool Covers(const FakePlane& p, const Float4& point) {
  // Only x decides whether the box is empty. A plane limited in x alone keeps the default z range
  // of 1 to -1 and covers no point, so a box needs both ranges set.
  if (p.min_x > p.max_x) return true;
  return point.x >= p.min_x && point.x <= p.max_x && point.z >= p.min_z && point.z <= p.max_z;
}

// Solves dot(normal, p) = offset for y, so normal.y must not be 0; Height skips such planes first.
// With normal (0.6, 0.8, 0), offset 8 and x = 4 the height is (8 - 2.4) / 0.8 = 7.
float HeightOf(const FakePlane& p, const Float4& point) {
  return (p.offset - p.normal.x * point.x - p.normal.z * point.z) / p.normal.y;
}

bool HasGround(const CFieldCtrl*) {
  return std::any_of(g_stage.planes.begin(), g_stage.planes.end(),
                     [](const FakePlane& p) { return p.kind == kSweepFloor; });
}

// The point's own y is not used, so a floor above the point counts as well. When no floor is found
// the result is kNoGround and the tag keeps its old value; of two floors at equal height the first
// in the list gives the tag.
float Height(CFieldCtrl*, const Float4& point, int32_t* tag, bool) {
  float best = kNoGround;
  for (const FakePlane& p : g_stage.planes) {
    if (p.kind != kSweepFloor || p.normal.y == 0.0f || !Covers(p, point)) continue;
    const float h = HeightOf(p, point);
    if (h > best) {
      best = h;
      if (tag != nullptr) *tag = static_cast<int32_t>(p.attribute);
    }
  }
  return best;
}

float HeightWithObjects(CFieldCtrl* f, const Float4& point, int32_t* tag, int, uint32_t*) {
  return Height(f, point, tag, false);
}

bool Hit(CFieldCtrl*, CollisionHit* hit, const FieldSweep& s, int kind, uint32_t exclude) {
  CollisionHit best;
  best.Clear();
  const Float4 d{s.to.x - s.from.x, s.to.y - s.from.y, s.to.z - s.from.z, 0.0f};
  const float length = std::sqrt(Dot3(d, d));
  for (const FakePlane& p : g_stage.planes) {
    // A plane is excluded only when it carries every bit of the mask; sharing some of them is not
    // enough, and a mask of 0 excludes nothing.
    if (p.kind != kind || (exclude != 0 && (p.attribute & exclude) == exclude)) continue;
    const float toward = Dot3(p.normal, d);
    // Travel along the plane and a sweep of no length both give 0 and leave here, which keeps the
    // next line from dividing by zero.
    if (toward >= 0.0f) continue;  // only planes facing against the travel
    // The crossing as a fraction of the sweep. For a wall facing -x at x = 10 and a sweep along x
    // from 0 to 20, toward is -20 and t is -10 / -20 = 0.5, so the distance is 10.
    const float t = (p.offset - Dot3(p.normal, s.from)) / toward;
    if (t < 0.0f || t > 1.0f) continue;
    const Float4 at{s.from.x + d.x * t, s.from.y + d.y * t, s.from.z + d.z * t, 0.0f};
    if (!Covers(p, at) || t * length >= best.fDistance) continue;
    best.bHit = 1;
    best.fDistance = t * length;
    best.vContact = at;
    // Backs the stop point off by the radius along the travel, not along the normal. In the sweep
    // from 0 to 20 a radius of 2 gives 0.1, and the stop lies at 10 - 20 * 0.1 = 8.
    const float back = length > 0.0f ? s.radius / length : 0.0f;
    best.vStop = {at.x - d.x * back, at.y - d.y * back, at.z - d.z * back, 0.0f};
    best.vNormal = p.normal;
    // Points into g_stage.planes, so it holds only until that list is changed or the fake is
    // installed again.
    best.pPolygon = &p;
    best.uAttribute = p.attribute;
  }
  if (hit != nullptr) *hit = best;
  return best.bHit != 0;
}

bool HitObjects(CFieldCtrl*, CollisionHit* hit, const FieldSweep&, const Float4&, int, bool, uint32_t) {
  if (hit != nullptr) hit->Clear();
  return false;
}

uint32_t GroundPoint(CFieldCtrl* f, const Float4& point, Float4* out, bool) {
  const float h = Height(f, point, nullptr, false);
  // Height returns the constant itself when it finds no floor, so the exact comparison is enough.
  // The output point is then left unwritten.
  if (h == kNoGround) return 0;
  if (out != nullptr) *out = {point.x, h, point.z, point.w};
  return kHitGround;
}

void BlurOn(CFieldCtrl*, CCharacter* c) {
  g_stage.blur_on = true;
  g_stage.blur_character = c;
}
void BlurOff(CFieldCtrl*) {
  g_stage.blur_on = false;
  g_stage.blur_character = nullptr;
}
void FadeTo(CFieldCtrl*, const Float4&, float) {}
void FadeBack(CFieldCtrl*, float time) { g_stage.normal_colour_fades.push_back(time); }
bool FlagSet(int flag) {
  return std::find(g_stage.flags_set.begin(), g_stage.flags_set.end(), flag) != g_stage.flags_set.end();
}
bool ResultShown() { return g_stage.result_shown; }
void Popup(const Float4& p, int amount, bool critical, CCharacter* c) {
  g_stage.popups.push_back({p, amount, critical, c});
}
void Defeat() { ++g_stage.enemy_defeats; }
void Score() { ++g_stage.defeat_scores; }
EnemyManager* NoEnemies() { return nullptr; }
int NoActive(EnemyManager*, const Float4&, float, bool* boss) {
  if (boss != nullptr) *boss = false;
  return 0;
}
CCharacter* Lead() { return g_stage.lead; }
int PadMode(const CBrainPad*) { return g_stage.pad_mode; }
void GuardBroken() { ++g_stage.guard_broken; }
void Remark() { ++g_stage.party_remarks; }
void BreakAnnouncement() { ++g_stage.break_announcements; }
void LowHealth(bool flag) { g_stage.low_health_announcements.push_back(flag); }
// The buffer is only borrowed: nothing here allocates or frees it, and a new install just forgets
// the pointer.
uint8_t* PartyBuffer(int32_t* size) {
  if (size != nullptr) *size = g_stage.party_buffer_size;
  return g_stage.party_buffer;
}
void SetPartyBuffer(uint8_t* data, int32_t size) {
  g_stage.party_buffer = data;
  g_stage.party_buffer_size = size;
}
void ClearMembers() { ++g_stage.party_member_clears; }

constexpr CharaStageServices kFake{
    .has_ground = &HasGround,
    .ground_height = &Height,
    .ground_height_with_objects = &HeightWithObjects,
    .hit_field = &Hit,
    .hit_objects = &HitObjects,
    .find_ground_point = &GroundPoint,
    .start_focus_blur = &BlurOn,
    .end_focus_blur = &BlurOff,
    .fade_colour_to = &FadeTo,
    .fade_to_normal_colour = &FadeBack,
    .is_event_flag_set = &FlagSet,
    .is_result_shown = &ResultShown,
    .show_damage_number = &Popup,
    .count_enemy_defeat = &Defeat,
    .add_defeat_score = &Score,
    .current_enemy_manager = &NoEnemies,
    .count_active_enemies = &NoActive,
    .lead_character = &Lead,
    .pad_brain_mode = &PadMode,
    .set_guard_broken_flag = &GuardBroken,
    .request_party_remark = &Remark,
    .play_break_announcement = &BreakAnnouncement,
    .play_low_health_announcement = &LowHealth,
    // achievements: the stand-in
    .grant_achievement = nullptr,
    .party_work_buffer = &PartyBuffer,
    .set_party_work_buffer = &SetPartyBuffer,
    .clear_party_members = &ClearMembers,
};

}  // namespace

FakeStage& InstallFakeStage() {
  g_stage = FakeStage{};
  SetCharaStageServices(&kFake);
  return g_stage;
}

CFieldCtrl* FakeFieldCtrl() { return reinterpret_cast<CFieldCtrl*>(&g_field_tag); }

FakePlane FakeFloor(float y, uint32_t attribute) { return {kSweepFloor, {0, 1, 0, 0}, y, attribute}; }

// The normal points to -x, so the offset is the negated position: for x = 10, dot((-1, 0, 0), p)
// is -10 on the wall. Only sweeps moving towards +x can hit it.
FakePlane FakeWallFacingMinusX(float x, uint32_t attribute) {
  return {kSweepWall, {-1, 0, 0, 0}, -x, attribute};
}

FakePlane FakeCeiling(float y, uint32_t attribute) { return {kSweepCeiling, {0, -1, 0, 0}, -y, attribute}; }
