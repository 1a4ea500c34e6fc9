#pragma once
// Three shared requests that let screens save and announce rewards without
// driving the save sequencer (game/save/save_system.h) themselves. The common
// UI holder steps all three once a frame and resets them when it starts
// and ends; screens start one and poll whether it is idle.
//
// Threads: main thread only.
#include <cstdint>

// Saves the game into a slot the player picks, then the whole system file.
class CSaveRequest {
 public:
  void Reset() { state_ = -1; }
  // Starts: the next update begins the game save.
  void ClearRequestState() { state_ = 0; }
  bool IsIdle() const { return state_ == -1; }
  int GetState() const { return state_; }
  // The game save's answer (1 saved, 2 not saved); kept after going idle.
  int GetResult() const { return result_; }
  void Update();

 private:
  int32_t state_ = -1;
  int32_t result_ = 0;
};

// Parts of the system block a caller may watch.
inline constexpr int kSysPartWhole = 0;
inline constexpr int kSysPartSettings = 1;
inline constexpr int kSysPartFlagBank2 = 2;
inline constexpr int kSysPartCheatFlags = 3;
inline constexpr int kSysPartTutorials = 4;
inline constexpr int kSysPartContentPacks = 5;
// Bytes 0..13939 of the system block: everything the parts cover.
inline constexpr int kSysSaveImageBytes = 13940;

// Writes the system file only when the watched part of the system block
// changed since the caller's snapshot.
class CSysSaveRequest {
 public:
  // Idle; remembers the part and takes its snapshot. A part outside 0..5
  // remembers nothing, and nothing counts as changed then.
  void Prepare(int part);
  // Copies the remembered part of the system block into the image.
  void Snapshot();
  bool IsChanged() const;
  // When the part changed, a write starts on the next update: true. The
  // image is not refreshed.
  bool StartIfChanged();
  bool IsIdle() const { return state_ == -1; }
  int GetState() const { return state_; }
  int GetPart() const { return part_; }
  void Update();

 private:
  int32_t state_ = -1;
  int32_t part_ = -1;
  uint8_t image_[kSysSaveImageBytes] = {};
};

// Shows one notice per pending reward of the game block, then empties the
// list; the special-attack reward leads to tutorial 16 and achievement 24.
class CRewardNotice {
 public:
  void Reset() {
    state_ = -1;
    special_attack_ = 0;
  }
  // Starts: the next update looks at the pending list.
  void ClearRequestState() { state_ = 0; }
  bool IsIdle() const { return state_ == -1; }
  int GetState() const { return state_; }
  // The text of the notice shown last.
  const char* GetNoticeText() const { return text_; }
  void Update();

 private:
  void ShowEntry();

  int32_t state_ = -1;
  int32_t shown_ = 0;
  char text_[256] = {};
  uint8_t special_attack_ = 0;
};

CSaveRequest* GetSaveRequest();
CSysSaveRequest* GetSysSaveRequest();
CRewardNotice* GetRewardNotice();
