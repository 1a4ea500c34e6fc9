#pragma once
// The story scene's small widgets around the text, each a layout widget
// with the clips "IN" (then "LOOP"), "LOOP" and "OUT" of its part:
//
// - CAdvAutoUi ("AUTO"): which reading mode is on; the package's texture
//   sets 0, 1 and 2 named "AUTO" (auto, skip, read-skip) swapped whole.
// - CAdvBgNameUi ("BG_WIN"): the place's icon (image n of "BG_WIN_DATA"
//   on material "QZX7_bg_icon_00") and name, drawn left-aligned at joint
//   "font_00" while the loop clip runs.
// - CAdvChapterUi ("START"): the chapter's number and title images
//   ("START_NUM", "START_TITLE").
// - CAdvLiveUi ("LIVE") with CAdvLiveBarUi ("LIVE_BAR"): the banner's
//   text image ("LIVE_DATA"), started by Show rather than Open.
//
// An image number comes from the script: one outside its set (or a set
// the package lacks) leaves the material's own texture. A widget whose
// part the package lacks stays unbound: it plays and draws nothing.
//
// Lifecycle and threads: as every scene widget (adv/widgets/adv_talk_ui.h).
#include <cstdint>

#include "adv/widgets/adv_talk_ui.h"

class CAdvAutoUi : public CAdvClipUi {
 public:
  static constexpr int kModes = 3;

  void Reset() override;
  // The clips and the three texture sets of the part's name.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // 0 auto, 1 skip, 2 read-skip: part 0's model takes that whole texture
  // set; other values change nothing.
  void SetMode(int mode);
  // The indicator takes no input: always -1.
  int TestAdvance(uint32_t /*repeat*/, uint32_t /*pressed*/, uint32_t /*held*/) const { return -1; }
  CTexture* GetModeTextures(int mode) const { return mode >= 0 && mode < kModes ? sets_[mode] : nullptr; }

 private:
  CTexture* sets_[kModes] = {};
};

class CAdvBgNameUi : public CAdvClipUi {
 public:
  static constexpr int kTextBytes = 41;
  static constexpr const char* kIconMaterial = "QZX7_bg_icon_00";
  // Left-aligned, vertically centred; bit 31 as every widget text.
  static constexpr uint32_t kTextFlags = 0x80000008;

  void Reset() override;
  // The clips, the icon set "<part>_DATA" and the text joint "font_00".
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // The window, then the place text at its joint while the loop clip runs.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // Cut to 40 bytes at a character boundary.
  void SetText(const char* text) { CopyTextCut(text_, kTextBytes, text); }
  void SetIcon(int n);
  const char* GetText() const { return text_; }
  CTexture* GetIconImages() const { return icons_; }
  int GetTextJoint() const { return text_joint_; }

 private:
  CTexture* icons_ = nullptr;
  int32_t text_joint_ = -1;
  Float4 text_position_ = {};
  Float4 text_scale_ = {};
  char text_[kTextBytes] = {};
};

class CAdvChapterUi : public CAdvClipUi {
 public:
  static constexpr const char* kNumberMaterial = "QZX7_srui_ch_num";
  static constexpr const char* kTitleMaterial = "QZX7_srui_ch";

  void Reset() override;
  // The clips and the sets "<part>_NUM" and "<part>_TITLE".
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // Image n of both sets on their materials.
  void SetChapter(int n);
  CTexture* GetNumberImages() const { return numbers_; }
  CTexture* GetTitleImages() const { return titles_; }

 private:
  CTexture* numbers_ = nullptr;
  CTexture* titles_ = nullptr;
};

class CAdvLiveUi : public CAdvClipUi {
 public:
  static constexpr const char* kTextMaterial = "QZX7_live_moji";

  void Reset() override;
  // The clips and the set "<part>_DATA".
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // The banner starts only through Show.
  bool Open() override { return true; }
  void SetImage(int n);
  // The image, then the in clip.
  void Show(int n);
  CTexture* GetTextImages() const { return texts_; }

 private:
  CTexture* texts_ = nullptr;
};

class CAdvLiveBarUi : public CAdvClipUi {};
