#include "menu/sound_top.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CSoundTop> g_sound_top;

}  // namespace

CSoundTop::~CSoundTop() = default;

void CSoundTop::Construct() { g_sound_top.Construct(); }
void CSoundTop::Destroy() { g_sound_top.Destroy(); }
CSoundTop* GetSoundTop() { return g_sound_top.Get(); }

// Not built yet: opening closes at once, so the hub comes straight back.
void CSoundTop::Init() { running_ = 0; }
void CSoundTop::Release() { running_ = 0; }
void CSoundTop::Load() {}
void CSoundTop::Bind() {}
void CSoundTop::Open() { running_ = 0; }
void CSoundTop::Move() {}
void CSoundTop::Update(float) {}
void CSoundTop::Draw() {}
