#pragma once
// The boot mode and the boot's resident data: the boot loads everything
// the game keeps for the whole run (the file-name files, the shader
// package, the font, the BOOTSTRAP package and its tables, the common
// interface package, the texts, the pointer rectangles, the scenario
// tables, the sound settings and the four resident banks), applies the
// stored settings and runs the boot scene, which reads the system file or
// first writes one.
//
// Files the game cannot run without stop the boot: the reason goes to
// stderr, the quit flag is set and GetBootFailure names the file for the
// shell's error box. Missing subtitles, pointer rectangles, button icons,
// sound settings or banks are noted on stderr and the boot goes on.
//
// Threads: the boot is a task of the main frame thread.
#include <cstdint>

class CTask;
class CCatAsset;
struct CatAssetInfo;
struct GameMemArea;

// Mode 1, as the mode task's child (second update pass); its step is the
// task's work value. It signals its parent 1 and ends once the boot scene
// has ended.
void BootStep(CTask* task);
// The text of the failure that stopped the boot, or null.
const char* GetBootFailure();
// A file a later mode cannot run without is missing: stopped as the boot
// stops for its own files (the reason on stderr, the quit flag, and
// GetBootFailure naming it for the shell's error box). A failure already
// recorded stays.
void StopForMissingData(const char* what);
// The step the boot reached (99 once stopped), for tests and diagnostics.
uint32_t GetBootStepNumber();
// Forgets a finished or stopped boot; the root's start calls it.
void ResetBootState();
// The boot scene's end callback: applies the settings record (volumes,
// sound categories and input bindings) and picks keyboard or pad play.
void BootSceneEnd(CTask* task);

// The resident BOOTSTRAP package: two slots ("BOOTSTRAP", and
// "DLC_DEVELOP" for the content packs' added texts) in the area
// "BOOTSTRAP" (64 KB general, 32 KB models). The root's start resets it,
// the game systems' start makes its memory, their release releases it.
void ResetBootstrapCat();
void CreateBootstrapMemory();
// Queues the load of ("BOOTSTRAP", "MAIN") into the slot "BOOTSTRAP";
// false when there is no such file or slot.
bool LoadBootstrapCat();
void BuildBootstrapObjects();
void ReleaseBootstrapCat();
CatAssetInfo* GetBootstrapSlot();
// The first "GAMESTATUS" entry of the BOOTSTRAP slot (its size in *size
// when given), or null.
const uint8_t* GetGameStatusTable(int32_t* size);
// The slot "DLC_DEVELOP" and, when asked, the area "BOOTSTRAP".
CatAssetInfo* GetDlcDevelopSlot(GameMemArea** area);
// The package's objects, then its tables: "GAMESTATUS" to the status
// records, "EQUIP_PARAM" 0..3 and "CHARA_PARAM" 0 to the character tables.
void InstallBootstrapTables();

// Font 0 from the font package's slot: its "TEX" texture, its "FILTER"
// character list with the "WIDTH" table (header and one advance per
// narrow character, checked against the list), and the "BUTTON" glyph
// texture when there is one. False, with the reason, when the package
// lacks what the text needs or the table is too short for the list.
bool SetUpBootFont(CatAssetInfo* slot, const char** why);

// The font package's holder (three slots; the font goes into "FONT").
void InitBootCatAsset();
void ReleaseBootCatAsset();
CCatAsset* GetFontCatAsset();
