/*
 * Turns plans of a character into bytes: part and break entries are laid out at fixed offsets,
 * wrapped with models, textures and motions into one cat file per label, then gathered into a
 * package. The same builders feed three sets of crafted inputs, in which a good plan is copied,
 * one aspect is changed and the result is built again. The counts written can differ from the data
 * that follows, since plans may declare their own. Models, motions and parts refer to each other
 * through NameKey values of their names, so a name must be the same on both sides of a reference.
 */
#include "support/chara_package_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "support/image_files.h"
#include "support/name_key.h"

namespace qv::test {

namespace {

// Copies into space that is already there: the vector must have been sized to at least at + size,
// because nothing here grows it or checks the range.
void PutBytes(std::vector<uint8_t>* out, size_t at, const void* data, size_t size) {
  std::memcpy(out->data() + at, data, size);
}

// The type of the argument decides how many bytes are written, so a changed field type in a plan
// also changes the layout. Bytes go out in the order the host machine keeps them.
template <typename T>
void Put(std::vector<uint8_t>* out, size_t at, T value) {
  PutBytes(out, at, &value, sizeof value);
}

// The record's fields at their byte offsets.
void PutRecord(std::vector<uint8_t>* out, size_t at, const CharaPartRecordPlan& r) {
  // Bytes 12 to 15 and 60 to 71 of the 72 are not written here and keep the zeros the buffer was
  // made with.
  Put(out, at + 0, r.part_slot);
  Put(out, at + 4, r.model_key);
  Put(out, at + 8, r.bone_key);
  // Three vectors of 12 bytes each are filled side by side: offset from 16, rotation from 28,
  // scale from 40, which ends at 52 where the part key starts.
  for (int i = 0; i < 3; ++i) {
    Put(out, at + 16 + 4 * i, r.offset[i]);
    Put(out, at + 28 + 4 * i, r.rotation[i]);
    Put(out, at + 40 + 4 * i, r.scale[i]);
  }
  Put(out, at + 52, r.part_key);
  Put(out, at + 56, r.flags);
}

}  // namespace

// The size follows the records really given, while the head may state another count. Two records
// make 16 + 2 * 72 = 160 bytes, with the second record at 88, whatever declared_count says.
std::vector<uint8_t> BuildCharaPartEntry(const CharaPartEntryPlan& entry) {
  std::vector<uint8_t> out(kCharaPartHeadBytes + kCharaPartRecordBytes * entry.records.size(), 0);
  Put(&out, 0, entry.declared_count.value_or(static_cast<int32_t>(entry.records.size())));
  for (size_t i = 0; i < entry.records.size(); ++i) {
    PutRecord(&out, kCharaPartHeadBytes + kCharaPartRecordBytes * i, entry.records[i]);
  }
  return out;
}

// Sorts the label's plans into typed groups and hands them to BuildCat. Entries keep the order of
// the plan, and duplicate names are kept as separate entries.
std::vector<uint8_t> BuildCharaLabelCat(const CharaLabelPlan& label) {
  CatPlan plan;
  CatGroup models;
  models.type = 0;
  models.entryNames = true;
  for (const CharaModelEntryPlan& m : label.models)
    models.entries.push_back(CatEntry::Bytes(m.name, BuildRmd(m.model)));
  CatGroup textures;
  textures.type = 1;
  textures.entryNames = true;
  for (const CharaModelEntryPlan& m : label.models) {
    // A model without textures gets no entry here, so positions in the texture group can differ
    // from those in the model group; the shared name is what pairs them.
    if (m.textures <= 0) continue;
    std::vector<std::vector<uint8_t>> files;
    for (int i = 0; i < m.textures; ++i) {
      // The grey ramp gives image 0 the value 0, image 1 the value 40 and so on, in all four
      // channels including alpha. It wraps at 256: image 7 would be 280, stored as 24.
      const auto v = static_cast<uint8_t>(40 * i);
      // Sixteen bytes are a 2 by 2 image of four channels, matching the MakePng call below.
      std::vector<uint8_t> rgba(16, v);
      const auto colours = label.texture_colours.find(m.name);
      // The colour list may be shorter than the image count; the size check keeps the index inside
      // it. Models that share a name also share the list.
      if (colours != label.texture_colours.end() && static_cast<size_t>(i) < colours->second.size()) {
        const uint32_t c = colours->second[static_cast<size_t>(i)];
        for (size_t p = 0; p < rgba.size(); p += 4) {
          rgba[p] = static_cast<uint8_t>(c >> 16);
          rgba[p + 1] = static_cast<uint8_t>(c >> 8);
          rgba[p + 2] = static_cast<uint8_t>(c);
          rgba[p + 3] = 0xFF;
        }
      }
      files.push_back(MakePng(2, 2, rgba));
    }
    textures.entries.push_back(CatEntry::Bytes(m.name, MakeTexturePack(files)));
  }
  CatGroup motions;
  motions.type = 2;
  motions.entryNames = true;
  for (const CharaMotionEntryPlan& m : label.motions) {
    motions.entries.push_back(CatEntry::Bytes(m.name, MotionBytes(m.motion)));
  }
  CatGroup physics;
  physics.type = 8;
  physics.entryNames = true;
  physics.entries = label.physics_entries;
  CatGroup data;
  data.type = 9;
  data.entryNames = true;
  for (const CharaPartEntryPlan& e : label.part_entries) {
    data.entries.push_back(CatEntry::Bytes(e.name, BuildCharaPartEntry(e)));
  }
  // Raw entries come after the part entries in the same group, so their relative order is fixed by
  // this line.
  for (const CatEntry& e : label.raw_entries) data.entries.push_back(e);
  // Empty groups are left out of the file altogether; those that remain go in by ascending type.
  if (!models.entries.empty()) plan.groups.push_back(models);
  if (!textures.entries.empty()) plan.groups.push_back(textures);
  if (!motions.entries.empty()) plan.groups.push_back(motions);
  if (!physics.entries.empty()) plan.groups.push_back(physics);
  if (!data.entries.empty()) plan.groups.push_back(data);
  // Entries are found by name through the names group.
  plan.names.present = true;
  return BuildCat(plan).bytes;
}

std::map<std::string, std::vector<uint8_t>> BuildCharaPackage(const CharaPackagePlan& plan) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& [name, label] : plan.labels) files[name] = BuildCharaLabelCat(label);
  return files;
}

