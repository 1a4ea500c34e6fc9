#pragma once
// The file-name database: no code names a data file by its path; it asks
// for an entry by a table name and up to three keys and reads the entry's
// path. The database is filled at boot from every file of the data
// folder's "/Fnames/" folder, and later from one ".fnm" file per
// downloadable-content pack. Tables of the same name merge, in the order
// the files are parsed. All lookups compare name hashes.
//
// Only task callbacks of the frame thread that runs the boot touch it; no
// locks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/memory/pooled_list.h"

// Limits of the stores; what does not fit is dropped.
inline constexpr int kFileDbFieldBytes = 32;  // the widest name and key field
inline constexpr int kFileDbPathBytes = 128;
inline constexpr int kFileDbContentIdBytes = 17;
inline constexpr int kFileDbMaxTables = 107;
inline constexpr int kFileDbMaxTableEntries = 682;
inline constexpr int kFileDbEntryCount = 1792;
inline constexpr int32_t kFileDbReadBufferBytes = 0x50000;

// File layout.
inline constexpr uint32_t kFnmHeaderBytes = 16;       // T, reserved, W, X
inline constexpr uint32_t kFnmEntryFixedBytes = 132;  // path and flags
inline constexpr uint32_t kFnmFlagIgnored = 1;        // cleared when read
inline constexpr uint32_t kFnmFlagSkip = 2;           // the entry is not added

struct FileNameEntry {
  // Texts of the file's fields; one byte more than the widest field so a
  // field without a zero still ends.
  char key1[kFileDbFieldBytes + 1];
  char key2[kFileDbFieldBytes + 1];
  char key3[kFileDbFieldBytes + 1];
  char path[kFileDbPathBytes];            // the folder followed by the file's path
  char contentId[kFileDbContentIdBytes];  // the pack's id; empty for the main data
  uint32_t keyHash1, keyHash2, keyHash3;  // 0 for an empty key
  uint32_t nameHash;
  uint32_t flags;  // bit 0 cleared
};

struct FileNameTable {
  uint32_t nameHash = 0;
  char name[kFileDbFieldBytes + 1] = {};
  PooledList<FileNameEntry*> entries;

  FileNameTable() = default;
  // The table list takes tables by copy: a copy has the name and an empty
  // entry list of its own, which is then given its node block.
  FileNameTable(const FileNameTable& other);
  FileNameTable& operator=(const FileNameTable&) = delete;
};

// Takes the database's block (or keeps the one it has) and empties it; run
// when the game flow starts.
void FileDbInit();
// Gives the block back and forgets everything.
void FileDbTerm();

// The 0x50000-byte read buffer, taken on first use; *sizeOut (when given)
// receives its size. Null when the database has no block.
void* FileDbReadBuffer(int32_t* size_out);
void FileDbFreeReadBuffer();

// Checks a file-name file of size bytes without adding anything: the
// header, the width W (at most 32), every table's name and count and every
// entry must lie inside the data. Null when sound, else a short reason.
const char* FileDbCheck(const uint8_t* buffer, size_t size);
// Adds the tables and entries of one file-name file; contentId is null for
// the main data and the pack's id for a content pack. A file that fails
// FileDbCheck adds nothing and gives false; a file with W = 0 adds nothing.
// Entries whose path leaves its folder, or whose full path does not fit,
// are dropped like skipped ones; so are those the stores have no room for.
// Each drop is recorded (FileDbDropNote).
bool FileDbParse(const uint8_t* buffer, size_t size, const char* content_id);
// The next record of the entry store, or null when all are used.
FileNameEntry* FileDbNewEntry();

// Lookups; a key hash of 0 matches any key.
FileNameTable* FileDbFindTable(uint32_t table_hash);
int FileDbCountEntries(uint32_t table_hash, uint32_t key_hash1, uint32_t key_hash2, uint32_t key_hash3);
FileNameEntry* FileDbEntryAt(uint32_t table_hash, int i);
FileNameEntry* FileDbFindPath(uint32_t table_hash, uint32_t key_hash1, uint32_t key_hash2, uint32_t key_hash3,
                              int n);
// The n-th entry of the table matching the keys (null keys match any);
// null for a null table name or when there is none.
FileNameEntry* FindFilePath(const char* table, const char* key1, const char* key2, const char* key3, int n);
// Entries of table name1 whose keys match name2..name4 (null keys match
// any); 0 for a null table name.
int FileDbCountByNames(const char* name1, const char* name2, const char* name3, const char* name4);
// Entry i of the table in list order; null for a null name or an i out of
// range.
FileNameEntry* FileDbEntryByName(const char* name, int i);

// The tables in list order, for tools.
int FileDbTableCount();
FileNameTable* FileDbTableAt(int i);
// Records of the entry store in use.
int FileDbUsedEntries();

// Why an entry a parsed file listed is not in the database.
enum class FileDbDrop : uint8_t {
  kPathRefused,  // empty, absolute or with a ".." part
  kPathTooLong,  // the folder and the path do not fit together
  kNoTableRoom,  // the table list is full
  kTableFull,    // the entry's table is full
  kNoEntryRoom,  // the entry store is full
};
// The words for a drop's reason, as the boot's messages give them.
const char* FileDbDropText(FileDbDrop why);
// The first kFileDbDropRecords drops since FileDbInit are kept whole.
inline constexpr int kFileDbDropRecords = 128;
struct FileDbDropRecord {
  uint32_t tableHash, keyHash1, keyHash2, keyHash3;
  FileDbDrop why;
  char path[kFileDbPathBytes + 1];  // as the file has it
};
int FileDbDropCount();  // every drop, kept or not
const FileDbDropRecord* FileDbDropAt(int i);
// For a lookup that finds nothing: why an entry of the table matching the
// keys (null keys match any) was dropped, as a phrase ("its file-name
// entry \"x\" was refused: ..."); when no kept drop matches but drops
// went unkept, that some entries were dropped and why the last was. Empty
// when the lookup finds an entry or nothing was dropped.
std::string FileDbDropNote(const char* table, const char* key1, const char* key2, const char* key3);

// Null for an id a content pack may have: 1 to 16 characters, a plain
// folder name (no "/", not ".."); else why not.
const char* FileDbContentIdError(const char* id);

// Reads the pack's ".fnm" file ("%s%s/%s.fnm" of the content folder, the
// id and the id again) into the read buffer and parses it as the pack's.
// False for an id FileDbContentIdError refuses, a missing file, one larger than the read buffer, or one
// that does not parse. The read buffer stays taken.
bool FileDbLoadContentPack(const char* id);
