/*
 * Turns a pack's info file into registry entries and flags, and picks the notices still to be
 * shown. ApplyContentPackInfo has ReadContentPackInfo check the record extents, then goes through
 * the flag records and the pack records in turn. The registry lives in memory only, while the list
 * of handled packs lies in the system data block; TakeNextNewContentPack joins the two by the hash
 * of the pack id. Records are found by arithmetic on the caller's buffer, which must outlive the
 * ContentPackInfo that points into it.
 */
#include "game/save/content_packs.h"

#include <cstdio>
#include <cstring>

#include "game/progress/flag_store.h"
#include "system/files/app_paths.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"

namespace {

struct Registry {
  // Valid below count only; slots from count on may hold bytes of entries registered before a
  // clear.
  ContentPackEntry entries[kContentPackRegistryCapacity];
  int count = 0;
};
Registry g_registry;
TaskCallback g_scan_task = nullptr;

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters: 10 00 00
// 00 reads as 16.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Copies the text at the start of a record, never past the record or out.
void CopyRecordText(const uint8_t* record, size_t record_size, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  // A record need not hold a terminator, so the search stops at the record's end. A 300-byte text
  // with no zero, copied into 256 bytes, gives 255 characters and the terminator.
  const size_t length = strnlen(reinterpret_cast<const char*>(record), record_size);
  const size_t n = length < size - 1 ? length : size - 1;
  std::memcpy(out, record, n);
  out[n] = '\0';
}

}  // namespace

bool FormatContentPackId(int n, char* out, size_t size) {
  if (n < 0 || n >= kContentPackIdCount || out == nullptr) return false;
  // Two upper-case hex digits: 10 ends the id in 0A, 31 in 1F.
  const int w = std::snprintf(out, size, "ACTIONQUORVALE%02X", n);
  // snprintf returns the length it needed, so a value of size or more means the text was cut.
  return w > 0 && static_cast<size_t>(w) < size;
}

bool FormatContentPackPath(const char* id, const char* ext, char* out, size_t size) {
  if (id == nullptr || ext == nullptr || out == nullptr) return false;
  // Nothing is put between the folder and the id, so the folder's text must bring its own
  // separator.
  const int w = std::snprintf(out, size, "%s%s/%s.%s", GetDlcFolder(), id, id, ext);
  return w > 0 && static_cast<size_t>(w) < size;
}

void RegisterContentPack(const char* id, const char* text) {
  if (id == nullptr || text == nullptr || g_registry.count >= kContentPackRegistryCapacity) return;
  ContentPackEntry& e = g_registry.entries[g_registry.count++];
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.text, sizeof e.text, "%s", text);
  std::snprintf(e.id, sizeof e.id, "%s", id);
  // Hashes the id as stored, after any cut to 19 characters, so the two fields of an entry agree.
  e.id_hash = HashName(e.id);
}

bool IsContentPackRegistered(uint32_t id_hash) {
  if (id_hash == 0) return false;
  for (int i = 0; i < g_registry.count; ++i) {
    if (g_registry.entries[i].id_hash == id_hash) return true;
  }
  return false;
}

int ContentPackCount() { return g_registry.count; }

const ContentPackEntry* ContentPackAt(int i) {
  return i >= 0 && i < g_registry.count ? &g_registry.entries[i] : nullptr;
}

// The entries keep their bytes: a pointer got earlier from ContentPackAt reads the old text until
// a new registration takes its slot.
void ClearContentPackRegistry() { g_registry.count = 0; }

bool IsContentPackHandled(uint32_t hash) {
  if (hash == 0) return true;
  const SystemDataBlock* block = GetSystemDataBlock();
  // The stored count is brought into 0..kHandledPackCapacity before it bounds the loop, so a bad
  // value in the block cannot lead the reads past the list.
  const int count = block->handled_pack_count < 0                      ? 0
                    : block->handled_pack_count > kHandledPackCapacity ? kHandledPackCapacity
                                                                       : block->handled_pack_count;
  for (int i = 0; i < count; ++i) {
    if (block->handled_packs[i] == hash) return true;
  }
  return false;
}

