// The story command interpreter: one run reads the current level's lines
// and carries out each command until one has to wait.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "adv/adv_player.h"
#include "game/progress/flag_store.h"
#include "graphics/screen/screen_fade.h"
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
  // Added to a character number to index tables: character number 5 reads tables[21].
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

// Size of the buffer for a colour name and its terminator. A name of 32 bytes or more is not
// looked up and takes row 0 of the text colours.
constexpr int32_t kColourNameBytes = 32;
constexpr int32_t kColourTagBytes = 10;  // 0x07 'c' and eight digits

// Splits a 0xRRGGBB value into three floats of 0..1 and ignores the top byte: 0xFF8000 gives 1.0,
// about 0.5 and 0.0. The cast to unsigned keeps the shifts well defined for a negative value; -1
// comes out as white.
void ColourOf(int32_t value, float* rgb) {
  const auto v = static_cast<uint32_t>(value);
  rgb[0] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
  rgb[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
  rgb[2] = static_cast<float>(v & 0xFF) / 255.0f;
}

// Bytes that begin a two-byte character. The single-byte half-width katakana, 0xA1 to 0xDF, fall
// between the two ranges and count as one character each.
bool IsTagLead(uint8_t b) { return (b >= 0x7F && b <= 0x9F) || b >= 0xE0; }

// Bytes of the character at p: a lead byte takes the byte after it unless
// that is the terminator.
int32_t TagCharSize(const char* p) { return IsTagLead(static_cast<uint8_t>(p[0])) && p[1] != '\0' ? 2 : 1; }

// Finds c by stepping over whole characters, so that the second byte of a pair is not taken for
// it. Null when the terminator comes first.
const char* FindTagChar(const char* p, char c) {
  while (*p != '\0' && *p != c) p += TagCharSize(p);
  return *p == c ? p : nullptr;
}

// Cells may yield a negative number; durations, delays and fade times are clamped here to 0 before
// they go into a request.
int32_t NonNegative(int32_t n) { return n < 0 ? 0 : n; }

}  // namespace

// The empty name is what makes a slot free: RequestSound gives a play request the first slot whose
// name is empty. The handle is left alone here, since RequestSound sets it to -1 when it hands the
// slot to a new cue.
void AdvSoundSlot::Clear() {
  name[0] = '\0';
  volume = 100;
  count = 1;
  action = -1;
  fade_frames = 0;
  reserved = 0.0f;
  pending = false;
}

// Clearing used is what gives the request back to FindFreePortraitRequest. The character number
// and the placement keep their old values, so a reader has to test used before it looks at them.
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
  // Only a negative counter lets a run start. A positive one is a timed wait that TickWait counts
  // down; 0 is a hold that TickWait leaves alone and that lasts until other code sets the counter
  // negative.
  if (wait_counter >= 0) return;
  // A message or background request stands for the run that made it.
  requests.message.pending = false;
  requests.background.pending = false;
  int32_t executed = 0;
  while (!IsScriptEnded()) {
    // The cursor from before the read. It goes to the handler as the line to return to, so it has
    // to be taken before ReadLineCode is called.
    const int32_t n = levels[current_level].cursor;
    const int32_t code = ReadLineCode(n + 1);
    if (code < 0) continue;
    // The mask has kAdvCommandCodes entries, so the range test has to come first; codes from there
    // on are not filtered. SeekScene uses the mask to run only the commands that name pictures or
    // messages.
    if (code < kAdvCommandCodes && !command_enabled[code]) continue;
    // Only lines that get past the mask count. A run that starts with masked lines still treats
    // the next enabled command as its first, which the guards below rely on. A code without a
    // handler counts too.
    const bool first = executed == 0;
    ++executed;
    if (!RunCommand(code, n, first)) return;
  }
}

// Each handler carries out one command line and answers whether the run
// goes on with the next line (true) or ends (false). A line that has to
// wait sets the cursor back before itself, so that a later run reads it
// again.
struct AdvPlayer::Commands {
  // The line as its handler sees it.
  struct Line {
    int32_t code;
    int32_t line;    // the line before it: where a waiting line sets the cursor
    bool first;      // the run's first command
    // Sampled in RunCommand before the handler starts, so a fade that the handler itself begins
    // does not show here.
    bool fade_idle;  // the script fade at rest when the run reached the line
  };
  using Handler = bool (*)(AdvPlayer& p, const Line& c);
  // One entry more than the highest code, so that the end-of-script code has a handler of its own
  // in the same table.
  static constexpr int32_t kHandlerCodes = kAdvCodeEnd + 1;
  using HandlerTable = std::array<Handler, kHandlerCodes>;

