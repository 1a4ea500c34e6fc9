/*
 * Sets up and tears down the story-scene player and turns script lines into command codes and cell
 * values. After Reset(), LoadPacks() queues three packs, BindPacks() builds the CSV tables and
 * script lists from them, and StartSceneByName() or StartSceneByIndex() picks the scene. The
 * Count, Load and Finish methods take each picture from its seek entry to a built object.
 * ReadLineCode() fills line_text and line_cells, which the cell lookups then match against the
 * bound tables. Release() lets go of the users of the packs and memory areas before the areas
 * themselves.
 */
#include "adv/adv_player.h"

#include <algorithm>
#include <cstring>

#include "assets/csv_table.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "system/memory/game_mem.h"
#include "system/number_text.h"
#include "system/system_settings.h"

namespace {

// Release() gives these areas back by name, so the list has to cover the three that LoadPacks()
// loads into and the one from which BindPacks() takes the script block.
constexpr const char* kScriptAreas[] = {"adv_script", "adv_script_mem", "lipsync_mp", "script_csv"};
constexpr const char* kScriptMemArea = "adv_script_mem";
constexpr const char* kScriptLabel = "ADV_SCRIPT";
constexpr const char* kLipSyncLabel = "LIPSYNC_MP";
constexpr const char* kCsvLabel = "SCRIPT_CSV";
constexpr const char* kScenarioKindNames[kAdvScenarioKinds] = {"MAIN", "IRREGULAR01", "NEWS",  "PAIR",
                                                               "SOLO", "TOSHI",       "TOWER", "BUDOKAI"};
// Must stay the index of NEWS in kScenarioKindNames, since LoadPacks() compares the kind with it.
constexpr int32_t kNewsKind = 2;
// Scenes whose portraits are built without their clips.
constexpr const char* kScenesWithoutClips[] = {"adv306",   "adv306_2", "adv308",  "adv308_2",
                                               "adv308_3", "adv308_4", "adv308_5"};
constexpr int kPackSlots = 3;
constexpr int kCodesOffAtReset[] = {39, 40, 47};
// Codes that run inside a skipped conditional block: the block commands
// themselves and the end of the script.
constexpr int32_t kCodesInSkippedBlock[] = {25, 26, 27, kAdvCodeEnd};
// Tables 16 to 36 belong to characters 0 to 20, one each: character 5 is looked up in table 21.
constexpr int32_t kFirstCharacterTable = 16;
constexpr int32_t kCharacterTables = 21;

void ForgetHandle(CGameSoundCallback* callback) { callback->handle = -1; }

template <class Seek, size_t N>
int32_t CountUsed(const Seek (&seeks)[N]) {
  int32_t n = 0;
  for (const Seek& s : seeks) n += s.used ? 1 : 0;
  return n;
}

}  // namespace

// Overwrites pointers without freeing them, so a player that still owns arrays must go through
// Release() first. It has to run before LoadPacks(), which uses the pack slots made here and the
// mode flags read here.
void AdvPlayer::Reset() {
  // 1.
  start_hold = false;
  mode = 0;
  message_shown = false;
  message_time = 0.0f;
  // 2.
  csv_count = 0;
  csv_tables = nullptr;
  portraits = nullptr;
  portrait_count = 0;
  for (AdvCharacterState& c : characters) c = AdvCharacterState{};
  mobs = nullptr;
  mob_count = 0;
  backgrounds = nullptr;
  background_count = 0;
  background_shown = -1;
  std::fill(std::begin(background_rgba), std::end(background_rgba), 0.0f);
  // 3.
  voice_handle = -1;
  voice_callback_index = 0;
  for (CGameSoundCallback& c : voice_callbacks) ForgetHandle(&c);
  current_voice_callback = &voice_callbacks[0];
  voice_message_id = -1;
  pending_voice = nullptr;
  pending_targets[0] = pending_targets[1] = -1;
  // 4.
  lipsync_names.Clear();
  lipsyncing_count = 0;
  std::fill(std::begin(lipsyncing), std::end(lipsyncing), -1);
  // 5.
  auto_mode = GetAdvAutoFlag();
  skip_mode = GetAdvSkipFlag();
  read_skip_mode = GetAdvReadSkipFlag();
  names_shown = true;
  // 6.
  widgets.Reset();
  widgets.SetOwner(this);
  widgets.SetAutoMode(auto_mode);
  widgets.SetSkipMode(skip_mode);
  widgets.SetReadSkipMode(read_skip_mode);
  widgets.SetNameVisible(names_shown);
  // 7.
  zoom.Init();
  end_fade.Reset();
  // 8.
  fade_at_end = true;
  end_fade_started = false;
  window_hidden = false;
  news_mode = false;
  read_skip_hold = false;
  // 9.
  ResetInterpreter();
  // 10.
  packs.Init();
  packs.MakeBuff(kPackSlots);
  // 11.
  backlog = widgets.GetBackLog();
  script_data = nullptr;
  script_sizes = nullptr;
  script_names = nullptr;
  lipsync_waiting = false;
  // 12. While raised, the scene draws the cross-fade in its own order.
  SetSceneDrawsCrossFade(true);
}

