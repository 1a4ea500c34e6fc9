// The story command interpreter: one run reads the current level's lines
// and carries out each command until one has to wait.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "adv/adv_player.h"
#include "game/flag_store.h"
#include "graphics/screen_fade.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

// Command codes.
enum : int32_t {
  kCmdBackground = 0,
  kCmdPlaceName = 1,
  kCmdClosePlaceName = 2,
  kCmdMessage = 3,
  kCmdCloseTalk = 4,
  kCmdCloseAll = 5,
  kCmdWait = 6,
  kCmdZoom = 7,
  kCmdZoomBack = 8,
  kCmdPortraitShow = 9,
  kCmdPortraitHide = 10,
  kCmdPortraitMove = 11,
  kCmdPoseClip = 12,
  kCmdExpression = 13,
  kCmdPose = 14,
  kCmdMobShow = 15,
  kCmdMobHide = 16,
  kCmdMobMove = 17,
  kCmdFadeInWhite = 18,
  kCmdFadeOutWhite = 19,
  kCmdFadeIn = 20,
  kCmdFadeOut = 21,
  kCmdShake = 22,
  kCmdCrossFade = 23,
  kCmdBackgroundVariant = 24,
  kCmdBlockOpen = 25,
  kCmdBlockClose = 26,
  kCmdBlockCondition = 27,
  kCmdSetFlag = 28,
  kCmdFlagArithmetic = 29,
  kCmdPortraitEffect = 30,
  kCmdSpeakerNames = 31,
  kCmdSoundEffect = 32,
  kCmdMusic = 33,
  kCmdVoice = 34,
  kCmdBlankFrame = 35,
  kCmdChapterCard = 36,
  kCmdLiveOn = 37,
  kCmdLiveOff = 38,
  kCmdClearActionFlag = 39,
  kCmdReserved = 40,
  kCmdEnding = 41,
  kCmdAchievement = 42,
  kCmdNextScene = 43,
  kCmdEndOfStory = 44,
};

// Bound tables the commands read.
constexpr int32_t kSpeakerTable = 1;
constexpr int32_t kCharacterTable = 3;
constexpr int32_t kMobTable = 4;
constexpr int32_t kLiveTable = 6;
constexpr int32_t kVariantTable = 7;
constexpr int32_t kBackgroundTable = 8;
constexpr int32_t kPlaceTable = 9;
constexpr int32_t kColourBackgroundTable = 10;
constexpr int32_t kTextColourTable = 11;
constexpr int32_t kFirstCharacterTable = 16;
constexpr int32_t kAchievementColumn = 4;

// The shake kinds' cp932 words.
constexpr char kVertical[] = "\x8F\x63";    // 縦
constexpr char kHorizontal[] = "\x89\xA1";  // 横

constexpr int32_t kColourNameBytes = 32;
constexpr int32_t kColourTagBytes = 10;  // 0x07 'c' and eight digits

void ColourOf(int32_t value, float* rgb) {
  const auto v = static_cast<uint32_t>(value);
  rgb[0] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
  rgb[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
  rgb[2] = static_cast<float>(v & 0xFF) / 255.0f;
}

bool IsTagLead(uint8_t b) { return (b >= 0x7F && b <= 0x9F) || b >= 0xE0; }

// Bytes of the character at p: a lead byte takes the byte after it unless
// that is the terminator.
int32_t TagCharSize(const char* p) { return IsTagLead(static_cast<uint8_t>(p[0])) && p[1] != '\0' ? 2 : 1; }

const char* FindTagChar(const char* p, char c) {
  while (*p != '\0' && *p != c) p += TagCharSize(p);
  return *p == c ? p : nullptr;
}

int32_t NonNegative(int32_t n) { return n < 0 ? 0 : n; }

}  // namespace

void AdvSoundSlot::Clear() {
  name[0] = '\0';
  volume = 100;
  count = 1;
  action = -1;
  fade_frames = 0;
  reserved = 0.0f;
  pending = false;
}

