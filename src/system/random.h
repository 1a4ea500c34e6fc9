#pragma once
// The program-wide random generator and the helpers over the C library's
// rand(). Game logic draws from CGameRandom (seeded from the clock at game
// start); a few callers use the rand() family (seeded by SeedRandom).
#include <atomic>
#include <cstdint>

// x = 5x + 1 on 32 bits; a byte is bits 7 to 14 of the new state. No lock:
// the state is a relaxed atomic only so that draws from two threads stay
// defined; a draw is still a plain read, step and write.
class CGameRandom {
 public:
  constexpr CGameRandom() = default;

  void SetSeed(uint32_t value);
  uint8_t NextByte();
  // First byte low, second byte high.
  uint16_t Next16();
  // First half low, second half high.
  uint32_t Next32();
  // Next32 with the sign bit cleared.
  int32_t NextPositive();
  // NextByte / 255: one of 256 values from 0 to 1, both ends included.
  float NextFloat();
  // b t + (1 - t) a, then max with a, then min with b (so reversed bounds
  // answer b).
  float RangeFloat(float a, float b);
  // An integer in a..b.
  int32_t RangeInt(int32_t a, int32_t b);

 private:
  std::atomic<uint32_t> state_{0};
};

CGameRandom* GetGameRandom();
float RandomRangeFloat(float a, float b);
float RandomFloat01();

// The seed of both generators under the fixed step (system/frame_time.h).
inline constexpr uint32_t kFixedStepSeed = 1;
// Seeds rand() with the low 32 bits of the calendar time; under the fixed
// step, with kFixedStepSeed.
void SeedRandom();
// The calendar time in seconds; also stored through out when it is given.
int64_t GetCurrentTime64(int64_t* out);
// rand() mod n; 0 when n < 1.
int32_t RandomBelow(int32_t n);
// rand() mod (n + 1); 0 when n < 0.
int32_t RandomUpTo(int32_t n);
// a + RandomUpTo(b - a); a when b < a.
int32_t RandomBetween(int32_t a, int32_t b);
// True for p >= 100, false for p <= 0, else rand() mod 100 <= p.
bool RandomPercent(int32_t p);
