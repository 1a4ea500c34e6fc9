// assettool: a command-line tool for people who work with the game's data.
// It reads packed asset ("cat") files and file-name files with the same
// code the game loads them with, so what it accepts the game accepts.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_script.h"
#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "assets/csv_table.h"
#include "assets/file_name_db.h"
#include "assets/text_table.h"
#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "chara/data/chara_tables.h"
#include "chara/facial_controller.h"
#include "chara/playable/playable_character.h"
#include "effect/fx3_ctrl.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_model.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_clip_file.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_model.h"
#include "front/logo_scene.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/content_packs.h"
#include "game/scenes/scenario_tables.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/model/rcm.h"
#include "graphics/model/rmd_format.h"
#include "graphics/model/rmo.h"
#include "graphics/shader/game_shader.h"
#include "graphics/texture/texture.h"
#include "platform/core/byte_read.h"
#include "platform/core/file_system.h"
#include "platform/core/text_encoding.h"
#include "platform/core/user_paths.h"
#include "platform/gfx/null_device.h"
#include "stage/field/field.h"
#include "stage/field/ground_grid.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "system/files/app_paths.h"
#include "system/files/save_blocks.h"
#include "system/files/save_file.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

// The text for the whole tool. Help requests send it to stdout with status 0, mistakes send it to
// stderr through Usage with status 1. A new command needs its lines here, a usage text of its own
// and a branch in Run.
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
    "  save info FILE [--system | --slot]\n"
    "                           print a save file's header and its block's main\n"
    "                           fields, and which of the game's checks it fails\n"
    "  scenario dump FILE       print a scenario package's flag, event, quest and\n"
    "                           quest-event tables\n"
    "  face info FILE           print a face model's header, sections and counts\n"
    "  face clip FILE           print a face clip's header, loop and keyframes\n"
    "  dlc info FILE            print a content pack's .ifo: counts, flag names\n"
    "                           and notice texts, or the check it fails\n"
    "  chara tables FILE        print a BOOTSTRAP package's equipment and level\n"
    "                           tables\n"
    "  chara info FILE...       print the character entries of cat files as the\n"
    "                           game's readers take them\n"
    "  chara load LABEL=FILE... load a character from its labelled cat files into\n"
    "                           a playable character's work area and print what\n"
    "                           each part used\n"
    "  script list SCRIPT COMMANDS.csv [SPEAKERS.csv [TESTS.csv]]\n"
    "                           parse a story script with its command tables and\n"
    "                           print its error, units, lines and commands\n"
    "  effect tree FILE         check and relocate effect data and print its\n"
    "                           header, name tables and record tree\n"
    "  effect model FILE        print an effect model resource's parts\n"
    "  fx pack FILE             print what the effect controller registers of\n"
    "                           an effect pack, or why an entry is refused\n"
    "  logo steps FILE          print the \"STEP\" list of a \"LOGO\" package\n"
    "  field info FILE          print a field package's models with their draw\n"
    "                           groups, chunks and ground grids\n"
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

const char kScriptListUsage[] =
    "usage: assettool script list SCRIPT COMMANDS.csv [SPEAKERS.csv [TESTS.csv]]\n"
    "Parses a story script as a scene does, with the command table (bound\n"
    "table 0) and optionally the speaker and test tables (bound tables 1 and\n"
    "2), and prints the parse error and its line, the dialogue units, the\n"
    "lines with their flags and values, and each command with its code and\n"
    "its cells in UTF-8 (bytes that are no cp932 character as \\xNN). Exit\n"
    "status 1 when the parse gives no slot.\n";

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

const char kSaveInfoUsage[] =
    "usage: assettool save info FILE [--system | --slot]\n"
    "Checks FILE, a save file, as the game does before it loads its block and\n"
    "prints the header (title, detail in UTF-8, stored length, flag, time\n"
    "stamp) and the block's main fields: the system block of zov_sys01.dat\n"
    "(or with --system) with every setting, or the game block of a slot's\n"
    "zov_storyNN.dat (or with --slot) with the play time and the characters.\n"
    "Another name without a switch shows the header only. Fails, naming the\n"
    "check, on a file the game refuses or whose fields its block check would\n"
    "put back in range (each such field is listed).\n";

const char kScenarioDumpUsage[] =
    "usage: assettool scenario dump FILE\n"
    "Loads FILE, a scenario package (a cat file whose raw-data entries FLAG,\n"
    "EVENT, QUEST and QUEST_EV hold the tables), as the game does, installs\n"
    "each table with the game's own code and prints its rows: every flag's\n"
    "kind, bank, slot, keep mark and default; every event's timing bit,\n"
    "group, priority, once and counted marks and used conditions; every\n"
    "quest's numbers, texts and goals; every quest event's category, counted\n"
    "mark and conditions. Texts are shown in UTF-8, cut to their field as the\n"
    "game reads them. Fails on a missing entry and on a table the game\n"
    "refuses (a row count that runs past its entry).\n";

const char kDlcInfoUsage[] =
    "usage: assettool dlc info FILE\n"
    "Reads FILE, a content pack's information file (\".ifo\"), with the game's\n"
    "checked reader and prints its four counts, each flag record's name and\n"
    "each pack record's notice text (in UTF-8). Fails, naming the check, when\n"
    "its records do not fit in the file or a record size is 0.\n";

const char kFaceInfoUsage[] =
    "usage: assettool face info FILE\n"
    "Reads FILE, a face model (\"ITOM\"), as the face runtime does and prints\n"
    "its magic and byte order, version, sizes, flags, and its layer,\n"
    "parameter (key, mesh, mask bit, flags A and B), part, mesh (columns x\n"
    "rows, vertices D, vertex ids E, triangle indices F), mouth-row and mask\n"
    "counts, and whether precomputed tables follow; then creates the face as\n"
    "the game does and prints its targets (key, mesh, mask bit, depth and\n"
    "torso maps), its position, depth, torso and displacement slot counts and\n"
    "its mesh count (a model without meshes gets the default mesh). Fails,\n"
    "with the runtime's error, on a file it refuses.\n";

const char kFaceClipUsage[] =
    "usage: assettool face clip FILE\n"
    "Reads FILE, a face clip (\"BMAM\"), as the face runtime does and prints\n"
    "its magic and byte order, version, frame rate, track, layer, parameter\n"
    "and keyframe counts, the loop section after the reader's clamps, whether\n"
    "it carries idle settings, its host values, and per keyframe the\n"
    "portrait's offset and scale and the ten part-group variants. Fails, with\n"
    "the runtime's error, on a file it refuses.\n";

// Indexed by the type number of a cat group, so the order must follow those numbers. The array has
// kCatTypeCount places: a type added there without a name here would leave a null pointer for
// CatList to print.
const char* const kTypeNames[kCatTypeCount] = {
    "models", "textures", "motions",  "camera motions", "plain",      "text", "material animations",
    "plain",  "physics",  "raw data", "not loaded",     "entry names"};

// Returns 1 so that a command can end with "return Fail(...)". FailChanges and ScenarioDump ignore
// the result where they have more lines to print before they return.
int Fail(const std::string& message) {
  std::fprintf(stderr, "assettool: %s\n", message.c_str());
  return 1;
}

const char kLogoStepsUsage[] =
    "usage: assettool logo steps FILE\n"
    "Loads FILE, the package (\"LOGO\", \"TABLE\"), as the game does and prints\n"
    "its \"STEP\" list as the logo reads it, one entry per line: kind (picture\n"
    "or movie), id, skippable and seconds. A list the logo refuses (missing,\n"
    "empty, or longer than its entry) is reported.\n";

const char kFieldInfoUsage[] =
    "usage: assettool field info FILE\n"
    "Loads FILE, a field package, as the game does and prints each model entry\n"
    "as the field builds it: its name, draw group (0 background, 1 normal, 2\n"
    "translucent) or why it is not built, its chunk base, and the touch chunks\n"
    "(\"<base>_W\", \"_R\", \"_G\") and ground grid (\"<base>_I\") found for it:\n"
    "each chunk's cells and polygons, or that the store refuses it; each grid's\n"
    "layers, or that it is refused. Exit status 1 when a chunk or grid is\n"
    "refused.\n";

// For wrong arguments: the text goes to stderr and the status is 1. A help request prints the same
// text to stdout and succeeds, so its output can be piped.
int Usage(const char* text) {
  std::fputs(text, stderr);
  return 1;
}

// Looks through the arguments from index `from` on, so help is found behind other arguments too.
// The commands ask this before they count their arguments. As a result "hash -h" prints the help
// and does not hash the name "-h".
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
  // The destructor closes the descriptor, so a copy would close the same one a second time.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (fd_ >= 0) fs::CloseFile(fd_);
  }

  // Opens path, refusing anything but a regular file and a file larger than
  // limit bytes (`what` says whose limit, after "the N bytes").
  bool Open(const std::string& path, uint64_t limit, const char* what, std::string* error) {
    // The kind of file is looked at before the open, since opening a named pipe for reading can
    // block until a writer turns up. stat follows links, so a link to a regular file is accepted.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      *error = "cannot read '" + path + "': no such file";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *error = "cannot read '" + path + "': not a file";
      return false;
    }
    // The length is asked of the opened descriptor and not taken from the stat above, so it
    // belongs to the file that will be read. When the length cannot be had or is refused below,
    // the descriptor stays in fd_ and the destructor closes it.
    fd_ = fs::OpenFile(path.c_str(), fs::FileMode::kRead);
    const int64_t length = fd_ >= 0 ? fs::FileLength(fd_) : -1;
    if (length < 0) {
      *error = "cannot read '" + path + "'";
      return false;
    }
    // A file of exactly the limit is still accepted. The cast is valid here because negative
    // lengths have already been turned away.
    if (static_cast<uint64_t>(length) > limit) {
      *error = "'" + path + "' is larger than the " + std::to_string(limit) + " bytes " + what;
      return false;
    }
    // The path and the size are set at the very end, so a refused file leaves size() at 0.
    path_ = path;
    size_ = static_cast<uint64_t>(length);
    return true;
  }
  uint64_t size() const { return size_; }
  // All of [offset, offset + length) or false.
  bool ReadAt(void* buffer, uint64_t length, uint64_t offset, std::string* error) const {
    // Nothing to read counts as success. This lets an empty file pass with the null data pointer
    // that an empty vector may have.
    if (length == 0) return true;
    // A short read is a failure, not a partial result. A file that shrank after Open is therefore
    // reported and never leaves a half-filled buffer looking complete.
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

// Reads a whole file. The limit is applied to the length before the vector grows, so an oversized
// file costs no memory. An empty file succeeds with an empty vector, and it is up to the caller's
// checker to refuse it.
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
  // Builds the layers from the bottom up: the memory arena, the area manager on top of it, then
  // the cat with its slots. A failure leaves ready_ false, which Load reports. The arena and the
  // manager are shared by the whole program, so one LoadedCat should end before another begins, as
  // it does in CharaInfoFile.
  explicit LoadedCat(int slots = 1) {
    ready_ = InitMemoryArena();
    if (!ready_) return;
    GetGameMem()->Init();
    cat_.Init();
    ready_ = cat_.MakeBuff(slots);
  }
  ~LoadedCat() {
    // Takes the layers down in the reverse order of their making. The slot and the entry pointers
    // obtained from it must not be used after this.
    if (!ready_) return;
    cat_.Release();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // The loader's steps, reading as the game does: the head, checked
  // against the file's size, then each group into the area. Only the head
  // and the groups are read, so bytes the head does not point at cost
  // nothing.
  bool Load(const std::string& path, std::string* error, const char* label = "ASSETTOOL") {
    if (!ready_) {
      *error = "cannot reserve memory";
      return false;
    }
    InputFile file;
    if (!file.Open(path, kMaxCatBytes, "a cat file's 32-bit offsets reach", error)) return false;
    // The buffer starts with the fixed part of the head, filled with zeros. A file shorter than
    // that gets its few bytes read, and CatHeadError then judges it by head_bytes.
    std::vector<uint8_t> head(kCatHeadStartBytes, 0);
    uint64_t head_bytes = std::min<uint64_t>(file.size(), kCatHeadStartBytes);
    if (!file.ReadAt(head.data(), head_bytes, 0, error)) return false;
    if (head_bytes == kCatHeadStartBytes) {
      // The group count comes from the file, so the product is formed in 64 bits where it cannot
      // wrap. The buffer grows only if the announced head fits in the file. Otherwise head_bytes
      // keeps its first value and CatHeadError decides with what has been read.
      const uint64_t need = kCatHeadStartBytes + uint64_t{kCatHeadBytesPerGroup} * ReadLe32(&head[4]);
      if (need <= file.size()) {
        head.resize(need);
        if (!file.ReadAt(&head[head_bytes], need - head_bytes, head_bytes, error)) return false;
        head_bytes = need;
      }
    }
    // The check runs before a slot is looked for, so a file refused here needs no clean-up.
    const char* fault = CatHeadError(head.data(), head_bytes, file.size());
    if (fault != nullptr) {
      *error = "'" + path + "' is not a valid cat file: " + fault;
      return false;
    }
    // The label is the name by which the slot is found later. CharaLoad gives its own labels,
    // since the character's loader looks its entries up under them. The other commands load one
    // file and use the default.
    slot_ = cat_.FindSlot(label);
    if (slot_ == nullptr) {
      *error = "no slot to load into";
      return false;
    }
    GameMemArea* area = GetGameMem()->FindArea("ASSETTOOL_MEM");
    // Fills the slot's group sizes and offsets, which the loop below depends on. On failure
    // `fault` is set, the loop's condition skips it entirely, and the common clean-up at the end
    // runs.
    if (!CCatAsset::SetCatHeadData(path.c_str(), slot_, area, head.data())) {
      fault = "the work area cannot hold the file's tables";
    }
    for (int32_t t = 0; fault == nullptr && t < kCatTypeCount; ++t) {
      const int32_t bytes = slot_->groupSize[t];
      // A type without bytes in this file needs no buffer and is not attached.
      if (bytes <= 0) continue;
      auto* buffer = static_cast<uint8_t*>(AllocCatGroupBuffer(slot_->area, t, bytes));
      if (buffer == nullptr) {
        fault = "the memory area has no room for a group";
        break;
      }
      // At this point the buffer has not yet been handed to AttachCatGroup, so it is given back by
      // hand before the slot is cleared. The message from ReadAt is already in *error, which is
      // why this path returns directly and skips the common one.
      if (!file.ReadAt(buffer, static_cast<uint64_t>(bytes), slot_->groupOffset[t], error)) {
        AreaKindFree(slot_->area, buffer, CatTypeToMemKind(t));
        ClearFailedCatSlot(slot_);
        return false;
      }
      fault = AttachCatGroup(slot_, t, buffer);
    }
    // The common way out for the faults of the tables, the memory area and the groups. The slot is
    // cleared so that nothing half loaded stays behind in it.
    if (fault != nullptr) {
      ClearFailedCatSlot(slot_);
      *error = "'" + path + "' is not a valid cat file: " + fault;
      return false;
    }
    return true;
  }
  // The slot of the latest Load, or null before the first one. With several files, as in
  // CharaLoad, it has to be read right after each load.
  const CatAssetInfo* slot() const { return slot_; }
  CCatAsset& cat() { return cat_; }

 private:
  bool ready_ = false;
  CCatAsset cat_;
  CatAssetInfo* slot_ = nullptr;
};

// The entry's name from the names group, else the one its group carries.
const char* EntryName(const CatAssetInfo* slot, int32_t type, int32_t i) {
  // The names group is indexed by the global index, which is the type's first index plus i. An
  // empty name there falls back to the name in the entry's own group. The result can still be
  // null, so CatList prints nothing for it and FileNameFor makes up a name.
  const char* name = GetCatEntryAltPtr1(slot, slot->firstIndex[type] + i);
  if (name != nullptr && name[0] != '\0') return name;
  GetCatEntry(slot, i, type, nullptr, &name);
  return name;
}

int32_t TypeCount(const CatAssetInfo* slot, int32_t type) {
  // A negative first index means that the type has no place in the global numbering. Its count is
  // then taken as 0, which keeps the loops from forming a global index out of it.
  return slot->firstIndex[type] < 0 ? 0 : slot->entryCount[type];
}

int CatList(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  const CatAssetInfo* slot = cat.slot();
  std::printf("%s: %d entries, %s\n", path.c_str(), slot->total,
              slot->nameTable != nullptr ? "with an entry-name group" : "no entry-name group");
  // First one line per group, then one line per entry. A type with neither entries nor bytes is
  // left out.
  for (int32_t type = 0; type < kCatTypeCount; ++type) {
    if (slot->entryCount[type] == 0 && slot->groupSize[type] == 0) continue;
    // This type's group is counted but not loaded, so the line gives no offset or size for it.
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
      // The first number pair is the type and the index within it. The number after # is the
      // global index, the same one that CatExtract puts in front of its file names.
      std::printf("  %d:%-4d #%-5d %10d bytes%s  %s\n", type, i, slot->firstIndex[type] + i, size,
                  data == nullptr ? " (no data)" : "", name != nullptr ? name : "");
    }
  }
  return 0;
}

