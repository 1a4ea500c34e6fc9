#pragma once
// The stage-event sequence player: short scripted scenes inside a stage (an
// enemy's costume break, the clear poses, the boss entrances), each a
// built-in command list the game states choose by its name hash. While a
// list runs the rest of the stage is frozen; the commands place and
// animate up to three characters, play effects, voices, screen fades and
// recorded camera motions, and wait on time, the fade or the camera.
//
// Runs on MainThread; the slot motions on a worker of the job pool while
// MainThread waits; the draws on DispThread.
#include <cstdint>

class CameraManager;
class CCharacter;
class CEventCtrl;
class CFieldCtrl;
class CTexture;
class EnemyManager;

// One command: its type and six parameter words, whose meaning depends on
// the type. The voice command's cue name is a static string kept beside
// the words.
struct StageEventCommand {
  int32_t type = 0;
  int32_t p[6] = {};
  const char* cue = nullptr;

  // The builders write the type first and leave the unused words 0; a
  // byte parameter keeps its low 8 bits.
  static StageEventCommand SetType(int32_t type);
  static StageEventCommand Make1(int32_t type, int32_t p1);
  static StageEventCommand Make1(int32_t type, const char* cue);
  static StageEventCommand Make2(int32_t type, int32_t p1, int32_t p2);
  static StageEventCommand Make3(int32_t type, int32_t p1, int32_t p2, uint8_t p3);
  static StageEventCommand Make3Alt(int32_t type, int32_t p1, int32_t p2, int32_t p3);
  static StageEventCommand Make5(int32_t type, int32_t p1, float p2, float p3, float p4, uint8_t p5);
  static StageEventCommand Make5Alt(int32_t type, int16_t low, int16_t high, float p2, float p3, float p4);
  static StageEventCommand Make6(int32_t type, int32_t p1, float p2, float p3, float p4, float p5,
                                 uint8_t p6);
  static StageEventCommand Make3Float(int32_t type, float p1, int32_t p2, uint8_t p3);

  // Word i (1..6) read as a float.
  float F(int i) const;
};

// One row of the built-in table. Mode 0: always usable; 1: only when the
// caller's condition holds; 2: only when it does not. Restore 1: leaving
// gives the characters, the display and the effects back.
struct StageEventSequenceDef {
  uint32_t name = 0;
  const StageEventCommand* commands = nullptr;
  int32_t count = 0;
  int32_t mode = 0;
  uint8_t restore = 0;
};

inline constexpr int kStageEventSequenceRows = 7;
// The seven rows, in their order.
const StageEventSequenceDef* GetStageEventSequenceTable();
// The row of that name, or null.
const StageEventSequenceDef* FindStageEventSequenceRow(uint32_t name);

// The name hashes this module computes at start.
struct StageSequenceHashes {
  uint32_t w0, w1, w2, maptex, mapbin, proc_demoeffect;
  uint32_t demo_cosbreak00, demo_cosbreak01, demo_clear_single, demo_clear_double, demo_clear_double_g,
      boss_event1, boss_event2;
  uint32_t clear_cam_2p, clear_cam_2p_g, en27_00, en28_00;
  uint32_t item, item_common, item_medal, item_ripo, item_key, item_key_a;
  uint32_t lback;
};
const StageSequenceHashes& GetStageSequenceHashes();

// What a sequence works with: the picture texture set and the stage's
// controllers.
struct SequenceContext {
  CTexture* picture = nullptr;
  CEventCtrl* events = nullptr;
  CameraManager* camera_manager = nullptr;
  CFieldCtrl* field = nullptr;
  EnemyManager* enemies = nullptr;
};

class StageEventSequence {
 public:
  enum State { kIdle = 0, kStarting = 1, kRunning = 2, kWaiting = 3, kDone = 4 };

  // Init clears everything, the services too, and the caption request;
  // Release the same; Reset keeps the services.
  void Init();
  void Reset();
  void Release();

  // The row of that name; false (nothing chosen) when there is none.
  bool Select(uint32_t name);
  // Whether the row of that name plays with the caller's condition.
  bool IsApplicable(uint32_t name, bool condition) const;
  bool HasRowWithMode(uint32_t name, int mode) const;
  // The character of slot 0..2 (null: none); another slot is ignored.
  void SetSlot(int slot, CCharacter* character);
  CCharacter* GetSlot(int slot) const;
  void SetContext(const SequenceContext& context) { context_ = context; }
  const SequenceContext& GetContext() const { return context_; }
  void SetPicture(CTexture* picture) { context_.picture = picture; }
  void SetEventCtrl(CEventCtrl* events) { context_.events = events; }
  void SetCameraManager(CameraManager* manager) { context_.camera_manager = manager; }
  void SetFieldCtrl(CFieldCtrl* field) { context_.field = field; }
  void SetEnemyManager(EnemyManager* enemies) { context_.enemies = enemies; }

  void Start();
  // Running: commands until a wait or the list's end (then done);
  // waiting: the wait advances.
  void Step();
  bool IsFinished() const;
  // Jumps over the list's skip range when the next command lies in it;
  // whether it jumped.
  bool Skip();
  // Gives back what a restoring row took, then Reset.
  void Leave();

  int GetState() const { return state_; }
  int GetNextIndex() const { return next_; }
  const StageEventSequenceDef* GetRow() const { return row_; }
  float GetWaitTime() const { return wait_time_; }

  // The frame passes.
  void UpdateSlotMotions(float dt);
  void UpdateSlotSkeletons();
  void UpdateSlots();
  // The first frame after Start enters the scene; the caption advances
  // every frame. The caption's result.
  int DrawStep();
  bool IsPictureShown() const;
  // Texture 0 of the picture set over the whole screen; whether it drew.
  bool DrawPicture();
  void DrawCaption();

  static constexpr int kSlots = 3;

 private:
  void Enter();
  void Execute(const StageEventCommand& c);
  bool WaitDone();
  void PlaceAt(int slot, int mode, bool snap);

  int32_t state_ = kIdle;
  CCharacter* slots_[kSlots] = {};
  const StageEventSequenceDef* row_ = nullptr;
  const StageEventCommand* waiting_ = nullptr;
  float wait_time_ = 0.0f;
  int32_t next_ = 0;
  uint8_t picture_shown_ = 0;
  SequenceContext context_{};
};

// Fades back in from the fade's colour over 15 units when a fade covers
// the screen.
void FadeInFromCoveringFade();
