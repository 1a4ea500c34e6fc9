/*
 * Plain copies between caller arrays and face->pose, the state that animation and render share.
 * The setters of lid samples, closure and layer values pass each number through Unit, while gaze,
 * head angles and head offset are stored as given. The per-eye accessors test the eye index before
 * they touch an array, and the layer accessors test that there are values at all.
 */
#include "face2d/runtime/anim/face_pose.h"

#include <cstring>

#include "face2d/runtime/face_system.h"

namespace {

bool KnownEye(int32_t eye) {
  if (eye == 0 || eye == 1) return true;
  FaceSetLastError(kFaceErrorBadArgument);
  return false;
}

float Unit(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 1.0f) return 1.0f;
  return v;
}

// Guards both layer accessors: a count of 0 or below would turn into a huge size_t in the memcpy,
// and layer_values may still be null.
bool HasLayers(const FaceContext* face) {
  return face->layer_count > 0 && face->pose.layer_values != nullptr;
}

}  // namespace

void FaceGetGaze(const FaceContext* face, int32_t eye, float* xy) {
  if (!KnownEye(eye)) return;
  xy[0] = face->pose.gaze[eye][0];
  xy[1] = face->pose.gaze[eye][1];
}

void FaceSetGaze(FaceContext* face, int32_t eye, const float* xy) {
  if (!KnownEye(eye)) return;
  face->pose.gaze[eye][0] = xy[0];
  face->pose.gaze[eye][1] = xy[1];
}

void FaceGetHeadAngles(const FaceContext* face, float* angles) {
  // The size comes from the pose field, so the caller's array must be at least as long as that
  // field.
  std::memcpy(angles, face->pose.head_angles, sizeof face->pose.head_angles);
}

void FaceSetHeadAngles(FaceContext* face, const float* angles) {
  std::memcpy(face->pose.head_angles, angles, sizeof face->pose.head_angles);
}

void FaceGetHeadOffset(const FaceContext* face, float* offset) {
  std::memcpy(offset, face->pose.head_offset, sizeof face->pose.head_offset);
}

void FaceSetHeadOffset(FaceContext* face, const float* offset) {
  std::memcpy(face->pose.head_offset, offset, sizeof face->pose.head_offset);
}

void FaceGetLidSamples(const FaceContext* face, int32_t eye, float* samples, float* weights) {
  if (!KnownEye(eye)) return;
  std::memcpy(samples, face->pose.lid_samples[eye], sizeof face->pose.lid_samples[eye]);
  std::memcpy(weights, face->pose.lid_weights[eye], sizeof face->pose.lid_weights[eye]);
}

void FaceSetLidSamples(FaceContext* face, int32_t eye, const float* samples, const float* weights) {
  if (!KnownEye(eye)) return;
  for (int i = 0; i < 4; ++i) {
    // Each weight is clamped by itself and the four are not normalised, so their sum can be
    // anything from 0 to 4.
    face->pose.lid_samples[eye][i] = Unit(samples[i]);
    face->pose.lid_weights[eye][i] = Unit(weights[i]);
  }
}

float FaceGetClosure(const FaceContext* face, int32_t eye) {
  // -1 lies outside the stored range 0..1, so a caller can tell a bad eye from an open one.
  if (!KnownEye(eye)) return -1.0f;
  return face->pose.closure[eye];
}

void FaceSetClosure(FaceContext* face, int32_t eye, float value) {
  if (!KnownEye(eye)) return;
  face->pose.closure[eye] = Unit(value);
}

void FaceGetLayerValues(const FaceContext* face, float* values) {
  if (!HasLayers(face)) return;
  std::memcpy(values, face->pose.layer_values, sizeof(float) * static_cast<size_t>(face->layer_count));
}

void FaceSetLayerValues(FaceContext* face, const float* values) {
  if (!HasLayers(face)) return;
  for (int32_t i = 0; i < face->layer_count; ++i) face->pose.layer_values[i] = Unit(values[i]);
}
