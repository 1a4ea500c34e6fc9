/*
 * Keeps one record of the next story scene, which stays until it is overwritten.
 */
#include "game/scenes/scene_requests.h"

#include <cstring>

namespace {

struct NextScript {
  int16_t kind = 0;
  char name[kNextScriptNameBytes] = {};
};
NextScript g_next;

}  // namespace

void SetNextScriptKind(int16_t kind) { g_next.kind = kind; }
int16_t GetNextScriptKind() { return g_next.kind; }

void SetNextScriptName(const char* name) {
  std::memset(g_next.name, 0, sizeof g_next.name);
  if (name == nullptr) return;
  // Copies at most 31 characters; the zeroed last byte ends a cut name.
  std::strncpy(g_next.name, name, sizeof g_next.name - 1);
}

const char* GetNextScriptName() { return g_next.name; }
