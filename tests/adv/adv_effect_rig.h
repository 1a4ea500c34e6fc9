#pragma once
// The portrait effect bank bound to a package of the effect writer
// (support/adv_ui_writer.h), loaded straight into the bank's slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adv/widgets/adv_effect_ui.h"
#include "support/adv_ui_writer.h"
#include "ui/ui_cat_fixture.h"

namespace qv::test {

// Every effect but those left out; the bytes must outlive the bank's use
// of its package.
inline void BindEffectPackage(AdvEffectBank* bank, std::vector<uint8_t>* bytes,
                              const std::vector<int>& without = {}) {
  ReserveUiArea(AdvEffectBank::kAreaName);
  *bytes = BuildUiPackage(AdvEffectUiPlan(without)).bytes;
  ASSERT_NO_FATAL_FAILURE(
      LoadUiPackage(bank->GetCatSlot(), AdvEffectBank::kAreaName, "ui/adveff.cat", *bytes));
  bank->Bind();
}

}  // namespace qv::test