void AdvPortraitRequest::Clear() {
  character_id = -1;
  pose = -1;
  slot = -1;
  code = -1;
  zero = 0;
  duration = 0;
  used = false;
}

void AdvPlayer::CopyCell(int32_t i, char* out, int32_t size) const {
  int32_t n = 0;
  const char* cell = CellAt(i, &n);
  CopyScriptText(out, size, cell, n);
}

void AdvPlayer::RunCommands() {
  if (wait_counter >= 0) return;
  // A message or background request stands for the run that made it.
  message_pending = false;
  background_pending = false;
  int32_t executed = 0;
  while (!IsScriptEnded()) {
    const int32_t n = levels[current_level].cursor;
    const int32_t code = ReadLineCode(n + 1);
    if (code < 0) continue;
    if (code < kAdvCommandCodes && !command_enabled[code]) continue;
    const bool first = executed == 0;
    ++executed;
    if (!RunCommand(code, n, first)) return;
  }
}

bool AdvPlayer::RunCommand(int32_t code, int32_t line, bool first) {
  const bool fade_idle = script_fade.IsIdle();
  // The screen guard: a command that changes the picture runs first in its
  // run with the fade at rest, else waits for the frame update.
  auto screen_guard = [&] {
    if (first && fade_idle) return true;
    SetCursor(line);
    wait_counter = 0;
    return false;
  };
  auto turn_guard = [&](bool with_fade) {
    if (first && (!with_fade || fade_idle)) return true;
    SetCursor(line);
    return false;
  };
  int32_t n = 0;
  switch (code) {
    case kCmdBackground: {
      if (!screen_guard()) return false;
      background_pending = true;
      const int32_t image = CellToRow(0, kBackgroundTable, 0);
      const int32_t colour = image < 0 ? CellToRow(0, kColourBackgroundTable, 0) : -1;
      if (image >= 0) {
        background_kind = 0;
        background_row = LookupCsvInt(kBackgroundTable, 1, image);
      } else if (colour >= 0) {
        background_kind = 1;
        background_row = colour;
        ColourOf(LookupCsvInt(kColourBackgroundTable, 1, colour), background_colour);
      } else {
        background_pending = false;
      }
      wait_counter = 0;
      return false;
    }
    case kCmdPlaceName: {
      if (!screen_guard()) return false;
      if (place_pending) {
        SetCursor(line);
        return false;
      }
      place_pending = true;
      CopyCell(1, place_text, kAdvSceneNameBytes);
      place_icon = std::max(CellToRow(2, kPlaceTable, 0), 0);
      wait_counter = 0;
      return false;
    }
    case kCmdClosePlaceName:
      if (turn_guard(false)) close_place_name = true;
      return false;
    case kCmdMessage: {
      message_pending = true;
      char text[kAdvMessageBytes];
      CopyCell(2, text, kAdvMessageBytes);
      ConvertColourTags(text, message);
      message_length = static_cast<int32_t>(std::strlen(message));
      CopyCell(1, speaker, kAdvShortNameBytes);
      const int32_t row = CellToSpeakerRow(0);
      message_targets[0] = row >= 0 ? LookupCsvInt(kSpeakerTable, 1, row) : -1;
      message_targets[1] = row >= 0 ? LookupCsvInt(kSpeakerTable, 2, row) : -1;
      message_row = row >= 0 ? LookupCsvInt(kSpeakerTable, 3, row) : -1;
      CopyCell(3, voice, kAdvShortNameBytes);
      GetCellInt(4, &message_number);
      ColourOf(LookupCsvInt(kTextColourTable, 1, 0), message_colour);
      return false;
    }
    case kCmdCloseTalk:
      if (turn_guard(false)) close_talk = true;
      return false;
    case kCmdCloseAll:
      if (turn_guard(false)) close_all = true;
      return false;
    case kCmdWait:
      GetCellInt(0, &wait_counter);
      return false;
    case kCmdZoom:
      GetCellInt(0, &n);
      zoom_code = kCmdZoom;
      zoom_scale = static_cast<float>(n) / 100.0f;
      GetCellInt(1, &n);
      zoom_frames = NonNegative(n);
      zoom_pending = true;
      return true;
    case kCmdZoomBack:
      GetCellInt(0, &n);
      zoom_code = kCmdZoomBack;
      zoom_frames = NonNegative(n);
      zoom_pending = true;
      return true;
    case kCmdPortraitShow:
    case kCmdPortraitHide:
    case kCmdPortraitMove:
      if (RequestPortrait(code)) return true;
      SetCursor(line);
      return false;
    case kCmdPoseClip:
    case kCmdExpression:
    case kCmdPose:
    case kCmdPortraitEffect: {
      if ((code == kCmdPoseClip && CountPoseClipQueue() >= kAdvQueueEntries) ||
          (code == kCmdPose && CountPoseQueue() >= kAdvQueueEntries)) {
        SetCursor(line);
        return false;
      }
      int32_t id = -1;
      int32_t k = -1;
      if (!CellToCharacter(&id, &k)) return true;
      int32_t start = 0;
      if (code == kCmdPoseClip) {
        const int32_t pose = std::max(CellToPoseRow(2, k), 0);
        GetCellInt(3, &start);
        QueuePoseClip(CellToClipRow(1, k, pose), start, id, k, pose);
      } else if (code == kCmdExpression) {
        GetCellInt(2, &start);
        QueueExpression(CellToExpressionRow(1, k), start, id, k);
      } else if (code == kCmdPose) {
        GetCellInt(2, &start);
        QueuePose(CellToPoseRow(1, k), start, id, k);
      } else {
        GetCellInt(2, &start);
        QueueEffect(CellToEffectNumber(1), start, id, k);
      }
      return true;
    }
    case kCmdMobShow:
    case kCmdMobHide:
    case kCmdMobMove:
      if (!RequestMob(code)) {
        SetCursor(line);
        return false;
      }
      return true;
    case kCmdFadeInWhite:
    case kCmdFadeOutWhite:
    case kCmdFadeIn:
    case kCmdFadeOut: {
      if (!screen_guard()) return false;
      GetCellInt(0, &n);
      const bool out = code == kCmdFadeOutWhite || code == kCmdFadeOut;
      const float duration = static_cast<float>(n < 0 ? (out ? 30 : 0) : n);
      if (code == kCmdFadeInWhite) script_fade.FadeInWhite(duration, 1.0f);
      if (code == kCmdFadeOutWhite) script_fade.FadeOutWhite(duration, 1.0f);
      if (code == kCmdFadeIn) script_fade.FadeIn(duration, 1.0f);
      if (code == kCmdFadeOut) script_fade.FadeOut(duration, 1.0f);
      return false;
    }
    case kCmdShake: {
      GetCellInt(0, &n);
      shake_frames = NonNegative(n);
      int32_t length = 0;
      const char* cell = CellAt(1, &length);
      shake_kind = length == 2 && std::memcmp(cell, kVertical, 2) == 0     ? 0
                   : length == 2 && std::memcmp(cell, kHorizontal, 2) == 0 ? 1
                                                                           : 2;
      shake_pending = true;
      return true;
    }
    case kCmdCrossFade:
      if (!screen_guard()) return false;
      GetCellInt(0, &n);
      StartCrossFade(static_cast<float>(n < 0 ? 30 : n), 1.0f);
      portrait_restore_request = 0;
      return false;
    case kCmdBackgroundVariant: {
      if (!screen_guard()) return false;
      background_pending = true;
      background_kind = 2;
      background_row = CellToRow(0, kVariantTable, 0);
      wait_counter = 0;
      if (background_row >= 0) return false;
      background_pending = false;
      return true;
    }
    case kCmdBlockOpen:
      // Deeper than the five records the block is only counted, so that
      // its close finds the right record again.
      ++block_depth;
      if (block_depth < kAdvBlockRecords) ClearBlock(block_depth);
      return true;
    case kCmdBlockClose:
      if (block_depth < 0) return true;
      if (block_depth < kAdvBlockRecords) ClearBlock(block_depth);
      --block_depth;
      return true;
    case kCmdBlockCondition: {
      if (IsOuterBlockSkipped()) return false;
      AdvBlockRecord* block = CurrentBlock();
      if (block == nullptr) return true;
      SetBlockConditions(&block->conditions);
      block->skip = !TestBlockConditions();
      return true;
    }
    case kCmdSetFlag:
      SetFlagCommand();
      return true;
    case kCmdFlagArithmetic:
      FlagArithmetic();
      return true;
    case kCmdSpeakerNames: {
      CopyCell(0, scratch, kAdvScratchBytes);
      if (std::strcmp(scratch, "ON") == 0) name_display_request = 1;
      if (std::strcmp(scratch, "OFF") == 0) name_display_request = 0;
      return true;
    }
    case kCmdSoundEffect:
      GetCellInt(4, &n);
      SoundRequest(effects, kAdvEffectSlots, n < 0 ? 1 : n);
      return true;
    case kCmdMusic:
      SoundRequest(music, kAdvMusicSlots, 0);
      return true;
    case kCmdVoice:
      SoundRequest(voices, kAdvVoiceSlots, 0);
      return true;
    case kCmdBlankFrame:
      if (!turn_guard(true)) return false;
      GetCellInt(0, &n);
      if (n < 0) return true;
      blank_request = n;
      return false;
    case kCmdChapterCard:
      if (!turn_guard(true)) return false;
      GetCellInt(0, &n);
      if (n <= 0) return true;
      chapter = n - 1;
      chapter_pending = true;
      return false;
    case kCmdLiveOn: {
      if (!turn_guard(true)) return false;
      const int32_t row = CellToRow(0, kLiveTable, 0);
      if (row < 0) return true;
      banner_row = row;
      banner_code = kCmdLiveOn;
      banner_pending = true;
      return false;
    }
    case kCmdLiveOff:
      if (!turn_guard(true)) return false;
      banner_code = kCmdLiveOff;
      banner_pending = true;
      return false;
    case kCmdClearActionFlag:
      SetFlagValue("Action_Flag", 0);
      return true;
    case kCmdEnding:
      if (!turn_guard(true)) return false;
      SetFlagValue("Ending", 1);
      ending = true;
      return false;
    case kCmdAchievement: {
      int32_t length = 0;
      CellAt(0, &length);
      if (length > 0) GrantAchievement(CellToRow(0, kSpeakerTable, kAchievementColumn));
      return true;
    }
    case kCmdNextScene: {
      if (!turn_guard(true)) return false;
      int32_t length = 0;
      CellAt(1, &length);
      const int32_t pick = length > 0 ? GetGameRandom()->RangeInt(0, 1) : 0;
      CopyCell(pick == 1 ? 1 : 0, scene_name, kAdvSceneNameBytes);
      next_scene = true;
      return false;
    }
    case kCmdEndOfStory:
      if (!turn_guard(false)) return false;
      while (current_level >= 0) ReturnFromScript();
      return false;
    case kAdvCodeEnd:
      if (!turn_guard(true)) return false;
      ReturnFromScript();
      return current_level >= 0;
    default:  // 40, 45 and codes without a command
      return true;
  }
}

