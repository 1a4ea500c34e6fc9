#pragma once
// Step lists: every animated value of a particle is a small function (a
// step) in one of three lists, birth, update and draw, that reads and
// writes the particle's packed record through a cursor in the step context.
//
// A kind describes its attributes once, as a list of FxAttribute rows in
// the order every kind shares (transform inheritance, shape, scale,
// rotation, position, the field point, the kind's own attributes, alpha,
// alpha inheritance, colour, colour finishing). Each attribute takes its
// value v from a mode word of the record or from a selector computed from
// other fields, and row v - 1 of its table gives the step of each list and
// the record bytes of that value. From that one description the generic
// counting, sizing and building below serve every kind and the group.
//
// A row owns its bytes in all three lists or owns none: a row with bytes
// but a missing step, a row without any step, value 0 and a value past the
// table all count as value 0 (no step, no byte), so the three cursors walk
// the same blocks in the same order whatever the data holds.
#include <array>
#include <cstdint>
#include <span>

#include "effect/particle/fx_random.h"

struct FxBuildContext;
struct FxUpdateFrame;
struct FxGatherFrame;
struct FxParticle;
struct FxStepContext;
struct Matrix44;

using FxStepFn = void (*)(FxStepContext* context);

// The steps of one list. A node holds three list pointers; one is null
// when its list has no step.
struct FxStepList {
  FxStepFn* steps = nullptr;
  uint32_t count = 0;
};

struct FxStepLists {
  FxStepList* birth = nullptr;
  FxStepList* update = nullptr;
  FxStepList* draw = nullptr;
};

struct FxStepCounts {
  uint32_t birth = 0;
  uint32_t update = 0;
  uint32_t draw = 0;
};

// A particle's packed record: the blocks its steps own, in list order, with
// no header of its own.
using FxParticleRecord = uint8_t;

// What counting, sizing and building read besides the record: the record
// whose child list holds the field nodes (types 9 to 15), the field cursor
// (the index of the current field child; the child count when none is
// left) and the two build flags of the creation arguments.
struct FxStepBuildContext {
  const uint8_t* child_list = nullptr;
  uint32_t field_cursor = 0;
  uint8_t flag_b = 0;
  uint8_t flag_c = 0;
};

// A texture layer as the draw steps publish it for the writers.
struct FxTexLayer {
  float cell[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // u, v, width, height
  // Corner (x, y) maps to u = t0 + x ux + y uy, v = t1 + x vx + y vy.
  float uv[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};  // t0, t1, ux, vx, uy, vy
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float matrix[16] = {};  // rows of the model writers' texture matrix
};

// One context per pass of a runner. The head is shared by the three forms;
// the birth, update and draw parts follow. Steps publish values into it for
// the steps after them.
struct FxStepContext {
  // Head.
  FxParticleRecord* record_base = nullptr;
  uint32_t cursor = 0;
  // The first record of the node's block: a particle's random curves are
  // seeded from its record's offset in it.
  const FxParticleRecord* record_block = nullptr;
  const uint8_t* emitter_record = nullptr;
  const uint8_t* child_list = nullptr;  // the record whose children hold the fields
  uint32_t field_cursor = 0;            // index of the current field child
  FxRandom* random = nullptr;           // birth and update
  FxGatherFrame* draw_args = nullptr;   // draw

  // Birth.
  const float* source_position = nullptr;
  const float* source_rotation = nullptr;
  const float* source_scale = nullptr;
  float birth_position[3] = {0.0f, 0.0f, 0.0f};
  float spawn_point[3] = {0.0f, 0.0f, 0.0f};
  float spawn_direction[3] = {1.0f, 1.0f, 1.0f};
  const void* shape_model = nullptr;
  const void* const* field_models = nullptr;
  uint32_t field_model_index = 0;
  uint32_t spawn_index = 0;

