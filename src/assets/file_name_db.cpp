/*
 * Turns binary file-name tables into an index in memory that answers which path a table name and
 * up to three keys stand for. FileDbParse has FileDbCheck measure the whole file first, then walks
 * it, taking a store record per entry and linking the kept ones into their table's list; lookups
 * hash the names they get and scan those lists. All of this works on one global database, whose
 * pool block holds the read buffer and the list nodes, so FileDbInit has to come before parsing.
 * FileDbInit and FileDbTerm both end the use of table and entry pointers handed out before.
 * Entries that cannot be kept are recorded, so that a lookup that finds nothing can be explained.
 */
#include "assets/file_name_db.h"

#include <cstdio>
#include <cstring>

#include "platform/core/byte_read.h"
#include "platform/core/user_paths.h"
#include "system/files/app_paths.h"
#include "system/files/file_io.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using TableList = PooledList<FileNameTable>;
using EntryList = PooledList<FileNameEntry*>;

constexpr int32_t kTableBlockBytes = static_cast<int32_t>(kFileDbMaxTables * TableList::kNodeBytes);
constexpr int32_t kEntryBlockBytes = static_cast<int32_t>(kFileDbMaxTableEntries * EntryList::kNodeBytes);
// Room for the read buffer, the table list and the entry lists of every
// table at once (each block rounded up to 16 by the pool).
constexpr int32_t kPoolBytes = kFileDbReadBufferBytes + ((kTableBlockBytes + 15) & ~15) +
                               kFileDbMaxTables * ((kEntryBlockBytes + 15) & ~15);

// The count runs on past the kept records. The smaller of count and 128 is therefore the number of
// valid records, and last_why speaks for the drops beyond them.
struct Drops {
  FileDbDropRecord kept[kFileDbDropRecords];
  int count = 0;
  FileDbDrop last_why = FileDbDrop::kPathRefused;
};

struct Database {
  BlockPool pool;
  TableList tables;
  // Records are taken in order, 0 to used - 1, and are not given back one by one. The table lists
  // hold pointers into this array, so a record must stay where it is once it is linked.
  FileNameEntry store[kFileDbEntryCount];
  int used = 0;
  void* readBuffer = nullptr;
  Drops drops;
};
Database g_db;

// A field of width bytes as text: up to its first zero, at most width.
void CopyField(char* out, const uint8_t* field, uint32_t width) {
  // The search is held to the field because a field that fills its width has no zero. With width
  // 32 and a 32-character name the length is 32 and the zero goes to out[32], so out needs width +
  // 1 bytes.
  const void* end = std::memchr(field, 0, width);
  const size_t length =
      end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - field) : width;
  std::memcpy(out, field, length);
  out[length] = '\0';
}

struct FnmHeader {
  uint32_t tables, width, extra;
};

// A hash of 0 passes whatever the entry holds there. As an empty key is stored as 0 too, a lookup
// cannot ask for entries whose key is empty: it gets those with any key.
bool Matches(const FileNameEntry* e, uint32_t k1, uint32_t k2, uint32_t k3) {
  return (k1 == 0 || k1 == e->keyHash1) && (k2 == 0 || k2 == e->keyHash2) && (k3 == 0 || k3 == e->keyHash3);
}

// Takes the path as the file has it, before a folder is put in front. From the 129th drop on, just
// the count and the last reason change.
void RecordDrop(uint32_t table_hash, const char* key1, const char* key2, const char* key3, const char* path,
                FileDbDrop why) {
  Drops& d = g_db.drops;
  if (d.count < kFileDbDropRecords) {
    FileDbDropRecord& r = d.kept[d.count];
    r = FileDbDropRecord{table_hash, HashName(key1), HashName(key2), HashName(key3), why, {}};
    std::snprintf(r.path, sizeof r.path, "%s", path);
  }
  ++d.count;
  d.last_why = why;
}