bool AdvPlayer::CellToCharacter(int32_t* character_id, int32_t* character) {
  const int32_t id = CellToCharacterRow(0);
  if (id < 0 || id >= kAdvCharacterIds) return false;
  const int32_t k = LookupCsvInt(kCharacterTable, 1, id);
  if (k < 0 || k >= kAdvCharacterIds || tables[kFirstCharacterTable + k] == nullptr) return false;
  *character_id = id;
  *character = k;
  return true;
}

// False when every request is taken: the line waits for a later run.
bool AdvPlayer::RequestPortrait(int32_t code) {
  const int32_t i = FindFreePortraitRequest();
  if (i < 0) return false;
  AdvPortraitRequest& r = portrait_requests[i];
  int32_t id = -1;
  int32_t k = -1;
  if (!CellToCharacter(&id, &k)) {
    r.Clear();
    return true;
  }
  r.character_id = id;
  r.character = k;
  int32_t n = 0;
  if (code == kCmdPortraitShow) {
    r.pose = std::max(CellToPoseRow(1, k), 0);
    r.slot = std::max(CellToSlotRow(2), 0);
    GetCellInt(3, &n);
    r.duration = NonNegative(n);
    r.placement = std::max(CellToPlacementRow(4), 0);
  } else if (code == kCmdPortraitHide) {
    GetCellInt(1, &n);
    r.duration = NonNegative(n);
    r.placement = std::max(CellToPlacementRow(2), 0);
  } else {
    r.slot = std::max(CellToSlotRow(1), 0);
    GetCellInt(2, &n);
    r.duration = NonNegative(n);
  }
  r.code = code;
  r.zero = 0;
  r.used = true;
  wait_counter = 0;
  return true;
}

