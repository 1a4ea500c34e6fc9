/*
 * Looks up display texts by kind and label hash, over tables bound in place from a loaded asset
 * and over blocks copied in at run time. An index runs through a table's own records first and
 * then through its additions; a lookup by label scans for the hash, turns it into such an index
 * and then into a bounds-checked pointer. InitTextTables comes before the loads,
 * RegisterTextTables after the text slot has loaded, and AddTextEntries after that, because an
 * unbound kind takes no additions. Returned texts point into the table or block, so they must not
 * be kept past ReleaseTextTables.
 */
#include "assets/text_table.h"

#include <cstring>

#include "assets/cat_asset.h"
#include "assets/load_queue.h"
#include "platform/core/byte_read.h"
#include "system/memory/game_mem.h"
#include "system/memory/pooled_list.h"
#include "system/name_hash.h"

namespace {

// The position is the kind, so this order has to match TextKind; moving a name here alone would
// bind its table to another kind.
constexpr const char* kTableNames[kTextKindCount] = {
    "NAME",     "HELP",  "ITEMNAME", "STAGE",     "SCENARIO",  "MISSION",
    "VOICE",    "BUKI",  "MENUTEXT", "NEWSTEXT",  "SOUNDTEXT", "SOUNDINFO",
    "SOUNDCUE", "MEDAL", "ARMSINFO", "SKILLINFO", "MEDALPOP",  "TUTORIAL"};

constexpr const char* kTextArea = "GAME_TEXT";
constexpr int32_t kRecordBytes = 8;

struct TextAddition {
  // The copy in the area, which is also the base that the record's offset counts from.
  const uint8_t* block;
  const uint8_t* record;
  int32_t size;  // of the copied block, for checking the record's offset
};

struct TextKindStore {
  // Null marks the kind as unbound, which the lookups test first. The bytes are borrowed, so they
  // must outlive the binding.
  const uint8_t* table = nullptr;
  const uint8_t* records = nullptr;
  int32_t size = 0;   // bytes of the table data
  int32_t count = 0;  // N, checked against size
  int32_t added = 0;
  PooledList<TextAddition> additions;
};

TextKindStore g_text[kTextKindCount];
CCatAsset g_textAsset;
uint32_t g_charaKeys[3];

TextKindStore* Store(int kind) { return kind >= 0 && kind < kTextKindCount ? &g_text[kind] : nullptr; }

// No table bound and no additions; the additions' nodes are not freed.
void ResetStore(TextKindStore* store) {
  store->table = nullptr;
  store->records = nullptr;
  store->size = 0;
  store->count = 0;
  store->added = 0;
  store->additions.Init();
}

// The text at the record's offset, when it starts and ends inside the
// size bytes from base.
const char* TextInside(const uint8_t* base, int32_t size, const uint8_t* record) {
  // The unsigned comparison also keeps size - offset above zero for the search below. With a size
  // of 100, offset 100 is refused, and offset 99 passes only if that last byte is zero.
  const uint32_t offset = ReadLe32(record);
  if (offset >= static_cast<uint32_t>(size)) return nullptr;
  const void* end = std::memchr(base + offset, 0, static_cast<size_t>(size) - offset);
  return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// The record of entry index: table entries first, then additions (whose
// block is returned through addition).
const uint8_t* RecordAt(TextKindStore* store, int index, TextAddition** addition) {
  *addition = nullptr;
  if (index < 0) return nullptr;
  // BindTextTable has checked that count records fit in the data, so the product stays inside the
  // table: index 3 lies 24 bytes into the records.
  if (index < store->count) return store->records + size_t{static_cast<uint32_t>(index)} * kRecordBytes;
  // Additions continue the numbering: with a count of 40, index 42 is asked for as number 2 of the
  // list.
  TextAddition* added = store->additions.At(index - store->count);
  if (added == nullptr) return nullptr;
  *addition = added;
  return added->record;
}

}  // namespace

const char* TextTableName(int kind) {
  return kind >= 0 && kind < kTextKindCount ? kTableNames[kind] : nullptr;
}

void InitTextTables() {
  for (TextKindStore& store : g_text) ResetStore(&store);
  g_textAsset.Init();
  g_textAsset.MakeBuff(1);
}

void ReleaseTextTables() {
  for (TextKindStore& store : g_text) {
    // RemoveAll has to come before ResetStore, whose Init drops the list without freeing nodes,
    // and before the area with the copied blocks is released.
    store.additions.RemoveAll();
    ResetStore(&store);
  }
  g_textAsset.Release();
  GetGameMem()->ReleaseArea(kTextArea);
}

bool BindTextTable(int kind, const uint8_t* data, int32_t size) {
  TextKindStore* store = Store(kind);
  if (store == nullptr) return false;
  // Unbinding first means a failed bind leaves nothing of the earlier table. The additions stay,
  // and show again once a table is bound.
  store->table = nullptr;
  store->records = nullptr;
  store->size = 0;
  store->count = 0;
  if (data == nullptr || size < 4) return false;
  const uint32_t count = ReadLe32(data);
  // Dividing instead of multiplying keeps a huge count from overflowing: a size of 100 leaves 96
  // bytes after the count, so at most 12 records.
  if (uint64_t{count} > (static_cast<uint64_t>(size) - 4) / kRecordBytes) return false;
  store->table = data;
  store->records = data + 4;
  store->size = size;
  store->count = static_cast<int32_t>(count);
  return true;
}

void RegisterTextTables() {
  CatAssetInfo* slot = g_textAsset.FindSlot("TEXT");
  if (slot == nullptr || !IsCatSlotLoaded(slot)) return;
  for (int kind = 0; kind < kTextKindCount; ++kind) {
    int32_t size = 0;
    const uint8_t* data = GetCatData(slot, kTableNames[kind], 0, &size);
    // The result is ignored because a file may lack some tables; null data leaves just that kind
    // unbound.
    BindTextTable(kind, data, size);
  }
}

// Reports the load's fault first, then a bad count, then the lack of tables. The count test is the
// same as in BindTextTable, so the two have to change together.
const char* GameTextError() {
  CatAssetInfo* slot = g_textAsset.FindSlot("TEXT");
  if (const char* why = GetCatSlotFault(slot)) return why;
  int tables = 0;
  for (const char* name : kTableNames) {
    int32_t size = 0;
    const uint8_t* data = GetCatData(slot, name, 0, &size);
    if (data == nullptr) continue;
    ++tables;
    if (size < 4 || uint64_t{ReadLe32(data)} > (static_cast<uint64_t>(size) - 4) / kRecordBytes) {
      return "a text table's count reaches past the end of its entry";
    }
  }
  return tables > 0 ? nullptr : "it holds none of the 18 text tables (\"NAME\" to \"TUTORIAL\")";
}

void AddTextEntries(int kind, const uint8_t* block, int32_t size) {
  TextKindStore* store = Store(kind);
  if (store == nullptr || block == nullptr || size <= 0) return;
  // A table that never loaded has nothing to extend.
  if (store->table == nullptr) return;
  // Room for the count and one record. The record's text offset is not checked here but at each
  // lookup, against the size kept with the copy.
  if (size < 4 + kRecordBytes) return;
  const int index = GetGameMem()->FindAreaIndex(kTextArea);
  if (index < 0) return;
  GameMemArea* area = GetGameMem()->AreaAt(index);
  auto* copy = static_cast<uint8_t*>(AreaKindAlloc(area, size, kMemKindGeneral));
  if (copy == nullptr) return;
  std::memcpy(copy, block, static_cast<size_t>(size));
  // The copy is reachable only through its node, so a failed push has to free it here.
  if (store->additions.PushBack(TextAddition{copy, copy + 4, size}) == nullptr) {
    AreaKindFree(area, copy, kMemKindGeneral);
    return;
  }
  ++store->added;
}

int GetTextCount(int kind) {
  TextKindStore* store = Store(kind);
  if (store == nullptr || store->table == nullptr) return 0;
  return store->count + store->added;
}

int CountTextLabel(int kind, uint32_t hash) {
  const int total = GetTextCount(kind);
  int matches = 0;
  // Each comparison adds 0 or 1. A result of 3 means that FindTextIndex accepts occurrences 0 to
  // 2.
  for (int i = 0; i < total; ++i) matches += GetTextLabelHashAt(kind, i) == hash;
  return matches;
}

int FindTextIndex(int kind, uint32_t hash, int occurrence) {
  if (occurrence < 0) return -1;
  const int total = GetTextCount(kind);
  for (int i = 0; i < total; ++i) {
    if (GetTextLabelHashAt(kind, i) != hash) continue;
    // Counts down the matches still to skip: occurrence 1 passes over the first match and returns
    // the second.
    if (occurrence-- == 0) return i;
  }
  return -1;
}

uint32_t GetTextLabelHashAt(int kind, int index) {
  TextKindStore* store = Store(kind);
  if (store == nullptr || store->table == nullptr) return 0;
  TextAddition* addition = nullptr;
  const uint8_t* record = RecordAt(store, index, &addition);
  return record != nullptr ? ReadLe32(record + 4) : 0;
}

const char* GetTextAt(int kind, int index) {
  TextKindStore* store = Store(kind);
  if (store == nullptr || store->table == nullptr) return nullptr;
  TextAddition* addition = nullptr;
  const uint8_t* record = RecordAt(store, index, &addition);
  if (record == nullptr) return nullptr;
  // An addition's offset counts from its own block, a table record's from the table, so the base
  // has to go with the record.
  if (addition != nullptr) return TextInside(addition->block, addition->size, record);
  return TextInside(store->table, store->size, record);
}

const char* GetText(int kind, uint32_t hash, int occurrence) {
  const int index = FindTextIndex(kind, hash, occurrence);
  return index < 0 ? nullptr : GetTextAt(kind, index);
}

const char* GetTextByLabel(int kind, const char* label, int occurrence) {
  return GetText(kind, HashName(label), occurrence);
}

const char* GetLabelText(int kind, const char* label, int occurrence) {
  return GetTextByLabel(kind, label, occurrence);
}

const char* GetSystemText(const char* label, int occurrence) {
  return GetLabelText(kTextName, label, occurrence);
}

const char* GetNumberText(uint32_t key, int occurrence) { return GetText(kTextName, key, occurrence); }

const char* GetSoundTitleText(const char* label, int occurrence) {
  if (label == nullptr) return nullptr;
  return GetLabelText(kTextSound, label, occurrence);
}

const char* GetGameText(const char* label, int occurrence) {
  return GetLabelText(kTextHelp, label, occurrence);
}

const char* GetWeaponName(uint32_t label_hash) {
  // Only hash 0 gets this text; another hash that is not found gives null.
  if (label_hash == 0) return GetLabelText(kTextBuki, "NOITEM", 0);
  return GetText(kTextBuki, label_hash, 0);
}

// Has to run before the three getters below, which return 0 until then.
void CacheCharaKeyHashes() {
  g_charaKeys[0] = HashName("CHARACOS");
  g_charaKeys[1] = HashName("MODEL");
  g_charaKeys[2] = HashName("MOTION");
}
uint32_t CharaKeyHashCharacos() { return g_charaKeys[0]; }
uint32_t CharaKeyHashModel() { return g_charaKeys[1]; }
uint32_t CharaKeyHashMotion() { return g_charaKeys[2]; }

// The boot loads live beside the asset they fill.
CCatAsset* TextAsset() { return &g_textAsset; }

void AttachTextAdditionBlocks() {
  // The two buffers take 16384 of the area's 147456 bytes, which leaves at most 131072 for
  // everything else in it.
  for (int kind : {kTextBuki, kTextArmsInfo}) {
    void* nodes = GetGameMem()->AllocInArea(kTextArea, kTextAdditionNodeBytes, kMemKindGeneral);
    if (nodes != nullptr) g_text[kind].additions.SetBuffer(nodes, kTextAdditionNodeBytes);
  }
}
