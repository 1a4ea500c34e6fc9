/*
 * Three small state machines that move on as Update is called, with -1 as the idle state. The two
 * save requests begin a sequence of the save sequencer, step it until it no longer answers
 * kSaveRunning, then close it with EndSaveLoad. The sequencer holds a single active sequence, so
 * the two must not be saving at the same time. CRewardNotice walks the pending rewards instead,
 * opening the message window for one and waiting until it has closed before the next.
 */
#include "game/save/save_requests.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "game/message_win_hooks.h"
#include "game/progress/flag_store.h"
#include "game/progress/reward_notice_hooks.h"
#include "game/progress/unlocks.h"
#include "game/save/save_system.h"
#include "game/settings.h"
#include "system/achievements.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

constexpr int kSpecialAttackTutorial = 16;
constexpr int kSpecialAttackAchievement = 24;

CSaveRequest g_save_request;
CSysSaveRequest g_sys_save_request;
CRewardNotice g_reward_notice;

// A stretch of the system block. The image uses the same offsets, so one range serves both sides
// of a copy or comparison.
struct ByteRange {
  size_t offset;
  size_t size;
};

// The bytes of a part other than 3; size 0 for a part outside 0..5.
ByteRange PartBytes(int part) {
  switch (part) {
    case kSysPartWhole:
      return {0, kSysSaveImageBytes};
    case kSysPartSettings:
      return {offsetof(SystemDataBlock, settings), sizeof(SystemSettings)};
    case kSysPartFlagBank2:
      return {offsetof(SystemDataBlock, flag_bank2), kFlagBankBytesInBlock};
    case kSysPartTutorials:
      return {offsetof(SystemDataBlock, tutorial_seen), sizeof(SystemDataBlock::tutorial_seen)};
    case kSysPartContentPacks:
      // Count and list as one range, which relies on the list following the 4-byte count directly
      // in the block.
      return {offsetof(SystemDataBlock, handled_pack_count),
              sizeof(int32_t) + sizeof(SystemDataBlock::handled_packs)};
    default:
      return {0, 0};
  }
}

// Bit n of bank 2's bit-flag words in `base` (the block or the image):
// byte offset of word n / 32, then bit n mod 32 of that little-endian word.
size_t CheatByte(int n) {
  // For bit 45, word 1 starts at byte 4 and 13 / 8 adds 1, so it lies in byte 5 of the bank;
  // CheatMask gives 1 << 5 = 0x20.
  return offsetof(SystemDataBlock, flag_bank2) + static_cast<size_t>(n / 32) * 4 + (n % 32) / 8;
}
uint8_t CheatMask(int n) { return static_cast<uint8_t>(1u << (n % 8)); }

// The cheat's flag position when it lies inside bank 2; -1 otherwise.
int CheatBit(int cheat) {
  const int n = FindCheatFlagIndex(cheat);
  // n / 32 * 4 is where the bit's word starts. A cheat whose word starts past the bank is left out
  // of both snapshot and comparison.
  if (n < 0 || n / 32 * 4 >= kFlagBankBytesInBlock) return -1;
  return n;
}

const uint8_t* SystemBytes() { return reinterpret_cast<const uint8_t*>(GetSystemDataBlock()); }

