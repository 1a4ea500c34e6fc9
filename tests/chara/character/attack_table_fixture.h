#pragma once
// Attack tables and attack data written by the character package writer
// and read back as the package loader reads them, and a character that
// records the action it is asked to start and answers the operations the
// attack search asks of later classes (can an attack start, second form,
// form byte, skill costs).
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "chara/data/chara_data.h"
#include "recording_character.h"
#include "support/chara_package_writer.h"

// One cell of a row: its place, code, attack-data index, required level,
// follow-up condition and link mask.
struct CellPlan {
  int cell;
  int32_t code;
  int32_t index = 0;
  int32_t level = 0;
  int32_t condition = 0;
  int32_t mask = 0;
};

// The 65 words of a row with the cells placed.
inline std::vector<int32_t> Row(std::initializer_list<CellPlan> cells) {
  std::vector<int32_t> words(65, 0);
  for (const CellPlan& c : cells) {
    int32_t* w = &words[static_cast<size_t>(c.cell) * 5];
    w[0] = c.code;
    w[1] = c.index;
    w[2] = c.level;
    w[3] = c.condition;
    w[4] = c.mask;
  }
  return words;
}

// The table and data of an "ATTACK" entry, kept with its bytes (the
// records map their arrays in place).
struct AttackBook {
  std::vector<uint8_t> bytes;
  std::unique_ptr<AttackTable> table = std::make_unique<AttackTable>();
  std::unique_ptr<AttackData> data = std::make_unique<AttackData>();

  explicit AttackBook(const qv::test::AttackEntryPlan& plan) : bytes(qv::test::BuildAttackEntry(plan)) {
    DataCursor cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t version = 0;
    EXPECT_TRUE(CopyAndAdvance(&version, &cursor, 4));
    EXPECT_TRUE(ReadAttackTable(&cursor, table.get()));
    EXPECT_TRUE(ReadAttackData(version, &cursor, data.get()));
  }
};

// A plan of `attacks` attacks with empty arrays.
inline qv::test::AttackEntryPlan PlanWithAttacks(size_t attacks) {
  qv::test::AttackEntryPlan plan;
  plan.attacks.resize(attacks);
  return plan;
}

// Books kept for characters that run a single attack.
class RunningAttacks {
 public:
  // One attack whose arrays (by pair) hold the records becomes the
  // character's running attack, in action 3.
  void Run(CCharacter& c, std::map<int, std::vector<std::vector<int32_t>>> arrays) {
    qv::test::AttackEntryPlan plan = PlanWithAttacks(1);
    for (auto& [pair, records] : arrays)
      plan.attacks[0][static_cast<size_t>(pair)].records = std::move(records);
    books_.push_back(std::make_unique<AttackBook>(plan));
    c.pAttackData = books_.back()->data.get();
    c.pActionData = &c.pAttackData->records[0];
    c.iAction = 3;
  }

 private:
  std::vector<std::unique_ptr<AttackBook>> books_;
};

class AttackCharacter : public RecordingCharacter {
 public:
  bool can_start = true;
  bool second_form = false;
  bool form_byte_b = false;
  std::map<int, float> skill_costs;
  CameraManager* started_camera = nullptr;

  bool CanStartAction(int, int) override { return can_start; }
  bool IsSecondForm() override { return second_form; }
  bool GetFormByteB() override { return form_byte_b; }
  float GetSkillValue(int skill) override {
    const auto it = skill_costs.find(skill);
    return it != skill_costs.end() ? it->second : 0.0f;
  }
  void StartAction(int action, int step, CameraManager* camera, int attack_kind, bool keep_frame) override {
    started_camera = camera;
    RecordingCharacter::StartAction(action, step, camera, attack_kind, keep_frame);
  }

  // Alive on the ground, level 5, idle, bound to the book.
  void Bind(const AttackBook& book) {
    pAttackTable = book.table.get();
    pAttackData = book.data.get();
    pCurAttackCell = &attackCells[0];
    fMaxHp = fHp = 100.0f;
    fMaxSkillGauge = 100.0f;
    iLevel = 5;
    iMode = 1;
    iAction = 0;
    iAttackKind = iAttackKindB = -1;
    iSpecialAttack[0] = iSpecialAttack[1] = iSpecialAttack[2] = -1;
  }

  // Attacking from the cell at (group, row, cell) of the bound table, held
  // in state `slot`, which becomes the current one.
  void AttackFrom(int slot, int group, int row, int cell) {
    AttackCellState& s = attackCells[slot];
    s.iGroup = group;
    s.pGroupRows = pAttackTable->cells[group][0];
    s.pCell = &pAttackTable->cells[group][row][cell];
    s.iRow = row;
    s.iCell = cell;
    s.bActive = 1;
    pCurAttackCell = &s;
    iAction = 3;
  }
};
