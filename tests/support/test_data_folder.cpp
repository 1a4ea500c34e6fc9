#include "support/test_data_folder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "support/adv_ui_writer.h"
#include "support/cat_writer.h"
#include "support/char_sel_writer.h"
#include "support/chara_package_writer.h"
#include "support/chara_table_writer.h"
#include "support/common_win_writer.h"
#include "support/config_writer.h"
#include "support/effect_data_writer.h"
#include "support/effect_pack_writer.h"
#include "support/field_package_writer.h"
#include "support/fnm_writer.h"
#include "support/hud_package_writer.h"
#include "support/image_files.h"
#include "support/loading_screen_writer.h"
#include "support/logo_writer.h"
#include "support/medal_writer.h"
#include "support/message_win_writer.h"
#include "support/mini_map_writer.h"
#include "support/model_effect_writer.h"
#include "support/movie_files.h"
#include "support/name_key.h"
#include "support/portrait_package_writer.h"
#include "support/quest_ui_writer.h"
#include "support/rect_table_writer.h"
#include "support/result_screen_writer.h"
#include "support/rmo_writer.h"
#include "support/save_block_writer.h"
#include "support/save_file_writer.h"
#include "support/setup_equip_writer.h"
#include "support/setup_pages_writer.h"
#include "support/setup_top_writer.h"
#include "support/sound_files.h"
#include "support/stage_header_writer.h"
#include "support/stage_layout_writer.h"
#include "support/text_font_writer.h"
#include "support/text_table_writer.h"
#include "support/title_writer.h"
#include "support/tower_ui_writer.h"
#include "support/tutorial_writer.h"
#include "support/ui_rig_writer.h"
#include "support/vsmode_writer.h"
#include "support/world_ui_writer.h"
#include "support/xact_writer.h"

namespace qv::test {

namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
void Append(Bytes* out, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof value);
}

CatEntry Data(const std::string& name, Bytes bytes) { return CatEntry::Bytes(name, std::move(bytes)); }

// A cat of one group whose entries are found by name.
Bytes NamedCat(uint32_t type, std::vector<CatEntry> entries) {
  CatPlan plan;
  plan.groups.push_back(CatGroup{type, std::move(entries), true});
  plan.names.present = true;
  return CatBytes(plan);
}

// ------------------------------------------------------------------ font

Bytes ButtonTexture() {
  std::vector<Bytes> icons;
  for (const auto& colour : kTestButtonColours) {
    Bytes rgba;
    for (int i = 0; i < kTestButtonPixels * kTestButtonPixels; ++i)
      rgba.insert(rgba.end(), colour.begin(), colour.end());
    icons.push_back(MakePng(kTestButtonPixels, kTestButtonPixels, rgba));
  }
  return MakeTexturePack(icons);
}

// The readable font, checked against every text the folder carries.
bool FontPackage(const std::string& font_file, Bytes* out, std::string* error) {
  TextFont font;
  if (!BuildTextFont(font_file, TestFolderTexts(), &font, error)) return false;
  *out =
      NamedCat(9, {Data("TEX", TextFontTexture(font)), Data("BUTTON", ButtonTexture()),
                   Data("FILTER", Bytes(font.chars.begin(), font.chars.end())), Data("WIDTH", font.width)});
  return true;
}

// ------------------------------------------------------------- bootstrap

// Two characters, "n00" and "n01", with one row of each equipment table.
Bytes LevelTables() {
  std::vector<LevelTablePlan> tables;
  for (const char* id : {"n00", "n01"}) {
    LevelTablePlan table;
    table.id = NameKey(id);
    table.skills = {{{1, 0}, {5, 1}, {10, 2}, {20, 3}}};
    table.rows = {{100, 1, {1000, 100, 100, 100, 100}, 0}, {300, 2, {1100, 110, 110, 110, 110}, 0}};
    tables.push_back(table);
  }
  return LevelTablesEntry(tables);
}

std::array<int32_t, 5> OneBonus(int stat) {
  std::array<int32_t, 5> bonus{};
  bonus[stat] = 10;
  return bonus;
}

Bytes MainPackage() {
  return NamedCat(
      9,
      {Data("GAMESTATUS", BuildStatusTable(2, {NameKey("n00"), NameKey("n01")})),
       Data("EQUIP_PARAM", EquipEntry(std::vector<CostumeRowPlan>{
                               {NameKey("cos_n00_00"), NameKey("n00"), NameKey("n00_00"), 100},
                               {NameKey("cos_n01_00"), NameKey("n01"), NameKey("n01_00"), 100}})),
       Data("EQUIP_PARAM", EquipEntry(std::vector<WeaponRowPlan>{
                               {NameKey("wep_n00_00"), NameKey("n00"), NameKey("w_n00_00"), OneBonus(2)},
                               {NameKey("wep_n00_01"), NameKey("n00"), NameKey("w_n00_01"), OneBonus(4)},
                               {NameKey("wep_n01_00"), NameKey("n01"), NameKey("w_n01_00"), OneBonus(3)}})),
       Data("EQUIP_PARAM", EquipEntry(std::vector<HairRowPlan>{
                               {NameKey("hair_n00_00"), NameKey("n00"), NameKey("n00_hair00")},
                               {NameKey("hair_n01_00"), NameKey("n01"), NameKey("n01_hair00")}})),
       Data("EQUIP_PARAM", EquipEntry(std::vector<AccessoryRowPlan>{
                               {NameKey("acce000"), {100, 0, 0, 0, 0}, 0}, {NameKey("acce001"), {}, 10}})),
       Data("CHARA_PARAM", LevelTables()), Data("COMMON_ATK", BuildAttackEntry(SampleAttackPlan()))});
}

// A 2 x 2 texture of one colour (0xAARRGGBB).
Bytes PlainTexture(uint32_t argb) {
  Bytes rgba;
  for (int i = 0; i < 4; ++i) {
    for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(argb >> shift));
  }
  return MakeTexturePack({MakePng(2, 2, rgba)});
}

Bytes ShadowTexture() {
  const int size = kTestShadowPixels;
  Bytes rgba(static_cast<size_t>(size) * size * 4, 0);
  const float centre = (size - 1) / 2.0f, radius = size / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(x - centre, y - centre) / radius;
      rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] =
          static_cast<uint8_t>(d >= 1.0f ? 0 : std::lround(255.0f * (1.0f - d)));
    }
  }
  return MakeTexturePack({MakePng(size, size, rgba)});
}

// An effect of one small emitter under its root that ends after a second:
// an FxQuadA, the kind the program registers, emitting on a loop so that
// the effect's own duration ends it.
Bytes OneSecondEffect() {
  EffectDataPlan plan;
  plan.duration = 30;  // in effect ticks, 30 a second
  plan.root.name = "root";
  EffectRecordPlan emitter;
  emitter.type = 3;
  emitter.name = "emitter";
  EffectEmissionPlan emission;
  emission.emit_loop = 1;
  emission.life_base = 10;
  emission.emit_duration = 10;
  AddEmission(&emitter, emission);
  plan.root.children = {emitter};
  return BuildEffectData(plan);
}

// Record offsets of the emitter kinds the intro's effect sets. Modes: 1
// a value, 2 a fixed base, 3 a base moving by its velocity; scale mode 16
// a square of the base half size; depth function 7 always, blend 0 opaque.
constexpr uint32_t kQuadATexture = 64, kQuadAPositionMode = 292, kQuadAScaleMode = 300, kQuadAPosition = 636,
                   kQuadAScale = 780, kQuadABlend = 1680, kQuadADepth = 1692;
constexpr uint32_t kQuadBColourMode = 404, kQuadBPositionMode = 392, kQuadBRotationMode = 396,
                   kQuadBScaleMode = 400, kQuadBPosition = 732, kQuadBRotation = 804, kQuadBBlend = 1824,
                   kQuadBDepth = 1836, kQuadBSizeX = 1992, kQuadBSizeY = 1996, kQuadBOrient = 2120,
                   kQuadBOrientSub = 2124;
constexpr uint32_t kQuadBCorners[4] = {104, 136, 168, 200};
constexpr uint32_t kPointColour = 88, kPointPositionMode = 192, kPointScaleMode = 196, kPointColourMode = 200,
                   kPointScale = 252, kPointPosition = 436, kPointBlend = 568, kPointDepth = 580;
constexpr uint32_t kTrailColour1 = 104, kTrailColour2 = 136, kTrailPositionMode = 324, kTrailScaleMode = 332,
                   kTrailColourMode = 336, kTrailScale = 476, kTrailWidthFactor = 540, kTrailPosition = 732,
                   kTrailBlend = 1688, kTrailDepth = 1700;
constexpr uint32_t kModelName = 64, kModelColour = 120, kModelPositionMode = 344, kModelRotationMode = 348,
                   kModelScaleMode = 352, kModelColourMode = 356, kModelPosition = 700, kModelScale = 844,
                   kModelBlend = 1744, kModelDepth = 1756, kModelOrient = 1896;
constexpr uint32_t kGpuColour = 104, kGpuVisible = 136, kGpuRespawn = 137, kGpuLife = 160, kGpuCount = 172,
                   kGpuSize = 240, kGpuAlpha = 248, kGpuPosition = 348, kGpuBlend = 444, kGpuDepth = 476;
constexpr uint32_t kGroupColour = 72, kGroupScaleMode = 180, kGroupColourMode = 184, kGroupAlphaMode = 188,
                   kGroupAlpha = 244, kGroupScale = 484;
// The force fields' types and where each keeps its enabled byte.
constexpr std::array<std::pair<uint32_t, uint32_t>, 7> kFieldEnabledAt = {
    {{9, 56}, {10, 57}, {11, 57}, {12, 57}, {13, 56}, {14, 57}, {15, 73}}};

constexpr uint32_t kTargetPoint = 168;
constexpr int kIntroTicks = 30;  // the effect's second, in effect ticks

float Unit(uint8_t c) { return static_cast<float>(c) / 255.0f; }

std::array<float, 3> IntroPlace(const TestIntroEmitter& e) {
  std::array<float, 3> at{};
  for (size_t i = 0; i < 3; ++i) at[i] = kTestStageStart[i] + e.place[i];
  return at;
}

void PutTriple(EffectRecordPlan* r, uint32_t at, const std::array<float, 3>& v) {
  for (uint32_t i = 0; i < 3; ++i) r->floats.push_back({at + 4 * i, v[i]});
}

std::string IntroTexture(const TestIntroEmitter& e) {
  return std::string(e.name) == "quad_a" ? kTestIntroEffectTexture : std::string("fx_") + e.name;
}

// An FxQuadA of squares of the emitter's plain texture at its place.
EffectRecordPlan IntroQuadA(const TestIntroEmitter& e, float half_size) {
  EffectRecordPlan r = BurstEmitter(3, kIntroTicks);
  r.name = e.name;
  r.strings.push_back({kQuadATexture, IntroTexture(e)});
  r.words.push_back({kQuadAPositionMode, 2});
  r.words.push_back({kQuadAScaleMode, 16});
  r.words.push_back({kQuadADepth, 7});
  r.words.push_back({kQuadABlend, 0});
  PutTriple(&r, kQuadAPosition, IntroPlace(e));
  r.floats.push_back({kQuadAScale, half_size});
  return r;
}

