#pragma once
// The world-map hub's picture (WorldUi) and its widgets, all bound to
// layouts of the package ("UI", "WORLD") in the slot "WORLD_UI" of the
// memory area "WORLD_UI_MEM":
//   CWorldMapUi          "MAP"       the scrolling map and its marker
//   CWorldLeftUi         "LEFT"      the left panel
//   CWorldMenuUi         "MENU"      the hub menu of seven entries
//   CWorldMenuSubUi      "MENU_01"   the places with open quests
//   CWorldQuestRateUi    "QUEST"     the quest completion rate
//   CWorldDungeonBgUi    "DUN_BG"    the chosen place's background
//   CWorldDungeonNameUi  "DUN_NAME"  the chosen place's name
//   CWorldCityMenuUi     "CITY"      four cities and the city-event list
//   CWorldCitySpotUi     "CITY_W"    the city spots
// The hub menu, the place list and the city menu read the menu input
// themselves, only while their loop clip is current and their answer is
// -1, and answer once (-1 none, 0 decided, 1 cancelled, 2 save) until the
// hub resets the answer.
//
// Threads: Update in the update pass, Move in the second update pass
// (render lock held), Draw on the drawing thread. No widget takes a lock.
#include <cstdint>

#include "assets/cat_asset.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/general_ui.h"
#include "ui/widgets/menu_base_ui.h"

class CTexture;

inline constexpr const char* kWorldPackageLabel = "WORLD_UI";
inline constexpr const char* kWorldMemArea = "WORLD_UI_MEM";
// Places 0..10 of the scenario tables.
inline constexpr int kWorldPlaces = 11;
inline constexpr int kWorldCities = 4;
// The city-menu entry of the city-event list.
inline constexpr int kWorldCityEvents = 4;
// The hub scene's step of the city-event list.
inline constexpr int kWorldStepCityEvents = 24;
// Help line positions.
inline constexpr float kWorldHelpWidth0 = 760.0f;
inline constexpr float kWorldHelpWidth1 = 940.0f;

// The n-th text of the label in the place-name table; null when absent.
const char* GetPlaceText(const char* label, int n);

// ----------------------------------------------------------- hub menu

class CWorldMenuUi : public CMenuClipUi<7> {
 public:
  static constexpr int kEntries = 7;
  static constexpr float kSlideMax = 23.0f;
  static constexpr float kSlideRate = 5.0f;
  // The frame-only filter covers this many meshes.
  static constexpr int kFrameMeshes = 16;
  static constexpr int kPointerScreen = 1;

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void OnMotionUpdated(float dt) override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  void BindCommon();
  bool CloseForQuest();
  bool StepAside();
  bool StepBack();
  void ShowCursor() { cursor_.PlayOpenClip(); }
  void HideCursor() { cursor_.PlayCloseClip(); }
  void DrawFrameOnly(const Matrix44& view, const Matrix44& projection);
  // The quest entry's NEW flag: set when any of the n bytes is non-zero.
  void SetQuestNew(int n, const uint8_t* bytes);

  int GetResult() const { return answer_; }
  void SetResult(int answer) { answer_ = answer; }
  void ResetResult() { answer_ = -1; }
  int GetEntry() const { return entry_; }
  void SetEntry(int entry);
  bool IsNew(int entry) const { return ValidEntry(entry) && new_flags_[entry] != 0; }
  float GetSlide(int entry) const { return ValidEntry(entry) ? slides_[entry] : 0.0f; }
  CCursorLRUi* GetCursor() { return &cursor_; }
  CNewIconUi* GetMark(int entry) { return ValidEntry(entry) ? &marks_[entry] : nullptr; }

 private:
  static bool ValidEntry(int e) { return e >= 0 && e < kEntries; }
  void ComputeCityNew();
  void Step();

  CCursorLRUi cursor_;
  CNewIconUi marks_[kEntries];
  int32_t answer_ = -1;
  int32_t entry_ = 0;
  uint8_t new_flags_[kEntries] = {};
  float slides_[kEntries] = {};
  int32_t entry_bones_[kEntries] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t cursor_bones_[kEntries] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t mark_bones_[kEntries] = {-1, -1, -1, -1, -1, -1, -1};
};