std::vector<CraftedCharaEntry> CraftedCharaPartEntries() {
  // Builds an entry whose records can be told apart: model keys count up from 100 and the flag
  // alternates 0, 1, 0. A declared count replaces only the number in the head, not the records.
  auto entry = [](int records, std::optional<int32_t> declared) {
    CharaPartEntryPlan e;
    e.name = "CHARA_ACC";
    for (int i = 0; i < records; ++i) {
      CharaPartRecordPlan r;
      r.model_key = static_cast<uint32_t>(100 + i);
      r.rotation[1] = 90.0f;
      r.flags = static_cast<uint32_t>(i & 1);
      e.records.push_back(r);
    }
    e.declared_count = declared;
    return BuildCharaPartEntry(e);
  };
  std::vector<CraftedCharaEntry> files;
  files.push_back({"good_one", entry(1, std::nullopt)});
  files.push_back({"good_three", entry(3, std::nullopt)});
  files.push_back({"seven_records", entry(7, std::nullopt)});
  files.push_back({"no_records", entry(0, std::nullopt)});
  files.push_back({"negative_count", entry(2, -2)});
  files.push_back({"lowest_count", entry(2, INT32_MIN)});
  // Forty records would need 16 + 40 * 72 = 2896 bytes, but the entry holds 160.
  files.push_back({"count_past_the_entry", entry(2, 40)});
  // This count times 72 does not fit in 32 bits, so it exercises the size arithmetic as well as
  // the bounds.
  files.push_back({"largest_count", entry(1, INT32_MAX)});
  std::vector<uint8_t> cut = entry(2, std::nullopt);
  // 160 bytes become 130: the second record starts at 88 and keeps 42 of its 72 bytes, ending
  // inside its first scale value, while the head still says 2.
  cut.resize(cut.size() - 30);
  files.push_back({"cut_record", cut});
  std::vector<uint8_t> head = entry(1, std::nullopt);
  // Nine bytes keep the whole count but only five of the twelve bytes that complete the head.
  head.resize(9);
  files.push_back({"cut_head", head});
  files.push_back({"empty", {}});
  return files;
}

}  // namespace qv::test

