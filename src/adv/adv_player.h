#pragma once
// The adv library plays the story scenes. The scene task (adv_scene.h)
// runs one scene, or a chain of them, with the player below. The script
// parser (adv_script.h) reads a script into one of ten slots; the
// interpreter runs its commands, which hand their requests to the player
// through mailboxes and queues, and the player serves them every frame:
// the widget set (adv_widgets.h: talk window, name plate, news, indicators,
// backgrounds, crowd picture, backlog window), the scene pictures
// (adv_picture.h), the portraits with their faces and expression tables
// (adv_portrait.h, adv_portrait_tables.h), the screen zoom and shake
// (adv_zoom.h), the sounds, voices and lip-sync, the reading modes and the
// backlog.
//
// The story-scene player: one record, owned by the scene task's start
// record (adv/adv_scene.h), that holds everything a running scene needs.
// CGameScript is its script-running base: the parsed script, the
// interpreter's registers and the request record, tables and queues
// through which the interpreter hands requests to the frame update; AdvPlayer adds the packs, the
// scene's pictures and portraits, the widget set, the screen zoom and the
// voice state.
//
// Lifecycle: built before the program's entry and kept to its end. A scene
// task borrows it: Reset at the task's start (raises the story-scene flag
// of graphics/screen/screen_fade.h), ReleaseSceneAssets before each scene's
// pictures load, Release at the task's end (lowers the flag). Outside a
// scene every array is released and every count is 0.
//
// Threads: Update runs in the running-scene task's locked update pass,
// Tick right before it in the same pass, Draw on the display thread under
// the render lock; the lock keeps them apart. The player takes no lock of
// its own.
#include <cstdint>

#include "adv/adv_script.h"
#include "adv/portrait/adv_lipsync.h"
#include "adv/portrait/adv_portrait.h"
#include "adv/widgets/adv_picture.h"
#include "adv/widgets/adv_widgets.h"
#include "adv/widgets/adv_zoom.h"
#include "assets/cat_asset.h"
#include "game/progress/condition.h"
#include "graphics/screen/screen_fade.h"
#include "sound/engine/sound_slot.h"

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

// The packs' memory: the parsed scripts' block of "adv_script_mem".
inline constexpr int32_t kAdvScriptMemBytes = 164528;
inline constexpr uint32_t kAdvScriptMemAlignment = 16;
inline constexpr int32_t kAdvScenarioKinds = 8;

// The name of a scenario kind 0..7 ("MAIN" .. "BUDOKAI"), the third name
// of its script pack; null for any other kind.
const char* GetScenarioKindName(int32_t kind);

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
  int32_t count = 1;
  bool pending = false;

  // Free, no request; the handle and the callback are left alone.
  void Clear();
};

// The seek tables: what a scene will show, found before its pictures
// load. An entry's index is its place.
struct AdvPortraitSeek {
  int32_t index = -1, character_id = -1, character = -1, pose = -1;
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
  int32_t character_id = -1, character = 0, pose = -1, slot = -1, placement = 0, zero = 0, duration = 0,
          code = -1;
  bool used = false;

  // The character number and the placement stay.
  void Clear();
};
// Crowd picture show (15), hide (16) and move (17).
struct AdvMobRequest {
  int32_t picture = -1, slot = -1, zero = 0, value = 0, code = -1;
  bool used = false;

  void Clear() { *this = AdvMobRequest{}; }
};
// The timed portrait queues: pose with clip (12), expression (13), pose
// (14) and effect (30); `value` is the expression row, pose row or effect
// number. Used entries stay at the front in ascending start delay.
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
  ConditionList conditions = {{-1, -1}, {0, 0}, {0, 0}};
};

// The pack's scripts, four parallel fields of the scene start: text,
// byte size and entry name of each, and their number.
struct AdvScriptList {
  const char* const* data = nullptr;
  const uint32_t* sizes = nullptr;
  int32_t count = 0;
  const char* const* names = nullptr;
};

struct AdvCharacterState {
  int32_t pose_key = 0, expression = 0, slot = 0;
  bool shown = false;
};