// --------------------------------------------------------- place list

class CWorldMenuSubUi : public CMenuClipUi<6> {
 public:
  static constexpr int kRows = 6;
  static constexpr int kCapacity = 16;
  static constexpr int kGroups = 7;
  static constexpr float kSlideMax = 19.0f;
  static constexpr float kSlideRate = 5.0f;
  static constexpr float kNameWidth = 190.0f;
  static constexpr int kPointerScreen = 2;
  static constexpr int kMappedMeshes = 128;
  static constexpr uint32_t kTextFlags = 0x80000008u;

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void OnMotionUpdated(float dt) override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  void BindCommon();
  // The places among ids (0..10, at most 16 kept) in the display order.
  void SetPlaceList(int n, const int* ids, const uint8_t* bytes);
  void SelectPlace(int id);
  void RefreshRows();
  bool HideToHub();
  bool StepAside();
  bool StepBack();

  int GetResult() const { return answer_; }
  void SetResult(int answer) { answer_ = answer; }
  void ResetResult() { answer_ = -1; }
  int GetPlace() const { return selected_; }
  int GetCount() const { return count_; }
  int GetCursorIndex() const { return cursor_index_; }
  int GetTop() const { return top_; }
  int GetListPlace(int i) const { return i >= 0 && i < count_ ? ids_[i] : -1; }
  bool IsGroupShown(int g) const { return g >= 0 && g < kGroups && group_visible_[g] != 0; }
  const char* GetRowText(int r) const { return r >= 0 && r < kRows ? texts_[r] : nullptr; }
  float GetSlide(int r) const { return r >= 0 && r < kRows ? slides_[r] : 0.0f; }
  // The x scale a row name is drawn at with the bone's x scale sx.
  static float NameScaleX(const char* text, float sx);
  CCursorLRUi* GetCursor() { return &cursor_; }
  CCursorUDUi* GetUpArrow() { return &up_; }
  CCursorUDUi* GetDownArrow() { return &down_; }

 private:
  int VisibleRows() const { return count_ < kRows ? count_ : kRows; }
  void FollowCursor();
  void RefreshArrows();
  void CloseParts(int clip);
  void Step();

  CCursorLRUi cursor_;
  CCursorUDUi up_;
  CCursorUDUi down_;
  CNewIconUi marks_[kRows];
  Float4 text_positions_[kRows] = {};
  Float4 text_scales_[kRows] = {};
  uint8_t text_placed_[kRows] = {};
  int32_t answer_ = -1;
  int32_t cursor_index_ = 0;
  int32_t top_ = 0;
  float slides_[kRows] = {};
  int32_t row_bones_[kRows] = {};
  int32_t cursor_bones_[kRows] = {};
  int32_t mark_bones_[kRows] = {};
  int32_t up_bone_ = -1;
  int32_t down_bone_ = -1;
  int32_t font_bones_[kRows] = {};
  const char* texts_[kRows] = {};
  uint8_t row_new_[kRows] = {};
  int32_t selected_ = 0;
  int32_t count_ = 0;
  int32_t ids_[kCapacity] = {};
  uint8_t new_bytes_[kCapacity] = {};
  int8_t mesh_groups_[kMappedMeshes] = {};
  uint8_t group_visible_[kGroups + 1] = {};
};

// ---------------------------------------------------------- city menu

class CWorldCityMenuUi : public CMenuClipUi<3> {
 public:
  static constexpr int kEntries = 5;
  static constexpr int kPointerScreen = 3;
  // The rectangles of the four cities and the city-event list.
  static constexpr const char* kRects[kEntries] = {"city_00", "city_01", "city_02", "city_03", "city_news"};

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void OnMotionUpdated(float dt) override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  void BindCommon();
  void ShowCursor() { cursor_.PlayOpenClip(); }
  void HideCursor() { cursor_.PlayCloseClip(); }
  int GetResult() const { return answer_; }
  void ResetResult() { answer_ = -1; }
  int GetCity() const { return cursor_index_; }
  bool IsNew(int e) const { return e >= 0 && e < kEntries && new_flags_[e] != 0; }
  bool IsEnabled(int e) const { return e >= 0 && e < kEntries && enabled_[e] != 0; }
  uint8_t GetSavedClickMask() const { return saved_mask_; }
  CCursorLRUi* GetCursor() { return &cursor_; }

