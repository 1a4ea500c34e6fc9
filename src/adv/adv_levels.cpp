// The interpreter's bookkeeping: script levels, the scene start with its
// seek pass, conditional blocks, the request tables and timed queues and
// the seek tables.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "adv/adv_player.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"

namespace {

// Codes the seek pass runs: those that name the pictures a scene shows.
constexpr int32_t kSeekCodes[] = {0, 3, 9, 12, 14, 15};
constexpr char kScriptSuffix[] = ".TXT";
constexpr int32_t kSuffixBytes = 4;
constexpr int32_t kScriptNameBytes = 64;

template <class Entry, size_t N>
int32_t CountUsedEntries(const Entry (&entries)[N]) {
  int32_t n = 0;
  for (const Entry& e : entries) n += e.used ? 1 : 0;
  return n;
}

// Only the flag is cleared and the other fields keep old values, so readers have to test used
// first.
template <class Entry, size_t N>
void ClearUsed(Entry (&entries)[N]) {
  for (Entry& e : entries) e.used = false;
}

// After an insertion into a queue in order, the new entry ends after
// every entry of an equal or smaller start delay.
template <class Entry, size_t N>
void SortQueue(Entry (&q)[N]) {
  // Relies on the used entries standing at the front without gaps. Trace for delays 5, 10 and a
  // new 3: the pass at 0 swaps 3 with 5 and gives 3, 10, 5; the pass at 1 swaps 5 with 10 and
  // gives 3, 5, 10.
  for (size_t i = 0; i + 1 < N && q[i].used; ++i) {
    const int32_t d = q[i].start;
    size_t last = i;
    for (size_t k = i + 1; k < N && q[k].used; ++k) {
      if (q[k].start < d) {
        std::swap(q[k], q[last]);
        last = k;
      }
    }
  }
}

// The first free entry. In the timed queues it lies right behind the used ones, since DropEntries
// closes the gap at the front, so an insertion keeps them together.
template <class Entry, size_t N>
Entry* FreeEntry(Entry (&q)[N]) {
  for (Entry& e : q)
    if (!e.used) return &e;
  return nullptr;
}

// Index of the last entry whose delay has run out at time t, or -1. With delays 0, 10, 10, 30 and
// t = 15 it is 2, as the later of two equal delays wins. A negative t sets no limit and gives the
// last used entry.
template <class Entry, size_t N>
int32_t FindDue(const Entry (&q)[N], int32_t t) {
  int32_t best = -1;
  for (size_t i = 0; i < N && q[i].used; ++i) {
    if (t >= 0 && q[i].start > t) continue;
    if (best < 0 || q[i].start >= q[best].start) best = static_cast<int32_t>(i);
  }
  return best;
}

// Drops the entries 0 to n inclusive, which matches the index that FindDue returns; its -1 drops
// nothing. For n = 2 the fourth entry moves to the front, and the places freed at the end are
// reset.
template <class Entry, size_t N>
void DropEntries(Entry (&q)[N], int32_t n) {
  if (n < 0) return;
  const size_t gone = std::min(static_cast<size_t>(n) + 1, N);
  for (size_t i = 0; i + gone < N; ++i) q[i] = q[i + gone];
  for (size_t i = N - gone; i < N; ++i) q[i] = Entry{};
}

template <class Slot, size_t N>
int32_t CountPending(const Slot (&slots)[N]) {
  int32_t n = 0;
  for (const Slot& s : slots) n += s.pending ? 1 : 0;
  return n;
}

}  // namespace

// --- script levels ---

void AdvPlayer::ParseScript(const char* text, int32_t length) {
  if (current_level < 0 || current_level >= kAdvScriptLevels) return;
  AdvScriptLevel& level = levels[current_level];
  // The level's former script lets its slot go, else every scene start
  // would hold one of the ten.
  if (level.slot >= 0) script.ReleaseLevel(level.slot);
  // Reached only with the old slot released, so that slot is available to this parse. The first
  // three bound tables have to be set before a script is parsed.
  level.slot = script.Parse(text, length, tables[0], tables[1], tables[2]);
}

// An index outside the list changes nothing. Otherwise the script gets the next deeper level; at
// the deepest one the level stays the same, and the new script replaces the one running there.
void AdvPlayer::CallScript(int32_t i) {
  if (i < 0 || i >= GetScriptCount()) return;
  current_level = std::min(current_level + 1, kAdvScriptLevels - 1);
  // -1 stands for before the first line, because a run reads the line after the cursor.
  levels[current_level].cursor = -1;
  const uint32_t size = script_list->sizes != nullptr ? script_list->sizes[i] : 0;
  // A list without data or sizes, or a size beyond the int32 range, is passed on as null or as
  // length 0 instead of a negative length.
  ParseScript(script_list->data != nullptr ? script_list->data[i] : nullptr,
              size > INT32_MAX ? 0 : static_cast<int32_t>(size));
}

