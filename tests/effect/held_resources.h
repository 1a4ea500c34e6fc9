#pragma once
// What a controller's start holds, taken before it starts and checked once
// it has ended: the process heap (support/alloc_counter.h), the arena and
// the memory-map pools (support/held_memory.h), and the device's recovery
// lists of textures and device objects.
#include <gtest/gtest.h>

#include <cstddef>

#include "graphics/device/device.h"
#include "support/alloc_counter.h"
#include "support/held_memory.h"

class HeldResources {
 public:
  HeldResources()
      : textures_(GetRecoverResourceManager().TextureCount()),
        device_objects_(GetRecoverResourceManager().DeviceObjectCount()),
        memory_(qv::test::HeldMemoryNow()) {}

  // Each is held as before: every block taken since was given back.
  void ExpectAllBack() const {
    EXPECT_EQ(heap_.Allocations(), heap_.Releases());
    EXPECT_EQ(qv::test::HeldMemoryNow(), memory_);
    EXPECT_EQ(GetRecoverResourceManager().TextureCount(), textures_);
    EXPECT_EQ(GetRecoverResourceManager().DeviceObjectCount(), device_objects_);
  }

 private:
  std::size_t textures_;
  std::size_t device_objects_;
  qv::test::HeldMemory memory_;
  HeapCounter heap_;
};