 private:
  void ComputeFlags();
  void Step();

  CCursorLRUi cursor_;
  CNewIconUi marks_[kEntries];
  int32_t answer_ = -1;
  int32_t cursor_index_ = 0;
  int32_t cursor_bones_[kEntries] = {};
  int32_t mark_bones_[kEntries] = {};
  int32_t cover_bones_[kEntries] = {};
  uint8_t new_flags_[kEntries] = {};
  uint8_t enabled_[kEntries] = {};
  uint8_t saved_mask_ = 0;
};

// ---------------------------------------------------------------- map

class CWorldMapUi : public CMenuClipUi<3> {
 public:
  // Scroll steps end once both squared distances are below this.
  static constexpr float kSnap = 0.0009f;
  static constexpr float kEase = 0.1f;
  static constexpr int32_t kCityBit = static_cast<int32_t>(0x80000000u);

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void OnMotionUpdated(float dt) override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }

  void ShowPlaceMark(int place);
  void ShowCityMark(int city);
  void HideMark();

  const Float4& GetScroll() const { return scroll_; }
  const Float4& GetTarget() const { return target_; }
  void SetScroll(float x, float y) { scroll_.x = x, scroll_.y = y; }
  int GetMarked() const { return marked_; }
  int GetMarkedBone() const { return marked_bone_; }
  bool IsPlaceOpen(int p) const { return p >= 0 && p < kWorldPlaces && place_open_[p] != 0; }
  bool IsMarkerVisible() { return marker_.IsVisible(0); }
  const Matrix44& GetMarkerMatrix() const { return marker_matrix_; }
  GeneralUI<1, 3>* GetMarker() { return &marker_; }
  // Place p's scroll target and bone name; false outside 0..10.
  static bool PlaceTarget(int place, float* x, float* y, const char** bone);
  static bool CityTarget(int city, float* x, float* y, const char** bone);

 private:
  Float4 scroll_{0, 0, 0, 1};
  Float4 target_{0, 0, 0, 1};
  Matrix44 marker_matrix_{};
  GeneralUI<1, 3> marker_;
  int32_t marked_bone_ = -1;
  int32_t marked_ = -1;
  CTexture* city_pictures_ = nullptr;
  CTexture* place_pictures_ = nullptr;
  uint8_t place_open_[kWorldPlaces] = {};
};

// ------------------------------------------------------ small widgets

class CWorldLeftUi : public CMenuClipUi<3> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  // The out clip's motion alone.
  bool Close() override;
};

class CWorldQuestRateUi : public CMenuClipUi<3> {
 public:
  static constexpr uint32_t kTextFlags = 0x80000009u;
  static constexpr int kTextBytes = 32;

  void Reset() override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayClip0(); }
  bool Close() override { return PlayClip2(); }
  float GetRate() const { return rate_; }
  // "%.1f%%" of the rate.
  const char* GetText() const { return text_; }

 private:
  int32_t font_bone_ = -1;
  Float4 text_position_{};
  Float4 text_scale_{};
  uint8_t text_placed_ = 0;
  float rate_ = 0.0f;
  char text_[kTextBytes] = {};
};

// The place's picture: frame p of the layout's "<name>_SWAP" set on one
// material.
class CWorldSwapUi : public CMenuClipUi<3> {
 public:
  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }
  void SetPlace(int place);
  CTexture* GetSwapTextures() const { return swap_; }

 protected:
  virtual const char* Material() const = 0;

 private:
  CTexture* swap_ = nullptr;
};

class CWorldDungeonBgUi : public CWorldSwapUi {
 protected:
  const char* Material() const override { return "QZX7_2dbg_bg00"; }
};

class CWorldDungeonNameUi : public CWorldSwapUi {
 protected:
  const char* Material() const override { return "QZX7_wui_bgname"; }
};