// Makes an empty table with room for 682 entries, or gives null when the table list or the pool is
// full. The whole name array is copied, so name must point to at least 33 bytes.
FileNameTable* AddTable(uint32_t hash, const char* name) {
  if (g_db.tables.Count() >= kFileDbMaxTables) return nullptr;
  void* block = g_db.pool.Alloc(kEntryBlockBytes, "FileDbParse table entries");
  if (block == nullptr) return nullptr;
  FileNameTable proto;
  proto.nameHash = hash;
  std::memcpy(proto.name, name, sizeof proto.name);
  // The list stores a copy, and a copy starts with an empty entry list. The node block is
  // therefore given to the stored table below, not to proto, and goes back to the pool if the
  // table finds no place.
  FileNameTable* table = g_db.tables.PushBack(proto);
  if (table == nullptr) {
    g_db.pool.Free(block);
    return nullptr;
  }
  table->entries.SetBuffer(block, kEntryBlockBytes);
  return table;
}

// The entry's full path: the content folder and the path for a pack, the
// data folder, "/" and the path for the main data. Null when done, else why
// the entry is dropped.
const FileDbDrop* BuildPath(char* out, const char* path, const char* content_id) {
  // Static, because the caller receives a pointer to one of these.
  static constexpr FileDbDrop kRefused = FileDbDrop::kPathRefused, kTooLong = FileDbDrop::kPathTooLong;
  if (!qv::platform::IsConfinedPath(path)) return &kRefused;
  // The pack's format puts no "/" between its two parts, so the content folder's text has to end
  // in one. A pack's paths start at that folder, not at the folder named by its id.
  const int n = content_id != nullptr ? std::snprintf(out, kFileDbPathBytes, "%s%s", GetDlcFolder(), path)
                                      : std::snprintf(out, kFileDbPathBytes, "%s/%s", GetDataFolder(), path);
  // snprintf returns the full length it wanted without the zero, so 127 still fits the 128-byte
  // path and 128 does not. In that case out holds a cut path, and the entry must not be linked.
  return n >= 0 && n < kFileDbPathBytes ? nullptr : &kTooLong;
}

}  // namespace

FileNameTable::FileNameTable(const FileNameTable& other) : nameHash(other.nameHash) {
  std::memcpy(name, other.name, sizeof name);
}

// Also serves as a restart. The block's address is read before the pool is started anew, so that
// the same memory can be attached again.
void FileDbInit() {
  // A database started again keeps its block and is emptied in place.
  void* block = g_db.pool.Base();
  g_db.pool.Init();
  if (block == nullptr) block = AlignedMalloc(static_cast<size_t>(kPoolBytes), 16);
  g_db.tables.Init();
  // The store itself is not cleared here: FileDbNewEntry zeroes each record as it hands it out.
  g_db.used = 0;
  g_db.readBuffer = nullptr;
  g_db.drops.count = 0;
  // Without memory the database stays empty.
  if (block == nullptr) return;
  std::memset(block, 0, static_cast<size_t>(kPoolBytes));
  g_db.pool.AttachBuffer(block, kPoolBytes, 1);
  g_db.tables.SetBuffer(g_db.pool.Alloc(kTableBlockBytes, "FileDbInit tables"), kTableBlockBytes);
}

// The block is freed before the pool is reset, while the pool can still tell its address.
void FileDbTerm() {
  AlignedFree(g_db.pool.Base());
  g_db.pool.Reset();
  g_db.tables.Init();
  g_db.used = 0;
  g_db.readBuffer = nullptr;
  g_db.drops.count = 0;
}

// Repeated calls give the same buffer until it is freed, so what one user read is overwritten by
// the next. After a failed allocation the pointer is still null and the next call tries again.
void* FileDbReadBuffer(int32_t* size_out) {
  if (g_db.readBuffer == nullptr) {
    g_db.readBuffer = g_db.pool.Alloc(kFileDbReadBufferBytes, "FileDbReadBuffer");
  }
  if (size_out != nullptr) *size_out = kFileDbReadBufferBytes;
  return g_db.readBuffer;
}

// The pointer is cleared, so a second call does nothing and a later FileDbReadBuffer takes a new
// buffer.
void FileDbFreeReadBuffer() {
  if (g_db.readBuffer != nullptr) g_db.pool.Free(g_db.readBuffer);
  g_db.readBuffer = nullptr;
}

FileNameEntry* FileDbNewEntry() {
  if (g_db.used >= kFileDbEntryCount) return nullptr;
  FileNameEntry* e = &g_db.store[g_db.used++];
  *e = FileNameEntry{};
  return e;
}

