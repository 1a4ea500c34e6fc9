#pragma once
// Loading the pointer's rectangle table at boot: the file is read whole,
// through a child load of the boot's task, into a buffer of its own named
// memory area, and then handed to the pointer (ui/pointer.h).
#include <cstdint>

class CTask;

inline constexpr const char* kPointerRectArea = "STEAM_UIRECT";
inline constexpr int32_t kPointerRectBytes = 65536;

// Takes the zero-filled buffer and, when the file-name database lists the
// file ("MENU" / "RECT"), requests its load for the task. Without the file
// nothing is requested. True when a load was started.
bool LoadPointerRects(CTask* task);
// After the task's loads are done: the buffer becomes the pointer's table,
// so the pointer is active from now on; without the file it holds no
// screens. True when the file is a package with screens; else false, and
// *why (when given) says what is wrong with a file that is listed (null
// for one that is not).
bool OnPointerRectsLoaded(CTask* task, const char** why = nullptr);
