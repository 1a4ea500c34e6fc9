#include "graphics/shader_bank.h"

namespace {
int g_shader_kind = 0;
}

void SetShaderKind(int kind) { g_shader_kind = kind; }
int GetShaderKind() { return g_shader_kind; }

// No shader package is loaded yet, so a frame's drawing has no shader
// control to open or close and nothing to release.
void ShaderControlBeginDraw() {}
void ShaderControlEndDraw() {}
void ReleaseShaders() {}
void SetDefaultShaderParams() {}
