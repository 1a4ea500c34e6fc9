// The file-name-file parser over arbitrary file contents, as main data and
// as a content pack's: a file is taken whole or not at all, every stored
// text ends inside its field, and every path stays inside its folder.
#include <cstdint>
#include <cstring>

#include "assets/file_name_db.h"
#include "platform/core/user_paths.h"
#include "system/files/app_paths.h"

namespace {

void CheckText(const char* text, size_t field) {
  if (std::memchr(text, 0, field) == nullptr) __builtin_trap();
}

void CheckEntry(const FileNameEntry* e, bool content) {
  CheckText(e->key1, sizeof e->key1);
  CheckText(e->key2, sizeof e->key2);
  CheckText(e->key3, sizeof e->key3);
  CheckText(e->path, sizeof e->path);
  CheckText(e->contentId, sizeof e->contentId);
  const char* folder = content ? GetDlcFolder() : GetDataFolder();
  const size_t prefix = std::strlen(folder) + (content ? 0 : 1);
  if (std::strncmp(e->path, folder, std::strlen(folder)) != 0) __builtin_trap();
  if (!qv::platform::IsConfinedPath(e->path + prefix)) __builtin_trap();
  if ((e->flags & 3) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileDbInit();
  const bool content = size > 0 && (data[size - 1] & 1) != 0;
  const bool sound = FileDbCheck(data, size) == nullptr;
  if (FileDbParse(data, size, content ? "PACK01" : nullptr) != sound) __builtin_trap();
  if (!sound && FileDbTableCount() != 0) __builtin_trap();
  for (int t = 0; t < FileDbTableCount(); ++t) {
    FileNameTable* table = FileDbTableAt(t);
    CheckText(table->name, sizeof table->name);
    for (int i = 0; i < table->entries.Count(); ++i) {
      const FileNameEntry* e = FileDbEntryAt(table->nameHash, i);
      if (e == nullptr) __builtin_trap();
      CheckEntry(e, content);
      if (FileDbFindPath(table->nameHash, e->keyHash1, e->keyHash2, e->keyHash3, 0) == nullptr) {
        __builtin_trap();
      }
    }
  }
  // The next input's FileDbInit empties the database in its own block.
  return 0;
}