// An FxQuadB of its orientation mode (and sub-mode), its four corners of
// the emitter's colour; modes 4 and 5 turn it along its travel, so it
// moves a unit a tick along +x.
EffectRecordPlan IntroQuadB(const TestIntroEmitter& e, uint32_t mode, uint32_t sub_mode,
                            const std::array<float, 3>& degrees) {
  EffectRecordPlan r = BurstEmitter(2, kIntroTicks);
  r.name = e.name;
  const bool moving = mode >= 4;
  r.words.push_back({kQuadBOrient, mode});
  r.words.push_back({kQuadBOrientSub, sub_mode});
  r.words.push_back({kQuadBPositionMode, moving ? 3u : 2u});
  r.words.push_back({kQuadBRotationMode, 1});
  r.words.push_back({kQuadBScaleMode, 1});
  r.words.push_back({kQuadBColourMode, 5});
  r.words.push_back({kQuadBDepth, 7});
  r.words.push_back({kQuadBBlend, 0});
  PutTriple(&r, kQuadBPosition, IntroPlace(e));
  PutTriple(&r, kQuadBRotation, degrees);
  if (moving) r.floats.push_back({kQuadBPosition + 24, 1.0f});
  r.floats.push_back({kQuadBSizeX, kTestIntroParticleHalfSize});
  r.floats.push_back({kQuadBSizeY, kTestIntroParticleHalfSize});
  for (uint32_t corner : kQuadBCorners) {
    PutTriple(&r, corner, {Unit(e.colour[0]), Unit(e.colour[1]), Unit(e.colour[2])});
  }
  return r;
}

EffectRecordPlan IntroEmitter(const TestIntroEmitter& e) {
  const std::string name = e.name;
  const std::array<float, 3> colour = {Unit(e.colour[0]), Unit(e.colour[1]), Unit(e.colour[2])};
  if (name == "quad_a") return IntroQuadA(e, kTestIntroEffectHalfSize);
  if (name == "quad_b0") return IntroQuadB(e, 0, 0, {0, 0, 45});
  if (name == "quad_b1") return IntroQuadB(e, 1, 0, {30, 0, 45});
  if (name == "quad_b2_draw") return IntroQuadB(e, 2, 0, {0, 0, 0});
  if (name == "quad_b2_camera") return IntroQuadB(e, 2, 1, {0, 0, 0});
  if (name == "quad_b3") return IntroQuadB(e, 3, 0, {0, 30, 0});
  if (name == "quad_b4") return IntroQuadB(e, 4, 0, {0, 0, 0});
  if (name == "quad_b5") return IntroQuadB(e, 5, 0, {0, 0, 0});
  if (name == "trail") {
    // A point born every tick, rising two units a tick: a ribbon as wide
    // as a particle, both edges of the colour.
    EffectEmissionPlan emission;
    emission.emit_duration = kIntroTicks;
    emission.emit_count = 1;
    emission.life_base = kIntroTicks;
    emission.fixed_seed = 1;
    EffectRecordPlan r;
    r.type = 7;
    r.name = e.name;
    AddEmission(&r, emission);
    r.words.push_back({kTrailPositionMode, 3});
    PutTriple(&r, kTrailPosition, IntroPlace(e));
    r.floats.push_back({kTrailPosition + 28, 2.0f});
    r.words.push_back({kTrailScaleMode, 2});
    r.floats.push_back({kTrailScale, kTestIntroParticleHalfSize});
    r.floats.push_back({kTrailWidthFactor, 1.0f});
    r.words.push_back({kTrailColourMode, 5});
    PutTriple(&r, kTrailColour1, colour);
    PutTriple(&r, kTrailColour2, colour);
    r.words.push_back({kTrailDepth, 7});
    r.words.push_back({kTrailBlend, 0});
    return r;
  }
  if (name == "point") {
    EffectRecordPlan r = BurstEmitter(4, kIntroTicks);
    r.name = e.name;
    r.words.push_back({kPointPositionMode, 2});
    r.words.push_back({kPointColourMode, 1});
    r.words.push_back({kPointScaleMode, 2});
    r.words.push_back({kPointDepth, 7});
    r.words.push_back({kPointBlend, 0});
    PutTriple(&r, kPointPosition, IntroPlace(e));
    PutTriple(&r, kPointColour, colour);
    r.floats.push_back({kPointScale, kTestIntroParticleHalfSize});
    return r;
  }
  if (name == "model") {
    // The unit square model, scaled to a particle's size, facing +z.
    EffectRecordPlan r = BurstEmitter(6, kIntroTicks);
    r.name = e.name;
    r.strings.push_back({kModelName, kTestIntroModel});
    r.words.push_back({kModelOrient, 1});
    r.words.push_back({kModelPositionMode, 2});
    r.words.push_back({kModelRotationMode, 1});
    r.words.push_back({kModelScaleMode, 2});
    r.words.push_back({kModelColourMode, 1});
    r.words.push_back({kModelDepth, 7});
    r.words.push_back({kModelBlend, 0});
    PutTriple(&r, kModelPosition, IntroPlace(e));
    const float size = 2.0f * kTestIntroParticleHalfSize;
    PutTriple(&r, kModelScale, {size, size, size});
    PutTriple(&r, kModelColour, colour);
    return r;
  }
  if (name == "gpu") {
    // Sixteen particles born at the place, still, reborn as they die.
    EffectRecordPlan r;
    r.type = 5;
    r.name = e.name;
    r.words = {{kGpuCount, 16}, {kGpuLife, kIntroTicks}, {kGpuDepth, 7}, {kGpuBlend, 0}};
    PutTriple(&r, kGpuColour, colour);
    r.floats.push_back({kGpuAlpha, 1.0f});
    r.floats.push_back({kGpuSize, kTestIntroParticleHalfSize});
    PutTriple(&r, kGpuPosition, IntroPlace(e));
    r.bytes.push_back({kGpuRespawn, 1});
    r.bytes.push_back({kGpuVisible, 1});
    return r;
  }
  if (name == "fields") {
    // Every field enabled with its other values zero: none moves the
    // still squares, each runs its steps.
    EffectRecordPlan r = IntroQuadA(e, kTestIntroParticleHalfSize);
    for (const auto& [type, enabled_at] : kFieldEnabledAt) {
      EffectRecordPlan field = EffectRecord(type, "field" + std::to_string(type));
      field.bytes.push_back({enabled_at, 1});
      if (type == 15) PutTriple(&field, kTargetPoint, IntroPlace(e));
      r.children.push_back(field);
    }
    return r;
  }
  // The group: one group particle for the effect's second, whose cycle
  // starts its FxQuadA.
  EffectRecordPlan group = BurstEmitter(0, kIntroTicks);
  group.name = e.name;
  group.words.push_back({kGroupScaleMode, 2});
  PutTriple(&group, kGroupScale, {1, 1, 1});
  group.words.push_back({kGroupColourMode, 1});
  PutTriple(&group, kGroupColour, {1, 1, 1});
  group.words.push_back({kGroupAlphaMode, 1});
  group.floats.push_back({kGroupAlpha, 1.0f});
  EffectRecordPlan quad = IntroQuadA(e, kTestIntroParticleHalfSize);
  quad.name = "group_quad";
  group.children = {quad};
  return group;
}

// The intro's effect: a second of every kind's emitter but the one named.
Bytes IntroEffect(const std::string& without_emitter) {
  EffectDataPlan plan;
  plan.duration = kIntroTicks;
  plan.root.name = "root";
  for (const TestIntroEmitter& e : kTestIntroEmitters) {
    if (without_emitter == e.name) continue;
    plan.root.children.push_back(IntroEmitter(e));
    if (e.type == 3 || e.type == 0) plan.textures.push_back(IntroTexture(e));
    if (e.type == 6) plan.models.push_back(kTestIntroModel);
  }
  return BuildEffectData(plan);
}

// A square over local x and y -0.5..0.5 facing +z, its vertices white.
Bytes IntroModel() {
  EffectModelPartPlan square = MeshModelPart({{{-0.5f, -0.5f, 0}, {0, 0, 1}},
                                              {{0.5f, -0.5f, 0}, {0, 0, 1}},
                                              {{0.5f, 0.5f, 0}, {0, 0, 1}},
                                              {{-0.5f, 0.5f, 0}, {0, 0, 1}}},
                                             {{0, 1, 2}, {0, 2, 3}});
  for (uint32_t v = 0; v < square.vertex_count; ++v)
    std::memset(square.vertices.data() + 28 * v + 12, 0xFF, 4);
  EffectModelPlan model;
  model.parts = {square};
  return BuildEffectModel(model);
}

}  // namespace

std::vector<uint8_t> TestModelEffectFile() {
  ModelEffectModelPlan ring;
  ring.name = "n00_ring";
  ring.text = ModelEffectText(kTestModelEffectId, true);
  ring.motions = {ModelEffectMotion(20, 0.0f), ModelEffectMotion(20, 0.5f)};
  ModelEffectFilePlan plan;
  plan.models = {ring};
  plan.material_animations = {"n00_ring_0"};
  return BuildModelEffectFile(plan);
}

std::vector<uint8_t> TestStageEffectPack(const std::string& without_emitter) {
  bool known = without_emitter.empty();
  for (const TestIntroEmitter& e : kTestIntroEmitters) known = known || without_emitter == e.name;
  if (!known) return {};
  EffectPackPlan plan;
  for (const TestIntroEmitter& e : kTestIntroEmitters) {
    if (e.type != 3 && e.type != 0) continue;
    plan.textures.push_back(IntroTexture(e));
    plan.texture_colours.push_back({e.colour[0], e.colour[1], e.colour[2], 255});
  }
  plan.models = {{"FX_EFF_MODEL", kTestIntroModel, IntroModel()}};
  plan.effects = {EffectPackEffect(kTestIntroEffect, false, 2, IntroEffect(without_emitter)),
                  EffectPackEffect(kTestClearEffect, false, 2, OneSecondEffect())};
  return BuildEffectPack(plan);
}

