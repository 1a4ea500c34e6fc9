#include "graphics/shader_bank.h"

#include "graphics/sprite.h"

namespace {
int g_shader_kind = 0;
}

void SetShaderKind(int kind) { g_shader_kind = kind; }
int GetShaderKind() { return g_shader_kind; }

// No shader package is loaded yet, so a frame's drawing has no shader
// control to open or close.
void ShaderControlBeginDraw() {}
void ShaderControlEndDraw() {}
void ReleaseShaders() { ReleaseScreenProgram(); }
void SetDefaultShaderParams() {}
