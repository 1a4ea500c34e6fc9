/*
 * Builds, wholly in memory, the test package of the in-stage display and its portrait files. A
 * plan first describes the textures by name, size, colour and painted rectangles; the package
 * builder then turns each into a one-picture texture pack, or takes a ready-made pack, and files
 * it in a cat. Entry order carries meaning, since textures sharing a name are told apart only by
 * occurrence. The colour functions are pure, so a test can call them again to get the colour it
 * expects in a read-back.
 */
#include "support/hud_package_writer.h"

#include <algorithm>

#include "support/cat_writer.h"
#include "support/image_files.h"
#include "support/mini_map_writer.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"

namespace qv::test {

namespace {

constexpr const char* kEntry = "ACTION_UI";
constexpr Rgba kClear = {0, 0, 0, 0};

// Regions are clipped to the picture and exclude x1 and y1, so one reaching past an edge is cut,
// not an error. Where regions overlap, the later one wins. The plan's name is not used here.
std::vector<uint8_t> Picture(const HudTexturePlan& plan) {
  std::vector<uint8_t> rgba(static_cast<size_t>(plan.width) * plan.height * 4);
  for (size_t p = 0; p < rgba.size(); p += 4) std::copy(plan.colour.begin(), plan.colour.end(), &rgba[p]);
  for (const HudRegion& r : plan.regions) {
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, plan.height); ++y) {
      for (int x = std::max(r.x0, 0); x < std::min(r.x1, plan.width); ++x) {
        // Four bytes per texel, rows top first: in a 64-wide picture texel (3, 2) starts at byte
        // (2 * 64 + 3) * 4 = 524.
        std::copy(r.colour.begin(), r.colour.end(), &rgba[(static_cast<size_t>(y) * plan.width + x) * 4]);
      }
    }
  }
  return MakeTexturePack({MakePng(plan.width, plan.height, rgba)});
}

std::vector<uint8_t> CostumeBreakMotion() {
  MotionPlan plan;
  plan.frameCount = 10;
  plan.floatKeys = true;
  plan.tracks.resize(1);
  plan.tracks[0].name = 0xA1;
  plan.tracks[0].channels[0] = {{0, 0.0f}};
  return MotionBytes(plan);
}

}  // namespace

RmdPlan CostumeBreakModelPlan() {
  RmdPlan p = ScaledQuadPlan(kHudCostumeHalf[0], kHudCostumeHalf[1]);
  // Skinned whole to one bone: the engine's layouts with two sets of
  // coordinates are those of skinned models.
  SkinQuadPlan(&p, false);
  RmdBonePlan bone;
  bone.name = "root";
  p.bones = {bone};
  p.flags |= 0x8;  // a second set of texture coordinates
  // The second set copies the first, so both textures lie over the quad the same way.
  for (RmdVertexPlan& v : p.vertices) {
    v.uv[1][0] = v.uv[0][0];
    v.uv[1][1] = v.uv[0][1];
  }
  p.materials[0].shader_key = RmdShaderKey("UV20");
  // Slot 1 holds no texture of the model's set: stage 1 keeps what the
  // scene bound there.
  p.materials[0].bindings = {RmdBindingPlan{0, 0, 1.0f, 1.0f}, RmdBindingPlan{1, 1, 1.0f, 1.0f}};
  return p;
}

// Channels wrap modulo 256 past occurrence 12: 15 gives red 300 - 256 = 44 and green -50 + 256 =
// 206. Red still differs for each of 0 to 15.
Rgba HudEntryColour(int occurrence) {
  return {static_cast<uint8_t>(20 * occurrence), static_cast<uint8_t>(250 - 20 * occurrence), 128, 255};
}

Rgba HudDigitColour(int digit, int style) {
  return {static_cast<uint8_t>(style == 0 ? 250 : 60), static_cast<uint8_t>(25 * digit),
          static_cast<uint8_t>(240 - 24 * digit), 255};
}