namespace {

Bytes BarrierWallChunk();
Bytes BarrierModel();

Bytes ActPackage() {
  const MotionPlan camera = CameraMotionPlan(
      kTestStartCamFrames, {{0, 0.0f, 150.0f, 400.0f}, {kTestStartCamFrames, 0.0f, 150.0f, 300.0f}},
      {{0, 0.0f, 100.0f, 0.0f}}, 36.0f);
  CatPlan plan;
  plan.groups.push_back(CatGroup{0, {Data(kTestBarrierName, BarrierModel())}, true});
  plan.groups.push_back(CatGroup{
      1, {Data("SHADOW", ShadowTexture()), Data(kTestBarrierName, PlainTexture(kTestBarrierColour))}, true});
  plan.groups.push_back(CatGroup{3, {Data("START_CAM", MotionBytes(camera))}, true});
  plan.groups.push_back(CatGroup{9, {Data(std::string(kTestBarrierName) + "_w", BarrierWallChunk())}, true});
  plan.names.present = true;
  return CatBytes(plan);
}

Bytes CommonUiPackage() {
  std::vector<UiRigLayout> layouts = CommonWinLayouts();
  for (UiRigLayout& layout : MessageWinLayouts()) layouts.push_back(std::move(layout));
  // The loading screen's panel; its arrows take the message window's
  // "CUR_WIDTH" and "CUR_LENGTH".
  layouts.push_back(LoadingScreenLayouts().front());
  layouts.push_back(TutorialListLayout());
  return BuildUiRigPackage(layouts);
}

// ------------------------------------------------------------------ texts

// The text tables' entry names in kind order.
constexpr const char* kTextTables[] = {"NAME",     "HELP",  "ITEMNAME", "STAGE",     "SCENARIO",  "MISSION",
                                       "VOICE",    "BUKI",  "MENUTEXT", "NEWSTEXT",  "SOUNDTEXT", "SOUNDINFO",
                                       "SOUNDCUE", "MEDAL", "ARMSINFO", "SKILLINFO", "MEDALPOP",  "TUTORIAL"};

Bytes GameTextFile() {
  std::vector<std::pair<std::string, std::vector<TextEntry>>> tables;
  for (const char* name : kTextTables) tables.push_back({name, {}});
  for (const TestText& t : TestGameTexts()) tables.at(t.kind).second.push_back({NameKey(t.label), t.text});
  return BuildTextFile(tables);
}

Bytes SubtitleTable(int table) {
  std::vector<const TestSubtitle*> items;
  for (const TestSubtitle& s : TestSubtitles()) {
    if (s.table == table) items.push_back(&s);
  }
  Bytes out;
  Append<int32_t>(&out, static_cast<int32_t>(items.size()));
  std::string strings;
  const size_t start = 4 + 8 * items.size();
  for (const TestSubtitle* s : items) {
    Append<int32_t>(&out, static_cast<int32_t>(start + strings.size()));
    strings += s->cue;
    strings += '\0';
    Append<int32_t>(&out, static_cast<int32_t>(start + strings.size()));
    strings += s->text;
    strings += '\0';
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

Bytes SubtitlePack() {
  CatPlan plan;
  CatGroup tables{0, {}, false};
  for (int t = 0; t < kTestSubtitleTables; ++t) tables.entries.push_back(Data("", SubtitleTable(t)));
  plan.groups.push_back(tables);
  return CatBytes(plan);
}

// ------------------------------------------------------------------ sound

Bytes SoundBankFile(const TestSoundBank& bank) {
  const std::string waves = std::string(bank.name) + "_waves";
  XsbPlan sounds;
  sounds.name = bank.name;
  sounds.waveBanks = {waves};
  XwbPlan wave_bank;
  wave_bank.name = waves;
  // Each cue plays a sound of its own, whose one wave is the cue's tone.
  for (size_t i = 0; i < bank.cues.size(); ++i) {
    XsbSound tone;
    tone.category = bank.category;
    tone.complex = bank.looping;
    tone.loopCount = bank.looping ? 255 : 0;
    tone.wave = static_cast<uint16_t>(i);
    // The "Volume" curve of the settings file the folder carries.
    tone.curveCodes = {BuildXgs(GameCategoryGlobalSettings()).curveCodes.at(0)};
    sounds.sounds.push_back(tone);
    sounds.cues.push_back({bank.cues[i], false, static_cast<uint16_t>(i)});
    XwbWave wave;
    wave.rate = kToneRate;
    wave.data = SineWave(TestCueHertz(bank, i), kToneRate, bank.samples, kToneAmplitude);
    wave_bank.waves.push_back(wave);
  }
  return BankFile(BuildXsb(sounds).bytes, BuildXwb(wave_bank).bytes);
}

// ---------------------------------------------------------------- writing

// The bytes of every file, by path.
// The files of the party's character 0 ("n00") as the resource store
// looks them up: its model by the hair row's file key, its motions, its
// costume by the costume row's and its weapon by the weapon row's.
struct TestPartyFile {
  const char* table;
  const char* key2;
  const char* key3;
  const char* label;
  const char* path;
};
constexpr TestPartyFile kTestPartyFiles[] = {
    {"CHARA", "n00_hair00", "", "MODEL", "chara/n00_model.cat"},
    {"CHARA", "MOTION", "cmn", "MOTION_0", "chara/n00_motion.cat"},
    {"CHARACOS", "n00_00", "", "COS", "chara/n00_cos.cat"},
    {"WEAPON", "w_n00_00", "", "WEAPON_0", "chara/n00_weapon.cat"},
};

// The files of the stage's enemy "en01" as the resource store looks them
// up.
constexpr TestPartyFile kTestEnemyFiles[] = {
    {"CHARA", "MODEL", "", "MODEL", "chara/en01_model.cat"},
    {"CHARA", "MOTION", "cmn", "MOTION_0", "chara/en01_motion.cat"},
};

// ------------------------------------------------------------ figures

// A figure's bone and the box on it, at rest (feet at height 0, the
// figure's front toward +z).
struct FigurePart {
  const char* bone;
  const char* parent;
  std::array<float, 3> offset;  // from the parent's joint
  std::array<float, 3> min, max;
  bool head;  // of the head's material
};
constexpr FigurePart kFigureParts[] = {
    {"ido", nullptr, {0, 95, 0}, {-24, 84, -14}, {24, 110, 14}, false},
    {"mune", "ido", {0, 35, 0}, {-26, 110, -15}, {26, 150, 15}, false},
    {"head", "mune", {0, 22, 0}, {-14, 150, -14}, {14, 176, 14}, true},
    {kTestFigureArmBones[0], "mune", {-33, 16, 0}, {-40, 82, -7}, {-26, 148, 7}, false},
    {kTestFigureArmBones[1], "mune", {33, 16, 0}, {26, 82, -7}, {40, 148, 7}, false},
    {kTestFigureLegBones[0], "ido", {-13, -5, 0}, {-22, 0, -9}, {-4, 86, 9}, false},
    {kTestFigureLegBones[1], "ido", {13, -5, 0}, {4, 0, -9}, {22, 86, 9}, false},
};

// The figure, its breadth (x) `breadth` times the parts'.
RmdPlan FigurePlan(float breadth) {
  std::vector<RmdBonePlan> bones;
  std::vector<FigureBoxPlan> boxes;
  for (const FigurePart& part : kFigureParts) {
    RmdBonePlan bone;
    bone.name = part.bone;
    for (size_t b = 0; part.parent != nullptr && b < bones.size(); ++b) {
      if (bones[b].name == part.parent) bone.parent = static_cast<int32_t>(b);
    }
    std::memcpy(bone.offset, part.offset.data(), sizeof bone.offset);
    bone.offset[0] *= breadth;
    bones.push_back(bone);
    FigureBoxPlan box{part.bone, part.min, part.max, part.head ? 1 : 0};
    box.min[0] *= breadth;
    box.max[0] *= breadth;
    boxes.push_back(box);
  }
  return BoxFigurePlan(bones, boxes);
}

// A looping motion of `frames` frames that swings each bone of `swings`
// about its own axis (0 x, forward and back; 2 z, out to the side) by
// amplitude x sin of the motion's phase plus `phase`; a key every frame.
struct FigureSwing {
  const char* bone;
  int axis;
  float amplitude;
  float phase;
};
MotionPlan FigureMotionPlan(int frames, const std::vector<FigureSwing>& swings) {
  constexpr int kFirstRotation = 3;
  MotionPlan plan;
  plan.frameCount = static_cast<int16_t>(frames);
  plan.floatKeys = true;
  for (const FigureSwing& swing : swings) {
    MotionTrackPlan track;
    track.name = NameKey(swing.bone);
    for (int f = 0; f <= frames; ++f) {
      const float turn = 6.2831855f * static_cast<float>(f) / static_cast<float>(frames) + swing.phase;
      track.channels[static_cast<size_t>(kFirstRotation + swing.axis)].push_back(
          {static_cast<uint16_t>(f), swing.amplitude * std::sin(turn)});
    }
    plan.tracks.push_back(track);
  }
  return plan;
}

// Standing: the arms sway out and back every two seconds.
MotionPlan FigureIdlePlan() {
  return FigureMotionPlan(
      120, {{kTestFigureArmBones[0], 2, -0.3f, 0.0f}, {kTestFigureArmBones[1], 2, 0.3f, 0.0f}});
}

// Running: legs and arms swing forward and back, each against its pair,
// the arms held a little out.
MotionPlan FigureRunPlan() {
  return FigureMotionPlan(30, {{kTestFigureArmBones[0], 0, 0.7f, 0.0f},
                               {kTestFigureArmBones[1], 0, 0.7f, 3.1415927f},
                               {kTestFigureLegBones[0], 0, 0.6f, 3.1415927f},
                               {kTestFigureLegBones[1], 0, 0.6f, 0.0f}});
}

// The blow: the right arm swings forward and back in a third of a second.
// An attack lasts as long as its body motion, and a move pressed meanwhile
// is lost, so the blow has a short motion of its own.
MotionPlan FigureSwingPlan() { return FigureMotionPlan(20, {{kTestFigureArmBones[0], 0, 1.2f, 0.0f}}); }

// The motion id the lead's attack plays: one no action's own step names.
constexpr int kFigureSwingMotionId = 90;

CharaPackagePlan EnemyPlan() {
  CharaPackagePlan plan;
  plan.labels["MODEL"].models = {{"BODY", FigurePlan(kTestEnemyBreadth), 2}};
  plan.labels["MODEL"].texture_colours["BODY"] = {kTestEnemyColours.body & 0xFFFFFFu,
                                                  kTestEnemyColours.head & 0xFFFFFFu};
  CharaLabelPlan& motions = plan.labels["MOTION_0"];
  motions.motions = {{"BODY_IDLE", FigureIdlePlan()}};
  MotionSetPlan anime = SampleMotionSetPlan();
  anime.lists = {};
  anime.lists[0] = {NameKey("BODY_IDLE")};
  motions.raw_entries.push_back(CatEntry::Bytes("ANIME", BuildMotionSetEntry(anime)));
  motions.raw_entries.push_back(CatEntry::Bytes("AI", BuildAiEntry({})));
  CharaParamPlan param;
  CharaLevelEntryPlan level;
  level.max_hp = 30;
  level.radius = kTestEnemyRadius;
  level.drop_a = level.drop_b = 100;
  param.entries = {level};
  motions.raw_entries.push_back(CatEntry::Bytes("CHARA_PARAM", BuildCharaParamEntry(param)));
  return plan;
}

// The complete character with an attack it can play (test_data_folder.h).
CharaPackagePlan PartyPlan() {
  CharaPackagePlan plan = CompleteCharaPackagePlan();
  for (const char* label : {"MODEL", "COS"}) {
    for (CharaModelEntryPlan& m : plan.labels[label].models) {
      if (m.name == "BODY") m.model = FigurePlan(1.0f);
    }
    plan.labels[label].texture_colours["BODY"] = {kTestLeadColours.body & 0xFFFFFFu,
                                                  kTestLeadColours.head & 0xFFFFFFu};
  }
  CharaLabelPlan& motions = plan.labels["MOTION_0"];
  for (CharaMotionEntryPlan& m : motions.motions) {
    if (m.name == "BODY_IDLE") m.motion = FigureIdlePlan();
  }
  motions.motions.push_back({"BODY_RUN", FigureRunPlan()});
  motions.motions.push_back({"BODY_SWING", FigureSwingPlan()});
  // The run's start and its loop (motion ids 7 and 8) play the body's third
  // motion; the second place stays empty, as the walk's row names it. The
  // attack's row plays the fourth, from its first frame to its last.
  MotionSetPlan anime = SampleMotionSetPlan();
  anime.part_ids = {static_cast<uint32_t>(NameKey(kSampleWeaponModel)), kSamplePartKey, 0, 0, 0};
  anime.lists = {};
  anime.lists[0] = {NameKey("BODY_IDLE"), 0, NameKey("BODY_RUN"), NameKey("BODY_SWING")};
  anime.lists[1] = {NameKey("HAIR_IDLE")};
  anime.lists[2] = {NameKey("PART_SWING")};
  for (int id : {7, 8}) anime.rows[id].groups[0] = 2;
  anime.rows[kFigureSwingMotionId].groups[0] = 3;
  anime.rows[kFigureSwingMotionId].loop_start = -1.0f;
  PlayableAttack attack;
  attack.motion_id = kFigureSwingMotionId;
  for (CatEntry& e : motions.raw_entries) {
    if (e.name == "ATTACK") e = CatEntry::Bytes("ATTACK", BuildAttackEntry(PlayableAttackPlan(attack)));
    if (e.name == "ANIME") e = CatEntry::Bytes("ANIME", BuildMotionSetEntry(anime));
  }
  return plan;
}

// The set-up package: the medal pages' layouts and the skill list's and
// partner-rank page's.
Bytes SetupPackage() {
  // The set-up menu's entry list and line come first: the menu binds the
  // package's first two models.
  std::vector<UiRigLayout> layouts = SetupTopLayouts();
  for (UiRigLayout& layout : MedalLayouts()) layouts.push_back(std::move(layout));
  for (UiRigLayout& layout : SetupPagesLayouts()) layouts.push_back(std::move(layout));
  // The equipment page's layouts.
  for (UiRigLayout& layout : SetupEquipLayouts()) layouts.push_back(std::move(layout));
  return BuildUiRigPackage(layouts);
}

std::vector<std::pair<std::string, Bytes>> FolderFiles() {
  std::vector<std::pair<std::string, Bytes>> files = {
      {"bootstrap/main.cat", MainPackage()},
      {"bootstrap/act.cat", ActPackage()},
      {"ui/common.cat", CommonUiPackage()},
      {"ui/title.cat", BuildTitlePackage()},
      {"ui/vsmode.cat", BuildVsModePackage()},
      {"ui/config.cat", BuildConfigPackage()},
      {"ui/charsel.cat", BuildCharSelPackage()},
      {"ui/setup.cat", SetupPackage()},
      {"ui/setup_bg00.bin", BuildSetupBackgroundFile()},
      {"ui/quest.cat", BuildQuestUiPackage()},
      {"ui/gamenews.cat", BuildGameNewsUiPackage()},
      {"ui/world.cat", BuildWorldUiPackage()},
      {"ui/sound.cat", BuildSoundUiPackage()},
      {"ui/tower.cat", BuildTowerUiPackage()},
      {"text/game.cat", GameTextFile()},
      {"text/jimaku.cat", SubtitlePack()},
      {"menu/rect.cat", TestPointerRectTable()},
      {"scenario/table.cat", BuildScenarioPackage(TestScenarioPlan())},
      {"sound/global.acf", GameCategoryGlobalSettingsFile()},
      {"ui/tutorial_base.cat", BuildTutorialBasePackage()},
      {"ui/adv.cat", BuildUiPackage(AdvUiPlan()).bytes},
      {"ui/adveff.cat", BuildUiPackage(AdvEffectUiPlan()).bytes},
      {PortraitPath(0, 0), BuildPortraitPackage(PortraitPackagePlan{})},
      {kTestStagePath, TestStagePackage()},
      {kTestFieldPath, TestFieldPackage()},
      {kTestItemPath, TestItemPackage()},
      {"effect/act.cat", TestStageEffectPack()},
      {kTestModelEffectPath, TestModelEffectFile()},
      {kTestHudPath, BuildHudPackage(TestHudPackagePlan())},
      {kTestHudPortraitPath, BuildHudPortrait(kHudPortraitColour)},
      {kTestHudSecondPortraitPath, BuildHudPortrait(kHudSecondPortraitColour)},
      {kTestResultPath, BuildResultPackage()},
      {kTestResultDigitsPath, ResultDigitFile()},
      {kTestResultBannerPath, ResultBannerFile(0)},
      {kTestResultCharaPath, ResultCharaFile(0)},
  };
  // The party's character 0: the complete character, one file per label
  // the resource store binds.
  std::map<std::string, Bytes> party = BuildCharaPackage(PartyPlan());
  for (const TestPartyFile& f : kTestPartyFiles) files.push_back({f.path, std::move(party[f.label])});
  std::map<std::string, Bytes> enemy = BuildCharaPackage(EnemyPlan());
  for (const TestPartyFile& f : kTestEnemyFiles) files.push_back({f.path, std::move(enemy[f.label])});
  for (ScenarioPackFile& f : BuildScenarioPacks(TestStoryPackPlan()).files)
    files.push_back({f.path, std::move(f.bytes)});
  for (const TestTutorial& t : TestTutorials()) {
    TutorialPackagePlan plan;
    plan.number = t.number;
    plan.kind = t.kind;
    plan.count = t.count;
    plan.pictures = t.pictures;
    files.push_back({t.path, BuildTutorialPackage(plan)});
  }
  for (const TestSoundBank& bank : TestSoundBanks()) {
    files.push_back({std::string("sound/") + bank.name + ".acb", SoundBankFile(bank)});
  }
  for (int c = 0; c < kTestLoadingPictures; ++c) {
    files.push_back({"ui/back0" + std::to_string(c) + ".tex", LoadingPictureFile(c)});
  }
  const Bytes steps = BuildLogoSteps(TestLogoSteps());
  files.push_back({"logo/table.cat", BuildLogoTable(&steps)});
  for (const TestLogoPicture& p : kTestLogoPictures) {
    files.push_back({p.path, BuildLogoPicture(p.width, p.height, p.rgb)});
  }
  return files;
}

std::string NameOf(const TestDataFile& f) { return f.table + "/" + f.key1; }

Bytes FileNameFile(const std::set<std::string>& left_out) {
  FnmPlan plan;
  std::map<std::string, size_t> table_at;
  for (const TestDataFile& f : TestDataFiles()) {
    if (left_out.count(NameOf(f)) != 0) continue;
    auto [it, added] = table_at.emplace(f.table, plan.tables.size());
    if (added) plan.tables.push_back(FnmTable{f.table, {}});
    const std::string base = std::filesystem::path(f.path).filename().string();
    plan.tables[it->second].entries.push_back(FnmEntry{f.key1, f.key2, f.key3, base, f.path, 0, {}});
  }
  return BuildFnm(plan);
}

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Fail(error, "cannot make the folder " + path.parent_path().string() + ": " + ec.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Fail(error, "cannot write " + path.string());
  return true;
}

}  // namespace

std::vector<uint8_t> TestStagePackage() {
  StageDataPlan plan;
  plan.header.name = kTestStageFieldName;
  plan.header.fieldNumber = kTestStageFieldNumber;
  StageLayoutRecordPlan start;
  start.name = "Start";
  start.position = kTestStageStart;
  plan.events = {start};
  // Two enemies ahead of the Start event as the camera looks at the lead
  // after the intro (toward -z), there from the start of play, side by
  // side so that one blow of the lead reaches both: the first drops a
  // medal, the second a key. Members carry drops from the header's
  // version kTestStageVersion on.
  plan.header.number = kTestStageVersion;
  for (const TestEnemyDrop& drop : kTestEnemyDrops) {
    StageLayoutRecordPlan group;
    group.name = drop.record;
    group.position = {kTestStageStart[0] + drop.side, kTestStageStart[1],
                      kTestStageStart[2] - kTestEnemyAhead};
    group.scale = {100.0f, 100.0f, 100.0f};
    EnemyGroupMemberPlan member;
    member.has_drop = 1;
    member.drop_kind = drop.kind;
    group.sections = {EnemyMembersSection("Solo", {member}, LayoutLinkPlan{6, "", -1, 0, 0}, 0, true)};
    plan.enemies.push_back(group);
  }
  // The barrier across the field behind the Start event (+z, away from
  // the enemies); it opens when every group of "en01" is down.
  StageLayoutRecordPlan barrier;
  barrier.name = kTestBarrierName;
  barrier.position = kTestBarrierPosition;
  barrier.sections = {
      BoxSection({kTestBarrierHalfLength / 0.75f, kTestBarrierHeight, kTestBarrierHalfWidth / 0.75f}),
      EndOutSection(LayoutLinkPlan{3, kTestEnemyName, -1, 0, 0})};
  plan.objects = {barrier};
  return BuildStageData(plan);
}

namespace {

// Two triangles over o, o + e1, o + e1 + e2, o + e2; they face along
// e1 x e2.
void AddTouchRect(std::vector<TouchPolygonPlan>* out, TouchCorner o, TouchCorner e1, TouchCorner e2,
                  uint32_t attribute) {
  const TouchCorner b{o.x + e1.x, o.y + e1.y, o.z + e1.z};
  const TouchCorner c{b.x + e2.x, b.y + e2.y, b.z + e2.z};
  const TouchCorner d{o.x + e2.x, o.y + e2.y, o.z + e2.z};
  out->push_back({{o, b, c}, attribute, {}});
  out->push_back({{o, c, d}, attribute, {}});
}

// The barrier's walls in its own space: both faces of the box's long
// sides (z = -half width facing -z, z = +half width facing +z).
Bytes BarrierWallChunk() {
  constexpr float l = kTestBarrierHalfLength, w = kTestBarrierHalfWidth, h = kTestBarrierHeight;
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = -l - 100.0f;
  plan.columns = plan.rows = 8;
  plan.cell_width_x = plan.cell_width_z = (2.0f * l + 200.0f) / 8.0f;
  constexpr uint32_t kWall = 0x20000000u;
  AddTouchRect(&plan.polygons, {-l, 0, -w}, {0, h, 0}, {2 * l, 0, 0}, kWall);
  AddTouchRect(&plan.polygons, {-l, 0, w}, {2 * l, 0, 0}, {0, h, 0}, kWall);
  return BuildTouchChunk(plan);
}

// An upright quad over the box's length, standing on the ground.
Bytes BarrierModel() {
  RmdPlan p = ScaledQuadPlan(kTestBarrierHalfLength, kTestBarrierHeight * 0.5f);
  for (RmdVertexPlan& v : p.vertices) v.position[1] += kTestBarrierHeight * 0.5f;
  for (float* box : {p.box_min, p.box_max, p.meshes[0].box_min, p.meshes[0].box_max})
    box[1] += kTestBarrierHeight * 0.5f;
  return BuildRmd(p);
}

TouchChunkPlan TestFieldChunkGrid() {
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = -kTestFieldHalf;
  plan.columns = plan.rows = 8;
  plan.cell_width_x = plan.cell_width_z = kTestFieldHalf / 4.0f;
  return plan;
}

}  // namespace

MotionPlan TestItemSpinPlan() {
  constexpr int kRotationY = 4;
  MotionPlan plan;
  plan.frameCount = static_cast<int16_t>(kTestItemSpinFrames);
  plan.floatKeys = true;
  MotionTrackPlan track;
  track.name = NameKey(kTestItemBone);
  // Keys are steps: one a frame.
  for (int f = 0; f <= kTestItemSpinFrames; ++f) {
    track.channels[kRotationY].push_back(
        {static_cast<uint16_t>(f), 6.2831855f * static_cast<float>(f) / kTestItemSpinFrames});
  }
  plan.tracks = {track};
  return plan;
}

std::vector<uint8_t> TestItemPackage() {
  FieldPackagePlan plan;
  for (const TestItemModel& m : kTestItemModels) {
    FieldModelPlan model;
    model.name = m.name;
    model.model = QuadAtDepthPlan(kTestItemHalf, 0.0f);
    // The whole square hangs on one bone, which the motion turns.
    SkinQuadPlan(&model.model, false);
    RmdBonePlan bone;
    bone.name = kTestItemBone;
    model.model.bones = {bone};
    model.colour = m.colour;
    plan.models.push_back(model);
    plan.motions.push_back(CatEntry::Bytes(m.name, MotionBytes(TestItemSpinPlan())));
  }
  return BuildFieldPackage(plan);
}

std::vector<uint8_t> TestFieldPackage() {
  constexpr float h = kTestFieldHalf, wall = 500.0f;
  constexpr uint32_t kWall = 0x20000000u, kGround = 0x10000000u;
  FieldPackagePlan plan;
  FieldModelPlan ground;
  ground.name = "test_N";
  ground.model = FlatSquarePlan(h);
  ground.colour = kTestFieldGroundColour;
  FieldModelPlan sky;
  sky.name = "sky_B";
  sky.model = QuadAtDepthPlan(kTestFieldSkyHalf, kTestFieldSkyDistance);
  sky.colour = kTestFieldSkyColour;
  plan.models = {ground, sky};

  TouchChunkPlan walls = TestFieldChunkGrid();
  AddTouchRect(&walls.polygons, {h, 0, -h}, {0, 0, 2 * h}, {0, wall, 0}, kWall);   // x = +h, facing -x
  AddTouchRect(&walls.polygons, {-h, 0, -h}, {0, wall, 0}, {0, 0, 2 * h}, kWall);  // x = -h, facing +x
  AddTouchRect(&walls.polygons, {-h, 0, h}, {0, wall, 0}, {2 * h, 0, 0}, kWall);   // z = +h, facing -z
  AddTouchRect(&walls.polygons, {-h, 0, -h}, {2 * h, 0, 0}, {0, wall, 0}, kWall);  // z = -h, facing +z
  TouchChunkPlan floor = TestFieldChunkGrid();
  AddTouchRect(&floor.polygons, {-h, 0, -h}, {0, 0, 2 * h}, {2 * h, 0, 0}, kGround);
  plan.chunks = {{"test_W", walls}, {"test_G", floor}};

  GroundGridPlan grid;
  grid.min_x = grid.min_z = -h;
  grid.cell_x = grid.cell_z = 250.0f;
  const auto cells = static_cast<uint32_t>(2 * h / 250.0f);
  GroundLayerPlan layer{-h, -h, cells, cells, {}, {}};
  layer.heights.assign(size_t{cells} * cells, 0);
  layer.attributes.assign(size_t{cells} * cells, 1);
  grid.layers = {layer};
  plan.grids = {{"test_I", grid}};
  plan.texture_packs.push_back(
      CatEntry::Bytes("maptex", BuildMapPicture(kTestMapPictureSize, kTestMapQuadrants)));
  plan.raw.push_back(CatEntry::Bytes(
      "mapbin", BuildMapRecord(kTestMapOrigin, kTestMapOrigin, kTestMapEnd, kTestMapEnd, kTestMapScale)));
  return BuildFieldPackage(plan);
}

std::vector<uint8_t> TestFontTexture() {
  const int size = kTestFontTexturePixels, cell = kTestFontCellPixels;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int n = 0; kTestFontChars[n] != '\0'; ++n) {
    const int left = (n % 16) * cell, top = (n / 16) * cell;
    for (int y = 0; y < cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        if (!TestFontInk(kTestFontChars[n], x, y)) continue;
        const size_t at = (static_cast<size_t>(top + y) * size + left + x) * 4;
        std::memset(&rgba[at], 255, 4);
      }
    }
  }
  return MakeTexturePack({MakePng(size, size, rgba)});
}

