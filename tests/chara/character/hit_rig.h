#pragma once
// The rig of the hit tests: two characters on the null device with their
// attack pools and damage controllers, an attacker on the player side and
// a target that is not, and attack objects spawned into the attacker's
// pool from a plan of the values a hit reads. The target records its
// actions, voices, sounds, counter attacks and idle returns; which damage
// steps have a motion is chosen per test.
#include <set>
#include <string>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack.h"
#include "chara/chara_model_rig.h"
#include "recording_character.h"

// A character that records what its hit reactions ask of it.
class HitCharacter : public RecordingCharacter {
 public:
  std::set<int> damage_steps;   // steps of action 6 that have a motion
  bool counter_starts = false;  // what Attack answers

  int PlaySoundAt(int cue, int play_kind, const Float4*, const Float4*) override {
    calls.push_back("PlaySoundAt(" + std::to_string(cue & 0xffff) + "," + std::to_string(play_kind) + ")");
    return -1;
  }
  bool Attack(int attack_kind) override {
    calls.push_back("Attack(" + std::to_string(attack_kind) + ")");
    return counter_starts;
  }
  bool ReturnToIdle() override {
    calls.push_back("ReturnToIdle()");
    return true;
  }
  bool HasActionMotion(int action, int step) override { return action == 6 && damage_steps.count(step) != 0; }
};

// The values of one attack object, by their meaning.
struct HitPlan {
  int32_t kind = 0;
  int32_t reaction = 2;
  int32_t source = -1;
  int32_t flags = 0;
  float power = 20.0f;
  float stagger = 0.0f;
  float crit_rate = -1.0f;  // never critical
  int32_t build_ups[5] = {};
  Float4 knock{};
  float knock_damping = 0.0f;
  bool knocks_in_frame = false;
  int32_t pending = 0;
  float shake = 0.0f;
  float hit_stop = 0.0f;
  int32_t effects[2] = {-1, -1};
  Float4 position{0.0f, 50.0f, -100.0f, 0.0f};
  Float4 rotation{};
};

class HitTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    attacker = &Make<HitCharacter>();
    target = &Make<HitCharacter>();
    attacker->SetKind(0);
    attacker->SetIndex(1);
    target->SetKind(1);
    for (HitCharacter* c : {attacker, target}) {
      c->fMaxHp = c->fHp = 100.0f;
      c->fPoiseMax = c->fPoise = 100.0f;
      c->fPoiseScale = 1.0f;
      c->iMode = 1;
      c->SetRadius(50.0f);
      c->SetHeight(100.0f);
    }
  }

  // An attack object of the attacker's pool carrying the plan's values.
  CAtkObj* Spawn(const HitPlan& plan) {
    AttackDesc d;
    d.Clear();
    d.position = plan.position;
    d.rotation = plan.rotation;
    d.radius = 10.0f;
    d.height = 10.0f;
    d.attack_type = plan.kind;
    d.attack_word1 = -1;
    d.attack_word2 = plan.reaction;
    d.attack_word3 = plan.source;
    d.hit_mode = 2;
    d.attack_flags = plan.flags;
    d.power = plan.power;
    d.power_b = plan.stagger;
    d.power_d = plan.crit_rate;
    for (int i = 0; i < 5; ++i) d.element_values[i] = plan.build_ups[i];
    d.attack_vector = plan.knock;
    d.attack_float = plan.knock_damping;
    d.attack_byte = plan.knocks_in_frame ? 1 : 0;
    d.attack_word4 = plan.pending;
    d.attack_floats[1] = plan.shake;
    d.attack_floats[2] = plan.hit_stop;
    d.attack_word5 = plan.effects[0];
    d.attack_word6 = plan.effects[1];
    d.lifetime = 30.0f;
    d.hit_count = 1;
    CAtkObj* out = nullptr;
    EXPECT_TRUE(attacker->atkCtrl.Spawn(d, &out));
    return out;
  }

  // The target asked whether a new attack object of the plan connects.
  bool Hit(const HitPlan& plan) { return target->OnAttackHit(Spawn(plan)); }

  HitCharacter* attacker = nullptr;
  HitCharacter* target = nullptr;
};
