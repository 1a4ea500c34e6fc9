#include "adv/adv_portrait.h"

void AdvPortrait::Init(int32_t entry, int32_t character_id, int32_t character, int32_t pose) {
  entry_ = entry;
  character_id_ = character_id;
  character_ = character;
  pose_ = pose;
  expression_ = -1;
  slot_ = -1;
  visible_ = false;
  use_clips_ = true;
}

void AdvPortrait::Release() {
  entry_ = -1;
  character_id_ = -1;
  character_ = -1;
  pose_ = -1;
  expression_ = -1;
  slot_ = -1;
  visible_ = false;
  use_clips_ = true;
}
