/*
 * Turns a table of attributes and a node's record into birth, update and draw step lists, and
 * prepares the context those steps run on. Building goes in a fixed order: FxCountSteps,
 * FxAllocStepLists, then FxBuildSteps with the same record and flags, so that the counts match
 * what is stored. A runner then begins a pass, begins each particle and runs the list. The record
 * cursor and the field cursor are the state the steps share, and the begin functions rewind them
 * so that each step finds its own block and field child.
 */
#include "effect/particle/steps/fx_steps.h"

#include <cmath>
#include <cstring>

#include "effect/particle/emitter/fx_fields.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"

namespace {

constexpr float kFxZeroTest = 0.000001f;

// Shared by every context: the no-rotation quaternion and the zero angles.
constexpr float kZeroQuaternion[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kZeroAngles[3] = {0.0f, 0.0f, 0.0f};

// Copies bytes instead of casting the pointer, so the offset needs no alignment.
uint32_t U32At(const uint8_t* record, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, record + at, 4);
  return v;
}

float F32At(const uint8_t* record, uint32_t at) {
  float v;
  std::memcpy(&v, record + at, 4);
  return v;
}

bool IsFieldType(uint32_t type) { return type >= 9 && type <= 15; }

// A null row makes the callers add FxFieldSkip and no record bytes.
const FxStepRow* EnabledFieldRow(const uint8_t* child) { return FxFieldRow(child); }

// With no child list the count is 0, matching the 0 that FxNextFieldChild returns for null, so the
// field loops do not run.
uint32_t FieldChildCount(const FxStepBuildContext* context) {
  return context->child_list == nullptr ? 0u : FxNodeChildCount(context->child_list);
}

// Stores at the list's running index, never past its count.
void Store(FxStepList* list, uint32_t* index, FxStepFn step) {
  if (list != nullptr && *index < list->count) list->steps[*index] = step;
  // Advances even when nothing was stored, so the index tells how many steps were offered, not how
  // many fitted.
  ++*index;
}

// kList is 0 for birth, 1 for update and 2 for draw.
template <int kList>
void AppendFieldSteps(FxStepList* list, uint32_t* index, FxStepBuildContext* context) {
  const uint32_t children = FieldChildCount(context);
  // Each list starts again at the first field child and gets one step per field, the number
  // FxCountFieldNodes counted. After the loop the cursor rests on the last field child, or on the
  // child count if there was none.
  context->field_cursor = FxNextFieldChild(context->child_list, 0);
  for (uint32_t i = context->field_cursor; i < children; i = FxNextFieldChild(context->child_list, i + 1)) {
    context->field_cursor = i;
    const FxStepRow* row = EnabledFieldRow(FxNodeChild(context->child_list, static_cast<int32_t>(i)));
    FxStepFn step = &FxFieldSkip;
    if (row != nullptr) step = kList == 0 ? row->birth : kList == 1 ? row->update : row->draw;
    Store(list, index, step);
  }
}

}  // namespace

// Each pointer is called without a null test, so a list may run only after FxBuildSteps has filled
// all of its count.
void FxRunStepList(const FxStepList* list, FxStepContext* context) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) list->steps[i](context);
}

// The record serves as its own child list, and build must not be null because both flags are read
// from it.
FxStepBuildContext FxNodeStepBuildContext(const uint8_t* record, const FxBuildContext* build) {
  FxStepBuildContext s;
  s.child_list = record;
  s.field_cursor = FxNextFieldChild(record, 0);
  s.flag_b = build->preroll_steps[0];
  s.flag_c = build->preroll_steps[1];
  return s;
}

// Null children and other types are passed over. If children 1 and 3 of four are fields, starting
// from 0 gives 1, from 2 gives 3 and from 4 gives 4, so a cursor at the end stays there.
uint32_t FxNextFieldChild(const uint8_t* record, uint32_t from) {
  if (record == nullptr) return 0;
  const uint32_t count = FxNodeChildCount(record);
  for (uint32_t i = from; i < count; ++i) {
    const uint8_t* child = FxNodeChild(record, static_cast<int32_t>(i));
    if (child != nullptr && IsFieldType(FxNodeTypeOf(child))) return i;
  }
  return count;
}

