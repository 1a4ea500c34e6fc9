// assettool: a command-line tool for people who work with the game's data.
// It reads packed asset ("cat") files and file-name files with the same
// code the game loads them with, so what it accepts the game accepts.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/csv_table.h"
#include "assets/file_name_db.h"
#include "assets/text_table.h"
#include "graphics/rcm.h"
#include "graphics/rmd_format.h"
#include "graphics/rmo.h"
#include "platform/byte_read.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"
#include "platform/user_paths.h"
#include "system/app_paths.h"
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
    "  model info FILE          print an rmd0 model's header, meshes, materials,\n"
    "                           bones and texture slots\n"
    "  motion info FILE         print a motion's or camera motion's takes,\n"
    "                           channels and frame counts\n"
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

const char kModelInfoUsage[] =
    "usage: assettool model info FILE\n"
    "Checks FILE, an rmd0 model, as the game does before building it and\n"
    "prints its header (flags, vertex layout, box), every mesh with its\n"
    "shape commands, every material with its shader key and texture\n"
    "bindings, every bone, and the texture slots the materials use.\n";

const char kMotionInfoUsage[] =
    "usage: assettool motion info FILE\n"
    "Checks FILE, a motion (rmo0) or camera motion, as the game does and\n"
    "builds or binds it, then prints its key format, every take's frame\n"
    "and track counts, the key counts of take 0's channels per track, and\n"
    "the samples of a motion or the lens values of a camera motion.\n";

const char* const kTypeNames[kCatTypeCount] = {
    "models", "textures", "motions",  "camera motions", "plain",      "text", "material animations",
    "plain",  "physics",  "raw data", "not loaded",     "entry names"};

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

namespace fs = qv::platform;

// The most the game can hold of each kind of file. A larger file is refused
// from its size alone, before any of it is read. A cat file's size and
// group offsets are 32-bit.
constexpr uint64_t kMaxCatBytes = UINT32_MAX;
// The CSV indexer takes a 32-bit length.
constexpr uint64_t kMaxCsvBytes = INT32_MAX;
// Models and motions live in blocks of the memory arena, as a cat entry or
// a file read whole.
constexpr uint64_t kMaxBlockBytes = kArenaBytes;

// An open regular file, read by offset.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (fd_ >= 0) fs::CloseFile(fd_);
  }

  // Opens path, refusing anything but a regular file and a file larger than
  // limit bytes (`what` says whose limit, after "the N bytes").
  bool Open(const std::string& path, uint64_t limit, const char* what, std::string* error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      *error = "cannot read '" + path + "': no such file";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *error = "cannot read '" + path + "': not a file";
      return false;
    }
    fd_ = fs::OpenFile(path.c_str(), fs::FileMode::kRead);
    const int64_t length = fd_ >= 0 ? fs::FileLength(fd_) : -1;
    if (length < 0) {
      *error = "cannot read '" + path + "'";
      return false;
    }
    if (static_cast<uint64_t>(length) > limit) {
      *error = "'" + path + "' is larger than the " + std::to_string(limit) + " bytes " + what;
      return false;
    }
    path_ = path;
    size_ = static_cast<uint64_t>(length);
    return true;
  }
  uint64_t size() const { return size_; }
  // All of [offset, offset + length) or false.
  bool ReadAt(void* buffer, uint64_t length, uint64_t offset, std::string* error) const {
    if (length == 0) return true;
    if (fs::ReadFileAt(fd_, buffer, static_cast<int64_t>(length), static_cast<int64_t>(offset)) ==
        static_cast<int64_t>(length)) {
      return true;
    }
    *error = "cannot read '" + path_ + "'";
    return false;
  }

 private:
  int fd_ = -1;
  std::string path_;
  uint64_t size_ = 0;
};

