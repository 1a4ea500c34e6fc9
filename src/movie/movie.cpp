/*
 * Plays one movie at a time through a MoviePlayer and draws its pictures to the back buffer. The
 * CMovie methods share g_playback: Open builds the player, Play starts and registers the movie,
 * Poll watches for its end and Release tears it down. PresentMovieFrame reads the same state,
 * keeps the current picture as a texture in g_screen and presents it. Nothing is drawn before Play
 * has registered the movie.
 */
#include "movie/movie.h"

#include <cstring>
#include <memory>

#include "game/settings.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/frame.h"
#include "graphics/renderer.h"
#include "platform/core/clock.h"
#include "platform/movie/movie_decoder.h"
#include "system/frame_time.h"

namespace {

using qv::gfx::GfxResult;
using qv::platform::MoviePlayer;

// The player stands in for the whole graph; `player` is set once the file
// opened, and serves as its control, events and video window.
struct MoviePlayback {
  // Owns the player, even one whose file failed to open; the pointer below only borrows it and
  // must be cleared along with it.
  std::unique_ptr<MoviePlayer> graph;
  MoviePlayer* player = nullptr;
  bool playing = false;
  CMovie* registered = nullptr;  // the table of one playing movie
};

MoviePlayback g_playback;
CMovie g_movie;

// Under the fixed step the movie runs on the steps' clock (the program sets
// it), and a picture that is due but not yet decoded is waited for, so that
// a slow decoder delays the picture and the movie's end by no frame. A
// decoder that gives nothing for this long is let be.
constexpr int kFixedStepDecodeWaitMs = 10000;

// Sleeps about a millisecond at a time until the player has caught up, giving up after 10000
// rounds. Without the fixed step it returns at once.
void WaitForDuePicture(MoviePlayer* player) {
  if (!IsFixedStep()) return;
  for (int ms = 0; ms < kFixedStepDecodeWaitMs && player->IsBehindClock(); ++ms)
    qv::platform::SleepMicros(1000);
}

// The window thread's copy of the picture on screen.
struct MovieScreen {
  qv::gfx::Device* device = nullptr;
  qv::gfx::Texture* texture = nullptr;
  int width = 0;
  int height = 0;
  uint64_t serial = 0;
};
MovieScreen g_screen;

// Clears the device field too, so the next UploadPicture creates a texture again, also after a
// failed creation.
void ReleaseScreenTexture() {
  if (g_screen.texture != nullptr) g_screen.texture->Release();
  g_screen = MovieScreen{};
}

void RegisterMovie(CMovie* movie) { g_playback.registered = movie; }
void UnregisterMovie() { g_playback.registered = nullptr; }

// Copies a newer picture into the texture, made again when the device or
// the picture's size changed.
void UploadPicture(qv::gfx::Device* device, const qv::platform::MoviePicture& picture, uint64_t serial) {
  if (g_screen.device != device || g_screen.width != picture.width || g_screen.height != picture.height) {
    ReleaseScreenTexture();
    if (device->CreateTexture(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height), 1,
                              0, qv::gfx::PixelFormat::kA8R8G8B8, qv::gfx::MemoryPool::kManaged,
                              &g_screen.texture) != GfxResult::kOk) {
      g_screen.texture = nullptr;
      return;
    }
    g_screen.device = device;
    g_screen.width = picture.width;
    g_screen.height = picture.height;
  }
  void* data = nullptr;
  uint32_t pitch = 0;
  // A failed lock keeps the old serial, so a picture with a different serial is tried again on the
  // next frame.
  if (g_screen.texture->LockRect(0, &data, &pitch, qv::gfx::kLockDiscard) != GfxResult::kOk) return;
  const size_t row_bytes = static_cast<size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y) {
    // Goes row by row because the texture's pitch can exceed the picture's row; a picture 640 wide
    // has rows of 2560 bytes.
    std::memcpy(static_cast<uint8_t*>(data) + static_cast<size_t>(y) * pitch,
                picture.pixels.data() + static_cast<size_t>(y) * picture.width, row_bytes);
  }
  g_screen.texture->UnlockRect(0);
  g_screen.serial = serial;
}

void DrawPicture(qv::gfx::Device* device, MoviePlayer* window) {
  int x = 0, y = 0, w = 0, h = 0, cw = 0, ch = 0;
  window->GetWindowPosition(&x, &y, &w, &h);
  qv::platform::GetNativeClientSize(window->GetOwner(), &cw, &ch);
  if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return;
  // The rectangle is in the owner's client pixels; the back buffer is
  // stretched over the whole client area when presented.
  const float left = static_cast<float>(x) / cw, top = static_cast<float>(y) / ch;
  // Edges are fractions of the client area: x 240 and width 1440 in a client 1920 wide give 0.125
  // to 0.875.
  const float right = static_cast<float>(x + w) / cw, bottom = static_cast<float>(y + h) / ch;
  using qv::gfx::SamplerState;
  // Clamping keeps linear filtering from blending in the opposite edge of the picture.
  device->SetSamplerState(0, SamplerState::kAddressU, qv::gfx::kAddressClamp);
  device->SetSamplerState(0, SamplerState::kAddressV, qv::gfx::kAddressClamp);
  device->SetSamplerState(0, SamplerState::kMagFilter, qv::gfx::kFilterLinear);
  device->SetSamplerState(0, SamplerState::kMinFilter, qv::gfx::kFilterLinear);
  device->SetSamplerState(0, SamplerState::kMipFilter, qv::gfx::kFilterNone);
  device->SetTexture(0, g_screen.texture);
  DrawOpaqueQuad(left, top, right, bottom);
  // The picture was bound behind the renderer's texture cache.
  ForgetTextureBindings();
}

}  // namespace

