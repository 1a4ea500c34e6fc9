#pragma once
// The reward notices speak and start a tutorial, but the voices and the
// tutorial manager sit above the game data: they reach them through this
// table, which the program fills at start-up. Until then (and for a null
// table or a null entry) no voice plays, no tutorial starts and the
// tutorial manager reads as idle, so a notice never waits on it.
//
// Threads: main thread only.

struct RewardNoticeHooks {
  // Line kind 3 of character c (of c + 10 when alt).
  int (*play_chara_voice_line3)(int c, bool alt);
  // Line kind 7 of a random character.
  int (*play_random_chara_voice_line7)();
  void (*start_tutorial)(int n);
  bool (*is_tutorial_idle)();
};

void SetRewardNoticeHooks(const RewardNoticeHooks* hooks);
const RewardNoticeHooks& GetRewardNoticeHooks();