// Walks the tables with an offset that never passes size. Since FileDbParse reads without range
// checks of its own, a change to the layout has to be made in both.
const char* FileDbCheck(const uint8_t* buffer, size_t size) {
  if (buffer == nullptr) return "no data";
  if (size < kFnmHeaderBytes) return "the file is shorter than its 16-byte header";
  const FnmHeader h{ReadLe32(buffer), ReadLe32(buffer + 8), ReadLe32(buffer + 12)};
  if (h.width == 0) return nullptr;
  if (h.width > static_cast<uint32_t>(kFileDbFieldBytes)) return "the field width is above 32";
  // In 64 bits, as the extra bytes come from the file and can be near the 32-bit limit. With W =
  // 32 and no extra bytes an entry takes 4 * 32 + 132 = 260 bytes.
  const uint64_t entry_bytes = 4 * uint64_t{h.width} + kFnmEntryFixedBytes + h.extra;
  uint64_t at = kFnmHeaderBytes;
  for (uint32_t t = 0; t < h.tables; ++t) {
    // The 4 bytes after the name are the entry count. Passing this test also keeps size - at below
    // from going under zero.
    if (at + h.width + 4 > size) return "a table reaches past the end of the file";
    const uint32_t entries = ReadLe32(buffer + at + h.width);
    at += h.width + 4;
    // Divides instead of multiplying, because a large count times a large entry size could wrap
    // even in 64 bits. With 600 bytes left and 260-byte entries, 2 entries pass and 3 do not.
    if (entries > (size - at) / entry_bytes) return "a table's entries reach past the end of the file";
    at += entries * entry_bytes;
  }
  return nullptr;
}

// True means that the file was sound, not that each entry was kept: drops are counted apart and do
// not stop the walk.
bool FileDbParse(const uint8_t* buffer, size_t size, const char* content_id) {
  if (FileDbCheck(buffer, size) != nullptr) return false;
  const FnmHeader h{ReadLe32(buffer), ReadLe32(buffer + 8), ReadLe32(buffer + 12)};
  if (h.width == 0) return true;
  const uint32_t w = h.width;
  const uint8_t* p = buffer + kFnmHeaderBytes;
  for (uint32_t t = 0; t < h.tables; ++t) {
    char table_name[kFileDbFieldBytes + 1];
    CopyField(table_name, p, w);
    const uint32_t table_hash = HashName(table_name);
    // Tables merge by hash alone, across files and within one. The name stored first stays.
    FileNameTable* table = FileDbFindTable(table_hash);
    // A table that finds no room is dropped with its entries.
    if (table == nullptr) table = AddTable(table_hash, table_name);
    const uint32_t entries = ReadLe32(p + w);
    p += w + 4;
    // The step sits in the loop header so that each continue below still moves on to the next
    // entry. With W = 32 and no extra bytes the keys are at 0, 32 and 64, the name at 96, the path
    // at 128 and the flags at 256.
    for (uint32_t i = 0; i < entries; ++i, p += 4 * w + kFnmEntryFixedBytes + h.extra) {
      char key1[kFileDbFieldBytes + 1], key2[kFileDbFieldBytes + 1], key3[kFileDbFieldBytes + 1];
      CopyField(key1, p, w);
      CopyField(key2, p + w, w);
      CopyField(key3, p + 2 * w, w);
      char path[kFileDbPathBytes + 1];
      CopyField(path, p + 4 * w, kFileDbPathBytes);
      // Flags of 3 become 2 here: the entry is skipped, and bit 0 is not stored.
      const uint32_t flags = ReadLe32(p + 4 * w + kFileDbPathBytes + h.extra) & ~kFnmFlagIgnored;
      const bool skipped = (flags & kFnmFlagSkip) != 0;
      // Taken before the skip flag and the table are looked at, so skipped and dropped entries use
      // up store records as well.
      FileNameEntry* e = FileDbNewEntry();
      if (e == nullptr) {
        if (!skipped) RecordDrop(table_hash, key1, key2, key3, path, FileDbDrop::kNoEntryRoom);
        continue;
      }
      std::memcpy(e->key1, key1, sizeof key1);
      std::memcpy(e->key2, key2, sizeof key2);
      std::memcpy(e->key3, key3, sizeof key3);
      e->flags = flags;
      if (skipped) continue;
      if (table == nullptr) {
        RecordDrop(table_hash, key1, key2, key3, path, FileDbDrop::kNoTableRoom);
        continue;
      }
      // A refused entry keeps its store record, but no list points to it, so lookups do not see
      // it.
      if (const FileDbDrop* why = BuildPath(e->path, path, content_id)) {
        RecordDrop(table_hash, key1, key2, key3, path, *why);
        continue;
      }
      if (content_id != nullptr) {
        std::snprintf(e->contentId, sizeof e->contentId, "%s", content_id);
      }
      char name[kFileDbFieldBytes + 1];
      CopyField(name, p + 3 * w, w);
      e->nameHash = HashName(name);
      e->keyHash1 = HashName(e->key1);
      e->keyHash2 = HashName(e->key2);
      e->keyHash3 = HashName(e->key3);
      // The hashes are complete before the entry is linked, as lookups compare nothing else.
      if (table->entries.PushBack(e) == nullptr)
        RecordDrop(table_hash, key1, key2, key3, path, FileDbDrop::kTableFull);
    }
  }
  return true;
}

