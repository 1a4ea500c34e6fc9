// assettool: a command-line tool for people who work with the game's data.
// It reads packed asset ("cat") files and file-name files with the same
// code the game loads them with, so what it accepts the game accepts.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/csv_table.h"
#include "assets/file_name_db.h"
#include "assets/text_table.h"
#include "platform/text_encoding.h"
#include "platform/user_paths.h"
#include "system/app.h"
#include "system/game_mem.h"
#include "system/memory.h"
#include "system/name_hash.h"

namespace {

const char kUsage[] =
    "usage: assettool COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  hash NAME...             print the name-hash key of each name\n"
    "  cat list FILE            list a cat file's groups and entries\n"
    "  cat extract FILE DIR     write each entry of a cat file into DIR\n"
    "  fnm dump FILE [--content ID]\n"
    "                           print a file-name file's tables and entries\n"
    "  text dump FILE           print the text tables of a text file\n"
    "  csv dump FILE            print the rows and cells of a CSV table\n"
    "\n"
    "Run 'assettool COMMAND --help' for one command. Exit status: 0 on\n"
    "success, 1 on a bad file or bad arguments.\n";

const char kHashUsage[] =
    "usage: assettool hash NAME...\n"
    "Prints the key every lookup by name uses, as 0xXXXXXXXX and the name.\n";

const char kCatListUsage[] =
    "usage: assettool cat list FILE\n"
    "Loads FILE as the game does and prints, per group type, its offset,\n"
    "size and entry count, then every entry: type, index, global index,\n"
    "size in bytes and name.\n";

const char kCatExtractUsage[] =
    "usage: assettool cat extract FILE DIR\n"
    "Loads FILE as the game does and writes every entry that has data to\n"
    "DIR (made when missing) as NNNN_NAME.bin, NNNN being its global index.\n";

const char kFnmDumpUsage[] =
    "usage: assettool fnm dump FILE [--content ID]\n"
    "Parses FILE as the game does (as the content pack ID's file with\n"
    "--content) and prints every table and the entries the game keeps:\n"
    "keys, name key, flags and path.\n";

const char kTextDumpUsage[] =
    "usage: assettool text dump FILE\n"
    "Loads FILE, a cat file of text tables, as the game does and prints\n"
    "every table it binds: per entry its index, label key and text in\n"
    "UTF-8 (a newline shown as \\n; a text that is not cp932 as bytes).\n";

const char kCsvDumpUsage[] =
    "usage: assettool csv dump FILE\n"
    "Indexes FILE, a CSV table as the story scenes keep it, as the game\n"
    "does and prints every row, its cells in UTF-8 between brackets; a\n"
    "filler cell of a short row is shown as -.\n";

const char* const kTypeNames[kCatTypeCount] = {
    "models", "textures", "motions", "camera motions", "plain", "text",
    "material animations", "plain", "physics", "raw data", "not loaded", "entry names"};

int Fail(const std::string& message) {
  std::fprintf(stderr, "assettool: %s\n", message.c_str());
  return 1;
}

int Usage(const char* text) {
  std::fputs(text, stderr);
  return 1;
}

bool WantsHelp(int argc, char** argv, int from) {
  for (int i = from; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    *error = "cannot read '" + path + "': no such file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "cannot read '" + path + "': not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read '" + path + "'";
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Hash(int argc, char** argv) {
  if (WantsHelp(argc, argv, 2)) {
    std::fputs(kHashUsage, stdout);
    return 0;
  }
  if (argc < 3) return Usage(kHashUsage);
  for (int i = 2; i < argc; ++i) std::printf("0x%08X  %s\n", HashName(argv[i]), argv[i]);
  return 0;
}

// A cat loaded into the one slot of a CCatAsset, in an area of its own.
class LoadedCat {
 public:
  LoadedCat() {
    ready_ = InitMemoryArena();
    if (!ready_) return;
    GetGameMem()->Init();
    cat_.Init();
    ready_ = cat_.MakeBuff(1);
  }
  ~LoadedCat() {
    if (!ready_) return;
    cat_.Release();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  bool Load(const std::string& path, std::string* error) {
    if (!ready_) {
      *error = "cannot reserve memory";
      return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes, error)) return false;
    slot_ = cat_.FindSlot("ASSETTOOL");
    const char* fault = nullptr;
    if (!CatLoadFromMemory(slot_, GetGameMem()->FindArea("ASSETTOOL_MEM"), path.c_str(),
                           bytes.data(), bytes.size(), &fault)) {
      *error = "'" + path + "' is not a valid cat file: " + (fault != nullptr ? fault : "unknown");
      return false;
    }
    return true;
  }
  const CatAssetInfo* slot() const { return slot_; }

 private:
  bool ready_ = false;
  CCatAsset cat_;
  CatAssetInfo* slot_ = nullptr;
};

// The entry's name from the names group, else the one its group carries.
const char* EntryName(const CatAssetInfo* slot, int32_t type, int32_t i) {
  const char* name = GetCatEntryAltPtr1(slot, slot->firstIndex[type] + i);
  if (name != nullptr && name[0] != '\0') return name;
  GetCatEntry(slot, i, type, nullptr, &name);
  return name;
}

int32_t TypeCount(const CatAssetInfo* slot, int32_t type) {
  return slot->firstIndex[type] < 0 ? 0 : slot->entryCount[type];
}

int CatList(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  const CatAssetInfo* slot = cat.slot();
  std::printf("%s: %d entries, %s\n", path.c_str(), slot->total,
              slot->nameTable != nullptr ? "with an entry-name group" : "no entry-name group");
  for (int32_t type = 0; type < kCatTypeCount; ++type) {
    if (slot->entryCount[type] == 0 && slot->groupSize[type] == 0) continue;
    if (type == kCatNotLoaded) {
      std::printf("type %2d %-20s %d entries (not loaded)\n", type, kTypeNames[type],
                  slot->entryCount[type]);
      continue;
    }
    std::printf("type %2d %-20s offset %u, size %d, %d entries\n", type, kTypeNames[type],
                slot->groupOffset[type], slot->groupSize[type], slot->entryCount[type]);
  }
  for (int32_t type = 0; type < kCatEntryTypeCount; ++type) {
    for (int32_t i = 0; i < TypeCount(slot, type); ++i) {
      int32_t size = 0;
      const uint8_t* data = GetCatEntry(slot, i, type, &size, nullptr);
      const char* name = EntryName(slot, type, i);
      std::printf("  %d:%-4d #%-5d %10d bytes%s  %s\n", type, i, slot->firstIndex[type] + i, size,
                  data == nullptr ? " (no data)" : "", name != nullptr ? name : "");
    }
  }
  return 0;
}

// A file name made of the entry's name: letters, digits, '.', '_' and '-'
// only, so nothing leaves the folder.
std::string FileNameFor(const CatAssetInfo* slot, int32_t type, int32_t i) {
  const char* name = EntryName(slot, type, i);
  std::string safe;
  for (const char* p = name; p != nullptr && *p != '\0' && safe.size() < 64; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    safe += plain ? c : '_';
  }
  if (safe.empty()) safe = "type" + std::to_string(type) + "_" + std::to_string(i);
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d_", slot->firstIndex[type] + i);
  return prefix + safe + ".bin";
}

int CatExtract(const std::string& path, const std::string& dir) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0755) != 0) {
    return Fail("cannot make the folder '" + dir + "'");
  }
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail("'" + dir + "' is not a folder");
  }
  const CatAssetInfo* slot = cat.slot();
  int written = 0;
  for (int32_t type = 0; type < kCatEntryTypeCount; ++type) {
    for (int32_t i = 0; i < TypeCount(slot, type); ++i) {
      int32_t size = 0;
      const uint8_t* data = GetCatEntry(slot, i, type, &size, nullptr);
      if (data == nullptr) continue;
      const std::string name = FileNameFor(slot, type, i);
      if (!qv::platform::IsConfinedPath(name.c_str())) continue;
      const std::string out = dir + "/" + name;
      std::ofstream file(out, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(data), size);
      if (!file) return Fail("cannot write '" + out + "'");
      ++written;
    }
  }
  std::printf("%d entries written to %s\n", written, dir.c_str());
  return 0;
}

