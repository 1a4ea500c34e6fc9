#pragma once
// The attack data of one attack with the given cancel entries (array 1),
// value windows (14), hover entries (15) and gates (16), read from an
// "ATTACK" entry as the package loader reads it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "chara/data/chara_data.h"
#include "support/chara_package_writer.h"

struct OneAttack {
  std::vector<uint8_t> bytes;
  std::unique_ptr<AttackTable> table = std::make_unique<AttackTable>();
  std::unique_ptr<AttackData> data = std::make_unique<AttackData>();

  explicit OneAttack(std::vector<std::vector<int32_t>> cancels, std::vector<std::vector<int32_t>> values = {},
                     std::vector<std::vector<int32_t>> hovers = {},
                     std::vector<std::vector<int32_t>> gates = {}) {
    qv::test::AttackEntryPlan plan;
    std::array<qv::test::RecordArrayPlan, 17> attack;
    attack[1].records = std::move(cancels);
    attack[14].records = std::move(values);
    attack[15].records = std::move(hovers);
    attack[16].records = std::move(gates);
    plan.attacks = {attack};
    bytes = qv::test::BuildAttackEntry(plan);
    DataCursor cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t version = 0;
    EXPECT_TRUE(CopyAndAdvance(&version, &cursor, 4));
    EXPECT_TRUE(ReadAttackTable(&cursor, table.get()));
    EXPECT_TRUE(ReadAttackData(version, &cursor, data.get()));
  }
  const AttackRecord* record() const { return &data->records[0]; }
};
