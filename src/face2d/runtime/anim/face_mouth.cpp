/*
 * Moves three mouth-shape layers from a byte envelope and fades the layer weights, with the state
 * kept in the face's idle data and mouth row state. The control functions mostly record a request
 * (a start of 0, a resume flag, armed triggers), and the update steps act on it at the next time
 * stamp. Within one update the row triggers must run before FaceUpdateMouth, since that step
 * replaces the start of 0 and clears the resume flag, both of which the triggers read.
 * FaceUpdateMouth leaves a keep factor and shape weights, which FaceComposeMouth mixes into the
 * pose.
 */
#include "face2d/runtime/anim/face_mouth.h"

#include <algorithm>

#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/face_system.h"

namespace {

// The count includes both ends: 60 steps of 30 ms reach from s - 1800 to s itself.
constexpr int kLoudnessTaps = 61;        // every 30 ms over 1.8 s
constexpr int64_t kLookAhead = 2000;     // ms searched for the next shape
constexpr uint32_t kRowReleaseMs = 500;  // a negative row's fade to nothing

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The envelope byte at speech time u (ms), inside the envelope: index
// u x rate / 1000 in 64 bits, at most the last sample.
uint8_t Sample(const FaceEnvelope& env, int64_t u) {
  // At a rate of 50, u = 130 gives 130 x 50 / 1000 = 6. Times past the end stay on the last
  // sample, so the shape search in RunSampler may look beyond the envelope.
  const int64_t index = std::clamp<int64_t>(u * env.rate / 1000, 0, env.count - 1);
  return env.samples[index];
}

int32_t Shape(uint8_t sample) { return std::min(sample & 3, 2); }

// Fills two shape weights for speech time s. Within a segment the loudness passes from the
// previous shape to the upcoming one; after its length the upcoming shape becomes the previous one
// and the envelope is searched for the next change. A shape that is neither keeps the 0 written by
// FaceUpdateMouth.
void RunSampler(FaceShapeSegment& seg, int64_t s) {
  const FaceEnvelope& env = *seg.envelope;
  float sum = 0.0f;
  for (int k = 0; k < kLoudnessTaps; ++k) {
    const int64_t u = s - 1800 + 30 * k;
    if (u <= 0) continue;
    // Older taps count less, as each new tap scales the sum so far by 0.7. A steady byte of 255
    // drives it towards 0.5 / (1 - 0.7), about 1.67, so a weight can pass 1.
    sum = 0.7f * sum + 0.5f * (static_cast<float>(Sample(env, u)) / 255.0f);
  }
  if (seg.start == 0) seg.start = s;
  seg.elapsed = s - seg.start;
  if (seg.elapsed < seg.length) {
    const float e = FaceEase(static_cast<float>(seg.elapsed) / static_cast<float>(seg.length));
    seg.incoming = e * sum * env.level;
    seg.outgoing = sum * env.level * (1.0f - e);
    seg.weights[seg.upcoming] = seg.incoming;
    seg.weights[seg.previous] = seg.outgoing;
    return;
  }
  seg.start = s;
  seg.previous = seg.upcoming;
  // i ends as the distance in ms to the first sample of another shape and becomes the segment's
  // length: a change 140 ms ahead gives 140. Without a change it reaches 2000 and the upcoming
  // shape equals the previous one.
  int64_t i = 1;
  int32_t next = seg.previous;
  for (; i < kLookAhead; ++i) {
    next = Shape(Sample(env, s + i));
    if (next != seg.previous) break;
  }
  seg.upcoming = next;
  seg.length = i;
  // This update computes no new blend but carries the last one over. The shape that was fading in
  // is now the previous one and keeps its incoming value, so the mouth does not jump at the
  // change.
  seg.weights[seg.upcoming] = seg.outgoing;
  seg.weights[seg.previous] = seg.incoming;
}

// Starts a fade of every layer to 0 but the row's layers, which go to
// `weights`; row layers outside the layer count are skipped.
void FadeRow(FaceContext* face, const FaceMouthRow& row, const float* weights, const FaceMouthFade& pair) {
  if (pair.time <= 0) {
    FaceSetLastError(kFaceErrorBadArgument);
    return;
  }
  FaceLayerFade& fade = face->idle.fade;
  for (int32_t i = 0; i < face->layer_count; ++i) {
    // Starting from the current values avoids a jump when this fade interrupts another.
    fade.from[i] = fade.current[i];
    fade.to[i] = 0.0f;
  }
  for (int32_t j = 0; j < row.layer_count; ++j) {
    const int32_t layer = row.layers[j];
    // A layer listed twice takes the weight listed last.
    if (layer >= 0 && layer < face->layer_count) fade.to[layer] = Clamp01(weights[j]);
  }
  fade.wave_scale.from = fade.wave_scale.current;
  fade.wave_scale.to = Clamp01(pair.wave_scale);
  fade.length = static_cast<uint32_t>(pair.time);
  fade.elapsed = 0;
  // With 0 here, FaceTransitionWeight takes the time of the next update as the start.
  fade.start = 0;
}

// One array stands for the group, because FaceInitIdleMotion keeps none when one cannot be taken.
bool HasIdleArrays(const FaceContext* face) { return face != nullptr && face->idle.fade.current != nullptr; }

}  // namespace