  // The line is read again by the next run.
  static bool ReadAgain(AdvPlayer& p, const Line& c) {
    // The wait counter is not touched, so the next call of RunCommands reads the line again at
    // once, this time as the run's first command.
    p.SetCursor(c.line);
    return false;
  }
  // A command that changes the picture runs first in its run with the fade
  // at rest, else waits for the frame update.
  static bool ScreenGuard(AdvPlayer& p, const Line& c) {
    // Both conditions matter. Being first means that the requests of earlier lines were made in an
    // earlier run; the resting fade means that the picture is not changed in the middle of a fade.
    // A background line that follows a zoom line in one run is therefore put back and read again
    // later.
    if (c.first && c.fade_idle) return true;
    p.SetCursor(c.line);
    // Unlike ReadAgain, this also holds the interpreter: with the counter at 0 RunCommands returns
    // at once until other code releases it.
    p.wait_counter = 0;
    return false;
  }
  // A command that ends the page runs first in its run (with the fade at
  // rest when with_fade), else in the next run.
  static bool TurnGuard(AdvPlayer& p, const Line& c, bool with_fade) {
    if (c.first && (!with_fade || c.fade_idle)) return true;
    return ReadAgain(p, c);
  }

  // The character id of cell 0 (0..20) and its number k, whose own table
  // is bound; false when either is missing.
  static bool CellToCharacter(AdvPlayer& p, int32_t* character_id, int32_t* character) {
    // Three steps have to succeed: the cell gives an id, column 1 of the character table gives the
    // number k for that id, and the table at 16 + k has to be bound. Both outputs are written only
    // after the last check, so on false the caller's -1 values stand.
    const int32_t id = p.CellToCharacterRow(0);
    if (id < 0 || id >= kAdvCharacterIds) return false;
    const int32_t k = p.LookupCsvInt(kCharacterTable, 1, id);
    if (k < 0 || k >= kAdvCharacterIds || p.tables[kFirstCharacterTable + k] == nullptr) return false;
    *character_id = id;
    *character = k;
    return true;
  }

  static bool Background(AdvPlayer& p, const Line& c) {
    if (!ScreenGuard(p, c)) return false;
    AdvBackgroundRequest& r = p.requests.background;
    // Set before the lookups and withdrawn below when the name is in neither table. The image
    // table is searched first, so a name found in both is taken as an image.
    r.pending = true;
    const int32_t image = p.CellToRow(0, kBackgroundTable, 0);
    const int32_t colour = image < 0 ? p.CellToRow(0, kColourBackgroundTable, 0) : -1;
    if (image >= 0) {
      // The kinds store different things in row: kind 0 keeps the value from column 1 of the image
      // row, kind 1 the row of the colour table itself along with the split colour, and kind 2,
      // from BackgroundVariant, the row of the variant table.
      r.kind = 0;
      r.row = p.LookupCsvInt(kBackgroundTable, 1, image);
    } else if (colour >= 0) {
      r.kind = 1;
      r.row = colour;
      ColourOf(p.LookupCsvInt(kColourBackgroundTable, 1, colour), r.colour);
    } else {
      r.pending = false;
    }
    p.wait_counter = 0;
    return false;
  }

  static bool PlaceName(AdvPlayer& p, const Line& c) {
    if (!ScreenGuard(p, c)) return false;
    AdvPlaceNameRequest& r = p.requests.place;
    // There is one place name request. While the former one has not been taken, the line is put
    // back, so that its text is not overwritten.
    if (r.pending) return ReadAgain(p, c);
    r.pending = true;
    p.CopyCell(1, r.text, kAdvSceneNameBytes);
    // A name that is not found gives icon 0.
    r.icon = std::max(p.CellToRow(2, kPlaceTable, 0), 0);
    p.wait_counter = 0;
    return false;
  }

  static bool ClosePlaceName(AdvPlayer& p, const Line& c) {
    // The run ends whether the guard passes or not. On a pass the cursor stays beyond the line;
    // otherwise TurnGuard has put it back and the request is made by the next run.
    if (TurnGuard(p, c, false)) p.requests.close_place_name = true;
    return false;
  }

