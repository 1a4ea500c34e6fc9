#include "adv/adv_player.h"

#include <algorithm>
#include <cstring>

#include "assets/csv_table.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "system/game_mem.h"
#include "system/number_text.h"

namespace {

constexpr const char* kScriptAreas[] = {"adv_script", "adv_script_mem", "lipsync_mp", "script_csv"};
constexpr int kPackSlots = 3;
constexpr float kEndFadeFrames = 30.0f;
constexpr int kCodesOffAtReset[] = {39, 40, 47};
// Codes that run inside a skipped conditional block: the block commands
// themselves and the end of the script.
constexpr int32_t kCodesInSkippedBlock[] = {25, 26, 27, kAdvCodeEnd};
constexpr int32_t kFirstCharacterTable = 16;
constexpr int32_t kCharacterTables = 21;

void ForgetHandle(CGameSoundCallback* callback) { callback->handle = -1; }

template <class Seek, size_t N>
int32_t CountUsed(const Seek (&seeks)[N]) {
  int32_t n = 0;
  for (const Seek& s : seeks) n += s.used ? 1 : 0;
  return n;
}

void StopFading(CGameSoundCallback* callback, int steps) {
  if (callback->handle >= 0) StopCueSlotFade(callback->handle, steps);
}

}  // namespace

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

void AdvPlayer::FreePictures() {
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

void AdvPlayer::ReleaseSceneAssets() {
  mode = 0;
  message_shown = false;
  message_time = 0.0f;
  FreePictures();
}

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

void AdvPlayer::ResetInterpreter() {
  script.Reset();
  std::fill(std::begin(tables), std::end(tables), nullptr);
  message[0] = '\0';
  speaker[0] = '\0';
  voice[0] = '\0';
  message_length = 0;
  message_pending = false;
  message_targets[0] = message_targets[1] = -1;
  std::fill(std::begin(command_enabled), std::end(command_enabled), true);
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
  ClearChapterRequest();
  ClearEndingRequest();
  ClearShakeRequest();
  ClearZoomRequest();
  close_talk = false;
  close_place_name = false;
  close_all = false;
  next_scene = false;
  name_display_request = -1;
  portrait_restore_request = -1;
  blank_request = -1;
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
  background_pending = false;
  place_pending = false;
  banner_pending = false;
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

void AdvPlayer::FadeOutAllSounds(int steps) {
  for (AdvSoundSlot& s : music) StopFading(&s.callback, steps);
  for (AdvSoundSlot& s : effects) StopFading(&s.callback, steps);
  for (AdvSoundSlot& s : voices) StopFading(&s.callback, steps);
  for (CGameSoundCallback& c : voice_callbacks) StopFading(&c, steps);
}

// The packs and the pictures load nothing yet: no script opens, so a
// scene ends on its first update.
bool AdvPlayer::LoadPacks(int32_t kind) {
  scenario_kind = kind;
  script_kind = kind;
  return true;
}

void AdvPlayer::BindPacks() {}

int32_t AdvPlayer::StartSceneByName(const char* name, bool fade, bool hold) {
  (void)name;
  fade_at_end = fade;
  start_hold = hold;
  return scene_index;
}

void AdvPlayer::StartSceneByIndex(int32_t index, bool fade) {
  (void)index;
  fade_at_end = fade;
}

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

void AdvPlayer::LoadPortrait(int32_t i) {
  if (i < 0 || i >= portrait_count) return;
  const AdvPortraitSeek& seek = portrait_seeks[i];
  portraits[i].Init(i, seek.character_id, seek.character, seek.pose);
}

void AdvPlayer::FinishPortrait(int32_t) {}

void AdvPlayer::LoadBackground(int32_t i) {
  if (i >= 0 && i < background_count) backgrounds[i].Init();
}

void AdvPlayer::FinishBackground(int32_t) {}

void AdvPlayer::LoadMob(int32_t i) {
  if (i >= 0 && i < mob_count) mobs[i].Init();
}

void AdvPlayer::FinishMob(int32_t) {}

void AdvPlayer::Tick() {}

int AdvPlayer::Update() {
  int result = kAdvRunning;
  if (next_scene) {
    next_scene = false;
    read_skip_hold = false;
    return kAdvNextScene;
  }
  if (start_hold) {
    start_hold = false;
    read_skip_hold = true;
  }
  if (ending) {
    ending = false;
    FadeOutAllSounds(kAdvSoundFadeSteps);
    return kAdvEndingAsked;
  }
  if (IsScriptEnded()) {
    if (fade_at_end && !end_fade_started) {
      end_fade.FadeOut(kEndFadeFrames, 1.0f);
      FadeOutAllSounds(kAdvSoundFadeSteps);
      end_fade_started = true;
    }
    if (!fade_at_end || end_fade.IsIdle()) result = kAdvScriptEnded;
  }
  end_fade.Update(1.0f);
  return result;
}

void AdvPlayer::Draw() {}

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
    if (code >= 20000)
      code = kAdvCodeNoOp;
    else if (code >= 10000)
      code -= 9997;
    if (code >= 0 && code < kAdvCommandCodes && !command_enabled[code]) code = kAdvCodeSkip;
    const bool block_command = std::find(std::begin(kCodesInSkippedBlock), std::end(kCodesInSkippedBlock),
                                         code) != std::end(kCodesInSkippedBlock);
    if (code != kAdvCodeSkip && !block_command && IsInSkippedBlock()) code = kAdvCodeSkip;
  }
  last_command = code;
  return code;
}

const char* AdvPlayer::CellAt(int32_t i, int32_t* length) const {
  *length = 0;
  if (i < 0 || i >= line_cell_count || line_cell_count >= kAdvLineCells) return line_text;
  const int32_t start = line_cells[i];
  const int32_t end = i + 1 < line_cell_count ? line_cells[i + 1] - 2 : line_cells[line_cell_count];
  *length = std::max(end - start, 0);
  return line_text + start;
}

void AdvPlayer::GetCellText(int32_t i, char* out, int32_t* length) const {
  int32_t n = 0;
  const char* cell = CellAt(i, &n);
  std::memcpy(out, cell, static_cast<size_t>(n));
  out[n] = '\0';
  if (length != nullptr) *length = n;
}

void AdvPlayer::GetCellInt(int32_t i, int32_t* out) const {
  int32_t n = 0;
  const char* cell = CellAt(i, &n);
  *out = n > 0 ? ParseDecimal(cell, n) : -1;
}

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

int32_t AdvPlayer::CellToClipRow(int32_t i, int32_t character, int32_t pose) {
  if (character < 0 || character >= kCharacterTables || pose < 0) return -1;
  return CellToRow(i, kFirstCharacterTable + character, 2 + pose);
}

int32_t AdvPlayer::CellToEffectNumber(int32_t i) {
  const int32_t row = CellToRow(i, 15, 0);
  return row >= 0 ? LookupCsvInt(15, 1, row) : -1;
}

int32_t AdvPlayer::FindColourRow(const char* text) const {
  if (text == nullptr) return -1;
  return FindCsvRow(11, text, static_cast<int32_t>(std::strlen(text)), nullptr, 0);
}

int32_t AdvPlayer::GetSoundAction() const {
  static constexpr const char* kActions[] = {"PLAY", "STOP", "VOL"};
  int32_t n = 0;
  const char* cell = CellAt(1, &n);
  for (int32_t a = 0; a < 3; ++a) {
    if (static_cast<int32_t>(std::strlen(kActions[a])) == n && std::memcmp(cell, kActions[a], n) == 0)
      return a;
  }
  return 0;
}