// Detaches the widgets, then releases, deletes and nulls each array. The null pointers and zero
// counts left behind mean that a second call finds no picture to release.
void AdvPlayer::FreePictures() {
  // A following scene keeps its widgets: none may keep drawing images of
  // the pictures freed here.
  widgets.GetBackground().SetPicture(nullptr);
  widgets.GetStillBackground().SetPicture(nullptr);
  widgets.GetCrowd().DropPicture();
  if (backgrounds != nullptr) {
    for (int32_t i = 0; i < background_count; ++i) backgrounds[i].Release();
  }
  delete[] backgrounds;
  backgrounds = nullptr;
  background_count = 0;
  background_shown = -1;
  if (mobs != nullptr) {
    for (int32_t i = 0; i < mob_count; ++i) mobs[i].Release();
  }
  delete[] mobs;
  mobs = nullptr;
  mob_count = 0;
  if (portraits != nullptr) {
    for (int32_t i = 0; i < portrait_count; ++i) portraits[i].Release();
  }
  delete[] portraits;
  portraits = nullptr;
  portrait_count = 0;
}

// Drops the pictures and message state of one scene; scripts, CSV tables and packs stay, so
// another scene can start without loading and binding them again.
void AdvPlayer::ReleaseSceneAssets() {
  mode = 0;
  message_shown = false;
  message_time = 0.0f;
  FreePictures();
}

// The order runs from users to memory: the script's slots may sit in the block lent from
// adv_script_mem and the packs were loaded into the other areas, so the areas are released only
// after the interpreter, packs and widgets have let go.
void AdvPlayer::Release() {
  // 1.
  FadeOutAllSounds(kAdvSoundFadeSteps);
  for (CGameSoundCallback& c : voice_callbacks) ForgetHandle(&c);
  mode = 0;
  // 2.
  FreePictures();
  // 3.
  delete[] script_data;
  script_data = nullptr;
  delete[] script_sizes;
  script_sizes = nullptr;
  delete[] script_names;
  script_names = nullptr;
  script_count = 0;
  if (csv_tables != nullptr) {
    for (int32_t i = 0; i < csv_count; ++i) csv_tables[i].Release();
  }
  delete[] csv_tables;
  csv_tables = nullptr;
  csv_count = 0;
  // Nothing may read the freed tables or lists afterwards.
  std::fill(std::begin(tables), std::end(tables), nullptr);
  pack_scripts = AdvScriptList{};
  // 4.
  ReleaseInterpreter();
  // 5.
  packs.Release();
  end_fade.Disable();
  zoom.Release();
  widgets.Release();
  lipsync_names.Release();
  // 6.
  for (const char* area : kScriptAreas) GetGameMem()->ReleaseArea(area);
  // 7.
  SetSceneDrawsCrossFade(false);
}

// Nulls the bound tables as well, so it must run before BindPacks(); run later, it would leave the
// cell lookups without tables.
void AdvPlayer::ResetInterpreter() {
  script.Reset();
  std::fill(std::begin(tables), std::end(tables), nullptr);
  requests = AdvTickRequests{};
  std::fill(std::begin(command_enabled), std::end(command_enabled), true);
  // Switched off after the fill above, so ReadLineCode() reports lines with these codes as
  // kAdvCodeSkip until the flag is raised again.
  for (int code : kCodesOffAtReset) command_enabled[code] = false;
  last_command = -1;
  for (int32_t i = 0; i < kAdvBlockRecords; ++i) ClearBlock(i);
  block_depth = -1;
  auto reset_slot = [](AdvSoundSlot& s) {
    s.Clear();
    s.handle = -1;
    ForgetHandle(&s.callback);
  };
  for (AdvSoundSlot& s : music) reset_slot(s);
  for (AdvSoundSlot& s : effects) reset_slot(s);
  for (AdvSoundSlot& s : voices) reset_slot(s);
  ClearPortraitSeekTable();
  ClearMobSeekTable();
  ClearBackgroundSeekTable();
  ClearPortraitRequests();
  ClearMobRequests();
  ClearPoseClipQueue();
  ClearExpressionQueue();
  ClearPoseQueue();
  ClearEffectQueue();
  for (AdvScriptLevel& l : levels) l.slot = -1;
  script_list = nullptr;
  current_level = -1;
  StopScreenFade();
  script_fade.Reset();
  wait_counter = -1;
  script_kind = -1;
  read_tracking = false;
  // Not named by the reset but read before the first scene starts.
  script_index = 0;
  read_row = 0;
  line_text[0] = '\0';
  line_cell_count = 0;
  std::fill(std::begin(line_cells), std::end(line_cells), 0);
  scratch[0] = '\0';
  last_message_number = -1;
}

