#pragma once
// The story-scene player: one record, owned by the scene task's start
// record (adv/adv_scene.h), that holds everything a running scene needs.
// CGameScript is its script-running base: the parsed script, the
// interpreter's registers and the mailboxes and queues through which the
// interpreter hands requests to the player; AdvPlayer adds the packs, the
// scene's pictures and portraits, the widget set, the screen zoom and the
// voice state.
//
// Lifecycle: built before the program's entry and kept to its end. A scene
// task borrows it: Reset at the task's start (raises the story-scene flag
// of graphics/screen_fade.h), ReleaseSceneAssets before each scene's
// pictures load, Release at the task's end (lowers the flag). Outside a
// scene every array is released and every count is 0.
//
// Threads: Update runs in the running-scene task's locked update pass,
// Tick right before it in the same pass, Draw on the display thread under
// the render lock; the lock keeps them apart. The player takes no lock of
// its own.
#include <cstdint>

#include "adv/adv_lipsync.h"
#include "adv/adv_picture.h"
#include "adv/adv_portrait.h"
#include "adv/adv_script.h"
#include "adv/adv_widgets.h"
#include "adv/adv_zoom.h"
#include "assets/cat_asset.h"
#include "graphics/screen_fade.h"
#include "sound/sound_slot.h"

class CCsvTable;

inline constexpr int kAdvSceneNameBytes = 64;
inline constexpr int kAdvMessageBytes = 512;
inline constexpr int kAdvShortNameBytes = 32;
inline constexpr int kAdvBoundTables = 37;
inline constexpr int kAdvCommandCodes = 48;
inline constexpr int kAdvScriptLevels = 10;
inline constexpr int kAdvBlockRecords = 5;
inline constexpr int kAdvLineCells = 8;  // offsets: 7 cells and the end
inline constexpr int kAdvScratchBytes = 64;
// Line codes of ReadLineCode beyond the table's own.
inline constexpr int32_t kAdvCodeNoOp = 45;
inline constexpr int32_t kAdvCodeEnd = 46;
inline constexpr int32_t kAdvCodeSkip = -2;
inline constexpr int kAdvPortraitSeeks = 20;
inline constexpr int kAdvMobSeeks = 20;
inline constexpr int kAdvBackgroundSeeks = 8;
inline constexpr int kAdvQueueEntries = 8;
inline constexpr int kAdvMusicSlots = 2;
inline constexpr int kAdvEffectSlots = 8;
inline constexpr int kAdvVoiceSlots = 2;
inline constexpr int kAdvMaxPortraits = 8;
inline constexpr int kAdvCharacterIds = 21;
inline constexpr int kAdvLipSyncPortraits = 8;
// Fade length, in sound updates, of the scene's sounds at its end.
inline constexpr int kAdvSoundFadeSteps = 30;

// Results of AdvPlayer::Update.
enum AdvUpdateResult : int {
  kAdvRunning = 0,
  kAdvScriptEnded = 2,
  kAdvNextScene = 3,
  kAdvEndingAsked = 5,
};

// One sound request of the script. An empty name is a free slot.
struct AdvSoundSlot {
  CGameSoundCallback callback;
  char name[kAdvShortNameBytes] = {};
  int32_t handle = -1;
  float reserved = 0.0f;
  int32_t fade_frames = 0;  // fade-in on play, fade-out on stop
  int32_t volume = 100;     // percent
  int32_t action = -1;      // 0 play, 1 stop, 2 volume to full
  int32_t count = 0;
  bool pending = false;
};

struct AdvPortraitSeek {
  int32_t index = -1, character = -1, pose = -1, second_key = -1;
  bool used = false;
};
struct AdvMobSeek {
  int32_t index = -1, picture = -1;
  bool used = false;
};
struct AdvBackgroundSeek {
  int32_t index = -1, background = -1;
  bool used = false;
};

// Portrait show (9), hide (10) and move (11).
struct AdvPortraitRequest {
  int32_t character_id = -1, character = -1, pose = -1, slot = -1, kind = 0, reserved = 0, duration = 0,
          code = -1;
  bool used = false;
};
// Mob picture show (15), hide (16) and move (17).
struct AdvMobRequest {
  int32_t picture = -1, slot = -1, reserved = 0, frames = 0, code = -1;
  bool used = false;
};
// The timed portrait queues: pose with clip (12), expression (13), pose
// (14) and effect (30); `value` is the clip, expression or effect number.
struct AdvPoseClipRequest {
  int32_t character_id = -1, character = -1, clip = -1, pose = -1, start = 0;
  bool used = false;
};
struct AdvTimedRequest {
  int32_t character_id = -1, character = -1, value = -1, start = 0;
  bool used = false;
};

// One script level: its CScript slot and the last command line read.
struct AdvScriptLevel {
  int32_t slot = -1;
  int32_t cursor = -1;
};
// One conditional block: its lines are passed over while skipped.
struct AdvBlockRecord {
  bool skip = false;
};

struct AdvCharacterState {
  int32_t pose_key = 0, expression = 0, slot = 0;
  bool shown = false;
};

