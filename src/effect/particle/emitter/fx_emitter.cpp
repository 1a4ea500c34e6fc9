/*
 * Turns an emitter record into a running particle node: it sizes and builds the node, starts
 * emission cycles, spawns particles, ages them and hands the living ones to a writer or the sort
 * list. FxEmitterCreate carves the arrays, FxEmitterTrigger arms one cycle of a ring,
 * FxEmitterEmit spawns into that cycle's slice, and FxEmitterSimulate runs the update steps and
 * rebuilds live_index for drawing. Within a frame Emit has to come before Simulate, which stores
 * the advanced start delay and adds the step to the ages Emit left. Times are kept as whole ticks,
 * and copy_a decides whether a parent is reached through hooks or read as an FxRootNode.
 */
#include "effect/particle/emitter/fx_emitter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_fields.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"

namespace {

// One set of hooks shared by all emitters, through which copy A reaches its parents. Each hook is
// tested for null before its call, so a missing one falls back to a default.
FxCycleParentAccess g_parent_access;

// The rows are constant: each type's is looked up once, not on every field
// read of every frame.
const FxEmitterFields& Fields(const uint8_t* record) {
  // The record's type word, read in place as FxNodeTypeOf reads it.
  const uint32_t type = FxRecordU32(record, 0);
  // Types past the end of the table go to the lookup function, so an odd type word never indexes
  // outside it.
  return *(type < kFxEmissionFieldRows.size() ? kFxEmissionFieldRows[type] : FxEmissionFieldsOf(type));
}

// A row may mark a byte field as absent with kFxNoField, which then reads as 0. U32 and F32 pass
// the offset on as it is, so they need a real one.
uint8_t U8(const uint8_t* record, uint16_t at) { return at == kFxNoField ? 0 : FxRecordU8(record, at); }
uint32_t U32(const uint8_t* record, uint16_t at) { return FxRecordU32(record, at); }
float F32(const uint8_t* record, uint16_t at) { return FxRecordF32(record, at); }

// Saturates instead of wrapping, so a huge time stays a huge time of the same sign.
int32_t Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// trunc(f) into int64, NaN 0, clamped.
int64_t Trunc64(double f) {
  // NaN is the one value that differs from itself. It is caught here, and the two limits below
  // keep the cast inside int64, where an out-of-range double would be undefined behaviour.
  if (!(f == f)) return 0;
  if (f >= 9.2e18) return INT64_MAX;
  if (f <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(f);
}

// A type whose row has no enabled field reads 0 here and so counts as disabled.
bool Enabled(const uint8_t* record, const FxEmitterFields& f) { return U8(record, f.enabled) != 0; }
bool Enabled(const uint8_t* record) { return record != nullptr && Enabled(record, Fields(record)); }
bool Burst(const uint8_t* record, const FxEmitterFields& f) { return U32(record, f.burst_mode) != 0; }
bool Burst(const uint8_t* record) { return Burst(record, Fields(record)); }

// ceil(duration / interval) as the trigger counts it, at least 1; 0 when
// the interval is under one tick (such an emitter is never built).
uint64_t Batches(const uint8_t* record) {
  const FxEmitterFields& f = Fields(record);
  const float interval = F32(record, f.emit_interval);
  // This also keeps a zero, negative or NaN interval away from the division below.
  if (FxUnitsToTicks(interval) < 1) return 0;
  const float q = static_cast<float>(U32(record, f.emit_duration)) / interval;
  const float c = static_cast<float>(std::ceil(static_cast<double>(q)));
  const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(Trunc64(c)));
  // A duration of 10 with an interval of 3 gives 3.33, so 4 batches, at 0, 3, 6 and 9. A duration
  // of 0 still gives the one batch that opens a period.
  return std::max<uint32_t>(1u, low);
}

// The time is a fraction of the pass, compared with pass_time / pass_length in CycleBurst; the
// count is a float that EntryCount turns into whole particles.
struct BurstEntry {
  float count;
  float time;
};

uint32_t BurstCount(const uint8_t* record, const FxEmitterFields& f) { return U32(record, f.burst_count); }
uint32_t BurstCount(const uint8_t* record) { return BurstCount(record, Fields(record)); }

// Entry i of the burst table; the table is there whenever the count is not
// 0 (the caller checked).
BurstEntry BurstAt(const uint8_t* table, uint32_t i) {
  const uint8_t* e = table + uint64_t{i} * kFxBurstEntryBytes;
  return {FxRecordF32(e, kFxBurstCountAt), FxRecordF32(e, kFxBurstTimeAt)};
}

const uint8_t* BurstTable(const uint8_t* record, const FxEmitterFields& f) {
  return FxDataSlot(record, f.burst_table);
}
const uint8_t* BurstTable(const uint8_t* record) { return BurstTable(record, Fields(record)); }

// A burst entry's count as a whole number of particles: negative and NaN
// counts spawn none.
uint32_t EntryCount(float count) {
  const int64_t n = Trunc64(count);
  return n <= 0 ? 0u : n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// A burst pass lasts one particle life; a life of 0 lasts one unit.
int32_t PassLength(const uint8_t* record) {
  const int32_t t = FxUnitsToTicks(static_cast<double>(U32(record, Fields(record).life_base)));
  return t > 0 ? t : kFxTicksPerUnit;
}

// Copy A asks the hook, and without one no parent counts as alive, so its cycles neither emit nor
// simulate. Copy B reads the root node: a duration of 0 has no end, otherwise the root lives up to
// and including elapsed == duration.
bool ParentAlive(const void* parent, bool copy_a) {
  if (parent == nullptr) return false;
  if (copy_a) return g_parent_access.alive != nullptr && g_parent_access.alive(parent);
  const FxRootNode* root = static_cast<const FxRootNode*>(parent);
  return root->duration == 0 || root->duration >= root->elapsed;
}

// The part of the current step that copy A takes off for this parent; Emit and Simulate must both
// subtract it, or births and ages would drift apart.
float ActivationOffset(const void* parent) {
  return g_parent_access.activation_offset != nullptr ? g_parent_access.activation_offset(parent) : 0.0f;
}

// Passes the batch's place inside the step through frame->time_step, which FxEmitterSpawn turns
// into a negative starting age. An offset of 500 ticks becomes 0.05 units and an age of -500, so
// the simulation that follows gives the particle just the rest of the step. The frame's own step
// is put back afterwards, since later cycles still read it.
void SpawnBatch(FxEmissionCycle* cycle, FxUpdateFrame* frame, void* node, FxSpawnFn spawn, int64_t offset,
                uint32_t count) {
  const float saved = frame->time_step;
  frame->time_step = static_cast<float>(offset) * 0.0001f;
  spawn(node, cycle, frame, count);
  frame->time_step = saved;
  cycle->emitted += count;
  cycle->period_emitted += count;
}

// A time step of 0 makes the entry's particles start at age 0. Nothing is added to emitted,
// because a burst cycle's end is judged by passes_left.
void SpawnEntry(FxEmissionCycle* cycle, FxUpdateFrame* frame, void* node, FxSpawnFn spawn,
                const BurstEntry& e) {
  const float saved = frame->time_step;
  frame->time_step = 0.0f;
  spawn(node, cycle, frame, EntryCount(e.count));
  frame->time_step = saved;
}

// An empty array costs nothing, matching FxEmitterCreate, which takes no record array when the
// record size is 0.
uint64_t CarveArray(uint64_t count, uint64_t size) { return count == 0 ? 0 : FxCarveArray(count, size); }

const float kZeroPosition[3] = {0.0f, 0.0f, 0.0f};
const float kIdentityRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kUnitScale[3] = {1.0f, 1.0f, 1.0f};
const float kIdentityAxes[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// Pointers into the parent or to the constants above, not copies, so they hold just as long as the
// parent does. The defaults stand for no parent or no hook.
struct ParentFrame {
  const float* position = kZeroPosition;
  const float* rotation = kIdentityRotation;
  const float* scale = kUnitScale;
  const float* matrix = kIdentityAxes;
};

// The frame hook of copy A gets pointers already set to the identity defaults, so one it leaves
// alone stays usable.
ParentFrame FrameOf(const void* parent, bool copy_a) {
  ParentFrame p;
  if (parent == nullptr) return p;
  if (copy_a) {
    if (g_parent_access.frame != nullptr)
      g_parent_access.frame(parent, &p.position, &p.rotation, &p.scale, &p.matrix);
    return p;
  }
  const FxRootNode* root = static_cast<const FxRootNode*>(parent);
  p.position = root->translation;
  p.rotation = root->rotation;
  p.scale = root->scale;
  p.matrix = root->axes;
  return p;
}

// Plays the step as a run of events, each time going to the nearest one: end of pause, opening
// batch, next tick or end of period. The opening batch moves period_emitted off 0, so emit_count
// must not be 0 or the loop would stay there; FxEmitterCreate refuses such a record because its
// capacity comes out 0. The total is tested between periods, so a period that has begun is played
// out.
void CycleContinuous(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,
                     const FxEmitterFields& f, FxRandom* random, void* node, FxSpawnFn spawn) {
  cycle->stopped = frame->stopping;
  if (cycle->stopped) return;
  const bool loop = U8(record, f.emit_loop) != 0;
  if (!loop && cycle->emitted >= cycle->total_to_emit) return;
  const uint32_t count = U32(record, f.emit_count);
  const int32_t interval = FxUnitsToTicks(F32(record, f.emit_interval));
  // Such a record is never built; guard the loop all the same.
  if (interval < 1) return;
  // Ticks of the step still to play; elapsed is the offset into the step handed to SpawnBatch.
  int64_t remaining = FxUnitsToTicks(frame->time_step);
  int64_t elapsed = 0;
  if (remaining <= 0) return;
  while (remaining > 0) {
    if (cycle->pause_left > 0) {
      if (cycle->pause_left >= remaining) {
        cycle->pause_left -= static_cast<int32_t>(remaining);
        return;
      }
      remaining -= cycle->pause_left;
      cycle->pause_left = 0;
      SpawnBatch(cycle, frame, node, spawn, elapsed, count);
      return;
    }
    // Opens a period with a batch at once, without waiting an interval. With duration 2 and
    // interval 0.5 the batches fall at 0, 0.5, 1 and 1.5, the 4 that Batches counts.
    if (cycle->period_emitted == 0) {
      SpawnBatch(cycle, frame, node, spawn, elapsed, count);
      continue;
    }
    if (cycle->active_left != 0 && cycle->tick_left <= cycle->active_left) {
      // A tick landing exactly on the end of the step is left at 0 and fires at offset 0 of the
      // next step, so it is neither lost nor doubled.
      if (cycle->tick_left >= remaining) {
        cycle->tick_left -= static_cast<int32_t>(remaining);
        cycle->active_left -= static_cast<int32_t>(remaining);
        return;
      }
      elapsed += cycle->tick_left;
      cycle->active_left -= cycle->tick_left;
      remaining -= cycle->tick_left;
      // A tick that falls on the end of the period gives no batch; the period-end code below takes
      // over, with active_left at 0.
      if (cycle->active_left != 0) {
        SpawnBatch(cycle, frame, node, spawn, elapsed, count);
        cycle->tick_left = interval;
      }
      continue;
    }
    // The period ends before its next tick. As tick_left is above active_left here, taking off the
    // same amount cannot bring it to 0.
    if (cycle->active_left >= remaining) {
      cycle->tick_left -= static_cast<int32_t>(remaining);
      cycle->active_left -= static_cast<int32_t>(remaining);
      return;
    }
    elapsed += cycle->active_left;
    remaining -= cycle->active_left;
    cycle->active_left = FxUnitsToTicks(static_cast<double>(U32(record, f.emit_duration)));
    cycle->tick_left = interval;
    cycle->period_emitted = 0;
    const uint32_t pause_range = U32(record, f.emit_pause_range);
    // Drawn even when the range is 0, so the number of draws per period does not depend on the
    // record's range.
    const uint32_t r = FxRandomNext(random);
    const uint64_t extra = pause_range == 0 ? 0 : r % pause_range;
    cycle->pause_left = FxUnitsToTicks(static_cast<double>(uint64_t{U32(record, f.emit_pause)} + extra));
    if (!loop && cycle->emitted >= cycle->total_to_emit) return;
  }
}

// Advances the pass clock and fires the entries whose time the step crosses. Times are compared as
// fractions of the pass, so one table serves any particle life.
void CycleBurst(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record, const FxEmitterFields& f,
                void* node, FxSpawnFn spawn) {
  cycle->stopped = frame->stopping;
  if (cycle->stopped) return;
  const uint32_t n = BurstCount(record, f);
  const uint8_t* table = BurstTable(record, f);
  if (n == 0 || table == nullptr) return;
  if (U8(record, f.burst_loop) == 0 && cycle->passes_left <= 0) return;
  // The length is a divisor and a modulus below, so it has to be positive even for a cycle that no
  // trigger has armed.
  if (cycle->pass_length <= 0) cycle->pass_length = kFxTicksPerUnit;
  const int64_t t0 = cycle->pass_time;
  const int64_t t1 = t0 + FxUnitsToTicks(frame->time_step);
  cycle->pass_time = Clamp32(t1);
  const float q = 1.0f / static_cast<float>(cycle->pass_length);
  const float a0 = static_cast<float>(t0) * q;
  float a1 = static_cast<float>(t1) * q;
  bool wrapped = false;
  // With a length of 10000, a clock at 9000 and a step of 2000, t1 is 11000. If passes remain, the
  // clock goes to 1000 and the window is 0.9 to the end, then the start to 0.1. On the last pass
  // the clock is held at the length and the window closes at 1.
  if (t1 > cycle->pass_length) {
    cycle->passes_left = std::max(0, cycle->passes_left - 1);
    if (cycle->passes_left > 0) {
      cycle->pass_time = static_cast<int32_t>(t1 % cycle->pass_length);
      a1 = static_cast<float>(cycle->pass_time) * q;
      wrapped = true;
    } else {
      cycle->pass_time = cycle->pass_length;
      a1 = 1.0f;
    }
  }
  // Every entry whose time lies in [a0, a1), or, when the pass wrapped, in
  // [a0, end] and then [start, a1).
  if (!wrapped) {
    for (uint32_t i = 0; i < n; ++i) {
      const BurstEntry e = BurstAt(table, i);
      if (e.time >= a0 && e.time < a1) SpawnEntry(cycle, frame, node, spawn, e);
    }
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const BurstEntry e = BurstAt(table, i);
    if (e.time >= a0) SpawnEntry(cycle, frame, node, spawn, e);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const BurstEntry e = BurstAt(table, i);
    if (e.time < a1) SpawnEntry(cycle, frame, node, spawn, e);
  }
}

}  // namespace

// The pointers refer to the parent's own data and must be used while it lives. The colour comes
// from the hook for copy A; otherwise it stays as FxCycleSource sets it.
FxCycleSource FxEmitterCycleSource(const void* parent, bool copy_a) {
  const ParentFrame p = FrameOf(parent, copy_a);
  FxCycleSource s;
  s.position = p.position;
  s.rotation = p.rotation;
  s.scale = p.scale;
  s.matrix = p.matrix;
  if (copy_a && parent != nullptr && g_parent_access.colour != nullptr)
    g_parent_access.colour(parent, s.colour);
  return s;
}

// The records are carved as one block in particle order, so the first particle's record is the
// start of the block. Null when the particles carry no record bytes.
const FxParticleRecord* FxEmitterRecordBlock(const FxEmitterNode* node) {
  return node->particles != nullptr && node->particle_capacity != 0 ? node->particles[0].record : nullptr;
}

// Multiplies in double, drops the fraction toward 0 and saturates to int32. Anything shorter than
// a tick becomes 0, which is why callers test intervals for less than 1.
int32_t FxUnitsToTicks(double units) { return Clamp32(Trunc64(units * kFxTicksPerUnit)); }

// Copied whole. Install the hooks before copy A emitters run, since without the alive hook each of
// their cycles is skipped.
void FxSetCycleParentAccess(const FxCycleParentAccess& access) { g_parent_access = access; }

// Particles one cycle may need at the same time, before particle_scale. Answers -1 for a
// continuous record with no usable interval or with a period of 0, and 0 when there is nothing to
// emit.
int64_t FxEmitterCycleCapacity(const uint8_t* record, uint32_t life_limit) {
  const FxEmitterFields& f = Fields(record);
  if (!Burst(record)) {
    uint64_t life = uint64_t{U32(record, f.life_base)} + U32(record, f.life_range);
    if (life_limit != 0 && life_limit < life) life = life_limit;
    const uint64_t batches = Batches(record);
    const uint64_t period = uint64_t{U32(record, f.emit_duration)} + U32(record, f.emit_pause);
    if (batches == 0 || period == 0) return -1;
    const uint64_t count = U32(record, f.emit_count);
    const uint64_t per_period = batches * count;
    // Periods a longest-lived particle can span, rounded up. With 4 batches of 3 particles,
    // duration 2, pause 1 and life 7, that is 7 / 3, so 3 periods of 12 and a capacity of 36.
    const uint64_t periods = life / period + (life % period != 0 ? 1 : 0);
    const uint64_t repeats = U32(record, f.emit_repeats);
    if (U8(record, f.emit_loop) != 0) return static_cast<int64_t>(std::max(count, periods * per_period));
    if (life < period) return static_cast<int64_t>(per_period);
    if (repeats > periods) return static_cast<int64_t>(std::max(count, periods * per_period));
    // The record emits no more periods than a life spans, so room for all it will ever emit is
    // enough.
    const uint64_t p = repeats * per_period;
    return static_cast<int64_t>(std::max(count, p));
  }
  const uint32_t n = BurstCount(record);
  const uint8_t* table = BurstTable(record);
  if (n == 0 || table == nullptr) return 0;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += EntryCount(BurstAt(table, i).count);
  // A table that does not loop gets room for every particle of all its passes, so none of them
  // overwrites another before particle_scale is applied.
  if (U8(record, f.burst_loop) == 0) return static_cast<int64_t>(uint64_t{U32(record, f.burst_loops)} * sum);
  // A looping table runs pass after pass: its particles may outlive the
  // passes that follow theirs, as many as the longest life spans, plus one.
  const uint64_t life = uint64_t{U32(record, f.life_base)} + U32(record, f.life_range);
  const uint64_t pass = std::max<uint64_t>(1, U32(record, f.life_base));
  const uint64_t passes = life / pass + (life % pass != 0 ? 1 : 0) + 1;
  return static_cast<int64_t>(std::max<uint64_t>(1, sum * passes));
}

// Arms the next cycle of the ring and moves the write position on. When all cycles are in use,
// this is the oldest one: its counters start again, so particles still alive in its slice are no
// longer visited. Does nothing on a disabled record or a node without cycles.
void FxEmitterTrigger(FxEmitterNode* node, const void* parent) {
  if (node->record == nullptr || !Enabled(node->record) || node->cycle_capacity == 0) return;
  const uint8_t* record = node->record;
  const FxEmitterFields& f = Fields(record);
  FxEmissionCycle* c = &node->cycles[node->cycle_write];
  node->finished = 0;
  if (!Burst(record)) {
    const uint64_t total = Batches(record) * U32(record, f.emit_repeats) * U32(record, f.emit_count);
    // At least 1, because a total of 0 would make the cycle count as done before its first batch.
    c->total_to_emit = std::max<uint64_t>(1, total);
    c->active_left = FxUnitsToTicks(static_cast<double>(U32(record, f.emit_duration)));
    c->tick_left = FxUnitsToTicks(F32(record, f.emit_interval));
    c->pause_left = 0;
    c->period_emitted = 0;
  } else {
    c->passes_left = Clamp32(U32(record, f.burst_loops));
    c->pass_length = PassLength(record);
  }
  c->stopped = 0;
  c->emitted = 0;
  c->pass_time = 0;
  c->parent = parent;
  c->write_index = c->slice_start;
  c->live_count = 0;
  c->spawn_serial = 0;
  const uint32_t range = U32(record, f.start_delay_range);
  const uint32_t span = 2u * range;
  // Drawn whether or not there is a range, so the node's random stream moves on equally for each
  // trigger.
  const uint32_t r = FxRandomNext(&node->random);
  const int64_t d = span == 0 ? 0 : r % span;
  // The delay lies in [start_delay - range, start_delay + range) and is held at 0 from below. With
  // a delay of 5 and a range of 2, the draw gives 0 to 3 and the result 3 to 6.
  const int64_t delay = std::max<int64_t>(0, d - int64_t{range} + int64_t{U32(record, f.start_delay)});
  // Kept negative and counted up toward 0, so a value below 0 means the cycle is still waiting.
  c->delay_ticks = -FxUnitsToTicks(static_cast<double>(delay));
  // Runs after the common fields are set, so the kind may rely on them or replace them.
  if (node->kind->arm_cycle != nullptr) node->kind->arm_cycle(c, node);
  node->cycle_write = node->cycle_write + 1 >= node->cycle_capacity ? 0 : node->cycle_write + 1;
  // Grows up to the capacity and goes back to 0 in FxEmitterReset; a finished cycle keeps its
  // place in the count.
  if (node->active_cycles < node->cycle_capacity) ++node->active_cycles;
}

// Lends each cycle its own step through frame->time_step and restores it before the next, because
// cycles differ in delay and in activation offset.
void FxEmitterEmit(FxEmitterNode* node, FxUpdateFrame* frame, bool copy_a) {
  if (node->finished || node->record == nullptr || frame->paused) return;
  const uint8_t* record = node->record;
  const FxEmitterFields& f = Fields(record);
  if (!Enabled(record, f)) return;
  const bool burst = Burst(record, f);
  // A burst table that does not loop is spent once its passes are.
  const bool spent_when_done = burst && U8(record, f.burst_loop) == 0;
  const float saved = frame->time_step;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    FxEmissionCycle* c = &node->cycles[i];
    // Set before the parent test, so a cycle whose parent has died is stopped as well.
    if (frame->stopping) c->stopped = 1;
    if (!ParentAlive(c->parent, copy_a)) continue;
    float step = copy_a ? saved - ActivationOffset(c->parent) : saved;
    if (c->delay_ticks < 0) {
      // Worked out locally and not stored, as FxEmitterSimulate does the storing. A delay of -3000
      // with a step of 5000 ticks leaves 2000, so the cycle emits over 0.2 units. Storing it here
      // would advance the delay twice per frame.
      const int64_t d = int64_t{c->delay_ticks} + FxUnitsToTicks(step);
      if (d < 0) continue;
      step = static_cast<float>(d) * 0.0001f;
    }
    if (spent_when_done && c->passes_left <= 0) {
      c->stopped = frame->stopping;  // all a spent cycle's run would do
      continue;
    }
    frame->time_step = step;
    if (burst) {
      CycleBurst(c, frame, record, f, node, node->kind->spawn);
    } else {
      CycleContinuous(c, frame, record, f, &node->random, node, node->kind->spawn);
    }
    frame->time_step = saved;
  }
}

void FxEmitterCycleContinuous(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,
                              FxRandom* random, void* node, FxEmissionCycle*, FxSpawnFn spawn) {
  CycleContinuous(cycle, frame, record, Fields(record), random, node, spawn);
}

void FxEmitterCycleBurst(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record, FxRandom*,
                         void* node, FxEmissionCycle*, FxSpawnFn spawn) {
  CycleBurst(cycle, frame, record, Fields(record), node, spawn);
}

// Writes count new particles into the cycle's slice and runs the birth steps on each. The slice is
// a ring: once it is full, a new particle takes the slot of the oldest. The frame's time step
// holds the birth offset here, not the length of a step.
void FxEmitterSpawn(void* emitter, FxEmissionCycle* cycle, FxUpdateFrame* frame, uint32_t count) {
  FxEmitterNode* node = static_cast<FxEmitterNode*>(emitter);
  if (node == nullptr || cycle == nullptr || node->record == nullptr) return;
  const uint8_t* record = node->record;
  const FxEmitterFields& f = Fields(record);
  // Drawn before the count is looked at, so a burst entry of 0 particles still moves the random
  // stream.
  FxRandomNext(&node->random);
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  if (node->birth_frame != nullptr) node->birth_frame(position, rotation, scale, frame, cycle->parent);
  FxStepContext context;
  FxBeginBirthPass(&context, record, &node->random, position, rotation, scale, node->shape_model,
                   node->field_models);
  context.record_block = FxEmitterRecordBlock(node);
  if (count == 0) return;
  const uint32_t slice = cycle->slice_end - cycle->slice_start;
  if (slice == 0) return;
  const uint8_t loop = U8(record, f.particle_loop);
  const int64_t base = U32(record, f.life_base);
  const uint32_t range = U32(record, f.life_range);
  // Negative when the birth falls inside the step, 0 at its start; adding the whole step later
  // gives the true age.
  const int32_t age = -FxUnitsToTicks(frame->time_step);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t slot = cycle->slice_start + cycle->spawn_serial % slice;
    FxParticle* p = &node->particles[slot];
    p->loop = loop;
    const uint32_t span = 2u * range;
    const uint32_t r = FxRandomNext(&node->random);
    int64_t life = base - int64_t{range} + (span == 0 ? 0 : r % span);
    // The life lies in [base - range, base + range) and is at least one unit, which keeps the
    // division age / life in FxEmitterSimulate off 0.
    if (life <= 0) life = 1;
    p->life = FxUnitsToTicks(static_cast<double>(life));
    p->age = age;
    const uint32_t serial = cycle->spawn_serial++;
    FxBeginBirthParticle(&context, p->record, serial);
    FxRunStepList(node->lists.birth, &context);
    // Put back after each particle, so the next one's steps start on the first field child again.
    context.field_cursor = FxNextFieldChild(record, 0);
    context.field_model_index = 0;
    // One past the newest particle, so it may equal slice_end; FxEmitterSimulate walks back from
    // here.
    cycle->write_index = slot + 1;
  }
}