void AdvPlayer::ReleaseInterpreter() {
  script.Clear();
  for (AdvScriptLevel& l : levels) l.slot = -1;
  current_level = -1;
  script_list = nullptr;
  StopScreenFade();
  script_fade.Disable();
  for (AdvSoundSlot& s : music) ForgetHandle(&s.callback);
  for (AdvSoundSlot& s : effects) ForgetHandle(&s.callback);
  for (AdvSoundSlot& s : voices) ForgetHandle(&s.callback);
}

const char* GetScenarioKindName(int32_t kind) {
  if (kind < 0 || kind >= kAdvScenarioKinds) return nullptr;
  return kScenarioKindNames[kind];
}

namespace {

// Queues one pack into its labelled slot; false when the database has no
// file for the names.
bool QueuePack(CCatAsset* packs, const char* label, const char* area, const char* name1, const char* name2,
               const char* name3) {
  const FileNameEntry* file = FindFilePath(name1, name2, name3, nullptr, 0);
  if (file == nullptr) return false;
  RequestCatLoad(file, packs->FindSlot(label), GetGameMem()->FindArea(area), nullptr);
  return true;
}

}  // namespace

// Only queues the packs, so BindPacks() has to wait until they are loaded. A false return can come
// after earlier packs were queued, and scenario_kind is stored only once all three files were
// found.
bool AdvPlayer::LoadPacks(int32_t kind) {
  // 1. A kind outside the table names no script pack.
  const char* kind_name = GetScenarioKindName(kind);
  if (kind_name == nullptr || !QueuePack(&packs, kScriptLabel, "adv_script", "SCENARIO", "SCRIPT", kind_name))
    return false;
  // 2.
  const bool english = GetVoiceLanguage() == 0;
  if (!QueuePack(&packs, kLipSyncLabel, "lipsync_mp", english ? "LIPSYNCen" : "LIPSYNC", "MP", nullptr))
    return false;
  // 3.
  if (!QueuePack(&packs, kCsvLabel, "script_csv", "SCENARIO", "CSV", nullptr)) return false;
  // 4.
  scenario_kind = kind;
  if (kind == kNewsKind) {
    news_mode = true;
    widgets.SetNewsMode(true);
    widgets.SetAutoMode(auto_mode);
    widgets.SetSkipMode(skip_mode);
    widgets.SetReadSkipMode(read_skip_mode);
  }
  // 5.
  return widgets.Load();
}

CatAssetInfo* AdvPlayer::FindScriptPackSlot() { return packs.FindSlot(kScriptLabel); }

// Numbers out of range are ignored, so a stray index cannot write past tables. Only the pointer is
// kept: the table must outlive its binding.
void AdvPlayer::BindCsvTable(int32_t i, CCsvTable* table) {
  if (i >= 0 && i < kAdvBoundTables) tables[i] = table;
}