// A null text (a label the tables lack) reads as empty.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// One step of a system-file write begun earlier; true once it has ended.
// The sequencer reports no failure of its own, so it is noted here; a
// write held back was said at the boot, and is not a failure to note.
bool SystemWriteEnded() {
  const int answer = RunSaveLoadStep();
  if (answer == kSaveRunning) return false;
  // Needed after a failure too: it frees the work buffer and clears the active sequence.
  EndSaveLoad();
  if (answer != kSaveDone && !AreSystemFileWritesHeld()) {
    std::fprintf(stderr, "quorvale: the system file could not be written\n");
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------ CSaveRequest

void CSaveRequest::Update() {
  switch (state_) {
    case 0:
      BeginSaveGame();
      state_ = 1;
      break;
    case 1: {
      const int answer = RunSaveLoadStep();
      if (answer == kSaveRunning) break;
      EndSaveLoad();
      result_ = answer;
      // Only a finished game save goes on to the system file; a cancelled or failed one goes idle
      // at once.
      state_ = answer == kSaveDone ? 2 : -1;
      break;
    }
    case 2:
      // Comes before the system write, so a change it makes to the system block gets into the same
      // file.
      UnlockVersusModeAfterStory();
      BeginSaveSystemData(kSysPartWhole);
      state_ = 3;
      break;
    case 3:
      // The outcome of this second write does not reach result_, which keeps the game save's
      // answer.
      if (SystemWriteEnded()) state_ = -1;
      break;
    default:
      break;
  }
}

// --------------------------------------------------------- CSysSaveRequest

void CSysSaveRequest::Prepare(int part) {
  // Also drops a write that StartIfChanged asked for and no Update has begun.
  state_ = -1;
  part_ = part >= kSysPartWhole && part <= kSysPartContentPacks ? part : -1;
  Snapshot();
}

void CSysSaveRequest::Snapshot() {
  const uint8_t* block = SystemBytes();
  if (part_ == kSysPartCheatFlags) {
    for (int cheat = 0; cheat < kCheatCount; ++cheat) {
      const int n = CheatBit(cheat);
      if (n < 0) continue;
      const size_t at = CheatByte(n);
      // Takes over the cheat's bit alone; the byte's other bits belong to other flags and keep
      // their value in the image.
      image_[at] = static_cast<uint8_t>((image_[at] & ~CheatMask(n)) | (block[at] & CheatMask(n)));
    }
    return;
  }
  const ByteRange range = PartBytes(part_);
  // For a part outside the known ones the range is empty and nothing is copied.
  std::memcpy(image_ + range.offset, block + range.offset, range.size);
}

bool CSysSaveRequest::IsChanged() const {
  const uint8_t* block = SystemBytes();
  if (part_ == kSysPartCheatFlags) {
    for (int cheat = 0; cheat < kCheatCount; ++cheat) {
      const int n = CheatBit(cheat);
      if (n < 0) continue;
      const size_t at = CheatByte(n);
      // The XOR leaves a 1 where image and block differ, and the mask drops differences in flags
      // that share the byte.
      if ((image_[at] ^ block[at]) & CheatMask(n)) return true;
    }
    return false;
  }
  const ByteRange range = PartBytes(part_);
  return range.size != 0 && std::memcmp(image_ + range.offset, block + range.offset, range.size) != 0;
}

bool CSysSaveRequest::StartIfChanged() {
  if (!IsChanged()) return false;
  // Until a new snapshot is taken, a later call finds the same difference and asks for another
  // write.
  state_ = 0;
  return true;
}

void CSysSaveRequest::Update() {
  switch (state_) {
    case 0:
      // The part decides only whether a write starts; the sequencer ignores it and writes the
      // whole block.
      BeginSaveSystemData(part_);
      state_ = 1;
      break;
    case 1:
      if (SystemWriteEnded()) state_ = -1;
      break;
    default:
      break;
  }
}

// ----------------------------------------------------------- CRewardNotice

void CRewardNotice::ShowEntry() {
  const PendingReward* entry = GetPendingRewardSlot(shown_);
  // A missing entry is treated as kind 0 with name 0 and takes the default text below.
  const int kind = entry != nullptr ? entry->kind : 0;
  const uint32_t name = entry != nullptr ? entry->name_hash : 0;
  switch (kind) {
    case 1:
      std::snprintf(text_, sizeof text_, "%s%s", OrEmpty(GetText(kTextBuki, name, 0)),
                    OrEmpty(GetTextByLabel(kTextTutorial, "Op_Acce", 0)));
      break;
    case 2:
    case 3:
    case 4: {
      char label[16];
      // Kinds 2, 3 and 4 give Op_Cos00, Op_Cos01 and Op_Cos02.
      std::snprintf(label, sizeof label, "Op_Cos%02d", kind - 2);
      std::snprintf(text_, sizeof text_, "%s%s", OrEmpty(GetText(kTextName, name, 0)),
                    OrEmpty(GetTextByLabel(kTextTutorial, label, 0)));
      break;
    }
    default:
      std::snprintf(text_, sizeof text_, "%s", OrEmpty(GetText(kTextTutorial, name, 0)));
      break;
  }
  // Only noted here: the tutorial and the achievement wait in state 3 until the last notice has
  // closed.
  if (name == HashName("Op_AmityAttack")) special_attack_ = 1;
  if (name != HashName("All_Quest_Clear") && name != HashName("Op_VSMode_Champ")) {
    const RewardNoticeHooks& hooks = GetRewardNoticeHooks();
    if (kind >= 1 && kind <= 4) {
      hooks.play_chara_voice_line3(GetGameRandom()->RangeInt(0, 9), false);
    } else {
      hooks.play_random_chara_voice_line7();
    }
  }
  GetMessageWinHooks().set_text(text_);
  GetMessageWinHooks().open(3);
}

void CRewardNotice::Update() {
  switch (state_) {
    case 0:
      if (GetPendingRewardCount() <= 0) {
        state_ = -1;
        break;
      }
      shown_ = 0;
      state_ = 1;
      break;
    case 1:
      ShowEntry();
      state_ = 2;
      break;
    case 2:
      if (!GetMessageWinHooks().is_closed()) break;
      ++shown_;
      // The count is read again after each notice, so a reward added meanwhile is shown before the
      // list is emptied.
      if (shown_ < GetPendingRewardCount()) {
        state_ = 1;
        break;
      }
      // Must wait for the last notice, since ShowEntry reads the entries by index from this list.
      ClearPendingRewards();
      state_ = special_attack_ ? 3 : -1;
      break;
    case 3:
      // A tutorial already seen is skipped, while the achievement is granted either way.
      if (!IsTutorialSeen(kSpecialAttackTutorial))
        GetRewardNoticeHooks().start_tutorial(kSpecialAttackTutorial);
      GrantAchievement(kSpecialAttackAchievement);
      state_ = 4;
      break;
    case 4:
      if (GetRewardNoticeHooks().is_tutorial_idle()) state_ = -1;
      break;
    default:
      break;
  }
}

CSaveRequest* GetSaveRequest() { return &g_save_request; }
CSysSaveRequest* GetSysSaveRequest() { return &g_sys_save_request; }
CRewardNotice* GetRewardNotice() { return &g_reward_notice; }