bool ReadFile(const std::string& path, uint64_t limit, const char* what, std::vector<uint8_t>* out,
              std::string* error) {
  InputFile file;
  if (!file.Open(path, limit, what, error)) return false;
  out->resize(file.size());
  return file.ReadAt(out->data(), file.size(), 0, error);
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

  // The loader's steps, reading as the game does: the head, checked
  // against the file's size, then each group into the area. Only the head
  // and the groups are read, so bytes the head does not point at cost
  // nothing.
  bool Load(const std::string& path, std::string* error) {
    if (!ready_) {
      *error = "cannot reserve memory";
      return false;
    }
    InputFile file;
    if (!file.Open(path, kMaxCatBytes, "a cat file's 32-bit offsets reach", error)) return false;
    std::vector<uint8_t> head(kCatHeadStartBytes, 0);
    uint64_t headBytes = std::min<uint64_t>(file.size(), kCatHeadStartBytes);
    if (!file.ReadAt(head.data(), headBytes, 0, error)) return false;
    if (headBytes == kCatHeadStartBytes) {
      const uint64_t need = kCatHeadStartBytes + uint64_t{kCatHeadBytesPerGroup} * ReadLe32(&head[4]);
      if (need <= file.size()) {
        head.resize(need);
        if (!file.ReadAt(&head[headBytes], need - headBytes, headBytes, error)) return false;
        headBytes = need;
      }
    }
    const char* fault = CatHeadError(head.data(), headBytes, file.size());
    if (fault != nullptr) {
      *error = "'" + path + "' is not a valid cat file: " + fault;
      return false;
    }
    slot_ = cat_.FindSlot("ASSETTOOL");
    if (slot_ == nullptr) {
      *error = "no slot to load into";
      return false;
    }
    GameMemArea* area = GetGameMem()->FindArea("ASSETTOOL_MEM");
    if (!CCatAsset::SetCatHeadData(path.c_str(), slot_, area, head.data())) {
      fault = "the work area cannot hold the file's tables";
    }
    for (int32_t t = 0; fault == nullptr && t < kCatTypeCount; ++t) {
      const int32_t bytes = slot_->groupSize[t];
      if (bytes <= 0) continue;
      auto* buffer = static_cast<uint8_t*>(AllocCatGroupBuffer(slot_->area, t, bytes));
      if (buffer == nullptr) {
        fault = "the memory area has no room for a group";
        break;
      }
      if (!file.ReadAt(buffer, static_cast<uint64_t>(bytes), slot_->groupOffset[t], error)) {
        AreaKindFree(slot_->area, buffer, CatTypeToMemKind(t));
        ClearFailedCatSlot(slot_);
        return false;
      }
      fault = AttachCatGroup(slot_, t, buffer);
    }
    if (fault != nullptr) {
      ClearFailedCatSlot(slot_);
      *error = "'" + path + "' is not a valid cat file: " + fault;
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
      std::printf("type %2d %-20s %d entries (not loaded)\n", type, kTypeNames[type], slot->entryCount[type]);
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

// Writes the bytes to a new file beside path and renames it over path, so
// a write that fails leaves no cut file: path is then as it was. False with
// the system's reason.
bool WriteWhole(const std::string& path, const uint8_t* data, int64_t size, std::string* why) {
  std::string temporary = path + ".tmp.XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  // mkostemp makes the file private; give it the mode a plain new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && fs::WriteFileAt(fd, data, size, 0) == size;
  int error = ok ? 0 : errno;
  // A close can be where a delayed write reports its failure.
  if (fs::CloseFile(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && fs::RenameFile(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) return true;
  fs::RemoveFile(temporary.c_str());
  *why = std::strerror(error != 0 ? error : EIO);
  return false;
}

int CatExtract(const std::string& path, const std::string& dir) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  struct stat st {};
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
      std::string why;
      if (!WriteWhole(out, data, size, &why)) {
        return Fail("cannot write '" + out + "': " + why + " (" + std::to_string(written) +
                    " entries written before it)");
      }
      ++written;
    }
  }
  std::printf("%d entries written to %s\n", written, dir.c_str());
  return 0;
}

// Entries of a checked file-name file that ask to be added: those without
// the skip flag.
int WantedFnmEntries(const std::vector<uint8_t>& bytes) {
  const uint8_t* b = bytes.data();
  const uint32_t tables = ReadLe32(b);
  const uint32_t width = ReadLe32(b + 8);
  const uint32_t extra = ReadLe32(b + 12);
  if (width == 0) return 0;
  const size_t entryBytes = 4 * size_t{width} + kFnmEntryFixedBytes + extra;
  size_t at = kFnmHeaderBytes;
  int wanted = 0;
  for (uint32_t t = 0; t < tables; ++t) {
    const uint32_t entries = ReadLe32(b + at + width);
    at += width + 4;
    for (uint32_t i = 0; i < entries; ++i, at += entryBytes) {
      const uint32_t flags = ReadLe32(b + at + 4 * size_t{width} + kFileDbPathBytes + extra);
      if ((flags & kFnmFlagSkip) == 0) ++wanted;
    }
  }
  return wanted;
}

int FnmDump(const std::string& path, const char* contentId) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, kFileDbReadBufferBytes, "the game reads of a file-name file", &bytes, &error)) {
    return Fail(error);
  }
  if (const char* fault = FileDbCheck(bytes.data(), bytes.size())) {
    return Fail("'" + path + "' is not a valid file-name file: " + fault);
  }
  FileDbInit();
  FileDbParse(bytes.data(), bytes.size(), contentId);
  // Paths are shown as the file has them, without the folder the game adds.
  const size_t prefix = contentId != nullptr ? std::strlen(GetDlcFolder()) : std::strlen(GetDataFolder()) + 1;
  int kept = 0;
  for (int t = 0; t < FileDbTableCount(); ++t) kept += FileDbTableAt(t)->entries.Count();
  std::printf("%s: %d tables, %d of %d entries kept\n", path.c_str(), FileDbTableCount(), kept,
              FileDbUsedEntries());
  for (int t = 0; t < FileDbTableCount(); ++t) {
    const FileNameTable* table = FileDbTableAt(t);
    std::printf("table %s (0x%08X): %d entries\n", table->name, table->nameHash, table->entries.Count());
    for (int i = 0; const FileNameEntry* e = FileDbEntryAt(table->nameHash, i); ++i) {
      std::printf("  %-16s %-16s %-16s name 0x%08X flags 0x%X  %s\n", e->key1[0] ? e->key1 : "-",
                  e->key2[0] ? e->key2 : "-", e->key3[0] ? e->key3 : "-", e->nameHash, e->flags,
                  e->path + prefix);
    }
  }
  FileDbTerm();
  // The game drops an entry whose path leaves its folder or does not fit,
  // and any entry or table its stores have no room for.
  const int wanted = WantedFnmEntries(bytes);
  if (kept < wanted) {
    return Fail("the game drops " + std::to_string(wanted - kept) + " of the " + std::to_string(wanted) +
                " entries of '" + path + "' (a path that leaves its folder or is too long, or full stores)");
  }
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
  int unbound = 0;
  int lost = 0;
  for (int kind = 0; kind < kTextKindCount; ++kind) {
    int32_t size = 0;
    const uint8_t* data = GetCatData(cat.slot(), TextTableName(kind), 0, &size);
    if (data == nullptr) continue;
    if (!BindTextTable(kind, data, size)) {
      std::printf("kind %2d %s: %d bytes, entry count does not fit (not bound)\n", kind, TextTableName(kind),
                  size);
      ++unbound;
      continue;
    }
    ++bound;
    std::printf("kind %2d %s: %d entries\n", kind, TextTableName(kind), GetTextCount(kind));
    for (int i = 0; i < GetTextCount(kind); ++i) {
      const char* text = GetTextAt(kind, i);
      if (text == nullptr) ++lost;
      std::printf("  %5d 0x%08X  %s\n", i, GetTextLabelHashAt(kind, i),
                  text != nullptr ? Readable(text, std::strlen(text)).c_str() : "(offset outside the table)");
    }
  }
  if (bound == 0) {
    std::printf("%s: no text table\n", path.c_str());
    return Fail("'" + path + "' holds no text table the game binds");
  }
  // A table the game leaves unbound, or a text it cannot show, is a fault of
  // the file even though the rest of it is used.
  if (unbound > 0 || lost > 0) {
    return Fail("the game refuses part of '" + path + "': " + std::to_string(unbound) +
                " tables not bound, " + std::to_string(lost) + " texts outside their table");
  }
  return 0;
}