void AdvPlayer::CallScriptByName(const char* name) {
  if (name == nullptr) return;
  // The flag with the script's name is set before the search, so it is set even when no such
  // script is in the list.
  SetFlagValue(name, 1);
  CallScript(FindScript(name));
}

void AdvPlayer::ReturnFromScript() {
  if (current_level < 0) return;
  if (current_level < kAdvScriptLevels) {
    // The slot is released and then marked -1, so that a later ParseScript on this level does not
    // release it a second time. After the outermost level current_level is -1, which IsScriptEnded
    // treats as ended.
    script.ReleaseLevel(levels[current_level].slot);
    levels[current_level].slot = -1;
  }
  --current_level;
}

// No current level counts as ended. Otherwise the cursor has to reach the command count: a fresh
// cursor of -1 is below even a count of 0, so a run still starts on an empty script.
bool AdvPlayer::IsScriptEnded() const {
  if (current_level < 0 || current_level >= kAdvScriptLevels) return true;
  const AdvScriptLevel& level = levels[current_level];
  return level.cursor >= script.GetCommandCount(level.slot);
}

void AdvPlayer::SetCursor(int32_t n) {
  if (current_level >= 0 && current_level < kAdvScriptLevels) levels[current_level].cursor = n;
}

int32_t AdvPlayer::FindScript(const char* name) const {
  if (name == nullptr || GetScriptCount() == 0 || script_list->names == nullptr) return -1;
  const size_t length = std::strlen(name);
  // The name, the four bytes of the suffix and the terminator have to fit in 64 bytes, which
  // leaves 59 for the name. A longer one is reported as not found.
  if (length + kSuffixBytes > kScriptNameBytes - 1) return -1;
  char file[kScriptNameBytes];
  std::memcpy(file, name, length);
  // sizeof counts the terminator, so this copy also ends the string. The comparison below is
  // exact, upper and lower case included.
  std::memcpy(file + length, kScriptSuffix, sizeof kScriptSuffix);
  for (int32_t i = 0; i < script_list->count; ++i) {
    const char* entry = script_list->names[i];
    if (entry != nullptr && std::strcmp(entry, file) == 0) return i;
  }
  return -1;
}

void AdvPlayer::GetScriptBaseName(int32_t i, char* out, int32_t size) const {
  if (out == nullptr || size < 1) return;
  std::memset(out, 0, static_cast<size_t>(size));
  if (i < 0 || i >= GetScriptCount() || script_list->names == nullptr || script_list->names[i] == nullptr)
    return;
  const char* entry = script_list->names[i];
  const int32_t n = CopyScriptText(out, size, entry, static_cast<int32_t>(std::strlen(entry)));
  // Cuts the last four bytes without looking at them: "A01.TXT" becomes "A01". An entry of four
  // bytes or fewer gives an empty name.
  out[std::max(n - kSuffixBytes, 0)] = '\0';
}

void AdvPlayer::SetScriptList(const AdvScriptList* list, int32_t kind) {
  // Only the pointer is kept, so the list has to stay alive as long as scripts are looked up or
  // called.
  script_list = list;
  script_kind = kind;
}

int32_t AdvPlayer::GetScriptCount() const {
  return script_list != nullptr ? std::max(script_list->count, 0) : 0;
}

void AdvPlayer::JumpToScene(const char* name, bool mark, bool hold) {
  (void)hold;
  if (name == nullptr) return;
  if (mark) SetFlagValue(name, 1);
  // The mark also decides whether reading is tracked in the new scene.
  read_tracking = mark;
  SeekScene(FindScript(name));
  // Copied even when the script was not found, in which case SeekScene changed nothing and only
  // the name is new.
  CopyScriptText(scene_name, kAdvSceneNameBytes, name, static_cast<int32_t>(std::strlen(name)));
}

