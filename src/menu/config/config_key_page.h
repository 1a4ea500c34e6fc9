#pragma once
// The key-assignment page of the settings screen (tab 4, "CONF_SEL_04_KX"):
// the twenty actions of the input layer in rows, each with two keyboard
// keys, or two pad inputs while the pad is the device in use. The page
// lists eight rows at a time with a scroll bar; row 20 is the reset row.
//
// Choosing a slot (decide, or a click on its rectangle) makes the page wait
// until nothing is pressed, then listen: the first key down (or pad input
// held) is the new binding. A free input is bound and applied at once; an
// input another slot holds asks whether to swap the two. A right click
// cancels the listening. The page is busy (the screen takes no cancel and
// no tab change) whenever it is not browsing.
//
// The screen refuses to be left while an action has no binding in either
// slot (IsInvalid). When the device in use changes while the other device's
// bindings are unusable, the page shows a caution and brings that device's
// bindings back from the copy the screen took when it opened.
//
// Key codes are the engine's (platform/window/key_codes.h); pad inputs the
// ids of ReadPadSourceForConfig, 24 none.
//
// Threads: as every page (menu/config/config_pages.h).
#include <cstdint>

#include "graphics/texture/texture.h"
#include "menu/config/config_pages.h"
#include "system/vector_math.h"

struct KeyNameRow {
  const char* name;
  int32_t code;
};

// The names the page draws. Scans and lookups of the keyboard table cover
// its first kKeyboardKeyLookupRows rows only: the last row's key is never
// taken.
inline constexpr int kKeyboardKeyNameRows = 145;
inline constexpr int kKeyboardKeyLookupRows = 144;
inline constexpr int kPadInputNameRows = 25;
extern const KeyNameRow KeyboardKeyNames[kKeyboardKeyNameRows];
extern const KeyNameRow PadInputNames[kPadInputNameRows];
// The name of a key code or a pad input id; null when the table lacks it.
const char* FindKeyboardKeyName(int32_t code);
const char* FindPadInputName(int32_t id);

// One row of the page: the settings action it edits, the input-layer
// action that action feeds, and its defaults.
struct KeyPageRow {
  int action;
  int input_action;
  int32_t default_key;
  int32_t default_pad;
};

class cConfigUi_Keycon_Kalvex : public CConfigPageUi {
 public:
  static constexpr int kRows = 21;
  static constexpr int kActions = 20;
  static constexpr int kResetRow = 20;
  static constexpr int kMeshes = 26;
  static constexpr int kVisible = 8;
  static constexpr int kMaxTop = kActions - kVisible;
  static constexpr int kLayoutSlots = 12;
  static constexpr float kScrollLength = 220.0f;
  static constexpr float kNameScale = 0.74f;
  static constexpr const char* kLabelEntry = "CONF_SEL_04_KX_ICON";
  static constexpr const char* kTextureTag = "config_ui icon";
  enum State {
    kBrowsing = 0,
    kWaitRelease = 1,
    kListening = 2,
    kSwapQuestion = 4,
    kWaitAfter = 5,
    kResetQuestion = 6,
    kCaution = 7,
    kWaitAfterCaution = 8,
  };
  struct PendingSwap {
    int32_t code = -1;
    int32_t action = -1;
    int32_t set = -1;
  };

  static const KeyPageRow kTable[kActions];
  // The page row of an input-layer action; -1 outside 0..19.
  static int RowOfInputAction(int input_action);

  cConfigUi_Keycon_Kalvex();
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;

  // The page's input as the screen runs it every frame on tab 4: the
  // caution first, then the machine of the device in use. True when the
  // cursor moved.
  bool WaitInput();
  bool HandleInput() override { return WaitInput(); }
  bool IsBusy() const override { return state_ != kBrowsing; }
  void RefreshHelp() override;

  // Whether some action has no binding in either set: on the keyboard
  // (0 both) or else on the pad (24 both).
  static bool IsInvalid();
  static bool IsKeyboardInvalid();
  static bool IsPadInvalid();

  int GetState() const { return state_; }
  int GetTop() const { return top_; }
  int GetColumn() const { return column_; }
  const PendingSwap& GetPendingSwap(int n) const { return pending_[n == 0 ? 0 : 1]; }
  // The texture set the page model shows; null before SetLayout.
  CTexture* GetLabelSet() { return labels_made_ ? &label_set_ : nullptr; }
  CSlideBUi* GetScrollBar() { return &scroll_; }
  // The text drawn for visible position k's slot c: the name of the
  // binding of the device in use.
  const char* GetSlotText(int k, int column) const;

 protected:
  int ExtraNodeCount() const override;
  const char* ExtraNodeName(int n) const override;
  void ApplyChange() override;
  void ResetSettings() override;
  void OpenExtras() override;
  void CloseExtras() override;
  int ArrowNode() const override;
  int LitMarker() const override;
  // The bindings' names while the loop clip is current.
  void DrawExtras() override;

 private:
  void AssignKey();
  void AssignButton();
  // The machine both devices share; `device` says how to listen.
  void RunMachine(int device);
  bool Browse();
  void Listen(int device);
  bool NothingPressed(int device) const;
  void AskReset();
  void FinishSwap(bool yes);
  void RestoreFromCopy(int device);
  void ApplyLabelTextures();
  // The bindings' names of the device at the text nodes; DrawNames draws
  // either device's.
  void DrawKeyboardNames(const Matrix44& view, const Matrix44& projection);
  void DrawPadNames(const Matrix44& view, const Matrix44& projection);
  void DrawNames(int device, const Matrix44& view, const Matrix44& projection);
  // The action of the cursor's row; -1 on the reset row.
  int CursorAction() const;
  void KeepCursorInRows();

  CSlideBUi scroll_;
  int32_t state_ = kBrowsing;
  int32_t top_ = 0;
  int32_t column_ = 0;
  PendingSwap pending_[2];
  CTexture label_set_;
  bool labels_made_ = false;
  const CTexture* icons_ = nullptr;
  // The text nodes' places, kept for the drawing thread.
  Float4 text_at_[kVisible][2] = {};
  bool text_placed_[kVisible][2] = {};
  // The camera of the draw in progress, for DrawExtras.
  Matrix44 view_{};
  Matrix44 projection_{};
};
