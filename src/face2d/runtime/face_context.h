#pragma once
// FaceContext: the one record every operation of the face runtime takes.
// Creation allocates it zero-filled and every field starts at zero; hosts
// hold it only through a pointer and never read it. Pointers own what they
// point to unless marked "not owned". N is the deformation layer count, P
// the keyed parameter count, K the layer mask count, C the mesh count.
//
// One face is used by one thread at a time.
#include <cstdint>

#include "face2d/runtime/model/face_model.h"

struct FaceClip;    // a loaded clip
struct Anim2DMesh;  // a mesh of the host's drawing port
struct FaceImage;   // an image holder of the host (one texture)
struct FaceGlasses;
struct FaceShapeOverlay;
struct FaceGridOverlay;
struct FaceDeformIndex;  // face_deform.h
struct FaceFollowCache;  // face_draw.h

inline constexpr int kFaceKeyCount = 131;    // keys 0..130
inline constexpr int kFaceKeyMapSize = 132;  // keys 0..131 (131: the implicit target)
inline constexpr int kFacePartGroups = 10;
inline constexpr int kFaceDrawItems = 177;
inline constexpr int kFaceDrawListSize = 308;
// The largest mesh a drawer builds in the scratch array: an eye grid of 12
// columns by 8 rows.
inline constexpr int32_t kFaceScratchMinVertices = 12 * 8;

// Transitions: elapsed, start time (0: the next update's), length (ms), then
// per driven value its current, from and to.
struct FaceTriple {
  float current, from, to;
};

struct FaceSwayChannel {
  int32_t enabled;  // the channel starts new segments only when exactly 1
  uint32_t elapsed, segment_start, segment_length;
  float value, from, to, amplitude, speed;
  int32_t ease_kind;  // 1: FaceEase, else FaceEase2
};

struct FaceLidCurve {
  float depth;   // scales kind 0 only
  int32_t kind;  // 0 blink, 1 slow half-closure, 2 double blink
  float samples[4];
  float weights[4];
};

struct FaceBlinkTimer {
  int32_t enabled;
  uint32_t elapsed, start, interval;
  float interval_scale;
  int32_t weights[3];  // of kinds 0, 1, 2
  FaceLidCurve lid;
};

struct FaceGazeJitter {
  int32_t enabled;
  uint32_t elapsed, start, interval;
  float x, previous_x, y, limit_x, limit_y, time_scale;
};

// The oscillators of layers 0..4 and the waves of layers 5 and up. The
// per-layer arrays hold max(N, 7) entries: the seven oscillator phases are
// the first seven entries of the phase array whatever the layer count.
struct FaceLayerWaves {
  int32_t oscillators_enabled;  // oscillators 1..6
  int32_t oscillator0_enabled;
  int32_t active, stopping;
  uint32_t stop_length;
  int32_t stop_latched;
  uint32_t stop_start;
  int32_t* enabled;  // per layer
  uint32_t* start;
  uint32_t* delay;  // ms
  float* speed;     // degrees per 1/30 s
  float* amplitude;
  float* phase;  // degrees
  float* output;
  float oscillator_scale_a, oscillator_scale_b;
  float* gain;  // 0..1, weights the oscillator waves of layers 0..4
};

struct FaceTransition4 {
  uint32_t elapsed, start, length;
  FaceTriple values[4];
};

struct FaceLookState {
  uint32_t elapsed, start, length;
  FaceTriple gaze_x, gaze_y, angle_x, angle_y;
  float third_angle;
  FaceTriple gain;
  float layer2_offset;
  float gaze_x_min, gaze_x_max, gaze_y_min, gaze_y_max, angle_min, angle_max, lid_factor;
};

struct FaceEyeLock {
  int32_t mode;  // 1: the gaze holds the point against the head's turn
  uint32_t elapsed, start, length;
  FaceTriple gaze_x, gaze_y, gain;
};

struct FaceLayerFade {
  uint32_t elapsed, start, length;
  float* current;  // N
  float* from;     // N
  float* to;       // N
  FaceTriple wave_scale;
};

struct FaceEnvelope;  // a voice's level envelope (not owned)

// The current mouth-shape transition; times are speech times (ms since the
// speaking phase began), 0 = unset.
struct FaceShapeSegment {
  int64_t elapsed, start, length;
  int32_t previous, upcoming;  // shapes 0..2
  float outgoing, incoming;
  float weights[3];
  const FaceEnvelope* envelope;  // not owned
};