  // A message has no guard: it may follow other commands in the same run, and it ends that run.
  // The request is pending only until the next run starts, because RunCommands clears the flag
  // first.
  static bool Message(AdvPlayer& p, const Line&) {
    AdvMessageRequest& r = p.requests.message;
    r.pending = true;
    // The conversion needs a separate source, as its output can be longer than its input: the four
    // bytes of "<cA>" become ten.
    char text[kAdvMessageBytes];
    p.CopyCell(2, text, kAdvMessageBytes);
    p.ConvertColourTags(text, r.text);
    r.length = static_cast<int32_t>(std::strlen(r.text));
    p.CopyCell(1, r.speaker, kAdvShortNameBytes);
    // The speaker's row supplies two targets and a row number. An unknown speaker leaves all three
    // at -1, while the name shown still comes from cell 1 as written.
    const int32_t row = p.CellToSpeakerRow(0);
    r.targets[0] = row >= 0 ? p.LookupCsvInt(kSpeakerTable, 1, row) : -1;
    r.targets[1] = row >= 0 ? p.LookupCsvInt(kSpeakerTable, 2, row) : -1;
    r.row = row >= 0 ? p.LookupCsvInt(kSpeakerTable, 3, row) : -1;
    p.CopyCell(3, r.voice, kAdvShortNameBytes);
    p.GetCellInt(4, &r.number);
    // Row 0 of the text colours is the message's base colour, the same row that ConvertColourTags
    // uses for an unknown colour name.
    ColourOf(p.LookupCsvInt(kTextColourTable, 1, 0), r.colour);
    return false;
  }

  static bool CloseTalk(AdvPlayer& p, const Line& c) {
    if (TurnGuard(p, c, false)) p.requests.close_talk = true;
    return false;
  }

  static bool CloseAll(AdvPlayer& p, const Line& c) {
    if (TurnGuard(p, c, false)) p.requests.close_all = true;
    return false;
  }

  static bool Wait(AdvPlayer& p, const Line&) {
    // The number goes straight into the counter that gates RunCommands. For 30, TickWait counts
    // down and then sets -1, which lets the next run start; a negative number does not hold the
    // next run at all.
    p.GetCellInt(0, &p.wait_counter);
    return false;
  }

  static bool Zoom(AdvPlayer& p, const Line&) {
    AdvZoomRequest& r = p.requests.zoom;
    int32_t n = 0;
    p.GetCellInt(0, &n);
    r.code = kCmdZoom;
    // The cell holds percent: 150 gives a scale of 1.5. The scale is stored before n is reused for
    // the duration. There is one zoom request, so a second zoom in the same run replaces the
    // first.
    r.scale = static_cast<float>(n) / 100.0f;
    p.GetCellInt(1, &n);
    r.frames = NonNegative(n);
    r.pending = true;
    return true;
  }

  static bool ZoomBack(AdvPlayer& p, const Line&) {
    AdvZoomRequest& r = p.requests.zoom;
    int32_t n = 0;
    p.GetCellInt(0, &n);
    // The scale is left as the last zoom set it; the code tells a reader which of the two requests
    // this is.
    r.code = kCmdZoomBack;
    r.frames = NonNegative(n);
    r.pending = true;
    return true;
  }

  // Show (9), hide (10) and move (11) into a free request; with every
  // request taken the line waits for a later run.
  static bool Portrait(AdvPlayer& p, const Line& c) {
    // The free request is looked for before any cell is read, so a line that has to wait has
    // changed nothing and can be read again in full.
    const int32_t i = p.FindFreePortraitRequest();
    if (i < 0) return ReadAgain(p, c);
    AdvPortraitRequest& r = p.portrait_requests[i];
    int32_t id = -1;
    int32_t k = -1;
    // A line whose character is unknown is passed over, and its request stays free for the next
    // portrait line.
    if (!CellToCharacter(p, &id, &k)) {
      r.Clear();
      return true;
    }
    r.character_id = id;
    r.character = k;
    int32_t n = 0;
    if (c.code == kCmdPortraitShow) {
      // Rows of unknown names are raised to 0, so a misspelt pose, slot or placement falls back to
      // the first row instead of reaching the request as -1.
      r.pose = std::max(p.CellToPoseRow(1, k), 0);
      r.slot = std::max(p.CellToSlotRow(2), 0);
      p.GetCellInt(3, &n);
      r.duration = NonNegative(n);
      r.placement = std::max(p.CellToPlacementRow(4), 0);
    } else if (c.code == kCmdPortraitHide) {
      p.GetCellInt(1, &n);
      r.duration = NonNegative(n);
      r.placement = std::max(p.CellToPlacementRow(2), 0);
    } else {
      r.slot = std::max(p.CellToSlotRow(1), 0);
      p.GetCellInt(2, &n);
      r.duration = NonNegative(n);
    }
    r.code = c.code;
    r.zero = 0;
    r.used = true;
    // The run goes on, so several portraits can be requested together, but the counter at 0 keeps
    // the next run from starting until other code releases it.
    p.wait_counter = 0;
    return true;
  }