  // Update.
  FxUpdateFrame* frame_args = nullptr;
  float time_step = 0.0f;
  FxParticle* header = nullptr;
  float normalized_age = 0.0f;
  uint8_t first_update = 0;
  // The frame's camera (rows 0 to 2 its axes, row 3 its position); only
  // the group transform steps read it.
  const Matrix44* camera = nullptr;
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float* velocity_ref = nullptr;
  const float* angles_ref = nullptr;
  float scale[3] = {0.0f, 0.0f, 0.0f};
  float global_scale[3] = {1.0f, 1.0f, 1.0f};
  float frame_vector[3] = {0.0f, 0.0f, 0.0f};
  float colour[3] = {0.0f, 0.0f, 0.0f};
  // What the group transform step publishes besides the scale: the scaled
  // 3 x 3 rotation (rows) and its rotation quaternion (x, y, z, w).
  float group_matrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  float group_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};

  // Update and draw: the frame the particle lives in. Per emission cycle the
  // emitter's own; the transform-inheritance step redirects them per
  // particle.
  const float* identity_rotation = nullptr;  // four zeros
  const float* position_ref = nullptr;
  const float* rotation_ref = nullptr;
  const float* scale_ref = nullptr;
  const float* matrix_ref = nullptr;  // nine floats, three rows
  float world_position[3] = {0.0f, 0.0f, 0.0f};
  float alpha = 1.0f;

  // Draw.
  const float* global_scale_ref = nullptr;
  float draw_position[3] = {0.0f, 0.0f, 0.0f};
  float angles[3] = {0.0f, 0.0f, 0.0f};
  float particle_scale[3] = {0.0f, 0.0f, 0.0f};
  float node_scale[3] = {0.0f, 0.0f, 0.0f};
  float corner_colours[4][4] = {};  // red, green, blue, alpha per corner
  float texture_colour_scales[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  float colour_keep = 1.0f;
  float colour_add[3] = {0.0f, 0.0f, 0.0f};
  float one = 1.0f;
  float alpha_term1 = 1.0f;
  float alpha_term2 = 0.0f;
  // The trail writers: the point's place along its trail, 0 at the oldest
  // drawn point, 1 at the newest.
  float along = 0.0f;
  FxTexLayer tex_layers[2];
  // FxQuadB: the orientation matrix (rows) and the four corner offsets,
  // which the vertex function then moves to world space.
  float quad_matrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  float quad_corners[4][3] = {};
  // The trail's half-width vector: its point's vertices lie at the world
  // position plus and minus it.
  float half_width[3] = {0.0f, 0.0f, 0.0f};
  // FxModel: the particle's orientation matrix (rows), which the writers
  // copy into its instance record.
  float model_matrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// The address of the block at the cursor, and the cursor moved past it.
inline FxParticleRecord* FxStepBlock(FxStepContext* c) { return c->record_base + c->cursor; }
inline void FxStepAdvance(FxStepContext* c, uint32_t bytes) { c->cursor += bytes; }

// One value of an attribute: its step in each list (null: none) and the
// record bytes each of them moves the cursor by.
struct FxStepRow {
  FxStepFn birth = nullptr;
  FxStepFn update = nullptr;
  FxStepFn draw = nullptr;
  uint32_t bytes = 0;
};

enum class FxAttributeSource : uint8_t {
  kWord,      // a u32 mode word at `at`
  kSelector,  // computed by `selector` from the record
  kFields,    // the field point: one step per field child in each list
};

using FxSelectorFn = uint32_t (*)(const uint8_t* record, const std::array<uint16_t, 2>& fields,
                                  const FxStepBuildContext* context);

struct FxAttribute {
  FxAttributeSource source = FxAttributeSource::kWord;
  uint16_t at = 0;
  FxSelectorFn selector = nullptr;
  std::array<uint16_t, 2> fields = {0, 0};  // what the selector reads
  std::span<const FxStepRow> rows;          // rows[v - 1] for value v
};

using FxAttributeList = std::span<const FxAttribute>;

constexpr FxAttribute FxWordAttribute(uint16_t at, std::span<const FxStepRow> rows) {
  return {FxAttributeSource::kWord, at, nullptr, {0, 0}, rows};
}
constexpr FxAttribute FxSelectorAttribute(FxSelectorFn selector, std::array<uint16_t, 2> fields,
                                          std::span<const FxStepRow> rows) {
  return {FxAttributeSource::kSelector, 0, selector, fields, rows};
}
constexpr FxAttribute FxFieldAttribute() { return {FxAttributeSource::kFields, 0, nullptr, {0, 0}, {}}; }

// The value the attribute takes for the record.
uint32_t FxAttributeValue(const FxAttribute& attribute, const uint8_t* record,
                          const FxStepBuildContext* context);
// The row of that value, or null when the value counts as 0 (see above).
const FxStepRow* FxAttributeRow(const FxAttribute& attribute, uint32_t value);

// Counting, sizing and building over a kind's attributes. Counting adds to
// `counts`; building stores into lists that FxAllocStepLists sized from
// those counts and never past a list's count.
void FxCountSteps(FxAttributeList attributes, FxStepCounts* counts, FxStepBuildContext* context,
                  const uint8_t* record);
uint32_t FxRecordSize(FxAttributeList attributes, FxStepBuildContext* context, const uint8_t* record);
void FxBuildSteps(FxAttributeList attributes, FxStepLists* lists, FxStepBuildContext* context,
                  const uint8_t* record);

// Defines kind K's three step-list builders, Fx<K>CountSteps,
// Fx<K>RecordSize and Fx<K>BuildSteps, over its attribute rows.
#define FX_DEFINE_STEP_BUILDERS(K, attributes)                                                       \
  void Fx##K##CountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record) { \
    FxCountSteps(attributes, counts, context, record);                                               \
  }                                                                                                  \
  uint32_t Fx##K##RecordSize(FxStepBuildContext* context, const uint8_t* record) {                   \
    return FxRecordSize(attributes, context, record);                                                \
  }                                                                                                  \
  void Fx##K##BuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record) {   \
    FxBuildSteps(attributes, lists, context, record);                                                \
  }