HudPackagePlan TestHudPackagePlan() {
  HudPackagePlan plan;
  HudTexturePlan meter{kEntry, 1024, 512, kClear, {}};
  // The clear window must come after the base plate, which would otherwise paint over it.
  meter.regions = {{0, 320, 1024, 512, kHudBasePlateColour},
                   {kHudPlateWindow[0], kHudPlateWindow[1], kHudPlateWindow[2], kHudPlateWindow[3], kClear},
                   {290, 0, 830, 26, kHudLifeColour},
                   {0, 234, 1024, 320, kHudGlowColour}};
  plan.textures.push_back(meter);
  for (int n = 1; n < 12; ++n) {
    HudTexturePlan t{kEntry, 2, 2, HudEntryColour(n), {}};
    if (n >= 8 && n <= 10) t = {kEntry, 64, 64, kClear, {}};
    if (n == 11) t = {kEntry, 512, 64, HudEntryColour(n), {}};
    if (n == 2) {
      t = {kEntry, kHudDigitSheetWidth, kHudDigitSheetHeight, kClear, {}};
      static constexpr int kCellX[10][2] = {{0, 32},   {38, 20},  {64, 32},  {96, 32},  {128, 32},
                                            {160, 32}, {192, 32}, {224, 32}, {256, 32}, {288, 32}};
      for (int style = 0; style < 2; ++style) {
        for (int d = 0; d < 10; ++d) {
          const int y = 64 * style;
          // Digit 4 in style 1, for example, fills x 128 to 159 and y 64 to 95 with {60, 100, 144,
          // 255}.
          t.regions.push_back(
              {kCellX[d][0], y, kCellX[d][0] + kCellX[d][1], y + 32, HudDigitColour(d, style)});
        }
      }
    }
    plan.textures.push_back(t);
  }
  const char* named[] = {"PAUSE_UI_MENU", "PAUSE_UI_CONTI", "MAP_UI00", "MAP_UI01"};
  for (int n = 0; n < 4; ++n) plan.textures.push_back({named[n], 2, 2, HudEntryColour(12 + n), {}});
  // These packs replace the 2 x 2 pictures planned above, which then only supply the name and the
  // place in the entry order.
  plan.packs = {{"MAP_UI00", BuildMapMask()}, {"MAP_UI01", BuildMapSheet(HudEntryColour(15))}};
  // Index 12 is the first entry after the twelve "ACTION_UI" ones. The reference holds only while
  // nothing more is added to the textures.
  HudTexturePlan& strip = plan.textures[12];
  strip = {"PAUSE_UI_MENU", 64, 64, kClear, {}};
  for (int i = 0; i < 8; ++i) strip.regions.push_back({0, 8 * i, 64, 8 * i + 8, kHudPauseRowColours[i]});
  return plan;
}

std::vector<uint8_t> BuildHudPackage(const HudPackagePlan& plan) {
  CatGroup models{0, {}, false}, textures{1, {}, false}, motions{2, {}, false}, anims{6, {}, false};
  std::vector<bool> packed(plan.packs.size(), false);
  for (const HudTexturePlan& t : plan.textures) {
    std::vector<uint8_t> bytes;
    for (size_t p = 0; p < plan.packs.size() && bytes.empty(); ++p) {
      // Each pack is used once: a further texture of the same name takes the next unused pack of
      // that name, or else its own picture. An empty pack is used up too, and the search goes on.
      if (packed[p] || plan.packs[p].first != t.name) continue;
      packed[p] = true;
      bytes = plan.packs[p].second;
    }
    textures.entries.push_back(CatEntry::Bytes(t.name, bytes.empty() ? Picture(t) : std::move(bytes)));
  }
  if (plan.costume_break) {
    models.entries.push_back(CatEntry::Bytes("COSBRK_UI", BuildRmd(CostumeBreakModelPlan())));
    textures.entries.push_back(
        CatEntry::Bytes("COSBRK_UI", Picture({"COSBRK_UI", 2, 2, {255, 255, 255, 255}, {}})));
    motions.entries.push_back(CatEntry::Bytes("COSBRK_UI", CostumeBreakMotion()));
    anims.entries.push_back(CatEntry::Bytes("COSBRK_UI", BuildMatAnim(10, 0, 0, {})));
  }
  CatPlan cat;
  for (CatGroup* group : {&models, &textures, &motions, &anims}) {
    // A group without entries is left out, as the model, motion and animation groups are when
    // costume_break is off.
    if (!group->entries.empty()) cat.groups.push_back(*group);
  }
  cat.names.present = true;
  return CatBytes(cat);
}

std::vector<uint8_t> BuildHudPortrait(Rgba colour) { return Picture({"portrait", 256, 256, colour, {}}); }

}  // namespace qv::test