  // The timed portrait queues: a full pose-clip or pose queue holds the
  // line; a character that is not there passes it over.
  static bool PoseClip(AdvPlayer& p, const Line& c) {
    // Checked up front because QueuePoseClip drops an entry silently when the queue is full.
    // Holding the line keeps the clip for a later run.
    if (p.CountPoseClipQueue() >= kAdvQueueEntries) return ReadAgain(p, c);
    int32_t id = -1;
    int32_t k = -1;
    if (!CellToCharacter(p, &id, &k)) return true;
    // The pose is resolved before the clip, since the clip's row is looked up for the character
    // and that pose. An unknown pose counts as pose 0; an unknown clip gives a negative row, which
    // the queue ignores.
    const int32_t pose = std::max(p.CellToPoseRow(2, k), 0);
    int32_t start = 0;
    p.GetCellInt(3, &start);
    p.QueuePoseClip(p.CellToClipRow(1, k, pose), start, id, k, pose);
    return true;
  }

  // Has no check for a full queue, unlike PoseClip and Pose: with every entry taken,
  // QueueExpression drops the request and the run goes on. PortraitEffect behaves the same way.
  static bool Expression(AdvPlayer& p, const Line&) {
    int32_t id = -1;
    int32_t k = -1;
    if (!CellToCharacter(p, &id, &k)) return true;
    int32_t start = 0;
    p.GetCellInt(2, &start);
    p.QueueExpression(p.CellToExpressionRow(1, k), start, id, k);
    return true;
  }

  static bool Pose(AdvPlayer& p, const Line& c) {
    if (p.CountPoseQueue() >= kAdvQueueEntries) return ReadAgain(p, c);
    int32_t id = -1;
    int32_t k = -1;
    if (!CellToCharacter(p, &id, &k)) return true;
    int32_t start = 0;
    p.GetCellInt(2, &start);
    p.QueuePose(p.CellToPoseRow(1, k), start, id, k);
    return true;
  }

  static bool PortraitEffect(AdvPlayer& p, const Line&) {
    int32_t id = -1;
    int32_t k = -1;
    if (!CellToCharacter(p, &id, &k)) return true;
    int32_t start = 0;
    p.GetCellInt(2, &start);
    p.QueueEffect(p.CellToEffectNumber(1), start, id, k);
    return true;
  }

  // Crowd picture show (15), hide (16) and move (17) into a free request;
  // with every request taken the line waits for a later run.
  static bool Mob(AdvPlayer& p, const Line& c) {
    const int32_t i = p.FindFreeMobRequest();
    if (i < 0) return ReadAgain(p, c);
    AdvMobRequest& r = p.mob_requests[i];
    const int32_t row = p.CellToMobRow(0);
    // An unknown picture frees the request again and does not hold the script.
    if (row < 0) {
      r.Clear();
      return true;
    }
    r.picture = p.LookupCsvInt(kMobTable, 1, row);
    // Hiding needs only the picture. It leaves the slot and the value as they were and does not
    // hold the next run, while showing and moving set the counter to 0.
    if (c.code != kCmdMobHide) {
      r.slot = std::max(p.CellToSlotRow(1), 0);
      int32_t n = 0;
      p.GetCellInt(2, &n);
      r.value = NonNegative(n);
      p.wait_counter = 0;
    }
    r.code = c.code;
    r.zero = 0;
    r.used = true;
    return true;
  }

  // Fade in and out, from and to white or black (18..21).
  static bool Fade(AdvPlayer& p, const Line& c) {
    if (!ScreenGuard(p, c)) return false;
    int32_t n = 0;
    p.GetCellInt(0, &n);
    const bool out = c.code == kCmdFadeOutWhite || c.code == kCmdFadeOut;
    // A negative cell stands for the default: 30 for a fade out, 0 for a fade in. A written 0 is
    // kept as 0 in both directions.
    const float duration = static_cast<float>(n < 0 ? (out ? 30 : 0) : n);
    if (c.code == kCmdFadeInWhite) p.script_fade.FadeInWhite(duration, 1.0f);
    if (c.code == kCmdFadeOutWhite) p.script_fade.FadeOutWhite(duration, 1.0f);
    if (c.code == kCmdFadeIn) p.script_fade.FadeIn(duration, 1.0f);
    if (c.code == kCmdFadeOut) p.script_fade.FadeOut(duration, 1.0f);
    // The run ends but the counter stays negative, so commands without a screen guard can go on
    // while the fade runs. The next command that changes the picture finds the fade busy and is
    // held by ScreenGuard.
    return false;
  }