int FaceStartLipSync(FaceContext* face, FaceEnvelope* envelope, int32_t lead_in, int32_t lead_out) {
  if (face == nullptr) return -1;
  if (lead_in <= 0 || lead_out <= 0 || envelope == nullptr || envelope->count <= 0 || envelope->rate <= 0 ||
      envelope->samples == nullptr) {
    FaceSetLastError(kFaceErrorBadArgument);
    return 0;
  }
  envelope->level = Clamp01(envelope->level);
  FaceMouthState& m = face->idle.mouth;
  m.segment = FaceShapeSegment{};
  m.segment.envelope = envelope;
  m.elapsed = 0;
  m.start = 0;
  // A start in the middle of another line goes on from the keep reached so far instead of jumping
  // back to 1.
  m.keep.from = m.keep.current;
  m.keep.to = 0.0f;
  m.lead_in = lead_in;
  m.lead_out = lead_out;
  // 90 samples at 60 per second give 90000 / 60 = 1500 ms. Widening comes first so that count x
  // 1000 does not overflow 32 bits.
  m.speech_length = static_cast<int64_t>(envelope->count) * 1000 / envelope->rate;
  m.progress = envelope->start_fraction;
  m.state = kFaceMouthIdle;
  m.resume_request = 0;
  // FaceApplyMouthRow disarms the triggers, so a row must be applied before this call for its
  // speech fades to run.
  if (face->mouth_row_active != 0) {
    face->mouth_row_state.trigger_a = 1;
    face->mouth_row_state.trigger_b = 1;
  }
  return 1;
}

// With these lengths at 0 the next update reaches the last branch of FaceUpdateMouth, where keep
// is 1 and the shape weights are 0. The envelope is not read again until a new start.
void FaceStopLipSync(FaceContext* face) {
  if (face == nullptr) return;
  FaceMouthState& m = face->idle.mouth;
  m.speech_length = 0;
  m.lead_in = 0;
  m.lead_out = 0;
  m.state = kFaceMouthStopped;
}

void FacePauseLipSync(FaceContext* face) {
  if (face != nullptr) face->idle.mouth.state = kFaceMouthPaused;
}

// The clock's start is not moved during a pause, so the request is needed to rebase it; otherwise
// the paused time would be skipped in the speech.
void FaceResumeLipSync(FaceContext* face) {
  if (face == nullptr) return;
  face->idle.mouth.resume_request = 1;
  face->idle.mouth.state = kFaceMouthSpeaking;
}

// The state is left alone, so a paused face shows the new position and stays paused.
void FaceSeekLipSync(FaceContext* face, float fraction) {
  if (face == nullptr) return;
  face->idle.mouth.progress = Clamp01(fraction);
  face->idle.mouth.resume_request = 1;
}

float FaceGetLipSyncProgress(const FaceContext* face) {
  return face != nullptr ? face->idle.mouth.progress : 0.0f;
}

int32_t FaceGetMouthState(const FaceContext* face) { return face != nullptr ? face->idle.mouth.state : -1; }

int FaceSetMouthLayers(FaceContext* face, int32_t shape0, int32_t shape1, int32_t shape2) {
  if (face == nullptr) return -1;
  const int32_t layers[3] = {shape0, shape1, shape2};
  for (int32_t layer : layers) {
    // The three indices are checked before the first is stored, so a bad one leaves the old set
    // whole.
    if (layer < 0 || layer >= face->layer_count) return -1;
  }
  for (int k = 0; k < 3; ++k) face->idle.mouth.layers[k] = layers[k];
  return 1;
}