namespace qv::test {

// The head's stage count is copied from the plan and not taken from the stages given, so a good
// plan must set both alike. Each stage takes 16 bytes: a count and seven mesh numbers, then a
// count and seven texture numbers.
std::vector<uint8_t> BuildBreakEntry(const BreakPlan& plan) {
  std::vector<uint8_t> out(16 + 16 * plan.stages.size(), 0);
  std::memcpy(out.data(), &plan.stage_count, 4);
  std::memcpy(out.data() + 4, &plan.effect_texture, 4);
  for (size_t s = 0; s < plan.stages.size(); ++s) {
    const BreakStagePlan& stage = plan.stages[s];
    uint8_t* e = out.data() + 16 + 16 * s;
    // Without a declared count the full list size is written even when the list is longer than the
    // layout: nine meshes give a count of 9 with seven numbers stored.
    e[0] = stage.declared_meshes.value_or(static_cast<uint8_t>(stage.meshes.size()));
    for (size_t i = 0; i < stage.meshes.size() && i < 7; ++i) e[1 + i] = stage.meshes[i];
    e[8] = stage.declared_textures.value_or(static_cast<uint8_t>(stage.textures.size()));
    for (size_t i = 0; i < stage.textures.size() && i < 7; ++i) e[9 + i] = stage.textures[i];
  }
  return out;
}

// Each track gets a single key in its first channel, and its name is the key of "joint0", "joint1"
// and so on.
MotionPlan JointMotionPlan(int joints, int frames) {
  MotionPlan plan;
  plan.frameCount = static_cast<int16_t>(frames);
  plan.floatKeys = true;
  plan.tracks.resize(static_cast<size_t>(joints));
  for (int j = 0; j < joints; ++j) {
    plan.tracks[static_cast<size_t>(j)].name = NameKey(("joint" + std::to_string(j)).c_str());
    plan.tracks[static_cast<size_t>(j)].channels[0].push_back({0, 0.0f});
  }
  return plan;
}

// Builds the labels one by one. References into plan.labels stay valid while later labels are
// added, because std::map does not move its elements.
CharaPackagePlan CompleteCharaPackagePlan() {
  CharaPackagePlan plan;
  RmdPlan body = TexturedQuadPlan();
  body.bones = {{"ido", {0, 0, 0}, -1}, {"mune", {0, 1, 0}, 0}};
  SkinQuadPlan(&body, true);

  CharaLabelPlan& model = plan.labels["MODEL"];
  model.models = {{"HAIR", TexturedQuadPlan(), 1},
                  {"HEAD", TexturedQuadPlan(), 2},
                  {"BODY", body, 4},
                  {kSampleAccessoryModel, TexturedQuadPlan(), 1}};
  CharaPartRecordPlan ribbon;
  ribbon.part_slot = 7;
  // The key must come from the same name as the model entry above, or the record points to no
  // model in the package.
  ribbon.model_key = NameKey(kSampleAccessoryModel);
  ribbon.part_key = kSamplePartKey;
  model.part_entries.push_back({"CHARA_ACC", {ribbon}, std::nullopt});
  FacialPlan facial;
  facial.eyes.push_back({});
  facial.mouths.push_back({});
  facial.entries.push_back({1, 0, 0});
  model.raw_entries.push_back(CatEntry::Bytes("FACIAL", BuildFacialEntry(facial)));
  CharaScalePlan scale;
  scale.items.push_back({});
  model.raw_entries.push_back(CatEntry::Bytes("CHARA_SCALE", BuildCharaScaleEntry(scale)));
  model.raw_entries.push_back(CatEntry::Bytes("DEMO_PARAM", BuildDemoParamEntry({})));

  CharaLabelPlan& costume = plan.labels["COS"];
  costume.models = {
      {"BODY", body, 4}, {"BODY", body, 4}, {kSampleCostumeAccessoryModel, TexturedQuadPlan(), 1}};
  CharaPartRecordPlan cape;
  cape.part_slot = 8;
  cape.model_key = NameKey(kSampleCostumeAccessoryModel);
  costume.part_entries.push_back({"COS_ACC", {cape}, std::nullopt});
  BreakPlan breaks;
  // Set by hand to match the three stages below. The texture numbers used, 0 to 3, fit the four
  // textures of each body.
  breaks.stage_count = 3;
  breaks.effect_texture = 3;
  const auto stage = [](std::vector<uint8_t> meshes, std::vector<uint8_t> textures) {
    return BreakStagePlan{std::move(meshes), std::move(textures), std::nullopt, std::nullopt};
  };
  breaks.stages = {stage({0}, {0, 1}), stage({0, 1}, {1, 2}), stage({1}, {2, 3})};
  costume.raw_entries.push_back(CatEntry::Bytes("BREAK", BuildBreakEntry(breaks)));

  CharaLabelPlan& motions = plan.labels["MOTION_0"];
  motions.motions = {{"BODY_IDLE", JointMotionPlan(3)},
                     {"HAIR_IDLE", JointMotionPlan(5)},
                     {"PART_SWING", JointMotionPlan(2)}};
  MotionSetPlan anime = SampleMotionSetPlan();
  // The first id equals the sword's part_key under "WEAPON_0" and the second equals the ribbon's
  // under "MODEL", which ties this entry to both parts.
  anime.part_ids = {static_cast<uint32_t>(NameKey(kSampleWeaponModel)), kSamplePartKey, 0, 0, 0};
  // Clears the lists that came with the sample plan, so that only motions added to this label are
  // named.
  anime.lists = {};
  anime.lists[0] = {NameKey("BODY_IDLE")};
  anime.lists[1] = {NameKey("HAIR_IDLE")};
  anime.lists[2] = {NameKey("PART_SWING")};
  motions.raw_entries.push_back(CatEntry::Bytes("ANIME", BuildMotionSetEntry(anime)));
  motions.raw_entries.push_back(CatEntry::Bytes("ATTACK", BuildAttackEntry(SampleAttackPlan())));
  motions.raw_entries.push_back(CatEntry::Bytes("AI", BuildAiEntry({})));
  CharaParamPlan param;
  param.levels = {1, 2};
  motions.raw_entries.push_back(CatEntry::Bytes("CHARA_PARAM", BuildCharaParamEntry(param)));

  CharaLabelPlan& weapon = plan.labels["WEAPON_0"];
  weapon.models = {{kSampleWeaponModel, TexturedQuadPlan(), 1}};
  CharaPartRecordPlan sword;
  sword.model_key = NameKey(kSampleWeaponModel);
  sword.part_key = NameKey(kSampleWeaponModel);
  weapon.part_entries.push_back({"WEAPON_PARAM", {sword}, std::nullopt});
  return plan;
}

namespace {

// The complete character with every label's entries under "MODEL".
CharaLabelPlan OneLabelCharacter() {
  // Starts from "MODEL" and appends the other labels. Only models, motions, part entries and raw
  // entries are merged; the other labels' physics entries and texture colours would be lost if the
  // complete plan gained any.
  CharaPackagePlan plan = CompleteCharaPackagePlan();
  CharaLabelPlan one = plan.labels["MODEL"];
  for (const char* label : {"COS", "MOTION_0", "WEAPON_0"}) {
    const CharaLabelPlan& other = plan.labels[label];
    for (const CharaModelEntryPlan& m : other.models) {
      // The costume's two bodies are skipped, so the result has exactly one "BODY". It also has
      // four textures, so the break stages still fit it.
      if (m.name != "BODY") one.models.push_back(m);
    }
    one.motions.insert(one.motions.end(), other.motions.begin(), other.motions.end());
    one.part_entries.insert(one.part_entries.end(), other.part_entries.begin(), other.part_entries.end());
    one.raw_entries.insert(one.raw_entries.end(), other.raw_entries.begin(), other.raw_entries.end());
  }
  return one;
}

// Removes every entry of that name and adds the new one at the end, so the entry's position
// changes. If the name was absent, it is simply added.
void ReplaceRaw(CharaLabelPlan& label, const std::string& name, std::vector<uint8_t> bytes) {
  std::erase_if(label.raw_entries, [&](const CatEntry& e) { return e.name == name; });
  label.raw_entries.push_back(CatEntry::Bytes(name, std::move(bytes)));
}

}  // namespace

std::vector<CraftedCharaEntry> CraftedCharaPackages() {
  std::vector<CraftedCharaEntry> files;
  auto add = [&](const std::string& name, const CharaLabelPlan& label) {
    files.push_back({name, BuildCharaLabelCat(label)});
  };
  const CharaLabelPlan good = OneLabelCharacter();
  add("good_character", good);

  // A cut of 0 means the whole entry, and a cut at or past the end changes nothing.
  auto with_break = [&](const std::string& name, const BreakPlan& plan, size_t cut = 0) {
    CharaLabelPlan label = good;
    std::vector<uint8_t> bytes = BuildBreakEntry(plan);
    if (cut != 0 && cut < bytes.size()) bytes.resize(cut);
    ReplaceRaw(label, "BREAK", bytes);
    add(name, label);
  };
  const BreakStagePlan stage = {{0, 1}, {0, 1}, std::nullopt, std::nullopt};
  with_break("break_two_stages", {2, 1, {stage, stage}});
  with_break("break_one_stage", {1, 0, {stage}});
  // Nine stages are stated but three are written: 64 bytes where 160 would be needed.
  with_break("break_nine_stages", {9, 0, {stage, stage, stage}});
  with_break("break_negative_stages", {-3, 0, {stage}});
  // Forty bytes hold the head, the first stage and the mesh half of the second.
  with_break("break_cut_stages", {3, 0, {stage, stage, stage}}, 40);
  // Six bytes hold the stage count and half of the effect texture index.
  with_break("break_head_cut", {3, 0, {}}, 6);
  with_break("break_mesh_count_255", {2, 0, {stage, {{1}, {0}, uint8_t{255}, std::nullopt}}});
  with_break("break_texture_count_255", {2, 0, {stage, {{1}, {0}, std::nullopt, uint8_t{255}}}});
  with_break("break_mesh_number_200", {2, 0, {stage, {{200}, {0}, std::nullopt, std::nullopt}}});
  with_break("break_texture_index_200", {2, 0, {stage, {{0}, {200}, std::nullopt, std::nullopt}}});
  with_break("break_effect_index_huge", {2, 0x7FFFFFFF, {stage, stage}});

  // Level entries whose equipment-effect index lies outside the counters.
  auto with_level = [&](const std::string& name, int32_t equip_effect) {
    CharaLabelPlan label = good;
    CharaParamPlan param;
    CharaLevelEntryPlan entry;
    entry.equip_effect = equip_effect;
    param.entries = {entry};
    ReplaceRaw(label, "CHARA_PARAM", BuildCharaParamEntry(param));
    add(name, label);
  };
  with_level("level_equip_effect_16", 16);
  with_level("level_equip_effect_huge", 0x7FFFFFFF);
  // The lowest 32-bit value, written as a subtraction because 0x80000000 alone would be an
  // unsigned literal.
  with_level("level_equip_effect_negative", -0x7FFFFFFF - 1);

  CharaLabelPlan hairs = good;
  // Fifteen more join the one already in the good character.
  for (int i = 0; i < 15; ++i) hairs.models.push_back({"HAIR", TexturedQuadPlan(), 1});
  add("sixteen_hair_variants", hairs);
  CharaLabelPlan bones = good;
  RmdPlan big = TexturedQuadPlan();
  for (int b = 0; b < 400; ++b)
    big.bones.push_back({std::string("b").append(std::to_string(b)), {0, 0, 0}, b - 1});
  // The good body stays in front, so the big one is a second entry named "BODY".
  bones.models.push_back({"BODY", big, 1});
  add("body_of_400_bones", bones);
  CharaLabelPlan no_textures = good;
  // With no images for any model the texture group stays empty and is left out of the file.
  for (CharaModelEntryPlan& m : no_textures.models) m.textures = 0;
  add("no_textures", no_textures);

  auto with_parts = [&](const std::string& name, const std::string& entry,
                        std::vector<CharaPartRecordPlan> records, std::optional<int32_t> declared) {
    CharaLabelPlan label = good;
    // The good entry of this name has to go first, otherwise the label would hold both.
    std::erase_if(label.part_entries, [&](const CharaPartEntryPlan& e) { return e.name == entry; });
    label.part_entries.push_back({entry, std::move(records), declared});
    add(name, label);
  };
  CharaPartRecordPlan wild;
  wild.part_slot = 300;
  wild.model_key = NameKey(kSampleAccessoryModel);
  CharaPartRecordPlan negative = wild;
  negative.part_slot = -7;
  CharaPartRecordPlan weapon;
  weapon.model_key = NameKey(kSampleWeaponModel);
  with_parts("accessory_slot_300", "CHARA_ACC", {wild, negative}, std::nullopt);
  with_parts("accessory_count_huge", "CHARA_ACC", {wild}, 0x7FFFFFFF);
  with_parts("weapon_count_negative", "WEAPON_PARAM", {weapon}, -1);
  with_parts("weapons_in_accessory_slots", "WEAPON_PARAM", {weapon, weapon, weapon, weapon, weapon, weapon},
             std::nullopt);

  for (const char* record : {"ANIME", "ATTACK", "AI", "CHARA_PARAM", "CHARA_SCALE", "DEMO_PARAM", "FACIAL"}) {
    CharaLabelPlan label = good;
    for (CatEntry& e : label.raw_entries) {
      // Records of 8 bytes or fewer stay whole; longer ones lose their second half, with the
      // counts in the head left as they were.
      if (e.name == record && e.data.size() > 8) e.data.resize(e.data.size() / 2);
    }
    add(std::string("cut_") + record, label);
  }
  return files;
}

std::vector<CraftedCharaEntry> CraftedPhysicsPackages() {
  std::vector<CraftedCharaEntry> files;
  PhysicsSkeletonPlan skeleton;
  skeleton.chains = {{"cape", "thorax", 4}, {"sheetA", "hips", 3}, {"sheetB", "hips", 3}};
  // Kept in a variable because PlanBone looks up bone numbers in it; they hold only if this same
  // plan becomes the "BODY" model below.
  const RmdPlan body = PhysicsSkeletonRmdPlan(skeleton);
  CharaLabelPlan base = OneLabelCharacter();
  for (CharaModelEntryPlan& m : base.models) {
    if (m.name == "BODY") m.model = body;
    if (m.name == "HAIR") m.model = PhysicsHairRmdPlan({3, 2});
  }
  PhysicsCosPlan cos;
  cos.spheres = {
      {PlanBone(body, "thorax"), PlanBone(body, "neck"), 0.5f, 2.0f, PlanBone(body, "head"), 1, 1, 1}};
  // Four nodes match the length 4 asked for the cape chain, "cape_00" to "cape_03".
  for (int i = 0; i < 4; ++i) cos.entries.push_back({1, 0, i, PlanBone(body, "cape_0" + std::to_string(i))});
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::string(c == 0 ? "sheetA" : "sheetB") + "_0" + std::to_string(i);
      cos.entries.push_back({7, c, i, PlanBone(body, name)});
    }
  }
  // Kind 0 marks an entry to be ignored, so the good record covers that case too.
  cos.entries.push_back({0, 0, 0, PlanBone(body, "skirtA_01"), 0.5f});
  PhysicsHairPlan hair;
  for (int c = 0; c < 2; ++c) {
    // Three and two nodes repeat the lengths given to the hair model above, so change both
    // together. The entries end up as chain 0 nodes 0 to 2, then chain 1 nodes 0 and 1; the edits
    // below rely on these positions.
    for (int i = 0; i < (c == 0 ? 3 : 2); ++i) {
      hair.entries.push_back({c, i, "hair" + std::to_string(c) + "_" + std::to_string(i), 1 + c});
    }
  }
  const PhysicsBustPlan bust;

  // A null plan leaves its record out; with all three null the label has no physics group.
  auto add = [&](const std::string& name, const PhysicsCosPlan* c, const PhysicsHairPlan* h,
                 const PhysicsBustPlan* b) {
    CharaLabelPlan label = base;
    if (c != nullptr)
      label.physics_entries.push_back(CatEntry::Bytes("physics_cos", BuildPhysicsCosEntry(*c)));
    if (h != nullptr)
      label.physics_entries.push_back(CatEntry::Bytes("physics_here", BuildPhysicsHairEntry(*h)));
    if (b != nullptr)
      label.physics_entries.push_back(CatEntry::Bytes("physics_bust", BuildPhysicsBustEntry(*b)));
    files.push_back({name, BuildCharaLabelCat(label)});
  };
  add("physics_good", &cos, &hair, &bust);
  add("physics_no_records", nullptr, nullptr, nullptr);

  // Each edit works on its own copy, so cases do not affect one another, and the hair and bust
  // records stay good.
  auto with_cos = [&](const std::string& name, const std::function<void(PhysicsCosPlan&)>& edit) {
    PhysicsCosPlan c = cos;
    edit(c);
    add(name, &c, &hair, &bust);
  };
  with_cos("cos_cut_head", [](PhysicsCosPlan& c) { c.cut_to = 100; });
  // Leaves one whole 32-byte entry and 8 bytes of the next, while the stated size still covers
  // them all.
  with_cos("cos_short_entries", [](PhysicsCosPlan& c) { c.cut_to = kPhysicsCosHeadBytes + 40; });
  with_cos("cos_bytes_huge", [](PhysicsCosPlan& c) { c.declared_bytes = 0x7FFFFFFF; });
  with_cos("cos_bytes_negative", [](PhysicsCosPlan& c) { c.declared_bytes = -64; });
  with_cos("cos_130_entries", [&](PhysicsCosPlan& c) {
    // Added to the 11 good entries this makes 141. Kinds run through 1 to 8, chains 0 to 4 and
    // nodes 0 to 25; the last, i = 129, is kind 2, chain 4, node 25.
    for (int i = 0; i < 130; ++i) c.entries.push_back({1 + i % 8, i % 5, i / 5, i});
  });
  with_cos("cos_bones_outside", [](PhysicsCosPlan& c) {
    c.entries.push_back({1, 1, 0, 10000});
    c.entries.push_back({1, 1, 1, -5});
    c.entries.push_back({7, 2, 0, 0x7FFFFFFF});
  });
  // The bone number stays ordinary here, so only the chain and node numbers are out of range.
  with_cos("cos_grid_outside", [](PhysicsCosPlan& c) {
    c.entries.push_back({1, 100, 0, 3});
    c.entries.push_back({1, 0, 20, 3});
    c.entries.push_back({7, -1, 1, 3});
    c.entries.push_back({3, 0x7FFFFFFF, 0x7FFFFFFF, 3});
  });
  with_cos("cos_sphere_bones_outside", [](PhysicsCosPlan& c) {
    // Replaces the good sphere and fills all 32 records the block has room for.
    c.spheres.assign(32, {9999, -7, 0.5f, 1.0f, 12345});
  });
  with_cos("cos_skirt_mode_4", [](PhysicsCosPlan& c) { c.skirt_mode = 4; });

  auto with_hair = [&](const std::string& name, const std::function<void(PhysicsHairPlan&)>& edit) {
    PhysicsHairPlan h = hair;
    edit(h);
    add(name, &cos, &h, &bust);
  };
  with_hair("here_word4_zero", [](PhysicsHairPlan& h) { h.declared_bytes = 0; });
  with_hair("here_word4_huge", [](PhysicsHairPlan& h) { h.declared_bytes = 0x7FFFFFFF; });
  with_hair("here_word4_negative", [](PhysicsHairPlan& h) { h.declared_bytes = -32; });
  with_hair("here_cut_head", [](PhysicsHairPlan& h) { h.cut_to = 10; });
  with_hair("here_unsorted", [](PhysicsHairPlan& h) { std::reverse(h.entries.begin(), h.entries.end()); });
  with_hair("here_chain_gaps", [](PhysicsHairPlan& h) {
    // Chain 0 keeps nodes 0 and 2, chain 1 keeps only node 1, and the moved nodes stand alone in
    // chains 39 and 7.
    h.entries[1].chain = 39;
    h.entries[3].chain = 7;
  });
  with_hair("here_indices_huge", [](PhysicsHairPlan& h) {
    h.entries[0].chain = 0x7FFFFFFF;
    h.entries[1].index = 0x7FFFFFFF;
    h.entries[2].chain = -3;
  });
  with_hair("here_130_entries", [](PhysicsHairPlan& h) {
    // Makes 135 entries in chains 0 to 6 of up to 20 nodes, all naming one real bone, so only the
    // number of entries and nodes is unusual.
    for (int i = 0; i < 130; ++i) h.entries.push_back({i / 20, i % 20, "hair0_0"});
  });

  PhysicsBustPlan cut_bust = bust;
  // Forty of the record's 56 bytes remain.
  cut_bust.cut_to = 40;
  add("bust_cut", &cos, &hair, &cut_bust);
  PhysicsBustPlan unknown = bust;
  // The record itself is well formed; only the two names match no bone of the skeleton.
  unknown.side0_bone = "none_R";
  unknown.side1_bone = "none_L";
  add("bust_unknown_bones", &cos, &hair, &unknown);
  return files;
}

}  // namespace qv::test