int FnmDump(const std::string& path, const char* contentId) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, &bytes, &error)) return Fail(error);
  if (bytes.size() > static_cast<size_t>(kFileDbReadBufferBytes)) {
    return Fail("'" + path + "' is larger than the " + std::to_string(kFileDbReadBufferBytes) +
                " bytes the game reads of a file-name file");
  }
  if (const char* fault = FileDbCheck(bytes.data(), bytes.size())) {
    return Fail("'" + path + "' is not a valid file-name file: " + fault);
  }
  FileDbInit();
  FileDbParse(bytes.data(), bytes.size(), contentId);
  // Paths are shown as the file has them, without the folder the game adds.
  const size_t prefix =
      contentId != nullptr ? std::strlen(GetDlcFolder()) : std::strlen(GetDataFolder()) + 1;
  int kept = 0;
  for (int t = 0; t < FileDbTableCount(); ++t) kept += FileDbTableAt(t)->entries.Count();
  std::printf("%s: %d tables, %d of %d entries kept\n", path.c_str(), FileDbTableCount(), kept,
              FileDbUsedEntries());
  for (int t = 0; t < FileDbTableCount(); ++t) {
    const FileNameTable* table = FileDbTableAt(t);
    std::printf("table %s (0x%08X): %d entries\n", table->name, table->nameHash,
                table->entries.Count());
    for (int i = 0; const FileNameEntry* e = FileDbEntryAt(table->nameHash, i); ++i) {
      std::printf("  %-16s %-16s %-16s name 0x%08X flags 0x%X  %s\n", e->key1[0] ? e->key1 : "-",
                  e->key2[0] ? e->key2 : "-", e->key3[0] ? e->key3 : "-", e->nameHash, e->flags,
                  e->path + prefix);
    }
  }
  FileDbTerm();
  return 0;
}