std::vector<LogoStepPlan> TestLogoSteps() {
  return {
      {0, 0, 0, kTestLogoPictureSeconds}, {0, 1, 1, kTestLogoPictureSeconds}, {1, kTestLogoMovieId, 1, 0.1f}};
}

MoviePlan TestLogoMovie() {
  MoviePlan plan;
  plan.colours = kTestLogoMovieColours;
  return plan;
}

CharaPackagePlan TestEnemyPlan() { return EnemyPlan(); }
CharaPackagePlan TestPartyPlan() { return PartyPlan(); }

const std::vector<TestDataFile>& TestDataFiles() {
  static const std::vector<TestDataFile> files = [] {
    std::vector<TestDataFile> f = {
        {"BOOTSTRAP", "FONT", "", "bootstrap/font.cat"},
        {"BOOTSTRAP", "MAIN", "", "bootstrap/main.cat"},
        {"BOOTSTRAP", "ACT", "", "bootstrap/act.cat"},
        {"UI", "COMMON", "", "ui/common.cat"},
        {"UI", "TITLE", "", "ui/title.cat"},
        {"UI", "VSMODE", "", "ui/vsmode.cat"},
        {"UI", "CONFIG", "Kalvex", "ui/config.cat"},
        {"UI", "CHARSEL", "", "ui/charsel.cat"},
        {"UI", "SETUP", "", "ui/setup.cat"},
        {"UI", "SETUP_UI", "bg00", "ui/setup_bg00.bin"},
        {"UI", "QUEST", "", "ui/quest.cat"},
        {"UI", "GAMENEWS", "", "ui/gamenews.cat"},
        {"UI", "WORLD", "", "ui/world.cat"},
        {"UI", "SOUND", "", "ui/sound.cat"},
        {"UI", "TOWER", "", "ui/tower.cat"},
        {"TEXT", "GAME", "", "text/game.cat"},
        {"TEXT", "JIMAKU", "", "text/jimaku.cat"},
        {"MENU", "RECT", "", "menu/rect.cat"},
        {"SCENARIO", "TABLE", "", "scenario/table.cat"},
        {"SOUND", "ACF", "", "sound/global.acf"},
        {"UI", "TUTORIAL", "base", "ui/tutorial_base.cat"},
        {"UI", "ADV", "", "ui/adv.cat"},
        {"UI", "ADVEFF", "", "ui/adveff.cat"},
        {"ADV", PortraitKey1(0), PortraitKey2(0), PortraitPath(0, 0)},
        {"SCENARIO", "SCRIPT", "MAIN", "scenario/script_0.cat"},
        {"SCENARIO", "CSV", "", "scenario/csv.cat"},
        {"LIPSYNC", "MP", "", "scenario/lipsync.cat"},
        {"LIPSYNCen", "MP", "", "scenario/lipsync_en.cat"},
        {"STAGE", "stage00", "", kTestStagePath},
        {"FIELD", kTestStageFieldName, "01", kTestFieldPath},
        {"ITEM", "ITEM_COMMON", "", kTestItemPath},
        {"EFFECT", "act", "", "effect/act.cat"},
        {"EFFECT", "n00", "MODELEFFECT", kTestModelEffectPath, "n00"},
        {"UI", "ACTION", "", kTestHudPath},
        {"UI", "ACTION_UI", "n00", kTestHudPortraitPath},
        {"UI", "ACTION_UI", "g00", kTestHudSecondPortraitPath},
        // The package first: it is looked up by its two keys alone.
        {"UI", "ACT_RESULT", "", kTestResultPath},
        {"UI", "ACT_RESULT", "num", kTestResultDigitsPath},
        {"UI", "ACT_RESULT", "banner00", kTestResultBannerPath},
        {"UI", "ACT_RESULT", "cha00", kTestResultCharaPath},
    };
    // The game finds a quest's stage as the "STAGE" entry of the quest's
    // row number, so every row gets one after "stage00": each plays the
    // test stage, whose en01 falls to one blow; versus takes "COLOSSEUM".
    std::vector<TestDataFile> stages;
    for (size_t row = 1; row < TestScenarioPlan().quests.size(); ++row) {
      const std::string key = (row < 10 ? "stage0" : "stage") + std::to_string(row);
      stages.push_back({"STAGE", key, "", kTestStagePath});
    }
    stages.push_back({"STAGE", kTestVersusStageKey, "", kTestStagePath});
    const auto first =
        std::find_if(f.begin(), f.end(), [](const TestDataFile& e) { return e.table == "STAGE"; });
    f.insert(first + 1, stages.begin(), stages.end());
    for (const TestPartyFile& p : kTestPartyFiles) f.push_back({p.table, "n00", p.key2, p.path, p.key3});
    for (const TestPartyFile& p : kTestEnemyFiles) f.push_back({p.table, "en01", p.key2, p.path, p.key3});
    for (const TestTutorial& t : TestTutorials()) f.push_back({"UI", "TUTORIAL", t.key, t.path});
    for (const TestSoundBank& bank : TestSoundBanks()) {
      f.push_back({"SOUND", bank.name, "ACB", std::string("sound/") + bank.name + ".acb"});
    }
    // After the common package, which is the first file of "UI" / "COMMON".
    for (int c = 0; c < kTestLoadingPictures; ++c) {
      const std::string name = "back0" + std::to_string(c);
      f.push_back({"UI", "COMMON", name, "ui/" + name + ".tex"});
    }
    // Picture 0 first: a lookup by the number 0 matches any key.
    f.push_back({"LOGO", "TABLE", "", "logo/table.cat"});
    for (const TestLogoPicture& p : kTestLogoPictures)
      f.push_back({"LOGO", "TEXTURE", LogoFileKey(p.id), p.path});
    f.push_back({"LOGO", "MOVIE", LogoFileKey(kTestLogoMovieId), kTestLogoMoviePath});
    return f;
  }();
  return files;
}