class CGameScript {
 public:
  CGameScript() = default;
  CGameScript(const CGameScript&) = delete;
  CGameScript& operator=(const CGameScript&) = delete;
  virtual ~CGameScript() = default;

  // 1. Script position: the running script's name; the next-scene command
  // writes the following scene's name here.
  char scene_name[kAdvSceneNameBytes] = {};
  // 2. Parsed scripts.
  CScript script;
  // 3. Interpreter registers.
  int32_t script_index = 0;
  bool read_tracking = false;
  int32_t read_row = 0;
  const void* script_list = nullptr;
  CCsvTable* tables[kAdvBoundTables] = {};
  int32_t script_kind = 0;
  int32_t blank_request = -1;
  int32_t wait_counter = -1;
  // Open levels of the running script; 0 once it has ended (or none
  // started).
  int32_t open_levels = 0;
  // Script levels and conditional blocks; the interpreter moves them.
  AdvScriptLevel levels[kAdvScriptLevels];
  int32_t current_level = -1;
  int32_t block_depth = -1;
  AdvBlockRecord blocks[kAdvBlockRecords];
  // Line state: the current line's argument text and its cells.
  char line_text[kAdvMessageBytes] = {};
  int32_t line_cell_count = 0;
  int32_t line_cells[kAdvLineCells] = {};
  char scratch[kAdvScratchBytes] = {};
  // 4. Message mailbox.
  char message[kAdvMessageBytes] = {};
  int32_t message_length = 0;
  float message_colour[3] = {};
  int32_t message_colour_extra = 0;
  int32_t message_targets[2] = {-1, -1};
  int32_t message_row = -1;
  char speaker[kAdvShortNameBytes] = {};
  char voice[kAdvShortNameBytes] = {};
  int32_t message_number = 0;
  bool message_pending = false;
  // 5.
  bool close_talk = false;
  int32_t last_message_number = -1;
  // 6. Background mailbox.
  int32_t background_row = -1;
  int32_t background_kind = 0;  // 0 image, 1 colour, 2 variant
  float background_colour[3] = {};
  int32_t background_colour_extra = 0;
  bool background_pending = false;
  // 7. Place-name mailbox.
  int32_t place_icon = 0;
  char place_text[kAdvSceneNameBytes] = {};
  bool place_pending = false;
  bool close_place_name = false;
  // 8. Chapter card, live banner, close all.
  bool chapter_pending = false;
  int32_t chapter = 0;  // chapter number minus 1
  bool banner_pending = false;
  int32_t banner_row = -1;
  int32_t banner_code = 0;  // 37 on, 38 off
  bool close_all = false;
  // 9.
  int32_t last_command = -1;
  bool command_enabled[kAdvCommandCodes] = {};
  // 10. Seek tables.
  AdvPortraitSeek portrait_seeks[kAdvPortraitSeeks];
  AdvMobSeek mob_seeks[kAdvMobSeeks];
  AdvBackgroundSeek background_seeks[kAdvBackgroundSeeks];
  // 11. Request queues.
  AdvPortraitRequest portrait_queue[kAdvQueueEntries];
  AdvMobRequest mob_queue[kAdvQueueEntries];
  AdvPoseClipRequest pose_clip_queue[kAdvQueueEntries];
  AdvTimedRequest expression_queue[kAdvQueueEntries];
  AdvTimedRequest pose_queue[kAdvQueueEntries];
  AdvTimedRequest effect_queue[kAdvQueueEntries];
  // 12. Sound request slots.
  AdvSoundSlot music[kAdvMusicSlots];
  AdvSoundSlot effects[kAdvEffectSlots];
  AdvSoundSlot voices[kAdvVoiceSlots];
  // 13.
  bool ending = false;
  bool shake_pending = false;
  int32_t shake_kind = 0;  // 0 vertical, 1 horizontal, 2 random
  int32_t shake_frames = 0;
  bool zoom_pending = false;
  int32_t zoom_code = 0;  // 7 zoom, 8 back
  int32_t zoom_frames = 0;
  float zoom_scale = 1.0f;
  bool next_scene = false;
  int32_t name_display_request = -1;
  int32_t portrait_restore_request = -1;
  // 14. The script's screen fade.
  CFadeInst script_fade;
};

class AdvPlayer : public CGameScript {
 public:
  AdvPlayer() = default;

  // Scene task start: every group back to a scene's start, the reading
  // modes from the running game's flags, the story-scene flag raised.
  void Reset();
  // Before a scene's pictures load: backgrounds, mob pictures and
  // portraits released and their arrays freed.
  void ReleaseSceneAssets();
  // Scene task end: sounds faded out, everything the scene held freed, the
  // named memory areas of the scripts released, the story-scene flag
  // lowered. Safe right after Reset and twice in a row.
  void Release();

  // The interpreter's part of Reset and Release.
  void ResetInterpreter();
  void ReleaseInterpreter();

