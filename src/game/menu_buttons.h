#pragma once
// The bits of the menu input snapshot's words (game/session_state.h) that
// menus read: cursor moves on the repeat word, decide, cancel and the
// sideways steps on the pressed word.
#include <cstdint>

inline constexpr uint32_t kMenuButtonUp = 0x4;
inline constexpr uint32_t kMenuButtonRight = 0x8;
inline constexpr uint32_t kMenuButtonDown = 0x10;
inline constexpr uint32_t kMenuButtonLeft = 0x20;
inline constexpr uint32_t kMenuButtonCancel = 0x200;
inline constexpr uint32_t kMenuButtonDecide = 0x400;
