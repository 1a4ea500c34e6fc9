/*
 * Runs a group: an emitter whose particles are themselves parents of the child nodes. Creation
 * gives each emission cycle a fixed slice of one particle array; a trigger arms a cycle for a
 * parent, emission spawns and ages particles in the slice, and simulation runs their update steps
 * and then the children. Each spawned particle triggers the child list, so its address becomes the
 * parent of the nodes below it. The copy_a flag tells whether a parent is a group particle or the
 * root node, and so which cast is right. Memory accounting must mirror creation.
 */
#include "effect/particle/emitter/fx_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_fields.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_ref.h"
#include "effect/particle/steps/fx_group_steps.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"

namespace {

// Group record fields the node reads.
enum : uint32_t {
  kParticleLoop = 105,
  kEmitLoop = 106,
  kBurstLoop = 107,
  kStartDelay = 120,
  kStartDelayRange = 124,
  kLifeBase = 128,
  kLifeRange = 132,
  kSeed = 140,
  kEmitCount = 144,
  kEmitDuration = 148,
  kEmitRepeats = 152,
  kEmitPause = 156,
  kEmitPauseRange = 160,
  kBurstLoops = 164,
  // Mode 1 takes the group's duration from its children and makes its particles endless. Only mode
  // 0 lets Emit mark a particle dead for outliving its life, and any non-zero mode ends the group
  // by its cycles and children instead of by its particles.
  kEndMode = 196,
  kAlphaInherit = 212,
  kColourInherit = 216,
  kEmitInterval = 220,
  kBurstMode = 256,
  kFixedSeed = 260,
  // Number of entries in the burst table, not of particles; each entry carries its own particle
  // count.
  kBurstCount = 264,
  kBurstTable = 272,
  kShapeModelSource = 296,
};

uint32_t U32(const uint8_t* r, uint32_t at) { return FxRecordU32(r, at); }
int32_t I32(const uint8_t* r, uint32_t at) { return FxRecordI32(r, at); }
float F32(const uint8_t* r, uint32_t at) { return FxRecordF32(r, at); }
bool Flag(const uint8_t* r, uint32_t at) { return FxRecordU8(r, at) != 0; }
bool Burst(const uint8_t* r) { return U32(r, kBurstMode) != 0; }

// Casting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and
// large values saturate. The limit 9.2e18 lies just inside 2^63, about 9.223e18, which keeps the
// final cast in range.
int64_t Trunc64(double f) {
  if (!(f == f)) return 0;
  if (f >= 9.2e18) return INT64_MAX;
  if (f <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(f);
}

int32_t Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// An empty array counts as 0 bytes without asking FxCarveArray.
uint64_t CarveArray(uint64_t count, uint64_t size) { return count == 0 ? 0 : FxCarveArray(count, size); }

FxGroupNode* Group(void* node) { return static_cast<FxGroupNode*>(node); }

// max(1, ceil(emitDuration / emitInterval)); 0 when the interval is under
// one tick.
uint64_t Batches(const uint8_t* r) {
  const float interval = F32(r, kEmitInterval);
  if (FxUnitsToTicks(interval) < 1) return 0;
  // A duration of 1000 with an interval of 300 gives 3.33 and so 4 batches; a duration of 0 still
  // gives 1.
  const float q = static_cast<float>(U32(r, kEmitDuration)) / interval;
  const int64_t c = Trunc64(std::ceil(static_cast<double>(q)));
  return std::max<uint64_t>(1, static_cast<uint64_t>(std::clamp<int64_t>(c, 0, UINT32_MAX)));
}

// A burst entry stores its count as a float: the fraction is dropped, so 2.9 gives 2, and NaN or a
// negative count gives 0.
uint32_t EntryCount(float count) {
  const int64_t n = Trunc64(count);
  return n <= 0 ? 0u : n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// k x C x scale, truncated; -1 beyond the int32 range.
int64_t ScaledCount(int64_t k, uint64_t c, float scale) {
  // A k of -1, the failure value of FxGroupCycleCapacity, comes out as 0 here. Create therefore
  // tests the result for k <= 0, while accounting has to test k before the call.
  if (k <= 0 || c == 0) return 0;
  // The product is formed in double, so a large k x C cannot wrap before the range check.
  const double v = static_cast<double>(static_cast<uint64_t>(k)) * static_cast<double>(c) * scale;
  const int64_t p = Trunc64(v);
  if (p > INT32_MAX) return -1;
  return p < 0 ? 0 : p;
}

const float kZero3[3] = {0.0f, 0.0f, 0.0f};
const float kUnit3[3] = {1.0f, 1.0f, 1.0f};
const float kIdentityQuat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kIdentity9[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// A parent's transform as borrowed pointers into the particle or root node, good only while that
// object lives; the colour is a copy. The defaults point at constants, so a null parent reads as
// the identity transform and white.
struct Parent {
  const float* position = kZero3;
  const float* rotation = kIdentityQuat;
  const float* scale = kUnit3;
  const float* matrix = kIdentity9;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The cast follows copy_a alone, so a wrong flag would read the wrong type. A root node supplies
// no colour and leaves white.
Parent ParentOf(const void* parent, bool copy_a) {
  Parent p;
  if (parent == nullptr) return p;
  if (copy_a) {
    const FxGroupParticle* g = static_cast<const FxGroupParticle*>(parent);
    p.position = g->position;
    p.rotation = g->rotation;
    p.scale = g->scale;
    p.matrix = g->matrix;
    std::memcpy(p.colour, g->colour, sizeof p.colour);
    return p;
  }
  const FxRootNode* root = static_cast<const FxRootNode*>(parent);
  p.position = root->translation;
  p.rotation = root->rotation;
  p.scale = root->scale;
  p.matrix = root->axes;
  return p;
}

// Such a particle does not expire when its age passes its life.
bool Lasting(const FxGroupParticle* p) { return p->endless || p->head.loop; }

// An age of exactly 0 is not a source yet: a new particle starts at 0 and becomes active once Emit
// has aged it above that.
bool ParticleSourceOk(const FxGroupParticle* p) {
  if (p == nullptr || p->dead || !p->active || p->head.age <= 0) return false;
  return Lasting(p) || p->head.age <= p->head.life;
}

bool SourceOk(const void* parent, bool copy_a) {
  if (parent == nullptr) return false;
  if (copy_a) return ParticleSourceOk(static_cast<const FxGroupParticle*>(parent));
  const FxRootNode* root = static_cast<const FxRootNode*>(parent);
  // A root duration of 0 sets no limit, and the moment when elapsed equals the duration still
  // counts as running.
  return root->duration == 0 || root->elapsed <= root->duration;
}

// The part of the frame step to leave out because the parent particle's own cycle had not started
// yet. Emit stores it in each live particle and adds it up down the chain; a root parent has none.
float OffsetOf(const void* parent, bool copy_a) {
  return copy_a && parent != nullptr ? static_cast<const FxGroupParticle*>(parent)->activation_offset : 0.0f;
}

// The recent particles of a cycle, oldest first.
template <typename F>
void ForRecent(FxGroupNode* node, const FxEmissionCycle* c, F&& f) {
  const int64_t slice = int64_t{c->slice_end} - c->slice_start;
  // Only the last min(slice, serial) writes are still present in the ring. With slots 10 to 13, a
  // slice_end of 14, write index 12 and serial 6, w is 2 and n is 4, so k runs from -2 to 1 and
  // visits 12, 13, 10, 11.
  const int64_t n = std::min<int64_t>(slice, c->spawn_serial);
  const int64_t w = int64_t{c->write_index} - c->slice_start;
  for (int64_t k = w - n; k < w; ++k) {
    const uint32_t index = static_cast<uint32_t>(k < 0 ? c->slice_end + k : c->slice_start + k);
    f(&node->particles[index]);
  }
}

// Whether the cycle will spawn no more, even if its particles live on. A looping continuous cycle
// is done only when stopped; a burst with no entries is done at once, looping or not.
bool CycleDone(const uint8_t* r, const FxEmissionCycle* c) {
  if (c->stopped) return true;
  if (!Burst(r)) return !Flag(r, kEmitLoop) && c->emitted >= c->total_to_emit;
  if (U32(r, kBurstCount) == 0) return true;
  return !Flag(r, kBurstLoop) && c->passes_left <= 0;
}

// Spawns first and ages afterwards, so a particle born in this call is also aged by this call's
// step. Simulate moves no ages itself; it works with the ones left here.
void Emit(FxGroupNode* node, FxUpdateFrame* frame, bool copy_a) {
  if (node->finished || node->children == nullptr || frame->paused) return;
  const uint8_t* r = node->record;
  const bool end_mode0 = I32(r, kEndMode) == 0;
  const float saved = frame->time_step;
  node->active_this_frame = 0;
  for (uint32_t i = 0; i < node->cycles_used; ++i) {
    FxEmissionCycle* c = &node->cycles[i];
    if (frame->stopping) c->stopped = 1;
    if (!SourceOk(c->parent, copy_a)) {
      const FxGroupParticle* gp = copy_a ? static_cast<const FxGroupParticle*>(c->parent) : nullptr;
      // A root parent that is over, or a group particle that is dead or expired, takes its
      // particles with it. A group particle that is merely not active yet leaves them inactive but
      // not dead.
      const bool gone =
          !copy_a || gp == nullptr || gp->dead || (!Lasting(gp) && gp->head.age > gp->head.life);
      ForRecent(node, c, [&](FxGroupParticle* p) {
        p->dead = gone ? 1 : 0;
        p->active = 0;
      });
      continue;
    }
    float off = OffsetOf(c->parent, copy_a);
    // The rest of a start delay is cut from the step. With -3000 ticks left, 0.3 is cut: a step of
    // 0.5 leaves 0.2 for spawning and ageing, and a step of 0.3 or less skips the cycle. The delay
    // itself is counted in Simulate, not here.
    if (c->delay_ticks < 0) {
      off += static_cast<float>(-int64_t{c->delay_ticks}) * 0.0001f;
      if (saved <= off) continue;
    }
    // The cycle functions get their step through the frame, so the shortened one is put there for
    // this cycle and the full one put back before the next cycle or the children see the frame.
    // Skipped cycles leave the loop body before this point.
    frame->time_step = saved - off;
    if (Burst(r)) {
      FxGroupCycleBurst(node, c, frame);
    } else {
      FxGroupCycleContinuous(node, c, frame);
    }
    const int32_t step = FxUnitsToTicks(saved - off);
    ForRecent(node, c, [&](FxGroupParticle* p) {
      const bool was_negative = p->head.age < 0;
      if (Lasting(p) || p->head.age <= p->head.life) {
        // An endless particle that does not loop stops ageing once past its life. A looping one
        // wraps: with a life of 1000, an age of 2500 becomes 500 and 2000 becomes 1000, not 0, so
        // a wrap never lands on an age that counts as not live.
        if (p->head.age <= p->head.life) p->head.age = Clamp32(int64_t{p->head.age} + step);
        if (p->head.loop && p->head.life > 0)
          while (p->head.age > p->head.life) p->head.age -= p->head.life;
      }
      const bool live = p->head.age > 0 && (p->head.age <= p->head.life || Lasting(p));
      // Set only by the step that carries an age from below 0 to above it; a particle that stood
      // at exactly 0 does not get the mark.
      p->just_activated = live && was_negative ? 1 : 0;
      if (live) {
        p->active = 1;
        p->activation_offset = off;
        ++frame->counters[6];
        ++node->active_this_frame;
      } else {
        if (end_mode0) p->dead = !Lasting(p) && p->head.age > p->head.life ? 1 : 0;
        p->active = 0;
      }
    });
    frame->time_step = saved;
  }
  // Children come last, so that they see their parent particles' ages, active marks and offsets
  // for this frame.
  FxListEmit(node->children, frame);
}

// Before the update list: white, the parent's rotation, position and
// matrix, scale 0 and alpha 1, so that values no step writes come from the
// parent rather than from the particle run before.
void BeginParticleDefaults(FxStepContext* c, const float* position, const float* rotation,
                           const float* matrix) {
  for (int i = 0; i < 3; ++i) {
    c->colour[i] = 1.0f;
    c->scale[i] = 0.0f;
    c->world_position[i] = position[i];
  }
  c->alpha = 1.0f;
  std::memcpy(c->group_rotation, rotation, sizeof c->group_rotation);
  std::memcpy(c->group_matrix, matrix, sizeof c->group_matrix);
}

void Simulate(FxGroupNode* node, FxUpdateFrame* frame, bool copy_a) {
  if (node->finished || node->children == nullptr) return;
  const uint8_t* r = node->record;
  FxStepContext context;
  FxBeginUpdatePass(&context, r, &node->random, frame);
  const float colour_w = F32(r, kColourInherit);
  const float alpha_w = F32(r, kAlphaInherit);
  float buffer[9];
  for (uint32_t i = 0; i < node->cycles_used; ++i) {
    FxEmissionCycle* c = &node->cycles[i];
    if (!SourceOk(c->parent, copy_a)) continue;
    float step = frame->time_step - OffsetOf(c->parent, copy_a);
    if (c->delay_ticks < 0) {
      // When the delay ends inside this frame, only the time past its end is simulated: -3000
      // ticks and a step of 5000 ticks leave 2000, a step of 0.2. The value then stays at or above
      // 0, which is what marks the cycle as started.
      c->delay_ticks = Clamp32(int64_t{c->delay_ticks} + FxUnitsToTicks(step));
      if (c->delay_ticks < 0) continue;
      step = static_cast<float>(c->delay_ticks) * 0.0001f;
    }
    const Parent parent = ParentOf(c->parent, copy_a);
    // Without an update frame function the parent's matrix is used as it is. The buffer is reused
    // for each cycle, so a result that points into it holds only until the next one.
    const float* m =
        node->update_frame != nullptr
            ? node->update_frame(buffer, frame->uniform_scale, parent.scale, parent.rotation, parent.matrix)
            : parent.matrix;
    FxSetCycleFrame(&context, parent.position, parent.rotation, parent.scale, m);
    ForRecent(node, c, [&](FxGroupParticle* p) {
      BeginParticleDefaults(&context, parent.position, parent.rotation, m);
      const float age =
          p->head.life != 0 ? static_cast<float>(p->head.age) / static_cast<float>(p->head.life) : 0.0f;
      FxBeginUpdateParticle(&context, p->head.record, step, &p->head, age, p->just_activated != 0);
      FxRunStepList(node->lists.update, &context);
      // Field steps move this cursor on, so it has to return to the first field child before the
      // next particle; otherwise that particle's steps would read the wrong field records.
      context.field_cursor = FxNextFieldChild(r, 0);
      // The results are copied back because child nodes read them as their parent's transform, in
      // the child pass after this loop.
      std::memcpy(p->scale, context.scale, sizeof p->scale);
      std::memcpy(p->rotation, context.group_rotation, sizeof p->rotation);
      std::memcpy(p->position, context.world_position, sizeof p->position);
      std::memcpy(p->matrix, context.group_matrix, sizeof p->matrix);
      // The inherit weight mixes in the parent: 0 keeps the particle's own value and 1 takes the
      // parent's. With a weight of 0.25, a channel of 1.0 under a parent's 0.2 becomes 0.75 + 0.05
      // = 0.8. Alpha has its own weight.
      for (int k = 0; k < 3; ++k)
        p->colour[k] = context.colour[k] * (1.0f - colour_w) + parent.colour[k] * colour_w;
      p->colour[3] = context.alpha * (1.0f - alpha_w) + parent.colour[3] * alpha_w;
    });
  }
  FxListSimulate(node->children, frame);
  uint32_t zero = 0;
  // Asked after the children have run, because their state can decide the answer.
  node->finished = FxGroupIsFinished(node, r, &zero) ? 1 : 0;
}

// Restarts the random sequence and forgets the cycles in use. The slices and particles keep their
// contents, but with cycles_used at 0 no emission or simulation loop reaches them.
void Seed(FxGroupNode* node, FxSeedCopy copy) {
  const uint8_t* r = node->record;
  FxSeedNodeRandom(&node->random, r != nullptr ? U32(r, kFixedSeed) : 0, r != nullptr ? U32(r, kSeed) : 0,
                   FxSeedKind::kGroup, copy);
  node->cycles_used = 0;
  node->active_this_frame = 0;
  node->next_cycle = 0;
}

const void* FindModel(const FxBuildContext* context, const uint8_t* record, uint32_t at) {
  return FxEmitterFindModel(context, record, at);
}

// Builds the node in the caller's memory. The finished mark stays set until the very end, so a
// node whose creation failed partway is left idle: emit, simulate and draw return at once.
bool Create(void* memory, const uint8_t* record, FxBuildContext* context, bool copy_a) {
  FxGroupNode* node = new (memory) FxGroupNode{};
  node->record = record;
  node->under_group = copy_a ? 1 : 0;
  Seed(node, copy_a ? FxSeedCopy::kA : FxSeedCopy::kB);
  node->finished = 1;
  bool any_node_child = false;
  for (uint32_t i = 0; i < FxNodeChildCount(record); ++i)
    any_node_child |= FxIsNodeType(FxNodeTypeOf(FxNodeChild(record, static_cast<int32_t>(i))));
  // A group with no node below it is valid but keeps a null child list, which the trigger, the
  // resets and the geometry queries test for.
  if (!any_node_child) return true;
  const uint32_t d = FxGroupDataDuration(record, context);
  node->cycle_capacity = context->cycle_capacity;
  const int64_t k0 = FxGroupCycleCapacity(record, d, context->life_limit);
  // Scaled and truncated per cycle, so that all slices have the same size. With k 3, scale 1.5 and
  // 2 cycles this gives 4 x 2 = 8 particles, within the 3 x 2 x 1.5 = 9 that accounting counts.
  const int64_t k = ScaledCount(k0, 1, context->particle_scale);
  if (k <= 0 || node->cycle_capacity == 0) return false;
  const uint64_t capacity = static_cast<uint64_t>(k) * node->cycle_capacity;
  if (capacity > INT32_MAX) return false;
  node->particle_capacity = static_cast<uint32_t>(capacity);

  const uint32_t saved_c = context->cycle_capacity;
  const uint32_t saved_l = context->life_limit;
  // Each particle can be the parent of a cycle in each child, so the children are built with as
  // many cycles as this node has particles, and with this group's duration as their life limit.
  // Both values are put back before the failure test, so the context is restored on either path.
  context->cycle_capacity = node->particle_capacity;
  context->life_limit = d;
  const bool made = FxCreateChildren(record, kFxSetS2, context, &node->children);
  context->cycle_capacity = saved_c;
  context->life_limit = saved_l;
  if (!made) return false;

  node->cycles = static_cast<FxEmissionCycle*>(
      FxBuildTakeNodeArray(context, node->cycle_capacity, sizeof(FxEmissionCycle)));
  if (node->cycles == nullptr) return false;
  for (uint32_t j = 0; j < node->cycle_capacity; ++j) {
    FxEmissionCycle* c = new (&node->cycles[j]) FxEmissionCycle{};
    // The slices are disjoint and together cover the particle array: with k 4, cycle 1 owns slots
    // 4 to 7.
    c->slice_start = j * static_cast<uint32_t>(k);
    c->slice_end = c->slice_start + static_cast<uint32_t>(k);
  }
  node->particles = static_cast<FxGroupParticle*>(
      FxBuildTakeNodeArray(context, node->particle_capacity, sizeof(FxGroupParticle)));
  if (node->particles == nullptr) return false;
  for (uint32_t i = 0; i < node->particle_capacity; ++i) new (&node->particles[i]) FxGroupParticle{};

  FxStepBuildContext steps = FxNodeStepBuildContext(record, context);
  node->record_size = FxGroupRecordSize(&steps, record);
  const uint32_t m = node->record_size;
  // A record size of 0 leaves the record pointers, the scratch record and the step lists as
  // constructed.
  if (m != 0) {
    uint8_t* records = static_cast<uint8_t*>(FxBuildTakeNodeArray(context, node->particle_capacity, m));
    if (records == nullptr) return false;
    std::memset(records, 0, uint64_t{node->particle_capacity} * m);
    // Records lie in one array in particle order. A slot keeps its record when a new particle
    // takes the slot over.
    for (uint32_t i = 0; i < node->particle_capacity; ++i)
      node->particles[i].head.record = reinterpret_cast<FxParticleRecord*>(records + uint64_t{i} * m);
    node->scratch = static_cast<FxParticleRecord*>(FxBuildTakeNode(context, m));
    if (node->scratch == nullptr) return false;
    FxStepCounts counts;
    // Counting and building each start from a fresh step context, as sizing did. The lists are
    // allocated from the counts, so both walks over the record have to meet the same steps.
    steps = FxNodeStepBuildContext(record, context);
    FxGroupCountSteps(&counts, &steps, record);
    if (!FxAllocStepLists(&node->lists, context, counts)) return false;
    steps = FxNodeStepBuildContext(record, context);
    FxGroupBuildSteps(&node->lists, &steps, record);
  }
  node->birth_frame = copy_a ? FxGroupSelectBirthFrameA(record) : FxGroupSelectBirthFrameB(record);
  node->update_frame = FxGroupSelectUpdateFrame(record);
  if (U32(record, kShapeModelSource) == kFxShapeModelByName)
    node->shape_model = FindModel(context, record, kFxShapeModelNameAt);
  if (!FxTakeFieldModels(record, context, &node->field_models)) return false;
  node->finished = 0;
  return true;
}

// The parent chain: the base transform of p, then p's own update list run
// on the owner's scratch record with p's age advanced by the frame step.
void ChainTransform(float* position, float* rotation, float* scale, const FxUpdateFrame* frame,
                    const FxGroupParticle* p) {
  // Null input leaves the outputs untouched, so the values the caller put there stand.
  if (p == nullptr || p->owner == nullptr || frame == nullptr) return;
  FxGroupNode* owner = const_cast<FxGroupNode*>(p->owner);
  float base_position[3] = {0.0f, 0.0f, 0.0f};
  float base_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float base_scale[3] = {1.0f, 1.0f, 1.0f};
  // The owner's under_group flag tells what p's parent is: the root node, which ends the
  // recursion, or another group particle, whose own chain has to be worked out first.
  if (owner->under_group == 0) {
    if (p->parent != nullptr) {
      const FxRootNode* root = static_cast<const FxRootNode*>(p->parent);
      std::memcpy(base_position, root->translation, sizeof base_position);
      std::memcpy(base_rotation, root->rotation, sizeof base_rotation);
      std::memcpy(base_scale, root->scale, sizeof base_scale);
    }
  } else {
    ChainTransform(base_position, base_rotation, base_scale, frame,
                   static_cast<const FxGroupParticle*>(p->parent));
  }
  // The update steps run on copies of the record and the head, so that p's own are not written by
  // this look ahead. The scratch record belongs to the owner and is overwritten by each call.
  if (owner->record_size != 0 && owner->scratch != nullptr && p->head.record != nullptr)
    std::memcpy(owner->scratch, p->head.record, owner->record_size);
  float base_matrix[9];
  FxQuatToMatrix(base_rotation, base_scale, base_matrix);
  FxParticle head = p->head;
  int64_t age = head.age;
  // Ageing and wrapping follow the same rule as in Emit.
  if (age <= head.life) age += FxUnitsToTicks(frame->time_step);
  if (head.loop && head.life > 0)
    while (age > head.life) age -= head.life;
  head.age = Clamp32(age);
  head.record = owner->scratch;
  FxUpdateFrame local = *frame;
  FxStepContext context;
  FxBeginUpdatePass(&context, owner->record, &owner->random, &local);
  FxSetCycleFrame(&context, base_position, base_rotation, base_scale, base_matrix);
  BeginParticleDefaults(&context, base_position, base_rotation, base_matrix);
  const float normalized =
      head.life != 0 ? static_cast<float>(head.age) / static_cast<float>(head.life) : 0.0f;
  FxBeginUpdateParticle(&context, owner->scratch, frame->time_step, &head, normalized,
                        p->just_activated != 0);
  FxRunStepList(owner->lists.update, &context);
  std::memcpy(position, context.world_position, sizeof context.world_position);
  std::memcpy(rotation, context.group_rotation, sizeof context.group_rotation);
  std::memcpy(scale, context.scale, sizeof context.scale);
}

bool AccessAlive(const void* parent) { return ParticleSourceOk(static_cast<const FxGroupParticle*>(parent)); }
float AccessOffset(const void* parent) {
  return static_cast<const FxGroupParticle*>(parent)->activation_offset;
}
void AccessFrame(const void* parent, const float** position, const float** rotation, const float** scale,
                 const float** matrix) {
  const FxGroupParticle* p = static_cast<const FxGroupParticle*>(parent);
  *position = p->position;
  *rotation = p->rotation;
  *scale = p->scale;
  *matrix = p->matrix;
}
void AccessColour(const void* parent, float* rgba) {
  std::memcpy(rgba, static_cast<const FxGroupParticle*>(parent)->colour, 4 * sizeof(float));
}

}  // namespace

// The particle slots one cycle needs: 0 for a burst without entries, -1 for a result beyond
// INT32_MAX or for a continuous group without a usable interval or period.
int64_t FxGroupCycleCapacity(const uint8_t* r, uint32_t duration, uint32_t life_limit) {
  if (Burst(r)) {
    const uint32_t n = U32(r, kBurstCount);
    const uint8_t* table = FxDataSlot(r, kBurstTable);
    if (n == 0 || table == nullptr) return 0;
    if (Flag(r, kBurstLoop)) return 1;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
      sum += EntryCount(FxRecordF32(table + uint64_t{i} * kFxBurstEntryBytes, kFxBurstCountAt));
    // Entries of 3 and 5 particles with 2 loops need 16 slots.
    const uint64_t k = uint64_t{U32(r, kBurstLoops)} * sum;
    return k > INT32_MAX ? -1 : static_cast<int64_t>(k);
  }
  // A duration of 0 means no fixed end, as for a looping emission, so the span to cover is then
  // the base life plus its range. A non-zero life_limit can shorten the span further.
  const uint64_t t = duration != 0 ? duration : uint64_t{U32(r, kLifeBase)} + U32(r, kLifeRange);
  const uint64_t life = life_limit != 0 && life_limit < t ? life_limit : t;
  const uint64_t batches = Batches(r);
  const uint64_t period = uint64_t{U32(r, kEmitDuration)} + U32(r, kEmitPause);
  if (batches == 0 || period == 0) return -1;
  const uint64_t count = U32(r, kEmitCount);
  const uint64_t per = batches * count;
  // Periods begun within that span, rounded up. With a duration of 1000, interval 250, pause 500
  // and 2 particles a batch, a period is 1500 long and yields 8. A span of 4000 begins 3 periods,
  // so a looping group needs 24 slots and one with 2 repeats needs 16.
  const uint64_t n = life / period + (life % period != 0 ? 1 : 0);
  uint64_t k = 0;
  if (Flag(r, kEmitLoop)) {
    k = std::max(count, n * per);
  } else if (life < period) {
    k = per;
  } else {
    k = std::max(count, std::min<uint64_t>(n, U32(r, kEmitRepeats)) * per);
  }
  return k > INT32_MAX ? -1 : static_cast<int64_t>(k);
}

// Adds up what Create will take for this group and its children, so a new take there needs its
// match here. A record without children, or a total beyond the int32 range, gives -1.
int32_t FxGroupAccountMemory(const uint8_t* record, FxBuildContext* context) {
  if (FxNodeChildCount(record) == 0) return -1;
  const uint32_t d = FxGroupDataDuration(record, context);
  const uint64_t c = context->cycle_capacity;
  const int64_t k = FxGroupCycleCapacity(record, d, context->life_limit);
  if (k < 0) return -1;
  const int64_t p = ScaledCount(k, c, context->particle_scale);
  if (p < 0) return -1;
  const uint32_t saved_c = context->cycle_capacity;
  const uint32_t saved_l = context->life_limit;
  context->cycle_capacity = static_cast<uint32_t>(p);
  context->life_limit = d;
  const FxChildAccount account = FxAccountChildNodes(record, context);
  context->cycle_capacity = saved_c;
  context->life_limit = saved_l;
  const int32_t list_bytes = FxChildListBytes(account, context);
  if (list_bytes < 0) return -1;
  context->cycles += c;
  context->particles += static_cast<uint64_t>(p);
  FxStepBuildContext steps = FxNodeStepBuildContext(record, context);
  const uint32_t m = FxGroupRecordSize(&steps, record);
  uint64_t own = static_cast<uint64_t>(list_bytes) + CarveArray(c, sizeof(FxEmissionCycle)) +
                 CarveArray(static_cast<uint64_t>(p), sizeof(FxGroupParticle));
  if (m != 0) {
    // The single carve beside the array is the scratch record.
    own += CarveArray(static_cast<uint64_t>(p), m) + FxCarveBytes(m);
    FxStepCounts counts;
    steps = FxNodeStepBuildContext(record, context);
    FxGroupCountSteps(&counts, &steps, record);
    for (uint32_t n : {counts.birth, counts.update, counts.draw}) {
      // An empty step list costs neither a function array nor a header.
      if (n != 0) own += FxCarveArray(n, sizeof(FxStepFn)) + FxCarveBytes(sizeof(FxStepList));
    }
  }
  own += CarveArray(FxCountFieldModels(record), sizeof(void*));
  return own > INT32_MAX ? -1 : static_cast<int32_t>(own);
}

// A result of 0 means no fixed end. In mode 1 the longest child decides, and a single child that
// has no fixed end, or is no node at all, such as a field, makes the whole answer 0.
uint32_t FxGroupDataDuration(const uint8_t* r, FxBuildContext* context) {
  if (I32(r, kEndMode) == 1) {
    uint32_t longest = 0;
    for (uint32_t i = 0; i < FxNodeChildCount(r); ++i) {
      const uint8_t* child = FxNodeChild(r, static_cast<int32_t>(i));
      if (!FxIsNodeType(FxNodeTypeOf(child))) return 0;
      const uint32_t d = FxDataDurationOf(child, context);
      if (d == 0) return 0;
      longest = std::max(longest, d);
    }
    return longest;
  }
  const int64_t life = U32(r, kLifeBase);
  const int64_t tail = int64_t{U32(r, kLifeRange)} + U32(r, kStartDelay) + U32(r, kStartDelayRange);
  int64_t d = 0;
  if (!Burst(r)) {
    if (Flag(r, kEmitLoop)) return 0;
    const int64_t pause = int64_t{U32(r, kEmitPause)} + U32(r, kEmitPauseRange);
    // The last repeat has no pause after it, hence the subtraction. Two repeats of 1000 with a
    // pause of 500, a life of 800 and no tail give 2 x 1500 - 500 + 800 - 1 = 3299.
    d = int64_t{U32(r, kEmitRepeats)} * (int64_t{U32(r, kEmitDuration)} + pause) - pause + life + tail - 1;
  } else {
    const uint32_t n = U32(r, kBurstCount);
    const uint8_t* table = FxDataSlot(r, kBurstTable);
    if (n == 0 || table == nullptr || Flag(r, kBurstLoop)) return 0;
    // Entry times are fractions of the base life, and the last entry is taken as the latest, so
    // the table has to be in time order. A life of 1000, a last time of 0.5, 2 loops and no tail
    // give 500 + 2000 = 2500.
    const float last = FxRecordF32(table + uint64_t{n - 1} * kFxBurstEntryBytes, kFxBurstTimeAt);
    d = Trunc64(static_cast<double>(static_cast<float>(life) * last)) + int64_t{U32(r, kBurstLoops)} * life +
        tail;
  }
  return static_cast<uint32_t>(Clamp32(d));
}

bool FxGroupCreateChildrenA(void* node, const uint8_t* record, FxBuildContext* context) {
  return Create(node, record, context, true);
}
bool FxGroupCreateChildren(void* node, const uint8_t* record, FxBuildContext* context) {
  return Create(node, record, context, false);
}

void FxSeedNodeRandomA(FxGroupNode* node) { Seed(node, FxSeedCopy::kA); }
void FxSeedNodeRandomB(FxGroupNode* node) { Seed(node, FxSeedCopy::kB); }

// Arms the cycles in turn. Once all are in use, the oldest trigger gives up its cycle, and since
// the spawn serial returns to 0 its particles are no longer visited. The parent is kept as a bare
// pointer, so it has to stay valid while the cycle is in use.
void FxGroupTrigger(void* memory, const void* parent) {
  FxGroupNode* node = Group(memory);
  if (node->children == nullptr || node->cycle_capacity == 0) return;
  const uint8_t* r = node->record;
  node->finished = 0;
  FxEmissionCycle* c = &node->cycles[node->next_cycle];
  if (!Burst(r)) {
    const uint64_t total = Batches(r) * U32(r, kEmitRepeats) * U32(r, kEmitCount);
    c->total_to_emit = std::max<uint64_t>(1, total);
    c->active_left = FxUnitsToTicks(static_cast<double>(U32(r, kEmitDuration)));
    c->tick_left = FxUnitsToTicks(F32(r, kEmitInterval));
    c->pause_left = 0;
    c->period_emitted = 0;
  } else {
    c->passes_left = Clamp32(U32(r, kBurstLoops));
    // A pass over the burst table lasts one base life, the same measure FxGroupDataDuration uses.
    c->pass_length = FxUnitsToTicks(static_cast<double>(U32(r, kLifeBase)));
  }
  c->stopped = 0;
  c->emitted = 0;
  c->pass_time = 0;
  c->parent = parent;
  c->write_index = c->slice_start;
  c->live_count = 0;
  c->spawn_serial = 0;
  const uint32_t range = U32(r, kStartDelayRange);
  const uint32_t span = 2u * range;
  // Drawn even when the range is 0, so the number of draws does not depend on the record's delay
  // range.
  const uint32_t rnd = FxRandomNext(&node->random);
  const int64_t s = span == 0 ? 0 : rnd % span;
  // With a delay of 100 and a range of 300, s runs from 0 to 599 and the sum from -200 to 399;
  // negative sums become 0 and start at once.
  const int64_t delay = std::max<int64_t>(0, int64_t{I32(r, kStartDelay)} + s - int64_t{range});
  // Stored negated: the value counts up, and the cycle is waiting while it is below 0.
  c->delay_ticks = -FxUnitsToTicks(static_cast<double>(delay));
  node->next_cycle = node->next_cycle + 1 >= node->cycle_capacity ? 0 : node->next_cycle + 1;
  node->cycles_used = std::min(node->cycles_used + 1, node->cycle_capacity);
}

// The shared emitter code works out when and how many to spawn and calls FxGroupSpawnParticles
// back, with the node and cycle handed along for it.
void FxGroupCycleContinuous(FxGroupNode* node, FxEmissionCycle* cycle, FxUpdateFrame* frame) {
  FxEmitterCycleContinuous(cycle, frame, node->record, &node->random, node, cycle, &FxGroupSpawnParticles);
}

void FxGroupCycleBurst(FxGroupNode* node, FxEmissionCycle* cycle, FxUpdateFrame* frame) {
  FxEmitterCycleBurst(cycle, frame, node->record, &node->random, node, cycle, &FxGroupSpawnParticles);
}

void FxGroupSpawnParticles(void* memory, FxEmissionCycle* cycle, FxUpdateFrame* frame, uint32_t count) {
  FxGroupNode* node = Group(memory);
  if (node == nullptr || cycle == nullptr || node->record == nullptr) return;
  const uint8_t* r = node->record;
  // The value is dropped, but the draw moves the sequence on; without it every later random value
  // of this node would change.
  FxRandomNext(&node->random);
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  // Without a birth frame function the particles are born in the identity frame set above.
  if (node->birth_frame != nullptr) node->birth_frame(position, rotation, scale, frame, cycle->parent);
  FxStepContext context;
  FxBeginBirthPass(&context, r, &node->random, position, rotation, scale, node->shape_model,
                   node->field_models);
  // The first particle's record is also the start of the block that holds them all.
  context.record_block = node->particle_capacity != 0 ? node->particles[0].head.record : nullptr;
  const uint32_t slice = cycle->slice_end - cycle->slice_start;
  if (slice == 0) return;
  const uint8_t loop = FxRecordU8(r, kParticleLoop);
  // Any one of these lets the particle last beyond its life, as Lasting tests.
  const uint8_t endless = I32(r, kEndMode) == 1 || Flag(r, kEmitLoop) || Flag(r, kBurstLoop) ? 1 : 0;
  const int64_t base = I32(r, kLifeBase);
  const uint32_t range = U32(r, kLifeRange);
  const Parent parent = ParentOf(cycle->parent, node->under_group != 0);
  for (uint32_t n = 0; n < count; ++n) {
    // The serial picks the slot, so a full slice overwrites its oldest particle: serial 6 in a
    // slice of 4 lands in the third slot.
    const uint32_t slot = cycle->slice_start + cycle->spawn_serial % slice;
    FxGroupParticle* p = &node->particles[slot];
    p->head.loop = loop;
    const uint32_t span = 2u * range;
    const uint32_t rnd = FxRandomNext(&node->random);
    // A base of 1000 and a range of 200 give lives from 800 to 1199. A result of 0 is raised to 1.
    int64_t life = base - int64_t{range} + (span == 0 ? 0 : rnd % span);
    if (life == 0) life = 1;
    p->head.life = FxUnitsToTicks(static_cast<double>(life));
    p->head.age = 0;
    p->endless = endless;
    p->owner = node;
    p->dead = 0;
    p->active = 0;
    p->just_activated = 0;
    p->parent = cycle->parent;
    // A particle takes its parent's place and white until its first update.
    std::memcpy(p->position, parent.position, sizeof p->position);
    std::memcpy(p->rotation, parent.rotation, sizeof p->rotation);
    std::memcpy(p->scale, parent.scale, sizeof p->scale);
    std::memcpy(p->matrix, parent.matrix, sizeof p->matrix);
    for (float& v : p->colour) v = 1.0f;
    // A child group stores p as its cycle's parent, so p's life, transform and own parent are set
    // before this call. The birth steps of p itself run only after it.
    FxListTrigger(node->children, p);
    const uint32_t serial = cycle->spawn_serial++;
    FxBeginBirthParticle(&context, p->head.record, serial);
    FxRunStepList(node->lists.birth, &context);
    // The birth steps have moved the field cursor and the model index on; both go back to the
    // start for the next particle.
    context.field_cursor = FxNextFieldChild(r, 0);
    context.field_model_index = 0;
    // This may equal slice_end. It needs no wrap, because the next slot comes from the serial and
    // ForRecent counts back from here.
    cycle->write_index = slot + 1;
  }
}

// The A forms serve a group whose parent is another group's particle, the B forms one whose parent
// is the root.
void FxGroupEmitA(void* node, const uint8_t*, FxUpdateFrame* frame) { Emit(Group(node), frame, true); }
void FxGroupEmitB(void* node, const uint8_t*, FxUpdateFrame* frame) { Emit(Group(node), frame, false); }
void FxGroupSimulateA(void* node, const uint8_t*, FxUpdateFrame* frame) {
  Simulate(Group(node), frame, true);
}
void FxGroupSimulateB(void* node, const uint8_t*, FxUpdateFrame* frame) {
  Simulate(Group(node), frame, false);
}

void FxGroupDraw(void* memory, const uint8_t*, FxGatherFrame* frame) {
  FxGroupNode* node = Group(memory);
  if (!node->finished) FxListDraw(node->children, frame);
}

void FxGroupGatherSorted(void* memory, const uint8_t*, FxGatherFrame* frame) {
  FxGroupNode* node = Group(memory);
  if (!node->finished) FxListGatherSorted(node->children, frame);
}

// Reseeds with the same copy kind that Create used for this kind of parent, then resets the
// children.
void FxGroupResetA(void* memory, const uint8_t*, void*) {
  FxGroupNode* node = Group(memory);
  if (node->children == nullptr) return;
  FxSeedNodeRandomA(node);
  FxListReset(node->children);
}

void FxGroupResetB(void* memory, const uint8_t*, void*) {
  FxGroupNode* node = Group(memory);
  if (node->children == nullptr) return;
  FxSeedNodeRandomB(node);
  FxListReset(node->children);
}

bool FxGroupIsFinished(void* memory, const uint8_t*, void*) {
  FxGroupNode* node = Group(memory);
  if (node->finished || node->children == nullptr) return true;
  const uint8_t* r = node->record;
  // Outside mode 0 the group ends when each used cycle has finished spawning and the children are
  // finished; its particles' own lives do not count.
  if (I32(r, kEndMode) != 0) {
    for (uint32_t i = 0; i < node->cycles_used; ++i) {
      if (!CycleDone(r, &node->cycles[i])) return false;
    }
    return FxListIsFinished(node->children);
  }
  if (node->cycles_used > 0 && node->cycles[0].stopped) {
    // After a stop the group ends once the last Emit counted no live particle. Particles that
    // outlast their lives keep that count up, so then the children decide.
    if (node->active_this_frame == 0) return true;
    const FxGroupParticle& first = node->particles[0];
    if (Lasting(&first)) return FxListIsFinished(node->children);
  }
  uint64_t serials = 0;
  bool lasting = false;
  for (uint32_t i = 0; i < node->cycles_used; ++i) {
    const FxEmissionCycle* c = &node->cycles[i];
    serials += c->spawn_serial;
    ForRecent(node, c, [&](FxGroupParticle* p) {
      if (!p->dead && (Lasting(p) || p->head.age <= p->head.life)) lasting = true;
    });
  }
  // With nothing spawned yet, as during a start delay, the group is not finished.
  if (lasting || serials == 0) return false;
  return node->active_this_frame == 0;
}

bool FxGroupResume(void* memory) {
  FxGroupNode* node = Group(memory);
  if (node->children == nullptr) return true;
  // Clears the marks that Emit sets while the frame is stopping, over the full capacity and not
  // just the cycles in use.
  for (uint32_t i = 0; i < node->cycle_capacity; ++i) node->cycles[i].stopped = 0;
  FxListStop(node->children);
  // FxGroupIsFinished answers true at once while this is set, so it is cleared before the question
  // is put again.
  node->finished = 0;
  uint32_t zero = 0;
  node->finished = FxGroupIsFinished(node, node->record, &zero) ? 1 : 0;
  return node->finished != 0;
}

// Summed in 64 bits and capped at the end, so that many children cannot wrap the total.
uint32_t FxGroupMaxGeometry(void* memory) {
  FxGroupNode* node = Group(memory);
  if (node->children == nullptr) return 0;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < node->children->count; ++i) sum += FxMaxGeometryOf(node->children->entries[i]);
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

uint32_t FxGroupActiveGeometry(void* memory) {
  FxGroupNode* node = Group(memory);
  if (node->finished || node->children == nullptr) return 0;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < node->children->count; ++i) sum += FxActiveGeometryOf(node->children->entries[i]);
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// Recurses through nested groups and hands references to FxRefWalkNoop, changing nothing in the
// group itself. Inert entries are passed over before their type is looked at.
void FxGroupWalkNoop(void* memory) {
  FxGroupNode* node = Group(memory);
  if (node->children == nullptr) return;
  for (uint32_t i = 0; i < node->children->count; ++i) {
    const FxNodeEntry& e = node->children->entries[i];
    if (FxIsInertEntry(e)) continue;
    if (FxNodeTypeOf(e.record) == kFxNodeGroup) FxGroupWalkNoop(e.node);
    if (FxNodeTypeOf(e.record) == kFxNodeRef) FxRefWalkNoop(e.node);
  }
}

void FxParentChainTransform(float* position, float* rotation, float* scale, const FxUpdateFrame* frame,
                            const void* parent) {
  ChainTransform(position, rotation, scale, frame, static_cast<const FxGroupParticle*>(parent));
}

// Asking for the row has a side effect: it installs the accessors that read a group particle as a
// cycle's parent. Of these only the alive test accepts null, so it has to come before the others.
FxNodeTypeRow FxGroupNodeTypeRow() {
  FxCycleParentAccess access;
  access.alive = &AccessAlive;
  access.activation_offset = &AccessOffset;
  access.frame = &AccessFrame;
  access.colour = &AccessColour;
  FxSetCycleParentAccess(access);
  FxNodeTypeRow row;
  row.node_size = sizeof(FxGroupNode);
  row.account_memory = &FxGroupAccountMemory;
  row.data_duration = &FxGroupDataDuration;
  row.create_a = &FxGroupCreateChildrenA;
  row.create_b = &FxGroupCreateChildren;
  // A node has to be run by the set that matches its create function, A with A and B with B,
  // because the cast of the parent pointer depends on it.
  row.ops_a = {&FxGroupEmitA,        &FxGroupSimulateA, &FxGroupDraw,
               &FxGroupGatherSorted, &FxGroupResetA,    &FxGroupIsFinished};
  row.ops_b = {&FxGroupEmitB,        &FxGroupSimulateB, &FxGroupDraw,
               &FxGroupGatherSorted, &FxGroupResetB,    &FxGroupIsFinished};
  row.trigger = &FxGroupTrigger;
  row.stop = &FxGroupResume;
  row.max_geometry = &FxGroupMaxGeometry;
  row.active_geometry = &FxGroupActiveGeometry;
  row.release_walk = &FxGroupWalkNoop;
  return row;
}