// Returning false from the callback ends the walk at the first match.
FileNameTable* FileDbFindTable(uint32_t table_hash) {
  FileNameTable* found = nullptr;
  g_db.tables.ForEach([&](FileNameTable& table) {
    if (table.nameHash == table_hash) found = &table;
    return found == nullptr;
  });
  return found;
}

int FileDbCountEntries(uint32_t table_hash, uint32_t key_hash1, uint32_t key_hash2, uint32_t key_hash3) {
  FileNameTable* table = FileDbFindTable(table_hash);
  if (table == nullptr) return 0;
  int count = 0;
  table->entries.ForEach([&](FileNameEntry* e) {
    if (Matches(e, key_hash1, key_hash2, key_hash3)) ++count;
    return true;
  });
  return count;
}

FileNameEntry* FileDbEntryAt(uint32_t table_hash, int i) {
  FileNameTable* table = FileDbFindTable(table_hash);
  if (table == nullptr) return nullptr;
  // The list holds pointers, so At gives the address of one, and it is null when there is no such
  // element.
  FileNameEntry** e = table->entries.At(i);
  return e != nullptr ? *e : nullptr;
}

FileNameEntry* FileDbFindPath(uint32_t table_hash, uint32_t key_hash1, uint32_t key_hash2, uint32_t key_hash3,
                              int n) {
  if (n < 0) return nullptr;
  // Without keys each entry matches, so the n-th match is simply element n of the list.
  if (key_hash1 == 0 && key_hash2 == 0 && key_hash3 == 0) return FileDbEntryAt(table_hash, n);
  FileNameTable* table = FileDbFindTable(table_hash);
  if (table == nullptr) return nullptr;
  FileNameEntry* found = nullptr;
  int seen = 0;
  table->entries.ForEach([&](FileNameEntry* e) {
    // The counter moves only on a match, because && stops before it otherwise. With n = 1 and
    // matches at places 2 and 5, place 2 compares 0 and place 5 compares 1 and is taken.
    if (Matches(e, key_hash1, key_hash2, key_hash3) && seen++ == n) found = e;
    return found == nullptr;
  });
  return found;
}

FileNameEntry* FindFilePath(const char* table, const char* key1, const char* key2, const char* key3, int n) {
  if (table == nullptr) return nullptr;
  return FileDbFindPath(HashName(table), HashName(key1), HashName(key2), HashName(key3), n);
}

int FileDbCountByNames(const char* name1, const char* name2, const char* name3, const char* name4) {
  if (name1 == nullptr) return 0;
  return FileDbCountEntries(HashName(name1), HashName(name2), HashName(name3), HashName(name4));
}

FileNameEntry* FileDbEntryByName(const char* name, int i) {
  return name != nullptr ? FileDbEntryAt(HashName(name), i) : nullptr;
}

int FileDbTableCount() { return g_db.tables.Count(); }
FileNameTable* FileDbTableAt(int i) { return g_db.tables.At(i); }
int FileDbUsedEntries() { return g_db.used; }