// A file name made of the entry's name: letters, digits, '.', '_' and '-'
// only, so nothing leaves the folder.
std::string FileNameFor(const CatAssetInfo* slot, int32_t type, int32_t i) {
  // Replaces byte by byte, so a two-byte character turns into two file-name characters, and cuts
  // the name at 64. The global index in front keeps entries with equal names apart. An entry
  // "FX/A" with global index 12 becomes "0012_FX_A.bin", and a nameless one gets its type and
  // index as its name.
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
  // The temporary file lies in the same folder as path because a rename can replace a file in one
  // step only within one file system. mkostemp writes the chosen letters over the X characters,
  // which is why it gets the string's own writable storage.
  std::string temporary = path + ".tmp.XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  // mkostemp makes the file private; give it the mode a plain new file gets.
  const mode_t mask = umask(0);
  // The mask can be read only by setting a new one, so it was set to 0 for a moment and is put
  // back here. A mask of 022 gives the file the mode 0666 & ~022, that is 0644.
  umask(mask);
  // A write of fewer bytes than asked counts as a failure.
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && fs::WriteFileAt(fd, data, size, 0) == size;
  // errno is saved at once, before the close and the removal below can overwrite it. After a short
  // write it may be 0, and in that case the message at the end falls back to EIO.
  int error = ok ? 0 : errno;
  // A close can be where a delayed write reports its failure.
  if (fs::CloseFile(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // The rename comes last, after the write and the close have both succeeded. Up to this line the
  // old file at path is untouched.
  if (ok && fs::RenameFile(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) return true;
  // Any failure above ends here: the temporary file is removed so that no stray copy stays in the
  // folder.
  fs::RemoveFile(temporary.c_str());
  *why = std::strerror(error != 0 ? error : EIO);
  return false;
}

int CatExtract(const std::string& path, const std::string& dir) {
  LoadedCat cat;
  std::string error;
  // The cat is loaded before the folder is made, so a file that is refused leaves no empty folder
  // behind.
  if (!cat.Load(path, &error)) return Fail(error);
  struct stat st {};
  // Makes one level only: the parent folder has to exist. A path that is already there is left for
  // the next check.
  if (stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0755) != 0) {
    return Fail("cannot make the folder '" + dir + "'");
  }
  // Asked again, since the path may have existed before as something other than a folder.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail("'" + dir + "' is not a folder");
  }
  const CatAssetInfo* slot = cat.slot();
  int written = 0;
  for (int32_t type = 0; type < kCatEntryTypeCount; ++type) {
    for (int32_t i = 0; i < TypeCount(slot, type); ++i) {
      int32_t size = 0;
      const uint8_t* data = GetCatEntry(slot, i, type, &size, nullptr);
      // Entries without data are passed over and do not count as written, so the total can be
      // smaller than the number of entries that "cat list" shows.
      if (data == nullptr) continue;
      const std::string name = FileNameFor(slot, type, i);
      // FileNameFor already leaves no slash in the name. A name that the platform layer still does
      // not accept as staying inside the folder is skipped without being counted.
      if (!qv::platform::IsConfinedPath(name.c_str())) continue;
      const std::string out = dir + "/" + name;
      std::string why;
      if (!WriteWhole(out, data, size, &why)) {
        // The first failed write ends the command. The files written before it stay in the folder,
        // and the message says how many there are.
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
  // Walks the raw file without bounds checks of its own, so it may be called only with bytes that
  // have passed FileDbCheck, as FnmDump does. The header gives the table count at byte 0, the
  // width of the name fields at 8 and the number of extra bytes per entry at 12.
  const uint8_t* b = bytes.data();
  const uint32_t tables = ReadLe32(b);
  const uint32_t width = ReadLe32(b + 8);
  const uint32_t extra = ReadLe32(b + 12);
  if (width == 0) return 0;
  // An entry is four fields of `width` bytes, the path, the extra bytes and the flags. With width
  // 16 and no extra bytes the flags lie 64 + kFileDbPathBytes into the entry.
  const size_t entry_bytes = 4 * size_t{width} + kFnmEntryFixedBytes + extra;
  size_t at = kFnmHeaderBytes;
  int wanted = 0;
  for (uint32_t t = 0; t < tables; ++t) {
    // A table starts with its name of `width` bytes, followed by a 32-bit entry count. `at` first
    // steps over those two and then over one entry per turn, so it stands on the next table when
    // the inner loop ends.
    const uint32_t entries = ReadLe32(b + at + width);
    at += width + 4;
    for (uint32_t i = 0; i < entries; ++i, at += entry_bytes) {
      const uint32_t flags = ReadLe32(b + at + 4 * size_t{width} + kFileDbPathBytes + extra);
      if ((flags & kFnmFlagSkip) == 0) ++wanted;
    }
  }
  return wanted;
}

int FnmDump(const std::string& path, const char* content_id) {
  // The content id is checked before the file is touched, because the parser is given it below.
  if (content_id != nullptr) {
    if (const char* why = FileDbContentIdError(content_id)) {
      return Fail("'" + std::string(content_id) + "' is not a content pack id the game accepts: " + why);
    }
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(path, kFileDbReadBufferBytes, "the game reads of a file-name file", &bytes, &error)) {
    return Fail(error);
  }
  // Nothing may parse the bytes before this check: both FileDbParse and WantedFnmEntries work on
  // what it has accepted.
  if (const char* fault = FileDbCheck(bytes.data(), bytes.size())) {
    return Fail("'" + path + "' is not a valid file-name file: " + fault);
  }
  FileDbInit();
  FileDbParse(bytes.data(), bytes.size(), content_id);
  // Paths are shown as the file has them, without the folder the game adds.
  const size_t prefix =
      content_id != nullptr ? std::strlen(GetDlcFolder()) : std::strlen(GetDataFolder()) + 1;
  int kept = 0;
  // Counts what the stores really took. The listing shows just these, and the total is compared at
  // the end with the number of entries that the file asks for.
  for (int t = 0; t < FileDbTableCount(); ++t) kept += FileDbTableAt(t)->entries.Count();
  std::printf("%s: %d tables, %d of %d entries kept\n", path.c_str(), FileDbTableCount(), kept,
              FileDbUsedEntries());
  for (int t = 0; t < FileDbTableCount(); ++t) {
    const FileNameTable* table = FileDbTableAt(t);
    std::printf("table %s (0x%08X): %d entries\n", table->name, table->nameHash, table->entries.Count());
    // The loop has no count: it ends when FileDbEntryAt finds no further entry for the table's
    // hash.
    for (int i = 0; const FileNameEntry* e = FileDbEntryAt(table->nameHash, i); ++i) {
      std::printf("  %-16s %-16s %-16s name 0x%08X flags 0x%X  %s\n", e->key1[0] ? e->key1 : "-",
                  e->key2[0] ? e->key2 : "-", e->key3[0] ? e->key3 : "-", e->nameHash, e->flags,
                  e->path + prefix);
    }
  }
  // The game drops an entry whose path leaves its folder or does not fit,
  // and any entry or table its stores have no room for.
  std::string dropped;
  for (int i = 0; const FileDbDropRecord* d = FileDbDropAt(i); ++i) {
    dropped += std::string("\n  \"") + d->path + "\": " + FileDbDropText(d->why);
  }
  // The database counts each drop but records the details of only the first kFileDbDropRecords.
  // The remainder is given as a number.
  if (FileDbDropCount() > kFileDbDropRecords) {
    dropped += "\n  and " + std::to_string(FileDbDropCount() - kFileDbDropRecords) + " more";
  }
  // The drop texts have been copied into `dropped` by now. After this call the tables and the
  // records may no longer be read.
  FileDbTerm();
  const int wanted = WantedFnmEntries(bytes);
  // Entries with the skip flag are not part of `wanted`, so leaving them out is no fault. Of 10
  // wanted entries with 8 kept, the message names 2 as dropped and the status is 1, although the
  // listing above has been printed.
  if (kept < wanted) {
    return Fail("the game drops " + std::to_string(wanted - kept) + " of the " + std::to_string(wanted) +
                " entries of '" + path + "':" + dropped);
  }
  return 0;
}

int Cat(int argc, char** argv) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "list") {
    // The comma discards what fputs returns and makes the status 0. A failed write is not lost,
    // since main looks at the state of stdout at the end.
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
  // An unknown or missing subcommand gets the text of the whole tool, while a known one with the
  // wrong number of arguments gets its own.
  std::fprintf(stderr, "assettool: unknown cat command '%s'\n", sub.c_str());
  return Usage(kUsage);
}

int Fnm(int argc, char** argv) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "dump") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kFnmDumpUsage, stdout), 0;
    if (argc == 4) return FnmDump(argv[3], nullptr);
    // The switch is recognised only behind FILE and together with its id. Any other arrangement
    // shows the usage text.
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
  // Escapes first and converts afterwards. Working byte by byte cannot split a character, because
  // the second byte of a cp932 pair is never below 0x40 and never 0x7F. A zero byte within the
  // length becomes \x00, so the conversion, which reads up to a zero, does not stop there.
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
  // One cp932 byte becomes at most three UTF-8 bytes, as a half-width kana does. One more byte is
  // for the terminator.
  std::vector<char> out(escaped.size() * 3 + 1);
  if (qv::platform::Cp932ToUtf8(escaped.c_str(), out.data(), out.size())) return out.data();
  // The conversion refuses the text as a whole, so the characters that were good appear as bytes
  // too and just the ASCII part stays readable. ScriptText decides character by character instead.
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
    // A kind whose table is not in the file is passed over: a text file need not carry the tables
    // of each kind.
    if (data == nullptr) continue;
    // A refused table is printed and counted, and the walk goes on. One run thus shows the state
    // of the whole file before the status is decided.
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
      // A null text means that the entry's offset points outside its table. It is counted here,
      // because the line alone would not make the command fail.
      if (text == nullptr) ++lost;
      std::printf("  %5d 0x%08X  %s\n", i, GetTextLabelHashAt(kind, i),
                  text != nullptr ? Readable(text, std::strlen(text)).c_str() : "(offset outside the table)");
    }
  }
  // This comes before the general verdict, so a file whose tables were all refused is reported as
  // holding none that the game binds.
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
  // The early return has to free the arena by hand. The normal way does it at the end, after the
  // table has gone.
  if (!ReadFile(path, kMaxCsvBytes, "the game indexes of a CSV table", &bytes, &error)) {
    FreeMemoryArena();
    return Fail(error);
  }
  int status = 0;
  {
    // The inner block ends the table's life before FreeMemoryArena runs below. Taking the braces
    // away would let the table's destructor run on an arena that no longer exists.
    CCsvTable table;
    // The cast to a signed 32-bit length cannot overflow, because kMaxCsvBytes has already limited
    // the file to INT32_MAX bytes.
    table.Parse(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    // An empty file and one that cannot be indexed both end with no rows. The two are told apart
    // by the size of the input, and only the second one is an error.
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
          // A row with fewer cells than the widest one is filled up with cells that have no text.
          // They print as "-", while a cell that is there but empty prints as "[]".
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

// cp932 text in UTF-8, one character at a time: a byte that starts no
// cp932 character shows as \xNN, control characters as escapes.
std::string ScriptText(const char* bytes, int32_t length) {
  std::string out;
  for (int32_t pos = 0, size = 0; pos < length; pos += size) {
    // ScriptCharAt gives the character and sets `size` to the bytes it takes, by which the loop
    // then advances. Both bytes of a pair go into `one` with a zero behind them, so the converter
    // sees one character at a time.
    const int ch = ScriptCharAt(bytes, length, pos, &size);
    char one[3] = {bytes[pos], size == 2 ? bytes[pos + 1] : '\0', '\0'};
    char utf8[8];
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch >= 0x20 && ch != 0x7F && qv::platform::Cp932ToUtf8(one, utf8, sizeof utf8)) {
      out += utf8;
    } else {
      // What cannot be shown as text is written as the hexadecimal value of its bytes, and the
      // characters around it stay readable.
      for (int32_t i = 0; i < size; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(bytes[pos + i]));
        out += hex;
      }
    }
  }
  return out;
}

// Gives words for the flag value that the parser stored in a line. An unlisted value shows as "?",
// and ScriptList prints the number next to it.
const char* LineFlagName(int32_t flags) {
  switch (flags) {
    case kLinePlain:
      return "plain";
    case kLineTestOpener:
      return "test opener";
    case kLineTestCloser:
      return "test closer";
    case kLineBlockOpener:
      return "block opener";
    case kLineBlockCloser:
      return "block closer";
    default:
      return "?";
  }
}

int ScriptList(const std::vector<std::string>& paths) {
  if (!InitMemoryArena()) return Fail("cannot reserve memory");
  // Holds the contents of the files until the function returns, so they outlive the tables and the
  // script that are built from them.
  std::vector<std::vector<uint8_t>> files(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string error;
    if (!ReadFile(paths[i], kMaxCsvBytes,
                  i == 0 ? "a story script can hold" : "the game indexes of a CSV table", &files[i],
                  &error)) {
      FreeMemoryArena();
      return Fail(error);
    }
  }
  int status = 0;
  {
    // The tables are shifted by one against the files, since file 0 is the script itself: the
    // commands go into table 0, the speakers into 1 and the tests into 2. An optional file that
    // was not given is passed to the parser as null and not as an empty table.
    CCsvTable tables[3];
    for (size_t i = 1; i < files.size(); ++i)
      tables[i - 1].Parse(reinterpret_cast<const char*>(files[i].data()),
                          static_cast<int32_t>(files[i].size()));
    CScript script;
    // One block for the script's slots: each takes its ScriptSlot record and kSlotBytes of text.
    // The script works inside this memory without owning it.
    std::vector<char> block(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes));
    script.Alloc(CScript::kSlots, CScript::kSlotBytes, block.data());
    const auto* text = reinterpret_cast<const char*>(files[0].data());
    const auto length = static_cast<int32_t>(files[0].size());
    const int32_t slot = script.Parse(text, length, &tables[0], files.size() > 2 ? &tables[1] : nullptr,
                                      files.size() > 3 ? &tables[2] : nullptr);
    std::printf("%s: %d bytes, slot %d\n", paths[0].c_str(), length, slot);
    std::printf("error %d, line %d\n", script.ErrorCode(), script.ErrorLine());
    const ScriptSlot* s = script.GetSlot(slot);
    // Three outcomes are told apart. A negative slot means that the parse failed, which gives
    // status 1. A valid number without a slot behind it means that the parse cleared them, which
    // is reported with status 0. Otherwise the contents are listed.
    if (slot < 0) {
      status = Fail("'" + paths[0] + "' gives no script (error " + std::to_string(script.ErrorCode()) + ")");
    } else if (s == nullptr) {
      std::printf("the parse cleared every slot: the scene would end at once\n");
    } else {
      std::printf("units: %d closed\n", s->unit_count);
      // Runs up to and including unit_count, so the unit that is still open after the last closed
      // one is shown too. "2 closed" is followed by units 0, 1 and 2.
      for (int32_t u = 0; u <= s->unit_count; ++u) {
        std::printf("  unit %d: kind %d, first run %d, voices %d, first line %d\n", u, s->units[u].kind,
                    s->units[u].first_run, s->units[u].voices, s->unit_starts[u]);
      }
      std::printf("lines: %d\n", s->line_count);
      for (int32_t i = 0; i < s->line_count; ++i) {
        const ScriptLine& l = s->lines[i];
        std::printf("  line %d: command %d, flags %d (%s), value %d\n", i, l.command, l.flags,
                    LineFlagName(l.flags), l.value);
      }
      std::printf("commands: %d\n", s->command_count);
      for (int32_t i = 0; i < s->command_count; ++i) {
        char cells[512];
        int32_t offsets[8];
        int32_t code = -1;
        // Copies the cells of a command into `cells` one after the other and their starts into
        // `offsets`. The code stays at -1 if the call does not set it.
        const int32_t count = script.GetLineCells(slot, &code, cells, sizeof cells, offsets, 8, i);
        std::printf("  command %d: code %d, %d cells:", i, code, count);
        for (int32_t c = 0; c < count; ++c) {
          // Between two cells lie two bytes that belong to neither, and the entry after the last
          // start gives the end of the last cell. With the offsets 0, 5 and 9 for two cells, the
          // first has 3 bytes from 0 and the second 4 bytes from 5.
          const int32_t end = c + 1 < count ? offsets[c + 1] - 2 : offsets[count];
          std::printf(" [%s]", ScriptText(cells + offsets[c], end - offsets[c]).c_str());
        }
        std::printf("\n");
      }
    }
    // `block` is declared after `script` and so is destroyed first. The script is cleared here
    // while the memory under its slots still exists.
    script.Clear();
  }
  FreeMemoryArena();
  return status;
}