int Cat(int argc, char** argv) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "list") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kCatListUsage, stdout), 0;
    if (argc != 4) return Usage(kCatListUsage);
    return CatList(argv[3]);
  }
  if (sub == "extract") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kCatExtractUsage, stdout), 0;
    if (argc != 5) return Usage(kCatExtractUsage);
    return CatExtract(argv[3], argv[4]);
  }
  if (sub == "--help" || sub == "-h") {
    std::fputs(kCatListUsage, stdout);
    std::fputs(kCatExtractUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "assettool: unknown cat command '%s'\n", sub.c_str());
  return Usage(kUsage);
}

int Fnm(int argc, char** argv) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "dump") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kFnmDumpUsage, stdout), 0;
    if (argc == 4) return FnmDump(argv[3], nullptr);
    if (argc == 6 && std::strcmp(argv[4], "--content") == 0) return FnmDump(argv[3], argv[5]);
    return Usage(kFnmDumpUsage);
  }
  if (sub == "--help" || sub == "-h") {
    std::fputs(kFnmDumpUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "assettool: unknown fnm command '%s'\n", sub.c_str());
  return Usage(kUsage);
}

// cp932 bytes as readable UTF-8: newlines and other control bytes are
// escaped, and a text that is not cp932 is shown byte by byte.
std::string Readable(const char* bytes, size_t length) {
  std::string escaped;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      escaped += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      escaped += hex;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  std::vector<char> out(escaped.size() * 3 + 1);
  if (qv::platform::Cp932ToUtf8(escaped.c_str(), out.data(), out.size())) return out.data();
  std::string raw;
  for (const char c : escaped) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      raw += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      raw += hex;
    }
  }
  return raw;
}

int TextDump(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  int bound = 0;
  for (int kind = 0; kind < kTextKindCount; ++kind) {
    int32_t size = 0;
    const uint8_t* data = GetCatData(cat.slot(), TextTableName(kind), 0, &size);
    if (data == nullptr) continue;
    if (!BindTextTable(kind, data, size)) {
      std::printf("kind %2d %s: %d bytes, entry count does not fit (not bound)\n", kind,
                  TextTableName(kind), size);
      continue;
    }
    ++bound;
    std::printf("kind %2d %s: %d entries\n", kind, TextTableName(kind), GetTextCount(kind));
    for (int i = 0; i < GetTextCount(kind); ++i) {
      const char* text = GetTextAt(kind, i);
      std::printf("  %5d 0x%08X  %s\n", i, GetTextLabelHashAt(kind, i),
                  text != nullptr ? Readable(text, std::strlen(text)).c_str()
                                  : "(offset outside the table)");
    }
  }
  if (bound == 0) std::printf("%s: no text table\n", path.c_str());
  return 0;
}

int CsvDump(const std::string& path) {
  if (!InitMemoryArena()) return Fail("cannot reserve memory");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, &bytes, &error)) {
    FreeMemoryArena();
    return Fail(error);
  }
  int status = 0;
  {
    CCsvTable table;
    table.Parse(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    if (!bytes.empty() && table.GetRowCount() == 0) {
      status = Fail("'" + path + "' cannot be indexed");
    } else {
      std::printf("%s: %d rows, %d columns\n", path.c_str(), table.GetRowCount(),
                  table.GetColumnCount());
      for (int r = 0; r < table.GetRowCount(); ++r) {
        std::printf("  %5d", r);
        for (int c = 0; c < table.GetColumnCount(); ++c) {
          const CsvCell cell = table.GetCell(c, r);
          if (cell.text == nullptr) {
            std::printf(" -");
          } else {
            std::printf(" [%s]", Readable(cell.text, static_cast<size_t>(cell.length)).c_str());
          }
        }
        std::printf("\n");
      }
    }
  }
  FreeMemoryArena();
  return status;
}

int DumpCommand(int argc, char** argv, const char* usage, int (*dump)(const std::string&)) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "dump") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(usage, stdout), 0;
    if (argc == 4) return dump(argv[3]);
    return Usage(usage);
  }
  if (sub == "--help" || sub == "-h") {
    std::fputs(usage, stdout);
    return 0;
  }
  std::fprintf(stderr, "assettool: unknown %s command '%s'\n", argv[1], sub.c_str());
  return Usage(kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "hash") return Hash(argc, argv);
  if (command == "cat") return Cat(argc, argv);
  if (command == "fnm") return Fnm(argc, argv);
  if (command == "text") return DumpCommand(argc, argv, kTextDumpUsage, &TextDump);
  if (command == "csv") return DumpCommand(argc, argv, kCsvDumpUsage, &CsvDump);
  if (!command.empty()) std::fprintf(stderr, "assettool: unknown command '%s'\n", command.c_str());
  return Usage(kUsage);
}
