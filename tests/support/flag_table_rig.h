#pragma once
// A "FLAG" table installed in the progress-flag store for one test: the
// rows' bytes live as long as the rig, and the store is emptied when it
// goes.
#include <cstdint>
#include <vector>

#include "game/progress/flag_store.h"
#include "support/flag_table_writer.h"

namespace qv::test {

class InstalledFlagTable {
 public:
  explicit InstalledFlagTable(const std::vector<FlagRowPlan>& rows) : bytes_(BuildFlagTable(rows)) {
    LoadFlagTable(bytes_.data(), static_cast<int32_t>(bytes_.size()));
  }
  ~InstalledFlagTable() { ResetFlagStore(); }
  InstalledFlagTable(const InstalledFlagTable&) = delete;
  InstalledFlagTable& operator=(const InstalledFlagTable&) = delete;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace qv::test
