/*
 * Stands in for the game flow, message frame, stage, renderer and text services so that engine
 * code can run against them in tests. The functions share one FakeServices record: a test sets its
 * knobs through Fakes(), runs the code, then reads the counters and last values from it. Calls a
 * test has no use for do nothing. The record outlives a single test, so Reset has to run between
 * tests.
 */
#include "system/fake_services.h"

#include <atomic>
#include <cstring>

#include "system/effect_services.h"
#include "system/face2d_services.h"
#include "system/game_services.h"
#include "system/graphics_services.h"
#include "system/movie_services.h"
#include "system/stage_services.h"
#include "system/task.h"
#include "system/text_services.h"
#include "system/ui_services.h"

namespace {
FakeServices g_fakes;
// Kept outside FakeServices, so Reset has to clear it on its own.
std::atomic<uint8_t> g_error_bits{0};

void NoUpdate(CTask*) {}

// Open and closed are exact opposites here, with no state between them; readiness is a separate
// knob that Open leaves alone.
class FakeFrame : public MessageFrameService {
 public:
  bool IsOpen() const override { return g_fakes.frame_open; }
  bool IsClosed() const override { return !g_fakes.frame_open; }
  bool IsReady() const override { return g_fakes.frame_ready; }
  bool Open() override {
    // A refused open leaves frame_open as it was, so the caller still sees a closed frame.
    if (g_fakes.frame_open_fails) return false;
    g_fakes.frame_open = true;
    return true;
  }
  void SetText(const char* text) override { g_fakes.frame_text = text; }
} g_frame;
}  // namespace

void FakeServices::Reset() {
  quit = false;
  // Restoring the first entry is enough: with a count of 1 the later entries are out of reach.
  startup_results[0] = 2;
  startup_result_count = 1;
  startup_steps = 0;
  resolution_index = 5;
  display_mode = 0;
  clamp_called_with_read = false;
  root_tasks_started = 0;
  frame_ready = false;
  frame_open = false;
  frame_open_fails = false;
  frame_text.clear();
  pause_allowed = false;
  fx_lost = fx_reset = anim_shutdown = anim_reinit = 0;
  begin_draw = 0;
  end_draw = 0;
  blend_bank = 1;
  shader_kind = 0;
  screen_vertex_draws = 0;
  close_text = nullptr;
  g_error_bits = 0;
}

FakeServices& Fakes() { return g_fakes; }

// Game flow.
bool IsQuitRequested() { return g_fakes.quit.load(); }
void SetQuitRequested(bool on) { g_fakes.quit.store(on); }
void BeginStartupLoad() { g_fakes.startup_steps = 0; }
// Plays the scripted answers in turn and then repeats the last one. With {1, 1, 2} and a count of
// 3, the fourth call has i = 3, which is cut to 2 and answers 2 again; startup_steps still counts
// that call.
int RunSaveLoadStep() {
  int i = g_fakes.startup_steps++;
  if (i >= g_fakes.startup_result_count) i = g_fakes.startup_result_count - 1;
  return g_fakes.startup_results[i];
}
void EndSaveLoad() {}
void ResetModeRequest() {}
void StartRootTask() {
  ++g_fakes.root_tasks_started;
  // A real root task goes into the task tree, with an update that does nothing.
  TaskCreateRoot(&NoUpdate);
}
int GetResolutionIndex() { return g_fakes.resolution_index; }
void SetResolutionIndex(int index) { g_fakes.resolution_index = index; }
int GetDisplayMode() { return g_fakes.display_mode; }
void SetDisplayMode(int mode) { g_fakes.display_mode = mode; }
int ClampScreenSize(bool read) {
  g_fakes.clamp_called_with_read = read;
  return 0;
}
bool PollInputDeviceSwitch() { return false; }

// User interface.
MessageFrameService* GetMessageWinFrame() { return &g_frame; }

// Stage, effects, face animation.
bool ActionSceneIsPauseAllowed() { return g_fakes.pause_allowed.load(); }
const char* FindSubstring(const char* text, const char* pattern) { return std::strstr(text, pattern); }
void Fx3CtrlOnDeviceLost() { ++g_fakes.fx_lost; }
void Fx3CtrlOnDeviceReset() { ++g_fakes.fx_reset; }
void Anim2DInit() {}
void Anim2DStampTime() {}
void Anim2DShutdown() { ++g_fakes.anim_shutdown; }
void Anim2DReinit() { ++g_fakes.anim_reinit; }

// Renderer.
void ClearRenderErrorFlags() { g_error_bits = 0; }
// Bit 0 is the one kept; setting another bit is ignored, and reading another answers false.
void SetRenderErrorBit(int bit) {
  if (bit == 0) g_error_bits |= 1;
}
bool GetRenderErrorBit(int bit) { return bit == 0 && (g_error_bits & 1) != 0; }
void InitRender() {}
void ResetRenderStates() {}
void ForgetTextureBindings() {}
void SetMipLodBias(float) {}
int GetBlendPresetBank() { return g_fakes.blend_bank; }
void SetBlendPresetBank(int bank) { g_fakes.blend_bank = bank; }
void SetShaderKind(int kind) { g_fakes.shader_kind = kind; }
void SetBlendMode(int) {}
void DrawScreenVertices(const ScreenVertex*, int) { ++g_fakes.screen_vertex_draws; }
void BindMainTextureForComposite() {}
void ShaderControlBeginDraw() { ++g_fakes.begin_draw; }
void ShaderControlEndDraw() { ++g_fakes.end_draw; }
void ReleaseShaders() {}
void SetDefaultShaderParams() {}
void SetShaderPackage(const uint8_t*, size_t) {}
void ReloadShaders() {}
void InitTextState() {}
void ReleaseFonts() {}

// Movie playback.
void PresentMovieFrame() {}

// Texts.
const char* GetGameText(const char*, int) { return g_fakes.close_text; }