// The numbers in these texts are written out, so they must be changed together with the limits in
// the header.
const char* FileDbDropText(FileDbDrop why) {
  switch (why) {
    case FileDbDrop::kPathRefused:
      return "its path is empty, absolute or has a \"..\" part";
    case FileDbDrop::kPathTooLong:
      return "its path is too long (the folder and the path must fit in 127 characters)";
    case FileDbDrop::kNoTableRoom:
      return "the file-name files hold more tables than the 107 the game keeps";
    case FileDbDrop::kTableFull:
      return "its table has more entries than the 682 the game keeps in one table";
    case FileDbDrop::kNoEntryRoom:
      return "the file-name files hold more entries than the 1792 the game keeps";
  }
  return "";
}

int FileDbDropCount() { return g_db.drops.count; }

// Null past the last kept record is what ends the loop in FileDbDropNote.
const FileDbDropRecord* FileDbDropAt(int i) {
  const int kept = g_db.drops.count < kFileDbDropRecords ? g_db.drops.count : kFileDbDropRecords;
  return i >= 0 && i < kept ? &g_db.drops.kept[i] : nullptr;
}

// Tries the answers from the surest down: an entry that exists needs no note, then the first kept
// drop that matches, then a general note if some drops have no record.
std::string FileDbDropNote(const char* table, const char* key1, const char* key2, const char* key3) {
  if (table == nullptr) return "";
  const uint32_t t = HashName(table);
  const uint32_t k1 = HashName(key1), k2 = HashName(key2), k3 = HashName(key3);
  if (FileDbFindPath(t, k1, k2, k3, 0) != nullptr) return "";
  for (int i = 0; const FileDbDropRecord* r = FileDbDropAt(i); ++i) {
    if (r->tableHash != t || (k1 != 0 && k1 != r->keyHash1) || (k2 != 0 && k2 != r->keyHash2) ||
        (k3 != 0 && k3 != r->keyHash3)) {
      continue;
    }
    return std::string("its file-name entry \"") + r->path + "\" was refused: " + FileDbDropText(r->why);
  }
  // With 130 drops, 2 have no record and one of them may be the entry asked for, so the note gives
  // the total and the last reason. With 128 or fewer the kept records are complete and nothing is
  // said.
  const int unkept = g_db.drops.count - kFileDbDropRecords;
  if (unkept <= 0) return "";
  return "not kept from the file-name files: " + std::to_string(g_db.drops.count) +
         " entries were dropped, the last because " + FileDbDropText(g_db.drops.last_why);
}

const char* FileDbContentIdError(const char* id) {
  if (id == nullptr || id[0] == '\0') return "it is empty";
  if (std::strlen(id) >= kFileDbContentIdBytes) return "it is longer than 16 characters";
  // The slash has a test of its own, since a confined path may still name a file inside a folder.
  if (std::strchr(id, '/') != nullptr || !qv::platform::IsConfinedPath(id)) {
    return "it is not a plain folder name";
  }
  return nullptr;
}

// The id is checked before it becomes part of a path. An id of "ABC" leads to "ABC/ABC.fnm" in the
// content folder.
bool FileDbLoadContentPack(const char* id) {
  if (FileDbContentIdError(id) != nullptr) return false;
  char path[kFolderSize * 2];
  const int n = std::snprintf(path, sizeof path, "%s%s/%s.fnm", GetDlcFolder(), id, id);
  if (n < 0 || n >= static_cast<int>(sizeof path) || !FileExists(path)) return false;
  const int slot = CFileIO::OpenRead(path);
  if (slot < 0) return false;
  const int32_t size = CFileIO::GetSize(slot);
  void* buffer = FileDbReadBuffer(nullptr);
  // The size is compared before the read, as ReadWhole is given no capacity. The slot is closed on
  // success and failure alike, and the parse then works from memory alone.
  const bool read = buffer != nullptr && size >= 0 && size <= kFileDbReadBufferBytes &&
                    CFileIO::ReadWhole(slot, buffer) == 0;
  CFileIO::Close(slot);
  return read && FileDbParse(static_cast<const uint8_t*>(buffer), static_cast<size_t>(size), id);
}
