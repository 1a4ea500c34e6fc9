#pragma once
// The shader package "shader/initLoad.cat": read whole at boot, from the
// program's own data (from the data folder only when that one is missing),
// into one block of the arena and handed to the renderer's shader control,
// which builds its programs from it; freed at shutdown.
#include <string>

inline constexpr const char* kShaderPackageName = "shader/initLoad.cat";

// True when the package was read and handed over. When it cannot be read
// the reason ("shader package PATH is missing", naming the program's own
// package) goes to *why, or to stderr without one, and nothing is drawn
// with shaders.
bool LoadInitShaderCat(std::string* why = nullptr);
// Takes the package back from the shader control and frees its block.
void FreeShaderPackage();
