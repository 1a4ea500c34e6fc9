#include "chara/chara_resources.h"

#include <cstring>
#include <memory>

namespace {

// Offsets within the normal-form loadout at the start of a build.
constexpr int kWeaponKeyOffset = 8;
constexpr int kCostumeKeyOffset = 12;
constexpr int kOutfitKeyOffset = 16;

std::unique_ptr<CharaResourceStore> g_store;

int32_t ReadKey(const void* build, int offset) {
  int32_t key;
  std::memcpy(&key, static_cast<const uint8_t*>(build) + offset, sizeof key);
  return key;
}

}  // namespace

void MakeCharaResourceRequest(const void* build, CharaResourceRequest* request) {
  if (build == nullptr || request == nullptr) return;
  request->costume_key = ReadKey(build, kCostumeKeyOffset);
  request->weapon_key = ReadKey(build, kWeaponKeyOffset);
  request->outfit_key = ReadKey(build, kOutfitKeyOffset);
}

bool CharaResourceStore::LoadRequest(const CharaResourceRequest&) { return true; }

void InitCharaResourceStore() { g_store = std::make_unique<CharaResourceStore>(); }
void DestroyCharaResourceStore() { g_store.reset(); }
CharaResourceStore* GetCharaResourceStore() { return g_store.get(); }
