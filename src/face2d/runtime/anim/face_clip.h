#pragma once
// Clips: keyframe animations of a face, and the per-frame driver that plays
// them. A face plays a current clip and, during a transition, an incoming
// one; the driver cross-fades every pose value from the one to the other,
// runs the idle motion underneath (the keep weights say how much of it
// survives) and hands the host the portrait's rectangle offset and scale.
//
// Lifecycle: a clip record belongs to its loader (face_clip_file.h); a face
// only points at it, so a clip must not be freed while it is the current or
// incoming clip of a face. One clip may be played on several faces, but the
// driver writes its playback fields (looping, stop request, passes, start
// time), so one face at a time. The face's thread only; nothing here
// allocates.
#include <cstdint>

#include "face2d/runtime/face_context.h"

inline constexpr int32_t kFaceClipParamSlots = 131;

// One keyframe.
struct FaceClipKey {
  float head_angles[3];  // degrees
  float head_offset[3];
  float gaze[2][2];     // x, y per eye; the pose takes x x 0.1 and y x 0.05
  float closure[2];     // 0 open .. 1 shut
  float* layer_values;  // the clip's layer count (owned by the clip)
  // Entry i is the value of parameter record i (record order, not key);
  // the entries past the clip's parameter count are 0.
  float params[kFaceClipParamSlots];
  float offset_x, offset_y, scale;  // the portrait's rectangle
  float host_value4;                // not used
  int32_t variants[kFacePartGroups];
  // How much of the idle motion's value survives under the clip, 0..1.
  float keep_gaze, keep_closure, keep_head, keep_layers;
};

struct FaceClip {
  float frame_rate;  // keyframes per second
  int32_t key_count;
  int32_t layer_count;
  int32_t param_count;
  int32_t looping;       // set by FaceStartClip
  int32_t stop_request;  // finish the loop's pass, then play on to the end
  int32_t loop_first, loop_last;
  int32_t passes;                  // completed wraps of the loop section
  uint32_t start_time;             // ms, set by FaceStartClip
  FaceIdleSettings idle_settings;  // hold while the clip plays, and after
  FaceClipKey* keys;
  int32_t record_bytes;  // as reported to the usage hook
  float host_a, host_b;
  float format_values[2];  // not used
};

// Makes `clip` (null: the live pose) the incoming clip of a transition of
// `length` ms from `time`, replacing any incoming clip; every disabled
// keyed parameter is zeroed and enabled. 1 started, 0 when the clip is
// already the current one (nothing changes), -1 without a face.
int FaceStartClip(FaceContext* face, FaceClip* clip, uint32_t time, int32_t length, int32_t loop);
// Asks the incoming clip, or when there is none the current one, to leave
// its loop at the end of the pass.
void FaceStopClipLoop(FaceContext* face);
// The phase of the incoming clip (else the current one) at the last driver
// time: 0 before its loop, 1 looping, 2 playing towards its end, 3 past it;
// -1 without a face or a clip.
int32_t FaceGetClipState(const FaceContext* face);
// Selector 0: the keyframe count; 1: loop first; 2: loop last, plus 2 when
// first and last differ, at most the keyframe count. -1 with error 1 for
// another selector or no clip.
int32_t FaceGetClipInfo(const FaceClip* clip, int32_t selector);

struct FaceClipOutputs {
  float offset_x = 0, offset_y = 0, scale = 1;
  float host_a = 0, host_b = 0;
};
// One frame at `time`: the idle motion, both clips sampled and blended and,
// when the time advanced since the last call, written into the face with
// the clip's idle settings. 1 while a clip plays, 0 once it has ended
// (outputs 0, 0, 1), -1 when the time lies before the transition start
// (nothing written). `out` may be null.
int FaceAnimateFrame(FaceContext* face, uint32_t time, FaceClipOutputs* out);
