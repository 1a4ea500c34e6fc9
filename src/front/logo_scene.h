#pragma once
// The logo mode (mode 8): plays the pictures and movies that the step list
// "STEP" of the package ("LOGO", "TABLE") names, one after the other, each
// a child task that signals when it is done; then signals its parent 1.
//
// The step list (little-endian): u32 n, then n records of 16 bytes: u32
// kind (0 a picture of ("LOGO", "TEXTURE", id), any other a movie of
// ("LOGO", "MOVIE", id)), u32 id, u32 skippable (1: the decide button or
// 0x2 skips), f32 seconds (a picture's hold at full opacity; a movie's
// time before a skip is allowed). A list that is missing, empty or longer
// than its entry ends the mode at once, as a missing table does.
//
// A picture fades in and out over 0.3 seconds around its hold; a skip
// ends the current phase only. Times count frame periods: each frame adds
// the frame factor, and N seconds are N times the target frame rate.
//
// Threads: the steps run in the second update pass (render lock held),
// the picture's draw in the display thread's second post-draw pass.
#include <cstddef>
#include <cstdint>

class CTask;
class CCatAsset;
struct CatAssetInfo;
struct SpriteParams;

inline constexpr int kLogoStepRecordBytes = 16;
// The picture's load buffer: texture memory, 16-byte aligned.
inline constexpr int32_t kLogoTextureBufferBytes = 0x400400;
inline constexpr const char* kLogoTextureTag = "Use LogoTex";
inline constexpr float kLogoFadeSeconds = 0.3f;
// Menu buttons that skip a skippable picture.
inline constexpr uint32_t kLogoSkipButtons = 0x400 | 0x2;

// One record of the step list.
struct LogoStep {
  uint32_t kind;
  uint32_t id;
  uint32_t skippable;
  float seconds;
};

// Checks a "STEP" entry of `size` bytes (null: missing): true, with the
// step count, when n is at least 1 and 4 + 16 n bytes fit the entry.
// Otherwise false with why (a short phrase) when given.
bool CheckLogoSteps(const uint8_t* entry, size_t size, uint32_t* count, const char** why);
// Record i of a checked entry, read little-endian.
LogoStep ReadLogoStep(const uint8_t* entry, uint32_t i);
// Frames a duration gives at the target frame rate, truncated; 0 for a
// negative or not-a-number duration, and at most INT32_MAX.
int32_t LogoSecondsToFrames(float seconds);

// The mode task's second update. Steps: 0 init, 1 ask for the table, 2
// read the list once it has loaded, 3 by kind, 4 start the movie, 5 wait
// for it, 6 start the picture, 7 wait for it, 8 the next entry, 9 end.
void LogoSceneMove(CTask* task);
void LogoSceneInit(CTask* task);
void LogoSceneRelease(CTask* task);
// The package holder's slot "LOGO".
CatAssetInfo* GetLogoPackage();
// Asks for ("LOGO", "TABLE") into the slot through a child loader task;
// false when there is no such file (or no slot). A free task record is
// needed: *no_task is set when there is none.
bool LogoLoadTable(CTask* task, bool* no_task);
// Builds the slot's objects and copies the step list into the area
// "LOGO_STEP_MEM"; false, with the reason on stderr, when the list cannot
// be used.
bool LogoReadSteps();
// The list's part of it: checks a "STEP" entry and copies its records into
// the area; false with why when it cannot be used.
bool LogoReadStepList(const uint8_t* entry, size_t size, const char** why);
// The step list as read: count and records (null before a read).
uint32_t GetLogoStepCount();
const uint8_t* GetLogoStepTable();

// One picture: its task's second update, with user words (id, the entry's
// skippable value XOR 1, the hold in frame periods, 0). Steps: 0 init and
// buffer, 1 ask for the file, 2 create the texture once it has arrived, 3
// start, 4 fade in, 5 hold, 6 fade out, 7 stop drawing, 8 end.
void LogoTextureSceneMove(CTask* task);
void LogoTextureSceneInit(CTask* task);
void LogoTextureSceneRelease(CTask* task);
// Takes the load buffer and gives it to the block pool; false when the
// arena cannot supply it.
bool LogoTextureAlloc();
// Asks for ("LOGO", "TEXTURE", id) into the block pool; false when there
// is no such file. *no_task as for LogoLoadTable.
bool LogoTextureLoad(CTask* task, bool* no_task);
// The texture from the loaded file; false when it holds no image that
// decodes. Visible once made.
bool LogoTextureCreate();
// The picture's post-draw callback.
void LogoTextureSceneDraw(CTask* task);

// What the picture shows now, for tests and the draw.
struct LogoPictureState {
  uint32_t id;
  uint32_t step;
  bool visible;
  float alpha;
  float timer;
  float fade_length;
  float hold;
  bool skippable;
};
LogoPictureState GetLogoPictureState();
// The sprite block the draw uses: the picture's scale as texture
// coordinates ((1, 1) for a picture 512 texels high, else 960 / width by
// 544 / height) and its alpha. False when nothing is drawn.
bool GetLogoPictureBlock(SpriteParams* out);
// The buffer's block while a picture holds it, else null.
const void* GetLogoTextureBuffer();
