/*
 * Runs one shared caption through numbered states and draws its text. Show stores a request and
 * enters state 1, Update moves the state on as the voice or the timer allows, and Draw looks the
 * text up again from the stored request. States 0 and 6 are idle; 2 to 5 are visible.
 */
#include "stage/sequence/caption_strip.h"

#include "assets/subtitle_table.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/frame_time.h"

namespace {
CCaptionStrip g_strip;

constexpr float kLayoutWidth = 960.0f;
constexpr float kLayoutHeight = 544.0f;
constexpr int kFlatShader = 0;
constexpr int kPlainShader = 3;

const char* FindRequestText(const CaptionRequest& request) {
  // A table list takes precedence over the single table. The request holds only a pointer to it
  // and Draw searches it again, so the list must outlive the caption.
  if (request.table_list != nullptr)
    return FindSubtitleTextIn(request.table_list, request.table_list_count, request.key, nullptr, nullptr,
                              &CaptionCueIdOf);
  return FindSubtitleText(request.table, request.key, nullptr, &CaptionCueIdOf);
}

bool IsIdle(int state) { return state == 0 || state == 6; }
}  // namespace

int32_t CaptionCueIdOf(const char* name) { return FindCueIdInBank(GetActSeBankName(), name); }

void InitCaptionRequest(CaptionRequest* request) { *request = CaptionRequest{}; }

CCaptionStrip* GetCaptionStrip() { return &g_strip; }

void ClearCaptionRequest(CCaptionStrip* strip) {
  if (strip != nullptr) *strip = CCaptionStrip{};
}

bool CCaptionStrip::Request(int32_t table, int32_t key, float y, bool band) {
  CaptionRequest request;
  InitCaptionRequest(&request);
  request.kind = 1;
  request.table = table;
  request.key = key;
  request.y = y;
  request.band = band ? 1 : 0;
  return Show(request);
}

bool CCaptionStrip::Show(const CaptionRequest& request) {
  const char* text = FindRequestText(request);
  if (text == nullptr || text[0] == '\0') return false;
  // Reached only once a text is found, so a refused request leaves the current caption and its
  // state alone.
  request_ = request;
  display_time_ = 0.0f;
  state_ = 1;
  return true;
}

int CCaptionStrip::Update() {
  switch (state_) {
    case 1:
      // A voice-linked caption waits here undrawn until its cue is heard; a timed one passes at
      // once.
      if (request_.kind == 0 || IsSoundPlaying(request_.key)) state_ = 2;
      break;
    case 2:
      state_ = 3;
      break;
    case 3:
      if (request_.kind == 0) {
        // The time is tested before it is advanced, and 60 is the floor. With steps of 1.0, a
        // minimum_time of 90 leaves on the 91st update in this state, while 30 still gives the
        // full 60.
        if (display_time_ >= 60.0f && display_time_ >= request_.minimum_time) state_ = 4;
        display_time_ += GetScaledFrameTime60();
      } else if (!IsSoundPlaying(request_.key)) {
        state_ = 4;
      }
      break;
    case 4:
      // States 4 and 5 each last one update and are still drawn, so the caption outlives its end
      // condition briefly.
      state_ = 5;
      break;
    case 5:
      state_ = 6;
      break;
    default:
      break;
  }
  return IsIdle(state_) ? -1 : 1;
}

int CCaptionStrip::Draw() {
  if (IsIdle(state_)) return -1;
  if (state_ == 1) return 0;
  // The band goes first so that the text lands on top of it.
  if (request_.band != 0) DrawColorRect(0.0f, request_.y, 960.0f, 32.0f, 0.0f, 0.0f, 0.0f, 0.5f);
  const char* text = FindRequestText(request_);
  if (text != nullptr) {
    SelectFont(0);
    DrawTextAt(text, 480.0f, request_.y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0x80000002u, 0.0f, -64.0f,
               -64.0f);
  }
  return 1;
}

void CCaptionStrip::SetState(int state) {
  // Only the state changes; the request and the elapsed time stay as they were.
  if (state >= 0 && state <= 6) state_ = state;
}

void DrawColorRect(float x, float y, float width, float height, float r, float g, float b, float a) {
  SetAlphaTestRef(0.0f);
  SetShaderKind(kFlatShader);
  SetBlendMode(kSpriteColoured);
  SetZFunc(7);
  // Layout units become fractions of the screen: a band at y 480 and 32 high gives 480 / 544 =
  // 0.882 and 32 / 544 = 0.059.
  const SpriteRect rect = {
      x / kLayoutWidth, y / kLayoutHeight, 1.0f, width / kLayoutWidth, height / kLayoutHeight, r, g, b, a};
  DrawSprite(&rect, 0.0f);
  // The depth function and shader kind go to fixed values, not to those found on entry; the
  // alpha-test reference and blend mode stay as set above.
  SetZFunc(3);
  SetShaderKind(kPlainShader);
}
