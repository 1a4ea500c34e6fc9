#pragma once
// What the load queue needs of the higher subsystems: the game flow fills
// a request's procedure and owns the fast-loading switch; the user
// interface owns the loading screen and its small indicator.
#include <cstdint>

struct LoadRequest;

// Defined by src/game. Fills the record with the procedure of the kind (0
// a file into a buffer, 1 a file into a pool block, 2 a cat into a slot)
// and the four arguments; for any other kind the record stays free.
// Answers 0.
int SetLoadProcedure(LoadRequest* record, int kind, void* a0, void* a1, intptr_t a2, void* a3);
// Defined by src/game. The loader task steps the queue five times a frame
// while it is on.
void SetFastLoading(bool on);

// Defined by src/ui: the single loading screen.
class LoadingScreenService {
 public:
  virtual ~LoadingScreenService() = default;
  // Nothing shown, indicator off.
  virtual void Reset() = 0;
  virtual void Update() = 0;
  virtual void Draw() = 0;
  // Shows (1) or hides (0) the small loading indicator.
  virtual void SetMode(int on) = 0;
  // 0 the screen alone, 1 with a general tip, 2 with the party's pictures.
  virtual void Start(int mode) = 0;
  virtual void Finish() = 0;
  virtual bool IsFinished() const = 0;
};
LoadingScreenService* GetLoadingScreenService();
