#pragma once
// The party's own record, shared by the party's source files only: the
// four party characters, the two slots, the pad brain and the globals of
// PlayerManager. Everything else reaches the party through
// stage/party/player_manager.h.
#include <cstdint>

#include "stage/ai/brain_pad.h"
#include "stage/party/player_manager.h"
#include "stage/stage_services.h"

struct PlayerParty {
  int32_t player_count = 0;
  int32_t loaded_count = 0;
  uint32_t loaded_names[PlayerManager::kPartyCharacters] = {};
  PlayerSlot* lead_slot = nullptr;
  PlayerSlot* partner_slot = nullptr;
  CStoryPlayable* lead = nullptr;
  CStoryPlayable* partner = nullptr;
  int32_t lead_index = 0;
  CameraManager* camera_manager = nullptr;
  CFieldCtrl* field = nullptr;
  int32_t start_pad_mode = PlayerManager::kPadNormal;
  float pending_exp = 0.0f;
  float pending_gauge = 0.0f;
  uint16_t pending_defeats = 0;
  uint8_t story_bonus_stopped = 0;
  uint8_t guard_broken = 0;
  PartyCommentRecord comment{};
  PartyCommentRecord previous{};
  int16_t comment_cooldown = 0;
  uint8_t comments_blocked = 0;
  uint16_t retire_counter = 0;
};

PlayerParty& Party();
PlayerSlot& PartySlot(int i);
CBrainPad& PartyPadBrain();

// The lead and partner characters taken again from their slots.
void RefreshPartyCharacters();
// The camera manager follows the character (nothing without a manager).
void PartyCameraFollow(CCharacter* character);
// The partner-swap refusal cue of the system bank, at no position.
void PlayPartyRefusalCue();
// An irregular quest whose story was not seen and whose flag is clear: the
// lead's lines change there.
bool PartyUnseenIrregularQuest();