namespace {

// A continuous cycle is done when its total is out, a burst cycle when its passes are used up. A
// looping record is done only when stopped, except that a burst without entries is done at once.
bool CycleDone(const uint8_t* record, const FxEmitterFields& f, const FxEmissionCycle* cycle) {
  if (cycle->stopped) return true;
  if (!Burst(record, f)) return U8(record, f.emit_loop) == 0 && cycle->emitted >= cycle->total_to_emit;
  if (BurstCount(record, f) == 0) return true;
  return U8(record, f.burst_loop) == 0 && cycle->passes_left <= 0;
}

}  // namespace

// Needs a node with a record; it does not test for null.
bool FxEmitterCycleDone(const FxEmitterNode* node, const FxEmissionCycle* cycle) {
  return CycleDone(node->record, Fields(node->record), cycle);
}

// Lifts the stop from the cycles and works out finished again, since a stopped node may have been
// marked finished with particles still to emit. A node without active cycles becomes unfinished
// and waits for a trigger.
void FxEmitterResume(FxEmitterNode* node) {
  if (node->record == nullptr || !Enabled(node->record)) return;
  for (uint32_t i = 0; i < node->active_cycles; ++i) node->cycles[i].stopped = 0;
  if (node->active_cycles == 0) {
    node->finished = 0;
    return;
  }
  bool done = node->live_particles == 0;
  for (uint32_t i = 0; done && i < node->active_cycles; ++i)
    done = FxEmitterCycleDone(node, &node->cycles[i]);
  node->finished = done ? 1 : 0;
}