// Per list: count 0 gives a null list; otherwise count step pointers and
// then the list pair are taken from the node region. False as soon as a
// take fails (or the array's size would overflow).
bool FxAllocStepLists(FxStepLists* lists, FxBuildContext* build, const FxStepCounts& counts);

// The field nodes' share (the steps are in fx_fields.h). Each sets the
// build context's field cursor to the first field child and visits the
// field children in child order. A disabled field (its enabled byte 0) gets
// one FxFieldSkip in each list and no record bytes.
uint32_t FxCountFieldNodes(FxStepBuildContext* context);
uint32_t FxFieldRecordSize(FxStepBuildContext* context);
void FxAppendFieldStepsA(FxStepLists* lists, uint32_t* index, FxStepBuildContext* context);
void FxAppendFieldStepsB(FxStepLists* lists, uint32_t* index, FxStepBuildContext* context);
void FxAppendFieldStepsC(FxStepLists* lists, uint32_t* index, FxStepBuildContext* context);
// A disabled field in any list: moves the field cursor to the next field
// child.
void FxFieldSkip(FxStepContext* context);

// Runs every step of the list (none for a null list) on the context.
void FxRunStepList(const FxStepList* list, FxStepContext* context);
// The build context of a node's record: its own children hold its fields,
// the cursor on the first of them, the two flags from the creation
// arguments.
FxStepBuildContext FxNodeStepBuildContext(const uint8_t* record, const FxBuildContext* build);

// The index of the first field child of the record at or after `from`, or
// its child count when there is none.
uint32_t FxNextFieldChild(const uint8_t* record, uint32_t from);

// The two computed draw selectors. Alpha inheritance: 0 when |w| <
// 0.000001, else 2 for mode 1 and 1 otherwise. Colour finishing: 1 when
// |k| >= 0.000001, plus 2 for blend mode 4 or 5.
uint32_t FxAlphaInheritValue(float weight, uint32_t mode);
uint32_t FxColourFinishValue(float weight, uint32_t blend_mode);
// The same read from a record: fields = {weight, mode} offsets.
uint32_t FxAlphaInheritSelector(const uint8_t* record, const std::array<uint16_t, 2>& fields,
                                const FxStepBuildContext* context);
