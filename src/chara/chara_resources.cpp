/*
 * Turns a build into file keys and owns the single store, whose load request currently succeeds
 * without touching a slot.
 */
#include "chara/chara_resources.h"

#include <cstring>
#include <memory>

#include "system/save_blocks.h"

namespace {

std::unique_ptr<CharaResourceStore> g_store;

}  // namespace

void MakeCharaResourceRequest(const void* build, CharaResourceRequest* request) {
  if (build == nullptr || request == nullptr) return;
  // A build starts with the normal form's loadout.
  Loadout normal;
  // The build is untyped, so its bytes are copied out; at least sizeof(Loadout) of them must be
  // readable.
  std::memcpy(&normal, build, sizeof normal);
  request->costume_key = normal.costume_key;
  request->weapon_key = normal.weapon_key;
  request->outfit_key = normal.third_key;
}

bool CharaResourceStore::LoadRequest(const CharaResourceRequest&) { return true; }

void InitCharaResourceStore() { g_store = std::make_unique<CharaResourceStore>(); }
void DestroyCharaResourceStore() { g_store.reset(); }
CharaResourceStore* GetCharaResourceStore() { return g_store.get(); }