bool AdvPlayer::RequestMob(int32_t code) {
  const int32_t i = FindFreeMobRequest();
  if (i < 0) return false;
  AdvMobRequest& r = mob_requests[i];
  const int32_t row = CellToMobRow(0);
  if (row < 0) {
    r.Clear();
    return true;
  }
  r.picture = LookupCsvInt(kMobTable, 1, row);
  if (code != kCmdMobHide) {
    r.slot = std::max(CellToSlotRow(1), 0);
    int32_t n = 0;
    GetCellInt(2, &n);
    r.value = NonNegative(n);
    wait_counter = 0;
  }
  r.code = code;
  r.zero = 0;
  r.used = true;
  return true;
}

void AdvPlayer::SetFlagCommand() {
  char name[kAdvScratchBytes];
  char text[kAdvScratchBytes];
  CopyCell(0, name, kAdvScratchBytes);
  CopyCell(1, text, kAdvScratchBytes);
  int32_t number = -1;
  GetCellInt(1, &number);
  const bool on = std::strcmp(text, "ON") == 0;
  const bool unlock = std::strcmp(text, "UNLOCK") == 0;
  const bool off = std::strcmp(text, "OFF") == 0;
  const bool lock = std::strcmp(text, "LOCK") == 0;
  int32_t value = number;
  if (GetFlagKindByName(name) == kFlagTwoBit) {
    // Bit 0 unlocks, bit 1 is on; on implies unlocked, off keeps the lock
    // state.
    const int32_t current = GetFlagValue(name);
    if (unlock) value = current | 1;
    if (lock) value = current & ~1;
    if (on) value = current | 3;
    if (off) value = current & ~2;
  } else if (on || unlock) {
    value = 1;
  } else if (off || lock) {
    value = 0;
  }
  SetFlagValue(name, value);
}