  // Packs and scene start.
  bool LoadPacks(int32_t kind);
  void BindPacks();
  int32_t StartSceneByName(const char* name, bool fade_at_end, bool start_hold);
  void StartSceneByIndex(int32_t index, bool fade_at_end);
  // Allocate the scene's arrays from the used seek entries (portraits at
  // most 8) and return their sizes.
  int32_t CountPortraits();
  int32_t CountBackgrounds();
  int32_t CountMobs();
  void LoadPortrait(int32_t i);
  void FinishPortrait(int32_t i);
  void LoadBackground(int32_t i);
  void FinishBackground(int32_t i);
  void LoadMob(int32_t i);
  void FinishMob(int32_t i);

  // Per frame.
  void Tick();
  int Update();
  void Draw();

  // Stops the cue of every scene sound (slots and message voice), fading
  // over the steps.
  void FadeOutAllSounds(int steps);
  // No level of the script is open.
  bool IsScriptEnded() const { return open_levels <= 0; }

  // Lines and cells. ReadLineCode moves the current level's cursor to
  // line n and loads its cells: the command code, 45 for codes from 20000
  // (no operation), code - 9997 for 10000..19999, 46 past the end, -1 for
  // n < 0, -2 for a code switched off or a line of a skipped block (but
  // 25, 26, 27 and 46).
  int32_t ReadLineCode(int32_t n);
  // Cell i of the current line, zero terminated, into out (at least
  // kAdvMessageBytes); an absent cell is empty.
  void GetCellText(int32_t i, char* out, int32_t* length) const;
  // Cell i as a decimal number: -1 for an empty cell or another character.
  void GetCellInt(int32_t i, int32_t* out) const;
  // The decimal number in a cell of a bound table; -1 for an absent table
  // or cell, or a cell longer than 63 bytes.
  int32_t LookupCsvInt(int32_t table, int32_t column, int32_t row) const;
  // The first row of a bound table whose cell in the column equals the
  // bytes; -1 (also in *row) when none, the table is absent or the column
  // lies outside it.
  int32_t FindCsvRow(int32_t table, const char* text, int32_t length, int32_t* row, int32_t column) const;
  // Cell i of the current line looked up in a bound table's column (the
  // cell copied into the scratch buffer first; a cell of 64 bytes or more
  // finds no row).
  int32_t CellToSpeakerRow(int32_t i);
  int32_t CellToCharacterRow(int32_t i);
  int32_t CellToMobRow(int32_t i);
  int32_t CellToSlotRow(int32_t i);
  int32_t CellToPlacementRow(int32_t i);
  int32_t CellToExpressionRow(int32_t i, int32_t character);
  int32_t CellToPoseRow(int32_t i, int32_t character);
  int32_t CellToClipRow(int32_t i, int32_t character, int32_t pose);
  // Column 1 of the portrait-effect row named by cell i; -1 when none.
  int32_t CellToEffectNumber(int32_t i);
  int32_t FindColourRow(const char* text) const;
  // Cell 1 as 0 "PLAY", 1 "STOP", 2 "VOL"; anything else 0.
  int32_t GetSoundAction() const;

  // Own fields.
  bool fade_at_end = true;
  bool end_fade_started = false;
  bool names_shown = true;
  bool auto_mode = false;
  bool skip_mode = false;
  bool read_skip_mode = false;
  bool window_hidden = false;
  bool news_mode = false;
  CCatAsset packs;  // "ADV_SCRIPT", "LIPSYNC_MP", "SCRIPT_CSV"
  char** script_data = nullptr;
  uint32_t* script_sizes = nullptr;
  int32_t script_count = 0;
  char** script_names = nullptr;
  CCsvTable* csv_tables = nullptr;
  int32_t csv_count = 0;
  int32_t scenario_kind = 0;
  int32_t scene_index = 0;
  int32_t shown_message = 0;
  int32_t voice_handle = -1;
  int32_t voice_callback_index = 0;
  CGameSoundCallback voice_callbacks[2];
  CGameSoundCallback* current_voice_callback = &voice_callbacks[0];
  int32_t voice_message_id = -1;
  const char* pending_voice = nullptr;
  int32_t pending_targets[2] = {-1, -1};
  CLipSyncTable lipsync_names;
  CLipSyncTable* lipsync_table = &lipsync_names;
  int32_t lipsyncing_count = 0;
  int32_t lipsyncing[kAdvLipSyncPortraits] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t portrait_count = 0;
  AdvPortrait* portraits = nullptr;
  AdvCharacterState characters[kAdvCharacterIds];
  int32_t mob_count = 0;
  AdvPicture* mobs = nullptr;
  int32_t background_shown = -1;
  int32_t background_count = 0;
  float background_rgba[4] = {};
  AdvPicture* backgrounds = nullptr;
  AdvWidgetSet widgets;
  AdvScreenZoom zoom;
  CFadeInst end_fade;
  int32_t mode = 0;
  bool message_shown = false;
  bool start_hold = false;
  bool read_skip_hold = false;
  float message_time = 0.0f;
  int32_t blank_countdown = 0;
  int32_t chapter_frames = 0;
  CAdvBackLogUi* backlog = nullptr;
  bool lipsync_waiting = false;

 private:
  void FreePictures();
  // Cell i of the current line: start and length; an absent cell is empty.
  const char* CellAt(int32_t i, int32_t* length) const;
  int32_t CellToRow(int32_t i, int32_t table, int32_t column);
};