// Longest time the record can run, in units; 0 stands for endless, and also for an empty burst
// table.
int32_t FxEmitterDataDuration(const uint8_t* record) {
  const FxEmitterFields& f = Fields(record);
  const int64_t life = int64_t{U32(record, f.life_base)};
  const int64_t tail =
      int64_t{U32(record, f.life_range)} + U32(record, f.start_delay) + U32(record, f.start_delay_range);
  if (!Burst(record)) {
    if (U8(record, f.emit_loop) != 0) return 0;
    const int64_t pause = int64_t{U32(record, f.emit_pause)} + U32(record, f.emit_pause_range);
    const int64_t span =
        int64_t{U32(record, f.emit_repeats)} * (int64_t{U32(record, f.emit_duration)} + pause);
    // One pause is taken off because none follows the last period. With 2 repeats of duration 3
    // and pause 1, a life of 4 and no tail, this is 8 - 1 + 4 - 1 = 10.
    return Clamp32(span - pause + life + tail - 1);
  }
  const uint32_t n = BurstCount(record);
  const uint8_t* table = BurstTable(record);
  if (n == 0 || table == nullptr || U8(record, f.burst_loop) != 0) return 0;
  const int64_t last = Trunc64(static_cast<double>(static_cast<float>(life) * BurstAt(table, n - 1).time));
  // A pass lasts one life, so the last pass begins at (loops - 1) x life. With 2 loops, a life of
  // 4 and the last entry at 0.5, that entry fires at 6 and its particles end at 10, which is 2 +
  // 8. The last entry is taken as the latest.
  return Clamp32(last + int64_t{U32(record, f.burst_loops)} * life + tail);
}