class CWorldCitySpotUi : public CMenuClipUi<6> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;
  bool StepAside();
  bool StepBack();
};

// ------------------------------------------------------------ WorldUi

class WorldUi {
 public:
  // Built among the run's menu objects (app/menu_objects.cpp); the
  // per-visit state comes from Init.
  static void Construct();
  static void Destroy();

  void Init();
  // Also frees the memory area "WORLD_UI_MEM".
  void Release();
  // Queues the package; false when the file-name database has no ("UI",
  // "WORLD").
  bool Load();
  // Builds the package's objects and binds the widgets; false when the
  // package did not arrive (nothing is bound then).
  bool Bind();
  void Update(float dt);
  void Move();
  void Draw();

  // ---------------------------------------------------------- transitions
  void OpenHub();
  bool IsAllOpen() const;
  void CloseAll();
  void CloseForQuest();
  void OpenPlaceList();
  void BackFromPlaceList();
  void ShowPlace();
  void BackFromQuestBoard();
  void OpenCityMenu();
  void BackFromCityMenu();
  void OpenNews();
  void BackFromNews();
  void HideHubMenu() { menu_.HideCursor(); }
  void OpenTutorialHelp();
  void BackFromSetup() { BackToHub(); }
  void BackFromSoundTest() { BackToHub(); }
  void BackFromTutorials() { BackToHub(); }
  void BackFromConfig() { BackToHub(); }
  void BackFromSave();

  // ------------------------------------------------- getters and setters
  int GetMenuResult() const { return menu_.GetResult(); }
  void ResetMenuResult() { menu_.ResetResult(); }
  void SetMenuResult(int answer) { menu_.SetResult(answer); }
  int GetMenuEntry() const { return menu_.GetEntry(); }
  void SetMenuEntry(int entry) { menu_.SetEntry(entry); }
  int GetPlaceResult() const { return places_.GetResult(); }
  void ResetPlaceResult() { places_.ResetResult(); }
  void SetPlaceResult(int answer) { places_.SetResult(answer); }
  int GetPlace() const { return places_.GetPlace(); }
  void SelectPlace(int id) { places_.SelectPlace(id); }
  void SetPlaceList(int n, const int* ids, const uint8_t* bytes) { places_.SetPlaceList(n, ids, bytes); }
  int GetCityResult() const { return city_.GetResult(); }
  void ResetCityResult() { city_.ResetResult(); }
  int GetCity() const { return city_.GetCity(); }
  void SetQuestNew(int n, const uint8_t* bytes) { menu_.SetQuestNew(n, bytes); }
  void SetStep(int step) { step_ = step; }
  void SetHideMap(bool hide) { hide_map_ = hide ? 1 : 0; }
  // True: the place list's place; false: the city menu's cursor.
  void ShowMapMark(bool place);

  CWorldMapUi* GetMap() { return &map_; }
  CWorldLeftUi* GetLeft() { return &left_; }
  CWorldMenuUi* GetMenu() { return &menu_; }
  CWorldMenuSubUi* GetPlaceList() { return &places_; }
  CWorldQuestRateUi* GetQuestRate() { return &rate_; }
  CWorldDungeonBgUi* GetPlaceBg() { return &place_bg_; }
  CWorldDungeonNameUi* GetPlaceName() { return &place_name_; }
  CWorldCityMenuUi* GetCityMenu() { return &city_; }
  CWorldCitySpotUi* GetCitySpots() { return &spots_; }
  CatAssetInfo* GetPackage();

 private:
  void WorldHelp();
  void PairHelp(const char* top, const char* menu);
  void BackToHub();

  CWorldMapUi map_;
  CWorldLeftUi left_;
  CWorldMenuUi menu_;
  CWorldMenuSubUi places_;
  CWorldQuestRateUi rate_;
  CWorldDungeonBgUi place_bg_;
  CWorldDungeonNameUi place_name_;
  CWorldCityMenuUi city_;
  CWorldCitySpotUi spots_;
  int32_t step_ = 0;
  uint8_t hide_map_ = 0;
  CCatAsset package_;
};

// Valid once constructed.
WorldUi* GetWorldUi();