uint32_t FxAttributeValue(const FxAttribute& attribute, const uint8_t* record,
                          const FxStepBuildContext* context) {
  switch (attribute.source) {
    case FxAttributeSource::kWord:
      return U32At(record, attribute.at);
    case FxAttributeSource::kSelector:
      return attribute.selector != nullptr ? attribute.selector(record, attribute.fields, context) : 0u;
    // The field point has no value of its own; counting, sizing and building handle it before
    // asking for one.
    case FxAttributeSource::kFields:
      break;
  }
  return 0;
}

const FxStepRow* FxAttributeRow(const FxAttribute& attribute, uint32_t value) {
  // Values count from 1, so value 1 is rows[0].
  if (value == 0 || value > attribute.rows.size()) return nullptr;
  const FxStepRow& row = attribute.rows[value - 1];
  const bool all = row.birth != nullptr && row.update != nullptr && row.draw != nullptr;
  const bool any = row.birth != nullptr || row.update != nullptr || row.draw != nullptr;
  // If a row of 16 bytes lacked its draw step, the draw cursor would stay 16 bytes behind and
  // later draw steps would read the wrong blocks. Rows with 0 bytes move no cursor and may leave
  // steps out.
  if (!any || (row.bytes != 0 && !all)) return nullptr;
  return &row;
}

// Adds to what the counts already hold, so the caller starts them at 0.
void FxCountSteps(FxAttributeList attributes, FxStepCounts* counts, FxStepBuildContext* context,
                  const uint8_t* record) {
  for (const FxAttribute& a : attributes) {
    if (a.source == FxAttributeSource::kFields) {
      // A field counts once in all three lists, even when disabled, because FxFieldSkip takes its
      // place.
      const uint32_t fields = FxCountFieldNodes(context);
      counts->birth += fields;
      counts->update += fields;
      counts->draw += fields;
      continue;
    }
    const FxStepRow* row = FxAttributeRow(a, FxAttributeValue(a, record, context));
    if (row == nullptr) continue;
    counts->birth += row->birth != nullptr ? 1u : 0u;
    counts->update += row->update != nullptr ? 1u : 0u;
    counts->draw += row->draw != nullptr ? 1u : 0u;
  }
}

// The same rows that give the steps give the bytes, so the size matches how far the cursors move.
uint32_t FxRecordSize(FxAttributeList attributes, FxStepBuildContext* context, const uint8_t* record) {
  uint32_t size = 0;
  for (const FxAttribute& a : attributes) {
    if (a.source == FxAttributeSource::kFields) {
      size += FxFieldRecordSize(context);
    } else if (const FxStepRow* row = FxAttributeRow(a, FxAttributeValue(a, record, context))) {
      size += row->bytes;
    }
  }
  return size;
}

void FxBuildSteps(FxAttributeList attributes, FxStepLists* lists, FxStepBuildContext* context,
                  const uint8_t* record) {
  // The three indices run apart: a row with just an update step, such as the group's transform,
  // moves only update. Within each list the table's order is kept.
  uint32_t birth = 0;
  uint32_t update = 0;
  uint32_t draw = 0;
  for (const FxAttribute& a : attributes) {
    if (a.source == FxAttributeSource::kFields) {
      FxAppendFieldStepsA(lists, &birth, context);
      FxAppendFieldStepsB(lists, &update, context);
      FxAppendFieldStepsC(lists, &draw, context);
      continue;
    }
    const FxStepRow* row = FxAttributeRow(a, FxAttributeValue(a, record, context));
    if (row == nullptr) continue;
    if (row->birth != nullptr) Store(lists->birth, &birth, row->birth);
    if (row->update != nullptr) Store(lists->update, &update, row->update);
    if (row->draw != nullptr) Store(lists->draw, &draw, row->draw);
  }
}