// What a command of a run hands to the frame update, one record per kind
// of request. The update consumes each when it serves it (its pending flag
// down, a number back to -1), so that a wait for idle ends.
struct AdvMessageRequest {
  char text[kAdvMessageBytes] = {};  // colour tags already converted
  int32_t length = 0;
  float colour[3] = {};
  int32_t colour_extra = 0;
  int32_t targets[2] = {-1, -1};  // the speaker's lip-sync portraits
  int32_t row = -1;               // the speaker's row id
  char speaker[kAdvShortNameBytes] = {};
  char voice[kAdvShortNameBytes] = {};
  int32_t number = 0;
  bool pending = false;
};
struct AdvBackgroundRequest {
  int32_t row = -1;
  int32_t kind = 0;  // 0 image, 1 colour, 2 variant
  float colour[3] = {};
  int32_t colour_extra = 0;
  bool pending = false;
};
struct AdvPlaceNameRequest {
  int32_t icon = 0;
  char text[kAdvSceneNameBytes] = {};
  bool pending = false;
};
struct AdvChapterRequest {
  int32_t index = 0;  // chapter number minus 1
  bool pending = false;
};
struct AdvBannerRequest {
  int32_t row = -1;
  int32_t code = 0;  // 37 on, 38 off
  bool pending = false;
};
struct AdvShakeRequest {
  int32_t kind = 2;  // 0 vertical, 1 horizontal, 2 random
  int32_t frames = 0;
  bool pending = false;
};
struct AdvZoomRequest {
  int32_t code = -1;  // 7 zoom, 8 back
  int32_t frames = 0;
  float scale = 1.0f;
  bool pending = false;
};
struct AdvTickRequests {
  AdvMessageRequest message;
  AdvBackgroundRequest background;
  AdvPlaceNameRequest place;
  AdvChapterRequest chapter;
  AdvBannerRequest banner;
  AdvShakeRequest shake;
  AdvZoomRequest zoom;
  bool close_talk = false;
  bool close_place_name = false;
  bool close_all = false;
  int32_t blank_frame = -1;       // the blank frame's cell (0 or more); -1 none
  int32_t name_display = -1;      // 1 names shown, 0 hidden; -1 none
  int32_t portrait_restore = -1;  // 0 after a cross-fade; -1 none
  bool ending = false;
  bool next_scene = false;  // the following scene's name is in scene_name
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
  const AdvScriptList* script_list = nullptr;
  CCsvTable* tables[kAdvBoundTables] = {};
  int32_t script_kind = -1;
  int32_t wait_counter = -1;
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
  // 4. What the commands of the last runs hand to the frame update.
  AdvTickRequests requests;
  // 5. The seek pass's last message number.
  int32_t last_message_number = -1;
  // 6. The code of the last line read, and the commands switched on.
  int32_t last_command = -1;
  bool command_enabled[kAdvCommandCodes] = {};
  // 7. Seek tables.
  AdvPortraitSeek portrait_seeks[kAdvPortraitSeeks];
  AdvMobSeek mob_seeks[kAdvMobSeeks];
  AdvBackgroundSeek background_seeks[kAdvBackgroundSeeks];
  // 8. Request tables and timed queues.
  AdvPortraitRequest portrait_requests[kAdvQueueEntries];
  AdvMobRequest mob_requests[kAdvQueueEntries];
  AdvPoseClipRequest pose_clip_queue[kAdvQueueEntries];
  AdvTimedRequest expression_queue[kAdvQueueEntries];
  AdvTimedRequest pose_queue[kAdvQueueEntries];
  AdvTimedRequest effect_queue[kAdvQueueEntries];
  // 9. Sound request slots.
  AdvSoundSlot music[kAdvMusicSlots];
  AdvSoundSlot effects[kAdvEffectSlots];
  AdvSoundSlot voices[kAdvVoiceSlots];
  // 10. The script's screen fade.
  CFadeInst script_fade;
};

// The depth order of two portraits of one band: sort key, then slot;
// -1, 0 or 1.
int AdvPortraitDrawOrder(const AdvPortrait& a, const AdvPortrait& b);
// A text at a point of the 960 x 544 screen at scale 1, the font's
// spacing kept; nothing for a null text.
void AdvDrawText(const char* text, float x, float y, float r, float g, float b, float a, uint32_t flags,
                 float extra);