bool WriteTestDataFolder(const std::string& dir, const std::vector<std::string>& without,
                         std::string* error) {
  std::set<std::string> known, left_out;
  for (const TestDataFile& f : TestDataFiles()) known.insert(NameOf(f));
  for (const std::string& name : without) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == name.size()) {
      return Fail(error, "'" + name + "' is not of the form TABLE/KEY");
    }
    if (known.count(name) == 0) return Fail(error, "no file-name entry " + name);
    left_out.insert(name);
  }
  if (dir.empty()) return Fail(error, "no folder given");
  const std::filesystem::path root(dir);
  // Built once a process: the same bytes every time, and their pictures'
  // compression is most of a write's cost (tests write many folders).
  static const std::vector<std::pair<std::string, Bytes>> files = FolderFiles();
  static std::string font_error;
  static const Bytes font = [] {
    Bytes bytes;
    FontPackage(kTextFontFile, &bytes, &font_error);
    return bytes;
  }();
  if (!font_error.empty()) return Fail(error, font_error);
  if (!WriteFile(root / "bootstrap/font.cat", font, error)) return false;
  for (const auto& [path, bytes] : files) {
    if (!WriteFile(root / path, bytes, error)) return false;
  }
  if (std::string why; !WriteMovieFile((root / kTestLogoMoviePath).string(), TestLogoMovie(), &why)) {
    return Fail(error, std::string("cannot write ") + kTestLogoMoviePath + ": " + why);
  }
  return WriteFile(root / kTestDataFnmPath, FileNameFile(left_out), error);
}