const void* FxEmitterFindModel(const FxBuildContext* context, const uint8_t* record, uint32_t at) {
  const FxNameTable* table = context->scope.models;
  if (table == nullptr || table->count == 0) return nullptr;
  // The name is read and hashed at the character width of the data it comes from.
  const int width = FxDataCharWidth(context->scope.data);
  const void* name = FxRecordName(record, at, width);
  if (name == nullptr) return nullptr;
  const uint32_t hash = FxNameHash(name, width);
  const uint32_t lo = FxNameTableLowerBound(table, hash);
  if (lo >= table->count) return nullptr;
  const FxNameRequest* request = static_cast<const FxNameRequest*>(table->entries[lo].request);
  return request != nullptr ? request->data : nullptr;
}

// Adds up the bytes FxEmitterCreate will take, so an array added there must be counted here too.
// Answers -1 when the record is disabled or a size cannot be held.
int32_t FxEmitterAccountMemory(const FxEmitterKind* kind, const uint8_t* record, FxBuildContext* context) {
  if (!Enabled(record) || kind->builders == nullptr) return -1;
  const int64_t p = FxEmitterCycleCapacity(record, context->life_limit);
  if (p < 0) return -1;
  // Scaled after multiplying by the cycles, while FxEmitterCreate scales and truncates per cycle
  // first. For 5 particles, 3 cycles and a scale of 0.5 this gives 7 against the 6 that are built,
  // so the estimate leans to the larger side.
  const double scaled = static_cast<double>(static_cast<uint64_t>(p) * context->cycle_capacity) *
                        static_cast<double>(context->particle_scale);
  const int64_t total = Trunc64(scaled);
  if (total < 0 || total > INT32_MAX) return -1;
  const uint32_t emitters = context->emitters;
  const uint64_t extra =
      kind->builders->account_memory(context, record, context->cycle_capacity, static_cast<uint32_t>(total));
  // The builder signals success by raising context->emitters; an unchanged count means it refused
  // the record.
  if (context->emitters == emitters) return -1;
  FxStepBuildContext steps = FxNodeStepBuildContext(record, context);
  const uint32_t r = kind->builders->record_size(&steps, record);
  FxStepCounts counts;
  // A new context for each walk over the record, so nothing the previous walk left in it carries
  // over.
  steps = FxNodeStepBuildContext(record, context);
  kind->builders->count_steps(&counts, &steps, record);
  const uint64_t t = static_cast<uint64_t>(total);
  uint64_t bytes = CarveArray(t, r) + CarveArray(t, sizeof(uint32_t)) + CarveArray(t, sizeof(FxParticle)) +
                   extra + CarveArray(context->cycle_capacity, sizeof(FxEmissionCycle));
  for (uint32_t c : {counts.birth, counts.update, counts.draw}) {
    if (c != 0) bytes += FxCarveArray(c, sizeof(FxStepFn)) + FxCarveBytes(sizeof(FxStepList));
  }
  bytes += CarveArray(FxCountFieldModels(record), sizeof(void*));
  return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

// Builds the node in place from the context's memory. A disabled record gives true with a null
// record and finished set: a valid node on which the other calls do nothing. False means the
// record cannot be emitted or an allocation or builder failed, and the node is then left partly
// filled.
bool FxEmitterCreate(const FxEmitterKind* kind, FxEmitterNode* node, const uint8_t* record,
                     FxBuildContext* context, bool copy_a) {
  new (node) FxEmitterNode{};
  node->kind = kind;
  if (kind->builders == nullptr || !Enabled(record)) {
    node->finished = 1;
    return true;
  }
  node->record = record;
  node->cycle_capacity = context->cycle_capacity;
  const int64_t p = FxEmitterCycleCapacity(record, context->life_limit);
  if (p <= 0 || node->cycle_capacity == 0) return false;
  const int64_t p1 = Trunc64(static_cast<double>(p) * static_cast<double>(context->particle_scale));
  // Truncated per cycle before multiplying, so that every cycle gets a slice of the same whole
  // size.
  const uint64_t capacity = p1 <= 0 ? 0 : static_cast<uint64_t>(p1) * node->cycle_capacity;
  if (capacity == 0 || capacity > INT32_MAX) return false;
  node->particle_capacity = static_cast<uint32_t>(capacity);
  node->cycles = static_cast<FxEmissionCycle*>(
      FxBuildTakeNodeArray(context, node->cycle_capacity, sizeof(FxEmissionCycle)));
  if (node->cycles == nullptr) return false;
  for (uint32_t k = 0; k < node->cycle_capacity; ++k) {
    FxEmissionCycle* c = new (&node->cycles[k]) FxEmissionCycle{};
    // The slices lie side by side without overlap. With 7 particles a cycle they are 0 to 7, 7 to
    // 14 and 14 to 21, the end not included.
    c->slice_start = k * static_cast<uint32_t>(p1);
    c->slice_end = c->slice_start + static_cast<uint32_t>(p1);
  }
  node->live_index =
      static_cast<uint32_t*>(FxBuildTakeNodeArray(context, node->particle_capacity, sizeof(uint32_t)));
  if (node->live_index == nullptr) return false;
  node->particles =
      static_cast<FxParticle*>(FxBuildTakeNodeArray(context, node->particle_capacity, sizeof(FxParticle)));
  if (node->particles == nullptr) return false;
  for (uint32_t i = 0; i < node->particle_capacity; ++i) new (&node->particles[i]) FxParticle{};

  const FxKindBuilders& b = *kind->builders;
  FxStepBuildContext steps = FxNodeStepBuildContext(record, context);
  const uint32_t r = b.record_size(&steps, record);
  if (r != 0) {
    uint8_t* records = static_cast<uint8_t*>(FxBuildTakeNodeArray(context, node->particle_capacity, r));
    if (records == nullptr) return false;
    std::memset(records, 0, uint64_t{node->particle_capacity} * r);
    // The records must stay contiguous and in particle order, because FxEmitterRecordBlock gives
    // out the first as the whole block.
    for (uint32_t i = 0; i < node->particle_capacity; ++i)
      node->particles[i].record = records + uint64_t{i} * r;
  }
  // Values without record bytes (a unit scale, colour finishing) still
  // have steps.
  FxStepCounts counts;
  steps = FxNodeStepBuildContext(record, context);
  b.count_steps(&counts, &steps, record);
  if (!FxAllocStepLists(&node->lists, context, counts)) return false;
  steps = FxNodeStepBuildContext(record, context);
  b.build_steps(&node->lists, &steps, record);
  // Fills draw_desc, which the vertex function choice reads; the writer choice then gets the node
  // with both in place. Keep this order.
  if (!b.describe_draw(context, record, &node->draw_desc, node->particle_capacity)) return false;
  if (!b.alloc_sort_buffers(context, record, node)) return false;
  node->vertex_function = b.select_vertex_function(context, record, &node->draw_desc);
  node->birth_frame = copy_a ? kind->select_birth_frame_a(record) : kind->select_birth_frame_b(record);
  node->update_frame = kind->select_update_frame(record);
  node->writer =
      copy_a ? kind->select_writer_a(node, context->sorted) : kind->select_writer_b(node, context->sorted);
  const FxEmitterFields& f = Fields(record);
  if (U32(record, f.shape_model_source) == kFxShapeModelByName) {
    node->shape_model = FxEmitterFindModel(context, record, kFxShapeModelNameAt);
  }
  if (!FxTakeFieldModels(record, context, &node->field_models)) return false;
  FxEmitterReset(node, copy_a);
  return true;
}

// Upper bound, with all cycles and all particles in use; 0 for a disabled node.
uint32_t FxEmitterMaxGeometry(const FxEmitterNode* node) {
  if (node->record == nullptr || !Enabled(node->record)) return 0;
  return node->kind->builders->geometry_size(node->record, &node->draw_desc, node->cycle_capacity,
                                             node->particle_capacity);
}

// The need of the current frame. It relies on the live counts of the last FxEmitterSimulate, so
// call it after that.
uint32_t FxEmitterActiveGeometry(const FxEmitterNode* node) {
  if (node->record == nullptr || !Enabled(node->record)) return 0;
  uint32_t cycles = 0;
  for (uint32_t i = 0; i < node->active_cycles; ++i) cycles += node->cycles[i].live_count != 0 ? 1 : 0;
  return node->kind->builders->geometry_size(node->record, &node->draw_desc, cycles, node->live_particles);
}

// Ages the particles, runs the update steps on the living ones and rebuilds live_index from the
// start, cycle by cycle. FxEmitterGatherSorted relies on that grouping together with each
// live_count.
void FxEmitterSimulate(FxEmitterNode* node, FxUpdateFrame* frame, bool copy_a) {
  if (node->finished || node->record == nullptr) return;
  const uint8_t* record = node->record;
  const FxEmitterFields& f = Fields(record);
  if (!Enabled(record, f)) return;
  node->live_particles = 0;
  uint32_t* out = node->live_index;
  FxStepContext context(FxFreshStepContext());
  FxBeginUpdatePass(&context, record, &node->random, frame);
  // Where every particle's steps start on the field children.
  const uint32_t first_field = context.field_cursor;
  context.record_block = FxEmitterRecordBlock(node);
  const float saved = frame->time_step;
  float matrix[9];
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    FxEmissionCycle* c = &node->cycles[i];
    // Cleared before the tests below, so a cycle with a dead parent or a running delay shows no
    // particles.
    c->live_count = 0;
    if (!ParentAlive(c->parent, copy_a)) continue;
    float step = copy_a ? saved - ActivationOffset(c->parent) : saved;
    if (c->delay_ticks < 0) {
      // The delay is stored here. Once it reaches 0 or more, only the part of the step beyond it
      // is simulated, and later steps count in full.
      c->delay_ticks = Clamp32(int64_t{c->delay_ticks} + FxUnitsToTicks(step));
      if (c->delay_ticks < 0) continue;
      step = static_cast<float>(c->delay_ticks) * 0.0001f;
    }
    const ParentFrame parent = FrameOf(c->parent, copy_a);
    // The result may point into the local matrix, which the next cycle overwrites, so it is good
    // for this cycle only.
    const float* m =
        node->update_frame != nullptr
            ? node->update_frame(matrix, frame->uniform_scale, parent.scale, parent.rotation, parent.matrix)
            : parent.matrix;
    FxSetCycleFrame(&context, parent.position, parent.rotation, parent.scale, m);
    if (node->kind->run_cycle != nullptr) {
      context.time_step = step;
      node->kind->run_cycle(c, frame, &context, node);
    }
    const int64_t slice = int64_t{c->slice_end} - c->slice_start;
    const int64_t n = std::min<int64_t>(slice, c->spawn_serial);
    const int64_t w = int64_t{c->write_index} - c->slice_start;
    const int32_t step_ticks = FxUnitsToTicks(step);
    // Runs from the oldest particle to the newest, with negative k wrapping to the slice's end.
    // With a slice of 4 and 6 spawned, write_index is 2 past the start, so k goes from -2 to 1 and
    // visits slots 2, 3, 0 and 1.
    for (int64_t k = w - n; k < w; ++k) {
      const uint32_t index = static_cast<uint32_t>(k < 0 ? c->slice_end + k : c->slice_start + k);
      FxParticle* p = &node->particles[index];
      const bool unborn = p->age <= 0;
      // Shortens the first step to the time since birth: an age of -500 with a step of 2000 ticks
      // gives an age of 1500 and a step of 0.15 units.
      const float offset = unborn ? static_cast<float>(p->age) * 0.0001f : 0.0f;
      // A particle past its life is no longer advanced, so its age stays just beyond the life
      // instead of growing toward the int32 limit.
      if (p->age <= p->life) p->age = Clamp32(int64_t{p->age} + step_ticks);
      // Wraps into 1 to life, never 0, since an age of 0 would read as unborn. With a life of
      // 10000, an age of 10500 becomes 500.
      if (p->loop && p->life > 0 && p->age > p->life) p->age = (p->age - 1) % p->life + 1;
      if (p->age <= 0 || (p->age > p->life && !p->loop)) continue;
      // The position starts from the parent for each particle, or the previous particle's result
      // would carry over.
      for (int j = 0; j < 3; ++j) context.world_position[j] = parent.position[j];
      FxBeginUpdateParticleAt(&context, p->record, step + offset, p,
                              static_cast<float>(p->age) / static_cast<float>(p->life), unborn, first_field);
      FxRunStepList(node->lists.update, &context);
      context.field_cursor = first_field;
      // Kept on the particle because the depth sort reads it after the context has moved on.
      std::memcpy(p->world_position, context.world_position, sizeof p->world_position);
      *out++ = index;
      ++c->live_count;
      ++node->live_particles;
    }
  }
  frame->time_step = saved;
  const uint32_t type = FxNodeTypeOf(record);
  // Types 2 to 7 each have a live particle counter in the frame; the counts of all nodes add up
  // there.
  if (type >= 2 && type - 2 < 6) frame->counters[type - 2] += node->live_particles;
  node->finished = FxEmitterIsFinished(node) ? 1 : 0;
}

