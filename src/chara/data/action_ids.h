#pragma once
// The action ids of the character action machine and the mode words of a
// character on the ground or in the air.

namespace chara_actions {

inline constexpr int kIdle = 0;
inline constexpr int kWalk = 1;
inline constexpr int kRun = 2;
inline constexpr int kAttack = 3;
inline constexpr int kJump = 4;
inline constexpr int kQuickJump = 5;
inline constexpr int kDamage = 6;
inline constexpr int kDefeat = 7;
inline constexpr int kLinkSpecial = 8;
inline constexpr int kScripted = 9;

inline constexpr int kGround = 1;
inline constexpr int kAir = 2;

}  // namespace chara_actions
