#pragma once
// The effect manager's registries: fixed chained hash tables whose buckets
// and entries are carved once from caller memory, with their own chain of
// free entries, so that no operation allocates.
#include <cstddef>
#include <cstdint>

// The registries' name hash: HashName over an explicit length (the manager
// passes the length without the terminator).
uint32_t NameCrc32(const char* name, int32_t length);

// The extra value sits before the pointers so that an entry takes 56 bytes,
// not 64: the manager's four tables must fit arena 0 beside its slots and
// frame memory.
struct EffNameEntry {
  static constexpr int kNameBytes = 32;  // at most 31 characters and a terminator

  uint32_t hash = 0;
  char name[kNameBytes] = {};
  int32_t extra = 0;
  void* value = nullptr;
  EffNameEntry* next = nullptr;  // the bucket's chain or the free chain
};

// Names of 32 characters or more do not fit an entry: inserting one fails
// and looking one up finds nothing. A null name counts as such a name.
struct EffNameTable {
  EffNameEntry** buckets = nullptr;
  EffNameEntry* entries = nullptr;
  EffNameEntry* free_head = nullptr;
  int32_t size = 0;
  int32_t count = 0;

  // Bytes Init needs for n entries.
  static std::size_t WorkSize(int32_t n);
  // Buckets at memory, entries at the next 16-byte boundary; then Reset. A
  // size of 0 or less leaves a table that holds nothing.
  void Init(int32_t table_size, void* memory);
  // Every bucket empty, the entries chained free in array order.
  void Reset();
  // Files the value at the front of its bucket; false when no entry is free.
  // Neither looks for an entry of the same name: the callers look up first.
  bool Insert(void* value, uint32_t name_hash, const char* entry_name);
  bool InsertSized(void* value, int32_t extra_value, uint32_t name_hash, const char* entry_name);
  // The same without the free and count checks; the caller sets the value.
  // Null only when no entry is free.
  EffNameEntry* InsertUnchecked(uint32_t name_hash, const char* entry_name);
  // The most recently filed entry of that hash and name, or null.
  EffNameEntry* FindEntry(uint32_t name_hash, const char* entry_name) const;
  bool Lookup(uint32_t name_hash, const char* entry_name, void** value) const;
  // The value, or null when the name is not filed.
  void* LookupValue(uint32_t name_hash, const char* entry_name) const;
  bool LookupExtra(uint32_t name_hash, const char* entry_name, int32_t* extra_value) const;
  // Moves the first matching entry to the front of the free chain.
  bool Remove(uint32_t name_hash, const char* entry_name);
  // The same for this very entry; false when it is not filed.
  bool RemoveEntry(const EffNameEntry* entry);
};