  static bool Shake(AdvPlayer& p, const Line&) {
    AdvShakeRequest& r = p.requests.shake;
    int32_t n = 0;
    p.GetCellInt(0, &n);
    r.frames = NonNegative(n);
    int32_t length = 0;
    const char* cell = p.CellAt(1, &length);
    // The cell has to be exactly the two bytes of one word; the length is tested first, so memcmp
    // does not read past a shorter cell. Anything else, an empty cell included, is kind 2.
    r.kind = length == 2 && std::memcmp(cell, kVertical, 2) == 0     ? 0
             : length == 2 && std::memcmp(cell, kHorizontal, 2) == 0 ? 1
                                                                     : 2;
    r.pending = true;
    return true;
  }

  static bool CrossFade(AdvPlayer& p, const Line& c) {
    if (!ScreenGuard(p, c)) return false;
    int32_t n = 0;
    p.GetCellInt(0, &n);
    // A negative cell gives the default of 30, as for a fade out; 0 is kept.
    StartCrossFade(static_cast<float>(n < 0 ? 30 : n), 1.0f);
    p.requests.portrait_restore = 0;
    return false;
  }

  static bool BackgroundVariant(AdvPlayer& p, const Line& c) {
    if (!ScreenGuard(p, c)) return false;
    AdvBackgroundRequest& r = p.requests.background;
    r.pending = true;
    r.kind = 2;
    r.row = p.CellToRow(0, kVariantTable, 0);
    p.wait_counter = 0;
    if (r.row >= 0) return false;
    // Without a row there is nothing to draw, so the request is withdrawn and the run goes on with
    // the next line.
    r.pending = false;
    return true;
  }

  // Deeper than the five records a block is only counted, so that its
  // close finds the right record again.
  static bool BlockOpen(AdvPlayer& p, const Line&) {
    // The depth starts at -1, so the first block uses record 0. The record is cleared on opening,
    // so a block is shown until its condition says otherwise.
    ++p.block_depth;
    if (p.block_depth < kAdvBlockRecords) p.ClearBlock(p.block_depth);
    return true;
  }

  static bool BlockClose(AdvPlayer& p, const Line&) {
    // A close without an open block is ignored; otherwise the depth would fall below -1 and the
    // next open would not reach record 0.
    if (p.block_depth < 0) return true;
    if (p.block_depth < kAdvBlockRecords) p.ClearBlock(p.block_depth);
    --p.block_depth;
    return true;
  }

  static bool BlockCondition(AdvPlayer& p, const Line&) {
    // Inside a skipped outer block the record is left as it is and the run ends here.
    if (p.IsOuterBlockSkipped()) return false;
    AdvBlockRecord* block = p.CurrentBlock();
    if (block == nullptr) return true;
    p.SetBlockConditions(&block->conditions);
    // The order matters: an empty first condition is answered from the block's present skip flag,
    // so the flag may be replaced only after the test. With skip false, an empty condition line
    // tests false and sets skip to true, which makes it work as an "else".
    block->skip = !p.TestBlockConditions();
    return true;
  }