int CsvDump(const std::string& path) {
  if (!InitMemoryArena()) return Fail("cannot reserve memory");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, kMaxCsvBytes, "the game indexes of a CSV table", &bytes, &error)) {
    FreeMemoryArena();
    return Fail(error);
  }
  int status = 0;
  {
    CCsvTable table;
    table.Parse(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    if (bytes.empty()) {
      // Nothing to index is not a fault: the game keeps an empty table, in
      // which every lookup finds no row.
      std::printf(
          "%s: 0 rows, 0 columns: an empty file, which the game keeps as an empty table "
          "where no lookup finds a row\n",
          path.c_str());
    } else if (table.GetRowCount() == 0) {
      status = Fail("'" + path + "' cannot be indexed");
    } else {
      std::printf("%s: %d rows, %d columns\n", path.c_str(), table.GetRowCount(), table.GetColumnCount());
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

// A command whose one subcommand `action` takes one FILE.
int FileCommand(int argc, char** argv, const char* action, const char* usage,
                int (*run)(const std::string&)) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == action) {
    if (WantsHelp(argc, argv, 3)) return std::fputs(usage, stdout), 0;
    if (argc == 4) return run(argv[3]);
    return Usage(usage);
  }
  if (sub == "--help" || sub == "-h") {
    std::fputs(usage, stdout);
    return 0;
  }
  std::fprintf(stderr, "assettool: unknown %s command '%s'\n", argv[1], sub.c_str());
  return Usage(kUsage);
}

std::string ShaderKeyText(uint32_t key) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((key >> (8 * i)) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return text;
}

int ModelInfo(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadFile(path, kMaxBlockBytes, "of the game's memory that holds a model", &data, &error)) {
    return Fail(error);
  }
  if (const char* why = CheckRmdData(data.data(), data.size())) {
    return Fail("'" + path + "' is not a model the game builds: " + why);
  }
  const auto* h = reinterpret_cast<const RmdHeader*>(data.data());
  const uint8_t* base = data.data();
  const uint32_t flags = h->flags;
  std::printf("model %s: %zu bytes\n", path.c_str(), data.size());
  std::printf("flags 0x%04x:", flags);
  const struct {
    uint32_t bit;
    const char* name;
  } kFlagNames[] = {{kRmdPosition, "position"}, {kRmdNormal, "normal"},
                    {kRmdTexCoord0, "uv0"},     {kRmdTexCoord1, "uv1"},
                    {kRmdTexCoord2, "uv2"},     {kRmdColour, "colour"},
                    {kRmdCompact, "compact"},   {kRmdCompactNormal, "compact-normal"},
                    {kRmdIndex32, "index32"},   {kRmdSkinned, "skinned"}};
  for (const auto& f : kFlagNames) {
    if (flags & f.bit) std::printf(" %s", f.name);
  }
  std::printf("\nvertices %u, stride %u, %s layout, palette size %u\n", h->vertex_count,
              RmdVertexStride(flags), (flags & kRmdCompact) ? "compact" : "planar", h->palette_size);
  std::printf("box (%g %g %g) .. (%g %g %g)\n", h->box_min[0], h->box_min[1], h->box_min[2], h->box_max[0],
              h->box_max[1], h->box_max[2]);

  const auto* meshes = reinterpret_cast<const RmdMesh*>(base + h->meshes.offset);
  const auto* words = reinterpret_cast<const uint16_t*>(base + h->command_words.offset);
  const auto* ranges = reinterpret_cast<const RmdDrawRange*>(base + h->draw_ranges.offset);
  std::printf("meshes %u\n", h->meshes.count);
  for (uint32_t m = 0; m < h->meshes.count; ++m) {
    std::printf("  mesh %u: %s, %d records:", m,
                (meshes[m].mesh_flags & 1) ? "culled clockwise" : "two-sided", meshes[m].command_count);
    for (uint32_t w = meshes[m].first_word; (words[w] >> 12) != kRmdCmdEnd; ++w) {
      const int arg = words[w] & 0xFFF;
      switch (words[w] >> 12) {
        case kRmdCmdMaterial:
          std::printf(" material %d", arg);
          break;
        case kRmdCmdDraw: {
          const uint32_t tris = (flags & kRmdIndex32) ? ranges[arg].count : (ranges[arg].count & 0xFFFF);
          std::printf(" draw %d (%u triangles)", arg, tris);
          break;
        }
        case kRmdCmdPalette:
          std::printf(" palette %d", arg);
          break;
        case kRmdCmdNumber:
          std::printf(" number %d", arg);
          break;
        default:
          std::printf(" empty");
          break;
      }
    }
    std::printf("\n");
  }

  const auto* materials = reinterpret_cast<const RmdMaterial*>(base + h->materials.offset);
  std::vector<int32_t> slots;
  std::printf("materials %u\n", h->materials.count);
  for (uint32_t m = 0; m < h->materials.count; ++m) {
    const RmdMaterial& mat = materials[m];
    std::printf("  material %u: name 0x%08x, shader '%s', alpha %g, bindings %u", m, mat.name_hash,
                ShaderKeyText(mat.shader_code).c_str(), mat.alpha, mat.binding_count);
    for (uint32_t b = 0; b < mat.binding_count; ++b) {
      std::printf("%s stage %u slot %d", b == 0 ? ":" : ",", mat.bindings[b].stage, mat.bindings[b].slot);
      if (mat.bindings[b].slot >= 0) slots.push_back(mat.bindings[b].slot);
    }
    std::printf("\n");
  }

  const bool skinned = (flags & kRmdSkinned) != 0;
  const uint32_t bones = skinned && h->bones.offset != 0 ? h->bones.count : 0;
  const auto* bone = reinterpret_cast<const RmdBone*>(base + h->bones.offset);
  std::printf("bones %u\n", bones);
  for (uint32_t i = 0; i < bones; ++i) {
    std::printf("  bone %u: name 0x%08x, parent %d, offset (%g %g %g)\n", i, bone[i].name_hash,
                bone[i].parent, bone[i].offset[0], bone[i].offset[1], bone[i].offset[2]);
  }
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  std::printf("texture slots:");
  for (int32_t slot : slots) std::printf(" %d", slot);
  std::printf("%s\n", slots.empty() ? " none" : "");
  return 0;
}

