#pragma once
// What the computer brains' tests share: a character whose state the test
// sets (action and step, mode, status bits, hit points, which attacks are
// available and the attack-table rows they report, the running attack's
// follow-up entries, charge flags, which actions may start, visibility)
// and which records the requests a brain makes of it, and the brains'
// target sources pointed at characters the test names.
//
// The recorded names are the brains' own: the character's jump request is
// their Dash, its run request their Jump and its attack-input hold their
// ComboInput.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "stage/ai/brain_ai.h"

enum class BrainOp {
  kMove,
  kTurnToward,
  kDash,
  kJump,
  kAttack,
  kStartSpecial,
  kComboInput,
  kSetTarget,
  kClearTarget,
};

struct BrainCall {
  BrainOp op;
  Float4 direction;  // Move and TurnToward
  int32_t value;     // Attack's kind, ComboInput's input
  const CCast* target;
};

class BrainTestCharacter : public CCharacter {
 public:
  static constexpr int kAttackKinds = 32;

  // A standing character of the given cast kind at the origin: 100 hit
  // points, collision height 200, reference speed 48, idle on the ground,
  // visible, no attack available, every action allowed.
  explicit BrainTestCharacter(int cast_kind = 1) {
    SetKind(cast_kind);
    fMaxHp = fHp = 100.0f;
    fMoveSpeed = 48.0f;
    SetHeight(200.0f);
    iMode = 1;
    iAction = 0;
    iActionStep = 0;
    bVisible = 1;
    iAttackKind = iAttackKindB = -1;
    can_start.fill(true);
  }

  // ------------------------------------------------------- state setters
  void SetAt(float x, float y, float z) { PositionRef() = Float4{x, y, z, 1.0f}; }
  void SetYaw(float yaw) { RotationRef().y = yaw; }
  void SetAction(int action, int step) {
    iAction = action;
    iActionStep = step;
  }
  void SetStatus(int bit, bool on) {
    if (on) {
      uStatusBits |= 1u << bit;
    } else {
      uStatusBits &= ~(1u << bit);
    }
  }
  void Kill() { fHp = 0.0f; }
  // Attack kind k available, reporting attack-table group and row.
  void GiveAttack(int kind, int32_t group = 0, int32_t row = 0) {
    attacks[kind] = true;
    attack_group[kind] = group;
    attack_row[kind] = row;
  }
  // The running attack's follow-up entries: {start, end} at half rate
  // (an end below 0 is open); `windows` attack windows.
  void SetFollowUps(const std::vector<std::array<int32_t, 2>>& windows_at, int32_t windows = 1) {
    follow_up_words.assign(windows_at.size() * 9, 0);
    for (size_t i = 0; i < windows_at.size(); ++i) {
      follow_up_words[i * 9 + 3] = windows_at[i][0];
      follow_up_words[i * 9 + 4] = windows_at[i][1];
    }
    std::memset(&action_record, 0, sizeof action_record);
    action_record.arrays[1] = CountedRef{static_cast<int32_t>(windows_at.size()), follow_up_words.data()};
    action_record.arrays[5] = CountedRef{windows, nullptr};
    pActionData = &action_record;
  }
  void ClearActionData() { pActionData = nullptr; }

  // ---------------------------------------------------------- answers
  std::array<bool, kAttackKinds> attacks{};
  std::array<int32_t, kAttackKinds> attack_group{};
  std::array<int32_t, kAttackKinds> attack_row{};
  // CanStartAction's answer by action (any step).
  std::array<bool, 10> can_start{};
  // What an accepted Attack does to the queued follow-up: queue the kind
  // (true) or leave it (false); the answer Attack gives.
  bool attack_queues = false;
  bool attack_answer = true;

  // ----------------------------------------------------------- record
  std::vector<BrainCall> calls;

  int Count(BrainOp op) const {
    int n = 0;
    for (const BrainCall& c : calls) n += c.op == op ? 1 : 0;
    return n;
  }
  std::vector<BrainCall> Of(BrainOp op) const {
    std::vector<BrainCall> out;
    for (const BrainCall& c : calls) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }
  // The kinds of the recorded Attack calls.
  std::vector<int32_t> Attacks() const {
    std::vector<int32_t> out;
    for (const BrainCall& c : calls) {
      if (c.op == BrainOp::kAttack) out.push_back(c.value);
    }
    return out;
  }

  // ------------------------------------------------------ the requests
  bool Move(const Float4& d) override { return Note(BrainOp::kMove, d, 0); }
  bool TurnToward(const Float4& d) override { return Note(BrainOp::kTurnToward, d, 0); }
  bool Jump() override { return Note(BrainOp::kDash, {}, 0); }
  bool StartRun() override { return Note(BrainOp::kJump, {}, 0); }
  bool Attack(int kind) override {
    Note(BrainOp::kAttack, {}, kind);
    if (attack_queues) iAttackKind = kind;
    return attack_answer;
  }
  bool StartSpecial() override { return Note(BrainOp::kStartSpecial, {}, 0); }
  bool HoldAttack(int input) override { return Note(BrainOp::kComboInput, {}, input); }
  bool SetTarget(CCast* target) override {
    calls.push_back({BrainOp::kSetTarget, {}, 0, target});
    pTarget = target;
    bHasTarget = 1;
    return true;
  }
  bool ClearTarget() override {
    calls.push_back({BrainOp::kClearTarget, {}, 0, nullptr});
    pTarget = nullptr;
    bHasTarget = 0;
    return true;
  }
  bool HasAttack(int kind, int32_t* out_group, int32_t* out_row, int32_t*, int32_t*, float*) override {
    if (kind < 0 || kind >= kAttackKinds || !attacks[kind]) return false;
    if (out_group != nullptr) *out_group = attack_group[kind];
    if (out_row != nullptr) *out_row = attack_row[kind];
    return true;
  }
  bool CanStartAction(int action, int) override {
    return action >= 0 && action < static_cast<int>(can_start.size()) && can_start[action];
  }

 private:
  bool Note(BrainOp op, const Float4& d, int32_t value) {
    calls.push_back({op, d, value, nullptr});
    return true;
  }

  AttackRecord action_record{};
  std::vector<int32_t> follow_up_words;
};

// Points the brains' target sources at the test's characters while it
// lives: the nearest enemy is the one of `enemies` at the smallest squared
// distance, as the enemy manager answers, and the lead is `lead`.
class BrainTargetScope {
 public:
  BrainTargetScope() {
    current_ = this;
    const BrainTargetSources sources{.nearest_enemy = &Nearest, .lead_character = &Lead};
    SetBrainTargetSources(&sources);
  }
  ~BrainTargetScope() {
    SetBrainTargetSources(nullptr);
    current_ = nullptr;
  }
  BrainTargetScope(const BrainTargetScope&) = delete;
  BrainTargetScope& operator=(const BrainTargetScope&) = delete;

  std::vector<CCharacter*> enemies;
  CCharacter* lead = nullptr;

 private:
  static CCharacter* Nearest(const Float4& p) {
    CCharacter* best = nullptr;
    float best_d = 0.0f;
    for (CCharacter* e : current_->enemies) {
      const Float4& q = e->PositionRef();
      const float d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
      if (best == nullptr || d < best_d) {
        best = e;
        best_d = d;
      }
    }
    return best;
  }
  static CCharacter* Lead() { return current_->lead; }

  static inline BrainTargetScope* current_ = nullptr;
};
