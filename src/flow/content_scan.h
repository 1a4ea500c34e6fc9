#pragma once
// The content-pack scan: a child task of the title, one pack id per frame.
// For each of the 32 ids it parses the pack's ".fnm" into the file-name
// database (entries carrying the pack id) and applies its ".ifo" (flags
// set, pack records registered); then it loads every "DLCADDTEXT" package
// into the BOOTSTRAP package's slot "DLC_DEVELOP" in turn, adds its texts
// and costume rows, and releases the slot's data. Missing files are
// skipped; an ".ifo" that fails its checks is skipped with a note on
// stderr. Signals its parent 1 and ends; its end returns the file-name
// read buffer.
//
// Threads: main thread (the task's locked update).
class CTask;

void ScanContentPacks(CTask* task);

// Costume rows a pack brought ("EQUIP_COS"), the last one handed to the
// costume table, and how many were handed on.
struct PackCostumeRows {
  const unsigned char* data;
  int size;
  int appended;
};
PackCostumeRows GetPackCostumeRows();
// Forgets them, as a fresh process starts: the record outlives the game's
// shut-down, and a test process boots the game more than once.
void ResetPackCostumeRows();
