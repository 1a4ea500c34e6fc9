/*
 * Draws a round-the-focus window of the field's map, cut to shape by a stencil mask, with markers
 * on top. World x and z go through MapLocal to map texels and through MapScreen to the layout,
 * where the focus point sits at the window's centre. BindFieldMap supplies the picture and the
 * extents both need; until it succeeds, Draw shows the backdrop alone. Draw takes the focus first,
 * since the map rectangle and every marker of the frame are placed from it.
 */
#include "stage/hud/mini_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/cat_asset.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/texture/texture.h"

namespace ActUiCtrl {

namespace {

constexpr float kPi = 3.14159265f;
// Stencil function and operation indices (graphics/render_state.h).
constexpr int kStencilNever = 0, kStencilEqual = 2;
constexpr int kStencilKeep = 0, kStencilReplace = 2;

// The size goes along with the texture because MapLocal and Draw scale by the layer's texture
// size. A null texture leaves the old size in place.
void SetTextureOf(CGame2DUi_Cat* layer, CTexture* texture) {
  layer->SetTexture(texture);
  if (texture != nullptr) layer->SetTextureSize(texture->GetWidth(0), texture->GetHeight(0));
}

}  // namespace

void CMiniMap::ClearValues() {
  focus_ = origin_ = end_ = extent_ = {0, 0};
  zoom_ = 0.0f;
  // While this is 0, MapLocal does not divide by the extents, which are 0 here.
  bound_ = 0;
}

void CMiniMap::Init() {
  ClearValues();
  markers_.Init();
  mask_.Init();
  map_.Init();
}

void CMiniMap::Release() {
  markers_.Release();
  mask_.Release();
  map_.Release();
  markers_.SetTexture(nullptr);
  mask_.SetTexture(nullptr);
  map_.SetTexture(nullptr);
  ClearValues();
}

void CMiniMap::BindTextures(CTexture* mask, CTexture* sheet) {
  SetTextureOf(&mask_, mask);
  SetTextureOf(&markers_, sheet);
}

void CMiniMap::Layout() {
  // The sheets hold their pictures at twice the layout's size.
  const SpriteRecord& m = kRecords[kMaskSprite];
  const float inset = kMaskInset;
  // The trim is doubled in texels to keep the mask at its scale: an inset of 1.5 units would take
  // 3 texels off each side.
  const int texel_inset = static_cast<int>(2.0f * inset);
  mask_.SetSprite(kMaskSprite, m.x + inset, m.y + inset, m.x + m.w - inset, m.y + m.h - inset,
                  2 * m.u + texel_inset, 2 * m.v + texel_inset, 2 * (m.u + m.w) - texel_inset,
                  2 * (m.v + m.h) - texel_inset);
  for (int i = kBackdropSprite; i < kRecordCount; ++i) {
    const SpriteRecord& r = kRecords[i];
    // The backdrop alone is read two texels further right, with its place and size on screen
    // unchanged: u 10 and w 20 would read texels 22 to 62.
    const int shift = i == kBackdropSprite ? 2 : 0;
    markers_.SetSprite(i, r.x, r.y, r.x + r.w, r.y + r.h, 2 * r.u + shift, 2 * r.v, 2 * (r.u + r.w) + shift,
                       2 * (r.v + r.h));
  }
}

bool ReadMapRecord(const uint8_t* data, int32_t size, MapRecord* out) {
  *out = MapRecord{};
  // The output has been zeroed already, so a refused record leaves no old values behind.
  if (data == nullptr || size < CMiniMap::kMapRecordBytes) return false;
  float v[5];
  // Copied rather than cast, so the data needs no float alignment. The order is origin x, origin
  // z, end x, end z, scale.
  std::memcpy(v, data, sizeof v);
  if (!std::all_of(std::begin(v), std::end(v), [](float f) { return std::isfinite(f); })) return false;
  // The zoom is half the scale: a scale so small that its half rounds to 0
  // would collapse the map.
  const float zoom = 0.5f * v[4];
  // The end must lie strictly beyond the origin, because MapLocal divides by the difference.
  if (!(v[2] > v[0]) || !(v[3] > v[1]) || !(zoom > 0.0f)) return false;
  // Differences of finite floats can still overflow.
  const float ex = v[2] - v[0], ez = v[3] - v[1];
  if (!std::isfinite(ex) || !std::isfinite(ez)) return false;
  *out = MapRecord{v[0], v[1], v[2], v[3], ex, ez, zoom};
  return true;
}

bool CMiniMap::BindFieldMap(const CatAssetInfo* field) {
  CTexture* picture = GetCatTexture(field, "maptex", 0);
  // A field without a picture keeps the map bound before, and the result tells whether there is
  // one.
  if (picture == nullptr) return IsBound();
  // Cleared before the record is read, so a bad record leaves no map instead of the previous
  // field's extents under a new picture.
  ClearValues();
  int32_t size = 0;
  const uint8_t* data = GetCatData(field, "mapbin", 0, &size);
  MapRecord record;
  if (!ReadMapRecord(data, data != nullptr ? size : 0, &record)) {
    // Without a sound record the picture has no place: only the backdrop
    // shows.
    std::fprintf(stderr,
                 "quorvale: the field's map record \"mapbin\" is missing, shorter than %d bytes or unusable; "
                 "the mini map shows no map\n",
                 kMapRecordBytes);
    return false;
  }
  SetTextureOf(&map_, picture);
  const int w = picture->GetWidth(0), h = picture->GetHeight(0);
  map_.SetSprite(0, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0, 0, w, h);
  origin_ = {record.origin_x, record.origin_z};
  end_ = {record.end_x, record.end_z};
  extent_ = {record.extent_x, record.extent_z};
  zoom_ = record.zoom;
  // Set last, once the picture, extents and zoom are all in place.
  bound_ = 1;
  return true;
}

// With origin 100, end 300 and a 512 texel wide picture, x 150 gives 512 x 50 / 200 = 128. The
// point's y holds the world's z, and positions outside the extents are not clamped.
CMiniMap::Point CMiniMap::MapLocal(float x, float z) const {
  if (!IsBound()) return {0, 0};
  const auto& t = map_.GetTable();
  return {static_cast<float>(t.texture_width) * (x - origin_.x) / extent_.x,
          static_cast<float>(t.texture_height) * (z - origin_.y) / extent_.y};
}

CMiniMap::Point CMiniMap::MapScreen(float x, float z) const {
  const Point local = MapLocal(x, z);
  // With zoom 0.5 and the focus at texel 128, texel 228 lands 50 units right of the centre.
  return {kWindowCentre.x + (local.x - focus_.x) * zoom_, kWindowCentre.y + (local.y - focus_.y) * zoom_};
}

void CMiniMap::DrawMarker(int sprite, Point p, float angle) {
  const SpriteRecord& r = kRecords[sprite];
  const float hw = 0.5f * static_cast<float>(r.w), hh = 0.5f * static_cast<float>(r.h);
  // One sprite serves all markers of its kind, so its rectangle is set again, centred on the
  // point, right before each draw.
  markers_.SetSpriteScreenRect(sprite, p.x - hw, p.y - hh, p.x + hw, p.y + hh);
  markers_.DrawSprite(sprite, angle);
}

void CMiniMap::Draw() {
  if (IsBound()) {
    const Float4 focus = GetStageFocusPoint();
    focus_ = MapLocal(focus.x, focus.z);
  }
  SetShaderKind(0);
  SetBlendMode(kSpriteTextured);
  // The backdrop is drawn without the mask.
  SetStencilEnable(false);
  const bool sheet = markers_.GetTexture() != nullptr;
  if (sheet) markers_.DrawSprite(kBackdropSprite, 0.0f);
  if (!IsBound()) return;

  // The mask marks the window's shape in the stencil without drawing: its
  // clear texels fail the alpha test, the rest fail the stencil test and
  // are replaced by the mark.
  SetUiOverlayFlag(kStencilMark);
  SetAlphaTestRef(kMaskAlphaRef);
  SetStencilEnable(true);
  SetStencilOps(kStencilNever, kStencilReplace, kStencilKeep, kStencilKeep);
  ApplyStencil();
  if (mask_.GetTexture() != nullptr) mask_.DrawSprite(kMaskSprite, 0.0f);
  // From here on only marked pixels are drawn. All operations keep the mark, so the map does not
  // wipe it out before the markers are tested against it.
  SetStencilOps(kStencilEqual, kStencilKeep, kStencilKeep, kStencilKeep);
  ApplyStencil();

  const auto& t = map_.GetTable();
  const float w = static_cast<float>(t.texture_width), h = static_cast<float>(t.texture_height);
  const Point c = kWindowCentre;
  // The same mapping as MapScreen, applied to the picture's corners, so markers stay on their
  // spots. A 512 wide map at zoom 0.5 with focus 128 reaches from 64 left of the centre to 192
  // right of it.
  map_.SetSpriteScreenRect(0, c.x - focus_.x * zoom_, c.y - focus_.y * zoom_, c.x + (w - focus_.x) * zoom_,
                           c.y + (h - focus_.y) * zoom_);
  map_.DrawSprite(0, 0.0f);

  if (sheet) {
    const int markers = std::min(GetStageMarkerCount(), kMaxMarkers);
    for (int i = 0; i < markers; ++i) {
      const MapMarker m = GetStageMarkerPosition(i);
      // Only the sheet's eight marker kinds have a sprite.
      if (m.id < 0 || m.id >= kMarkerKinds) continue;
      DrawMarker(kFirstMarkerSprite + m.id, MapScreen(m.x, m.z), 0.0f);
    }
    const int entries = GetFocusEntryCount();
    for (int i = 0; i < entries; ++i) {
      const MapMarker e = GetFocusEntryPosition(i);
      // Entries come after the markers and so lie on top of them. Only they are turned, by their
      // own angle plus half a turn.
      DrawMarker(kArrowSprite, MapScreen(e.x, e.z), e.angle + kPi);
    }
  }

  // Each path that turned the stencil on ends here; otherwise later drawing would be cut to the
  // window too.
  SetStencilEnable(false);
  ResetAlphaTest();
  ResetStencil();
}

}  // namespace ActUiCtrl
