// Loading a playable character from its package: the records, the motion
// binding, the model parts placed one after the other in the creator's work
// buffer within their budgets, the break stages, the facial patterns, the
// part scales and the link rules.
#include <algorithm>
#include <cstring>

#include "assets/cat_asset.h"
#include "chara/data/chara_tables.h"
#include "chara/facial_controller.h"
#include "chara/playable/playable_character.h"
#include "graphics/cat_objects.h"
#include "graphics/model/rmd.h"

namespace {

// Bytes per part slot. PartPlacer asks for the whole figure to be free before each instance, so an
// entry with several variants is checked against it once per variant.
constexpr int32_t kPartBudgets[CCharacter::kPartSlots] = {
    37888,                       // 0 hair
    53248,                       // 1 head
    65536, 65536, 65536,         // 2 body, 3 upper, 4 lower body
    29696, 29696,                // 5, 6 weapon parts
    29696, 29696, 29696, 29696,  // 7..10 accessory parts
    4096,                        // 11 hit-point bar
};
// A fixed figure, not derived from the budgets above, and far below their sum. In a buffer of this
// size Place accepts a part only while its full budget still fits what is left.
constexpr int32_t kEnemyCharacterMemory = 71680;
// The load's error for a part whose model needs more than the part's
// budget, by part slot.
constexpr const char* kOverBudget[CCharacter::kPartSlots] = {
    "the hair part needs more than its budget",       "the head part needs more than its budget",
    "the body part needs more than its budget",       "the upper body part needs more than its budget",
    "the lower body part needs more than its budget", "weapon part 5 needs more than its budget",
    "weapon part 6 needs more than its budget",       "accessory part 7 needs more than its budget",
    "accessory part 8 needs more than its budget",    "accessory part 9 needs more than its budget",
    "accessory part 10 needs more than its budget",   "the hit-point bar part needs more than its budget",
};

constexpr const char* kModelLabel = "MODEL";
constexpr const char* kMotionLabel = "MOTION_0";
// The body comes from this slot when it holds entries, and from MODEL otherwise. LoadResources
// decides it once and uses the same label for the break table and the costume's accessories.
constexpr const char* kCostumeLabel = "COS";
constexpr const char* kWeaponLabel = "WEAPON_0";

constexpr int kHairEntry = 0;
constexpr int kHeadEntry = 1;
constexpr int kBodyEntry = 2;
// Name list 7 holds camera motions, which BindMotions stores apart from the model motions and
// without a joint count.
constexpr int kCameraKind = 7;
// List 2 + j holds the motions of motionSet.parts[j]; GetPartJointCount depends on this offset.
constexpr int kFirstPartKind = 2;
// The bit of uFlags that ApplyDamage reads when it picks the low-health announcement.
constexpr int kSpecialFlag = 1 << 3;
// Part slots of the accessory records; the weapon table may not load a
// model into them.
constexpr int kFirstAccessoryEntry = 7;
constexpr int kLastAccessoryEntry = 10;

// Copies the bytes because an entry in a package need not be aligned for an int32_t. The caller
// has to make sure four bytes are there.
int32_t ReadI32(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A slot of the label that holds entries, else null.
CatAssetInfo* SlotWithEntries(CCatAsset* cat, const char* label) {
  if (cat == nullptr) return nullptr;
  CatAssetInfo* slot = cat->FindLabelledSlot(label);
  return slot != nullptr && slot->total > 0 ? slot : nullptr;
}

// Index within the type of the first entry named by the hash; -1 for a
// null name or none.
int32_t FindByHash(const CatAssetInfo* slot, int32_t type, uint32_t hash) {
  // A negative firstIndex means the slot has no entry of this type, and zero is kept as the hash
  // of "no name", so neither is searched for.
  if (slot == nullptr || hash == 0 || slot->firstIndex[type] < 0) return -1;
  return FindCatEntryIndexInRange(slot, hash, 0, slot->firstIndex[type], slot->entryCount[type]);
}

}  // namespace

// Null outside the part slots. PartPlacer::Place dereferences the result without a test, so its
// callers must check the entry first, as place_record does.
const int32_t* GetCharacterPartBudget(int entry) {
  if (entry < 0 || entry >= CCharacter::kPartSlots) return nullptr;
  return &kPartBudgets[entry];
}

int32_t GetPlayableCharacterMemorySize() {
  // Summed once, on the first call: the twelve budgets add up to 470016 bytes. A change to the
  // table changes this size with it.
  static const int32_t sum = [] {
    int32_t total = 0;
    for (int32_t b : kPartBudgets) total += b;
    return total;
  }();
  return sum;
}
int32_t GetPlayableCharacterMemory() { return GetPlayableCharacterMemorySize(); }
int32_t GetEnemyCharacterMemorySize() { return kEnemyCharacterMemory; }
int32_t GetEnemyCharacterMemory() { return GetEnemyCharacterMemorySize(); }

// Returns null for a usable table, or the reason it is refused. The head holds the stage count at
// byte 0 and the effect texture at byte 4. In each stage entry byte 0 counts the meshes listed
// from byte 1, and byte 8 counts the textures listed from byte 9. DrawCostume and LoadBreakTable
// index with these numbers, so they must pass here first.
const char* BreakTableError(const uint8_t* entry, int32_t size, int body_meshes, int body_textures) {
  if (entry == nullptr || size < kBreakHeadBytes) return "no head";
  const int32_t stages = ReadI32(entry);
  // With a single stage there is nothing to move on to; the stage logic returns early for such a
  // costume.
  if (stages < 2) return "fewer than 2 stages";
  // Bounding the count before the size test also keeps the multiplication there from overflowing.
  if (stages > kBreakStages) return "more than 3 stages";
  if (size < kBreakHeadBytes + stages * kBreakStageEntryBytes) return "the stages do not fit the entry";
  if (body_meshes > kBreakMeshLimit) return "a body model of more than 32 meshes";
  const int32_t effect = ReadI32(entry + 4);
  // With no body textures this refuses any table, which is why LoadBreakTable can use
  // body_textures without a null test afterwards.
  if (effect < 0 || effect >= body_textures) return "an effect texture outside the body textures";
  for (int s = 0; s < stages; ++s) {
    const uint8_t* stage = entry + kBreakHeadBytes + s * kBreakStageEntryBytes;
    // A longer list would run over byte 8, where the texture count lies.
    if (stage[0] > kBreakListMax) return "more than 7 meshes in a stage";
    for (int i = 0; i < stage[0]; ++i) {
      if (stage[1 + i] >= kBreakMeshLimit) return "a mesh number of 32 or more";
    }
    if (stage[8] > kBreakListMax) return "more than 7 textures in a stage";
    for (int i = 0; i < stage[8]; ++i) {
      if (stage[9 + i] >= body_textures) return "a texture outside the body textures";
    }
  }
  return nullptr;
}

// ------------------------------------------------------------- the tables

const WeaponRow& CPlayableCharacter::SetEquipment(const CharacterBuild& build) {
  // Records the choice only; no model is loaded here. The caller gets the weapon's row to go on
  // with.
  iCostumeId = build.iCostume;
  partTable.iWeaponKey = build.iWeapon;
  return FindWeaponRow(static_cast<uint32_t>(build.iWeapon));
}

// A missing package or a missing entry counts as success, since a character may come without them.
// Only an entry that is present and fails to read gives false.
bool CPlayableCharacter::LoadAnimeTables(CCatAsset* motion_package, const char* motion_label) {
  if (motion_package == nullptr) return true;
  bool ok = true;
  int32_t size = 0;
  if (const uint8_t* anime = motion_package->GetDataEntryByLabel(motion_label, "ANIME", 0, &size)) {
    if (!LoadCharacterRecord(&motionSet, anime, size)) {
      // A record that failed part way may have filled some of the set, so the whole set is emptied
      // and BindMotions finds no names in it.
      ClearMotionSets();
      ok = false;
    }
  }
  if (const uint8_t* attack = motion_package->GetDataEntryByLabel(motion_label, "ATTACK", 0, &size)) {
    if (!LoadAttackData(&attackData, &attackTable, attack, size)) ok = false;
  }
  return ok;
}

// Gives two answers: the return value says whether an AI entry exists, and read_ok whether it
// could be read. With no entry read_ok stays true, so LoadResources does not count that as a
// failure.
bool CPlayableCharacter::LoadAiTable(CCatAsset* motion_package, const char* motion_label, bool* read_ok) {
  if (read_ok != nullptr) *read_ok = true;
  if (motion_package == nullptr) return false;
  int32_t size = 0;
  const uint8_t* ai = motion_package->GetDataEntryByLabel(motion_label, "AI", 0, &size);
  if (ai == nullptr) return false;
  const bool ok = LoadRecord101(&aiRecord, ai, size);
  if (read_ok != nullptr) *read_ok = ok;
  return true;
}

void CPlayableCharacter::BindMotions(int kind, int32_t* max_joints, CCatAsset* motion_package,
                                     const char* motion_label) {
  const CatAssetInfo* slot = SlotWithEntries(motion_package, motion_label);
  if (slot == nullptr || kind < 0 || kind >= kMotionNameLists) return;
  const CountedRef& list = motionSet.nameLists[kind];
  // The count was checked against the 32 places when the record was read.
  const int count = std::min<int32_t>(list.count, kMotionNamesPerList);
  // The list is an array of packed 4-byte name hashes; one without data binds nothing.
  if (list.data == nullptr) return;
  const auto* names = static_cast<const uint8_t*>(list.data);
  for (int i = 0; i < count; ++i) {
    uint32_t name = 0;
    std::memcpy(&name, names + 4 * i, sizeof name);
    // A zero hash is an empty place in the list. The index still advances, so motion i keeps the
    // position its name had.
    if (name == 0) continue;
    if (kind == kCameraKind) {
      pCameraMotionRefs[0][i] = GetCatCameraMotionObject(slot, FindByHash(slot, kCatCameraMotion, name));
      continue;
    }
    CRmo* motion = GetCatMotionObject(slot, FindByHash(slot, kCatMotion, name));
    // Stored even when the lookup found nothing, so that a reload does not leave an older motion
    // in this place.
    pModelMotions[0][kind][i] = motion;
    // The value is only ever raised, so the caller starts it at zero and gets the largest joint
    // count in the list.
    if (motion != nullptr && max_joints != nullptr)
      *max_joints = std::max(*max_joints, motion->GetJointCount());
  }
}

// Finds the joint capacity a part's model needs: the largest count among the motions of each set
// part with this name. BindMotions must have run first. Zero means no motion moves the part, and
// place_record then places it with the option off.
int32_t CPlayableCharacter::GetPartJointCount(uint32_t part_name) {
  if (part_name == 0) return 0;
  int32_t most = 0;
  for (int j = 0; j < kMotionSetParts; ++j) {
    if (static_cast<uint32_t>(motionSet.parts[j].iPartId) != part_name) continue;
    for (CRmo* motion : pModelMotions[0][kFirstPartKind + j]) {
      if (motion != nullptr) most = std::max(most, static_cast<int32_t>(motion->GetJointCount()));
    }
  }
  return most;
}

void CPlayableCharacter::SetPartModelEntry(uint32_t part_name, int32_t entry) {
  for (MotionSetPart& part : motionSet.parts) {
    // Goes through the whole set without stopping at the first match, since several set parts may
    // carry the same name.
    if (static_cast<uint32_t>(part.iPartId) == part_name) part.iModelIndex = entry;
  }
}

// --------------------------------------------------------------- placing

namespace {

// Places one model instance of an entry within the entry's budget and the
// room left; false (nothing placed) when the budget does not fit.
struct PartPlacer {
  CCast* cast;
  // May be null or have no data. The models are then loaded without a buffer, and the budget
  // checks do not apply.
  CharacterWorkBuffer* work;