// A node that was never triggered is not finished: it waits. Once finished is set it stays so
// until a trigger or a resume clears it. Otherwise all cycles must be done and no particle alive.
bool FxEmitterIsFinished(const FxEmitterNode* node) {
  if (node->record == nullptr) return true;
  const FxEmitterFields& f = Fields(node->record);
  if (!Enabled(node->record, f)) return true;
  if (node->active_cycles == 0) return false;
  if (node->finished) return true;
  // A living particle keeps the node going whatever its cycles say.
  if (node->live_particles != 0) return false;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    if (!CycleDone(node->record, f, &node->cycles[i])) return false;
  }
  return true;
}

// Draws the whole node through its writer in one call, and skips it when no draw entry is free or
// nothing lives.
void FxEmitterDraw(FxEmitterNode* node, FxGatherFrame* frame) {
  if (node->finished || node->record == nullptr || !Enabled(node->record)) return;
  if (frame->draw_cursor == nullptr || frame->draw_cursor >= frame->draw_end) return;
  if (node->live_particles == 0 || node->writer == nullptr) return;
  node->writer(frame, node);
}

// Appends one sort entry per live particle, so particles of different nodes can be drawn in depth
// order. A kind with its own gather function replaces this entirely.
void FxEmitterGatherSorted(FxEmitterNode* node, FxGatherFrame* frame) {
  if (node->finished || node->record == nullptr || !Enabled(node->record)) return;
  if (node->kind->gather_sorted != nullptr) {
    node->kind->gather_sorted(frame, node);
    return;
  }
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  const Matrix44& m = frame->view != nullptr ? *frame->view : identity;
  const float bias = F32(node->record, Fields(node->record).sort_bias);
  // Walks on across the cycles without going back, as live_index holds their particles one cycle
  // after another.
  const uint32_t* index = node->live_index;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    for (uint32_t k = 0; k < node->cycles[i].live_count; ++k) {
      const uint32_t particle = *index++;
      FxSortEntry* e = FxGatherAppendSort(frame);
      // The sort list is full, so the node's remaining particles are left out for this frame.
      if (e == nullptr) return;
      const float* p = node->particles[particle].world_position;
      e->callback = node->writer;
      e->argument = node;
      e->depth = p[0] * m.At(0, 2) + p[1] * m.At(1, 2) + p[2] * m.At(2, 2) - m.At(3, 2);
      e->second_key = bias;
      e->value = particle;
    }
  }
}

// Returns the node to the state before its first trigger. The cycles and particles keep their
// memory and slices, and FxEmitterTrigger sets a cycle's counters again before use. The random
// stream is reseeded with the node's kind and copy among the inputs.
void FxEmitterReset(FxEmitterNode* node, bool copy_a) {
  if (node->record == nullptr) return;
  node->active_cycles = 0;
  node->cycle_write = 0;
  node->live_particles = 0;
  const FxEmitterFields& f = Fields(node->record);
  FxSeedNodeRandom(&node->random, U32(node->record, f.fixed_seed), U32(node->record, f.seed),
                   node->kind->seed_kind, copy_a ? FxSeedCopy::kA : FxSeedCopy::kB);
}