int Script(int argc, char** argv) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "list") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kScriptListUsage, stdout), 0;
    // The script and its command table are required, the speaker and test tables are optional,
    // which allows two to four files. The order alone tells them apart, so a test table cannot be
    // given without a speaker table.
    if (argc < 5 || argc > 7) return Usage(kScriptListUsage);
    return ScriptList(std::vector<std::string>(argv + 3, argv + argc));
  }
  if (sub == "--help" || sub == "-h") {
    std::fputs(kScriptListUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "assettool: unknown script command '%s'\n", sub.c_str());
  return Usage(kUsage);
}

// A command whose one subcommand `action` takes one FILE.
int FileCommand(int argc, char** argv, const char* action, const char* usage,
                int (*run)(const std::string&)) {
  // argv[1] can be used in the message below because Run gets here only after it has matched that
  // argument.
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == action) {
    if (WantsHelp(argc, argv, 3)) return std::fputs(usage, stdout), 0;
    // `run` receives the one file name, and its result becomes the exit status. More or fewer
    // arguments lead to the usage text.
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
  // The characters are taken from the lowest byte upwards: the key 0x64636261 reads "abcd". A byte
  // outside printable ASCII becomes a dot, so the text always has four characters.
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
  // This check has to come before any of the casts below. The code after it follows the offsets,
  // counts and command words of the file without testing them again.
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

  // The header gives each section as a byte offset from the start of the file and a count.
  const auto* meshes = reinterpret_cast<const RmdMesh*>(base + h->meshes.offset);
  const auto* words = reinterpret_cast<const uint16_t*>(base + h->command_words.offset);
  const auto* ranges = reinterpret_cast<const RmdDrawRange*>(base + h->draw_ranges.offset);
  std::printf("meshes %u\n", h->meshes.count);
  for (uint32_t m = 0; m < h->meshes.count; ++m) {
    std::printf("  mesh %u: %s, %d records:", m,
                (meshes[m].mesh_flags & 1) ? "culled clockwise" : "two-sided", meshes[m].command_count);
    // A command word has its operation in the upper 4 bits and an argument in the lower 12, so
    // 0x3005 is operation 3 with argument 5. The walk ends at the end command and not after
    // command_count words. The check above is what guarantees that the end command is there.
    for (uint32_t w = meshes[m].first_word; (words[w] >> 12) != kRmdCmdEnd; ++w) {
      const int arg = words[w] & 0xFFF;
      switch (words[w] >> 12) {
        case kRmdCmdMaterial:
          std::printf(" material %d", arg);
          break;
        case kRmdCmdDraw: {
          // With 16-bit indices just the lower half of the count field is the number of triangles.
          // With 32-bit indices the whole field is.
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
      // A negative slot is printed with its binding but is not collected for the summary of the
      // slots in use.
      if (mat.bindings[b].slot >= 0) slots.push_back(mat.bindings[b].slot);
    }
    std::printf("\n");
  }

  const bool skinned = (flags & kRmdSkinned) != 0;
  // Bones are read only if the model is skinned and has a bone section. Otherwise the count is 0
  // and the pointer below, which would point at the header, is not used.
  const uint32_t bones = skinned && h->bones.offset != 0 ? h->bones.count : 0;
  const auto* bone = reinterpret_cast<const RmdBone*>(base + h->bones.offset);
  std::printf("bones %u\n", bones);
  for (uint32_t i = 0; i < bones; ++i) {
    std::printf("  bone %u: name 0x%08x, parent %d, offset (%g %g %g)\n", i, bone[i].name_hash,
                bone[i].parent, bone[i].offset[0], bone[i].offset[1], bone[i].offset[2]);
  }
  // std::unique removes only equal neighbours, so the list is sorted first. Slots 3, 1, 3 come out
  // as 1 and 3.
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
  // The size is tested first, so that the comparison does not read past the end of a file of fewer
  // than four bytes.
  const bool is_motion = bytes.size() >= 4 && std::memcmp(bytes.data(), "rmo0", 4) == 0;
  // Relocating and building rewrite the buffer, so they get a copy. The untouched bytes are still
  // needed below, where the reason for a refusal is read from the original header.
  std::vector<uint8_t> work = bytes;
  MotionBlock block;
  int status = 0;
  {
    // Both objects live in this inner block so that they are gone before the arena is freed.
    CRmo motion;
    CRcm camera;
    // The order of these tests matters: the relocation checks the body and fills `block`, and just
    // one of the two builders runs after it, chosen by the magic. MakeFromMemory reports success
    // with 0, while Bind reports it with true.
    if (!RelocateMotionBody(&block, work.data(), work.size())) {
      status = Fail("'" + path + "' is not a valid motion file: an offset, count or index leaves the file");
    } else if (is_motion && motion.MakeFromMemory(work.data(), work.size()) != 0) {
      // The builder gives no reason, so one is derived from the word at 0x0A of the original file.
      // For a motion a value other than 0 there means that it is already built. For a camera
      // motion, further down, it is the value 0 that marks it as bound.
      status = Fail("'" + path + "' is not a valid motion file: " +
                    (MotionU16(bytes.data() + 0x0A) != 0 ? "marked as already built"
                                                         : "joint names or bind table leave the file"));
    } else if (!is_motion && !camera.Bind(work.data(), work.size(), nullptr, 0)) {
      status = Fail("'" + path + "' is not a valid camera motion file: " +
                    (MotionU16(bytes.data() + 0x0A) == 0 ? "marked as bound (lens offset 0)"
                                                         : "the lens block leaves the file"));
    } else {
      std::printf("%s: %s, %s keys, %u takes, %u channels\n", path.c_str(),
                  is_motion ? "motion" : "camera motion", block.floatKeys ? "float" : "compact",
                  block.takeCount, block.channelCount);
      for (uint32_t t = 0; t < block.takeCount; ++t) {
        // A take record starts with two signed 16-bit numbers, the frames and the tracks, followed
        // by the 32-bit number of its first channel.
        const uint8_t* take = block.takes + size_t{t} * kMotionTakeBytes;
        std::printf("take %u: %d frames, %d tracks, first channel %u\n", t,
                    static_cast<int16_t>(MotionU16(take)), static_cast<int16_t>(MotionU16(take + 2)),
                    ReadLe32(take + 4));
      }
      const char* const camera_tracks[] = {"eye", "target", "lens"};
      // The key counts are those of the channels that `block` gives for each track. A camera
      // motion has names for its first three tracks, and any further one shows "-".
      for (int j = 0; j < block.trackCount; ++j) {
        if (is_motion) {
          std::printf("  track %-3d 0x%08X  keys", j, motion.GetJointName(j));
        } else {
          std::printf("  track %-3d %-8s    keys", j, j < 3 ? camera_tracks[j] : "-");
        }
        for (int k = 0; k < kMotionChannelsPerTrack; ++k) {
          // A wider gap before every third channel sets the counts in groups of three.
          std::printf("%s%u", k % 3 == 0 ? "  " : " ", ChannelKeyCount(block.TrackChannel(j, k)));
        }
        std::printf("\n");
      }
      if (is_motion) {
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

// Save files: a header block, then one save block. The game's file reader
// takes a 32-bit length; only the header block and one save block are read.
constexpr uint64_t kMaxSaveBytes = INT32_MAX;

// kUnknown has two uses: a file name that fits neither form, and the absence of a switch on the
// command line.
enum class SaveKind { kUnknown, kSystem, kSlot };

// The game's own file names: the system file and a slot's "zov_storyNN.dat".
SaveKind SaveKindByName(const std::string& path) {
  // Only the last part of the path counts. The length is tested first, so that positions 9 and 10
  // exist when they are read. "zov_story07.dat" has 9 + 2 + 4 = 15 characters and is a slot file,
  // while "zov_story7.dat" has 14 and is unknown.
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "zov_sys01.dat") return SaveKind::kSystem;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.size() == 15 && name.starts_with("zov_story") && digit(name[9]) && digit(name[10]) &&
      name.ends_with(".dat")) {
    return SaveKind::kSlot;
  }
  return SaveKind::kUnknown;
}

// Padding is compared with the block check's result but never printed.
enum class FieldType { kInt, kByte, kFloat, kPadding };

// One row of a table that describes a record: where the field starts, how many elements it has and
// how they are read. The offset counts from the start of the record that the table describes, not
// from the start of the save block.
struct RecordField {
  const char* name;
  size_t offset;
  int count;  // elements in a row
  FieldType type;
};

// Integers and floats take 4 bytes, plain bytes and padding take 1. The printing, the comparison
// and the compile-time check below share this size.
constexpr size_t ElementBytes(FieldType type) {
  return type == FieldType::kInt || type == FieldType::kFloat ? 4 : 1;
}

constexpr size_t FieldBytes(const RecordField& f) {
  return static_cast<size_t>(f.count) * ElementBytes(f.type);
}

// The settings record by name, in record order; 2-D bindings as one row per
// set.
constexpr RecordField kSettingsFields[] = {
    {"level", offsetof(SystemSettings, level), 3, FieldType::kInt},
    {"music_volume", offsetof(SystemSettings, music_volume), 1, FieldType::kInt},
    {"effect_volume", offsetof(SystemSettings, effect_volume), 1, FieldType::kInt},
    {"voice_volume", offsetof(SystemSettings, voice_volume), 1, FieldType::kInt},
    {"movie_volume", offsetof(SystemSettings, movie_volume), 1, FieldType::kInt},
    {"voice_language", offsetof(SystemSettings, voice_language), 1, FieldType::kInt},
    {"camera_invert_y", offsetof(SystemSettings, camera_invert_y), 1, FieldType::kByte},
    {"camera_invert_x", offsetof(SystemSettings, camera_invert_x), 1, FieldType::kByte},
    {"padding_34", offsetof(SystemSettings, padding_34), 2, FieldType::kPadding},
    {"camera_speed", offsetof(SystemSettings, camera_speed), 1, FieldType::kInt},
    {"damage_numbers_shown", offsetof(SystemSettings, damage_numbers_shown), 1, FieldType::kByte},
    {"hp_gauge_shown", offsetof(SystemSettings, hp_gauge_shown), 1, FieldType::kByte},
    {"mini_map_shown", offsetof(SystemSettings, mini_map_shown), 1, FieldType::kByte},
    {"subtitles_shown", offsetof(SystemSettings, subtitles_shown), 1, FieldType::kByte},
    {"message_speed", offsetof(SystemSettings, message_speed), 1, FieldType::kInt},
    {"message_auto", offsetof(SystemSettings, message_auto), 1, FieldType::kInt},
    {"resolution_row", offsetof(SystemSettings, resolution_row), 1, FieldType::kInt},
    {"screen_mode", offsetof(SystemSettings, screen_mode), 1, FieldType::kInt},
    {"input_device", offsetof(SystemSettings, input_device), 1, FieldType::kInt},
    {"button_masks", offsetof(SystemSettings, button_masks), kButtonMasks, FieldType::kInt},
    {"keys[0]", offsetof(SystemSettings, keys), kSettingsActions, FieldType::kInt},
    {"keys[1]", offsetof(SystemSettings, keys) + 4 * kSettingsActions, kSettingsActions, FieldType::kInt},
    {"pad_sources[0]", offsetof(SystemSettings, pad_sources), kSettingsActions, FieldType::kInt},
    {"pad_sources[1]", offsetof(SystemSettings, pad_sources) + 4 * kSettingsActions, kSettingsActions,
     FieldType::kInt},
    {"cheats", offsetof(SystemSettings, cheats), kCheatCount, FieldType::kByte},
    {"voice_switches", offsetof(SystemSettings, voice_switches), kVoiceRows, FieldType::kByte},
    {"option_byte", offsetof(SystemSettings, option_byte), 1, FieldType::kByte},
    {"dlc_packs", offsetof(SystemSettings, dlc_packs), kDlcPacks, FieldType::kByte},
    {"padding_433", offsetof(SystemSettings, padding_433), 3, FieldType::kPadding},
};

// A field added to the record and not to the table would go unseen.
constexpr bool FieldsTileRecord() {
  // Each field has to start exactly where the one before it ended, and the last has to end at the
  // size of the record. The three ints of "level" fill bytes 0 to 11, so "music_volume" must be at
  // 12. A gap, an overlap or a wrong order makes this false and stops the build.
  size_t at = 0;
  for (const RecordField& f : kSettingsFields) {
    if (f.offset != at) return false;
    at += FieldBytes(f);
  }
  return at == sizeof(SystemSettings);
}
static_assert(FieldsTileRecord(), "kSettingsFields must name every byte of SystemSettings in order");

std::string FieldValueText(const uint8_t* p, FieldType type) {
  char text[32];
  if (type == FieldType::kInt) {
    // Copied out byte by byte because the pointer is just a position in the block's bytes. Padding
    // falls into the last branch and is shown like a plain byte.
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    std::snprintf(text, sizeof text, "%d", v);
  } else if (type == FieldType::kFloat) {
    float v;
    std::memcpy(&v, p, sizeof v);
    std::snprintf(text, sizeof text, "%g", v);
  } else {
    std::snprintf(text, sizeof text, "%u", *p);
  }
  return text;
}

// What the game's block check changed in a copy of the block, by field.
class BlockDiff {
 public:
  // Keeps both pointers without copying, so the two blocks must outlive this object. Each must
  // have at least kSaveBlockBytes bytes, since Changes compares that many.
  BlockDiff(const void* before, const void* after)
      : before_(static_cast<const uint8_t*>(before)),
        after_(static_cast<const uint8_t*>(after)),
        named_(kSaveBlockBytes, false) {}

  void Field(const std::string& name, size_t offset, int count, FieldType type) {
    const size_t bytes = ElementBytes(type);
    for (int i = 0; i < count; ++i) {
      const size_t at = offset + bytes * static_cast<size_t>(i);
      // The bytes are marked as named even if they did not change, so that Changes does not report
      // them again as a run without a name.
      std::fill_n(named_.begin() + static_cast<std::ptrdiff_t>(at), bytes, true);
      if (std::memcmp(before_ + at, after_ + at, bytes) == 0) continue;
      // A field with several elements reports each changed one under its index, such as "level[1]:
      // 9 -> 3". A single value goes by its plain name.
      const std::string element = count > 1 ? name + "[" + std::to_string(i) + "]" : name;
      changes_.push_back(element + ": " + FieldValueText(before_ + at, type) + " -> " +
                         FieldValueText(after_ + at, type));
    }
  }
  // Every change, then the runs of changed bytes outside the named fields.
  std::vector<std::string> Changes() const {
    std::vector<std::string> changes = changes_;
    for (size_t at = 0; at < named_.size(); ++at) {
      // Finds the changes that no call to Field has covered. Neighbouring bytes are joined into
      // one line: changes at 0x10, 0x11 and 0x12 read "0x0010..0x0012".
      if (named_[at] || before_[at] == after_[at]) continue;
      size_t end = at + 1;
      while (end < named_.size() && !named_[end] && before_[end] != after_[end]) ++end;
      char text[64];
      std::snprintf(text, sizeof text, "block bytes 0x%04zx..0x%04zx", at, end - 1);
      changes.push_back(text);
      // The byte at `end` is named, unchanged or past the block, so it is no loss that the loop's
      // own step passes over it.
      at = end;
    }
    return changes;
  }

 private:
  const uint8_t* before_;
  const uint8_t* after_;
  std::vector<bool> named_;
  std::vector<std::string> changes_;
};

void SettingsDiff(BlockDiff* diff) {
  // The table's offsets count from the start of the settings, so the place of the settings in the
  // block is added. The padding is compared as well, although SystemBlockInfo does not print it.
  constexpr size_t kAt = offsetof(SystemDataBlock, settings);
  for (const RecordField& f : kSettingsFields) diff->Field(f.name, kAt + f.offset, f.count, f.type);
}

// Play time in 1/60 s as h:mm:ss, whole seconds as the game counts them.
std::string PlayTimeText(float t) {
  char text[64];
  // Written as "not at least 0" so that a value that is no number is caught too, as it fails every
  // comparison. The upper bound also catches infinity and keeps the conversion to an integer
  // within its range.
  if (!(t >= 0.0f) || t / 60.0f >= 1e15f) {
    std::snprintf(text, sizeof text, "not a time (%g)", t);
    return text;
  }
  // The fraction is cut off, not rounded. A value of 219660 is 3661 seconds and prints as 1:01:01.
  const auto seconds = static_cast<unsigned long long>(t / 60.0);
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

int FailChanges(const std::string& path, const std::vector<std::string>& changes) {
  // No changes mean success. Otherwise the heading goes out through Fail, whose result is ignored
  // because the list still has to follow before the 1 is returned.
  if (changes.empty()) return 0;
  Fail("'" + path + "' fails the game's block check: " + std::to_string(changes.size()) +
       (changes.size() == 1 ? " field" : " fields") + " out of range, which the game puts back in range:");
  for (const std::string& change : changes) std::fprintf(stderr, "  %s\n", change.c_str());
  return 1;
}

int SystemBlockInfo(const std::string& path, const SystemDataBlock& block) {
  // Prints the values as the file stores them, before the check gets to alter anything.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
  std::printf("settings:\n");
  for (const RecordField& f : kSettingsFields) {
    if (f.type == FieldType::kPadding) continue;
    std::printf("  %-20s", f.name);
    for (int i = 0; i < f.count; ++i) {
      const size_t at = offsetof(SystemDataBlock, settings) + f.offset + ElementBytes(f.type) * i;
      std::printf(" %s", FieldValueText(bytes + at, f.type).c_str());
    }
    std::printf("\n");
  }
  std::printf("handled packs %d\n", block.handled_pack_count);

  // The check repairs a block in place, so it works on a copy. The original stays as it was and
  // the difference between the two shows what the game would change.
  auto checked = std::make_unique<SystemDataBlock>(block);
  // The check can refuse a block outright. That is a failure of its own, without a list of changed
  // fields.
  if (!CheckSystemBlock(checked.get())) return Fail("'" + path + "' fails the game's block check");
  BlockDiff diff(&block, checked.get());
  // The fields named here are reported with their old and new values. A change anywhere else in
  // the block still appears, as a range of byte offsets.
  diff.Field("version", offsetof(SystemDataBlock, version), 1, FieldType::kInt);
  SettingsDiff(&diff);
  diff.Field("handled_pack_count", offsetof(SystemDataBlock, handled_pack_count), 1, FieldType::kInt);
  return FailChanges(path, diff.Changes());
}

int GameBlockInfo(const std::string& path, const GameDataBlock& block) {
  std::printf("play time %s\n", PlayTimeText(block.play_time).c_str());
  for (int c = 0; c < kCharacterCount; ++c) {
    const CharacterRecord& r = block.characters[c];
    std::printf("character %d: level %d exp %d, second form level %d exp %d, best floor %d\n", c,
                r.normal.level, r.normal.experience, r.second_form.level, r.second_form.experience,
                r.best_floor);
  }
  std::printf("pending rewards %d\n", block.pending_count);

  auto checked = std::make_unique<GameDataBlock>(block);
  if (!CheckGameBlock(checked.get())) return Fail("'" + path + "' fails the game's block check");
  BlockDiff diff(&block, checked.get());
  // Only the fields listed here get a name in the report. Whatever else the check may change, such
  // as other parts of a character's record, shows up as byte ranges.
  diff.Field("version", offsetof(GameDataBlock, version), 1, FieldType::kInt);
  diff.Field("play_time", offsetof(GameDataBlock, play_time), 1, FieldType::kFloat);
  for (int c = 0; c < kCharacterCount; ++c) {
    // The offset is built from the start of the array, the size of c records and the place of the
    // field in its record. The report then names it like "characters[2].best_floor".
    diff.Field("characters[" + std::to_string(c) + "].best_floor",
               offsetof(GameDataBlock, characters) + sizeof(CharacterRecord) * c +
                   offsetof(CharacterRecord, best_floor),
               1, FieldType::kInt);
  }
  diff.Field("medal_counters", offsetof(GameDataBlock, medal_counters), kMedalCounters, FieldType::kInt);
  diff.Field("pending_count", offsetof(GameDataBlock, pending_count), 1, FieldType::kInt);
  return FailChanges(path, diff.Changes());
}

int SaveInfo(const std::string& path, SaveKind forced) {
  InputFile file;
  std::string error;
  if (!file.Open(path, kMaxSaveBytes, "the game's save reader takes", &error)) return Fail(error);
  const std::string refused = "'" + path + "' is not a save file the game loads: ";
  // Reads no more than the header block, and less if the file is shorter. The save block follows
  // only after the header has been accepted.
  std::vector<uint8_t> head(std::min<uint64_t>(file.size(), kSaveHeaderBlockBytes));
  if (!file.ReadAt(head.data(), head.size(), 0, &error)) return Fail(error);
  auto header = std::make_unique<SaveFileHeader>();
  uint32_t stored = 0;
  // The reader gets the full length of the file next to the header bytes, because it compares that
  // length with the one stored in the header. It returns 0 when the two agree.
  if (ReadSaveFileHead(head.data(), head.size(), static_cast<int64_t>(file.size()), header.get(), &stored) !=
      0) {
    // The reader says no more than that it refused, so the cause is worked out from the size:
    // either the file cannot even hold the header block, or its length does not match.
    if (head.size() < static_cast<size_t>(kSaveHeaderBlockBytes)) {
      return Fail(refused + std::to_string(file.size()) + " bytes, shorter than the " +
                  std::to_string(kSaveHeaderBlockBytes) + "-byte header block");
    }
    return Fail(refused + "its length " + std::to_string(file.size()) + " is not the header block (" +
                std::to_string(kSaveHeaderBlockBytes) + " bytes) and the stored length " +
                std::to_string(ReadLe32(&head[kSaveStampOffset])));
  }
  std::printf("%s: save file, %llu bytes\n", path.c_str(), static_cast<unsigned long long>(file.size()));
  std::printf("title: %s\n", Readable(header->name, std::strlen(header->name)).c_str());
  std::printf("detail: %s\n", Readable(header->detail, std::strlen(header->detail)).c_str());
  std::printf("stored length %u, flag %u\n", stored, header->stamped);
  std::printf("saved %04d-%02d-%02d %02d:%02d:%02d\n", header->year, header->month, header->day, header->hour,
              header->minute, header->second);

  const SaveKind by_name = SaveKindByName(path);
  // A switch on the command line wins over the file name, so a renamed file can still be read as
  // what it is. The output says which of the two decided.
  const SaveKind kind = forced != SaveKind::kUnknown ? forced : by_name;
  const char* how = forced != SaveKind::kUnknown ? "by the switch" : "by its name";
  // A file of unknown kind is no error: its header was valid and has been shown, so the status is
  // 0.
  if (kind == SaveKind::kUnknown) {
    std::printf(
        "kind: unknown (neither zov_sys01.dat nor zov_storyNN.dat; --system or --slot shows its "
        "block)\n");
    return 0;
  }
  std::printf("kind: %s, %s\n", kind == SaveKind::kSystem ? "system block" : "slot's game block", how);
  // The header's test only makes the stored length match the file. This one makes sure that it is
  // exactly one block, which the read below counts on.
  if (stored != static_cast<uint32_t>(kSaveBlockBytes)) {
    return Fail(refused + "the stored length " + std::to_string(stored) + " is not one whole block (" +
                std::to_string(kSaveBlockBytes) + " bytes)");
  }
  // Both blocks keep their version first; the check refuses any other.
  auto block = std::make_unique<uint8_t[]>(kSaveBlockBytes);
  if (!file.ReadAt(block.get(), kSaveBlockBytes, kSaveHeaderBlockBytes, &error)) return Fail(error);
  int32_t version = 0;
  std::memcpy(&version, block.get(), sizeof version);
  std::printf("version %d\n", version);
  // Tested here and not left to the block check, so that the message can name the version that was
  // found.
  if (version != kSaveBlockVersion) {
    return Fail(refused + "the block's version is " + std::to_string(version) + ", not " +
                std::to_string(kSaveBlockVersion));
  }
  if (kind == SaveKind::kSystem) {
    // The bytes are copied into an object of the right type instead of being read through a cast
    // pointer. The raw buffer is declared before it and stays until the function returns.
    auto system = std::make_unique<SystemDataBlock>();
    std::memcpy(system.get(), block.get(), sizeof(SystemDataBlock));
    return SystemBlockInfo(path, *system);
  }
  auto game = std::make_unique<GameDataBlock>();
  std::memcpy(game.get(), block.get(), sizeof(GameDataBlock));
  return GameBlockInfo(path, *game);
}

int Save(int argc, char** argv) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "info") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kSaveInfoUsage, stdout), 0;
    std::string path;
    SaveKind forced = SaveKind::kUnknown;
    for (int i = 3; i < argc; ++i) {
      const std::string arg = argv[i];
      const SaveKind named = arg == "--system" ? SaveKind::kSystem
                             : arg == "--slot" ? SaveKind::kSlot
                                               : SaveKind::kUnknown;
      // The path and the switch may come in either order, but each only once. A second switch, a
      // second path, an empty argument or an unknown word that starts with two dashes leads to the
      // usage text.
      if (named != SaveKind::kUnknown && forced == SaveKind::kUnknown) {
        forced = named;
      } else if (named == SaveKind::kUnknown && path.empty() && !arg.empty() && !arg.starts_with("--")) {
        path = arg;
      } else {
        return Usage(kSaveInfoUsage);
      }
    }
    if (path.empty()) return Usage(kSaveInfoUsage);
    return SaveInfo(path, forced);
  }
  if (sub == "--help" || sub == "-h") {
    std::fputs(kSaveInfoUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "assettool: unknown save command '%s'\n", sub.c_str());
  return Usage(kUsage);
}

// Scenario packages. Fields of the event and quest-event rows, which the
// game reads in place without a getter of their own.
constexpr int kEventTimingAt = 24, kEventGroupAt = 26, kEventPriorityAt = 28, kEventOnceAt = 30,
              kEventCountedAt = 32, kEventConditionsAt = 36;
// Byte offsets into a quest-event row. Its conditions start at 32 and those of an event row at 36,
// but both lists have the same form, so PrintConditions serves both.
constexpr int kQuestEventCategoryAt = 24, kQuestEventCountedAt = 26, kQuestEventConditionsAt = 32;
// A condition is a pair of two text fields of kConditionFieldBytes each, so a whole list takes 5 x
// 2 x 20 = 200 bytes.
constexpr int kConditionPairs = 5;
constexpr size_t kConditionFieldBytes = 20;
// The sizes of the three arrays in a quest row. The counts stored in the row can be larger, so
// PrintQuestGoals holds its loops to these.
constexpr int kGoalEntrySlots = 8, kGoalIndexSlots = 13, kLabelSlots = 16;

// Copies the two bytes, since a row is handled as plain bytes. The value is signed, so negative
// marks stay negative.
int16_t RowInt16(const uint8_t* row, int at) {
  int16_t value;
  std::memcpy(&value, row + at, sizeof value);
  return value;
}

// A text field as the game reads it: up to its zero or its width.
std::string FieldText(const void* field, size_t width) {
  // A field that is filled to its last byte has no zero. The search for the end is therefore
  // limited to the width, and the text may use the field completely.
  const auto* text = static_cast<const char*>(field);
  return Readable(text, strnlen(text, width));
}

// For texts from the game's getters, which end with a zero. A raw field of a row has to go through
// FieldText instead.
std::string GameText(const char* text) { return Readable(text, std::strlen(text)); }

// The pairs the game's condition lists take: those whose flag name and
// text both start with a non-zero byte.
void PrintConditions(const uint8_t* pairs) {
  // Pair p starts at byte 40 x p, with the flag name first and its text 20 bytes behind it: the
  // third pair lies at 80 and 100. An empty pair is passed over without ending the list, and the
  // ones after it keep their own numbers.
  for (int p = 0; p < kConditionPairs; ++p) {
    const uint8_t* pair = pairs + 2 * kConditionFieldBytes * p;
    if (pair[0] == 0 || pair[kConditionFieldBytes] == 0) continue;
    std::printf("        condition %d: %s %s\n", p + 1, FieldText(pair, kConditionFieldBytes).c_str(),
                FieldText(pair + kConditionFieldBytes, kConditionFieldBytes).c_str());
  }
}

// The row count an entry declares, or -1 when it is too short to hold one.
int64_t DeclaredRows(const uint8_t* entry, int32_t size) { return size >= 4 ? int64_t{ReadLe32(entry)} : -1; }

// A negative row count stands for an entry too short to hold even the count. An entry of 2 bytes
// is thus said not to hold "its row count", and a longer one not to hold its number of rows.
std::string RefusedTable(const char* name, int32_t size, int64_t rows) {
  const std::string what = rows < 0 ? "its row count" : "its " + std::to_string(rows) + " rows";
  return std::string("the ") + name + " table (" + std::to_string(size) + " bytes) cannot hold " + what;
}

// Null for a kind outside 0 to 4. PrintFlags then shows the number itself.
const char* FlagKindName(int kind) {
  static const char* const kNames[] = {"bit", "two-bit", "int32", "int16", "byte"};
  return kind >= 0 && kind < 5 ? kNames[kind] : nullptr;
}

void PrintFlags() {
  // With -1 the functions cover the whole table and not one kind of flag. ScenarioDump relies on
  // the same meaning when it compares this count with the rows that the entry declares.
  for (int i = 0; i < CountFlagDefinitions(-1); ++i) {
    const FlagDefinition* row = GetFlagDefinition(i, -1);
    const char* kind = FlagKindName(row->kind);
    const std::string kind_text = kind != nullptr ? kind : "kind " + std::to_string(row->kind);
    std::printf("  %5d %-8s bank %d, slot %d, keep %d, default %d  %s%s\n", i, kind_text.c_str(), row->bank,
                row->slot, row->keep, row->default_value, FieldText(row->name, sizeof row->name).c_str(),
                row->slot < 0 ? "  (never read or written)" : "");
  }
}

void PrintEvents() {
  for (int i = 0; i < GetEventCount(); ++i) {
    // The row is used as raw bytes, because the game has no getters for the fields read here. The
    // constants above say where they lie.
    const uint8_t* row = GetEvent(i);
    std::printf("  %5d %s: timing %d, group %d, priority %d, once %d, counted %d\n", i,
                GameText(GetEventName(row)).c_str(), RowInt16(row, kEventTimingAt),
                RowInt16(row, kEventGroupAt), RowInt16(row, kEventPriorityAt), RowInt16(row, kEventOnceAt),
                RowInt16(row, kEventCountedAt));
    PrintConditions(row + kEventConditionsAt);
  }
}

// Entries past a stored count's array are not there to show: the count is
// printed as stored, the entries within their array.
void PrintQuestGoals(int i) {
  const int goals = GetQuestGoalEntryCount(i);
  std::printf("        goals %d:", goals);
  // The stored count is limited to the row's 8 places on both sides. A count of 10 prints as
  // "goals 10", followed by 8 entries and the remark. A negative count prints none.
  for (int n = 0; n < std::clamp(goals, 0, kGoalEntrySlots); ++n) {
    std::printf("%s %d x 0x%08X", n == 0 ? "" : ",", GetQuestGoalCount(i, n),
                static_cast<uint32_t>(GetQuestGoalKey(i, n)));
  }
  std::printf("%s\n", goals <= 0 ? " none" : goals > kGoalEntrySlots ? " (the row holds 8)" : "");
  // This array has no stored count, so its used length is found by dropping the zeros at the end.
  // Zeros in between are kept: 4 0 7 0 0 prints as 4 0 7.
  int used = kGoalIndexSlots;
  while (used > 0 && GetQuestGoalIndex(i, used - 1) == 0) --used;
  std::printf("        goal indices:");
  for (int n = 0; n < used; ++n) std::printf(" %d", GetQuestGoalIndex(i, n));
  std::printf("%s\n", used == 0 ? " none" : "");
  const int labels = GetQuestLabelCount(i);
  std::printf("        labels %d:", labels);
  // Handled like the goals above: the count as stored, the entries within the 16 places of the
  // row.
  for (int n = 0; n < std::clamp(labels, 0, kLabelSlots); ++n)
    std::printf(" 0x%08X", GetQuestLabelHash(i, n));
  std::printf("%s\n", labels <= 0 ? " none" : labels > kLabelSlots ? " (the row holds 16)" : "");
}

void PrintQuests() {
  for (int i = 0; i < GetQuestCount(); ++i) {
    std::printf(
        "  %5d %s: dungeon %d, kind %d, rule %d, goal type %d, board value %d, board number %d, marks "
        "0x%08X 0x%08X\n",
        i, GameText(GetQuestName(i)).c_str(), GetQuestDungeon(i), GetQuestKind(i), GetQuestRule(i),
        GetQuestGoalType(i), GetQuestBoardValue(i), GetQuestBoardNumber(i), GetQuestMarksA(i),
        GetQuestMarksB(i));
    // Each text is printed before the next is read: the reader keeps only
    // a few copies of texts that fill their field.
    const struct {
      const char* label;
      const char* (*text)(int);
    } kTexts[] = {{"board text", &GetQuestBoardText},
                  {"board text 2", &GetQuestBoardText2},
                  {"detail", &GetQuestDetailText},
                  {"long text", &GetQuestLongText},
                  {"note", &GetQuestNoteText}};
    // The getters are called one at a time through the table, and Readable makes a copy of each
    // text before the next call.
    for (const auto& field : kTexts) {
      const std::string text = GameText(field.text(i));
      std::printf("        %s:%s%s\n", field.label, text.empty() ? "" : " ", text.c_str());
    }
    PrintQuestGoals(i);
  }
}

void PrintQuestEvents() {
  for (int i = 0; i < GetQuestEventCount(); ++i) {
    const QuestEvent* event = GetQuestEvent(i);
    // The same row is seen in two ways: its name comes from the game's getter, the other values
    // from the byte offsets.
    const auto* row = reinterpret_cast<const uint8_t*>(event);
    std::printf("  %5d %s: category %d, counted %d\n", i, GameText(GetQuestEventName(event)).c_str(),
                RowInt16(row, kQuestEventCategoryAt), RowInt16(row, kQuestEventCountedAt));
    PrintConditions(row + kQuestEventConditionsAt);
  }
}

int ScenarioDump(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  std::printf("%s: scenario package\n", path.c_str());
  // Collects what is wrong with each table, so a missing or refused one does not keep the others
  // from being shown. They are reported together at the end.
  std::vector<std::string> faults;
  // The game's load writes each flag's hash and slot into its row: it gets
  // a copy, aligned for the rows, that lives until the table is taken out.
  std::vector<uint32_t> flags;
  // What is needed to handle the four tables in one loop. Each print function reads the game's own
  // installed state, so it may run only after its table has been installed.
  struct Table {
    const char* name;
    bool (*install)(const void*, int32_t);  // null for the flag table
    void (*print)();
  };
  static constexpr Table kTables[] = {{"FLAG", nullptr, &PrintFlags},
                                      {"EVENT", &SetEventTable, &PrintEvents},
                                      {"QUEST", &SetQuestTable, &PrintQuests},
                                      {"QUEST_EV", &SetQuestEventTable, &PrintQuestEvents}};
  for (const Table& table : kTables) {
    int32_t size = 0;
    const uint8_t* entry = GetCatData(cat.slot(), table.name, 0, &size);
    if (entry == nullptr) {
      std::printf("%s: missing\n", table.name);
      faults.push_back("'" + path + "' has no " + table.name + " entry");
      continue;
    }
    const int64_t rows = DeclaredRows(entry, size);
    bool installed;
    if (table.install == nullptr) {
      const size_t bytes = size > 0 ? static_cast<size_t>(size) : 0;
      // Rounded up to whole 32-bit words: 10 bytes take 3 words. The words serve to align the
      // copy.
      flags.assign((bytes + 3) / 4, 0);
      if (bytes > 0) std::memcpy(flags.data(), entry, bytes);
      LoadFlagTable(flags.empty() ? nullptr : flags.data(), size);
      // The call above returns nothing that is used here, so success is read from its effect: the
      // number of flags now installed must be the number of rows that the entry declares.
      installed = rows >= 0 && CountFlagDefinitions(-1) == rows;
    } else {
      installed = table.install(entry, size);
    }
    if (!installed) {
      faults.push_back(RefusedTable(table.name, size, rows));
      std::printf("%s: %d bytes, refused by the game\n", table.name, size);
      continue;
    }
    std::printf("%s: %lld rows, %d bytes\n", table.name, static_cast<long long>(rows), size);
    table.print();
  }
  // The flag table is taken out while the copy in `flags` still exists, and the other tables while
  // the package is still loaded. Both would be gone once the function returns.
  LoadFlagTable(nullptr, 0);
  ReleaseScenarioData();
  for (const std::string& fault : faults) Fail(fault);
  return faults.empty() ? 0 : 1;
}

int FaceInfo(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadFile(path, kMaxBlockBytes, "of the game's memory that holds a face model", &data, &error)) {
    return Fail(error);
  }
  // The game's grid, which a model without meshes takes as its mesh.
  const FaceGridSettings grid{48, 48, 0};
  // The runtime is started before the first read. The exits below go through `refused` or shut it
  // down themselves, so it does not stay running.
  FaceInitSystem(nullptr, &grid);
  // Ends the runtime before it builds the message, so the caller has to have released its face and
  // must pass the error code in.
  auto refused = [&path](int32_t code) {
    FaceShutdownSystem();
    const char* what = code == kFaceErrorBadFile       ? "bad file"
                       : code == kFaceErrorOutOfMemory ? "out of memory"
                                                       : "";
    return Fail("'" + path + "' is not a face model the game reads: error " + std::to_string(code) + " (" +
                what + ")");
  };
  FaceHeaderInfo info;
  // The file is read twice. The header and body are first read into a context of our own, which
  // shows the counts as the file has them. FaceCreate further down then builds the face, which
  // shows what it becomes.
  if (!FaceReadHeader(data.data(), data.size(), &info)) return refused(FaceGetLastError());
  auto face = std::make_unique<FaceContext>();
  const uint8_t* tables = nullptr;
  if (!FaceReadBody(data.data(), data.size(), face.get(), &tables)) {
    // The code is fetched before the release, so that nothing the release does can change the last
    // error.
    const int32_t code = FaceGetLastError();
    FaceReleaseModel(face.get());
    return refused(code);
  }
  const FaceContext& f = *face;
  std::printf("face model %s: %zu bytes\n", path.c_str(), data.size());
  std::printf("magic %s (%s)\n", info.swapped ? "MOTI" : "ITOM",
              info.swapped ? "byte-swapped" : "little-endian");
  std::printf("version %d\n", info.version);
  if (info.sizes_present) {
    std::printf("sizes: memory estimate %d, record size %d, work areas %d and %d\n", info.memory_estimate,
                info.record_size, f.size_a, f.size_b);
  } else {
    std::printf("sizes: none\n");
  }
  std::printf("flags 0x%08x%s\n", f.flags, (f.flags & 1) ? " (detailed eyes)" : "");
  std::printf("layers %d\n", f.layer_count);
  std::printf("parameters %d, key count %d\n", f.param_count, f.key_count);
  for (int i = 0; i < f.param_count; ++i) {
    const FaceKeyedParam& p = f.params[i];
    std::printf("  parameter %d: key %d, mesh %d, mask bit %d, flags A %d B %d\n", i, p.key, p.mesh,
                p.mask_bit, p.flag_a, p.flag_b);
  }
  // The entry count covers both sorts of part, so the fixed ones are what remains after taking off
  // the variants.
  std::printf("parts %d (%d fixed, %d variants)\n", f.part_entry_count, f.part_entry_count - f.variant_count,
              f.variant_count);
  std::printf("meshes %d\n", f.mesh_count);
  for (int i = 0; i < f.mesh_count; ++i) {
    const FaceMesh& m = f.meshes[i];
    std::printf("  mesh %d: %dx%d, D %d, E %d, F %d\n", i, m.columns, m.rows, m.vertex_count, m.id_count,
                m.index_count);
  }
  std::printf("mouth rows %d\n", f.mouth_row_count);
  std::printf("masks %d\n", f.mask_count);
  std::printf("precomputed tables: %s\n", tables != nullptr ? "yes" : "no");
  // Kept for the last line of the output, because the context it comes from is released in the
  // next step.
  const int32_t model_meshes = f.mesh_count;
  FaceReleaseModel(face.get());

  FaceContext* created = FaceCreate(data.data(), data.size());
  if (created == nullptr) return refused(FaceGetLastError());
  const int32_t targets = FaceTargetCount(created);
  std::printf("targets %d\n", targets);
  for (int32_t t = 0; t < targets; ++t) {
    std::printf("  target %d: key %d, mesh %d, mask bit %d, depth map %d, torso map %d\n", t,
                FaceTargetKey(created, t), FaceTargetMesh(created, t), FaceTargetMaskBit(created, t),
                FaceTargetDepthMap(created, t), FaceTargetTorsoMap(created, t));
  }
  std::printf("slots: position %d, depth %d, torso %d, displacement %d\n", created->position_slots.count,
              created->depth_slots.count, created->torso_slots.count, created->displacement_slots.count);
  // The count can be above zero even if the file had no mesh. The remark then says that the
  // default mesh is the one counted.
  std::printf("face meshes %d%s\n", created->mesh_count, model_meshes == 0 ? " (the default mesh)" : "");
  // The face goes first and the runtime after it, the reverse of the order in which they were
  // made.
  FaceDestroy(created);
  FaceShutdownSystem();
  return 0;
}

int FaceClipInfo(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadFile(path, kMaxBlockBytes, "of the game's memory that holds a face clip", &data, &error)) {
    return Fail(error);
  }
  FaceClip* clip = FaceLoadClip(data.data(), data.size());
  if (clip == nullptr) {
    const int32_t code = FaceGetLastError();
    const char* what = code == kFaceErrorBadFile       ? "bad file"
                       : code == kFaceErrorOutOfMemory ? "out of memory"
                                                       : "";
    return Fail("'" + path + "' is not a face clip the game reads: error " + std::to_string(code) + " (" +
                what + ")");
  }
  // The reader took the magic and version; the tool reads them back for
  // the listing.
  const bool swapped = data[0] == 'M';
  // Read by copying bytes and swapped if the file has the other byte order. The loader has already
  // accepted the file, so these bytes are there.
  uint32_t version = 0;
  std::memcpy(&version, data.data() + 4, 4);
  if (swapped) version = FaceSwapValue32(version);
  // The number of tracks is worked out from the version. With 4 layers and 10 parameters, version
  // 5 has 12 + 4 + 10 + 3 + 1 + 14 = 44 tracks and version 1 has 29, because both additions at the
  // end depend on the version.
  const int32_t tracks =
      12 + clip->layer_count + clip->param_count + 3 + (version >= 5 ? 1 : 0) + (version >= 2 ? 14 : 0);
  std::printf("face clip %s: %zu bytes\n", path.c_str(), data.size());
  std::printf("magic %s (%s)\n", swapped ? "MAMB" : "BMAM", swapped ? "byte-swapped" : "little-endian");
  std::printf("version %u\n", version);
  std::printf("frame rate %g\n", static_cast<double>(clip->frame_rate));
  std::printf("tracks %d, layers %d, parameters %d, keyframes %d\n", tracks, clip->layer_count,
              clip->param_count, clip->key_count);
  std::printf("loop %d..%d\n", clip->loop_first, clip->loop_last);
  // Read or defaulted settings always have their sway switches on.
  std::printf("idle settings: %s\n", version < 2                                ? "defaults"
                                     : clip->idle_settings.sway_enabled[0] == 1 ? "stored"
                                                                                : "none");
  std::printf("host values %g %g, format values %g %g\n", static_cast<double>(clip->host_a),
              static_cast<double>(clip->host_b), static_cast<double>(clip->format_values[0]),
              static_cast<double>(clip->format_values[1]));
  for (int32_t k = 0; k < clip->key_count; ++k) {
    const FaceClipKey& key = clip->keys[k];
    std::printf("key %d: offset %g %g, scale %g, variants", k, static_cast<double>(key.offset_x),
                static_cast<double>(key.offset_y), static_cast<double>(key.scale));
    for (int32_t v : key.variants) std::printf(" %d", v);
    std::printf("\n");
  }
  FaceFreeClip(clip);
  return 0;
}

