#pragma once
// The mini map of the in-stage display: a 149 x 149 window in the top-right
// corner showing the field's map picture ("maptex" of the field package),
// scrolled so that the stage's focus point sits in the window's centre and
// clipped by the stencil to the window's mask ("MAP_UI00"), with the
// stage's markers and an arrow for each focus entry (the players) cut from
// the marker sheet ("MAP_UI01", which also holds the window's backdrop).
//
// World x and z map onto the picture's texels through the field's "mapbin"
// record: five floats, origin x and z, end x and z, and a scale whose half
// is the zoom from texels to layout pixels.
//
// Lifecycle, driven by the display: Init with the display, BindTextures and
// Layout once its package is set up, BindFieldMap after the field package
// has loaded, Draw in the display's 2D pass, Release at the end of the
// stage.
//
// Threads: BindFieldMap on MainThread while the stage builds, Draw on
// DispThread; the scene keeps the two apart.
#include <cstdint>

#include "ui/widgets/ui_layers.h"

class CTexture;
struct CatAssetInfo;

namespace ActUiCtrl {

// The field's map record: world origin and end (x and z) and the zoom from
// texels to layout pixels, half the record's scale.
struct MapRecord {
  float origin_x, origin_z, end_x, end_z;
  float extent_x, extent_z;
  float zoom;
};
// Reads a "mapbin" entry of size bytes: at least five floats, all finite,
// the end above the origin on both axes with a finite extent, and a scale
// above 0. False, and *out zeroed, otherwise; never reads past size.
bool ReadMapRecord(const uint8_t* data, int32_t size, MapRecord* out);

class CMiniMap {
 public:
  // Screen x, y of the layout (records without a place use 0, 0), texel
  // x, y and size in pixels, at half the texels of the sheets.
  struct SpriteRecord {
    float x, y;
    int u, v, w, h;
  };
  static constexpr int kRecordCount = 10;
  static constexpr SpriteRecord kRecords[kRecordCount] = {
      {812, 0, 0, 0, 149, 149},  // the mask, inset by kMaskInset
      {812, 0, 0, 0, 149, 149},  // the window's backdrop
      {0, 0, 0, 197, 13, 17},    // the focus arrow, marker kind 0
      {0, 0, 0, 214, 10, 10},   {0, 0, 10, 214, 10, 10}, {0, 0, 21, 208, 16, 16}, {0, 0, 0, 224, 32, 32},
      {0, 0, 32, 224, 32, 32},  {0, 0, 64, 224, 32, 32}, {0, 0, 96, 224, 32, 32},
  };
  enum Sprite : int { kMaskSprite = 0, kBackdropSprite = 1, kArrowSprite = 2, kFirstMarkerSprite = 2 };
  static constexpr int kMarkerKinds = 8;
  static constexpr int kMaxMarkers = 128;
  static constexpr float kMaskInset = 8.0f;
  static constexpr float kMaskAlphaRef = 0.5f;
  // The "mapbin" record: five floats.
  static constexpr int32_t kMapRecordBytes = 20;
  // The stencil value the mask marks.
  static constexpr uint8_t kStencilMark = 1;

  struct Point {
    float x, y;
  };
  // The window's centre: record 1's centre, (886.5, 74.5).
  static constexpr Point kWindowCentre = {kRecords[kBackdropSprite].x + 0.5f * kRecords[kBackdropSprite].w,
                                          kRecords[kBackdropSprite].y + 0.5f * kRecords[kBackdropSprite].h};

  CMiniMap() = default;
  CMiniMap(const CMiniMap&) = delete;
  CMiniMap& operator=(const CMiniMap&) = delete;
  // ------------------------------------------------------ virtual slots
  virtual ~CMiniMap() = default;
  // Values cleared, the three layers initialised; not bound.
  virtual void Init();
  // The layers released, values cleared; not bound.
  virtual void Release();
  // The mask's sprite 0 and the marker sheet's sprites 1 to 9 from the
  // records (texels at twice the records'); the textures must be bound.
  virtual void Layout();
  virtual void Update(float) {}
  virtual void Hook() {}
  // The backdrop; with a bound map also the picture, the markers and the
  // arrows, clipped by the mask. Leaves the stencil reset and the alpha
  // test off.
  virtual void Draw();

  // ------------------------------------------------------ set-up
  // The mask's and the marker sheet's textures, each with its size (null:
  // none, and that layer draws nothing).
  void BindTextures(CTexture* mask, CTexture* sheet);
  // The field package's map: without "maptex" nothing changes. With it the
  // map layer takes the picture and "mapbin" gives origin, end, extent and
  // zoom; a record too short, not finite, with its end not above its
  // origin on both axes or a scale not above 0 leaves the map unbound,
  // with a note on stderr. True when the map is bound.
  bool BindFieldMap(const CatAssetInfo* field);

  // ------------------------------------------------------ queries
  bool IsBound() const { return bound_ != 0; }
  float GetZoom() const { return zoom_; }
  Point GetFocus() const { return focus_; }
  Point GetOrigin() const { return origin_; }
  Point GetEnd() const { return end_; }
  Point GetExtent() const { return extent_; }
  // The map picture's texel point of a world x, z; (0, 0) while unbound.
  Point MapLocal(float x, float z) const;
  // The layout point of a world x, z with the focus of the last Draw.
  Point MapScreen(float x, float z) const;
  const CGame2DUi_Cat& GetMarkerLayer() const { return markers_; }
  const CGame2DUi_Cat& GetMaskLayer() const { return mask_; }
  const CGame2DUi_Cat& GetMapLayer() const { return map_; }

 private:
  void ClearValues();
  // Sprite i of the marker sheet centred on p, turned by angle.
  void DrawMarker(int sprite, Point p, float angle);

  Point focus_ = {0, 0};
  Point origin_ = {0, 0};
  Point end_ = {0, 0};
  Point extent_ = {0, 0};
  float zoom_ = 0.0f;
  CGame2DUi_Cat markers_;
  CGame2DUi_Cat mask_;
  CGame2DUi_Cat map_;
  uint8_t bound_ = 0;
};

}  // namespace ActUiCtrl
