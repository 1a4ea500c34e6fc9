#pragma once
// The character resource store: the files of the party's characters
// (model, motion, costume, weapon), loaded from a request that a party
// member's build fills. The store has no loader yet: a request loads
// nothing and succeeds.
#include <array>
#include <cstdint>

// The keys of the files a character form needs.
struct CharaResourceRequest {
  uint32_t id_name;  // the form's character id hash; set by the caller
  int32_t costume_key;
  int32_t weapon_key;
  int32_t outfit_key;
};

// The costume, weapon and outfit keys from the normal-form loadout of a
// build (the first bytes of a character record). Null arguments do nothing.
void MakeCharaResourceRequest(const void* build, CharaResourceRequest* request);

class CharaResourceStore {
 public:
  static constexpr int kSlots = 12;

  struct Slot {
    CharaResourceRequest request;
    bool loaded;
  };

  // Whether the request's files are ready.
  bool LoadRequest(const CharaResourceRequest& request);
  int SlotCount() const { return static_cast<int>(slots_.size()); }

 private:
  std::array<Slot, kSlots> slots_{};
};

// The one store of the running game; null before Init and after Destroy.
void InitCharaResourceStore();
void DestroyCharaResourceStore();
CharaResourceStore* GetCharaResourceStore();