void AdvPlayer::BindPacks() {
  // 1. A second bind would lose the former tables.
  if (csv_tables != nullptr) {
    for (int32_t i = 0; i < csv_count; ++i) csv_tables[i].Release();
    delete[] csv_tables;
    csv_tables = nullptr;
    csv_count = 0;
  }
  const CatAssetInfo* csv = packs.FindSlot(kCsvLabel);
  const int32_t n = CountCatEntries(csv, kCatText, nullptr);
  if (n > 0) {
    csv_tables = new CCsvTable[n];
    csv_count = n;
    for (int32_t i = 0; i < n; ++i) {
      int32_t size = 0;
      const char* text = reinterpret_cast<const char*>(GetCatEntry(csv, i, kCatText, &size, nullptr));
      // An entry without text stays an unparsed table but keeps its index, because the lookups use
      // fixed table numbers: entry 4 is the one CellToMobRow() searches.
      if (text != nullptr) csv_tables[i].Parse(text, size);
    }
  }
  // 2.
  for (int32_t i = 0; i < std::min(csv_count, kAdvBoundTables); ++i) BindCsvTable(i, &csv_tables[i]);
  // 3. The block holds the ten slots' work areas; without it the script
  // takes memory of its own.
  CGameMem* mem = GetGameMem();
  mem->ReserveMain(kScriptMemArea, kAdvScriptMemBytes, kAdvScriptMemAlignment);
  void* block = mem->AllocInArea(kScriptMemArea, kAdvScriptMemBytes, kMemKindGeneral);
  if (block == nullptr ||
      script.AllocLent(CScript::kSlots, CScript::kSlotBytes, block, kAdvScriptMemBytes) == 0)
    InitScriptBuffer(nullptr);
  // 4.
  delete[] script_data;
  delete[] script_sizes;
  delete[] script_names;
  script_data = nullptr;
  script_sizes = nullptr;
  script_names = nullptr;
  script_count = 0;
  const CatAssetInfo* scripts = FindScriptPackSlot();
  const int32_t m = CountCatEntries(scripts, kCatText, nullptr);
  if (m > 0) {
    script_data = new char*[m];
    script_sizes = new uint32_t[m];
    script_names = new char*[m];
    script_count = m;
    for (int32_t i = 0; i < m; ++i) {
      int32_t size = 0;
      const char* name = nullptr;
      script_data[i] = reinterpret_cast<char*>(GetCatEntry(scripts, i, kCatText, &size, &name));
      // A negative size is raised to 0 before the cast; cast directly, -1 would become 4294967295.
      script_sizes[i] = static_cast<uint32_t>(std::max(size, 0));
      script_names[i] = const_cast<char*>(name);
    }
  }
  pack_scripts = {script_data, script_sizes, script_count, script_names};
  SetScriptList(&pack_scripts, scenario_kind);
  // 5.
  lipsync_names.Release();
  lipsync_names.Load(packs.FindSlot(kLipSyncLabel), true, 0);
  lipsync_table = &lipsync_names;
  // 6.
  widgets.Bind();
  message_time = 0.0f;
}

// The two flags are stored before the jump so that they already hold if the jump acts on them.
// scene_index is copied afterwards, so that it follows the script_index the jump leaves.
int32_t AdvPlayer::StartSceneByName(const char* name, bool fade, bool hold) {
  fade_at_end = fade;
  start_hold = hold;
  JumpToScene(name, true, hold);
  scene_index = script_index;
  return scene_index;
}

void AdvPlayer::StartSceneByIndex(int32_t index, bool fade) {
  fade_at_end = fade;
  // With no scripts nothing starts: the scene ends at its first update.
  const int32_t count = GetScriptCount();
  if (count == 0) return;
  // Wraps past the end: with 12 scripts, index 14 starts script 2. The zero check above also keeps
  // this from dividing by zero.
  scene_index = index % count;
  read_tracking = false;
  SeekScene(scene_index);
}

// Compares whole names, so each variant such as adv308_2 needs its own entry in the list.
bool AdvPlayer::PortraitsUseClips() const {
  for (const char* name : kScenesWithoutClips) {
    if (std::strcmp(scene_name, name) == 0) return false;
  }
  return true;
}

// Allocates over the old pointer, so FreePictures() must have run since the last count.
// LoadPortrait(i) reads seek entry i, so the used entries have to stand at the front of the seek
// table without gaps. The same holds for backgrounds and mobs.
int32_t AdvPlayer::CountPortraits() {
  portrait_count = std::min(CountUsed(portrait_seeks), kAdvMaxPortraits);
  portraits = portrait_count > 0 ? new AdvPortrait[portrait_count] : nullptr;
  return portrait_count;
}

int32_t AdvPlayer::CountBackgrounds() {
  background_count = CountUsed(background_seeks);
  backgrounds = background_count > 0 ? new AdvPicture[background_count] : nullptr;
  return background_count;
}

int32_t AdvPlayer::CountMobs() {
  mob_count = CountUsed(mob_seeks);
  mobs = mob_count > 0 ? new AdvPicture[mob_count] : nullptr;
  return mob_count;
}

