#pragma once
// The lip-sync name table of the story-scene player: which lip-sync entry
// of the scenario pack "LIPSYNC_MP" belongs to a voice. The table indexes
// the pack's raw-data entries by their file names; a voice's entry is the
// one named like the voice followed by ".env" (or ".lsd").
//
// The table points into the loaded pack: the pack must stay loaded while
// the table is used, and Release (or Clear) comes before the pack goes.
//
// Threads: the scene's update passes (main frame thread).
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

struct CatAssetInfo;

// One lip-sync entry: its data and its byte size, as the pack gives them.
struct LipSyncEntry {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

class CLipSyncTable {
 public:
  static constexpr int kSlots = 3000;
  // The search key: voice name and suffix, terminator included.
  static constexpr int kKeyBytes = 32;

  // Forgets the entries, the slots and the names; not loaded. The suffix
  // stays.
  void Clear();
  // Indexes the pack's raw-data entries (type 9): entry i goes to slot
  // first_slot + i while that slot is below 3000. The suffix is ".env"
  // with env_suffix, else ".lsd". A pack without raw data (or none) leaves
  // the table empty.
  void Load(const CatAssetInfo* pack, bool env_suffix, int32_t first_slot);
  // Installs `count` entries (data, sizes and file names, in parallel;
  // sizes may be null) as the lookup names; the table copies the three
  // arrays.
  void SetNames(const uint8_t* const* data, const int32_t* sizes, int32_t count, const char* const* names,
                bool env_suffix, int32_t first_slot);
  // The entry whose file name is the voice name followed by the suffix,
  // compared byte for byte (case matters); the first such entry. None for
  // a null name, an empty table, a name whose key would not fit 31 bytes,
  // or an entry whose slot lies past the last. Found through an index of
  // the names, as every voice line asks.
  LipSyncEntry Find(const char* voice) const;
  // Gives back what the table holds; every search then finds nothing. A
  // second call finds nothing to free.
  void Release();

  bool IsLoaded() const { return loaded_; }
  int32_t Count() const { return static_cast<int32_t>(names_.size()); }
  const char* Suffix() const { return suffix_; }

 private:
  std::vector<const uint8_t*> data_;
  std::vector<int32_t> sizes_;
  std::vector<const char*> names_;
  // Each name that a key can spell (at most 31 bytes) to its first entry.
  std::unordered_map<std::string_view, int32_t> index_;
  const uint8_t* slots_[kSlots] = {};
  int32_t first_slot_ = 0;
  char suffix_[8] = ".env";
  bool loaded_ = false;
};