int Face(int argc, char** argv) {
  // "clip" has to be tested first. Everything else goes to the "info" form, which also handles
  // help and unknown words, so "face --help" prints the text of "info".
  if (argc > 2 && std::strcmp(argv[2], "clip") == 0) {
    return FileCommand(argc, argv, "clip", kFaceClipUsage, &FaceClipInfo);
  }
  return FileCommand(argc, argv, "info", kFaceInfoUsage, &FaceInfo);
}

// ------------------------------------------------------------ chara tables

const char kCharaTablesUsage[] =
    "usage: assettool chara tables FILE\n"
    "Loads FILE, a BOOTSTRAP package (a cat file whose raw-data entries\n"
    "EQUIP_PARAM 0..3 hold the costume, weapon, hair-style and accessory\n"
    "tables and CHARA_PARAM 0 the level tables), installs each table with the\n"
    "game's own installers and prints one row per line: keys, owners and file\n"
    "keys as name hashes, bonuses, durability and effect type; per character\n"
    "its head, four skill rows and level rows. Fails on an entry an installer\n"
    "refuses (rows past the entry's end or the table's capacity, offsets\n"
    "outside the entry) and on a file with none of the entries.\n";

// This and the four functions after it read the tables that the game's installers filled. They
// belong between a successful install and ClearCharaTables, which is how CharaTables calls them.
void PrintCostumes() {
  for (int i = 0; i < GetCostumeRowCount(); ++i) {
    const CostumeRow& r = *GetCostumeRowAt(i);
    std::printf("  costume %3d: key 0x%08X, owner 0x%08X, file 0x%08X, durability %d\n", i, r.uKey, r.uOwner,
                r.uFileKey, r.iDurability);
  }
}