// Starts scene n on the current level, but first runs the script once with most commands masked to
// collect the portraits, crowd pictures and backgrounds it names in the seek tables. Cursor, level
// and mask are then put back, so play begins at the first line. An index outside the list changes
// nothing.
void AdvPlayer::SeekScene(int32_t n) {
  if (n < 0 || n >= GetScriptCount()) return;
  // 1.
  if (current_level < 0) current_level = 0;
  // Also sets the level's cursor to -1, which is the position saved below and restored after the
  // pass.
  ResetBlocks(current_level);
  // 2.
  const uint32_t size = script_list->sizes != nullptr ? script_list->sizes[n] : 0;
  ParseScript(script_list->data != nullptr ? script_list->data[n] : nullptr,
              size > INT32_MAX ? 0 : static_cast<int32_t>(size));
  // 3.
  const int32_t level = current_level;
  const int32_t cursor = levels[level].cursor;
  ClearPortraitSeekTable();
  ClearMobSeekTable();
  ClearBackgroundSeekTable();
  requests.message.pending = false;
  last_message_number = -1;
  bool saved_mask[kAdvCommandCodes];
  // The caller's mask is saved and not assumed to be all true, so commands that were off before
  // the pass are off again after it.
  std::copy(std::begin(command_enabled), std::end(command_enabled), saved_mask);
  std::fill(std::begin(command_enabled), std::end(command_enabled), false);
  for (int32_t code : kSeekCodes) command_enabled[code] = true;
  // 4. Each run reads at least one line while the fade rests; one that
  // reads none (a fade still running) would never end the pass.
  while (!IsScriptEnded()) {
    const int32_t before = levels[current_level].cursor;
    RunCommands();
    // The requests are read after every run, before they are emptied below. Hide and move are
    // masked, so a used request comes from a portrait show and carries a pose.
    for (const AdvPortraitRequest& r : portrait_requests)
      if (r.used) RememberSeekState(r.character_id, r.character, r.pose);
    for (const AdvPoseClipRequest& r : pose_clip_queue)
      if (r.used) RememberSeekState(r.character_id, r.character, r.pose);
    for (const AdvTimedRequest& r : pose_queue)
      if (r.used) RememberSeekState(r.character_id, r.character, r.value);
    for (const AdvMobRequest& r : mob_requests)
      if (r.used) RememberSeekMob(r.picture);
    // Kind 0 is an image. A plain colour has no picture to remember.
    if (requests.background.pending && requests.background.kind == 0)
      RememberSeekBackground(requests.background.row);
    // Overwritten by each message, so at the end it holds the number of the scene's last one.
    if (requests.message.pending) last_message_number = requests.message.number;
    // Emptied after each run, so that a long scene does not fill the requests or queues; a line
    // that found them full would be put back.
    ClearPortraitRequests();
    ClearMobRequests();
    ClearPoseClipQueue();
    ClearPoseQueue();
    requests.background.pending = false;
    requests.message.pending = false;
    // Showing a portrait or a crowd picture and setting a background leave the counter at 0, and
    // no frame update runs in here to release it. Without this line the next run would return at
    // once.
    wait_counter = -1;
    // No progress on the same level means that the next run would stop at the same line, so the
    // pass gives up with what it has found.
    if (current_level == level && levels[level].cursor == before) break;
  }
  // 5.
  std::copy(std::begin(saved_mask), std::end(saved_mask), command_enabled);
  current_level = level;
  levels[level].cursor = cursor;
  // 6.
  GetScriptBaseName(n, scene_name, kAdvSceneNameBytes);
  script_index = n;
  read_row = FindEventIndex(scene_name);
}

void AdvPlayer::InitScriptBuffer(void* block) { script.Alloc(CScript::kSlots, CScript::kSlotBytes, block); }

// --- request tables and timed queues ---

int32_t AdvPlayer::FindFreePortraitRequest() const {
  for (int32_t i = 0; i < kAdvQueueEntries; ++i)
    if (!portrait_requests[i].used) return i;
  return -1;
}

int32_t AdvPlayer::FindFreeMobRequest() const {
  for (int32_t i = 0; i < kAdvQueueEntries; ++i)
    if (!mob_requests[i].used) return i;
  return -1;
}

void AdvPlayer::QueuePoseClip(int32_t clip, int32_t start, int32_t character_id, int32_t character,
                              int32_t pose) {
  // A negative clip is an unknown name and is ignored. With the queue full the entry is dropped
  // without notice, so callers that must not lose it check the count first.
  if (clip < 0) return;
  AdvPoseClipRequest* e = FreeEntry(pose_clip_queue);
  if (e == nullptr) return;
  *e = {character_id, character, clip, pose, std::max(start, 0), true};
  SortPortraitQueue();
}