  static bool SetFlag(AdvPlayer& p, const Line&) {
    char name[kAdvScratchBytes];
    char text[kAdvScratchBytes];
    p.CopyCell(0, name, kAdvScratchBytes);
    p.CopyCell(1, text, kAdvScratchBytes);
    // Cell 1 is read both as text and as a number. The number counts only when the text is none of
    // the four words.
    int32_t number = -1;
    p.GetCellInt(1, &number);
    const bool on = std::strcmp(text, "ON") == 0;
    const bool unlock = std::strcmp(text, "UNLOCK") == 0;
    const bool off = std::strcmp(text, "OFF") == 0;
    const bool lock = std::strcmp(text, "LOCK") == 0;
    int32_t value = number;
    if (GetFlagKindByName(name) == kFlagTwoBit) {
      // Bit 0 unlocks, bit 1 is on; on implies unlocked, off keeps the
      // lock state.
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
    return true;
  }

  static bool FlagArithmetic(AdvPlayer& p, const Line&) {
    char name[kAdvScratchBytes];
    char op[kAdvScratchBytes];
    char operand_name[kAdvScratchBytes];
    p.CopyCell(0, name, kAdvScratchBytes);
    p.CopyCell(1, op, kAdvScratchBytes);
    p.CopyCell(2, operand_name, kAdvScratchBytes);
    int32_t operand = -1;
    p.GetCellInt(2, &operand);
    int32_t value = 0;
    // The operand is the number in cell 2 unless that cell names a defined flag, whose value then
    // replaces it. The name is looked up only when the target flag is defined too; otherwise the
    // sum starts from 0 and the plain number.
    if (IsFlagDefined(name)) {
      value = GetFlagValue(name);
      if (IsFlagDefined(operand_name)) operand = GetFlagValue(operand_name);
    }
    const int kind = GetFlagKindByName(name);
    // 64-bit arithmetic cut back to 32 bits: no overflow, and no trap for
    // the smallest value divided by -1.
    const int64_t a = value;
    const int64_t b = operand;
    int64_t result = a;
    if (std::strcmp(op, "=") == 0) {
      // Assignment works for every kind of flag. The four operators are left out for bit and
      // two-bit flags, which then get their old value written back.
      result = b;
    } else if (kind != kFlagBit && kind != kFlagTwoBit) {
      if (std::strcmp(op, "+") == 0) result = a + b;
      if (std::strcmp(op, "-") == 0) result = a - b;
      if (std::strcmp(op, "*") == 0) result = a * b;
      // A division by zero leaves the value unchanged. Others round toward zero, so -7 / 2 gives
      // -3.
      if (std::strcmp(op, "/") == 0 && b != 0) result = a / b;
    }
    // The cast through unsigned types wraps around: 2147483647 + 1 is stored as -2147483648.
    SetFlagValue(name, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result))));
    return true;
  }

  static bool SpeakerNames(AdvPlayer& p, const Line&) {
    p.CopyCell(0, p.scratch, kAdvScratchBytes);
    // Any other text leaves the setting as it was.
    if (std::strcmp(p.scratch, "ON") == 0) p.requests.name_display = 1;
    if (std::strcmp(p.scratch, "OFF") == 0) p.requests.name_display = 0;
    return true;
  }

  // A play request takes the first free slot, a stop or volume request
  // the slot of the same cue; nothing when there is none.
  static void RequestSound(AdvPlayer& p, AdvSoundSlot* slots, int32_t count, int32_t repeat) {
    char cue[kAdvShortNameBytes];
    p.CopyCell(0, cue, kAdvShortNameBytes);
    const int32_t action = p.GetSoundAction();
    int32_t fade = 0;
    int32_t volume = 0;
    p.GetCellInt(2, &fade);
    p.GetCellInt(3, &volume);
    AdvSoundSlot* slot = nullptr;
    // The search stops at the first match. The same cue played twice holds two slots, and a later
    // stop or volume request goes to the one with the lower index.
    for (int32_t i = 0; i < count && slot == nullptr; ++i) {
      const bool free = slots[i].name[0] == '\0';
      if (action == 0 ? free : std::strcmp(slots[i].name, cue) == 0) slot = &slots[i];
    }
    if (slot == nullptr) return;
    std::memcpy(slot->name, cue, sizeof(cue));
    slot->action = action;
    // A negative volume means that none was given and becomes 100; 0 is kept as silence.
    slot->volume = volume < 0 ? 100 : volume;
    slot->fade_frames = NonNegative(fade);
    slot->count = repeat;
    slot->reserved = 0.0f;
    slot->pending = true;
    // Only a new play drops the handle. A stop or volume request keeps it, as it belongs to the
    // sound that was started from this slot.
    if (action == 0) slot->handle = -1;
  }

  static bool SoundEffect(AdvPlayer& p, const Line&) {
    int32_t n = 0;
    p.GetCellInt(4, &n);
    // Effects take their repeat count from cell 4, with 1 for a negative number. Music and voices
    // pass 0 and do not read that cell.
    RequestSound(p, p.effects, kAdvEffectSlots, n < 0 ? 1 : n);
    return true;
  }

  static bool Music(AdvPlayer& p, const Line&) {
    RequestSound(p, p.music, kAdvMusicSlots, 0);
    return true;
  }

  static bool Voice(AdvPlayer& p, const Line&) {
    RequestSound(p, p.voices, kAdvVoiceSlots, 0);
    return true;
  }

  static bool BlankFrame(AdvPlayer& p, const Line& c) {
    if (!TurnGuard(p, c, true)) return false;
    int32_t n = 0;
    p.GetCellInt(0, &n);
    // A negative number passes the line over and the run goes on; 0 is still a request and ends
    // the run.
    if (n < 0) return true;
    p.requests.blank_frame = n;
    return false;
  }

  static bool ChapterCard(AdvPlayer& p, const Line& c) {
    if (!TurnGuard(p, c, true)) return false;
    int32_t n = 0;
    p.GetCellInt(0, &n);
    if (n <= 0) return true;
    // Scripts count chapters from 1 and the request from 0, so 3 becomes index 2. Zero and
    // negative numbers have been passed over above.
    p.requests.chapter.index = n - 1;
    p.requests.chapter.pending = true;
    return false;
  }

  static bool LiveOn(AdvPlayer& p, const Line& c) {
    if (!TurnGuard(p, c, true)) return false;
    const int32_t row = p.CellToRow(0, kLiveTable, 0);
    if (row < 0) return true;
    AdvBannerRequest& r = p.requests.banner;
    r.row = row;
    r.code = kCmdLiveOn;
    r.pending = true;
    return false;
  }

  static bool LiveOff(AdvPlayer& p, const Line& c) {
    if (!TurnGuard(p, c, true)) return false;
    // Only the code tells off from on. The row keeps what the last LiveOn wrote.
    p.requests.banner.code = kCmdLiveOff;
    p.requests.banner.pending = true;
    return false;
  }

  static bool ClearActionFlag(AdvPlayer&, const Line&) {
    SetFlagValue("Action_Flag", 0);
    return true;
  }

  static bool Ending(AdvPlayer& p, const Line& c) {
    if (!TurnGuard(p, c, true)) return false;
    SetFlagValue("Ending", 1);
    p.requests.ending = true;
    return false;
  }

  static bool Achievement(AdvPlayer& p, const Line&) {
    int32_t length = 0;
    p.CellAt(0, &length);
    // An empty cell grants nothing, so the name lookup is not made for it.
    if (length > 0) GrantAchievement(p.CellToRow(0, kSpeakerTable, kAchievementColumn));
    return true;
  }

  // With a second name, one of the two by the game's random generator.
  static bool NextScene(AdvPlayer& p, const Line& c) {
    // The guard comes before the random draw, so a line that has to be read again does not draw
    // twice.
    if (!TurnGuard(p, c, true)) return false;
    int32_t length = 0;
    p.CellAt(1, &length);
    // The generator is used only when there is a second name; a scene with one follower leaves the
    // random sequence untouched.
    const int32_t pick = length > 0 ? GetGameRandom()->RangeInt(0, 1) : 0;
    p.CopyCell(pick == 1 ? 1 : 0, p.scene_name, kAdvSceneNameBytes);
    p.requests.next_scene = true;
    return false;
  }

  // Unwinds every level, not just the current one. ReturnFromScript lowers the level by one on
  // each call and releases that level's slot, so the loop ends at -1, where IsScriptEnded holds
  // and further runs do nothing.
  static bool EndOfStory(AdvPlayer& p, const Line& c) {
    if (!TurnGuard(p, c, false)) return false;
    while (p.current_level >= 0) p.ReturnFromScript();
    return false;
  }

  // Past the last line: back to the calling level, whose run goes on.
  static bool ScriptEnd(AdvPlayer& p, const Line& c) {
    if (!TurnGuard(p, c, true)) return false;
    p.ReturnFromScript();
    // After the outermost level the run ends; with a calling level left, RunCommands carries on
    // from that level's own cursor within the same run, though its commands no longer count as
    // first.
    return p.current_level >= 0;
  }

  // Codes without a handler (40, 45 and those without a command) pass.
  static constexpr HandlerTable Table() {
    // Value-initialised, so every code that is not assigned below stays null, which RunCommand
    // passes over. Commands that share a handler tell themselves apart by the line's code.
    HandlerTable t{};
    t[kCmdBackground] = &Background;
    t[kCmdPlaceName] = &PlaceName;
    t[kCmdClosePlaceName] = &ClosePlaceName;
    t[kCmdMessage] = &Message;
    t[kCmdCloseTalk] = &CloseTalk;
    t[kCmdCloseAll] = &CloseAll;
    t[kCmdWait] = &Wait;
    t[kCmdZoom] = &Zoom;
    t[kCmdZoomBack] = &ZoomBack;
    t[kCmdPortraitShow] = t[kCmdPortraitHide] = t[kCmdPortraitMove] = &Portrait;
    t[kCmdPoseClip] = &PoseClip;
    t[kCmdExpression] = &Expression;
    t[kCmdPose] = &Pose;
    t[kCmdMobShow] = t[kCmdMobHide] = t[kCmdMobMove] = &Mob;
    t[kCmdFadeInWhite] = t[kCmdFadeOutWhite] = t[kCmdFadeIn] = t[kCmdFadeOut] = &Fade;
    t[kCmdShake] = &Shake;
    t[kCmdCrossFade] = &CrossFade;
    t[kCmdBackgroundVariant] = &BackgroundVariant;
    t[kCmdBlockOpen] = &BlockOpen;
    t[kCmdBlockClose] = &BlockClose;
    t[kCmdBlockCondition] = &BlockCondition;
    t[kCmdSetFlag] = &SetFlag;
    t[kCmdFlagArithmetic] = &FlagArithmetic;
    t[kCmdPortraitEffect] = &PortraitEffect;
    t[kCmdSpeakerNames] = &SpeakerNames;
    t[kCmdSoundEffect] = &SoundEffect;
    t[kCmdMusic] = &Music;
    t[kCmdVoice] = &Voice;
    t[kCmdBlankFrame] = &BlankFrame;
    t[kCmdChapterCard] = &ChapterCard;
    t[kCmdLiveOn] = &LiveOn;
    t[kCmdLiveOff] = &LiveOff;
    t[kCmdClearActionFlag] = &ClearActionFlag;
    t[kCmdEnding] = &Ending;
    t[kCmdAchievement] = &Achievement;
    t[kCmdNextScene] = &NextScene;
    t[kCmdEndOfStory] = &EndOfStory;
    t[kAdvCodeEnd] = &ScriptEnd;
    return t;
  }
};

