#pragma once
// The caption strip: one line of subtitle under a voice of a stage-event
// sequence, centred near the bottom of the 960 x 544 layout. A caption is
// keyed by the voice's cue id and stays up while the voice plays, or for a
// time.
//
// Runs on MainThread (requests and updates) and DispThread (draws).
#include <cstdint>

// kind 0 timed, 1 voice-linked; times in 1/60-second units, y in layout
// units.
struct CaptionRequest {
  int32_t kind = 0;
  int32_t table = 0;
  const int32_t* table_list = nullptr;
  int32_t table_list_count = 0;
  int32_t key = -1;
  float minimum_time = 0.0f;
  float y = 480.0f;
  uint8_t band = 0;
};
void InitCaptionRequest(CaptionRequest* request);

class CCaptionStrip {
 public:
  // A voice-linked caption of that table's text for the cue id.
  bool Request(int32_t table, int32_t key, float y, bool band);
  // Refused without a text; a new request replaces the shown one.
  bool Show(const CaptionRequest& request);
  // -1 while idle (state 0 or 6), else 1.
  int Update();
  // -1 while idle, 0 in state 1, else draws and answers 1.
  int Draw();
  // 0..6 only.
  void SetState(int state);
  int GetState() const { return state_; }
  float GetDisplayTime() const { return display_time_; }
  const CaptionRequest& GetRequest() const { return request_; }

  int32_t state_ = 0;
  CaptionRequest request_{};
  float display_time_ = 0.0f;
};

CCaptionStrip* GetCaptionStrip();
void ClearCaptionRequest(CCaptionStrip* strip);

// A flat rectangle in layout units (960 x 544) over the back buffer;
// colour components 0..1.
void DrawColorRect(float x, float y, float width, float height, float r, float g, float b, float a);

// The cue id of a voice cue name in the action sound-effect bank of the
// voice language (-1: none): the key a caption's text is found by.
int32_t CaptionCueIdOf(const char* name);
