/*
 * Supplies the callbacks that give a node its parent's transform, and the selectors that choose
 * among them. A selector reads three inheritance words from a data record, at offsets that depend
 * on the node type, and passes them to one of two shared choosers. The choosers compare the words
 * and return a plain function pointer, so later calls need neither the record nor the words. No
 * state is kept here; the callbacks work only on the buffers and pointers they are handed.
 */
#include "effect/particle/fx_frame.h"

#include <cstring>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_motion.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"

namespace {

struct InheritWords {
  uint32_t mode0, mode1, mode2;
};

InheritWords WordsAt(const uint8_t* record, uint32_t at0, uint32_t at1, uint32_t at2) {
  return {FxRecordU32(record, at0), FxRecordU32(record, at1), FxRecordU32(record, at2)};
}

// The type only picks the offsets. It must be one that FxEmitterFieldsOf has a row for, since the
// row is used at once.
InheritWords EmitterWords(const uint8_t* record, uint32_t type) {
  const FxEmitterFields* f = FxEmitterFieldsOf(type);
  return WordsAt(record, f->inherit_mode0, f->inherit_mode1, f->inherit_mode2);
}

InheritWords GroupWords(const uint8_t* record) {
  return WordsAt(record, kFxGroupInheritMode0, kFxGroupInheritMode1, kFxGroupInheritMode2);
}

FxBirthFrameFn Birth(const InheritWords& w, bool copy_a) {
  return FxSelectBirthFrame(w.mode0, w.mode1, w.mode2, copy_a);
}
// mode0 has no part in the update choice; it matters only at birth.
FxUpdateFrameFn Update(const InheritWords& w) { return FxSelectUpdateFrame(w.mode1, w.mode2); }

}  // namespace

// With no parent the three outputs keep what they held, so the caller must fill them beforehand if
// it reads them afterwards. The copy sizes come from the root's own members, which must therefore
// stay as large as the callers' buffers of 3, 4 and 3 floats.
void FxCopySourceTransform(float* position, float* rotation, float* scale, const FxUpdateFrame*,
                           const void* parent) {
  if (parent == nullptr) return;
  const FxRootNode* root = static_cast<const FxRootNode*>(parent);
  std::memcpy(position, root->translation, sizeof root->translation);
  std::memcpy(rotation, root->rotation, sizeof root->rotation);
  std::memcpy(scale, root->scale, sizeof root->scale);
}

// Never looks at the parent, so unlike the copying callback it also writes all ten floats when
// there is none.
void FxEmptyBirthFrame(float* position, float* rotation, float* scale, const FxUpdateFrame*, const void*) {
  for (int i = 0; i < 3; ++i) {
    position[i] = 0.0f;
    scale[i] = 1.0f;
  }
  rotation[0] = rotation[1] = rotation[2] = 0.0f;
  rotation[3] = 1.0f;
}

const float* FxMatrixUniform(float* out, float g, const float*, const float*, const float*) {
  const float m[9] = {g, 0.0f, 0.0f, 0.0f, g, 0.0f, 0.0f, 0.0f, g};
  std::memcpy(out, m, sizeof m);
  return out;
}

const float* FxMatrixFromScale(float* out, float, const float* s, const float*, const float*) {
  const float m[9] = {s[0], 0.0f, 0.0f, 0.0f, s[1], 0.0f, 0.0f, 0.0f, s[2]};
  std::memcpy(out, m, sizeof m);
  return out;
}

// The global scale goes to all three rows and the parent's scale is left out. With g = 2 and
// rotation (0, 0, 0, 1) the result equals FxMatrixUniform's: 2 on the diagonal.
const float* FxMatrixFromRotation(float* out, float g, const float*, const float* rotation, const float*) {
  const float scale[3] = {g, g, g};
  FxQuatToMatrix(rotation, scale, out);
  return out;
}

// `out` stays unwritten, so callers must read the returned pointer, which is good only as long as
// the parent's matrix is.
const float* FxMatrixFromSource(float*, float, const float*, const float*, const float* matrix) {
  return matrix;
}

// Only the exact triple counts: (0, 1, 0) still takes a parent transform. For (0, 1, 1) copy_a
// makes no difference.
FxBirthFrameFn FxSelectBirthFrame(uint32_t mode0, uint32_t mode1, uint32_t mode2, bool copy_a) {
  if (mode0 == 0 && mode1 == 1 && mode2 == 1) return &FxEmptyBirthFrame;
  return copy_a ? &FxParentChainTransform : &FxCopySourceTransform;
}

// Each word is compared with exact values, so (1, 1) and also (2, 0) fall through to the parent's
// matrix.
FxUpdateFrameFn FxSelectUpdateFrame(uint32_t r, uint32_t k) {
  if (r == 0 && k == 0) return &FxMatrixUniform;
  if (r == 0 && k == 1) return &FxMatrixFromScale;
  if (r == 1 && k == 0) return &FxMatrixFromRotation;
  return &FxMatrixFromSource;
}

FxBirthFrameFn FxGroupSelectBirthFrameA(const uint8_t* record) { return Birth(GroupWords(record), true); }
FxBirthFrameFn FxGroupSelectBirthFrameB(const uint8_t* record) { return Birth(GroupWords(record), false); }
FxUpdateFrameFn FxGroupSelectUpdateFrame(const uint8_t* record) { return Update(GroupWords(record)); }

// FxModel and FxTrail keep their words at the same offsets.
FxBirthFrameFn FxModelTrailSelectBirthFrameA(const uint8_t* record) {
  // The model's offsets serve trail records too. If the two layouts ever part, this selector and
  // the next two need a trail version.
  return Birth(EmitterWords(record, kFxNodeModel), true);
}
FxBirthFrameFn FxModelTrailSelectBirthFrameB(const uint8_t* record) {
  return Birth(EmitterWords(record, kFxNodeModel), false);
}
FxUpdateFrameFn FxModelTrailSelectUpdateFrame(const uint8_t* record) {
  return Update(EmitterWords(record, kFxNodeModel));
}

FxBirthFrameFn FxQuadASelectBirthFrameA(const uint8_t* record) {
  return Birth(EmitterWords(record, kFxNodeQuadA), true);
}
FxBirthFrameFn FxQuadASelectBirthFrameB(const uint8_t* record) {
  return Birth(EmitterWords(record, kFxNodeQuadA), false);
}
FxUpdateFrameFn FxQuadASelectUpdateFrame(const uint8_t* record) {
  return Update(EmitterWords(record, kFxNodeQuadA));
}

FxBirthFrameFn FxQuadBSelectBirthFrameA(const uint8_t* record) {
  return Birth(EmitterWords(record, kFxNodeQuadB), true);
}
FxBirthFrameFn FxQuadBSelectBirthFrameB(const uint8_t* record) {
  return Birth(EmitterWords(record, kFxNodeQuadB), false);
}
FxUpdateFrameFn FxQuadBSelectUpdateFrame(const uint8_t* record) {
  return Update(EmitterWords(record, kFxNodeQuadB));
}

FxBirthFrameFn FxPointSelectBirthFrameA(const uint8_t* record) {
  return Birth(EmitterWords(record, kFxNodePoint), true);
}
FxBirthFrameFn FxPointSelectBirthFrameB(const uint8_t* record) {
  return Birth(EmitterWords(record, kFxNodePoint), false);
}
FxUpdateFrameFn FxPointSelectUpdateFrame(const uint8_t* record) {
  return Update(EmitterWords(record, kFxNodePoint));
}
