#pragma once
// Two pages of the settings screen (menu/config/config_pages.h):
//
//   cConfigUi_Cheat_Kalvex (tab 5, "CONF_SEL_05_KX")  the six cheats, on or
//     off. A cheat the player has not unlocked shows a placeholder label
//     ("CONF_SEL_05_KX_UNKNOWN") and grey meshes, takes no pointer and is
//     passed over by the cursor; which cheats are locked is decided when
//     the page is built. The game reads the switches where it uses them.
//
//   cConfigUi_Voice_Kalvex (tab 6, "CONF_SEL_06_KX")  each character's
//     voice, on or off, in a list of eight visible rows with a scroll bar,
//     the wheel and a hold on the bar scrolling it. Every change is pushed
//     into the sound engine at once.
//
// Threads: as every page.
#include <cstdint>

#include "graphics/texture/texture.h"
#include "menu/config/config_pages.h"

class cConfigUi_Cheat_Kalvex : public CConfigPageUi {
 public:
  static constexpr int kRows = 7;
  static constexpr int kCheats = 6;
  static constexpr int kResetRow = 6;
  static constexpr int kMeshes = 44;
  static constexpr int kLayoutSlots = 12;
  static constexpr const char* kPlaceholderEntry = "CONF_SEL_05_KX_UNKNOWN";
  static constexpr const char* kTextureTag = "config_ui cheatsname";

  cConfigUi_Cheat_Kalvex();
  // Also greys the meshes of the cheats locked now.
  void Reset() override;
  void Release() override;
  // Also the label set, with the placeholder on every locked cheat.
  void SetLayout(const CatAssetInfo* package, const char* name) override;

  // The set the page model shows; null before SetLayout.
  CTexture* GetLabelSet() { return labels_made_ ? &label_set_ : nullptr; }
  const CTexture* GetPlaceholder() const { return placeholder_; }

 protected:
  int ExtraNodeCount() const override;
  const char* ExtraNodeName(int n) const override;
  void PoseNodes() override;
  bool StepRow(int direction) override;
  bool ClickRect(int n) override;
  int RectRow(int n) const override;
  int NextRow(int direction) const override;
  void ResetSettings() override;
  const char* RowHelp(int row) const override;

 private:
  void ApplyLabelTextures();

  CTexture label_set_;
  bool labels_made_ = false;
  const CTexture* placeholder_ = nullptr;
};

class cConfigUi_Voice_Kalvex : public CConfigPageUi {
 public:
  static constexpr int kRows = 12;
  static constexpr int kVoices = 11;
  static constexpr int kResetRow = 11;
  static constexpr int kMeshes = 58;
  static constexpr int kVisible = 8;
  static constexpr int kMaxTop = kVoices - kVisible;
  static constexpr int kLayoutSlots = 21;
  static constexpr int kNameSlot = 5;
  static constexpr int kWindowSlot = 13;
  static constexpr float kScrollLength = 220.0f;
  static constexpr const char* kNameEntry = "CONF_SEL_06_KX_NAME";
  static constexpr const char* kWindowEntry = "CONF_SEL_06_KX_WIN";
  static constexpr const char* kTextureTag = "config_ui character";

  cConfigUi_Voice_Kalvex();
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // Also the scroll bar and the character set.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // The pointer and the wheel first, else the buttons.
  bool HandleInput() override;

  int GetTop() const { return top_; }
  CTexture* GetLabelSet() { return labels_made_ ? &label_set_ : nullptr; }
  CSlideBUi* GetScrollBar() { return &scroll_; }

 protected:
  int ExtraNodeCount() const override;
  const char* ExtraNodeName(int n) const override;
  void PoseNodes() override;
  void ApplyChange() override;
  void ResetSettings() override;
  const char* RowHelp(int row) const override;
  void OpenExtras() override;
  void CloseExtras() override;
  int ArrowNode() const override;
  int LitMarker() const override;

 private:
  bool SetVoice(int row, bool on);
  void ApplyLabelTextures();
  void KeepCursorInRows();

  CSlideBUi scroll_;
  int32_t top_ = 0;
  CTexture label_set_;
  bool labels_made_ = false;
  const CTexture* names_ = nullptr;
  const CTexture* windows_ = nullptr;
};
