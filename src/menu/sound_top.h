#pragma once
// The sound test of the world-map hub: the 51 music entries, played when
// unlocked.
//
// The hub drives it: Init at scene start, Load and Bind while loading,
// Open, then every frame Move, Update(dt) and Draw while IsRunning;
// Release at scene end (it stops the music).
//
// Threads: Move on MainThread (second update, under the render lock),
// Update in the update pass, Draw on DispThread.
#include <cstdint>

class CSoundTop {
 public:
  CSoundTop() = default;
  CSoundTop(const CSoundTop&) = delete;
  CSoundTop& operator=(const CSoundTop&) = delete;
  virtual ~CSoundTop();

  static void Construct();
  static void Destroy();

  void Init();
  void Release();
  void Load();
  void Bind();
  void Open();
  void Move();
  void Update(float dt);
  void Draw();

  bool IsRunning() const { return running_ != 0; }

 private:
  uint8_t running_ = 0;
};

CSoundTop* GetSoundTop();