void AdvPlayer::FlagArithmetic() {
  char name[kAdvScratchBytes];
  char op[kAdvScratchBytes];
  char operand_name[kAdvScratchBytes];
  CopyCell(0, name, kAdvScratchBytes);
  CopyCell(1, op, kAdvScratchBytes);
  CopyCell(2, operand_name, kAdvScratchBytes);
  int32_t operand = -1;
  GetCellInt(2, &operand);
  int32_t value = 0;
  if (IsFlagDefined(name)) {
    value = GetFlagValue(name);
    if (IsFlagDefined(operand_name)) operand = GetFlagValue(operand_name);
  }
  const int kind = GetFlagKindByName(name);
  // 64-bit arithmetic cut back to 32 bits: no overflow, and no trap for the
  // smallest value divided by -1.
  const int64_t a = value;
  const int64_t b = operand;
  int64_t result = a;
  if (std::strcmp(op, "=") == 0) {
    result = b;
  } else if (kind != kFlagBit && kind != kFlagTwoBit) {
    if (std::strcmp(op, "+") == 0) result = a + b;
    if (std::strcmp(op, "-") == 0) result = a - b;
    if (std::strcmp(op, "*") == 0) result = a * b;
    if (std::strcmp(op, "/") == 0 && b != 0) result = a / b;
  }
  SetFlagValue(name, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result))));
}