uint32_t FxColourFinishSelector(const uint8_t* record, const std::array<uint16_t, 2>& fields,
                                const FxStepBuildContext* context);

// Colour finishing on the red, green and blue of the four corner colours:
// c x colourKeep + colourAdd; c x alpha; both, the multiplication first.
// They own no record bytes.
void FxStepColourInherit(FxStepContext* context);
void FxStepColourByAlpha(FxStepContext* context);
void FxStepColourByAlphaInherit(FxStepContext* context);
// The colour-finishing table, selector values 1 to 3.
extern const std::array<FxStepRow, 3> kFxColourFinishRows;

// The context set-up the runners share.
//
// Birth, once per emission call, after the node's birth-frame callback
// filled the three sources: head, sources, spawn point (0, 0, 0), spawn
// direction (1, 1, 1), shape model and field models; then per particle.
void FxBeginBirthPass(FxStepContext* context, const uint8_t* record, FxRandom* random, const float* position,
                      const float* rotation, const float* scale, const void* shape_model,
                      const void* const* field_models);
void FxBeginBirthParticle(FxStepContext* context, FxParticleRecord* record, uint32_t spawn_index);
// Update, once per pass: head, identity rotation (four zeros), velocity 0,
// zero angles, scale 0, the global scale and frame vector of the frame,
// alpha 1; then per emission cycle and per particle.
void FxBeginUpdatePass(FxStepContext* context, const uint8_t* record, FxRandom* random, FxUpdateFrame* frame);
void FxBeginUpdateParticle(FxStepContext* context, FxParticleRecord* record, float time_step,
                           FxParticle* header, float normalized_age, bool first_update);
// The same with the first field child's index already known (a runner
// finds it once per pass, not once per particle).
inline void FxBeginUpdateParticleAt(FxStepContext* context, FxParticleRecord* record, float time_step,
                                    FxParticle* header, float normalized_age, bool first_update,
                                    uint32_t first_field) {
  context->record_base = record;
  context->cursor = 0;
  context->time_step = time_step;
  context->header = header;
  context->normalized_age = normalized_age;
  context->first_update = first_update ? 1 : 0;
  context->field_cursor = first_field;
}
// A context as its default members make it, to copy from: one copy costs
// less than running every member's initialiser again.
const FxStepContext& FxFreshStepContext();
// Update and draw, per emission cycle: the cycle's frame.
void FxSetCycleFrame(FxStepContext* context, const float* position, const float* rotation, const float* scale,
                     const float* matrix);
// Draw, once per pass: head, the global scale of the draw arguments, the
// identity rotation, the draw position, and the per-particle defaults.
void FxBeginDrawPass(FxStepContext* context, const uint8_t* record, FxGatherFrame* draw_args,
                     const float* draw_position);
// Draw, per emission cycle: colourKeep = 1 - k, colourAdd = parent colour x
// k; with alpha-inheritance mode 1 alphaTerm1 = parent alpha x w and
// alphaTerm2 = 0, else 1 - w and parent alpha x w.
void FxSetDrawCycleTerms(FxStepContext* context, float colour_weight, const float* parent_colour,
                         float alpha_weight, uint32_t alpha_mode, float parent_alpha);
void FxBeginDrawParticle(FxStepContext* context, FxParticleRecord* record, const float* world_position);
// After a particle was written: alpha 1, angles and both scales 0, the
// texture colour scales 1, the FxQuadB corners 0 (a node without a draw list
// draws collapsed quads), the field cursor back to the first field. The
// corner colours start white and each layer's cell is (0, 0, 1, 1) with
// its identity UV transform, so a node whose lists leave them alone draws
// defined values.
void FxResetDrawParticle(FxStepContext* context);
