#include "game/progress/reward_notice_hooks.h"

namespace {

int NoLine3(int, bool) { return -1; }
int NoLine7() { return -1; }
void NoTutorial(int) {}
bool Idle() { return true; }

constexpr RewardNoticeHooks kNoHooks{
    .play_chara_voice_line3 = &NoLine3,
    .play_random_chara_voice_line7 = &NoLine7,
    .start_tutorial = &NoTutorial,
    .is_tutorial_idle = &Idle,
};
RewardNoticeHooks g_hooks = kNoHooks;

}  // namespace

void SetRewardNoticeHooks(const RewardNoticeHooks* hooks) {
  // The table is copied, so the caller's may go away afterwards; the entries it left null are then
  // filled one by one, without disturbing the others.
  g_hooks = hooks != nullptr ? *hooks : kNoHooks;
  if (g_hooks.play_chara_voice_line3 == nullptr) g_hooks.play_chara_voice_line3 = &NoLine3;
  if (g_hooks.play_random_chara_voice_line7 == nullptr) g_hooks.play_random_chara_voice_line7 = &NoLine7;
  if (g_hooks.start_tutorial == nullptr) g_hooks.start_tutorial = &NoTutorial;
  if (g_hooks.is_tutorial_idle == nullptr) g_hooks.is_tutorial_idle = &Idle;
}

const RewardNoticeHooks& GetRewardNoticeHooks() { return g_hooks; }
