#pragma once
// The news scenes' window ("NEWS") and its decorative bar ("NEWS_BAR").
//
// The news window carries the script's text in news scenes: a body page
// handed over, revealed and advanced exactly like the talk window's
// (CAdvPageUi), with a headline line above it and its own page cursor
// ("CUR" at joint "j_cur"), but one clip style and no visible name plate:
// the plate stays unbound and only keeps the page's speaker for the
// backlog. The body ("font_01") and the headline ("font_00", centred)
// show only while the loop clip runs.
//
// Lifecycle and threads: as the talk window (adv/widgets/adv_talk_ui.h).
#include "adv/widgets/adv_talk_ui.h"

class CAdvNewsUi : public CAdvPageUi {
 public:
  static constexpr int kHeadlineBytes = 41;
  // Centred on the joint; bit 31 as every widget text.
  static constexpr uint32_t kHeadlineFlags = 0x8000000a;

  CAdvNewsUi();
  ~CAdvNewsUi() override;

  void Reset() override;
  void Release() override;
  // The window and its cursor; the plate is not advanced.
  void Update(float dt) override;
  // Takes a handed-over page, or steps the reveal; the follow-up clips; the
  // cursor moved and placed at its joint.
  void PostUpdate() override;
  void Move() { PostUpdate(); }
  // The window, then while the loop clip runs the body and the headline,
  // then the cursor.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // The in clip; false without the window's model.
  bool Open() override { return PlayBound(0); }
  // The out clip; the cursor closes and is remembered for Reopen.
  bool Close() override;
  ClipTableEntry* GetAnimInfo(int n) override { return n >= 0 && n < 3 ? &clips_[n] : nullptr; }

  bool IsOpen() const override { return IsClipCurrent(0) || IsClipCurrent(1); }
  bool IsLoopClip() const override { return IsClipCurrent(1); }

  // Cut to 40 bytes at a character boundary.
  void SetHeadline(const char* text) { CopyTextCut(headline_, kHeadlineBytes, text); }
  const char* GetHeadline() const { return headline_; }
  // Only kept: the news window shows no name plate.
  void SetNameVisible(bool on) { name_visible_ = on; }
  int GetHeadlineJoint() const { return headline_joint_; }

 private:
  ClipTableEntry clips_[3] = {};
  int32_t headline_joint_ = -1;
  Float4 headline_position_ = {};
  Float4 headline_scale_ = {};
  char headline_[kHeadlineBytes] = {};
};

// A decoration that opens with the first headline; nothing closes it.
class CAdvNewsBarUi : public CAdvClipUi {};