bool WriteTestStageEffects(const std::string& dir, const std::string& without_emitter, std::string* error) {
  const Bytes pack = TestStageEffectPack(without_emitter);
  if (pack.empty()) return Fail(error, "no intro emitter named '" + without_emitter + "'");
  return WriteFile(std::filesystem::path(dir) / "effect/act.cat", pack, error);
}

bool WriteTestRunFolder(const std::string& work, const std::vector<std::string>& without,
                        std::string* error) {
  if (!WriteTestDataFolder(work + "/data", without, error)) return false;
  const std::string ini = "[database]\npath=" + work + "/data\n";
  return WriteFile(std::filesystem::path(work) / "ApplicationConfig.ini",
                   std::vector<uint8_t>(ini.begin(), ini.end()), error);
}

int TestFontQuadrants(char c) {
  switch (c) {
    case ' ':
      return 0;
    case 'A':
      return 1 | 2 | 4 | 8;
    case 'B':
      return 1 | 4;
    case 'C':
      return 1 | 2;
    case 'D':
      return 1 | 8;
    case 'E':
      return 4 | 8;
    default:
      return -1;
  }
}

bool TestFontInk(char c, int x, int y) {
  const int quadrants = TestFontQuadrants(c);
  if (quadrants <= 0 || x < 2 || x > 13 || y < 2 || y > 13) return false;
  const int bit = (x >= 8 ? 1 : 0) + (y >= 8 ? 2 : 0);
  return (quadrants >> bit & 1) != 0;
}

namespace {

// The content switch list: the rows' descriptions.
void AddContentListTexts(std::vector<TestText>* t) {
  for (const char* text : kTestDlcContents) t->push_back({1, "DLC_CONTENTS", text});
}

// The content switch list's switches (screen 9) over the on- and
// off-shades of the title package's "DLC" rows (support/title_writer.h),
// in the 1920 x 1080 layout: twice the 960 x 544 screen, whose centre is
// the layout's origin.
void AddContentListRects(std::vector<TestPointerRect>* r) {
  static const char* const kOn[] = {"btn_on01", "btn_on02", "btn_on03", "btn_on04",
                                    "btn_on05", "btn_on06", "btn_on07"};
  static const char* const kOff[] = {"btn_off01", "btn_off02", "btn_off03", "btn_off04",
                                     "btn_off05", "btn_off06", "btn_off07"};
  const float w = 4.0f * kTitleDlcShadeHalf.x, h = 4.0f * kTitleDlcShadeHalf.y;
  for (int i = 0; i < 7; ++i) {
    const float top = 2.0f * (272.0f - kTitleDlcRowY(i)) - h / 2.0f;
    r->push_back({9, kOn[i], 2.0f * (480.0f + kTitleDlcOnX) - w / 2.0f, top, w, h});
    r->push_back({9, kOff[i], 2.0f * (480.0f + kTitleDlcOffX) - w / 2.0f, top, w, h});
  }
}

}  // namespace

std::string TestCaptionLine(int line) {
  if (line < 0 || line >= kTestCaptionLines) return {};
  return "Voice line " + std::to_string(line + 1);
}

const std::vector<TestText>& TestGameTexts() {
  static const std::vector<TestText> texts = [] {
    std::vector<TestText> t = {
        {1, "CLOSE_TEXT", "Close it"}, {0, "SAVE_CONFIRM", "Save now?"},  {0, "SAVE_PLAYTIME", "Play Time"},
        {0, "SAVE_LEVEL", "Level"},    {0, "SAVE_NAME_ST", " ("},         {0, "SAVE_NAME_ED", ")"},
        {0, "SAVE_QUEST", "Quests"},   {0, "SAVE_TOWER", "Tower"},        {0, "SAVE_PEOPLE", " at the top"},
        {7, "NOITEM", "No weapon"},    {17, "tuto03", "Move\\p\r\nJump"}, {17, "tuto03", "Look round"},
        {17, "tuto05", "Hit\\pBlock"}, {17, "tuto05", "Dodge"},           {17, "Chara_Sel", "Team guide"},
        {17, "tuto07", "Map guide"},   {17, "tuto08", "Medal guide"},
    };
    // Versus mode's tutorial.
    t.push_back({17, "tuto01", "Versus guide"});
    static const char* const kNames[][2] = {
        {"n00", "Name 00"}, {"n01", "Name 01"}, {"n02", "Name 02"}, {"n03", "Name 03"}, {"n04", "Name 04"},
        {"n05", "Name 05"}, {"n06", "Name 06"}, {"n07", "Name 07"}, {"n08", "Name 08"}, {"n09", "Name 09"}};
    for (const auto& name : kNames) t.push_back({0, name[0], name[1]});
    // The loading screen's tips and its character texts (variant x 10 +
    // character).
    static const char* const kTips[] = {"Rest often", "Save often", "Try the tower", "Find medals",
                                        "Talk to all"};
    for (const char* tip : kTips) t.push_back({1, "LOADING_GENERAL", tip});
    // The title menu's help line by entry, 6 for a locked one; its
    // confirm window and its notice.
    for (const char* help : kTestTitleHelp) t.push_back({1, "TITLE_MENU_HELP", help});
    t.push_back({1, "TITLE_MENU_CONFIRM", "Start a new game?"});
    t.push_back({1, "NO_DATA_MODE", "No save data"});
    // The save and load window's questions and help line.
    for (const TestText& save : kTestSaveLoadTexts) t.push_back(save);
    for (int n = 0; n < 20; ++n) t.push_back({1, "LOADING_CHARA", n < 10 ? "Hero tip" : "Rival tip"});
    AddContentListTexts(&t);
    // The settings screen's and its pages' labels and help lines.
    for (const TestText& config : ConfigTexts()) t.push_back(config);
    for (const TestText& versus : kTestVersusTexts) t.push_back(versus);
    // The in-stage pause menu's help lines and questions, the skill
    // window's form-change lines and character 0's skill names.
    for (const TestText& pause : kTestPauseTexts) t.push_back(pause);
    // The medal pages' names, rows, notices and game texts.
    for (const TestText& medal : TestMedalTexts()) t.push_back(medal);
    // The skill list's and the partner-rank page's help and notice lines.
    for (const TestText& setup : TestSetupPagesTexts()) t.push_back(setup);
    // The equipment page's lines and the equipment rows' names and
    // descriptions.
    for (const TestText& equip : TestSetupEquipTexts()) t.push_back(equip);
    // The set-up menu's help lines.
    for (const TestText& top : TestSetupTopTexts()) t.push_back(top);
    // The display's message line, remaining line and character 0's voice
    // captions.
    for (const char* message : kTestHudMessages) t.push_back({1, "MESS", message});
    for (const TestText& line : kTestHudLineTexts) t.push_back(line);
    // The result screen's word after a medal counter's rise.
    t.push_back({1, "RESULT", " pcs"});
    static const std::array<std::string, kTestCaptionLines> kCaptions = [] {
      std::array<std::string, kTestCaptionLines> c;
      for (int i = 0; i < kTestCaptionLines; ++i) c[i] = TestCaptionLine(i);
      return c;
    }();
    for (const std::string& caption : kCaptions) t.push_back({6, "n00", caption.c_str()});
    // The quest board's help lines and labels, its quests' reward lines,
    // and the city news list's event names (grid index 3's event 2 is 60
    // bytes long).
    for (const TestText& board : kTestBoardTexts) t.push_back(board);
    for (const TestText& world : kTestWorldTexts) t.push_back(world);
    for (const char* reward : kTestBoardRewards) t.push_back({0, reward, "A medal"});
    static const std::vector<std::string> kNewsLabels = [] {
      std::vector<std::string> labels;
      for (int g = 0; g < 10; ++g) {
        for (int e = 0; e < 3; ++e) {
          char label[32];
          std::snprintf(label, sizeof label, "NEWS_NAME_%02d_%02d", g, e);
          labels.push_back(label);
        }
      }
      return labels;
    }();
    static const std::string kLongName = [] {
      std::string name;
      while (name.size() < 60) name += "Long news ";
      return name.substr(0, 60);
    }();
    for (size_t i = 0; i < kNewsLabels.size(); ++i) {
      t.push_back({9, kNewsLabels[i].c_str(), i == 3 * 3 + 2 ? kLongName.c_str() : "Town news"});
    }
    // The sound test's entries and help lines.
    static const std::vector<std::array<std::string, 3>> kSoundLabels = [] {
      std::vector<std::array<std::string, 3>> labels;
      for (int n = 0; n < kTestSoundEntries; ++n) {
        char cue[32], title[32], info[32];
        std::snprintf(cue, sizeof cue, "SOUND_CUE_%02d", n);
        std::snprintf(title, sizeof title, "SOUND_TITLE_%02d", n);
        std::snprintf(info, sizeof info, "SOUND_INFO_%02d", n);
        labels.push_back({cue, title, info});
      }
      return labels;
    }();
    for (int n = 0; n < kTestSoundEntries; ++n) {
      t.push_back({12, kSoundLabels[n][0].c_str(), TestSoundCue(n)});
      t.push_back({10, kSoundLabels[n][1].c_str(), TestSoundTitle(n)});
      t.push_back({11, kSoundLabels[n][2].c_str(), TestSoundInfo(n)});
    }
    t.push_back({1, "SOUND_TEXT_U0", kTestSoundHelp[0]});
    t.push_back({1, "SOUND_TEXT_D0", kTestSoundHelp[1]});
    // The tower top's and the floor-50 report's lines, the floors'
    // description lines and the accessory notice.
    for (const TestText& tower : kTestTowerTexts) t.push_back(tower);
    for (const TestTowerFloorLines& floor : TestTowerFloors()) {
      for (int line = 0; line < kTestTowerFloorLines; ++line)
        t.push_back({0, floor.labels[line], floor.lines[line]});
    }
    return t;
  }();
  return texts;
}

const char* TestSoundCue(int n) {
  static const char* const kJingles[] = {"055_jingle005_LvUp_new", "056_jingle098", "057_jingle099"};
  if (n < 0 || n >= kTestSoundEntries) return nullptr;
  if (n == 0) return "001_Title";
  if (n == 1) return "002_WorldMap";
  return kJingles[n % 3];
}

const char* TestSoundTitle(int n) {
  static const char* const kTitles[] = {"AB", "BAD", "CE"};
  if (n < 0 || n >= kTestSoundEntries) return nullptr;
  return kTitles[n < 2 ? n : 2];
}

const char* TestSoundInfo(int n) {
  static const char* const kInfos[] = {"ACE", "DEED", "EA"};
  if (n < 0 || n >= kTestSoundEntries) return nullptr;
  return kInfos[n < 2 ? n : 2];
}