// The hidden window hint's blink count, kept across scenes: it counts the
// frames drawn with the window hidden, 0..149.
int16_t GetAdvHintBlinkCounter();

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
  // Queues the loads of the kind's three packs ("SCENARIO" / "SCRIPT" /
  // kind name, "LIPSYNC" or "LIPSYNCen" / "MP" by the voice language,
  // "SCENARIO" / "CSV") into the slots "ADV_SCRIPT", "LIPSYNC_MP" and
  // "SCRIPT_CSV" of `packs`, then queues the widget layout and answers
  // its result. False, with nothing queued after it, at the first pack
  // the file-name database lacks (a kind outside 0..7 has no script pack).
  // Kind 2 puts the widget set in news mode before its layout.
  bool LoadPacks(int32_t kind);
  // Once the loader is idle: every CSV text entry parsed and the first 37
  // bound; the parsed scripts' block reserved in "adv_script_mem"; the
  // script list made of the script pack's text entries; the lip-sync
  // names indexed; the widget set bound. A pack that did not load binds
  // nothing.
  void BindPacks();
  CatAssetInfo* FindScriptPackSlot();
  // Bound table i (0..36) of the interpreter; nothing for another i.
  void BindCsvTable(int32_t i, CCsvTable* table);
  // Sets the name's progress flag, switches read tracking on and starts
  // the script name + ".TXT" with its seek pass; the script's index.
  int32_t StartSceneByName(const char* name, bool fade_at_end, bool start_hold);
  // Starts script index modulo the count with its seek pass, without a
  // flag or read tracking; nothing starts when there are no scripts.
  void StartSceneByIndex(int32_t index, bool fade_at_end);
  // False for the scenes whose portraits are built without their clips.
  bool PortraitsUseClips() const;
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

  // Per frame. Tick advances the widgets, the portraits and the face
  // clock by the frame factor (and the backlog in mode 14). Update serves
  // the sounds, runs the mode word, tests the page, serves the requests,
  // presents messages and lets the interpreter run while the screen is
  // idle; it answers an AdvUpdateResult.
  void Tick();
  int Update();
  // One frame of the scene on the drawing thread: background, portraits in
  // their depth bands with the still background, the zoom, the script's
  // cross-fade, the widgets, the hidden window's hint, the fades and the
  // open backlog. Nothing at all on the blank frame (mode 3).
  void Draw();
  // The visible portraits of depth band k (0..6, in drawing order) in the
  // order they are drawn: smaller first, equal sizes by slot, then the
  // scene's order. Their number; out holds up to kAdvMaxPortraits.
  int CollectPortraitBand(int k, AdvPortrait** out);
  // The background colour over the whole screen, opaque.
  void DrawBackgroundColour();

  // A voice is pending, or the message voice still holds its cue.
  bool IsVoiceBusy() const;
  void EnableWidgetDrawing();
  // Skip mode, or read-skip mode on a line read before.
  bool IsSkipping() const;

  // --- sounds ---
  // Frees the effect and music slots whose cue has ended (and at once
  // those whose play request started none), starts the pending message
  // voice with its lip-sync, and drops lip-sync waiting once the voice is
  // over. True while an effect or music slot asked to stop still sounds.
  bool StartPendingVoice();
  void ServeEffectSlots();
  void ServeMusicSlots();
  void ServeVoiceSlots();
  void StopLipSyncAndVoice();
  void StopMessageVoice();
  // The cue of every slot of the kind that holds one, faded over the steps
  // (at once for 0 or less).
  void FadeOutEffects(int steps);
  void FadeOutMusic(int steps);
  void FadeOutVoiceSlots(int steps);
  // Effects, music (kept in game mode 1), voice slots and the message
  // voice.
  void FadeOutAllSounds(int steps);
  void NextVoiceCallback();

  // --- reading modes, window hiding and the backlog ---
  // Each reads this frame's pressed buttons (auto 0x80 or 0x02, skip 0x800
  // or the middle mouse button's state 3, read-skip 0x40); a press shows a
  // window the reader hid and toggles the mode. Switching one mode on
  // switches the first other one that is on off (auto, skip, read-skip),
  // so at most one is on.
  void ToggleAuto(bool show_indicator);
  void ToggleSkip(bool show_indicator);
  void ToggleReadSkip(bool show_indicator);
  // Store the flag and hand it to the widget set, which keeps the running
  // game's flag in step for the next scene.
  void SetAuto(bool on);
  void SetSkip(bool on);
  void SetReadSkip(bool on);
  void SetWindowHidden(bool on);
  // The cancel button (0x200): the active mode off, else the hidden window
  // shown, else the open window hidden; only the showing while a fade runs.
  void ServeCancelButton();
  // The backlog button (0x100) or the wheel: true when the backlog opened
  // (the frame ends there); an empty store answers with the cancel cue.
  bool TryOpenBacklog();
  // The page that just ended into the backlog store (100 entries; the
  // oldest dropped when full).
  void AddBacklogEntry();

  // --- visual requests of the frame update ---
  // The first portrait of the character id in the pose; -1 none.
  int32_t FindPortrait(int32_t character_id, int32_t pose) const;
  // The portrait of the character id in its current pose; -1 none.
  int32_t PortraitOf(int32_t character_id) const;
  int32_t FindMob(int32_t picture) const;
  int32_t FindBackground(int32_t background) const;
  // The character's portrait of that pose visible; its others invisible
  // and without their effect.
  void SelectPose(int32_t character_id, int32_t pose);
  // Character state of an id 0..20 (a getter answers -1 for another id,
  // a setter does nothing).
  void SetCharacterPose(int32_t id, int32_t pose);
  int32_t GetCharacterPose(int32_t id) const;
  void SetCharacterExpression(int32_t id, int32_t expression);
  int32_t GetCharacterExpression(int32_t id) const;
  void SetCharacterSlot(int32_t id, int32_t slot);
  int32_t GetCharacterSlot(int32_t id) const;
  void RestoreVisiblePortraits();
  void SetBannerOffsetAll();
  void ClearBannerOffsetAll();
  // The timed queues: every entry due at t (all for t < 0) carried out,
  // latest first, and removed.
  void RunPoseClipQueue(int32_t t);
  void RunExpressionQueue(int32_t t);
  void RunPoseQueue(int32_t t);
  void RunEffectQueue(int32_t t);

  // --- the interpreter ---
  // One run of the current script level: commands line by line until one
  // has to wait for the screen or the next frame. Nothing happens while
  // the wait counter is 0 or above. Each command code has a handler of
  // its own; the commands only fill the request record, request tables,
  // queues and sound slots, set flags and start the script fade; the frame
  // update serves the rest.
  void RunCommands();
  // "<cNAME>" becomes 0x07 'c' and the eight hex digits of NAME's colour
  // in table 11 (row 0 for an unknown name), "</c>" becomes 0x07 'r',
  // other tags are dropped. out holds kAdvMessageBytes; the text is cut at
  // a character and tags stop before they would not fit. A tag left open
  // or a ">" before the next "<" leaves the rest of the text as written.
  void ConvertColourTags(const char* in, char* out);
  const char* GetMessageText(int32_t* length) const;
  const char* GetSpeakerName() const { return requests.message.speaker; }
  // The frame's whole frames off a counting wait; -1 once it runs out.
  void TickWait();
  void TickScriptFade();
  void DrawScriptFade();
  void DrawScriptCrossFade();

  // --- script levels (at most 10) ---
  // The text parsed against bound tables 0, 1 and 2 into the current
  // level, whose former script is let go first.
  void ParseScript(const char* text, int32_t length);
  // One level up (level 9 is reused) with script i of the list.
  void CallScript(int32_t i);
  // Sets the progress flag of the name and calls the script it names.
  void CallScriptByName(const char* name);
  void ReturnFromScript();
  // No level open, or the current one has read past its last line.
  bool IsScriptEnded() const;
  void SetCursor(int32_t n);
  // The script whose entry name is name + ".TXT"; -1 when none, also for a
  // name whose entry name would not fit 63 bytes.
  int32_t FindScript(const char* name) const;
  // Script i's entry name without its last four characters (empty for a
  // name shorter than that or an absent script); out is zeroed first.
  void GetScriptBaseName(int32_t i, char* out, int32_t size) const;
  void SetScriptList(const AdvScriptList* list, int32_t kind);
  int32_t GetScriptCount() const;
  // mark: the name's progress flag set and the scene's messages marked as
  // read. Then the seek pass of the named script.
  void JumpToScene(const char* name, bool mark, bool hold);
  // The scene start: script n parsed into the current level (0 at least)
  // and run through with only the commands that name pictures switched on,
  // filling the seek tables and the last message number; then back at the
  // level's start. Nothing for n outside the list.
  void SeekScene(int32_t n);
  // The ten slots of CScript::kSlotBytes each, in the block (or an
  // allocation of the script's own when null).
  void InitScriptBuffer(void* block);

  // --- request tables and timed queues ---
  int32_t FindFreePortraitRequest() const;
  int32_t FindFreeMobRequest() const;
  // A value below 0 is not queued, a start delay below 0 is 0; nothing
  // when the queue is full. The queue stays in order: a new entry after
  // those of an equal delay.
  void QueuePoseClip(int32_t clip, int32_t start, int32_t character_id, int32_t character, int32_t pose);
  void QueueExpression(int32_t expression, int32_t start, int32_t character_id, int32_t character);
  void QueuePose(int32_t pose, int32_t start, int32_t character_id, int32_t character);
  void QueueEffect(int32_t effect, int32_t start, int32_t character_id, int32_t character);
  void SortPortraitQueue();
  void SortExpressionQueue();
  void SortPoseQueue();
  void SortEffectQueue();
  // The last entry of the largest start delay not above t (any for t < 0);
  // -1 when none.
  int32_t FindDuePoseClips(int32_t t) const;
  int32_t FindDueExpressions(int32_t t) const;
  int32_t FindDuePoses(int32_t t) const;
  int32_t FindDueEffects(int32_t t) const;
  // Entries 0..n removed, the rest moved to the front.
  void DropPoseClips(int32_t n);
  void DropExpressions(int32_t n);
  void DropPoses(int32_t n);
  void DropEffects(int32_t n);
  int32_t CountPortraitRequests() const;
  int32_t CountMobRequests() const;
  int32_t CountPoseClipQueue() const;
  int32_t CountExpressionQueue() const;
  int32_t CountPoseQueue() const;
  int32_t CountEffectQueue() const;
  int32_t CountSeekPortraits() const;
  int32_t CountSeekMobs() const;
  int32_t CountSeekBackgrounds() const;
  int32_t CountPendingMusic() const;
  int32_t CountPendingSe() const;
  int32_t CountPendingVoices() const;
  void ClearPortraitRequests();
  void ClearMobRequests();
  void ClearPoseClipQueue();
  void ClearExpressionQueue();
  void ClearPoseQueue();
  void ClearEffectQueue();
  void ClearPortraitSeekTable();
  void ClearMobSeekTable();
  void ClearBackgroundSeekTable();
  void ClearBackgroundRequest() { requests.background.pending = false; }
  void ClearPlaceNameRequest() { requests.place.pending = false; }
  void ClearChapterRequest() { requests.chapter.pending = false; }
  void ClearLiveRequest() { requests.banner.pending = false; }
  void ClearEndingRequest() { requests.ending = false; }
  void ClearShakeRequest() {
    requests.shake.pending = false;
    requests.shake.kind = 2;
  }
  void ClearZoomRequest() {
    requests.zoom.pending = false;
    requests.zoom.code = -1;
  }
  // An entry unless one with the same character id and pose row is there.
  void RememberSeekState(int32_t character_id, int32_t character, int32_t pose);
  void RememberSeekMob(int32_t picture);
  // Ids of 0 and above only.
  void RememberSeekBackground(int32_t background);

  // --- conditional blocks ---
  // The record at the depth (record 0 outside any block); null beyond the
  // five records.
  AdvBlockRecord* CurrentBlock();
  void ClearBlock(int32_t i);
  // The five records cleared, no block open, the level's cursor -1.
  void ResetBlocks(int32_t level);
  bool IsOuterBlockSkipped() const;
  bool IsInSkippedBlock() const;
  void SetBlockConditions(ConditionList* list);
  bool TestBlockCondition(const ConditionList* list, int32_t i) const;
  bool TestBlockConditions() const;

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
  AdvScriptList pack_scripts;  // the four fields above, as the interpreter reads them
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
  // Present the pending message (or, in mode 0, get ready for it).
  void PresentMessage();
  // The pending voice after a stop of lip-sync and voice: dropped while
  // skipping (unless `keep`), else the next voice callback is taken.
  void QueueVoice(const char* name, int32_t message_id, int32_t first, int32_t second, bool keep);
  // The main path of the update (modes 0, 1 and 6); the frame's result,
  // and whether the common tail runs.
  int RunMainPath(uint32_t pressed, uint32_t repeat, uint32_t held, bool sound_fading, bool* tail);
  // The requests and queues before the timed queues, in their order.
  void ServeVisualRequests();
  void ServeTimedQueues(int32_t t);
  void ServeAfterFastForward();
  bool AnyTimedEntry() const;
  void FreePictures();
  // The command handlers, one per command code, and their table
  // (adv_interpreter.cpp).
  struct Commands;
  // One command of a run, by its handler; false when the run ends.
  bool RunCommand(int32_t code, int32_t line, bool first);
  // Cell i into a field of `size` bytes, cut at a character.
  void CopyCell(int32_t i, char* out, int32_t size) const;
  // Cell i of the current line: start and length; an absent cell is empty.
  const char* CellAt(int32_t i, int32_t* length) const;
  int32_t CellToRow(int32_t i, int32_t table, int32_t column);
};
