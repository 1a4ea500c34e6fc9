#pragma once
// The faces of the story portraits. The face runtime's game-side wrapper
// (face2d/anim2d.h) sits in a library the scene's unit tests do not link,
// so the portrait reaches it through this table, which the program
// registers at start-up (app/adv_face_bridge.h). Until then, and for null,
// no face is ever made: a portrait without a face skips every face call.
//
// Threads: set before the first scene; called from the scene's update and
// draw passes, which the render lock keeps apart.
#include <cstddef>
#include <cstdint>

// One portrait's face, owned by whoever made it.
struct AdvFace;

struct AdvFaceHooks {
  // The face from the model image and the "TEX" entry; null when it
  // cannot be made.
  AdvFace* (*create)(const void* model, size_t model_size, const void* tex, uint32_t tex_size) = nullptr;
  // Frees the face with its textures, clips and line.
  void (*release)(AdvFace* face) = nullptr;
  int32_t (*param_count)(AdvFace* face) = nullptr;
  // Room for n clips, then clip i from an "ANIM" entry.
  void (*alloc_clips)(AdvFace* face, int32_t n) = nullptr;
  void (*set_clip)(AdvFace* face, const void* entry, size_t size, int32_t i) = nullptr;
  int (*play_clip)(AdvFace* face, int32_t clip, int32_t transition_ms, int32_t loop) = nullptr;
  bool (*is_idle)(const AdvFace* face) = nullptr;
  // The face's step for this frame, moving and scaling the rectangle.
  void (*frame)(AdvFace* face, int32_t* x, int32_t* y, int32_t* w, int32_t* h) = nullptr;
  void (*draw)(AdvFace* face, int32_t x, int32_t y, int32_t w, int32_t h) = nullptr;
  void (*lip_sync)(AdvFace* face, const uint8_t* entry, int32_t size, int32_t lead_in,
                   int32_t lead_out) = nullptr;
  void (*stop_lip_sync)(AdvFace* face) = nullptr;
  void (*pause_lip_sync)(AdvFace* face) = nullptr;
  void (*resume_lip_sync)(AdvFace* face) = nullptr;
  void (*show_layer)(AdvFace* face, int32_t key, int32_t on) = nullptr;
  void (*set_layer_float)(AdvFace* face, int32_t key, float value) = nullptr;
  void (*select_variant)(AdvFace* face, int32_t group, int32_t variant) = nullptr;
  int (*set_mouth_layers)(AdvFace* face, int32_t a, int32_t b, int32_t c) = nullptr;
  void (*start_layer_waves)(AdvFace* face) = nullptr;
  // The bracket around the faces' drawing.
  void (*begin_draw)() = nullptr;
  void (*end_draw)() = nullptr;
};

// Null restores the table that makes no face.
void SetAdvFaceHooks(const AdvFaceHooks* hooks);
const AdvFaceHooks& GetAdvFaceHooks();