// This advances the timeline rather than just reading it: a pending start or resume is taken here.
int FaceSampleMouth(FaceContext* face, uint32_t now, float** weights) {
  if (face == nullptr || weights == nullptr || *weights == nullptr) return -1;
  FaceUpdateMouth(face, now);
  for (int k = 0; k < 3; ++k) (*weights)[k] = face->idle.mouth.segment.weights[k];
  return 1;
}

int FaceApplyMouthRow(FaceContext* face, int32_t row) {
  if (face == nullptr || face->mouth_rows == nullptr || face->mouth_row_count <= 0 ||
      row >= face->mouth_row_count) {
    return -1;
  }
  // The check above tests the upper end alone, so -2 gets this far; it is answered before the idle
  // arrays are required.
  if (row == -2) return face->mouth_row_count;
  if (!HasIdleArrays(face)) return -1;
  FaceMouthRowState& state = face->mouth_row_state;
  if (row < 0) {
    FaceLayerFade& fade = face->idle.fade;
    for (int32_t i = 0; i < face->layer_count; ++i) {
      fade.from[i] = fade.current[i];
      fade.to[i] = 0.0f;
    }
    fade.wave_scale.from = fade.wave_scale.current;
    fade.wave_scale.to = 0.0f;
    fade.length = kRowReleaseMs;
    fade.elapsed = 0;
    fade.start = 0;
    face->mouth_row_active = 0;
  } else {
    const FaceMouthRow& r = face->mouth_rows[row];
    FadeRow(face, r, r.edge_weights, r.fades[0]);
    face->mouth_row_active = 1;
    state.row = row;
  }
  state.trigger_a = 0;
  state.trigger_b = 0;
  return 1;
}

int FaceFadeLayers(FaceContext* face, int32_t length, const float* targets, float wave_scale) {
  if (!HasIdleArrays(face)) return -1;
  if (length <= 0 || targets == nullptr) {
    FaceSetLastError(kFaceErrorBadArgument);
    return 0;
  }
  FaceLayerFade& fade = face->idle.fade;
  for (int32_t i = 0; i < face->layer_count; ++i) {
    fade.from[i] = fade.current[i];
    fade.to[i] = Clamp01(targets[i]);
  }
  fade.wave_scale.from = fade.wave_scale.current;
  fade.wave_scale.to = Clamp01(wave_scale);
  fade.length = static_cast<uint32_t>(length);
  fade.elapsed = 0;
  fade.start = 0;
  return 1;
}

int FaceFadeLayersCancelRow(FaceContext* face, int32_t length, const float* targets, float wave_scale) {
  const int result = FaceFadeLayers(face, length, targets, wave_scale);
  // The row is dropped even when the fade was refused. A trigger left armed would later replace
  // the targets set here.
  if (face != nullptr) {
    face->mouth_row_active = 0;
    face->mouth_row_state.trigger_a = 0;
    face->mouth_row_state.trigger_b = 0;
  }
  return result;
}

int FaceGetLayerFadeState(const FaceContext* face, uint32_t now) {
  if (face == nullptr) return -1;
  const FaceLayerFade& fade = face->idle.fade;
  if (fade.start == 0 || now < fade.start) return 0;
  // With start 1000 and length 500, a time of 1200 gives 1, 1500 gives 0 and 1501 gives 2.
  const uint32_t elapsed = now - fade.start;
  if (elapsed < fade.length) return 1;
  return elapsed > fade.length ? 2 : 0;
}

void FaceUpdateMouthRowTriggers(FaceContext* face, uint32_t now) {
  const FaceMouthState& m = face->idle.mouth;
  FaceMouthRowState& state = face->mouth_row_state;
  if (state.row < 0 || state.row >= face->mouth_row_count) return;
  const FaceMouthRow& row = face->mouth_rows[state.row];
  // Same rebasing as in FaceUpdateMouth, so that the row's clock and the mouth's clock agree after
  // a resume or seek.
  if (m.resume_request != 0) {
    state.start = now - static_cast<uint32_t>(static_cast<int64_t>(m.speech_length * m.progress)) -
                  static_cast<uint32_t>(m.lead_in);
  }
  if (m.start == 0) state.start = now;
  if (m.state != kFaceMouthPaused) state.elapsed = now - state.start;
  // A lead-in of 300 and a lead_start of 200 fire the fade once more than 100 ms have passed. A
  // lead_start longer than the lead-in falls back to 10 ms.
  int64_t a = static_cast<int64_t>(m.lead_in) - row.lead_start;
  if (a < 0) a = 10;
  if (state.elapsed > a && state.trigger_a != 0) {
    FadeRow(face, row, row.speaking_weights, row.fades[1]);
    state.trigger_a = 0;
    // One fade per update: if the second is due as well, it starts on the next update.
    return;
  }
  int64_t b = m.lead_in + m.speech_length - row.lead_end;
  if (b < 0) b = 10;
  if (state.elapsed > b && state.trigger_b != 0) {
    FadeRow(face, row, row.edge_weights, row.fades[2]);
    state.trigger_b = 0;
  }
}