void PrintWeapons() {
  for (int i = 0; i < GetWeaponRowCount(); ++i) {
    const WeaponRow& r = *GetWeaponRowAt(i);
    std::printf("  weapon %3d: key 0x%08X, owner 0x%08X, file 0x%08X, bonuses %d %d %d %d %d\n", i, r.uKey,
                r.uOwner, r.uFileKey, r.iBonus[0], r.iBonus[1], r.iBonus[2], r.iBonus[3], r.iBonus[4]);
  }
}

void PrintHairStyles() {
  for (int i = 0; i < GetHairRowCount(); ++i) {
    const HairRow& r = *GetHairRowAt(i);
    std::printf("  hair style %3d: key 0x%08X, owner 0x%08X, file 0x%08X\n", i, r.uKey, r.uOwner, r.uFileKey);
  }
}

void PrintAccessories() {
  for (int i = 0; i < GetAccessoryRowCount(); ++i) {
    const AccessoryRow& r = *GetAccessoryRowAt(i);
    std::printf("  accessory %3d: key 0x%08X, bonuses %d %d %d %d %d, effect type %d\n", i, r.uKey,
                r.sBonus[0], r.sBonus[1], r.sBonus[2], r.sBonus[3], r.sBonus[4], r.sEffectType);
  }
}

