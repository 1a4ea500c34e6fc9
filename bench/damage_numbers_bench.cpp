// One frame of the damage numbers at their fullest: 100 requests spawned
// through the camera into 100 live popups, each stepped along its key
// tracks. Built with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include "graphics/device/device.h"
#include "stage/hud/damage_numbers.h"
#include "system/vector_math.h"

namespace {

char g_characters[ActUiCtrl::CDamageNumbers::kSlots];

void BM_DamageNumberFrame(benchmark::State& state) {
  SetScreenSize(960, 544);
  Matrix44 view, projection;
  const Float4 eye{0.0f, 200.0f, 1000.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f, 0.0f};
  SetLookAtMatrix(&view, &eye, &target, &up);
  SetPerspectiveFovMatrix(&projection, 0.8f, 960.0f / 544.0f, 1.0f, 10000.0f);
  static ActUiCtrl::CDamageNumbers numbers;
  numbers.Init();
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < ActUiCtrl::CDamageNumbers::kSlots; ++i) {
      const Float4 at{static_cast<float>(i % 10) * 40.0f - 200.0f, 100.0f, static_cast<float>(i / 10) * 40.0f,
                      1.0f};
      numbers.Request(at, 12345 + i + frame, i & 1, reinterpret_cast<const CCharacter*>(&g_characters[i]));
    }
    numbers.Update(0.5f, view, projection, 960, 544);
    benchmark::DoNotOptimize(numbers.CountActive());
    ++frame;
  }
}
BENCHMARK(BM_DamageNumberFrame);

}  // namespace