void FaceUpdateLayerFade(FaceContext* face, uint32_t now) {
  FaceLayerFade& fade = face->idle.fade;
  // The linear share is requested because the easing is applied here; an eased one would be eased
  // twice.
  const float w = FaceEase(FaceTransitionWeight(&fade.start, &fade.elapsed, fade.length, now, false));
  for (int32_t i = 0; i < face->layer_count; ++i) {
    fade.current[i] = w >= 1.0f ? fade.to[i] : fade.from[i] + w * (fade.to[i] - fade.from[i]);
  }
  FaceApplyWeight(&fade.wave_scale, w);
}

void FaceUpdateMouth(FaceContext* face, uint32_t now) {
  FaceMouthState& m = face->idle.mouth;
  if (m.resume_request != 0) {
    const int64_t b = static_cast<int64_t>(m.speech_length * m.progress);
    // With now 10000, speech 2000, progress 0.25 and lead-in 300, b is 500, the start becomes 9200
    // and elapsed 800, which is 500 ms into the speech. Unsigned wrap-around is harmless, as now -
    // start wraps back.
    m.start = now - static_cast<uint32_t>(b) - static_cast<uint32_t>(m.lead_in);
    m.elapsed = b + m.lead_in;
    m.resume_request = 0;
    // The sampler then restarts its segment at the new position; after a seek backwards the old
    // start would make the elapsed time negative.
    m.segment.start = 0;
  }
  if (m.start == 0) m.start = now;
  if (m.state != kFaceMouthPaused) m.elapsed = static_cast<int64_t>(now - m.start);
  m.segment.weights[0] = m.segment.weights[1] = m.segment.weights[2] = 0.0f;
  const int64_t speaking_end = m.lead_in + m.speech_length;
  // Keep is the share of the composed value a mouth layer retains. Each branch implies that the
  // length it divides by is above 0.
  if (m.elapsed < m.lead_in) {
    m.keep.to = 0.0f;
    m.keep.current = m.keep.from - m.keep.from * FaceEase(static_cast<float>(m.elapsed) / m.lead_in);
    m.state = kFaceMouthLeadIn;
  } else if (m.elapsed < speaking_end) {
    m.keep.from = m.keep.current = 0.0f;
    const int64_t s = m.elapsed - m.lead_in;
    if (m.segment.envelope != nullptr) RunSampler(m.segment, s);
    m.progress = static_cast<float>(s) / static_cast<float>(m.speech_length);
    if (m.state != kFaceMouthPaused) m.state = kFaceMouthSpeaking;
  } else if (m.elapsed < speaking_end + m.lead_out) {
    m.keep.to = 1.0f;
    m.keep.current = m.keep.from + (1.0f - m.keep.from) *
                                       FaceEase(static_cast<float>(m.elapsed - speaking_end) / m.lead_out);
    // Writing the state here replaces a pause, which therefore holds in the speaking phase alone.
    m.state = kFaceMouthLeadOut;
    m.progress = 1.0f;
  } else {
    m.keep.from = m.keep.current = 1.0f;
    if (m.state != kFaceMouthStopped) m.state = kFaceMouthIdle;
  }
}

void FaceComposeMouth(FaceContext* face) {
  const FaceMouthState& m = face->idle.mouth;
  for (int k = 0; k < 3; ++k) {
    const int32_t layer = m.layers[k];
    if (layer < 0 || layer >= face->layer_count) continue;
    // Must run once per composed pose, since a second pass would scale by keep again. With keep
    // 0.5, a value of 0.8 and a weight of 0.3 the layer becomes 0.7.
    face->pose.layer_values[layer] = m.keep.current * face->pose.layer_values[layer] + m.segment.weights[k];
  }
}