CMovie& GetMovie() { return g_movie; }
MoviePlayer* GetMovieVideoWindow() { return g_playback.player; }

void InitMovieSystem() { qv::platform::InitMovieDecoding(); }

// Unlike Release, this leaves the registration, the screen texture and the present switch as they
// are.
void CMovie::Reset() {
  g_playback.graph.reset();
  g_playback.player = nullptr;
  g_playback.playing = false;
}

void CMovie::Open(const char* path, bool /*full_screen*/, int min_volume, int max_volume) {
  g_playback.graph = std::make_unique<MoviePlayer>();
  // Expects a Reset or Release beforehand: player is then still null after a failed open, and Play
  // does nothing.
  if (!g_playback.graph->RenderFile(path)) return;
  MoviePlayer* player = g_playback.graph.get();
  g_playback.player = player;

  player->SetOwner(*GetGameWindowHandle());
  const int mode = GetDisplayMode();
  if (mode == kDisplayWindowed) {
    int width = 0, height = 0;
    qv::platform::GetNativeClientSize(*GetGameWindowHandle(), &width, &height);
    player->SetWindowPosition(0, 0, width, height);
  } else if (mode == kDisplayFullScreen || mode == kDisplayBorderless) {
    const float dw = static_cast<float>(GetDesktopWidth()), dh = static_cast<float>(GetDesktopHeight());
    float fit[4];
    Fit16x9Viewport(fit, dw, dh);
    // The fit holds left, right, top and bottom as fractions. On a 2560 by 1080 desktop, 0.125,
    // 0.875, 0 and 1 give x 320, width 1920 and the full height.
    player->SetWindowPosition(static_cast<int>(fit[0] * dw), static_cast<int>(fit[2] * dh),
                              static_cast<int>((fit[1] - fit[0]) * dw),
                              static_cast<int>((fit[3] - fit[2]) * dh));
  }
  player->SetVisible(true);

  const float scale = GetMovieVolumeScale();
  // Linear between the two limits: -4000 and -300 with a scale of 0.5 give -2150. Zero needs its
  // own case, because the formula would stop at min_volume instead of silence.
  const int volume = scale <= 0.0f ? qv::platform::kMovieVolumeSilent
                                   : static_cast<int>(static_cast<float>(max_volume - min_volume) * scale +
                                                      static_cast<float>(min_volume));
  player->SetVolume(volume);
}

void CMovie::Play() {
  if (g_playback.player == nullptr) return;
  g_playback.player->Run();
  g_playback.playing = true;
  RegisterMovie(this);
}

void CMovie::Pause() {
  if (g_playback.player != nullptr) g_playback.player->Pause();
}

void CMovie::Resume() {
  if (g_playback.player != nullptr) g_playback.player->Run();
}

// Leaves the player alive and playing set; Release does the rest. Hidden and without an owner, the
// player is no longer drawn by PresentMovieFrame.
void CMovie::Stop() {
  if (g_playback.player == nullptr) return;
  g_playback.player->Stop();
  g_playback.player->SetVisible(false);
  g_playback.player->SetOwner(nullptr);
}

void CMovie::Poll() {
  if (g_playback.player == nullptr || !g_playback.playing) return;
  RequestPresentEnabled(false);
  WaitForDuePicture(g_playback.player);
  int32_t code = 0;
  // Reads at most one event per call; one other than completion is passed over. Release clears
  // playing, which is how the movie task learns of the end.
  if (g_playback.player->GetEvent(&code, 1) && code == qv::platform::kMovieEventComplete) Release();
}

void CMovie::Release() {
  // Can run twice for one movie, from Poll at completion and again from the task's end callback,
  // so it must tolerate an empty state.
  g_playback.player = nullptr;
  g_playback.graph.reset();
  g_playback.playing = false;
  UnregisterMovie();
  ReleaseScreenTexture();
  RequestPresentEnabled(true);
}

// A movie that was stopped but not yet released still counts as unfinished.
bool CMovie::IsFinished() const { return !g_playback.playing; }

void MoviePauseCallback(uint8_t paused, void* /*data*/) {
  if (paused) {
    g_movie.Pause();
  } else {
    g_movie.Resume();
  }
}

void MovieWindowMessageHook(qv::platform::WindowHandle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (g_playback.player != nullptr) g_playback.player->NotifyOwnerMessage(message, wparam, lparam);
}

void PresentMovieFrame() {
  MoviePlayer* window = g_playback.player;
  if (g_playback.registered == nullptr || window == nullptr || !window->IsVisible() ||
      window->GetOwner() == nullptr) {
    return;
  }
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  uint64_t serial = 0;
  WaitForDuePicture(window);
  const auto picture = window->CurrentPicture(&serial);
  // With an unchanged serial and device, the texture from an earlier frame is drawn again without
  // a copy.
  if (picture != nullptr &&
      (serial != g_screen.serial || device != g_screen.device || g_screen.texture == nullptr)) {
    UploadPicture(device, *picture, serial);
  }
  qv::gfx::Surface* back = nullptr;
  if (device->GetBackBuffer(&back) != GfxResult::kOk) return;
  device->SetRenderTarget(0, back);
  back->Release();
  device->SetDepthStencilSurface(nullptr);
  device->BeginScene();
  // Black shows as bars around a picture smaller than the client area, and fills the frame until a
  // first picture arrives.
  device->Clear(qv::gfx::kClearTarget, 0xff000000u, 1.0f, 0);
  if (g_screen.texture != nullptr) DrawPicture(device, window);
  device->EndScene();
  const GfxResult r = device->Present();
  if (r == GfxResult::kOutOfVideoMemory || r == GfxResult::kDriverInternalError) SetRenderErrorBit(0);
  ForgetTextureBindings();
}