void PrintLevelTables() {
  // The head, the skill rows and the level rows of a character share the index c. Skills have the
  // fixed number of kSkillRows, while the number of levels is asked for each character.
  for (int c = 0; c < GetLevelTableCount(); ++c) {
    const LevelTableHead& h = *GetLevelTableHeadAt(c);
    // The push shares are printed with B in front of A.
    std::printf("  character %2d: id 0x%08X, radius %d, move speed %g, push shares %d %d\n", c,
                h.uCharacterId, h.iRadius, h.fMoveSpeed, h.sPushShareB, h.sPushShareA);
    const SkillRow* skills = GetSkillRowsAt(c);
    for (int s = 0; s < kSkillRows; ++s) {
      std::printf("    skill %d: unlock level %d, value %d\n", s, skills[s].sUnlockLevel, skills[s].sValue);
    }
    for (int i = 0; i < GetLevelRowCountAt(c); ++i) {
      const LevelRow& r = *GetLevelRowAt(c, i);
      std::printf("    level %d: experience %d, stats %d %d %d %d %d, resistance %d\n", r.sLevel, r.iExp,
                  r.sStat[0], r.sStat[1], r.sStat[2], r.sStat[3], r.sStat[4], r.sResist);
    }
  }
}

int CharaTables(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  std::printf("%s: BOOTSTRAP package\n", path.c_str());
  // Cleared before the first install, so the listing shows just what this file brings.
  ClearCharaTables();
  // One line per table: where its entry lies in the package and the three functions that belong
  // together. `count` and `print` are called only after `install` has accepted the entry.
  struct Table {
    const char* title;
    const char* entry;
    int index;
    bool (*install)(const uint8_t*, int32_t);
    int (*count)();
    void (*print)();
  };
  static constexpr Table kTables[] = {
      {"costumes", "EQUIP_PARAM", 0, &InstallCostumeTable, &GetCostumeRowCount, &PrintCostumes},
      {"weapons", "EQUIP_PARAM", 1, &InstallWeaponTable, &GetWeaponRowCount, &PrintWeapons},
      {"hair styles", "EQUIP_PARAM", 2, &InstallHairTable, &GetHairRowCount, &PrintHairStyles},
      {"accessories", "EQUIP_PARAM", 3, &InstallAccessoryTable, &GetAccessoryRowCount, &PrintAccessories},
      {"level tables", "CHARA_PARAM", 0, &InstallLevelTables, &GetLevelTableCount, &PrintLevelTables},
  };
  int found = 0;
  std::vector<std::string> faults;
  for (const Table& table : kTables) {
    int32_t size = 0;
    const uint8_t* entry = GetCatData(cat.slot(), table.entry, table.index, &size);
    // A single missing entry is merely noted, as a package may hold only some of them. It becomes
    // an error below if none of the five was found.
    if (entry == nullptr) {
      std::printf("%s (%s %d): missing\n", table.title, table.entry, table.index);
      continue;
    }
    ++found;
    // A refused table is remembered and the loop goes on, so one run names each refused entry. The
    // status is decided after the loop.
    if (!table.install(entry, size)) {
      std::printf("%s (%s %d): %d bytes, refused\n", table.title, table.entry, table.index, size);
      faults.push_back(std::string(table.entry) + " " + std::to_string(table.index));
      continue;
    }
    std::printf("%s (%s %d): %d\n", table.title, table.entry, table.index, table.count());
    table.print();
  }
  // The tables are emptied while the package they were installed from is still loaded.
  ClearCharaTables();
  if (found == 0) return Fail("'" + path + "' has no EQUIP_PARAM or CHARA_PARAM entry");
  if (!faults.empty()) {
    std::string list;
    for (const std::string& fault : faults) list += (list.empty() ? "" : ", ") + fault;
    return Fail("the game refuses part of '" + path + "': " + list);
  }
  return 0;
}

// ------------------------------------------------------------- chara info

const char kCharaInfoUsage[] =
    "usage: assettool chara info FILE...\n"
    "Loads each FILE, a cat file, and reads every character entry it holds\n"
    "with the game's own readers: \"ANIME\" (version, cue tables, part ids,\n"
    "motion-name list counts, motion ids with an entry, timeline records,\n"
    "colours), \"ATTACK\" and \"COMMON_ATK\" (version, rows per attack-table\n"
    "group, attacks and the array counts of each), \"AI\" (version, entries),\n"
    "\"CHARA_PARAM\" as a character's parameter block (character number,\n"
    "levels), \"CHARA_SCALE\" (items, class, marker kind, gauge height),\n"
    "\"DEMO_PARAM\" (rules, filled link slots), \"FACIAL\" (pattern and entry\n"
    "counts, each pattern's frames as loaded, entry ids), \"BREAK\" (stage\n"
    "count, effect texture, each stage's shown meshes and textures, and the\n"
    "fault for which the loader would refuse it), the part entries\n"
    "\"CHARA_ACC\" and \"COS_ACC\" (records) and \"WEAPON_PARAM\" as a character's\n"
    "weapon table (each record kept: part slot, model, bone and part keys,\n"
    "offset, rotation in radians, scale, shown or hidden). Counts that do not\n"
    "fit are shown as declared and as kept. Fails on an entry a reader\n"
    "refuses, naming the entry and the reason, and on a file with no\n"
    "character entry.\n";

// Reads the version word and hands the rest to a reader; the reason of a
// refusal in *why.
template <typename Read>
bool ReadVersioned(const uint8_t* entry, int32_t size, int32_t* version, Read read, std::string* why) {
  DataCursor cursor = MakeDataCursor(entry, size);
  // The version has to be copied before `read` runs, because the readers passed in take it by
  // reference and use its value. The && keeps that order and leaves the reader out if the entry is
  // too short for a version.
  const bool taken = CopyAndAdvance(version, &cursor, sizeof *version) && read(&cursor);
  if (!taken) *why = cursor.why != nullptr ? cursor.why : "refused";
  return taken;
}

void PrintCueTables(const CueTables& cues) {
  std::printf("    cue tables: %d names, %d sets, %d names\n", cues.iCountA, cues.iSetCount, cues.iCountB);
}

bool AnimeInfo(const uint8_t* entry, int32_t size, std::string* why) {
  auto set = std::make_unique<MotionSet>();
  int32_t version = 0;
  if (!ReadVersioned(
          entry, size, &version, [&](DataCursor* c) { return ReadMotionSet(version, c, set.get()); }, why)) {
    return false;
  }
  std::printf("    version %d\n", version);
  PrintCueTables(set->cueTables);
  std::printf("    part ids:");
  for (const MotionSetPart& part : set->parts) std::printf(" 0x%08X", static_cast<uint32_t>(part.iPartId));
  std::printf("\n    motion-name lists:");
  for (const CountedRef& list : set->nameLists) std::printf(" %d", list.count);
  int motions = 0, timelines = 0;
  for (int id = 0; id < kMotionIdCount; ++id) {
    const MotionEntry& e = set->entries[id];
    // A motion id counts as used if at least one of its groups names a motion. A negative number
    // means that the group has none.
    if (std::any_of(std::begin(e.iGroupMotion), std::end(e.iGroupMotion), [](int32_t g) { return g >= 0; }))
      ++motions;
    if (set->timelines[id].iPresent != 0) ++timelines;
  }
  std::printf("\n    motion ids with an entry: %d of %d\n    timeline records: %d\n    colours: %d\n",
              motions, kMotionIdCount, timelines, set->iColourCount);
  return true;
}

bool AttackInfo(const uint8_t* entry, int32_t size, std::string* why) {
  auto table = std::make_unique<AttackTable>();
  auto data = std::make_unique<AttackData>();
  int32_t version = 0, declared = 0;
  if (!ReadVersioned(
          entry, size, &version,
          [&](DataCursor* c) {
            // The attack table comes first in the entry. If it is refused, the rest is not looked
            // at, as its start would be unknown.
            if (!ReadAttackTable(c, table.get())) return false;
            // The declared attack count sits after the cue tables.
            DataCursor peek = *c;
            // The look ahead uses a copy of the cursor, so the real one stays in place for
            // ReadAttackData, which reads the cue tables once more into the same object. If the
            // look ahead fails, `declared` stays 0.
            CueTables* cues = &data->cueTables;
            if (ReadCueTables(cues, &peek)) CopyAndAdvance(&declared, &peek, sizeof declared);
            return ReadAttackData(version, c, data.get());
          },
          why)) {
    return false;
  }
  std::printf("    version %d\n    attack-table rows:", version);
  for (int32_t rows : table->iRowCount) std::printf(" %d", rows);
  std::printf("\n");
  PrintCueTables(data->cueTables);
  std::printf("    attacks: %d", data->iAttackCount);
  // Shown only if the reader kept a different number of attacks than the data announces.
  if (declared != data->iAttackCount) std::printf(" (declared %d)", declared);
  std::printf("\n");
  for (int32_t a = 0; a < data->iAttackCount; ++a) {
    std::printf("    attack %2d arrays:", a);
    for (const CountedRef& array : data->records[a].arrays) std::printf(" %d", array.count);
    std::printf("\n");
  }
  return true;
}

bool AiInfo(const uint8_t* entry, int32_t size, std::string* why) {
  auto record = std::make_unique<AiRecord>();
  int32_t version = 0;
  if (!ReadVersioned(
          entry, size, &version, [&](DataCursor* c) { return ReadAiRecord(version, c, record.get()); },
          why)) {
    return false;
  }
  // The reader accepts other versions without reading them. That is not counted as a refusal, so
  // the line says why there are no entries.
  if (version != 101) {
    std::printf("    version %d: not read (the record stays empty)\n", version);
  } else {
    std::printf("    version %d\n    entries: %d\n", version, record->iEntryCount);
  }
  return true;
}

int32_t DeclaredAt(const uint8_t* entry, int32_t size, int32_t at) {
  // Reads a count as the data states it, before a reader limits it, so that it can be shown next
  // to the number kept. An entry too short for it gives 0.
  return size >= at + 4 ? static_cast<int32_t>(ReadLe32(entry + at)) : 0;
}

bool ParamInfo(CCharacter* c, const uint8_t* entry, int32_t size) {
  // The game's loader is called with a short entry as well, and the size is looked at afterwards
  // to explain the result. This kind of entry is not refused, so the function returns true.
  c->LoadParamEntries(entry, size);
  if (size < 16) {
    std::printf("    shorter than its 16-byte head: no parameter block\n");
    return true;
  }
  int32_t high = 0, low = 0;
  // The first argument receives the highest level and the second the lowest, while the line below
  // prints them from low to high. The range is left out if the block has no levels.
  c->GetLevelRange(&high, &low);
  std::printf("    character number %d\n    levels: %d (declared %d)", c->GetCharaId(), c->iParamHead[1],
              DeclaredAt(entry, size, 4));
  if (c->iParamHead[1] > 0) std::printf(", %d to %d", low, high);
  std::printf("\n");
  return true;
}

bool ScaleInfo(CCharacter* c, const uint8_t* entry, int32_t size) {
  // The loader sees the entry whatever its size. Below the 20 bytes of the head there are no
  // values worth showing.
  c->SetPartScales(entry, size);
  if (size < 20) {
    std::printf("    shorter than its 20-byte head: no part scales\n");
    return true;
  }
  std::printf("    items: %d (declared %d), class %d, marker kind %d, gauge height %g\n", c->iPartScaleCount,
              DeclaredAt(entry, size, 4), c->iScaleClass, c->iMarkerKind, c->fGaugeHeight);
  for (int32_t i = 0; i < c->iPartScaleCount; ++i) {
    PartScaleItem item;
    // Each item is copied out before use, since the character keeps the items as untyped data in
    // the entry.
    std::memcpy(&item, static_cast<const uint8_t*>(c->pPartScales) + i * sizeof item, sizeof item);
    std::printf("    item %d: bone 0x%08X, key 0x%08X, scale %g %g %g\n", i, item.uBoneKey, item.uKey,
                item.fScale[0], item.fScale[1], item.fScale[2]);
  }
  return true;
}

bool DemoInfo(CCharacter* c, const uint8_t* entry, int32_t size) {
  c->SetLinkRules(entry, size);
  std::printf("    rules: %d (declared %d), link slots filled: %d\n", c->iLinkRuleCount,
              DeclaredAt(entry, size, 0), c->iLinkSlotCount);
  for (int s = 0; s < kLinkSlots; ++s) {
    // A slot with the value 0 is regarded as empty and is not listed.
    if (c->linkSlots[s].iValue != 0) {
      std::printf("    slot %d: value %d, parameter %d\n", s, c->linkSlots[s].iValue, c->linkSlots[s].iParam);
    }
  }
  return true;
}

bool FacialInfo(const uint8_t* entry, int32_t size, std::string* why) {
  auto facial = std::make_unique<FacialController>();
  // Without the head's textures every frame beyond 0 reads as 0: show the
  // numbers as the data holds them by allowing the widest texture object.
  CTexture widest;
  widest.AllocSlots("head", 128);
  if (!facial->Load(entry, static_cast<size_t>(size), &widest)) {
    *why = "counts outside 0..32, cut short, or an entry naming a pattern not loaded";
    return false;
  }
  // The counts are taken from the entry itself. They can serve as loop bounds because Load has
  // refused anything outside 0 to 32 by now.
  const int32_t eyes = DeclaredAt(entry, size, 0), mouths = DeclaredAt(entry, size, 4);
  std::printf("    eye patterns: %d, mouth patterns: %d, entries: %d\n", eyes, mouths, facial->entryCount);
  // The eye and mouth patterns have the same form and share this printer. It shows the whole
  // frames array, not just the first frameCount values.
  auto patterns = [](const char* what, const FacialPattern* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      std::printf("    %s %d: %d frames:", what, i, table[i].frameCount);
      for (int8_t f : table[i].frames) std::printf(" %d", f);
      std::printf("\n");
    }
  };
  patterns("eye", facial->eyePatterns, eyes);
  patterns("mouth", facial->mouthPatterns, mouths);
  std::printf("    entry ids:");
  for (int32_t i = 0; i < facial->entryCount; ++i) std::printf(" %d", facial->entries[i].id);
  std::printf("\n");
  return true;
}

// The costume break table; the texture indices are checked against the
// body's textures only when a character loads.
bool BreakInfo(const uint8_t* entry, int32_t size, std::string* why) {
  std::printf("    stages: %d, effect texture %d\n", DeclaredAt(entry, size, 0), DeclaredAt(entry, size, 4));
  // How many whole stage entries fit behind the head. The number shown is the smallest of this,
  // the declared count and the game's maximum, so a table that is refused later can still be
  // listed without reading past its end.
  const int32_t room = size > kBreakHeadBytes ? (size - kBreakHeadBytes) / kBreakStageEntryBytes : 0;
  const int32_t shown = std::clamp(DeclaredAt(entry, size, 0), 0, std::min(room, kBreakStages));
  for (int32_t s = 0; s < shown; ++s) {
    const uint8_t* stage = entry + kBreakHeadBytes + s * kBreakStageEntryBytes;
    // A stage entry has its mesh count at byte 0 with the meshes behind it, and its texture count
    // at byte 8 with the textures from 9 on. The counts are printed as stored, the lists no
    // further than kBreakListMax.
    std::printf("    stage %d: %d meshes:", s, stage[0]);
    for (int i = 0; i < std::min<int>(stage[0], kBreakListMax); ++i) std::printf(" %d", stage[1 + i]);
    std::printf(", %d textures:", stage[8]);
    for (int i = 0; i < std::min<int>(stage[8], kBreakListMax); ++i) std::printf(" %d", stage[9 + i]);
    std::printf("\n");
  }
  // The largest possible texture limit is passed, as there is no body here to compare the indices
  // with. What is checked is therefore the table itself.
  const char* fault = BreakTableError(entry, size, 0, INT32_MAX);
  // A fault counts as a refusal only from two declared stages on. With fewer the table is simply
  // not used, which is printed as a remark and leaves the status alone.
  if (fault != nullptr && DeclaredAt(entry, size, 0) >= 2) {
    *why = fault;
    return false;
  }
  if (fault != nullptr) std::printf("    not used: %s\n", fault);
  return true;
}

