#pragma once
// The one loading screen that covers every wait for data, bound to the
// layout "LOADING" of the common UI package. Mode 0 shows the loading
// indicator alone; mode 1 the full panel with one of five general tips;
// mode 2 the panel with the party members' pictures and a character text,
// which the player may flip between the two members and between each
// one's normal and second-form picture, and must confirm once loading has
// finished. The engine's StartLoadingScreen, FinishLoadingScreen and
// IsLoadingScreenFinished reach Start, Finish and IsFinished; the system
// task's post-draw runs Update then Draw once a frame.
//
// The indicator flag that the loader task raises after ten busy frames
// does not by itself show anything: Update and Draw need the record built
// and started (ready).
//
// Threads: Start, Finish and IsFinished run on the update thread; Update
// and Draw on the display thread, back to back. IsFinished therefore only
// marks the pictures for release, and Update frees them before the next
// draw; and Update learns that the pictures' loads are done from the
// loader task (SetLoaderIdle, update thread) rather than from the queue.
#include <atomic>
#include <cstdint>

#include "assets/loading_screen_hooks.h"
#include "graphics/texture/texture.h"
#include "ui/ui_loaders.h"
#include "ui/widgets/general_ui.h"

struct CatAssetInfo;
struct TextureRecord;

class LoadingScreen : public LoadingScreenService {
 public:
  static constexpr int kPanel = 0;
  static constexpr int kIndicator = 1;
  static constexpr int kArrowLeft = 0, kArrowRight = 1, kArrowUp = 2, kArrowDown = 3;
  static constexpr int kPictureBytes = 0x220000;
  static constexpr int kCountdown = 15;

  LoadingScreen() = default;
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  // Clears indicator, built, ready and mode; countdown -1.
  void Reset() override;
  // Binds the frame and the four arrows to the common UI package.
  void Build(const CatAssetInfo* package);
  void Start(int mode) override;
  void Finish() override;
  // Called once a frame after Finish; true when the screen has closed.
  bool IsFinished() override;
  void SetIndicator(bool on) { indicator_ = on; }
  void SetMode(int on) override { SetIndicator(on != 0); }
  // The pictures of mode 2 are made once the loader has been told idle.
  void SetLoaderIdle(bool idle) override { loader_idle_.store(idle, std::memory_order_release); }
  void Update() override;
  void Draw() override;
  // Releases the arrows, pictures, loaders and frame.
  void Destroy();

  // State, for tests and diagnostics.
  bool IndicatorShown() const { return indicator_; }
  bool IsBuilt() const { return built_; }
  bool IsReady() const { return ready_; }
  int mode() const { return mode_; }
  const char* text() const { return text_; }
  const char* text_bone() const { return text_bone_; }
  float text_alpha() const { return text_alpha_; }
  float alpha_step() const { return alpha_step_; }
  int character(int slot) const { return character_[slot & 1]; }
  int current() const { return current_; }
  int variant() const { return variant_; }
  int input_state() const { return input_state_; }
  int countdown() const { return countdown_; }
  GeneralUI<2, 10>* frame() { return &frame_; }
  GeneralUI<1, 5>* arrow(int k) { return &arrows_[k & 3]; }
  const CTexture* picture(int slot) const { return &pictures_[slot & 1]; }
  // Pictures marked for release by IsFinished and not yet freed.
  bool IsReleasePending() const { return release_pending_.load(); }
  // What the loader task last told.
  bool IsLoaderIdleSeen() const { return loader_idle_.load(); }

 private:
  void MakePictures();
  void ShowPicture();
  void ReleasePictures();
  void InputStep();
  void StartSwitch(int kind, int arrow);
  void Leave();
  void SetCharaText();
  void ShowUpDown(bool on);

  uint8_t indicator_ = 0;
  uint8_t built_ = 0;
  uint8_t saved_click_ = 0;
  int32_t mode_ = 0;
  GeneralUI<2, 10> frame_;
  TextureLoader loaders_[2];
  CTexture pictures_[2];
  TextureRecord* saved_texture_ = nullptr;
  GeneralUI<1, 5> arrows_[4];
  const char* text_ = nullptr;
  const char* text_bone_ = nullptr;
  int32_t character_[2] = {-1, -1};
  int32_t current_ = 0;
  int32_t variant_ = 0;
  float text_alpha_ = 0.0f;
  float alpha_step_ = 0.0f;
  int32_t input_state_ = 0;
  int32_t switch_kind_ = 0;
  int32_t countdown_ = -1;
  uint8_t finishing_ = 0;
  uint8_t ready_ = 0;
  uint8_t pictures_pending_ = 0;
  // Slots whose pictures are made (up to the first empty one).
  int32_t made_pictures_ = 0;
  // Texture 0 of the panel holds a picture (saved_texture_ is its own).
  bool picture_shown_ = false;
  std::atomic<bool> release_pending_{false};
  // Written on the update thread, read by Update on the display thread.
  std::atomic<bool> loader_idle_{true};
};

LoadingScreen* GetLoadingScreen();