const std::vector<TestTowerFloorLines>& TestTowerFloors() {
  static const std::vector<TestTowerFloorLines> floors = [] {
    static const char* const kLetters = "ABCDE";
    std::vector<TestTowerFloorLines> f(kTestTowerFloors);
    for (int n = 0; n < kTestTowerFloors; ++n) {
      std::snprintf(f[n].title, sizeof f[n].title, "%c%c", kLetters[n / 10], kLetters[n % 5]);
      for (int line = 0; line < kTestTowerFloorLines; ++line) {
        std::snprintf(f[n].labels[line], sizeof f[n].labels[line], "TOWER_FLOOR_%02d_%d", n, line);
        std::snprintf(f[n].lines[line], sizeof f[n].lines[line], "%c%c%c", kLetters[line], kLetters[n / 10],
                      kLetters[n % 5]);
      }
    }
    return f;
  }();
  return floors;
}

std::vector<std::string> TestSystemVoiceCues() {
  std::vector<std::string> cues = {"sys_v000", "sys_v001"};
  for (const char* cue : kTestTowerVoices) cues.push_back(cue);
  return cues;
}

const std::vector<TestTutorial>& TestTutorials() {
  static const std::vector<TestTutorial> tutorials = {
      // Versus mode's, shown when its menus first open.
      {1, 0, 1, 0, "tuto01", "ui/tuto01.cat"}, {2, 0, 1, 0, "tuto02", "ui/tuto02.cat"},
      {3, 0, 2, 0, "tuto03", "ui/tuto03.cat"}, {4, 2, 3, 3, "tuto04", "ui/tuto04.cat"},
      {5, 1, 2, 2, "tuto05", "ui/tuto05.cat"}, {7, 0, 1, 0, "tuto07", "ui/tuto07.cat"},
      {8, 0, 1, 0, "tuto08", "ui/tuto08.cat"},
  };
  return tutorials;
}

const std::vector<TestSubtitle>& TestSubtitles() {
  static const std::vector<TestSubtitle> subtitles = {
      {0, "n00_act000", "Here I go"},
      {0, "n00_act001", "Take that"},
      // The boss entrances' voices.
      {0, "99_05780", "COME OUT"},
      {0, "99_05790", "HERE IT IS"},
      {0, "99_05800", "HOLD ON"},
      {0, "99_05810", "NOW"},
      {0, "99_07950", "ANOTHER ONE"},
      {0, "99_07960", "GO"},
      {1, "n01_act000", "Not so fast"},
  };
  return subtitles;
}

std::vector<std::string> TestFolderTexts() {
  std::vector<std::string> texts;
  for (const TestText& t : TestGameTexts()) texts.push_back(t.text);
  for (const TestSubtitle& s : TestSubtitles()) texts.push_back(s.text);
  return texts;
}

const TextFont& TestTextFont() {
  static const TextFont kNone;
  const TextFont* font = DefaultTextFont();
  return font != nullptr ? *font : kNone;
}

bool TestTextFontInk(char c, int x, int y) { return TestTextFont().Ink(c, x, y); }

const std::vector<TestPointerRect>& TestVersusRects() {
  static const std::vector<TestPointerRect> rects = [] {
    std::vector<TestPointerRect> r;
    // The four small menus share one column: only one of them is open at a
    // time.
    static const char* const kMenus[][3] = {{"diff_wimpy", "diff_decent", "diff_pro"},
                                            {"method_pselect", "method_random", nullptr},
                                            {"start_yes", "start_no", nullptr},
                                            {"proc_finish", "proc_restart", "proc_retry"}};
    for (const auto& menu : kMenus) {
      for (int i = 0; i < 3 && menu[i] != nullptr; ++i) {
        r.push_back(
            {kTestVersusScreen, menu[i], 760.0f, 300.0f + 120.0f * static_cast<float>(i), 400.0f, 100.0f});
      }
    }
    for (int c = 0; c < 19; ++c) {
      r.push_back({kTestVersusScreen, kTestVersusCells[c], 100.0f + 180.0f * static_cast<float>(c % 9),
                   100.0f + 180.0f * static_cast<float>(c / 9), 160.0f, 160.0f});
    }
    for (int s = 0; s < 10; ++s) {
      r.push_back({kTestVersusScreen, kTestVersusPlaces[s], 60.0f + 180.0f * static_cast<float>(s), 800.0f,
                   160.0f, 160.0f});
    }
    return r;
  }();
  return rects;
}

const std::vector<TestPointerRect>& TestPointerRects() {
  static const std::vector<TestPointerRect> rects = [] {
    std::vector<TestPointerRect> r = {
        {8, "page_l", 40.0f, 500.0f, 80.0f, 80.0f},
        {8, "page_r", 1800.0f, 500.0f, 80.0f, 80.0f},
    };
    static const char* const kRows[] = {"list_01", "list_02", "list_03", "list_04",
                                        "list_05", "list_06", "list_07"};
    for (int i = 0; i < 7; ++i) r.push_back({8, kRows[i], 400.0f, 200.0f + 100.0f * i, 1000.0f, 80.0f});
    r.push_back({8, "list_bar", 1450.0f, 200.0f, 40.0f, 680.0f});
    // The title menu's entries, its story rows and its new game's choices.
    static const char* const kEntries[] = {"Top_Story", "Top_Yarv", "Top_Zov",
                                           "Top_Conf",  "Top_Dlc",  "Top_Exit"};
    for (int i = 0; i < 6; ++i) r.push_back({0, kEntries[i], 700.0f, 300.0f + 100.0f * i, 520.0f, 80.0f});
    r.push_back({0, "Story_New", 1300.0f, 300.0f, 300.0f, 60.0f});
    r.push_back({0, "Story_Conti", 1300.0f, 380.0f, 300.0f, 60.0f});
    r.push_back({0, "New_CPU", 760.0f, 560.0f, 400.0f, 60.0f});
    r.push_back({0, "New_Candi", 760.0f, 640.0f, 400.0f, 60.0f});
    // The settings screen's tabs.
    static const char* const kTabs[] = {"topcate_sound",   "topcate_game",  "topcate_video", "topcate_device",
                                        "topcate_control", "topcate_cheat", "topcate_voice"};
    for (int i = 0; i < 7; ++i) r.push_back({6, kTabs[i], 100.0f + 250.0f * i, 60.0f, 240.0f, 80.0f});
    // The save and load window's ten rows and its scroll bar.
    for (int i = 0; i < 10; ++i) {
      r.push_back({kTestSaveLoadScreen, kTestSaveLoadRows[i], 500.0f, 200.0f + 64.0f * static_cast<float>(i),
                   800.0f, 60.0f});
    }
    r.push_back({kTestSaveLoadScreen, "list_bar", 1400.0f, 200.0f, 40.0f, 640.0f});
    r.push_back({13, "sel2_yes", 660.0f, 600.0f, 240.0f, 80.0f});
    r.push_back({13, "sel2_no", 1020.0f, 600.0f, 240.0f, 80.0f});
    r.push_back({15, "btn_advance", 1700.0f, 950.0f, 160.0f, 80.0f});
    // The tower top's floor buttons from the bottom up and its arrows.
    for (int i = 0; i < 10; ++i) {
      r.push_back({kTestTowerScreen, kTestTowerRects[i], 200.0f, 800.0f - 60.0f * static_cast<float>(i),
                   300.0f, 40.0f});
    }
    r.push_back({kTestTowerScreen, kTestTowerRects[10], 200.0f, 100.0f, 300.0f, 40.0f});
    r.push_back({kTestTowerScreen, kTestTowerRects[11], 200.0f, 900.0f, 300.0f, 40.0f});
    r.push_back({15, "arrow_up", 910.0f, 100.0f, 100.0f, 100.0f});
    r.push_back({15, "arrow_down", 910.0f, 880.0f, 100.0f, 100.0f});
    r.push_back({15, "arrow_left", 100.0f, 490.0f, 100.0f, 100.0f});
    r.push_back({15, "arrow_right", 1720.0f, 490.0f, 100.0f, 100.0f});
    AddContentListRects(&r);
    // The character select's marks (row 0 "cselicon_u01".., row 1
    // "cselicon_d01"..) and its start button.
    for (int i = 0; i < 10; ++i) {
      r.push_back({kTestCharSelScreen, kTestCharSelRects[i], 200.0f + 160.0f * static_cast<float>(i % 5),
                   300.0f + 200.0f * static_cast<float>(i / 5), 140.0f, 180.0f});
    }
    r.push_back({kTestCharSelScreen, kTestCharSelRects[10], 1400.0f, 800.0f, 300.0f, 100.0f});
    for (int i = 0; i < 6; ++i) {
      r.push_back({kTestCharSelScreen, kTestQuestRows[i], 1200.0f, 100.0f + 60.0f * static_cast<float>(i),
                   600.0f, 50.0f});
    }
    for (int i = 0; i < 10; ++i) {
      r.push_back({kTestNewsScreen, kTestNewsGrid[i], 200.0f + 160.0f * static_cast<float>(i % 5),
                   200.0f + 200.0f * static_cast<float>(i / 5), 140.0f, 140.0f});
    }
    for (int i = 0; i < 3; ++i) {
      r.push_back({kTestNewsScreen, kTestNewsRows[i], 200.0f, 650.0f + 100.0f * static_cast<float>(i), 800.0f,
                   80.0f});
    }
    for (int i = 0; i < 7; ++i) {
      r.push_back({kTestSoundScreen, kTestSoundRows[i], 400.0f, 250.0f + 70.0f * static_cast<float>(i),
                   800.0f, 60.0f});
    }
    r.push_back(kTestSoundBar);
    for (int i = 0; i < 7; ++i) {
      r.push_back({kTestWorldMenuScreen, kTestWorldMenuRects[i], 60.0f,
                   200.0f + 100.0f * static_cast<float>(i), 400.0f, 80.0f});
    }
    for (int i = 0; i < 5; ++i) {
      r.push_back({kTestNewsScreen, kTestCityRects[i], 1300.0f, 100.0f + 120.0f * static_cast<float>(i),
                   400.0f, 100.0f});
    }
    for (const TestPointerRect& versus : TestVersusRects()) r.push_back(versus);
    // The pause menu's eight items over their quads, and the continue
    // prompt's two options.
    for (int i = 0; i < kTestPauseItems; ++i) {
      r.push_back({kTestPauseScreen, kTestPauseRects[i], 572.0f, 70.0f + 120.0f * static_cast<float>(i),
                   680.0f, 100.0f});
    }
    r.push_back({kTestPauseScreen, "continue_yes", 454.0f, 230.0f, 472.0f, 124.0f});
    r.push_back({kTestPauseScreen, "continue_no", 992.0f, 230.0f, 472.0f, 124.0f});
    // The settings pages' rows and options, on the tabs' screen.
    for (const TestPointerRect& config : ConfigPageRects()) r.push_back(config);
    // The medal pages' rows, cells and bar.
    for (const TestPointerRect& medal : TestMedalRects()) r.push_back(medal);
    // The skill list's and the partner-rank page's buttons and windows.
    for (const TestPointerRect& setup : TestSetupPagesRects()) r.push_back(setup);
    // The equipment page's rows and character arrows.
    for (const TestPointerRect& equip : TestSetupEquipRects()) r.push_back(equip);
    // The set-up menu's four entries.
    for (const TestPointerRect& top : TestSetupTopRects()) r.push_back(top);
    return r;
  }();
  return rects;
}

