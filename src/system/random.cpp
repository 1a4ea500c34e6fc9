/*
 * Provides two independent number sources: a 32-bit congruential generator in one global object,
 * and range helpers over rand(). In the first, the wider and the floating draws are built from
 * NextByte, so a float moves the state one step, 16 bits two and 32 bits four. SeedRandom seeds
 * only rand(); the object starts from state 0 unless SetSeed is called.
 */
#include "system/random.h"

#include <cstdlib>
#include <ctime>

#include "system/frame_time.h"

namespace {

// Constant-initialised: state 0 before any static initialiser runs.
constinit CGameRandom g_game_random;

}  // namespace

void CGameRandom::SetSeed(uint32_t value) { state_.store(value, std::memory_order_relaxed); }

uint8_t CGameRandom::NextByte() {
  // From state 0 the states run 1, 6, 31, 156, so the first three bytes are 0 and the fourth is 1.
  const uint32_t x = state_.load(std::memory_order_relaxed) * 5u + 1u;
  state_.store(x, std::memory_order_relaxed);
  return static_cast<uint8_t>((x >> 7) & 0xFFu);
}

uint16_t CGameRandom::Next16() {
  // Two statements fix the order of the draws; inside one expression it would be unspecified.
  const uint16_t low = NextByte();
  const uint16_t high = NextByte();
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t CGameRandom::Next32() {
  const uint32_t low = Next16();
  const uint32_t high = Next16();
  return low | (high << 16);
}

int32_t CGameRandom::NextPositive() { return static_cast<int32_t>(Next32() & 0x7FFFFFFFu); }

float CGameRandom::NextFloat() { return static_cast<float>(NextByte() / 255.0); }

float CGameRandom::RangeFloat(float a, float b) {
  const float t = NextFloat();
  float v = b * t + (1.0f - t) * a;
  if (v < a) v = a;
  if (v > b) v = b;
  return v;
}

int32_t CGameRandom::RangeInt(int32_t a, int32_t b) {
  // The 0.999 lets truncation reach b: for 1..3 the draw spans 1 to 3.999, and byte 128 gives
  // about 2.505, so 2. One byte is drawn, so a wide range yields at most 256 different results.
  const double f = RangeFloat(static_cast<float>(a), static_cast<float>(b + 0.999));
  // Truncate toward zero; bounds near the ends of int keep the cast defined.
  int32_t v;
  if (f >= 2147483647.0) {
    v = INT32_MAX;
  } else if (f <= -2147483648.0) {
    v = INT32_MIN;
  } else {
    v = static_cast<int32_t>(f);
  }
  if (v < a) v = a;
  // Needed for negative bounds: with -3..-1 the top draw is about -0.001, which truncates to 0 and
  // is brought back to -1.
  if (v > b) v = b;
  return v;
}

CGameRandom* GetGameRandom() { return &g_game_random; }

float RandomRangeFloat(float a, float b) { return GetGameRandom()->RangeFloat(a, b); }

float RandomFloat01() { return GetGameRandom()->NextFloat(); }

int64_t GetCurrentTime64(int64_t* out) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (out != nullptr) *out = now;
  return now;
}

void SeedRandom() {
  // The fixed step's runs repeat: the same seed every time.
  if (IsFixedStep()) {
    std::srand(kFixedStepSeed);
    return;
  }
  std::srand(static_cast<unsigned>(static_cast<uint64_t>(GetCurrentTime64(nullptr)) & 0xFFFFFFFFu));
}

int32_t RandomBelow(int32_t n) {
  if (n < 1) return 0;  // rand() mod 0 would trap
  return std::rand() % n;
}

int32_t RandomUpTo(int32_t n) {
  if (n < 0) return 0;
  // The 64-bit sum keeps n + 1 from overflowing when n is INT32_MAX.
  return static_cast<int32_t>(std::rand() % (static_cast<int64_t>(n) + 1));
}

int32_t RandomBetween(int32_t a, int32_t b) {
  if (b < a) return a;
  // The span of two 32-bit bounds can need 33 bits as a signed number, hence the 64-bit
  // subtraction.
  const int64_t span = static_cast<int64_t>(b) - a;
  const int64_t r = std::rand() % (span + 1);
  return static_cast<int32_t>(a + r);
}

bool RandomPercent(int32_t p) {
  if (p >= 100) return true;
  if (p <= 0) return false;
  return std::rand() % 100 <= p;
}