void AdvPlayer::SoundRequest(AdvSoundSlot* slots, int32_t count, int32_t repeat) {
  char cue[kAdvShortNameBytes];
  CopyCell(0, cue, kAdvShortNameBytes);
  const int32_t action = GetSoundAction();
  int32_t fade = 0;
  int32_t volume = 0;
  GetCellInt(2, &fade);
  GetCellInt(3, &volume);
  AdvSoundSlot* slot = nullptr;
  for (int32_t i = 0; i < count && slot == nullptr; ++i) {
    const bool free = slots[i].name[0] == '\0';
    if (action == 0 ? free : std::strcmp(slots[i].name, cue) == 0) slot = &slots[i];
  }
  if (slot == nullptr) return;
  std::memcpy(slot->name, cue, sizeof(cue));
  slot->action = action;
  slot->volume = volume < 0 ? 100 : volume;
  slot->fade_frames = NonNegative(fade);
  slot->count = repeat;
  slot->reserved = 0.0f;
  slot->pending = true;
  if (action == 0) slot->handle = -1;
}

void AdvPlayer::ConvertColourTags(const char* in, char* out) {
  constexpr int32_t kLimit = kAdvMessageBytes - 1;
  int32_t o = 0;
  const char* p = in;
  const char* search = in;  // where the next ">" is looked for
  auto copy_rest = [&](const char* from) {
    while (*from != '\0') {
      const int32_t step = TagCharSize(from);
      if (o + step > kLimit) break;
      std::memcpy(out + o, from, static_cast<size_t>(step));
      o += step;
      from += step;
    }
  };
  while (*p != '\0') {
    const char* lt = FindTagChar(p, '<');
    // The text before the tag, or all that is left.
    const char* stop = lt != nullptr ? lt : p + std::strlen(p);
    while (p < stop) {
      const int32_t step = TagCharSize(p);
      if (o + step > kLimit) {
        out[o] = '\0';
        return;
      }
      std::memcpy(out + o, p, static_cast<size_t>(step));
      o += step;
      p += step;
    }
    if (lt == nullptr) break;
    const char* gt = FindTagChar(search, '>');
    if (gt == nullptr || gt < lt) {
      // Not a tag: the rest stays as written.
      copy_rest(lt);
      break;
    }
    const char* tag = lt + 1;
    const int32_t tag_length = static_cast<int32_t>(gt - tag);
    if (tag_length >= 1 && tag[0] == 'c') {
      char name[kColourNameBytes] = {};
      const int32_t name_length = tag_length - 1;
      int32_t row = -1;
      if (name_length < kColourNameBytes) {
        std::memcpy(name, tag + 1, static_cast<size_t>(name_length));
        row = FindColourRow(name);
      }
      if (row < 0) row = 0;
      const auto rgb = static_cast<uint32_t>(LookupCsvInt(kTextColourTable, 1, row));
      if (o + kColourTagBytes <= kLimit) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02x%02x%02x%02x", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                      rgb & 0xFF, 0xFFu);
        out[o++] = 0x07;
        out[o++] = 'c';
        std::memcpy(out + o, digits, 8);
        o += 8;
      }
    } else if (tag_length >= 2 && tag[0] == '/' && tag[1] == 'c') {
      if (o + 2 <= kLimit) {
        out[o++] = 0x07;
        out[o++] = 'r';
      }
    }
    p = gt + 1;
    search = gt + 1;
  }
  out[o] = '\0';
}

const char* AdvPlayer::GetMessageText(int32_t* length) const {
  if (length != nullptr) *length = message_length;
  return message;
}

void AdvPlayer::TickWait() {
  if (wait_counter <= 0) return;
  wait_counter -= static_cast<int32_t>(GetFrameFactor());
  if (wait_counter <= 0) wait_counter = -1;
}

void AdvPlayer::TickScriptFade() { script_fade.Update(GetFrameFactor()); }
void AdvPlayer::DrawScriptFade() { script_fade.Draw(); }
void AdvPlayer::DrawScriptCrossFade() { DrawCrossFade(); }
