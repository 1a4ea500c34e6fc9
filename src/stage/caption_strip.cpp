/*
 * Keeps one shared caption strip that accepts a request only when a text is found for it; the
 * lookup finds none, so Show refuses and leaves the current state untouched.
 */
#include "stage/caption_strip.h"

namespace {
CCaptionStrip g_strip;

// The text of the request's key; the subtitle tables are not searched yet,
// so no key names a text.
const char* FindRequestText(const CaptionRequest&) { return nullptr; }
}  // namespace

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
  request_ = request;
  display_time_ = 0.0f;
  state_ = 1;
  return true;
}

int CCaptionStrip::Update() { return state_ == 0 || state_ == 6 ? -1 : 1; }

// States 0 and 6 draw nothing and give -1; state 1 gives 0, and 2 to 5 give 1.
int CCaptionStrip::Draw() {
  if (state_ == 0 || state_ == 6) return -1;
  return state_ == 1 ? 0 : 1;
}

// A value outside 0 to 6 is ignored, keeping the old state.
void CCaptionStrip::SetState(int state) {
  if (state >= 0 && state <= 6) state_ = state;
}