// The lip-sync timeline. The speech length is count x 1000 / rate, kept in
// 64 bits with the times derived from it: a long envelope at a high rate
// passes 32 bits.
struct FaceMouthState {
  int64_t elapsed;  // ms since the lip-sync started (frozen while paused)
  uint32_t start;   // 0: the next update's time
  int64_t speech_length;
  FaceTriple keep;  // factor on the composed value of each mouth layer
  int32_t lead_in, lead_out;
  FaceShapeSegment segment;
  float progress;  // 0..1
  int32_t state;   // kFaceMouth*
  int32_t resume_request;
  int32_t layers[3];  // of shapes 0, 1, 2; 5, 6, 7 once prepared
};

struct FaceEyeClosure {
  uint32_t elapsed, start, length;
  FaceTriple closure;  // 0 open, 1 shut
  float open;          // 1 - current
};

struct FaceForcedBlink {
  int32_t active;
  uint32_t elapsed, start;
  FaceLidCurve lid;
};

struct FaceIdleState {
  uint32_t last_update;  // 0: never
  FaceSwayChannel sway[3];
  FaceBlinkTimer blink;
  FaceGazeJitter gaze;
  FaceLayerWaves waves;
  FaceTransition4 head_turn;   // three angles and a sway scale
  FaceTransition4 head_shift;  // three offsets and a value that drives nothing
  FaceLookState look;
  FaceEyeLock lock;
  FaceLayerFade fade;
  FaceMouthState mouth;
  FaceEyeClosure closure;
  FaceForcedBlink forced_blink;
};

struct FaceClipDriver {
  uint32_t last_time, transition_start;
  int32_t transition_active;
  int32_t transition_length;  // ms
  float transition_weight;
  FaceClip* current;   // not owned
  FaceClip* incoming;  // not owned
};

struct FaceMouthRowState {
  uint32_t elapsed, start, third;  // ms
  int32_t trigger_a, trigger_b;
  int32_t row;
};

struct FacePose {
  float gaze[2][3];  // x, y, depth per eye
  float head_angles[3];
  float head_offset[3];
  float* layer_values;  // N, 0..1
  float lid_samples[2][4];
  float lid_weights[2][4];
  float closure[2];
};

// Slots of shared buffers: targets holding identical data share a slot; the
// map holds the slot number of each key 0..131, kFaceNoSlot for a key no
// target has. A byte map: at most kFaceMaxSlots slots.
inline constexpr uint8_t kFaceNoSlot = 0xFF;
inline constexpr int32_t kFaceMaxSlots = 255;
struct FaceSlotTable {
  float** buffers;
  int32_t* lengths;  // floats each buffer holds
  int32_t count;
  uint8_t key_map[kFaceKeyMapSize];
};

struct FaceDrawState {
  float alpha_threshold;
  int32_t stencil_mode, blend_mode, hook_mode, mask_pass_mode;
  int32_t mask_x, mask_y, mask_width, mask_height;
};

struct FaceDrawSlots {  // kFaceDrawItems entries each
  float (*matrices)[16];
  float* thresholds;
  int32_t* blend_modes;
  int32_t* stencil_modes;
  int32_t* hook_modes;
  int32_t* mask_pass_modes;
  int32_t* rect_x;
  int32_t* rect_width;
  int32_t* rect_y;
  int32_t* rect_height;
  uint8_t* drawn;
};

struct FaceEyeMeshes {
  Anim2DMesh* quads[5];
  Anim2DMesh* grids[2];
  Anim2DMesh* box;
  Anim2DMesh* contour_strip;
  Anim2DMesh* line_strip;
  Anim2DMesh* band;
};

struct FaceContext {
  // Model flags: the first word of the body; bit 0 the detailed-eye kind.
  uint32_t flags;

  // Idle motion, clips, mouth rows and the live pose.
  FaceIdleState idle;
  FaceClipDriver clips;
  FaceMouthRowState mouth_row_state;
  FacePose pose;

  // Images the host attached (not owned). The base image stands for key
  // 131, one past the layer images.
  FaceImage* part_images[21];
  FaceImage* layer_images[kFaceKeyCount];
  FaceImage* base_image;

  // Parts: the main table has key count + 31 entries indexed by id.
  int32_t part_entry_count;
  FacePart* parts;
  int32_t* part_states;  // 0, 1, 2 per part id
  int32_t variant_count;
  FacePart* variants;
  int32_t* variant_flags;
  Anim2DMesh** variant_meshes;
  Anim2DMesh* group_default[kFacePartGroups];  // not owned
  Anim2DMesh* group_current[kFacePartGroups];  // not owned
  int32_t selected_variants[kFacePartGroups];

