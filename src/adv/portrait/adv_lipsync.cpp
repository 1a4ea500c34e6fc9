/*
 * Maps a voice name to its lip-sync data through a hash index of the pack's file names. Load
 * gathers the pack's entries into parallel arrays and hands them to SetNames, which builds the
 * index and the slots that Find reads. The index keys are views into the pack's own name strings,
 * so they are valid only while the pack stays loaded.
 */
#include "adv/portrait/adv_lipsync.h"

#include <algorithm>
#include <cstring>

#include "assets/cat_asset.h"

void CLipSyncTable::Clear() {
  data_.clear();
  sizes_.clear();
  names_.clear();
  index_.clear();
  std::fill(std::begin(slots_), std::end(slots_), nullptr);
  first_slot_ = 0;
  loaded_ = false;
}

void CLipSyncTable::Load(const CatAssetInfo* pack, bool env_suffix, int32_t first_slot) {
  const int count = CountCatEntries(pack, kCatData, nullptr);
  if (count <= 0) return;
  std::vector<const uint8_t*> data(static_cast<size_t>(count));
  std::vector<int32_t> sizes(static_cast<size_t>(count));
  std::vector<const char*> names(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int32_t size = 0;
    const char* name = nullptr;
    data[i] = GetCatEntry(pack, i, kCatData, &size, &name);
    sizes[i] = size;
    names[i] = name;
  }
  SetNames(data.data(), sizes.data(), count, names.data(), env_suffix, first_slot);
}

void CLipSyncTable::SetNames(const uint8_t* const* data, const int32_t* sizes, int32_t count,
                             const char* const* names, bool env_suffix, int32_t first_slot) {
  count = std::max(count, 0);
  data_.assign(data, data + count);
  if (sizes != nullptr) {
    sizes_.assign(sizes, sizes + count);
  } else {
    sizes_.assign(static_cast<size_t>(count), 0);
  }
  names_.assign(names, names + count);
  index_.clear();
  index_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (names_[i] == nullptr) continue;
    // A name with no terminator in its first 32 bytes is left out, since no key can spell it.
    // emplace keeps the first of two equal names.
    const size_t length = strnlen(names_[i], kKeyBytes);
    if (length < kKeyBytes) index_.emplace(std::string_view(names_[i], length), i);
  }
  first_slot_ = first_slot;
  for (int32_t i = 0; i < count; ++i) {
    // With first_slot 2998, entries 0 and 1 fill slots 2998 and 2999; entry 2 stays in the index
    // but gets no slot. The 64-bit sum cannot overflow.
    const int64_t slot = int64_t{first_slot} + i;
    if (slot >= 0 && slot < kSlots) slots_[slot] = data_[i];
  }
  loaded_ = true;
  std::strcpy(suffix_, env_suffix ? ".env" : ".lsd");
}

LipSyncEntry CLipSyncTable::Find(const char* voice) const {
  if (voice == nullptr || names_.empty()) return {};
  // A key cut to 31 bytes could match another voice's entry; a name too
  // long for the key finds nothing.
  const size_t voice_bytes = std::strlen(voice);
  const size_t suffix_bytes = std::strlen(suffix_);
  // With a four-byte suffix, a 27-byte voice name just fits and a 28-byte one finds nothing.
  if (voice_bytes + suffix_bytes > kKeyBytes - 1) return {};
  char key[kKeyBytes];
  std::memcpy(key, voice, voice_bytes);
  std::memcpy(key + voice_bytes, suffix_, suffix_bytes + 1);
  const auto found = index_.find(std::string_view(key, voice_bytes + suffix_bytes));
  if (found == index_.end()) return {};
  const int32_t i = found->second;
  const int64_t slot = int64_t{first_slot_} + i;
  // The index also holds entries that got no slot, so the range is tested again before slots_ is
  // read.
  if (slot < 0 || slot >= kSlots) return {};
  return {slots_[slot], sizes_[static_cast<size_t>(i)]};
}

void CLipSyncTable::Release() {
  data_ = {};
  sizes_ = {};
  names_ = {};
  index_ = {};
  std::fill(std::begin(slots_), std::end(slots_), nullptr);
  loaded_ = false;
}
