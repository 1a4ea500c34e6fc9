#pragma once
// The resident act package: every action stage loads it into its own area
// ("BOOTSTRAP_ACT": 64 KB each of general, model and texture memory). Its
// slot "BOOTSTRAP" holds ("BOOTSTRAP", "ACT"): the blob shadow texture, the
// stage start camera and the common attack tables. The action scene resets
// and makes its memory when it sets up, loads and builds it while it loads
// and releases it when it exits.
//
// Threads: main thread only.
#include <cstdint>

#include "chara/data/chara_tables.h"

class CRcm;
class CTexture;
struct CatAssetInfo;

// Every one of these forgets the shadow texture.
void ResetActCat();
// Two slots and the area.
void CreateActCatMemory();
// Gives the slots and the area's buffers back; common attack tables read
// from this package's entry give way to the resident package's.
void ReleaseActCat();

// Queues the load of ("BOOTSTRAP", "ACT") into the slot "BOOTSTRAP"; false
// when there is no such file or slot.
bool LoadActCat();
// Builds the objects of every slot and keeps the first "SHADOW" texture of
// the slot "BOOTSTRAP".
void BuildShadowTexture();

// The slot "BOOTSTRAP"; null until the memory is made.
CatAssetInfo* GetActCatSlot();
// Null until built, and after a reset or release.
CTexture* GetShadowTexture();

// The first "COMMON_ATK" data entry of this package, else of the resident
// BOOTSTRAP package (the boot's), read into the common attack tables
// (GetCommonAttackTables, chara/data/chara_tables.h); without one the tables
// stay as they were. False when the readers refuse the entry (the tables
// are then empty).
bool LoadCommonAttackData();

// The first camera motion of that name in the slot "BOOTSTRAP", or null.
CRcm* FindActCatEntry(const char* name);
// The stage start camera, "START_CAM".
CRcm* FindStartCameraMotion();
// The n-th camera motion (from 0) of that name in a slot (a null name: the
// n-th camera motion); null for a null slot or when there is none.
CRcm* FindCatEntryType3(const CatAssetInfo* slot, const char* name, int32_t n);