// Each portrait loads through the one area "mp_model" and gives it back in
// its build, so the next one can load. A portrait whose file is missing is
// still built: it holds no face and draws nothing.
void AdvPlayer::LoadPortrait(int32_t i) {
  if (i < 0 || i >= portrait_count) return;
  const AdvPortraitSeek& seek = portrait_seeks[i];
  portraits[i].Init();
  portraits[i].SetLoadClips(PortraitsUseClips());
  portraits[i].Load(seek.character, seek.pose, i);
}

// Belongs after LoadPortrait(i) has finished loading. As the portraits share one load area, this
// build also has to come before the next portrait's load.
void AdvPlayer::FinishPortrait(int32_t i) {
  if (i >= 0 && i < portrait_count) portraits[i].Build();
}

void AdvPlayer::LoadBackground(int32_t i) {
  if (i < 0 || i >= background_count || i >= kAdvBackgroundSeeks) return;
  backgrounds[i].Init();
  backgrounds[i].LoadBackground(background_seeks[i].background);
}

void AdvPlayer::FinishBackground(int32_t i) {
  if (i >= 0 && i < background_count) backgrounds[i].BuildTextures();
}

void AdvPlayer::LoadMob(int32_t i) {
  if (i < 0 || i >= mob_count || i >= kAdvMobSeeks) return;
  mobs[i].Init();
  mobs[i].LoadCrowd(mob_seeks[i].picture);
}

void AdvPlayer::FinishMob(int32_t i) {
  if (i >= 0 && i < mob_count) mobs[i].BuildTextures();
}

// --- lines and cells ---

int32_t AdvPlayer::ReadLineCode(int32_t n) {
  const bool level_open = current_level >= 0 && current_level < kAdvScriptLevels;
  if (level_open) levels[current_level].cursor = n;
  const int32_t slot = level_open ? levels[current_level].slot : -1;
  int32_t code = -1;
  if (n < 0) {
    code = -1;
  } else if (n >= script.GetCommandCount(slot)) {
    code = kAdvCodeEnd;
  } else {
    line_cell_count =
        script.GetLineCells(slot, &code, line_text, kAdvMessageBytes, line_cells, kAdvLineCells, n);
    // Codes from 10000 to 19999 fold onto low ones: 10000 becomes 3 and 10036 becomes 39. This
    // comes before the enabled check, so a folded code can be switched off like a plain one.
    if (code >= 20000)
      code = kAdvCodeNoOp;
    else if (code >= 10000)
      code -= 9997;
    if (code >= 0 && code < kAdvCommandCodes && !command_enabled[code]) code = kAdvCodeSkip;
    const bool block_command = std::find(std::begin(kCodesInSkippedBlock), std::end(kCodesInSkippedBlock),
                                         code) != std::end(kCodesInSkippedBlock);
    // Block commands and the end code pass even while skipping; otherwise the commands that close
    // a skipped block would be swallowed with it.
    if (code != kAdvCodeSkip && !block_command && IsInSkippedBlock()) code = kAdvCodeSkip;
  }
  last_command = code;
  return code;
}

// The result points into line_text without a terminator of its own, so use it with its length and
// only until the next line is read. An index without a cell gives length 0. The cell count must
// stay below kAdvLineCells because the entry after the last start is read as the line's end.
const char* AdvPlayer::CellAt(int32_t i, int32_t* length) const {
  *length = 0;
  if (i < 0 || i >= line_cell_count || line_cell_count >= kAdvLineCells) return line_text;
  const int32_t start = line_cells[i];
  // Two bytes lie between cells: with starts 0 and 7 and a line end of 12, cell 0 covers bytes 0
  // to 4 and cell 1 bytes 7 to 11, five each.
  const int32_t end = i + 1 < line_cell_count ? line_cells[i + 1] - 2 : line_cells[line_cell_count];
  *length = std::max(end - start, 0);
  return line_text + start;
}

// No buffer size is passed, so out must have room for the cell and one more byte. A missing cell
// gives an empty string.
void AdvPlayer::GetCellText(int32_t i, char* out, int32_t* length) const {
  int32_t n = 0;
  const char* cell = CellAt(i, &n);
  std::memcpy(out, cell, static_cast<size_t>(n));
  out[n] = '\0';
  if (length != nullptr) *length = n;
}

// A missing or empty cell gives -1, so a command can tell an omitted value from a written zero.
void AdvPlayer::GetCellInt(int32_t i, int32_t* out) const {
  int32_t n = 0;
  const char* cell = CellAt(i, &n);
  *out = n > 0 ? ParseDecimal(cell, n) : -1;
}