bool PartInfo(const uint8_t* entry, int32_t size) {
  std::printf("    records: %d (declared %d)\n", CountPartRecords(entry, size), DeclaredAt(entry, size, 0));
  return true;
}

// The weapon records as the character's own table keeps them (at most
// four, angles in radians).
bool WeaponInfo(CCharacter* c, const uint8_t* entry, int32_t size) {
  int32_t counts[CCharacter::kPartSlots] = {};
  // Returns how many records the character kept, which can be fewer than declared. The counts per
  // part slot are demanded by the call but not shown.
  const int taken = c->SetExtraParts(entry, size, counts);
  std::printf("    records: %d (declared %d)\n", taken, DeclaredAt(entry, size, 0));
  for (int i = 0; i < taken; ++i) {
    const PartRecord& r = c->partTable.records[i];
    std::printf("    record %d: part slot %d, model 0x%08X, bone 0x%08X, part key 0x%08X\n", i, r.iPartSlot,
                r.uModelKey, r.uBoneKey, r.uPartKey);
    // The second bit of the flags decides whether the part is shown.
    std::printf("      offset %g %g %g, rotation %g %g %g, scale %g %g %g, %s\n", r.fOffset[0], r.fOffset[1],
                r.fOffset[2], r.fRotation[0], r.fRotation[1], r.fRotation[2], r.fScale[0], r.fScale[1],
                r.fScale[2], (r.uFlags & 2u) != 0 ? "shown" : "hidden");
  }
  return true;
}

int CharaInfoFile(const std::string& path, std::vector<std::string>* faults) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) {
    // A file that does not load is reported here at once and also put into the list of faults, so
    // CharaInfo goes on with the next file and still ends with status 1.
    std::fprintf(stderr, "assettool: %s\n", error.c_str());
    faults->push_back(path);
    return 0;
  }
  std::printf("%s:\n", path.c_str());
  enum Kind { kAnime, kAttack, kAi, kParam, kScale, kDemo, kFacial, kPart, kWeapon, kBreak };
  // Several names share a reader: "COMMON_ATK" is read like "ATTACK", and both accessory tables go
  // through the part reader. A new kind of entry needs a line here and a case in the switch below.
  static constexpr std::pair<const char*, Kind> kEntries[] = {
      {"ANIME", kAnime},       {"ATTACK", kAttack},       {"COMMON_ATK", kAttack}, {"AI", kAi},
      {"CHARA_PARAM", kParam}, {"CHARA_SCALE", kScale},   {"DEMO_PARAM", kDemo},   {"CHARA_ACC", kPart},
      {"COS_ACC", kPart},      {"WEAPON_PARAM", kWeapon}, {"FACIAL", kFacial},     {"BREAK", kBreak},
  };
  int found = 0;
  for (const auto& [name, kind] : kEntries) {
    // Counts up until the package has no further entry of this name, so the numbers are expected
    // without gaps.
    for (int32_t n = 0;; ++n) {
      int32_t size = 0;
      const uint8_t* entry = GetCatData(cat.slot(), name, n, &size);
      if (entry == nullptr) break;
      ++found;
      std::printf("  \"%s\" %d: %d bytes\n", name, n, size);
      // A fresh character per entry, as a package load starts from a reset.
      auto character = std::make_unique<CCharacter>();
      std::string why;
      bool taken = true;
      switch (kind) {
        case kAnime:
          taken = AnimeInfo(entry, size, &why);
          break;
        case kAttack:
          taken = AttackInfo(entry, size, &why);
          break;
        case kAi:
          taken = AiInfo(entry, size, &why);
          break;
        case kParam:
          taken = ParamInfo(character.get(), entry, size);
          break;
        case kScale:
          taken = ScaleInfo(character.get(), entry, size);
          break;
        case kDemo:
          taken = DemoInfo(character.get(), entry, size);
          break;
        case kFacial:
          taken = FacialInfo(entry, size, &why);
          break;
        case kPart:
          taken = PartInfo(entry, size);
          break;
        case kWeapon:
          taken = WeaponInfo(character.get(), entry, size);
          break;
        case kBreak:
          taken = BreakInfo(entry, size, &why);
          break;
      }
      // `why` is filled by the readers that can refuse. The remaining cases return true, so no
      // empty reason is printed for them.
      if (!taken) {
        std::printf("    refused: %s\n", why.c_str());
        faults->push_back(path + ": \"" + name + "\" " + std::to_string(n) + ": " + why);
      }
    }
  }
  if (found == 0) std::printf("  no character entries\n");
  return found;
}

int CharaInfo(const std::vector<std::string>& paths) {
  std::vector<std::string> faults;
  int found = 0;
  // The files are handled one after the other, each with a loader of its own, and a bad one does
  // not stop the rest.
  for (const std::string& path : paths) found += CharaInfoFile(path, &faults);
  for (const std::string& fault : faults)
    std::fprintf(stderr, "assettool: the game refuses %s\n", fault.c_str());
  // Faults come before the test for an empty result, so that a file that could not be loaded is
  // not also reported as having no entries.
  if (!faults.empty()) return 1;
  if (found == 0) return Fail("no character entry in the files given");
  return 0;
}

// ------------------------------------------------------------- chara load

const char kCharaLoadUsage[] =
    "usage: assettool chara load LABEL=FILE...\n"
    "Binds each FILE, a cat file, to its LABEL (\"MODEL\", \"MOTION_0\", \"COS\"\n"
    "or \"WEAPON_0\") as the character store does, builds its models, motions\n"
    "and textures on the null device, and loads the character as the game\n"
    "does into a work area of a playable character's size (470016 bytes).\n"
    "Prints the bytes each model part used against its budget, the records\n"
    "read and the break stages. Exit status 1 when a file does not load or\n"
    "the character does not, with the reason.\n";

constexpr const char* kCharaPartNames[CCharacter::kPartSlots] = {
    "hair",   "head",      "body",      "upper body", "lower body", "weapon",
    "weapon", "accessory", "accessory", "accessory",  "accessory",  "gauge bar"};

// 32 MiB, or 33554432 bytes. CharaLoad reserves this much for each of three kinds of memory.
constexpr int32_t kCharaLoadAreaBytes = 32 << 20;

// The graphics device on the null adapter, the memory-map pools and the
// renderer's cat object builders, for loading models without a window.
bool StartNullRenderer() {
  // Static because the graphics code is given its address and goes on using it after this function
  // has returned.
  static qv::gfx::NullAdapter adapter;
  SetGfxAdapter(&adapter);
  SetScreenSize(64, 36);
  SetDefaultShaderParams();
  // The device comes after the adapter and the screen size and before the memory map. The hooks
  // are set last, and without them BuildCatObjects would not have the renderer's builders.
  if (!CreateD3DDevice(64, 36) || !SetupMemoryMap()) return false;
  SetCatObjectHooks(RendererCatObjectHooks());
  return true;
}

int CharaLoad(const std::vector<std::string>& args) {
  static constexpr const char* kLabels[] = {"MODEL", "MOTION_0", "COS", "WEAPON_0"};
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& a : args) {
    // Splits at the first equals sign, so a path may contain further ones: "MODEL=a=b.cat" is the
    // label MODEL with the file "a=b.cat". An argument without the sign gets an empty label, which
    // the test below refuses.
    const size_t eq = a.find('=');
    const std::string label = eq == std::string::npos ? "" : a.substr(0, eq);
    if (std::none_of(std::begin(kLabels), std::end(kLabels), [&](const char* l) { return label == l; })) {
      return Fail("'" + a + "' names no label: give MODEL=, MOTION_0=, COS= or WEAPON_0= before each file");
    }
    // A label holds one file: a second would take another slot and be lost.
    if (std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.first == label; })) {
      return Fail("'" + a + "' gives the label " + label + " a second time: each label takes one file");
    }
    files.emplace_back(label, a.substr(eq + 1));
  }
  // Four slots, one for each label that can be given. This also sets up the memory manager on
  // which the reservations below are made.
  LoadedCat loaded(4);
  if (!StartNullRenderer()) return Fail("cannot start the null renderer");
  // Room for the four labels' files in the loader's area.
  for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
    // Has to happen before the first Load, which looks the area up by this name to place a file's
    // tables and groups in it.
    GetGameMem()->ReserveArea("ASSETTOOL_MEM", kind, kCharaLoadAreaBytes, 16);
  }
  for (const auto& [label, path] : files) {
    std::string error;
    if (!loaded.Load(path, &error, label.c_str())) return Fail(error);
    // Done right after each load because slot() gives just the latest one. The cast is needed
    // since the builders write their objects into the slot, while slot() hands it out as
    // read-only.
    BuildCatObjects(const_cast<CatAssetInfo*>(loaded.slot()));
  }
  CCatAsset& cat = loaded.cat();
  std::vector<uint8_t> buffer(static_cast<size_t>(GetPlayableCharacterMemorySize()));
  auto character = std::make_unique<CPlayableCharacter>();
  // The order of these calls matters: the reset comes first, as it would otherwise wipe the
  // pointer to the cat, and both loading steps need that pointer.
  character->Reset();
  character->pCatAsset = &cat;
  character->LoadCharacterModelParts();
  CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
  // The result is kept and judged at the very end. The figures below are printed even when the
  // load fails, so they show how far it came.
  const bool ok = character->LoadResources(1, 1, nullptr, &work, nullptr);
  std::printf("work area: %d of %d bytes\n", work.used, work.size);
  for (int e = 0; e < CCharacter::kPartSlots; ++e) {
    const int variants = character->GetVariantCount(e);
    // A part's bytes are the total over its variants, while the budget holds for one variant. They
    // have to be compared with the number of variants in mind.
    std::printf("  part %2d %-10s %2d variants: %6d bytes, budget %d per variant\n", e, kCharaPartNames[e],
                variants, work.partBytes[e], *GetCharacterPartBudget(e));
  }
  std::printf("records:");
  for (const char* name : {"ANIME", "ATTACK", "AI", "CHARA_PARAM"}) {
    // "read" means that the entry exists under the label where the character looks for it.
    // CHARA_PARAM may come from MOTION_0 or from MODEL, so it is looked for in both.
    const bool present = cat.GetDataEntryByLabel("MOTION_0", name, 0, nullptr) != nullptr ||
                         (std::strcmp(name, "CHARA_PARAM") == 0 &&
                          cat.GetDataEntryByLabel("MODEL", name, 0, nullptr) != nullptr);
    std::printf(" %s %s,", name, present ? "read" : "absent");
  }
  for (const char* name : {"CHARA_SCALE", "DEMO_PARAM", "FACIAL"}) {
    std::printf(" %s %s%s", name,
                cat.GetDataEntryByLabel("MODEL", name, 0, nullptr) != nullptr ? "read" : "absent",
                std::strcmp(name, "FACIAL") == 0 ? "\n" : ",");
  }
  std::printf("accessories: %d character, %d costume; weapons: %d\n", character->iCharaAccCount,
              character->iCosAccCount, character->GetPartCount());
  const int stages = character->BreakStageCount();
  std::printf("break stages: %d\n", stages);
  for (int s = 0; s < stages; ++s) {
    std::printf("  stage %d: %d textures\n", s, character->breakTextures[s].GetCount());
  }
  // The character lets go of its resources and is destroyed before the slots that it used are
  // released. The destructor of `loaded` then takes down the memory below them.
  character->Release();
  character.reset();
  cat.ReleaseSlots();
  if (!ok) return Fail(std::string("the character does not load: ") + work.error);
  return 0;
}

int Chara(int argc, char** argv) {
  const std::string sub = argc > 2 ? argv[2] : "";
  if (sub == "load") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kCharaLoadUsage, stdout), 0;
    if (argc < 4) return Usage(kCharaLoadUsage);
    return CharaLoad(std::vector<std::string>(argv + 3, argv + argc));
  }
  if (sub == "info") {
    if (WantsHelp(argc, argv, 3)) return std::fputs(kCharaInfoUsage, stdout), 0;
    if (argc < 4) return Usage(kCharaInfoUsage);
    return CharaInfo(std::vector<std::string>(argv + 3, argv + argc));
  }
  // Whatever is neither "load" nor "info" ends here, help and unknown words included.
  return FileCommand(argc, argv, "tables", kCharaTablesUsage, &CharaTables);
}

// Content packs' information files.
int DlcInfo(const std::string& path) {
  InputFile file;
  std::string error;
  if (!file.Open(path, kFileDbReadBufferBytes, "the game's read buffer takes", &error)) return Fail(error);
  std::vector<uint8_t> bytes(file.size());
  if (!file.ReadAt(bytes.data(), bytes.size(), 0, &error)) return Fail(error);
  ContentPackInfo info{};
  // `info` refers to the bytes of the file without copying them, which is why the calls below need
  // no other source. The vector has to stay alive and unchanged as long as `info` is used.
  if (const char* why = ReadContentPackInfo(bytes.data(), bytes.size(), &info)) {
    return Fail("'" + path + "' is not a pack information file the game reads: " + why);
  }
  std::printf("flag records: %u of %u bytes\npack records: %u of %u bytes\n", info.flag_count, info.flag_size,
              info.pack_count, info.pack_size);
  // One buffer serves for each name and text. It is printed before the next call fills it again.
  char text[kContentPackTextBytes];
  for (uint32_t i = 0; i < info.flag_count; ++i) {
    ContentPackFlagName(info, i, text, sizeof text);
    std::printf("flag %u: %s\n", i, Readable(text, std::strlen(text)).c_str());
  }
  for (uint32_t i = 0; i < info.pack_count; ++i) {
    ContentPackRecordText(info, i, text, sizeof text);
    std::printf("notice %u: %s\n", i, Readable(text, std::strlen(text)).c_str());
  }
  return 0;
}

// ------------------------------------------------------------------ effect

const char kEffectTreeUsage[] =
    "usage: assettool effect tree FILE\n"
    "Checks FILE, effect data, as the effect runtime does before relocating\n"
    "it, relocates it and prints its header (version, name width, duration,\n"
    "unit scale, pre-roll, the sorted flag), its texture, model, third and\n"
    "effect-data name tables, and one line per record in pre-order, indented\n"
    "by depth: type code, kind, name, size and child count. Fails, with the\n"
    "check's reason, on data the runtime refuses.\n";

const char kEffectModelUsage[] =
    "usage: assettool effect model FILE\n"
    "Checks FILE, an effect model resource, against its size as the effect\n"
    "runtime does and prints every part: vertex and index counts, stride,\n"
    "index size, names and colour. Fails, with the check's reason, on a\n"
    "resource the runtime refuses.\n";

// An effect-data name as text: 16-bit units outside ASCII as \uXXXX.
std::string EffectName(const void* name, int width) {
  if (name == nullptr) return "(none)";
  std::string text;
  const uint8_t* p = static_cast<const uint8_t*>(name);
  for (;; p += width) {
    uint32_t unit = p[0];
    if (width == 2) unit |= uint32_t{p[1]} << 8;
    if (unit == 0) break;
    if (unit >= 0x20 && unit < 0x7F) {
      text += static_cast<char>(unit);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, width == 2 ? "\\u%04x" : "\\x%02x", unit);
      text += hex;
    }
  }
  return text;
}