// Motions and camera motions share one container; the magic tells them
// apart as the game's builders do (a camera motion's is not checked).
int MotionInfo(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, kMaxBlockBytes, "of the game's memory that holds a motion", &bytes, &error)) {
    return Fail(error);
  }
  if (!InitMemoryArena()) return Fail("cannot reserve memory");
  const bool isMotion = bytes.size() >= 4 && std::memcmp(bytes.data(), "rmo0", 4) == 0;
  std::vector<uint8_t> work = bytes;
  MotionBlock block;
  int status = 0;
  {
    CRmo motion;
    CRcm camera;
    if (!RelocateMotionBody(&block, work.data(), work.size())) {
      status = Fail("'" + path + "' is not a valid motion file: an offset, count or index leaves the file");
    } else if (isMotion && motion.MakeFromMemory(work.data(), work.size()) != 0) {
      status = Fail("'" + path + "' is not a valid motion file: " +
                    (MotionU16(bytes.data() + 0x0A) != 0 ? "marked as already built"
                                                         : "joint names or bind table leave the file"));
    } else if (!isMotion && !camera.Bind(work.data(), work.size(), nullptr, 0)) {
      status = Fail("'" + path + "' is not a valid camera motion file: " +
                    (MotionU16(bytes.data() + 0x0A) == 0 ? "marked as bound (lens offset 0)"
                                                         : "the lens block leaves the file"));
    } else {
      std::printf("%s: %s, %s keys, %u takes, %u channels\n", path.c_str(),
                  isMotion ? "motion" : "camera motion", block.floatKeys ? "float" : "compact",
                  block.takeCount, block.channelCount);
      for (uint32_t t = 0; t < block.takeCount; ++t) {
        const uint8_t* take = block.takes + size_t{t} * kMotionTakeBytes;
        std::printf("take %u: %d frames, %d tracks, first channel %u\n", t,
                    static_cast<int16_t>(MotionU16(take)), static_cast<int16_t>(MotionU16(take + 2)),
                    ReadLe32(take + 4));
      }
      const char* const cameraTracks[] = {"eye", "target", "lens"};
      for (int j = 0; j < block.trackCount; ++j) {
        if (isMotion) {
          std::printf("  track %-3d 0x%08X  keys", j, motion.GetJointName(j));
        } else {
          std::printf("  track %-3d %-8s    keys", j, j < 3 ? cameraTracks[j] : "-");
        }
        for (int k = 0; k < kMotionChannelsPerTrack; ++k) {
          std::printf("%s%u", k % 3 == 0 ? "  " : " ", ChannelKeyCount(block.TrackChannel(j, k)));
        }
        std::printf("\n");
      }
      if (isMotion) {
        std::printf("built: samples %d translation, %d rotation, %d scale; %s row starts\n",
                    motion.GetSampleCount(0), motion.GetSampleCount(1), motion.GetSampleCount(2),
                    motion.UsesWideRows() ? "32-bit" : "16-bit");
      } else {
        std::printf("lens: aspect %g, near %g, far %g, film %g mm, focal length %g mm, fov %.4f rad\n",
                    camera.GetAspect(), camera.GetNear(), camera.GetFar(), camera.GetFilmSize(),
                    camera.GetFocalLength(), camera.GetFov());
      }
    }
  }
  FreeMemoryArena();
  return status;
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "hash") return Hash(argc, argv);
  if (command == "cat") return Cat(argc, argv);
  if (command == "fnm") return Fnm(argc, argv);
  if (command == "text") return FileCommand(argc, argv, "dump", kTextDumpUsage, &TextDump);
  if (command == "csv") return FileCommand(argc, argv, "dump", kCsvDumpUsage, &CsvDump);
  if (command == "model") return FileCommand(argc, argv, "info", kModelInfoUsage, &ModelInfo);
  if (command == "motion") return FileCommand(argc, argv, "info", kMotionInfoUsage, &MotionInfo);
  if (!command.empty()) std::fprintf(stderr, "assettool: unknown command '%s'\n", command.c_str());
  return Usage(kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  // Output that never reached its reader (a full disk, a closed descriptor) is a
  // failure even when the command itself went well.
  const int flushed = std::fflush(stdout);
  const int error = errno;
  if (flushed != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "assettool: cannot write the output: %s\n",
                 std::strerror(flushed != 0 ? error : EIO));
    return 1;
  }
  return status;
}
