// The pointer as the interface tests read it: against a 1920 x 1080
// desktop in a window of the null device's 1280 x 720, over the test data
// folder's rectangle table.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/display_mode.h"
#include "support/test_data_folder.h"
#include "ui/pointer.h"

namespace qv::test {

// `rects` holds the table while the pointer reads it.
inline void UseTestPointerRects(std::vector<uint8_t>* rects) {
  SetPrimaryScreenSizeForTesting(1920, 1080);
  TakeDesktopSize();
  WindowStyleForMode(kDisplayWindowed);
  SetFullScreenMode(false);
  *rects = TestPointerRectTable();
  GetPointerState().SetTable(rects->data(), rects->size());
}

}  // namespace qv::test
