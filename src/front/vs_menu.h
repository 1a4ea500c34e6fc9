#pragma once
// The versus menu as the versus flow drives it: loaded behind the loading
// screen, started or resumed after a match or a story scene, stepped once
// a frame while it runs; when it has finished it tells the flow what comes
// next (its result), whether the tournament was won and the entry number
// of the chosen character. Not built yet: it loads nothing and, once
// started or resumed, finishes on its next step with result 0 (leave).
//
// The operations are virtual so that tests can stand a scripted menu in
// its place (game/flow/flow_scenes.h).
//
// Threads: main thread; Update in the update pass, Draw on the drawing
// thread while it runs.
class CVsMenuTop {
 public:
  // What the menu finished with.
  static constexpr int kResultLeave = 0;
  static constexpr int kResultStory = 2;
  // Any other value: a match.

  virtual ~CVsMenuTop() = default;

  virtual void Init();
  // Also frees its memory area.
  virtual void Release();
  virtual void Load();
  // Binds its widgets once the package has arrived.
  virtual void Bind();
  // From the first screen.
  virtual void Start();
  // After a match; the flow hands it the stage's outcome first.
  virtual void SetBattleOutcome(int outcome);
  virtual void ResumeAfterBattle();
  // After a story scene, or when the scene was skipped.
  virtual void ResumeAfterStory();
  virtual void Move();
  virtual void Update(float dt);
  virtual void Draw();

  virtual bool IsRunning() const;
  virtual bool IsFinished() const;
  virtual int GetResult() const;
  virtual bool IsTournamentWon() const;
  // The versus entry number of the chosen character.
  virtual int GetSelectedChara() const;

 private:
  enum State { kIdle, kRunning, kFinished };
  void Run();

  State state_ = kIdle;
  int outcome_ = 0;
};

CVsMenuTop* GetVsMenu();