bool AdvPlayer::RunCommand(int32_t code, int32_t line, bool first) {
  // Built at compile time, so the table needs no set-up before the first command.
  static constexpr Commands::HandlerTable kHandlers = Commands::Table();
  const Commands::Handler handler =
      code >= 0 && code < Commands::kHandlerCodes ? kHandlers[static_cast<size_t>(code)] : nullptr;
  if (handler == nullptr) return true;
  return handler(*this, Commands::Line{code, line, first, script_fade.IsIdle()});
}

// Turns colour tags into control codes: "<cNAME>" becomes 0x07, 'c' and eight hex digits, "</c>"
// becomes 0x07 and 'r'. Other complete tags are dropped, and a "<" without its ">" stays in the
// text. The output needs room for kAdvMessageBytes and must not overlap the input.
void AdvPlayer::ConvertColourTags(const char* in, char* out) {
  // One byte is kept back for the terminator. Every write checks against this limit first, so o
  // can reach it but not pass it.
  constexpr int32_t kLimit = kAdvMessageBytes - 1;
  int32_t o = 0;
  const char* p = in;
  const char* search = in;  // where the next ">" is looked for
  auto copy_rest = [&](const char* from) {
    while (*from != '\0') {
      const int32_t step = TagCharSize(from);
      // Stops before a character that would not fit whole, so a two-byte character is not cut in
      // half at the end of the buffer.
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
    // Searched from the end of the last tag and not from the "<", so a lone ">" in the text
    // counts. In "a>b<cX>" it is found at 1, before the "<" at 3, and everything from the "<" on
    // is copied as written.
    const char* gt = FindTagChar(search, '>');
    if (gt == nullptr || gt < lt) {
      // Not a tag: the rest stays as written.
      copy_rest(lt);
      break;
    }
    const char* tag = lt + 1;
    const int32_t tag_length = static_cast<int32_t>(gt - tag);
    if (tag_length >= 1 && tag[0] == 'c') {
      // Filled with zeros, so a copied name of up to 31 bytes is terminated.
      char name[kColourNameBytes] = {};
      const int32_t name_length = tag_length - 1;
      int32_t row = -1;
      if (name_length < kColourNameBytes) {
        std::memcpy(name, tag + 1, static_cast<size_t>(name_length));
        row = FindColourRow(name);
      }
      // An unknown or overlong name still makes a colour code, with the colour of row 0.
      if (row < 0) row = 0;
      const auto rgb = static_cast<uint32_t>(LookupCsvInt(kTextColourTable, 1, row));
      // A code that does not fit is left out whole; half of one would be shown as text. The loop
      // goes on, as shorter pieces may still fit.
      if (o + kColourTagBytes <= kLimit) {
        char digits[16];
        // The alpha is fixed at ff, so a table value of 0xFF8000 is written as "ff8000ff". Only
        // the eight digits are copied below, without the terminator that snprintf adds.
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
  if (length != nullptr) *length = requests.message.length;
  return requests.message.text;
}

void AdvPlayer::TickWait() {
  if (wait_counter <= 0) return;
  // Takes off the whole part of the frame factor, so a factor of 2 counts two frames. A wait of 3
  // then goes to 1 and next below 0.
  wait_counter -= static_cast<int32_t>(GetFrameFactor());
  // Ends at -1 and not at 0, because 0 would hold RunCommands and would not be counted any further
  // here.
  if (wait_counter <= 0) wait_counter = -1;
}

void AdvPlayer::TickScriptFade() { script_fade.Update(GetFrameFactor()); }
void AdvPlayer::DrawScriptFade() { script_fade.Draw(); }
void AdvPlayer::DrawScriptCrossFade() { DrawCrossFade(); }
