#pragma once
// The loading screen as the load queue and the loader task drive it. The
// user interface owns the screen and registers it at start-up; until then
// a screen that shows nothing stands in (it is finished at once).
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
  // Called once a frame after Finish (it may act every time); true once
  // the screen has closed.
  virtual bool IsFinished() = 0;
  // Whether the loader is idle, told by the loader task once a frame on
  // the update thread after its steps. The screen's own per-frame work runs
  // on the display thread, which must not read the queue the update thread
  // is changing.
  virtual void SetLoaderIdle(bool idle) { (void)idle; }
};

// Null restores the stand-in.
void SetLoadingScreenService(LoadingScreenService* screen);
LoadingScreenService* GetLoadingScreenService();