  // Grey maps (not owned): sources, "ZMAP" depth maps, "TORSOMAP" maps.
  const uint8_t* grey_sources[3];
  const uint8_t* depth_maps[34];
  const uint8_t* torso_maps[33];
  int32_t grey_width, grey_height;
  int32_t size_pair[2];  // version 23 and above

  FaceModelBlock block;

  // Keyed parameters: P + 1 records (room for the implicit one).
  FaceKeyedParam* params;
  int32_t param_count;
  int32_t key_count;                // one more than the largest key
  float fade_in[kFaceKeyCount][2];  // length, delay
  float fade_out[kFaceKeyCount][2];

  FaceIdleSettings idle_settings;  // as read
  FaceLayerWaveTable wave_table;   // as read

  // Deformation layers.
  FaceDeformLayer* layers;
  int32_t layer_motion_on;
  FaceLayerMotion* layer_motions;
  int32_t layer_count;

  // Depth and pivot.
  float pivot[3];  // x, y in face screen space, depth
  float depth_scale, eye_depth;
  float mouth_amount;

  // Working tables of creation. The scratch array holds scratch_vertices
  // (x, y, z) triples: the largest model mesh, and at least the largest
  // mesh the drawers build in it (kFaceScratchMinVertices).
  float* scratch;
  int32_t scratch_vertices;
  int32_t default_tables;  // displacement tables without keyed parameters
  float* base_positions;   // not owned
  FaceSlotTable position_slots;
  float* key2_depth;  // not owned
  float* base_depth;  // not owned
  FaceSlotTable depth_slots;
  FaceSlotTable torso_slots;

  FaceDrawState draw;
  FaceDrawSlots draw_slots;
  int32_t flag_a_key, flag_b_key;
  int32_t list_a_count, list_b_count;
  int32_t list_a[kFaceDrawListSize];
  int32_t list_b[kFaceDrawListSize];

  // 1 when the model carried precomputed tables; creation copied them into
  // the working tables and keeps no pointer into the model image.
  int32_t precomputed;

  // 1 once FacePrepare has begun: a face is prepared once.
  int32_t prepare_begun;

  // Meshes of preparation (the drawing port's).
  Anim2DMesh* base_mesh;
  Anim2DMesh* key2_mesh;
  Anim2DMesh* part1_mesh;
  FaceEyeMeshes eye_meshes[2];
  Anim2DMesh* part4_grid;
  Anim2DMesh* part3_grid;
  Anim2DMesh* shade_strip;
  Anim2DMesh** param_meshes;  // max(key count + 1, 3)
  Anim2DMesh* texture_quad;
  float** tex_coords;      // per key
  int32_t part1_range[4];  // first and last column, first and last row
  int32_t eye_box_range[2][4];

  // Attachments.
  FaceGlasses* glasses;          // not owned
  FaceShapeOverlay* overlays_a;  // not owned
  FaceGridOverlay* overlays_b;   // not owned

  FaceSlotTable displacement_slots;
  int32_t mask_count;   // K
  uint8_t** masks;      // K masks of N bytes
  float* eased_layers;  // N

  // Frames: four landmark points each.
  float canonical_frame[8];
  float deform_frame[8];  // as read
  float model_frame[8];

  uint32_t group_hide_mask;

  int32_t mesh_count;  // C
  FaceMesh* meshes;
  FaceMeshOutline outlines[3];  // part-1 sub-mesh, eye box 0, eye box 1

  float base_alpha_threshold;
  int32_t stencil_masking;
  int32_t output_rect[4];

  // Model values as read.
  uint8_t look_limits_present;
  float look_limits[4];  // gaze x, gaze y and angle half-ranges, lid factor
  int32_t mouth_row_count;
  FaceMouthRow* mouth_rows;
  int32_t mouth_row_active;
  int32_t depth_pair_present;
  float file_depth_scale, file_pivot_depth;
  float mouth_depth;
  float file_eye_depth;
  int32_t version;
  int32_t byte_swapped;
  void* layer_arrays[4];          // the clip driver's two slots, the active-layer lists
  int32_t active_layer_count;     // entries of the active list (layer_arrays[2])
  FaceDeformIndex* deform_index;  // which layers move which vertices; null until built
  FaceFollowCache* follow_cache;  // the render's, while FaceRender draws; else null
  int32_t eye_layout;             // version 24 and above

  // Memory.
  int32_t sizes_present;
  int32_t memory_estimate, record_size;
  void* position_work[2];  // size_a each
  int32_t size_a;
  void* colour_work;
  int32_t size_b;
};
