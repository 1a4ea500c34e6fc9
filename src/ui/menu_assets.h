#pragma once
// The menus' UI packages: each large menu loads its package ("UI" table of
// the file-name database) into a named memory area of its own, builds the
// package's objects once the loader is idle, looks entries up by layout
// name and index while it runs, and releases package and area when it
// closes.
//
// Five uniform sets (news, sound test, set-up, character select, tower)
// load at most once until released: a state byte, 0 nothing requested, 1
// load queued. Build and release do nothing in state 0; a package missing
// from the database queues nothing and keeps state 0. The quest board's
// set keeps the same state byte and caches the entries of its layout
// "QUEST_UI".
//
// Lookups: the n-th entry of that name (any name for a null one) counting
// only those entries in package order; null when there is none.
//
// Threads: main thread (the menus' task steps).
#include <cstdint>

#include "assets/cat_asset.h"

class CRmd;
class CRmo;
class CTexture;

// name: area, slot label, package, area size.
//   news:             "GAMENEWS_UI_MEM", "GAMENEWS_UI_ASSET", "GAMENEWS", 0x100000
//   sound:            "SOUND_UI_MEM", "SOUND_UI_ASSET", "SOUND", 0x20000
//   set-up:           "SETUP_UI_MEM", "SETUP_UI_ASSET", "SETUP", 0x80000
//   character select: "CHARSEL_UI_MEM", "CHARSEL_UI_ASSET", "CHARSEL", 0x80000
//   tower:            "TOWER_UI_MEM", "TOWER_UI_ASSET", "TOWER", 0x80000
//   quest:            "QUEST_UI_MEM", "QUEST_UI_ASSET", "QUEST", area not sized
void LoadGameNewsUiAsset();
void BuildGameNewsUiAsset();
void ReleaseGameNewsUiAsset();
CRmd* FindGameNewsUiModel(int n, const char* name);
CTexture* FindGameNewsUiTexture(int n, const char* name);
CRmo* FindGameNewsUiMotion(int n, const char* name);
uint8_t* FindGameNewsUiMatAnim(int n, const char* name);
// The same with the entry's size in size (0 without an entry).
uint8_t* FindGameNewsUiMatAnimSized(int n, const char* name, int32_t* size);

void LoadSoundUiAsset();
void BuildSoundUiAsset();
void ReleaseSoundUiAsset();
CRmd* FindSoundUiModel(int n, const char* name);
CTexture* FindSoundUiTexture(int n, const char* name);
CRmo* FindSoundUiMotion(int n, const char* name);
uint8_t* FindSoundUiMatAnim(int n, const char* name);
// The same with the entry's size in size (0 without an entry).
uint8_t* FindSoundUiMatAnimSized(int n, const char* name, int32_t* size);

void LoadSetupUiAsset();
void BuildSetupUiAsset();
void ReleaseSetupUiAsset();
CRmd* FindSetupUiModel(int n, const char* name);
CTexture* FindSetupUiTexture(int n, const char* name);
CRmo* FindSetupUiMotion(int n, const char* name);
uint8_t* FindSetupUiMatAnim(int n, const char* name);
// With its size in bytes (0 when there is none).
uint8_t* FindSetupUiMatAnimSized(int n, const char* name, int32_t* size);

void LoadCharSelUiAsset();
void BuildCharSelUiAsset();
void ReleaseCharSelUiAsset();
CRmd* FindCharSelUiModel(int n, const char* name);
CTexture* FindCharSelUiTexture(int n, const char* name);
CRmo* FindCharSelUiMotion(int n, const char* name);
uint8_t* FindCharSelUiMatAnim(int n, const char* name);
// The same with the entry's size in size (0 without an entry).
uint8_t* FindCharSelUiMatAnimSized(int n, const char* name, int32_t* size);
uint8_t GetCharSelUiAssetState();

void LoadTowerUiAsset();
void BuildTowerUiAsset();
void ReleaseTowerUiAsset();
CRmd* FindTowerUiModel(int n, const char* name);
CTexture* FindTowerUiTexture(int n, const char* name);
CRmo* FindTowerUiMotion(int n, const char* name);
uint8_t* FindTowerUiMatAnim(int n, const char* name);
// The same with the entry's size in size (0 without an entry).
uint8_t* FindTowerUiMatAnimSized(int n, const char* name, int32_t* size);

// The quest board's set. Its build caches entries 0..4 of the models,
// 0..7 of the texture sets, 0..27 of the motions and 0..19 of the material
// animations of the layout "QUEST_UI"; the getters answer those (null
// outside the caches, and after the release).
inline constexpr int kQuestUiModels = 5;
inline constexpr int kQuestUiTextures = 8;
inline constexpr int kQuestUiMotions = 28;
inline constexpr int kQuestUiMatAnims = 20;
void LoadQuestUiAsset();
void BuildQuestUiAsset();
void ReleaseQuestUiAsset();
CRmd* GetQuestUiModel(int i);
CTexture* GetQuestUiTexture(int i);
CRmo* GetQuestUiMotion(int i);
uint8_t* GetQuestUiMatAnim(int i);
// The size of cached material animation i; 0 without one.
int32_t GetQuestUiMatAnimSize(int i);
CCatAsset* GetQuestUiCat();

// The material-animation entries of that name in a slot (all of them for
// a null name); 0 for a null slot.
int CountCatMatAnims(const CatAssetInfo* slot, const char* name);