// Counts of 3, 0 and 5 give a birth list of 3, a null update list and a draw list of 5. On a
// failed take the current slot is left null and the later ones are not touched.
bool FxAllocStepLists(FxStepLists* lists, FxBuildContext* build, const FxStepCounts& counts) {
  FxStepList** slots[3] = {&lists->birth, &lists->update, &lists->draw};
  const uint32_t sizes[3] = {counts.birth, counts.update, counts.draw};
  for (int i = 0; i < 3; ++i) {
    *slots[i] = nullptr;
    if (sizes[i] == 0) continue;
    auto* steps = static_cast<FxStepFn*>(FxBuildTakeNodeArray(build, sizes[i], sizeof(FxStepFn)));
    if (steps == nullptr) return false;
    auto* list = static_cast<FxStepList*>(FxBuildTakeNode(build, sizeof(FxStepList)));
    if (list == nullptr) return false;
    // The slots hold null until FxBuildSteps fills them.
    for (uint32_t s = 0; s < sizes[i]; ++s) steps[s] = nullptr;
    list->steps = steps;
    list->count = sizes[i];
    *slots[i] = list;
  }
  return true;
}

// Moves the context's cursor as it walks; the other field walks set it back to the first field
// themselves, so their order does not matter.
uint32_t FxCountFieldNodes(FxStepBuildContext* context) {
  const uint32_t children = FieldChildCount(context);
  context->field_cursor = FxNextFieldChild(context->child_list, 0);
  uint32_t count = 0;
  for (uint32_t i = context->field_cursor; i < children; i = FxNextFieldChild(context->child_list, i + 1)) {
    context->field_cursor = i;
    ++count;
  }
  return count;
}

uint32_t FxFieldRecordSize(FxStepBuildContext* context) {
  const uint32_t children = FieldChildCount(context);
  context->field_cursor = FxNextFieldChild(context->child_list, 0);
  uint32_t size = 0;
  for (uint32_t i = context->field_cursor; i < children; i = FxNextFieldChild(context->child_list, i + 1)) {
    context->field_cursor = i;
    // Disabled fields add nothing here although they were counted as steps.
    if (const FxStepRow* row = EnabledFieldRow(FxNodeChild(context->child_list, static_cast<int32_t>(i)))) {
      size += row->bytes;
    }
  }
  return size;
}

// The list pointer may be null when its count was 0; Store then just advances the index.
void FxAppendFieldStepsA(FxStepLists* lists, uint32_t* index, FxStepBuildContext* context) {
  AppendFieldSteps<0>(lists->birth, index, context);
}
void FxAppendFieldStepsB(FxStepLists* lists, uint32_t* index, FxStepBuildContext* context) {
  AppendFieldSteps<1>(lists->update, index, context);
}
void FxAppendFieldStepsC(FxStepLists* lists, uint32_t* index, FxStepBuildContext* context) {
  AppendFieldSteps<2>(lists->draw, index, context);
}

void FxFieldSkip(FxStepContext* context) {
  // Searching from one past the current child moves beyond the disabled field. Without this the
  // next field's step would work on the wrong child.
  context->field_cursor = FxNextFieldChild(context->child_list, context->field_cursor + 1);
}

// The mode matters only once the weight counts: 0.5 gives 2 for mode 1 and 1 for other modes,
// while 0 gives 0 for any mode.
uint32_t FxAlphaInheritValue(float weight, uint32_t mode) {
  if (std::fabs(weight) < kFxZeroTest) return 0;
  return mode == 1 ? 2u : 1u;
}

// Works as two bits, 1 for inheritance and 2 for alpha. Weight 0.5 with blend mode 4 gives 3, the
// row that does both; weight 0 with blend mode 5 gives 2.
uint32_t FxColourFinishValue(float weight, uint32_t blend_mode) {
  uint32_t v = std::fabs(weight) >= kFxZeroTest ? 1u : 0u;
  if (blend_mode == 4 || blend_mode == 5) v += 2;
  return v;
}

uint32_t FxAlphaInheritSelector(const uint8_t* record, const std::array<uint16_t, 2>& fields,
                                const FxStepBuildContext*) {
  return FxAlphaInheritValue(F32At(record, fields[0]), U32At(record, fields[1]));
}

uint32_t FxColourFinishSelector(const uint8_t* record, const std::array<uint16_t, 2>& fields,
                                const FxStepBuildContext*) {
  return FxColourFinishValue(F32At(record, fields[0]), U32At(record, fields[1]));
}