// -1 covers an unbound table, a position outside it and a missing or overlong cell; a stored -1
// looks the same to the caller.
int32_t AdvPlayer::LookupCsvInt(int32_t table, int32_t column, int32_t row) const {
  if (table < 0 || table >= kAdvBoundTables || tables[table] == nullptr) return -1;
  const CCsvTable* t = tables[table];
  if (column < 0 || row < 0 || column >= t->GetColumnCount() || row >= t->GetRowCount()) return -1;
  const CsvCell cell = t->GetCell(column, row);
  if (cell.text == nullptr || cell.length >= kAdvScratchBytes) return -1;
  return ParseDecimal(cell.text, cell.length);
}

int32_t AdvPlayer::FindCsvRow(int32_t table, const char* text, int32_t length, int32_t* row,
                              int32_t column) const {
  int32_t found = -1;
  if (table >= 0 && table < kAdvBoundTables && tables[table] != nullptr && column >= 0 &&
      column < tables[table]->GetColumnCount() && length >= 0) {
    int32_t first = -1;
    if (tables[table]->FindRowsByCell(&first, 0, 1, column, text, length) == 1) found = first;
  }
  if (row != nullptr) *row = found;
  return found;
}

int32_t AdvPlayer::CellToRow(int32_t i, int32_t table, int32_t column) {
  int32_t n = 0;
  const char* cell = CellAt(i, &n);
  // The scratch buffer holds 63 bytes and the terminator; a longer cell
  // names no row.
  if (n >= kAdvScratchBytes) {
    scratch[0] = '\0';
    return -1;
  }
  // The scratch buffer is shared, so the next lookup that goes through here overwrites this text.
  std::memcpy(scratch, cell, static_cast<size_t>(n));
  scratch[n] = '\0';
  return FindCsvRow(table, scratch, n, nullptr, column);
}

int32_t AdvPlayer::CellToSpeakerRow(int32_t i) { return CellToRow(i, 1, 0); }
int32_t AdvPlayer::CellToCharacterRow(int32_t i) { return CellToRow(i, 3, 0); }
int32_t AdvPlayer::CellToMobRow(int32_t i) { return CellToRow(i, 4, 0); }
int32_t AdvPlayer::CellToSlotRow(int32_t i) { return CellToRow(i, 12, 0); }
int32_t AdvPlayer::CellToPlacementRow(int32_t i) { return CellToRow(i, 13, 0); }

int32_t AdvPlayer::CellToExpressionRow(int32_t i, int32_t character) {
  if (character < 0 || character >= kCharacterTables) return -1;
  return CellToRow(i, kFirstCharacterTable + character, 0);
}

int32_t AdvPlayer::CellToPoseRow(int32_t i, int32_t character) {
  if (character < 0 || character >= kCharacterTables) return -1;
  return CellToRow(i, kFirstCharacterTable + character, 1);
}

// Column 0 is searched for expressions and column 1 for poses, so the clip columns start at 2:
// character 3 with pose 4 searches table 19, column 6.
int32_t AdvPlayer::CellToClipRow(int32_t i, int32_t character, int32_t pose) {
  if (character < 0 || character >= kCharacterTables || pose < 0) return -1;
  return CellToRow(i, kFirstCharacterTable + character, 2 + pose);
}

// Takes two steps: the cell picks a row by column 0 of table 15, then column 1 of that row gives
// the number. An unknown name gives -1.
int32_t AdvPlayer::CellToEffectNumber(int32_t i) {
  const int32_t row = CellToRow(i, 15, 0);
  return row >= 0 ? LookupCsvInt(15, 1, row) : -1;
}

int32_t AdvPlayer::FindColourRow(const char* text) const {
  if (text == nullptr) return -1;
  return FindCsvRow(11, text, static_cast<int32_t>(std::strlen(text)), nullptr, 0);
}

// Returns 0 for PLAY, 1 for STOP and 2 for VOL, read from cell 1. An unknown or empty cell also
// gives 0 and so counts as PLAY.
int32_t AdvPlayer::GetSoundAction() const {
  static constexpr const char* kActions[] = {"PLAY", "STOP", "VOL"};
  int32_t n = 0;
  const char* cell = CellAt(1, &n);
  for (int32_t a = 0; a < 3; ++a) {
    // The lengths are compared first because the cell has no terminator; comparing only the
    // keyword's bytes would take PLAYER for PLAY.
    if (static_cast<int32_t>(std::strlen(kActions[a])) == n && std::memcmp(cell, kActions[a], n) == 0)
      return a;
  }
  return 0;
}