ScenarioPackPlan TestStoryPackPlan() {
  ScenarioPackPlan plan;
  plan.kind = 0;
  // hana (character 0, pose p0) fades in at the centre (slot 9) and speaks.
  plan.scripts = {{"adv000", StoryScript()
                                 .Begin()
                                 .Raw("{登場：hana：p0：中：10：フェード}\n")
                                 .Say("花子", "笑顔", "テスト")
                                 .End()
                                 .Cp932()}};
  // The opening: hana in, then one page per line, the first voiced.
  StoryScript opening;
  opening.Begin().Raw("{登場：hana：p0：中：10：フェード}\n");
  int page = 0;
  for (const char* line : kTestOpeningLines) {
    opening.Command("台詞", {kTestOpeningSpeaker, kTestOpeningSpeaker, line,
                             page == 0 ? kTestOpeningVoice : "", std::to_string(page)});
    ++page;
  }
  plan.scripts.push_back({kTestOpeningScene, opening.End().Cp932()});
  // The opening's speaker: lip-sync on character 0, name image 0.
  std::vector<std::vector<std::string>> speakers = SampleSpeakerRows();
  speakers.push_back({kTestOpeningSpeaker, "0", "-1", "0"});
  plan.csv = {WriteCommandTable(SampleCommandPlan()), WriteCsvRows(speakers), WriteCsvRows(SampleTestRows())};
  // The portrait tables: characters (3), slots (12), entrance kinds (13)
  // and character 0's expressions and poses (16).
  std::vector<std::vector<std::string>> slots;
  for (int i = 0; i < 9; ++i) slots.push_back({"s" + std::to_string(i)});
  slots.push_back({"中"});
  const std::vector<std::vector<std::vector<std::string>>> tables = {
      {{"hana", "0"}}, {{"t4"}},  {{"t5"}}, {{"t6"}},       {{"t7"}},  {{"t8"}},  {{"t9"}},
      {{"t10"}},       {{"t11"}}, slots,    {{"フェード"}}, {{"t14"}}, {{"t15"}}, {{"e0", "p0"}}};
  for (const auto& rows : tables) plan.csv.push_back(WriteCsvRows(rows));
  plan.lipsync = {{"v000.env", BuildLipSyncEntry(8000, {0, 64, 128, 255})}};
  return plan;
}

ScenarioPlan TestScenarioPlan() {
  constexpr int16_t kBit = 0, kInt32 = 2;
  constexpr int16_t kRunTime = 0, kGame = 1, kSystem = 2;
  ScenarioPlan plan;
  plan.flags = {
      {kInt32, kSystem, kTestDefault7Flag, 0, 7},
      {kBit, kSystem, "OpeningMovie", 0, 0},
      {kBit, kSystem, "bgm001", 0, 0},
      {kBit, kSystem, "bgm002", 0, 0},
      {kBit, kSystem, "VSMode", 0, 0},
      {kBit, kSystem, "TowerMode", 0, 0},
      {kBit, kSystem, "Op_VSMode", 0, 0},
      {kBit, kSystem, "Op_TowerMode", 0, 0},
      {kInt32, kRunTime, "City_Id", 0, 0},
      {kInt32, kRunTime, "Chara_Id", 0, 0},
      {kBit, kGame, "adv100", 0, 0},
      {kBit, kGame, "adv101", 0, 0},
      {kBit, kGame, "adv200", 0, 0},
      {kBit, kGame, kTestTowerScene, 0, 0},
      {kBit, kGame, kTestTowerNoticeFlag, 0, 0},
      {kBit, kGame, kTestTowerResetFlag, 0, 0},
      {kBit, kGame, kTestPackWeaponFlag, 0, 0},
      // Character 0 owns its first two weapons from a new game on.
      {kBit, kGame, "n00w0", 0, 1},
      {kBit, kGame, "n00w1", 0, 1},
  };
  for (int d = 0; d <= 10; ++d) {
    char name[16];
    std::snprintf(name, sizeof name, "DUNGEON%02d", d);
    plan.flags.push_back({kBit, kGame, name, 0, 0});
  }

  plan.events = {
      {"adv100", 0, 0, 0, 1, 1, {}},
      {"adv101", 0, 0, 0, 1, 1, {{{"adv100", "ON"}}}},
      {"adv200", 6, 0, 1, 1, 0, {}},
      // Played by the title before the tower; never by the story's timings.
      {kTestTowerScene, 15, 0, 0, 1, 0, {}},
      // A new game's opening, found by its name.
      {kTestOpeningScene, 0, 0, 0, 0, 0, {}},
  };

  auto add_quest = [&plan](const std::string& name, int16_t dungeon, int16_t board_number, int16_t category,
                           int16_t counted, const ConditionPlan& opens) {
    QuestRowPlan quest;
    quest.name = name;
    quest.board_text = name;
    quest.dungeon = dungeon;
    quest.marks_a = 0x3FF;
    quest.board_number = board_number;
    plan.quests.push_back(quest);
    QuestEventRowPlan row;
    row.name = name;
    row.category = category;
    row.counted = counted;
    row.conditions[0] = opens;
    plan.quest_events.push_back(row);
    plan.flags.push_back({kBit, kGame, name, 0, 0});
    plan.flags.push_back({kBit, kGame, "Op_" + name, 0, 0});
  };
  add_quest("q1_00", 0, 1, 1, 1, {});
  plan.quests.back().marks_a = 0x1;
  for (int floor = 0; floor < 50; ++floor) {
    char name[16], before[16];
    std::snprintf(name, sizeof name, "floor%02d", floor);
    std::snprintf(before, sizeof before, "floor%02d", floor - 1);
    add_quest(name, 10, static_cast<int16_t>(floor + 1), 2, 1,
              floor == 0 ? ConditionPlan{} : ConditionPlan{before, "ON"});
    QuestRowPlan& row = plan.quests.back();
    const TestTowerFloorLines& lines = TestTowerFloors().at(static_cast<size_t>(floor));
    row.detail_text = lines.title;
    row.label_count = kTestTowerFloorLines;
    for (int line = 0; line < kTestTowerFloorLines; ++line) row.labels[line] = NameKey(lines.labels[line]);
  }
  add_quest("colosseum00", 9, 1, 3, 0, {"adv200", "ON"});
  // A second story quest on the first stage: a game over in the first
  // mission restarts at once, in this one it asks whether to go on.
  add_quest("q1_01", 0, 2, 1, 1, {});
  // The quest board's place 0: six more open quests, not counted, after
  // the two story quests: one irregular, one for two players, one cleared.
  for (const TestBoardQuest& q : kTestBoardQuests) {
    add_quest(q.name, 0, q.board_number, 4, 0, {});
    QuestRowPlan& row = plan.quests.back();
    row.board_text = q.list_name;
    row.board_text2 = q.short_text;
    row.detail_text = q.title;
    row.long_text = q.long_text;
    row.note_text = q.note_text;
    row.board_value = q.party;
    row.kind = q.kind;
    row.label_count = 2;
    row.labels[0] = NameKey(kTestBoardRewards[0]);
    row.labels[1] = NameKey(kTestBoardRewards[1]);
    if (q.cleared) plan.flags[plan.flags.size() - 2].default_value = 1;
  }
  // The city events of the ten characters: available ("Op_") and watched.
  for (int c = 0; c < 10; ++c) {
    for (int e = 0; e < 3; ++e) {
      char name[32];
      std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", c, e);
      plan.flags.push_back({kBit, kGame, name, 0, 0});
      std::snprintf(name, sizeof name, "adv507_n%02d_%02d", c, e);
      plan.flags.push_back({kBit, kGame, name, 0, 0});
    }
  }
  // The flags the test content pack sets.
  plan.flags.push_back({kBit, kSystem, kTestPackFlagA, 0, 0});
  plan.flags.push_back({kBit, kSystem, kTestPackFlagB, 0, 0});
  // The opening's own flag, which the scene sets as it starts.
  plan.flags.push_back({kBit, kGame, kTestOpeningScene, 0, 0});
  return plan;
}

const std::vector<TestSoundBank>& TestSoundBanks() {
  static const std::vector<TestSoundBank> banks = {
      {"BGM",
       {"001_Title", "002_WorldMap", "055_jingle005_LvUp_new", "056_jingle098", "057_jingle099", "bgm05",
        "051_Tessaridun"},
       3,
       true,
       440.0f,
       11025},
      {"SYSTEM",
       {"CURSOR", "CANCEL", "DECIDE", "SET", "WND_OPEN", "WND_CLOSE", "WND_PAGE", "sys_gamen_seni",
        "COMPLETE", "ERROR", "MENU_OPEN2", "ENCNT_ATTACK", "MENU_OPEN", "ENCNT_COLOSSEUM"},
       19,
       false,
       880.0f,
       2205},
      {"SYS_VOICE", TestSystemVoiceCues(), 4, false, 660.0f, 5512},
      {"SYS_VOICEen", TestSystemVoiceCues(), 4, false, 660.0f, 5512},
      // The action banks with the boss entrances' voices.
      {"ACTSE",
       {"99_05780", "99_05790", "99_05800", "99_05810", "99_07950", "99_07960"},
       4,
       false,
       550.0f,
       5512},
      {"ACTSEen",
       {"99_05780", "99_05790", "99_05800", "99_05810", "99_07950", "99_07960"},
       4,
       false,
       550.0f,
       5512},
      // The story scenes' voices: a scene loads both languages.
      {"ADV_VOICE", {kTestOpeningVoice}, 4, false, 770.0f, 5512},
      {"ADV_VOICEen", {kTestOpeningVoice}, 4, false, 770.0f, 5512},
  };
  return banks;
}

float TestCueHertz(const TestSoundBank& bank, size_t cue) {
  return bank.hertz + kTestCueHertzStep * static_cast<float>(cue);
}

std::vector<uint8_t> TestPointerRectTable() {
  std::vector<RectScreen> screens(kTestPointerScreens);
  for (const TestPointerRect& r : TestPointerRects()) {
    screens.at(r.screen).push_back({r.name, r.x, r.y, r.width, r.height});
  }
  return BuildRectTable(screens);
}

// ------------------------------------------------------------ save slots

bool WriteTestSaveSlot(const std::string& user_folder, int n, std::string* error) {
  auto failed = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (n < 1 || n > 50) return failed("slot " + std::to_string(n) + " is outside 1..50");
  const std::filesystem::path folder = std::filesystem::path(user_folder) / "savedata";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return failed("cannot make " + folder.string() + ": " + ec.message());
  char name[32];
  std::snprintf(name, sizeof name, "zov_story%02d.dat", n);
  SaveImage image;
  image.detail = kTestSlotDetail;
  image.payload = EmptyBlock();
  const std::string path = (folder / name).string();
  if (!WriteBytes(path, BuildSaveImage(image))) return failed("cannot write " + path);
  return true;
}

}  // namespace qv::test