// Blends towards the parent's colour with the terms of FxSetDrawCycleTerms. With weight 0.25 and
// parent 0.4, keep is 0.75 and add is 0.1, so 0.8 becomes 0.7. The corner's fourth component is
// left alone.
void FxStepColourInherit(FxStepContext* context) {
  for (float* corner : context->corner_colours) {
    for (int c = 0; c < 3; ++c) corner[c] = corner[c] * context->colour_keep + context->colour_add[c];
  }
}

// Uses the context's alpha as it stands, so the steps that set it have to come earlier in the draw
// list.
void FxStepColourByAlpha(FxStepContext* context) {
  for (float* corner : context->corner_colours) {
    for (int c = 0; c < 3; ++c) corner[c] *= context->alpha;
  }
}

void FxStepColourByAlphaInherit(FxStepContext* context) {
  // Alpha first, so that it does not dim the parent's share. From 0.8 with alpha 0.5, keep 0.75
  // and add 0.1 this gives 0.4; the other order would give 0.35.
  FxStepColourByAlpha(context);
  FxStepColourInherit(context);
}

// The rows follow the values of FxColourFinishValue, so the two have to change together.
const std::array<FxStepRow, 3> kFxColourFinishRows = {{
    {nullptr, nullptr, &FxStepColourInherit, 0},
    {nullptr, nullptr, &FxStepColourByAlpha, 0},
    {nullptr, nullptr, &FxStepColourByAlphaInherit, 0},
}};

// Stores the pointers without copying what they point to, so the sources and models must outlive
// the pass. Spawn point and direction are set here and not per particle, so what a step writes
// there lasts until something overwrites it.
void FxBeginBirthPass(FxStepContext* context, const uint8_t* record, FxRandom* random, const float* position,
                      const float* rotation, const float* scale, const void* shape_model,
                      const void* const* field_models) {
  context->emitter_record = record;
  context->child_list = record;
  context->random = random;
  context->source_position = position;
  context->source_rotation = rotation;
  context->source_scale = scale;
  for (int i = 0; i < 3; ++i) {
    context->spawn_point[i] = 0.0f;
    context->spawn_direction[i] = 1.0f;
  }
  context->shape_model = shape_model;
  context->field_models = field_models;
  context->field_cursor = FxNextFieldChild(record, 0);
}

// Needs the child list from FxBeginBirthPass. Both cursors and the field model index go back to
// the start, since the previous particle's steps moved them.
void FxBeginBirthParticle(FxStepContext* context, FxParticleRecord* record, uint32_t spawn_index) {
  context->record_base = record;
  context->cursor = 0;
  context->spawn_index = spawn_index;
  context->field_cursor = FxNextFieldChild(context->child_list, 0);
  context->field_model_index = 0;
}

void FxBeginUpdatePass(FxStepContext* context, const uint8_t* record, FxRandom* random,
                       FxUpdateFrame* frame) {
  context->emitter_record = record;
  context->child_list = record;
  context->random = random;
  context->frame_args = frame;
  // Points into the frame, which must therefore outlive the pass. A null frame gives no camera, a
  // global scale of 1 and a zero frame vector.
  context->camera = frame != nullptr ? &frame->camera : nullptr;
  context->identity_rotation = kZeroQuaternion;
  // Lets steps read angles through the pointer even when no rotation step redirects it.
  context->angles_ref = kZeroAngles;
  for (int i = 0; i < 3; ++i) {
    // Velocity, scale and alpha are reset once per pass, not per particle, so a value that varies
    // between particles has to be written for each one.
    context->velocity[i] = 0.0f;
    context->scale[i] = 0.0f;
    context->global_scale[i] = frame != nullptr ? frame->uniform_scale : 1.0f;
    context->frame_vector[i] = frame != nullptr ? frame->extra[i] : 0.0f;
  }
  context->alpha = 1.0f;
  context->field_cursor = FxNextFieldChild(record, 0);
}