void MarkContentPackHandled(uint32_t hash) {
  // Stops duplicates and the zero hash alike, since zero counts as handled.
  if (IsContentPackHandled(hash)) return;
  SystemDataBlock* block = GetSystemDataBlock();
  // The block holds 200: a further pack stays unlisted (its notice shows
  // again next run) rather than writing past the list.
  if (block->handled_pack_count < 0) block->handled_pack_count = 0;
  if (block->handled_pack_count >= kHandledPackCapacity) return;
  block->handled_packs[block->handled_pack_count++] = hash;
}

const ContentPackEntry* TakeNextNewContentPack() {
  for (int i = 0; i < g_registry.count; ++i) {
    const ContentPackEntry& e = g_registry.entries[i];
    if (!IsContentPackHandled(e.id_hash)) {
      MarkContentPackHandled(e.id_hash);
      return &e;
    }
  }
  return nullptr;
}

const char* ReadContentPackInfo(const uint8_t* data, size_t size, ContentPackInfo* info) {
  if (data == nullptr || size < kContentPackInfoHeaderBytes) return "shorter than its 16-byte header";
  // Collected in a local, so the caller's info stays untouched when a check fails.
  ContentPackInfo in{ReadU32(data), ReadU32(data + 4), ReadU32(data + 8), ReadU32(data + 12), data, size};
  // With a size of 0 a count of millions would still take up 0 bytes and pass the range checks
  // below, and ApplyContentPackInfo would loop over it.
  if (in.flag_size == 0) return "flag record size is 0";
  if (in.pack_size == 0) return "pack record size is 0";
  // Widened before multiplying: 65536 records of 65536 bytes are 4294967296 bytes, which a 32-bit
  // product would wrap to 0.
  const uint64_t flags = static_cast<uint64_t>(in.flag_count) * in.flag_size;
  const uint64_t packs = static_cast<uint64_t>(in.pack_count) * in.pack_size;
  if (kContentPackInfoHeaderBytes + flags > size) return "flag records run past the end of the file";
  // Two flag records of 16 bytes and one pack record of 16 end at 16 + 32 + 16 = 64: a 64-byte
  // file passes, a 63-byte one fails. Bytes after the last record are ignored.
  if (kContentPackInfoHeaderBytes + flags + packs > size) return "pack records run past the end of the file";
  if (info != nullptr) *info = in;
  return nullptr;
}

void ContentPackFlagName(const ContentPackInfo& info, uint32_t i, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (i >= info.flag_count) return;
  // Not compared with info.size: info must come from a ReadContentPackInfo call that returned
  // null.
  const size_t at = kContentPackInfoHeaderBytes + static_cast<size_t>(i) * info.flag_size;
  CopyRecordText(info.data + at, info.flag_size, out, size);
}

void ContentPackRecordText(const ContentPackInfo& info, uint32_t i, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (i >= info.pack_count) return;
  const size_t at = kContentPackInfoHeaderBytes + static_cast<size_t>(info.flag_count) * info.flag_size +
                    static_cast<size_t>(i) * info.pack_size;
  CopyRecordText(info.data + at, info.pack_size, out, size);
}

const char* ApplyContentPackInfo(const char* id, const uint8_t* data, size_t size) {
  ContentPackInfo info{};
  if (const char* why = ReadContentPackInfo(data, size, &info)) return why;
  char text[kContentPackTextBytes];
  for (uint32_t i = 0; i < info.flag_count; ++i) {
    ContentPackFlagName(info, i, text, sizeof text);
    SetFlagValue(text, 1);
  }
  for (uint32_t i = 0; i < info.pack_count; ++i) {
    // One buffer serves all records, which works because RegisterContentPack copies the text.
    ContentPackRecordText(info, i, text, sizeof text);
    RegisterContentPack(id, text);
  }
  return nullptr;
}

void SetContentPackScanTask(TaskCallback update) { g_scan_task = update; }
TaskCallback GetContentPackScanTask() { return g_scan_task; }
