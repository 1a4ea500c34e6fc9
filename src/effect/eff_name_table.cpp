/*
 * Files values under a hash and a name in a fixed array of entries, chained per bucket. Init
 * carves the caller's memory and Reset threads all entries into the free chain; a filing takes
 * that chain's head and a removal puts the entry back there, so an entry sits on one chain at a
 * time. Init has to run before anything can be filed, and the size it sets is what lookups and
 * removals test.
 */
#include "effect/eff_name_table.h"

#include <cstring>

#include "system/name_hash.h"

namespace {

constexpr uintptr_t kEntryAlignment = 16;

bool Fits(const char* name) {
  return name != nullptr && std::memchr(name, 0, EffNameEntry::kNameBytes) != nullptr;
}

}  // namespace

uint32_t NameCrc32(const char* name, int32_t length) { return CrcStep(name, length); }

// With 8-byte pointers, 100 entries need 100 * (8 + 56) + 32 = 6432 bytes; aligning the entries
// uses at most 15 of the 32.
std::size_t EffNameTable::WorkSize(int32_t n) {
  if (n <= 0) return 0;
  // n bucket pointers, n entries and room to start the entries on a 16-byte
  // boundary wherever the memory starts.
  return static_cast<std::size_t>(n) * (sizeof(EffNameEntry*) + sizeof(EffNameEntry)) + 2 * kEntryAlignment;
}

void EffNameTable::Init(int32_t table_size, void* memory) {
  *this = EffNameTable{};
  // The table is already cleared here, so refused arguments leave size 0 and no free entry, and
  // later filings and lookups fail.
  if (table_size <= 0 || memory == nullptr) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t after_buckets = at + static_cast<uintptr_t>(table_size) * sizeof(EffNameEntry*);
  buckets = static_cast<EffNameEntry**>(memory);
  // Three 8-byte buckets at 0x1000 end at 0x1018, which rounds up to 0x1020.
  entries = reinterpret_cast<EffNameEntry*>((after_buckets + kEntryAlignment - 1) & ~(kEntryAlignment - 1));
  size = table_size;
  Reset();
}

void EffNameTable::Reset() {
  count = 0;
  free_head = nullptr;
  for (int32_t i = 0; i < size; ++i) buckets[i] = nullptr;
  for (int32_t i = size - 1; i >= 0; --i) {
    entries[i] = EffNameEntry{};
    entries[i].next = free_head;
    free_head = &entries[i];
  }
}

bool EffNameTable::Insert(void* value, uint32_t name_hash, const char* entry_name) {
  return InsertSized(value, 0, name_hash, entry_name);
}

bool EffNameTable::InsertSized(void* value, int32_t extra_value, uint32_t name_hash, const char* entry_name) {
  if (free_head == nullptr || count >= size) return false;
  EffNameEntry* e = InsertUnchecked(name_hash, entry_name);
  if (e == nullptr) return false;
  e->value = value;
  e->extra = extra_value;
  return true;
}

// A free entry implies a size above 0, so the modulus is defined. A reused entry still holds its
// old value and extra until the caller overwrites them. A name that does not fit also answers
// null.
EffNameEntry* EffNameTable::InsertUnchecked(uint32_t name_hash, const char* entry_name) {
  if (free_head == nullptr || !Fits(entry_name)) return nullptr;
  EffNameEntry* e = free_head;
  free_head = e->next;
  e->hash = name_hash;
  std::strcpy(e->name, entry_name);
  EffNameEntry*& bucket = buckets[name_hash % static_cast<uint32_t>(size)];
  e->next = bucket;
  bucket = e;
  ++count;
  return e;
}

EffNameEntry* EffNameTable::FindEntry(uint32_t name_hash, const char* entry_name) const {
  if (size <= 0 || !Fits(entry_name)) return nullptr;
  for (EffNameEntry* e = buckets[name_hash % static_cast<uint32_t>(size)]; e != nullptr; e = e->next) {
    // Different names can share a hash, so the text decides.
    if (e->hash == name_hash && std::strcmp(e->name, entry_name) == 0) return e;
  }
  return nullptr;
}

bool EffNameTable::Lookup(uint32_t name_hash, const char* entry_name, void** value) const {
  if (buckets == nullptr) return false;
  const EffNameEntry* e = FindEntry(name_hash, entry_name);
  if (e == nullptr) return false;
  if (value != nullptr) *value = e->value;
  return true;
}

void* EffNameTable::LookupValue(uint32_t name_hash, const char* entry_name) const {
  const EffNameEntry* e = FindEntry(name_hash, entry_name);
  return e == nullptr ? nullptr : e->value;
}

bool EffNameTable::LookupExtra(uint32_t name_hash, const char* entry_name, int32_t* extra_value) const {
  const EffNameEntry* e = FindEntry(name_hash, entry_name);
  if (e == nullptr) return false;
  if (extra_value != nullptr) *extra_value = e->extra;
  return true;
}

bool EffNameTable::Remove(uint32_t name_hash, const char* entry_name) {
  if (size <= 0 || !Fits(entry_name)) return false;
  // link is the pointer that leads to the entry, either the bucket or the previous entry's next,
  // so the head of a chain needs no case of its own.
  for (EffNameEntry** link = &buckets[name_hash % static_cast<uint32_t>(size)]; *link != nullptr;
       link = &(*link)->next) {
    EffNameEntry* e = *link;
    if (e->hash != name_hash || std::strcmp(e->name, entry_name) != 0) continue;
    *link = e->next;
    e->next = free_head;
    free_head = e;
    --count;
    return true;
  }
  return false;
}

// Matches by address, and takes the bucket from the entry's own hash, so the entry must still be
// readable.
bool EffNameTable::RemoveEntry(const EffNameEntry* entry) {
  if (size <= 0 || entry == nullptr) return false;
  for (EffNameEntry** link = &buckets[entry->hash % static_cast<uint32_t>(size)]; *link != nullptr;
       link = &(*link)->next) {
    EffNameEntry* e = *link;
    if (e != entry) continue;
    *link = e->next;
    e->next = free_head;
    free_head = e;
    --count;
    return true;
  }
  return false;
}
