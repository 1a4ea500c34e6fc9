#include "front/front_hooks.h"

#include <cstdio>

#include "game/flow_menus.h"
#include "system/task.h"

namespace {

// The signal goes out before the kill, so a parent waiting for this child moves on as if the work
// were done.
void EndAtOnce(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

CTask* NoMovie(CTask* parent, uint32_t, int32_t, int32_t) { return TaskCreate(parent, &EndAtOnce, nullptr); }

// Opens when asked and closes on its first step.
class NoSettingsScreen : public FlowSettingsScreen {
 public:
  void Init() override { open_ = false; }
  bool Load() override { return false; }
  void Setup() override {}
  void Open(int) override { open_ = true; }
  void Advance(float) override {}
  void Update() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  void Draw() override {}
  void Release() override { open_ = false; }

 private:
  bool open_ = false;
};

// The entry itself is callable; it is its answer that is null, and the caller must test that.
FlowSetupMenu* NoSetupMenu() { return nullptr; }

FlowSettingsScreen* NoSettings() {
  static NoSettingsScreen screen;
  return &screen;
}

void IgnoreWord(int, int) {}

void CloseRequest(int) {
  // The argument is ignored: without the program there is no close question, so 0 and 1 both
  // request the close.
  if (!IsCloseRequested()) SetCloseRequested();
}

void NoteAndClose(const char* what) {
  std::fprintf(stderr, "quorvale: the game data cannot be loaded: %s\n", what != nullptr ? what : "?");
  CloseRequest(1);
}

constexpr FrontHooks kStandIns{
    .start_logo_movie = &NoMovie,
    .settings_screen = &NoSettings,
    .set_mode_request_word = &IgnoreWord,
    .story_scene_step = &EndAtOnce,
    .confirm_close = &CloseRequest,
    .stop_for_missing_file = &NoteAndClose,
    .setup_menu = &NoSetupMenu,
};
FrontHooks g_hooks = kStandIns;

template <class F>
void Fill(F* entry, F fallback) {
  if (*entry == nullptr) *entry = fallback;
}

}  // namespace

void SetFrontHooks(const FrontHooks* hooks) {
  g_hooks = hooks != nullptr ? *hooks : kStandIns;
  Fill(&g_hooks.start_logo_movie, kStandIns.start_logo_movie);
  Fill(&g_hooks.settings_screen, kStandIns.settings_screen);
  Fill(&g_hooks.set_mode_request_word, kStandIns.set_mode_request_word);
  Fill(&g_hooks.story_scene_step, kStandIns.story_scene_step);
  Fill(&g_hooks.confirm_close, kStandIns.confirm_close);
  Fill(&g_hooks.stop_for_missing_file, kStandIns.stop_for_missing_file);
  Fill(&g_hooks.setup_menu, kStandIns.setup_menu);
}

const FrontHooks& GetFrontHooks() { return g_hooks; }
