/*
 * Stands in for the front end by registering plain functions that write what they are asked into
 * one shared record, g_fake. Constructing a FakeFrontHooks clears that record and registers the
 * functions; its accessors then read back what the flow under test did. Movies and scenes are
 * tasks that count down their frames, signal their parent and end themselves. Since the record is
 * shared, one object should live at a time, and the frame counts must be set before the child or
 * screen they apply to starts.
 */
#include "front/fake_front_hooks.h"

#include "front/front_hooks.h"
#include "game/flow_menus.h"
#include "game/scenes/scene_requests.h"
#include "system/task.h"

namespace {

struct FakeState {
  std::vector<LogoMovieCall> calls;
  std::vector<StorySceneCall> scenes;
  // Has no initialiser here: the constructor fills it with -1 to mark words not yet written.
  std::array<int32_t, 16> words;
  int word_writes = 0;
  std::vector<int> close_requests;
  std::vector<std::string> missing;
  FakeSettingsCalls settings;
  int movie_frames = 1;
  int scene_frames = 1;
  int settings_updates = 1;
  long frame = 0;
};
FakeState g_fake;

// Kept in the task's user data. For a movie, call is its index in g_fake.calls; for a scene it is
// a flag, 0 until the first step has run.
struct ChildData {
  int32_t call;
  int32_t frames_left;
};

void MovieChildStep(CTask* task) {
  auto* d = static_cast<ChildData*>(TaskGetUserData(task));
  // With frames_left at 3, two steps return here and the third signals; at 1 the first step
  // signals.
  if (--d->frames_left > 0) return;
  // Looked up by index because a later movie's push_back may move the vector's elements, which
  // would leave a stored pointer dangling.
  g_fake.calls[static_cast<size_t>(d->call)].signaled_at = g_fake.frame;
  TaskSignalParent(task, 1);
  TaskKill(task);
}

CTask* StartLogoMovie(CTask* parent, uint32_t id, int32_t no_skip, int32_t skip_frames) {
  CTask* task = TaskCreate(parent, &MovieChildStep, nullptr);
  if (task == nullptr) return nullptr;
  *static_cast<ChildData*>(TaskGetUserData(task)) =
      ChildData{static_cast<int32_t>(g_fake.calls.size()), g_fake.movie_frames};
  g_fake.calls.push_back(LogoMovieCall{id, no_skip, skip_frames, g_fake.frame, -1});
  return task;
}

// The scene's own step: counted down from its first frame.
void SceneStep(CTask* task) {
  auto* d = static_cast<ChildData*>(TaskGetUserData(task));
  // Relies on a new task's user data reading as zero. The first step loads the count and then
  // falls through to the countdown, so that frame counts too: scene_frames of 1 signals at once.
  if (d->call == 0) {
    d->call = 1;
    d->frames_left = g_fake.scene_frames;
    g_fake.scenes.push_back(StorySceneCall{GetNextScriptKind(), GetNextScriptName(), g_fake.frame});
  }
  if (--d->frames_left > 0) return;
  TaskSignalParent(task, 1);
  TaskKill(task);
}

class FakeSettingsScreen : public FlowSettingsScreen {
 public:
  void Init() override {
    ++g_fake.settings.inits;
    open_ = false;
  }
  bool Load() override {
    ++g_fake.settings.loads;
    return false;
  }
  void Setup() override { ++g_fake.settings.setups; }
  void Open(int stage) override {
    ++g_fake.settings.opens;
    g_fake.settings.last_stage = stage;
    open_ = true;
    // Copied when the screen opens, so a later SetSettingsUpdates applies from the next Open.
    left_ = g_fake.settings_updates;
  }
  void Advance(float dt) override { g_fake.settings.advanced += dt; }
  void Update() override {
    ++g_fake.settings.updates;
    // The count falls only while the screen is open. With 2 set, the first Update leaves it open
    // and the second closes it.
    if (open_ && --left_ <= 0) open_ = false;
  }
  bool IsOpen() const override { return open_; }
  void Draw() override { ++g_fake.settings.draws; }
  void Release() override {
    ++g_fake.settings.releases;
    open_ = false;
  }

 private:
  bool open_ = false;
  int left_ = 0;
};

FlowSettingsScreen* SettingsScreenFake() {
  // One screen serves every fixture. A new FakeFrontHooks clears the recorded calls but not this
  // object's open state, which Init, Release or the countdown clears.
  static FakeSettingsScreen screen;
  return &screen;
}

void SetWord(int value, int index) {
  ++g_fake.word_writes;
  // A write outside 0 to 15 is still counted but not stored, so index 16 raises WordWrites and
  // leaves Words as it was.
  if (index >= 0 && index < 16) g_fake.words[static_cast<size_t>(index)] = value;
}

void ConfirmClose(int at_once) { g_fake.close_requests.push_back(at_once); }
// A null name is recorded as an empty string, since a std::string cannot be built from null.
void StopForMissing(const char* what) { g_fake.missing.push_back(what != nullptr ? what : ""); }

}  // namespace

FakeFrontHooks::FakeFrontHooks() {
  g_fake = FakeState{};
  g_fake.words.fill(-1);
  // Static because its address is handed over for use after the constructor returns.
  static constexpr FrontHooks kHooks{
      .start_logo_movie = &StartLogoMovie,
      .settings_screen = &SettingsScreenFake,
      .set_mode_request_word = &SetWord,
      .story_scene_step = &SceneStep,
      .confirm_close = &ConfirmClose,
      .stop_for_missing_file = &StopForMissing,
      .setup_menu = nullptr,
  };
  SetFrontHooks(&kHooks);
}

FakeFrontHooks::~FakeFrontHooks() { SetFrontHooks(nullptr); }

// Values below 1 become 1, in this and the next two setters: 0 or -5 still gives a child one
// frame.
void FakeFrontHooks::SetMovieFrames(int frames) { g_fake.movie_frames = frames < 1 ? 1 : frames; }
void FakeFrontHooks::SetSceneFrames(int frames) { g_fake.scene_frames = frames < 1 ? 1 : frames; }
void FakeFrontHooks::SetSettingsUpdates(int updates) { g_fake.settings_updates = updates < 1 ? 1 : updates; }
void FakeFrontHooks::SetFrame(long frame) { g_fake.frame = frame; }
const std::vector<LogoMovieCall>& FakeFrontHooks::Calls() const { return g_fake.calls; }
const std::vector<StorySceneCall>& FakeFrontHooks::Scenes() const { return g_fake.scenes; }
const std::array<int32_t, 16>& FakeFrontHooks::Words() const { return g_fake.words; }
int FakeFrontHooks::WordWrites() const { return g_fake.word_writes; }
const std::vector<int>& FakeFrontHooks::CloseRequests() const { return g_fake.close_requests; }
const std::vector<std::string>& FakeFrontHooks::MissingFiles() const { return g_fake.missing; }
const FakeSettingsCalls& FakeFrontHooks::Settings() const { return g_fake.settings; }