int EffectTree(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadFile(path, kMaxBlockBytes, "of the game's memory that holds effect data", &data, &error)) {
    return Fail(error);
  }
  // An empty file is passed on as a null pointer with size 0, so that the check refuses it and
  // nothing reads from an empty vector.
  uint8_t* block = data.empty() ? nullptr : data.data();
  if (const char* why = FxDataCheck(block, data.size())) {
    return Fail("'" + path + "' is not effect data the runtime reads: " + why);
  }
  // Rewrites the block in place, so it must run once and only after the check. The getters below
  // work on the relocated form.
  FxRelocateData(block, data.size());
  const int width = FxDataCharWidth(block);
  std::printf("effect data %s: %zu bytes\n", path.c_str(), data.size());
  std::printf("version 0x%08x, %d-bit names\n", kFxDataVersion, width * 8);
  std::printf("duration %u s, unit scale %g, pre-roll %d%s, sorted %d\n", FxDataDurationSeconds(block),
              FxDataUnitScale(block), FxDataPrerollCount(block),
              FxDataPrerollBySteps(block) ? " by steps" : "", FxDataSorted(block) ? 1 : 0);
  // The four name tables differ only in their getters, so one loop prints them through these pairs
  // of functions.
  const struct {
    const char* what;
    uint32_t (*count)(const void*);
    const void* (*name)(const void*, int32_t);
  } kTables[] = {{"textures", FxDataTextureCount, FxDataTextureName},
                 {"models", FxDataModelCount, FxDataModelName},
                 {"third", FxDataThirdCount, FxDataThirdName},
                 {"effects", FxDataEffectCount, FxDataEffectName}};
  for (const auto& t : kTables) {
    const uint32_t n = t.count(block);
    std::printf("%s %u", t.what, n);
    for (uint32_t i = 0; i < n; ++i) {
      std::printf("%s%s", i == 0 ? ": " : ", ",
                  EffectName(t.name(block, static_cast<int32_t>(i)), width).c_str());
    }
    std::printf("\n");
  }
  // Pre-order with an explicit stack: the check bounds the depth.
  struct Open {
    const uint8_t* record;
    uint32_t next;
  };
  std::vector<Open> stack = {{FxDataRoot(block), 0}};
  while (!stack.empty()) {
    Open& o = stack.back();
    // An index of 0 means that the record is met for the first time, and it is printed then. When
    // the walk returns to it after a child, the index is at least 1, so it is not printed again.
    // The depth of the stack gives the indentation, two blanks per level.
    if (o.next == 0) {
      std::printf("%*stype %u %s '%s' size %u children %u\n", static_cast<int>(2 * (stack.size() - 1)), "",
                  FxNodeTypeOf(o.record), FxNodeKindName(FxNodeTypeOf(o.record)),
                  EffectName(FxNodeName(o.record), width).c_str(), FxNodeSize(o.record),
                  FxNodeChildCount(o.record));
    }
    // All children have been visited. For a record without children this holds on the first visit,
    // right after it was printed.
    if (o.next == FxNodeChildCount(o.record)) {
      stack.pop_back();
      continue;
    }
    // The index is raised before the push, because push_back may move the stack's storage and
    // leave the reference `o` pointing at nothing.
    const uint8_t* child = FxNodeChild(o.record, static_cast<int32_t>(o.next++));
    stack.push_back({child, 0});
  }
  return 0;
}

int EffectModel(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadFile(path, kMaxBlockBytes, "of the game's memory that holds a model resource", &data, &error)) {
    return Fail(error);
  }
  // As in EffectTree, an empty file becomes a null pointer for the check to refuse.
  const uint8_t* model = data.empty() ? nullptr : data.data();
  if (const char* why = FxModelCheckSize(model, data.size())) {
    return Fail("'" + path + "' is not a model resource the runtime reads: " + why);
  }
  const int32_t parts = FxModelPartCount(model);
  std::printf("model resource %s: %zu bytes, %d parts\n", path.c_str(), data.size(), parts);
  for (int32_t i = 0; i < parts; ++i) {
    float c[4];
    FxModelPartColor(c, model, i);
    const char* first = FxModelPartName(model, i, 0);
    const char* second = FxModelPartName(model, i, 1);
    // The strings made by Readable live until the end of this whole call, so their c_str()
    // pointers are valid while printf runs. A missing name prints as an empty one.
    std::printf(
        "part %d: vertices %u, stride %u, indices %u (%d-bit), names '%s' '%s', colour (%g %g %g %g)\n", i,
        FxModelPartVertexCount(model, i), FxModelPartStride(model, i), FxModelPartIndexCount(model, i),
        FxModelIndexSize(model, i) * 8, first != nullptr ? Readable(first, std::strlen(first)).c_str() : "",
        second != nullptr ? Readable(second, std::strlen(second)).c_str() : "", c[0], c[1], c[2], c[3]);
  }
  return 0;
}

int LogoSteps(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  int32_t size = 0;
  const uint8_t* entry = GetCatData(cat.slot(), "STEP", 0, &size);
  // A missing entry counts as 0 bytes. The logo's own check then gives the reason, which is the
  // same text for the listing and for the error.
  const size_t bytes = entry != nullptr && size > 0 ? static_cast<size_t>(size) : 0;
  uint32_t n = 0;
  const char* why = nullptr;
  // Besides the verdict it gives the number of steps. ReadLogoStep below is told no size, so the
  // loop has to stay within that number.
  if (!CheckLogoSteps(entry, bytes, &n, &why)) {
    std::printf("%s: %zu bytes: %s\n", path.c_str(), bytes, why);
    return Fail("the logo refuses the \"STEP\" list of '" + path + "': " + why);
  }
  std::printf("%s: %u entries\n", path.c_str(), n);
  for (uint32_t i = 0; i < n; ++i) {
    const LogoStep step = ReadLogoStep(entry, i);
    // Kind 0 is a picture and any other value is shown as a movie. Only the value 1 counts as
    // skippable.
    std::printf("  %u %s id %u %s %g s\n", i, step.kind == 0 ? "picture" : "movie", step.id,
                step.skippable == 1 ? "skippable" : "not skippable", static_cast<double>(step.seconds));
  }
  return 0;
}

// ------------------------------------------------------------- field info

// The cells and polygons of a chunk the store took (its counts and offsets
// are checked then).
void PrintTouchChunk(const uint8_t* chunk) {
  // A chunk holds its columns at byte 8, its rows at 12 and the offset of its cell table at 40.
  // The table has 4 bytes per cell, which give the offset of the cell from the start of the chunk.
  const int32_t columns = static_cast<int32_t>(ReadLe32(chunk + 8));
  const int32_t rows = static_cast<int32_t>(ReadLe32(chunk + 12));
  const uint32_t table = ReadLe32(chunk + 40);
  int64_t polygons = 0;
  for (int64_t cell = 0; cell < int64_t{columns} * rows; ++cell) {
    // Each cell begins with its number of polygons. For cell 5 its offset is read at the table
    // plus 20, and the count at that offset. The cell number is 64 bits wide so that columns times
    // rows cannot overflow.
    polygons += static_cast<int32_t>(ReadLe32(chunk + ReadLe32(chunk + table + 4 * cell)));
  }
  std::printf("%d x %d cells, %lld polygons\n", columns, rows, static_cast<long long>(polygons));
}

int FieldInfo(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  // The store that takes the touch chunks of this field. It must exist before the first AddChunk
  // and is released again at the end.
  if (!GetTouchPolyStore()->Create(64)) return Fail("cannot reserve memory");
  const CatAssetInfo* slot = cat.slot();
  const int models = CountSlotModels(slot, nullptr);
  std::printf("%d model entries\n", models);
  bool refused = false;
  for (int k = 0; k < models; ++k) {
    const char* name = nullptr;
    GetCatEntry(slot, k, kCatModel, nullptr, &name);
    if (name == nullptr) {
      std::printf("model %d: no name: not built\n", k);
      continue;
    }
    // The length is measured only as far as the game's limit, so a very long name is not read
    // through. A name that passes leaves room for its zero in `base`, which has the same size.
    if (strnlen(name, CFieldCtrl::kModelNameBytes) >= static_cast<size_t>(CFieldCtrl::kModelNameBytes)) {
      std::printf("model %d \"%s\": a name of %d characters or more: not built\n", k, name,
                  CFieldCtrl::kModelNameBytes);
      continue;
    }
    char base[CFieldCtrl::kModelNameBytes];
    // Derives the name under which the touch chunks and the ground grid of this model are stored.
    // The loop adds _W, _R and _G to it, and the grid has _I.
    FieldChunkBase(name, base, sizeof base);
    std::printf("model %d \"%s\": group %d, chunk base \"%s\"\n", k, name, FieldDrawGroupOfName(name), base);
    for (const char* kind : {"W", "R", "G"}) {
      const std::string entry = std::string(base) + "_" + kind;
      int32_t size = 0;
      const uint8_t* chunk = GetCatData(slot, entry.c_str(), 0, &size);
      // A model need not have each of the chunks, so a missing one is passed over without a
      // message.
      if (chunk == nullptr) continue;
      std::printf("  \"%s\": %d bytes, ", entry.c_str(), size);
      // A negative result means that the store refused the chunk. The listing goes on with the
      // next one, and just the exit status remembers it.
      if (GetTouchPolyStore()->AddChunk(chunk, static_cast<size_t>(size)) < 0) {
        std::printf("refused (counts, offsets or cells outside the chunk)\n");
        refused = true;
        continue;
      }
      PrintTouchChunk(chunk);
    }
    const std::string entry = std::string(base) + "_I";
    int32_t size = 0;
    const uint8_t* data = GetCatData(slot, entry.c_str(), 0, &size);
    if (data == nullptr) continue;
    std::printf("  \"%s\": %d bytes, ", entry.c_str(), size);
    GroundGrid grid;
    // The grid checks its data while loading. Its layers may be asked for only after that, so a
    // refused one skips to the next model.
    if (!grid.Load(data, static_cast<size_t>(size))) {
      std::printf("refused (header, layers or cells outside the grid)\n");
      refused = true;
      continue;
    }
    std::printf("%u layers\n", grid.GetLayerCount());
    for (uint32_t i = 0; i < grid.GetLayerCount(); ++i) {
      GroundLayerInfo layer{};
      grid.GetLayerInfo(i, &layer);
      std::printf("    layer %u: %u x %u cells from (%g, %g)\n", i, layer.columns, layer.rows,
                  static_cast<double>(layer.origin_x), static_cast<double>(layer.origin_z));
    }
  }
  // The store is emptied while the package is still loaded, since the chunks added to it lie in
  // the package's memory.
  GetTouchPolyStore()->Release();
  return refused ? 1 : 0;
}

// ---------------------------------------------------------------- fx pack

const char kFxPackUsage[] =
    "usage: assettool fx pack FILE\n"
    "Reads FILE, an effect pack, and prints what the effect controller\n"
    "registers of it: the texture names of \"FX_EFF_TEX_ID\" (only the records\n"
    "inside the table, names cut to 31 characters), the \"FX_EFF_MODEL\"\n"
    "entries by their second texts, and the effect entries with id, instance\n"
    "count and pass (1: the screen pass). An entry the controller refuses is\n"
    "printed with its reason and the exit status is 1.\n";

// The second text of raw entry i, as the controller reads it.
bool FxSecondText(const CatAssetInfo* slot, int32_t i, std::string* out) {
  char text[64];
  if (!ReadFx3SecondText(slot, i, text, sizeof text)) return false;
  *out = text;
  return true;
}

int FxPack(const std::string& path) {
  LoadedCat cat;
  std::string error;
  if (!cat.Load(path, &error)) return Fail(error);
  const CatAssetInfo* slot = cat.slot();
  bool refused = false;
  std::printf("effect pack %s\n", path.c_str());

  // The texture object is searched for in each entry type, as the name alone identifies it.
  // Without it the list of texture names is of no use, so both are required.
  bool texture_object = false;
  for (int32_t t = 0; t < kCatEntryTypeCount && !texture_object; ++t)
    texture_object = FindCatEntryIndex(slot, "FX_EFF_TEX", 0, t) >= 0;
  int32_t size = 0;
  const uint8_t* table = GetCatData(slot, "FX_EFF_TEX_ID", 0, &size);
  if (!texture_object || table == nullptr || size < 4) {
    std::printf("textures: none (%s)\n", !texture_object ? "no \"FX_EFF_TEX\"" : "no \"FX_EFF_TEX_ID\"");
  } else {
    // The number that the table states about itself. It is printed next to the number of records
    // actually visited, which is smaller if the stated records run past the table's end.
    int32_t n;
    std::memcpy(&n, table, 4);
    std::string names;
    const int32_t visited = VisitFx3TextureNames(table, size, [&names](int32_t j, const char* name) {
      // Collects the names while the table is visited, with a comma before all but the record with
      // index 0.
      names += (j > 0 ? ", " : "") + std::string(name);
    });
    std::printf("textures %d (table count %d): %s\n", visited, n, names.c_str());
  }

  const int32_t raw = TypeCount(slot, kCatData);
  for (int32_t i = 0; i < raw; ++i) {
    const char* name = EntryName(slot, kCatData, i);
    if (name == nullptr || std::strcmp(name, "FX_EFF_MODEL") != 0) continue;
    std::string text;
    // Models are registered under their second text, so an entry without one, or with an empty
    // one, is refused. The walk goes on to the remaining entries.
    if (!FxSecondText(slot, i, &text) || text.empty()) {
      std::printf("model entry %d: refused: no second text\n", i);
      refused = true;
    } else {
      std::printf("model '%s'\n", text.c_str());
    }
  }

  // The effects are the first T raw entries, counted as the controller
  // counts them.
  const int32_t total = CountFx3EffectEntries(slot);
  for (int32_t m = 0; m < total; ++m) {
    const char* name = EntryName(slot, kCatData, m);
    std::string text;
    Fx3EffectText parsed;
    // If there is no second text, `text` stays empty and the parser is not called. The message
    // then shows an empty text between its quotes.
    if (!FxSecondText(slot, m, &text) ||
        !ParseFx3EffectText(text.c_str(), static_cast<int32_t>(text.size()), &parsed)) {
      std::printf(
          "effect entry %d '%s': refused: second text '%s' is not \"III PP CC\" (id right-aligned, count "
          "1..99)\n",
          m, name != nullptr ? name : "", text.c_str());
      refused = true;
      continue;
    }
    std::printf("effect %d '%s': %d instances, pass %d\n", parsed.id, name != nullptr ? name : "",
                parsed.count, parsed.pass);
  }
  std::printf("effects visited %d of %d raw entries\n", total, raw);
  return refused ? 1 : 0;
}

int Effect(int argc, char** argv) {
  // "model" is handled first. Anything else, including a request for help, goes to the "tree"
  // form.
  if (argc > 2 && std::strcmp(argv[2], "model") == 0) {
    return FileCommand(argc, argv, "model", kEffectModelUsage, &EffectModel);
  }
  return FileCommand(argc, argv, "tree", kEffectTreeUsage, &EffectTree);
}

int Run(int argc, char** argv) {
  // The full argument list is passed on, so in each command the subcommand is argv[2] and the
  // first file argv[3].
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
  if (command == "save") return Save(argc, argv);
  if (command == "scenario") return FileCommand(argc, argv, "dump", kScenarioDumpUsage, &ScenarioDump);
  if (command == "face") return Face(argc, argv);
  if (command == "dlc") return FileCommand(argc, argv, "info", kDlcInfoUsage, &DlcInfo);
  if (command == "chara") return Chara(argc, argv);
  if (command == "script") return Script(argc, argv);
  if (command == "effect") return Effect(argc, argv);
  if (command == "fx") return FileCommand(argc, argv, "pack", kFxPackUsage, &FxPack);
  if (command == "logo") return FileCommand(argc, argv, "steps", kLogoStepsUsage, &LogoSteps);
  if (command == "field") return FileCommand(argc, argv, "info", kFieldInfoUsage, &FieldInfo);
  // Without any command the usage text appears on its own, without a complaint about an unknown
  // one. The status is 1 in both cases.
  if (!command.empty()) std::fprintf(stderr, "assettool: unknown command '%s'\n", command.c_str());
  return Usage(kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  // Output that never reached its reader (a full disk, a closed descriptor) is a
  // failure even when the command itself went well.
  const int flushed = std::fflush(stdout);
  // Saved at once, because the calls after it may change errno.
  const int error = errno;
  // The flush reports a failure of the last bytes, while ferror also remembers an earlier write
  // that went wrong. In that second case errno no longer belongs to the failure, so the message
  // falls back to EIO.
  if (flushed != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "assettool: cannot write the output: %s\n",
                 std::strerror(flushed != 0 ? error : EIO));
    return 1;
  }
  return status;
}