// As for the pose clips, an unknown expression or a full queue leaves the queue unchanged. A
// negative delay becomes 0, which is due at once.
void AdvPlayer::QueueExpression(int32_t expression, int32_t start, int32_t character_id, int32_t character) {
  if (expression < 0) return;
  AdvTimedRequest* e = FreeEntry(expression_queue);
  if (e == nullptr) return;
  *e = {character_id, character, expression, std::max(start, 0), true};
  SortExpressionQueue();
}

void AdvPlayer::QueuePose(int32_t pose, int32_t start, int32_t character_id, int32_t character) {
  if (pose < 0) return;
  AdvTimedRequest* e = FreeEntry(pose_queue);
  if (e == nullptr) return;
  *e = {character_id, character, pose, std::max(start, 0), true};
  SortPoseQueue();
}

void AdvPlayer::QueueEffect(int32_t effect, int32_t start, int32_t character_id, int32_t character) {
  if (effect < 0) return;
  AdvTimedRequest* e = FreeEntry(effect_queue);
  if (e == nullptr) return;
  *e = {character_id, character, effect, std::max(start, 0), true};
  SortEffectQueue();
}

void AdvPlayer::SortPortraitQueue() { SortQueue(pose_clip_queue); }
void AdvPlayer::SortExpressionQueue() { SortQueue(expression_queue); }
void AdvPlayer::SortPoseQueue() { SortQueue(pose_queue); }
void AdvPlayer::SortEffectQueue() { SortQueue(effect_queue); }

// The four lookups return the index of the last due entry, which can be passed as it is to the
// matching Drop call, -1 included.
int32_t AdvPlayer::FindDuePoseClips(int32_t t) const { return FindDue(pose_clip_queue, t); }
int32_t AdvPlayer::FindDueExpressions(int32_t t) const { return FindDue(expression_queue, t); }
int32_t AdvPlayer::FindDuePoses(int32_t t) const { return FindDue(pose_queue, t); }
int32_t AdvPlayer::FindDueEffects(int32_t t) const { return FindDue(effect_queue, t); }

void AdvPlayer::DropPoseClips(int32_t n) { DropEntries(pose_clip_queue, n); }
void AdvPlayer::DropExpressions(int32_t n) { DropEntries(expression_queue, n); }
void AdvPlayer::DropPoses(int32_t n) { DropEntries(pose_queue, n); }
void AdvPlayer::DropEffects(int32_t n) { DropEntries(effect_queue, n); }

int32_t AdvPlayer::CountPortraitRequests() const { return CountUsedEntries(portrait_requests); }
int32_t AdvPlayer::CountMobRequests() const { return CountUsedEntries(mob_requests); }
int32_t AdvPlayer::CountPoseClipQueue() const { return CountUsedEntries(pose_clip_queue); }
int32_t AdvPlayer::CountExpressionQueue() const { return CountUsedEntries(expression_queue); }
int32_t AdvPlayer::CountPoseQueue() const { return CountUsedEntries(pose_queue); }
int32_t AdvPlayer::CountEffectQueue() const { return CountUsedEntries(effect_queue); }
int32_t AdvPlayer::CountSeekPortraits() const { return CountUsedEntries(portrait_seeks); }
int32_t AdvPlayer::CountSeekMobs() const { return CountUsedEntries(mob_seeks); }
int32_t AdvPlayer::CountSeekBackgrounds() const { return CountUsedEntries(background_seeks); }
int32_t AdvPlayer::CountPendingMusic() const { return CountPending(music); }
int32_t AdvPlayer::CountPendingSe() const { return CountPending(effects); }
int32_t AdvPlayer::CountPendingVoices() const { return CountPending(voices); }

void AdvPlayer::ClearPortraitRequests() {
  for (AdvPortraitRequest& r : portrait_requests) r.Clear();
}
void AdvPlayer::ClearMobRequests() {
  for (AdvMobRequest& r : mob_requests) r.Clear();
}
void AdvPlayer::ClearPoseClipQueue() { ClearUsed(pose_clip_queue); }
void AdvPlayer::ClearExpressionQueue() { ClearUsed(expression_queue); }
void AdvPlayer::ClearPoseQueue() { ClearUsed(pose_queue); }
void AdvPlayer::ClearEffectQueue() { ClearUsed(effect_queue); }
void AdvPlayer::ClearPortraitSeekTable() { ClearUsed(portrait_seeks); }
void AdvPlayer::ClearMobSeekTable() { ClearUsed(mob_seeks); }
void AdvPlayer::ClearBackgroundSeekTable() { ClearUsed(background_seeks); }

