#pragma once
// The shader package "shader/initLoad.cat": read whole from the data folder
// at boot into one block of the arena and handed to the renderer's shader
// control, which builds its programs from it; freed at shutdown.

inline constexpr const char* kShaderPackageName = "shader/initLoad.cat";

// True when the package was read and handed over. When it cannot be read
// the reason goes to stderr and the game runs on without shaders.
bool LoadInitShaderCat();
// Takes the package back from the shader control and frees its block.
void FreeShaderPackage();