// Searches for the first field child on each call; a loop over many particles can find it once and
// call FxBeginUpdateParticleAt.
void FxBeginUpdateParticle(FxStepContext* context, FxParticleRecord* record, float time_step,
                           FxParticle* header, float normalized_age, bool first_update) {
  FxBeginUpdateParticleAt(context, record, time_step, header, normalized_age, first_update,
                          FxNextFieldChild(context->child_list, 0));
}

const FxStepContext& FxFreshStepContext() {
  // Built on the first call and shared from then on, so callers copy it before changing anything.
  static const FxStepContext kFresh{};
  return kFresh;
}

// Keeps pointers only, so the four arrays must stay valid for the cycle. The group's composing
// steps read the matrix, and its camera billboard reads the scale instead.
void FxSetCycleFrame(FxStepContext* context, const float* position, const float* rotation, const float* scale,
                     const float* matrix) {
  context->position_ref = position;
  context->rotation_ref = rotation;
  context->scale_ref = scale;
  context->matrix_ref = matrix;
}

void FxBeginDrawPass(FxStepContext* context, const uint8_t* record, FxGatherFrame* draw_args,
                     const float* draw_position) {
  context->emitter_record = record;
  context->child_list = record;
  context->draw_args = draw_args;
  context->global_scale_ref = draw_args != nullptr ? draw_args->scale : nullptr;
  context->identity_rotation = kZeroQuaternion;
  for (int i = 0; i < 3; ++i) context->draw_position[i] = draw_position != nullptr ? draw_position[i] : 0.0f;
  // Comes last because it finds the first field through the child list set above.
  FxResetDrawParticle(context);
}

// The parent's colour is read even at weight 0, so it must not be null. With alpha weight 0.25 and
// parent alpha 0.8, mode 1 gives the terms 0.2 and 0, and other modes give 0.75 and 0.2.
void FxSetDrawCycleTerms(FxStepContext* context, float colour_weight, const float* parent_colour,
                         float alpha_weight, uint32_t alpha_mode, float parent_alpha) {
  context->colour_keep = 1.0f - colour_weight;
  for (int i = 0; i < 3; ++i) context->colour_add[i] = parent_colour[i] * colour_weight;
  if (alpha_mode == 1) {
    context->alpha_term1 = parent_alpha * alpha_weight;
    context->alpha_term2 = 0.0f;
  } else {
    context->alpha_term1 = 1.0f - alpha_weight;
    context->alpha_term2 = parent_alpha * alpha_weight;
  }
}

// Rewinds only the record cursor. Alpha, colours and the field cursor rely on FxResetDrawParticle
// having run since the last particle, or on FxBeginDrawPass for the first.
void FxBeginDrawParticle(FxStepContext* context, FxParticleRecord* record, const float* world_position) {
  context->record_base = record;
  context->cursor = 0;
  for (int i = 0; i < 3; ++i) context->world_position[i] = world_position[i];
}

// Leaves the colour and alpha inheritance terms alone, since they belong to the emission cycle and
// not to one particle.
void FxResetDrawParticle(FxStepContext* context) {
  context->alpha = 1.0f;
  for (int i = 0; i < 3; ++i) {
    context->angles[i] = 0.0f;
    context->particle_scale[i] = 0.0f;
    context->node_scale[i] = 0.0f;
  }
  for (float* layer : context->texture_colour_scales) {
    for (int i = 0; i < 4; ++i) layer[i] = 1.0f;
  }
  // The finishing steps change these colours in place, so without the reset one particle's result
  // would tint the next if no step set its colour.
  for (float* corner : context->corner_colours) {
    for (int i = 0; i < 4; ++i) corner[i] = 1.0f;
  }
  for (float* corner : context->quad_corners) {
    for (int i = 0; i < 3; ++i) corner[i] = 0.0f;
  }
  for (FxTexLayer& layer : context->tex_layers) {
    const float cell[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // In the order t0, t1, ux, vx, uy, vy this maps corner (1, 0) to u = 1, v = 0 and corner (0,
    // 1) to u = 0, v = 1.
    const float uv[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) layer.cell[i] = cell[i];
    for (int i = 0; i < 6; ++i) layer.uv[i] = uv[i];
  }
  context->field_cursor = FxNextFieldChild(context->child_list, 0);
}