  // Places one instance at the end of the used part of the buffer. On failure it writes the reason
  // to work->error and leaves used as it was, so the bytes counted there belong to accepted parts.
  bool Place(int entry, CRmd* model, CTexture* textures, int32_t joints, bool option, int variant) {
    const int32_t budget = *GetCharacterPartBudget(entry);
    CastModelParams params;
    params.Init();
    params.entry = entry;
    params.model = model;
    params.toon = 1;
    params.texture_set = textures;
    params.override_capacity = joints;
    params.SetOptionFlag(option ? 1 : 0);
    const bool placing = work != nullptr && work->data != nullptr;
    if (placing) {
      const int32_t left = work->size - work->used;
      // The full budget is compared with the remaining room even if the model needs less: with
      // 30000 bytes left, a head with its budget of 53248 is refused whatever its real size.
      if (budget > left) {
        work->error = "a part's budget does not fit the work buffer";
        return false;
      }
      // Placed short, the instance would take its arrays from the shared
      // pool instead: the part is refused whole.
      if (CCast::GetModelWorkBytes(params) > budget) {
        work->error = kOverBudget[entry];
        return false;
      }
      params.work_buffer = work->data + work->used;
    }
    params.work_size = budget;
    int used = 0;
    cast->LoadModelEx(params, &used, variant, nullptr);
    if (placing) {
      // A second check, on what the load reports it took, before the count moves on.
      if (used < 0 || used > budget) {
        work->error = "a part took more than its budget";
        return false;
      }
      // Moves on by the bytes taken, not by the budget, so what a small part leaves unused is
      // there for the next one. partBytes adds up over the variants of an entry.
      work->used += used;
      work->partBytes[entry] += used;
    }
    return true;
  }
};

}  // namespace

void CPlayableCharacter::LoadBreakTable(CCatAsset& cat, const char* body_label, CTexture* body_textures) {
  // Cleared first, so that a missing or refused entry leaves the character without break stages
  // instead of with those of an earlier load.
  pBreakTable = nullptr;
  pEffectTexture = nullptr;
  int32_t size = 0;
  const uint8_t* entry = cat.GetDataEntryByLabel(body_label, "BREAK", 0, &size);
  if (entry == nullptr) return;
  // The mesh count comes from the placed model, so the body must be loaded before this is called.
  const ModelInstance* body = GetModel(kBodyEntry);
  const int meshes = body != nullptr && body->GetModel() != nullptr ? body->GetModel()->GetMeshCount() : 0;
  const int textures = body_textures != nullptr ? body_textures->GetCount() : 0;
  // A refused table is not a load error: the body is drawn with its own mesh groups and no reason
  // is recorded.
  if (BreakTableError(entry, size, meshes, textures) != nullptr) return;
  std::memset(breakTableCopy, 0, sizeof breakTableCopy);
  // The entry may be shorter than the copy, whose rest stays zero, or longer, in which case the
  // surplus is cut off. From here on the character reads its own copy and not the package's bytes.
  std::memcpy(breakTableCopy, entry, static_cast<size_t>(std::min(size, kBreakTableBytes)));
  pBreakTable = breakTableCopy;

  // Frees the sets of an earlier load before they are initialised and filled again.
  ReleaseBreakTextures();
  const int stages = BreakStageCount();
  for (int s = 0; s < stages; ++s) {
    const uint8_t* stage = breakTableCopy + kBreakHeadBytes + s * kBreakStageEntryBytes;
    CTexture& t = breakTextures[s];
    t.Init();
    const int n = stage[8];
    if (n == 0) continue;
    t.AllocSlots("BREAK", n);
    // Slot i of the stage's set shares the body texture named by byte 9 + i: with bytes 4, 0
    // there, slot 0 shows body texture 4 and slot 1 body texture 0.
    for (int i = 0; i < n; ++i) t.ShareFrom(body_textures, stage[9 + i], i);
  }
  pEffectTexture = body_textures->GetTexture(ReadI32(breakTableCopy + 4));
}

// Loads in a fixed order, because later steps use what earlier ones leave: motions give the joint
// counts that models are placed with, and the body gives the limits the break table is checked
// against. After a failure no more models are placed, but gauges, status and the other set-up
// still run, so the character is in a defined state even when the result is false.
bool CPlayableCharacter::LoadResources(uint32_t id, int32_t level, const CharacterLoadOptions* options,
                                       CharacterWorkBuffer* work, CCatAsset* motion_package) {
  // 1.
  if (pCatAsset == nullptr) return true;
  CCatAsset& cat = *pCatAsset;
  // Motions and character parameters may come from a separate package; models and textures come
  // from the character's own.
  CCatAsset* const m = motion_package != nullptr ? motion_package : pCatAsset;
  if (work != nullptr) work->error = nullptr;
  bool ok = true;
  // Keeps the first reason recorded and carries on. Place writes its reason directly and so
  // replaces an earlier one.
  auto fail = [&](const char* why) {
    if (work != nullptr && work->error == nullptr) work->error = why;
    ok = false;
  };

  // 2.
  uNameHash = id;
  SetFlag(kCastActive);
  iLevel = level;
  ApplyLoadOptions(options);
  ClearMotionSets();

  // 3. and 4.
  const char* body_label = SlotWithEntries(&cat, kCostumeLabel) != nullptr ? kCostumeLabel : kModelLabel;
  const bool has_motions = SlotWithEntries(m, kMotionLabel) != nullptr;
  if (has_motions) {
    if (!LoadAnimeTables(m, kMotionLabel)) fail("a motion record does not read");
    bool ai_ok = true;
    LoadAiTable(m, kMotionLabel, &ai_ok);
    if (!ai_ok) fail("the AI record does not read");
  }

  // 5.
  int32_t size = 0;
  const uint8_t* param = m->GetDataEntryByLabel(kMotionLabel, "CHARA_PARAM", 0, &size);
  if (param == nullptr) param = m->GetDataEntryByLabel(kModelLabel, "CHARA_PARAM", 0, &size);
  // The size is passed as zero when there is no entry, because the shared variable may still hold
  // another entry's size.
  LoadParamEntries(param, param != nullptr ? size : 0);

  // 6. and 7.
  iExtraMotionSetCount = 0;
  int32_t body_joints = 0, hair_joints = 0;
  if (has_motions) {
    // List 0 sets the joint capacity of the body, list 1 that of the hair. The counts of lists 2
    // to 6 are dropped here, as GetPartJointCount works them out by part name later.
    BindMotions(0, &body_joints, m, kMotionLabel);
    BindMotions(1, &hair_joints, m, kMotionLabel);
    for (int kind = 2; kind <= 6; ++kind) {
      int32_t unused = 0;
      BindMotions(kind, &unused, m, kMotionLabel);
    }
    BindMotions(kCameraKind, nullptr, m, kMotionLabel);
  }

  // 8. to 11.
  PartPlacer placer{this, work};
  // The head gets the hair list's joint capacity when the character has no hair variants, and none
  // otherwise.
  const int32_t head_joints = GetVariantCount(kHairEntry) <= 0 ? hair_joints : 0;
  CatAssetInfo* model_slot = cat.FindLabelledSlot(kModelLabel);
  CatAssetInfo* body_slot = cat.FindLabelledSlot(body_label);
  for (int u = 0; ok && u < GetVariantCount(kHairEntry); ++u) {
    if (!placer.Place(kHairEntry, GetCatModel(model_slot, "HAIR", u), GetCatTexture(model_slot, "HAIR", u),
                      hair_joints, true, u)) {
      ok = false;
    }
  }
  CTexture* head_textures = nullptr;
  for (int u = 0; ok && u < GetVariantCount(kHeadEntry); ++u) {
    // Kept beyond the loop: the facial patterns below are loaded with the textures of the last
    // head variant.
    head_textures = GetCatTexture(model_slot, "HEAD", u);
    if (!placer.Place(kHeadEntry, GetCatModel(model_slot, "HEAD", u), head_textures, head_joints, true, u)) {
      ok = false;
    }
  }
  CTexture* body_textures = nullptr;
  const int body_models = CountSlotModels(body_slot, "BODY");
  for (int u = 0; ok && u < GetVariantCount(kBodyEntry); ++u) {
    // Variants past the number of body models start again from the first: with 2 models, variants
    // 2 and 3 use models 0 and 1.
    const int index = u < body_models ? u : u - body_models;
    body_textures = GetCatTexture(body_slot, "BODY", index);
    if (!placer.Place(kBodyEntry, GetCatModel(body_slot, "BODY", index), body_textures, body_joints, true,
                      u)) {
      ok = false;
      break;
    }
    // Looked up by name in the body, so it has to follow the placing.
    SetMoveBoneByName(kBodyEntry, "ido");
  }

  // 12. and 13.
  if (ok) LoadBreakTable(cat, body_label, body_textures);

  // 14.
  if (FacialController* facial = GetFacialController()) {
    const uint8_t* data = cat.GetDataEntryByLabel(kModelLabel, "FACIAL", 0, &size);
    if (data == nullptr) {
      // Without an entry, or with one that does not read, the controller is emptied so that no
      // patterns of an earlier character stay behind.
      facial->Clear();
    } else if (!facial->Load(data, static_cast<size_t>(size), head_textures)) {
      facial->Clear();
      fail("the FACIAL entry does not read");
    }
  }

  // 15. and 16.
  auto place_record = [&](const PartRecord& record, CatAssetInfo* slot, bool first_as_fallback) {
    const int entry = record.iPartSlot;
    if (entry < 0) return;
    if (entry >= kPartSlots) return;  // outside the character's model entries
    int32_t index = FindByHash(slot, kCatModel, record.uModelKey);
    int32_t texture = FindByHash(slot, kCatTexture, record.uModelKey);
    // Weapon records use the slot's first model and texture when their key is not found.
    // Accessories do not, and are skipped below if either is missing, without failing the load.
    if (first_as_fallback) {
      if (index < 0) index = 0;
      if (texture < 0) texture = 0;
    }
    CRmd* model = GetCatModelObject(slot, index);
    CTexture* textures = GetCatTextureObject(slot, texture);
    if (model == nullptr || textures == nullptr) return;
    const int32_t joints = GetPartJointCount(record.uModelKey);
    if (!placer.Place(entry, model, textures, joints, joints > 0, 0)) {
      ok = false;
      return;
    }
    // Only a placed part is tied to its motion-set entry; one that was skipped or refused keeps
    // its old index.
    SetPartModelEntry(record.uPartKey, entry);
  };
  const int chara_acc = std::clamp(iCharaAccCount, 0, kAccessoryRecords);
  // The character's own accessories come first in the array and the costume's follow. The second
  // count is held to the room the first leaves, so their sum stays within the array.
  const int cos_acc = std::clamp(iCosAccCount, 0, kAccessoryRecords - chara_acc);
  for (int k = 0; ok && k < chara_acc; ++k) place_record(accessoryParts[k], model_slot, false);
  // Comparing the pointers is enough, because body_label was set from one of these two constants.
  // With the body taken from MODEL, the costume's accessory records load nothing.
  if (body_label == kCostumeLabel) {
    for (int k = chara_acc; ok && k < chara_acc + cos_acc; ++k)
      place_record(accessoryParts[k], body_slot, false);
  }

  // 17.
  CatAssetInfo* weapon_slot = SlotWithEntries(&cat, kWeaponLabel);
  const int weapons = std::clamp(partTable.iRecordCount, 0, kPartRecordsPerTable);
  for (int r = 0; ok && weapon_slot != nullptr && r < weapons; ++r) {
    const PartRecord& record = partTable.records[r];
    // The accessory records own slots 7..10; a weapon record there keeps
    // its place in the table but loads no model over the accessory's.
    if (record.iPartSlot >= kFirstAccessoryEntry && record.iPartSlot <= kLastAccessoryEntry) continue;
    place_record(record, weapon_slot, true);
  }

  // 18.
  const uint8_t* scales = cat.GetDataEntryByLabel(kModelLabel, "CHARA_SCALE", 0, &size);
  SetPartScales(scales, scales != nullptr ? size : 0);
  const uint8_t* links = cat.GetDataEntryByLabel(kModelLabel, "DEMO_PARAM", 0, &size);
  SetLinkRules(links, links != nullptr ? size : 0);

  // 19. and 20.
  SetupAndResetGauges();
  BindData();
  BindPartTable();
  physics.SetResources(pCatAsset);
  pShadowTexture = GetCharaShadowTexture();

  // 21.
  if (options != nullptr) {
    InitStatus(options->bSpecial);
    // Cleared before it is set, so a character loaded again without the special option loses the
    // bit. With no options at all it stays as it was.
    uFlags &= ~static_cast<uint32_t>(kSpecialFlag);
    if (options->bSpecial != 0) uFlags |= kSpecialFlag;
  } else {
    InitStatus(0);
  }

  // 22. and 23.
  OnLoaded();
  // A character never leaves the load with no hit points. A maximum of zero or less becomes 1, and
  // the points become 1 or the maximum if that is smaller: a maximum of 0.5 gives 0.5.
  if (fHp <= 0.0f) {
    if (fMaxHp <= 0.0f) fMaxHp = 1.0f;
    fHp = std::min(1.0f, fMaxHp);
  }

  // 24.
  for (int e = 0; e < GetEntryCount(); ++e) SetVariantFlag(e, 0);
  return ok;
}