// One entry per pair of id and pose, so a portrait shown many times takes one place. The first
// free entry is filled and stores its own index; with the table full the state is left out.
void AdvPlayer::RememberSeekState(int32_t character_id, int32_t character, int32_t pose) {
  for (const AdvPortraitSeek& s : portrait_seeks)
    if (s.used && s.character_id == character_id && s.pose == pose) return;
  for (int32_t i = 0; i < kAdvPortraitSeeks; ++i) {
    if (portrait_seeks[i].used) continue;
    portrait_seeks[i] = {i, character_id, character, pose, true};
    return;
  }
}

void AdvPlayer::RememberSeekMob(int32_t picture) {
  for (const AdvMobSeek& s : mob_seeks)
    if (s.used && s.picture == picture) return;
  for (int32_t i = 0; i < kAdvMobSeeks; ++i) {
    if (mob_seeks[i].used) continue;
    mob_seeks[i] = {i, picture, true};
    return;
  }
}

void AdvPlayer::RememberSeekBackground(int32_t background) {
  // A background without a valid picture number takes no entry.
  if (background < 0) return;
  for (const AdvBackgroundSeek& s : background_seeks)
    if (s.used && s.background == background) return;
  for (int32_t i = 0; i < kAdvBackgroundSeeks; ++i) {
    if (background_seeks[i].used) continue;
    background_seeks[i] = {i, background, true};
    return;
  }
}

// --- conditional blocks ---

AdvBlockRecord* AdvPlayer::CurrentBlock() {
  if (block_depth >= kAdvBlockRecords) return nullptr;
  return &blocks[std::max(block_depth, 0)];
}

void AdvPlayer::ClearBlock(int32_t i) {
  if (i < 0 || i >= kAdvBlockRecords) return;
  blocks[i].skip = false;
  ClearConditions(&blocks[i].conditions);
}

// Forgets every open block and puts the level's cursor before its first line. For a level out of
// range only the blocks are reset.
void AdvPlayer::ResetBlocks(int32_t level) {
  for (int32_t i = 0; i < kAdvBlockRecords; ++i) ClearBlock(i);
  block_depth = -1;
  if (level >= 0 && level < kAdvScriptLevels) levels[level].cursor = -1;
}

bool AdvPlayer::IsOuterBlockSkipped() const {
  // Covers the blocks around the current one, not the block itself: at depth 2 it looks at records
  // 0 and 1, at depth 0 or -1 at none. For deeper blocks without a record the limit makes it look
  // at all the records.
  const int32_t outer = std::min(block_depth, kAdvBlockRecords);
  for (int32_t i = 0; i < outer; ++i)
    if (blocks[i].skip) return true;
  return false;
}

// Adds the current block's own flag to the outer ones. A block too deep for a record has no flag
// and follows the blocks around it.
bool AdvPlayer::IsInSkippedBlock() const {
  if (IsOuterBlockSkipped()) return true;
  return block_depth < kAdvBlockRecords && blocks[std::max(block_depth, 0)].skip;
}

void AdvPlayer::SetBlockConditions(ConditionList* list) {
  // Cleared first, so nothing of an earlier condition line of the same block remains.
  ClearConditions(list);
  char name[kAdvScratchBytes];
  char text[kAdvScratchBytes];
  for (int32_t i = 0; i < 2; ++i) {
    // The line holds two pairs: cells 0 and 1 are the first condition, cells 2 and 3 the second.
    CopyCell(2 * i, name, kAdvScratchBytes);
    CopyCell(2 * i + 1, text, kAdvScratchBytes);
    SetCondition(list, i, name, text);
  }
}

bool AdvPlayer::TestBlockCondition(const ConditionList* list, int32_t i) const {
  if (list->op[i] < 0) {
    // Unset: the first holds only inside a skipped block, so that an
    // empty condition turns the block over ("else").
    if (i != 0) return true;
    // Two empty conditions in a row show the effect: with skip false the first tests false and
    // sets skip to true; the second finds skip true, tests true and shows the block again.
    return block_depth < kAdvBlockRecords && blocks[std::max(block_depth, 0)].skip;
  }
  return EvaluateCondition(list, i);
}

// Both conditions have to hold. An unset second one counts as true, so a line with a single
// condition depends on the first alone.
bool AdvPlayer::TestBlockConditions() const {
  if (block_depth >= kAdvBlockRecords) return true;
  const ConditionList* list = &blocks[std::max(block_depth, 0)].conditions;
  return TestBlockCondition(list, 0) && TestBlockCondition(list, 1);
}
