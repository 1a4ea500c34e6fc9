/*
 * Supplies what moves, turns and sizes a particle: for every transform mode, a birth, an update
 * and a draw function plus the byte size of the state they share. The steps are handed no offset
 * into the particle record, just the context, so the three functions of a row have to agree on one
 * slice layout and size. Parameters travel another way: small static adapters, instantiated for a
 * record layout, turn the context's emitter record into block addresses or floats and forward them
 * to the shared steps. Birth has to run first, since update and draw work on the slice it filled.
 * The row functions gather adapters and steps into constexpr arrays indexed by mode.
 */
#pragma once
// The value steps of the three transform attributes every kind and the
// group share: position, rotation and scale (three-component and uniform),
// and the one-value scale of the point and trail kinds. Each mode word
// picks one row of a family's table: a birth step that fills the
// attribute's slice of the particle record, an update step that advances
// it and publishes the value into the update context, and a draw step
// that skips the slice or publishes it into the draw context.
//
// Parameterised steps take the context, then the addresses of the
// attribute's parameter blocks (triples of base, range, rate and
// acceleration, and track headers) or, for the one-value births, the
// floats. The tables at the end bind them to a record's block offsets.
// Angles arrive in degrees and are kept in radians; scale values are
// clamped below at 0 wherever a step writes them, rates and accelerations
// never.
#include <array>
#include <cstdint>
#include <cstring>

#include "effect/particle/steps/fx_steps.h"
#include "effect/particle/steps/fx_tracks.h"

// Pi / 180, for the degree-to-radian conversion of authored angles: 90 degrees becomes about
// 1.5708. A value already kept in a particle record is in radians and must not be multiplied
// again.
constexpr float kFxDegreesToRadians = 0.017453292f;

// The particle's random-curve seed: its record's byte offset in its node's
// block of records (0 when the context has no block), and its keys'
// values measured from the emitter record.
FxCurveSeed FxParticleCurveSeed(const FxStepContext* context);
// Curve time of the Life forms: 0 until the particle is older than one
// time unit (or when there is no particle header), then normalizedAge.
float FxLifeCurveTime(const FxStepContext* context);

// Position. Slices: position; position, velocity; position, velocity,
// acceleration; position, origin (curves); position, direction (add
// curves). Births publish birthPosition; updates publish worldPosition =
// p x M + T from matrixRef and positionRef, and the integrating ones the
// velocity and velocityRef.
void FxStepPositionInit(FxStepContext* c);
// Serves mode 2 and shares its update and draw with mode 1, so it has to leave the same 12-byte
// slice as the parameterless birth.
void FxStepPositionRangeInit(FxStepContext* c, const float* base, const float* range);
// Fills 24 bytes: a position triple, then a velocity triple. Modes 3 and 9 both start here and
// part ways in the update, so a change to this layout reaches the plain and the gated integrator
// alike.
void FxStepPositionRangeVelInit(FxStepContext* c, const float* base, const float* range,
                                const float* velocity_base, const float* velocity_range);
// Fills 36 bytes, three triples in the order the integrator and the skip step expect. Used by
// modes 4 and 10.
void FxStepPositionRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                   const float* velocity_base, const float* velocity_range,
                                   const float* acceleration_base, const float* acceleration_range);
// Pairs with the plain curve update in mode 5 and the Life one in mode 11. The slice is 24 bytes
// although a curve has no velocity: the second triple keeps the origin, which the update needs
// because it computes the position anew from the track.
void FxStepPositionCurveInit(FxStepContext* c, const void* track);
// The update of the same row is handed this same track and range. Both ends must therefore turn
// seed, track and range into a value in the same way, or the particle would jump between its birth
// and its first update.
void FxStepPositionCurveRandInit(FxStepContext* c, const void* track, const float* range);
// Takes no velocity parameters, yet its rows reserve 24 bytes: the second triple is the direction
// the add-curve updates rely on. It cannot be swapped for FxStepPositionRangeInit, which belongs
// to a 12-byte slice.
void FxStepPositionRangeInitWithVel(FxStepContext* c, const float* base, const float* range);

// Used where the stored position does not change by itself (modes 1 and 2). It still has to run on
// every update, because the world position depends on the matrix and translation in the context as
// well.
void FxStepPositionToWorld(FxStepContext* c);
void FxStepPositionIntegrateVel(FxStepContext* c);
void FxStepPositionIntegrateAcc(FxStepContext* c);
// The gated integrators use the same births, slice sizes and draw steps as the plain ones: mode 9
// differs from mode 3, and mode 10 from mode 4, in the update alone.
void FxStepPositionIntegrateVelGated(FxStepContext* c);
void FxStepPositionIntegrateAccGated(FxStepContext* c);
void FxStepPositionCurve(FxStepContext* c, const void* track);
void FxStepPositionCurveRand(FxStepContext* c, const void* track, const float* range);
// Differs from the plain curve update in the time it samples at, which comes from FxLifeCurveTime
// instead; birth, slice and draw are those of the plain form.
void FxStepPositionCurveLife(FxStepContext* c, const void* track);
void FxStepPositionCurveRandLife(FxStepContext* c, const void* track, const float* range);
// Add curves read the second position track, not the one the absolute curves use, so a record can
// carry both and the mode decides which one matters.
void FxStepPositionAddCurve(FxStepContext* c, const void* track);
// The range here is the velocity range triple, not the position range: the birth of this row has
// already used the position range to place the particle.
void FxStepPositionAddCurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepPositionAddCurveLife(FxStepContext* c, const void* track);
void FxStepPositionAddCurveRandLife(FxStepContext* c, const void* track, const float* range);

// Position has nothing to publish at draw time, but its slice still lies in the record. The skip
// must match the row's byte count (12, 24 or 36), otherwise the next attribute would read from the
// wrong place.
void FxStepSkipPosition(FxStepContext* c);
void FxStepSkipPositionVel(FxStepContext* c);
void FxStepSkipPositionVelAcc(FxStepContext* c);
// Covers both 24-byte layouts that go with tracks, position with origin and position with
// direction, since skipping depends on the size and not on the meaning.
void FxStepSkipPositionCurve(FxStepContext* c);

// Rotation, in radians in the record. Updates point anglesRef at the
// record's angles; draws copy them into the draw context.
void FxStepRotationRangeInit(FxStepContext* c, const float* base, const float* range);
// Same arrangement as position, in radians: three angles and three rates, 24 bytes. Rates need the
// degree conversion as much as the angles do, or the integrator would add degrees to radians.
void FxStepRotationRangeVelInit(FxStepContext* c, const float* base, const float* range,
                                const float* velocity_base, const float* velocity_range);
void FxStepRotationRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                   const float* velocity_base, const float* velocity_range,
                                   const float* acceleration_base, const float* acceleration_range);
// Unlike a position curve this keeps no origin, so the slice is 12 bytes and the nine rows without
// stored rates can share FxOutRotation.
void FxStepRotationCurveInit(FxStepContext* c, const void* track);
void FxStepRotationCurveRandInit(FxStepContext* c, const void* track, const float* range);

// Mode 1's update: there is nothing to advance, but the context must still be pointed at this
// particle's angles, or a later step would see those left by another particle.
void FxStepRotationLoad(FxStepContext* c);
void FxStepRotationIntegrateVel(FxStepContext* c);
void FxStepRotationIntegrateAcc(FxStepContext* c);
void FxStepRotationIntegrateVelGated(FxStepContext* c);
void FxStepRotationIntegrateAccGated(FxStepContext* c);
void FxStepRotationCurve(FxStepContext* c, const void* track);
void FxStepRotationCurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepRotationCurveLife(FxStepContext* c, const void* track);
void FxStepRotationCurveRandLife(FxStepContext* c, const void* track, const float* range);
// Starts from FxStepRotationRangeInit, whose slice has room for the three angles alone. There is
// no separate copy of the birth angles to go back to, so whatever this writes over them becomes
// the state of the next update.
void FxStepRotationAddCurve(FxStepContext* c, const void* track);
void FxStepRotationAddCurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepRotationAddCurveLife(FxStepContext* c, const void* track);
void FxStepRotationAddCurveRandLife(FxStepContext* c, const void* track, const float* range);

void FxOutRotation(FxStepContext* c);
// Publishes the same angles as FxOutRotation but has to pass 24 bytes, the velocity included; the
// next one passes 36. Choosing the wrong one shifts every attribute stored after rotation.
void FxOutRotationSkipVel(FxStepContext* c);
void FxOutRotationSkipVelAcc(FxStepContext* c);

// Scale, three components. Updates copy the scale into the update
// context; draws publish the particle scale and the node scale (the
// scaleRef triple).
void FxStepScaleRangeInit(FxStepContext* c, const float* base, const float* range);
// The clamp at 0 applies to the scale and not to the rate, so a particle may be born with a
// negative rate and shrink until the scale stays at 0.
void FxStepScaleRangeVelInit(FxStepContext* c, const float* base, const float* range, const float* rate_base,
                             const float* rate_range);
void FxStepScaleRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                const float* rate_base, const float* rate_range,
                                const float* acceleration_base, const float* acceleration_range);
void FxStepScaleCurveInit(FxStepContext* c, const void* track);
void FxStepScaleCurveRandInit(FxStepContext* c, const void* track, const float* range);

// Needs no birth and no slice, as the scale is a constant. It updates mode 1 and also mode 15, the
// uniform family's first row; those two rows differ in their draw step.
void FxStepScaleUnit(FxStepContext* c);
void FxStepScaleLoad(FxStepContext* c);
void FxStepScaleIntegrateVel(FxStepContext* c);
void FxStepScaleIntegrateAcc(FxStepContext* c);
void FxStepScaleIntegrateVelGated(FxStepContext* c);
void FxStepScaleIntegrateAccGated(FxStepContext* c);
void FxStepScaleCurve(FxStepContext* c, const void* track);
void FxStepScaleCurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepScaleCurveLife(FxStepContext* c, const void* track);
void FxStepScaleCurveRandLife(FxStepContext* c, const void* track, const float* range);
void FxStepScaleAddCurve(FxStepContext* c, const void* track);
void FxStepScaleAddCurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepScaleAddCurveLife(FxStepContext* c, const void* track);
void FxStepScaleAddCurveRandLife(FxStepContext* c, const void* track, const float* range);

void FxOutScaleUnit(FxStepContext* c);
// Draw step of the nine three-component rows that store nothing besides the scale: range, the
// curves and the add curves.
void FxOutScale(FxStepContext* c);
void FxOutScaleSkipVel(FxStepContext* c);
void FxOutScaleSkipVelAcc(FxStepContext* c);

// Uniform scale: one value in the record, read from the x of each triple
// and track, published three times.
void FxStepUniformScaleRangeInit(FxStepContext* c, const float* base, const float* range);
// Two floats, 8 bytes, where the three-component form takes 24. The parameter pointers still
// address whole triples, so the authored layout is the same for both families.
void FxStepUniformScaleRangeVelInit(FxStepContext* c, const float* base, const float* range,
                                    const float* rate_base, const float* rate_range);
void FxStepUniformScaleRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                       const float* rate_base, const float* rate_range,
                                       const float* acceleration_base, const float* acceleration_range);
// Reads the same track as the three-component curve. Going from mode 5 to mode 19 thus keeps the
// authored curve and applies its x to all three axes.
void FxStepUniformScaleXCurveInit(FxStepContext* c, const void* track);
void FxStepUniformScaleXCurveRandInit(FxStepContext* c, const void* track, const float* range);

void FxStepUniformScaleLoad(FxStepContext* c);
void FxStepUniformScaleIntegrateVel(FxStepContext* c);
void FxStepUniformScaleIntegrateAcc(FxStepContext* c);
void FxStepUniformScaleIntegrateVelGated(FxStepContext* c);
void FxStepUniformScaleIntegrateAccGated(FxStepContext* c);
void FxStepUniformScaleXCurve(FxStepContext* c, const void* track);
void FxStepUniformScaleXCurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepUniformScaleXCurveLife(FxStepContext* c, const void* track);
void FxStepUniformScaleXCurveRandLife(FxStepContext* c, const void* track, const float* range);
void FxStepUniformScaleXAddCurve(FxStepContext* c, const void* track);
void FxStepUniformScaleXAddCurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepUniformScaleXAddCurveLife(FxStepContext* c, const void* track);
void FxStepUniformScaleXAddCurveRandLife(FxStepContext* c, const void* track, const float* range);

// Draw step of mode 15, the counterpart of FxOutScaleUnit. With a slice of 0 bytes it must not
// move past anything in the record.
void FxOutUniformScaleUnit(FxStepContext* c);
void FxOutUniformScale(FxStepContext* c);
void FxOutUniformScaleSkipVel(FxStepContext* c);
void FxOutUniformScaleSkipVelAcc(FxStepContext* c);

// One-value scale over one-component tracks; the births take floats.
void FxStepRangeInit1B(FxStepContext* c, float base, float range);
// The floats arrive by value, already read from the emitter record by the binding, so unlike the
// triple forms nothing here points into that record.
void FxStepRangeVelInit1(FxStepContext* c, float base, float range, float rate_base, float rate_range);
void FxStepRangeVelAccInit1(FxStepContext* c, float base, float range, float rate_base, float rate_range,
                            float acceleration_base, float acceleration_range);
void FxStepUniformScale1CurveInit(FxStepContext* c, const void* track);
// The track still goes by address while the range goes by value; the update of the row receives
// the same pair and has to arrive at the same random offset.
void FxStepUniformScale1CurveRandInit(FxStepContext* c, const void* track, float range);

void FxStepScaleUnitB(FxStepContext* c);
void FxStepUniformScaleLoadB(FxStepContext* c);
void FxStepUniformScaleIntegrateVelB(FxStepContext* c);
void FxStepUniformScaleIntegrateAccB(FxStepContext* c);
void FxStepUniformScaleIntegrateVelGatedB(FxStepContext* c);
void FxStepUniformScaleIntegrateAccGatedB(FxStepContext* c);
void FxStepUniformScale1Curve(FxStepContext* c, const void* track);
void FxStepUniformScale1CurveRand(FxStepContext* c, const void* track, float range);
void FxStepUniformScale1CurveLife(FxStepContext* c, const void* track);
void FxStepUniformScale1CurveRandLife(FxStepContext* c, const void* track, float range);
void FxStepUniformScale1AddCurve(FxStepContext* c, const void* track);
// The range passed in is the rate range (float 3), as the scale range has been spent by the birth.
void FxStepUniformScale1AddCurveRand(FxStepContext* c, const void* track, float range);
void FxStepUniformScale1AddCurveLife(FxStepContext* c, const void* track);
void FxStepUniformScale1AddCurveRandLife(FxStepContext* c, const void* track, float range);

// The draw steps write only the particle scale.
void FxOutUniformScale1Unit(FxStepContext* c);
void FxOutUniformScale1(FxStepContext* c);
void FxOutUniformScale1SkipVel(FxStepContext* c);
void FxOutUniformScale1SkipVelAcc(FxStepContext* c);

// The mode tables, row v - 1 for mode v, bound to a record whose transform
// triples (position, rotation, scale: six triples each, 216 bytes) start
// at T and whose six track headers (position, position add, rotation,
// rotation add, scale, scale add) start at K. The one-value scale reads
// six floats at S and its two one-component tracks at SK.
constexpr uint32_t kFxPositionModes = 14;
// One fewer than position, because rotation has no row without parameters. The numbering is
// therefore shifted by one: velocity integration is mode 3 for position but mode 2 for rotation.
constexpr uint32_t kFxRotationModes = 13;
// Two families of 14 in one table: modes 1 to 14 scale by three components, 15 to 28 uniformly.
// Adding 14 to a mode gives the uniform row of the same behaviour, so 3 and 17 both integrate a
// rate.
constexpr uint32_t kFxScaleModes = 28;
constexpr uint32_t kFxScale1Modes = 14;

// Turns the two layout constants into adapters with the plain signature a table row needs. The
// offsets are template arguments because such a function has no other way to carry them; records
// with other offsets get their own instantiation, while the steps themselves are shared.
template <uint32_t T, uint32_t K>
struct FxTransformBinding {
  // The offset counts bytes. The result is read as floats, so T must keep the triples aligned for
  // float, and emitter_record must be set before a bound step runs, as nothing here checks it.
  static const float* Triple(const FxStepContext* c, uint32_t at) {
    return reinterpret_cast<const float*>(c->emitter_record + at);
  }
  static const void* Track(const FxStepContext* c, uint32_t at) { return c->emitter_record + at; }
  // Index 0 is the base, 1 the range, 2 and 3 the velocity pair, 4 and 5 the acceleration pair.
  // With T = 100, the velocity range P(c, 3) lies at 136.
  static const float* P(const FxStepContext* c, uint32_t i) { return Triple(c, T + 12 * i); }
  // Skips the 72 bytes of the six position triples. With T = 100, R(c, 3) lies at 100 + 72 + 36 =
  // 208.
  static const float* R(const FxStepContext* c, uint32_t i) { return Triple(c, T + 72 + 12 * i); }
  // Skips position and rotation, 144 bytes. With T = 100, S(c, 5) lies at 304 and ends at 316,
  // which is T + 216, the end of the block.
  static const float* S(const FxStepContext* c, uint32_t i) { return Triple(c, T + 144 + 12 * i); }
  // Headers are 16 bytes apart, and an attribute's absolute track has an even index, its add track
  // the odd one after it: 0 and 1, 2 and 3, 4 and 5. With K = 400, the scale-add track is at 480.
  static const void* Tk(const FxStepContext* c, uint32_t i) { return Track(c, K + 16 * i); }

  // clang-format off
  static void PositionRangeInit(FxStepContext* c) { FxStepPositionRangeInit(c, P(c, 0), P(c, 1)); }
  static void PositionRangeVelInit(FxStepContext* c) { FxStepPositionRangeVelInit(c, P(c, 0), P(c, 1), P(c, 2), P(c, 3)); }
  static void PositionRangeVelAccInit(FxStepContext* c) { FxStepPositionRangeVelAccInit(c, P(c, 0), P(c, 1), P(c, 2), P(c, 3), P(c, 4), P(c, 5)); }
  static void PositionCurveInit(FxStepContext* c) { FxStepPositionCurveInit(c, Tk(c, 0)); }
  // Adds the position range to the track; the base triple is not passed, since the track takes its
  // place.
  static void PositionCurveRandInit(FxStepContext* c) { FxStepPositionCurveRandInit(c, Tk(c, 0), P(c, 1)); }
  static void PositionRangeInitWithVel(FxStepContext* c) { FxStepPositionRangeInitWithVel(c, P(c, 0), P(c, 1)); }
  static void PositionCurve(FxStepContext* c) { FxStepPositionCurve(c, Tk(c, 0)); }
  static void PositionCurveRand(FxStepContext* c) { FxStepPositionCurveRand(c, Tk(c, 0), P(c, 1)); }
  static void PositionCurveLife(FxStepContext* c) { FxStepPositionCurveLife(c, Tk(c, 0)); }
  static void PositionCurveRandLife(FxStepContext* c) { FxStepPositionCurveRandLife(c, Tk(c, 0), P(c, 1)); }
  static void PositionAddCurve(FxStepContext* c) { FxStepPositionAddCurve(c, Tk(c, 1)); }
  // Track 1 and triple 3 belong together: the add curve stands in for the velocity base, so its
  // random part comes from the velocity range.
  static void PositionAddCurveRand(FxStepContext* c) { FxStepPositionAddCurveRand(c, Tk(c, 1), P(c, 3)); }
  static void PositionAddCurveLife(FxStepContext* c) { FxStepPositionAddCurveLife(c, Tk(c, 1)); }
  static void PositionAddCurveRandLife(FxStepContext* c) { FxStepPositionAddCurveRandLife(c, Tk(c, 1), P(c, 3)); }

  static void RotationRangeInit(FxStepContext* c) { FxStepRotationRangeInit(c, R(c, 0), R(c, 1)); }
  static void RotationRangeVelInit(FxStepContext* c) { FxStepRotationRangeVelInit(c, R(c, 0), R(c, 1), R(c, 2), R(c, 3)); }
  static void RotationRangeVelAccInit(FxStepContext* c) { FxStepRotationRangeVelAccInit(c, R(c, 0), R(c, 1), R(c, 2), R(c, 3), R(c, 4), R(c, 5)); }
  static void RotationCurveInit(FxStepContext* c) { FxStepRotationCurveInit(c, Tk(c, 2)); }
  static void RotationCurveRandInit(FxStepContext* c) { FxStepRotationCurveRandInit(c, Tk(c, 2), R(c, 1)); }
  static void RotationCurve(FxStepContext* c) { FxStepRotationCurve(c, Tk(c, 2)); }
  static void RotationCurveRand(FxStepContext* c) { FxStepRotationCurveRand(c, Tk(c, 2), R(c, 1)); }
  static void RotationCurveLife(FxStepContext* c) { FxStepRotationCurveLife(c, Tk(c, 2)); }
  static void RotationCurveRandLife(FxStepContext* c) { FxStepRotationCurveRandLife(c, Tk(c, 2), R(c, 1)); }
  static void RotationAddCurve(FxStepContext* c) { FxStepRotationAddCurve(c, Tk(c, 3)); }
  // Same pairing as for position: add track 3 with the velocity range triple, while the birth of
  // the row uses triples 0 and 1.
  static void RotationAddCurveRand(FxStepContext* c) { FxStepRotationAddCurveRand(c, Tk(c, 3), R(c, 3)); }
  static void RotationAddCurveLife(FxStepContext* c) { FxStepRotationAddCurveLife(c, Tk(c, 3)); }
  static void RotationAddCurveRandLife(FxStepContext* c) { FxStepRotationAddCurveRandLife(c, Tk(c, 3), R(c, 3)); }

  static void ScaleRangeInit(FxStepContext* c) { FxStepScaleRangeInit(c, S(c, 0), S(c, 1)); }
  static void ScaleRangeVelInit(FxStepContext* c) { FxStepScaleRangeVelInit(c, S(c, 0), S(c, 1), S(c, 2), S(c, 3)); }
  static void ScaleRangeVelAccInit(FxStepContext* c) { FxStepScaleRangeVelAccInit(c, S(c, 0), S(c, 1), S(c, 2), S(c, 3), S(c, 4), S(c, 5)); }
  static void ScaleCurveInit(FxStepContext* c) { FxStepScaleCurveInit(c, Tk(c, 4)); }
  static void ScaleCurveRandInit(FxStepContext* c) { FxStepScaleCurveRandInit(c, Tk(c, 4), S(c, 1)); }
  static void ScaleCurve(FxStepContext* c) { FxStepScaleCurve(c, Tk(c, 4)); }
  static void ScaleCurveRand(FxStepContext* c) { FxStepScaleCurveRand(c, Tk(c, 4), S(c, 1)); }
  static void ScaleCurveLife(FxStepContext* c) { FxStepScaleCurveLife(c, Tk(c, 4)); }
  static void ScaleCurveRandLife(FxStepContext* c) { FxStepScaleCurveRandLife(c, Tk(c, 4), S(c, 1)); }
  static void ScaleAddCurve(FxStepContext* c) { FxStepScaleAddCurve(c, Tk(c, 5)); }
  // Track 5 with the rate range. Passing S(c, 1) here would use the birth's scale range a second
  // time.
  static void ScaleAddCurveRand(FxStepContext* c) { FxStepScaleAddCurveRand(c, Tk(c, 5), S(c, 3)); }
  static void ScaleAddCurveLife(FxStepContext* c) { FxStepScaleAddCurveLife(c, Tk(c, 5)); }
  static void ScaleAddCurveRandLife(FxStepContext* c) { FxStepScaleAddCurveRandLife(c, Tk(c, 5), S(c, 3)); }

  // The uniform adapters pass exactly the same triples and tracks as the three-component ones
  // above; taking just the x is left to the steps.
  static void UniformScaleRangeInit(FxStepContext* c) { FxStepUniformScaleRangeInit(c, S(c, 0), S(c, 1)); }
  static void UniformScaleRangeVelInit(FxStepContext* c) { FxStepUniformScaleRangeVelInit(c, S(c, 0), S(c, 1), S(c, 2), S(c, 3)); }
  static void UniformScaleRangeVelAccInit(FxStepContext* c) { FxStepUniformScaleRangeVelAccInit(c, S(c, 0), S(c, 1), S(c, 2), S(c, 3), S(c, 4), S(c, 5)); }
  static void UniformScaleXCurveInit(FxStepContext* c) { FxStepUniformScaleXCurveInit(c, Tk(c, 4)); }
  static void UniformScaleXCurveRandInit(FxStepContext* c) { FxStepUniformScaleXCurveRandInit(c, Tk(c, 4), S(c, 1)); }
  static void UniformScaleXCurve(FxStepContext* c) { FxStepUniformScaleXCurve(c, Tk(c, 4)); }
  static void UniformScaleXCurveRand(FxStepContext* c) { FxStepUniformScaleXCurveRand(c, Tk(c, 4), S(c, 1)); }
  static void UniformScaleXCurveLife(FxStepContext* c) { FxStepUniformScaleXCurveLife(c, Tk(c, 4)); }
  static void UniformScaleXCurveRandLife(FxStepContext* c) { FxStepUniformScaleXCurveRandLife(c, Tk(c, 4), S(c, 1)); }
  static void UniformScaleXAddCurve(FxStepContext* c) { FxStepUniformScaleXAddCurve(c, Tk(c, 5)); }
  static void UniformScaleXAddCurveRand(FxStepContext* c) { FxStepUniformScaleXAddCurveRand(c, Tk(c, 5), S(c, 3)); }
  static void UniformScaleXAddCurveLife(FxStepContext* c) { FxStepUniformScaleXAddCurveLife(c, Tk(c, 5)); }
  static void UniformScaleXAddCurveRandLife(FxStepContext* c) { FxStepUniformScaleXAddCurveRandLife(c, Tk(c, 5), S(c, 3)); }
  // clang-format on
};

// The row order is the meaning of the stored mode numbers. Rows 5 to 8 sample curves at the plain
// time and rows 11 to 14 repeat them in Life form, with the gated integrators at 9 and 10 between
// them.
template <uint32_t T, uint32_t K>
constexpr std::array<FxStepRow, kFxPositionModes> FxPositionRows() {
  using B = FxTransformBinding<T, K>;
  // Each row is birth, update, draw and slice bytes. Removing a row would renumber all modes after
  // it, and the array would still compile, filled up at the end with a default row.
  return {{
      {FxStepPositionInit, FxStepPositionToWorld, FxStepSkipPosition, 12},
      {B::PositionRangeInit, FxStepPositionToWorld, FxStepSkipPosition, 12},
      {B::PositionRangeVelInit, FxStepPositionIntegrateVel, FxStepSkipPositionVel, 24},
      {B::PositionRangeVelAccInit, FxStepPositionIntegrateAcc, FxStepSkipPositionVelAcc, 36},
      {B::PositionCurveInit, B::PositionCurve, FxStepSkipPositionCurve, 24},
      {B::PositionCurveRandInit, B::PositionCurveRand, FxStepSkipPositionCurve, 24},
      {B::PositionRangeInitWithVel, B::PositionAddCurve, FxStepSkipPositionCurve, 24},
      {B::PositionRangeInitWithVel, B::PositionAddCurveRand, FxStepSkipPositionCurve, 24},
      {B::PositionRangeVelInit, FxStepPositionIntegrateVelGated, FxStepSkipPositionVel, 24},
      {B::PositionRangeVelAccInit, FxStepPositionIntegrateAccGated, FxStepSkipPositionVelAcc, 36},
      {B::PositionCurveInit, B::PositionCurveLife, FxStepSkipPositionCurve, 24},
      {B::PositionCurveRandInit, B::PositionCurveRandLife, FxStepSkipPositionCurve, 24},
      {B::PositionRangeInitWithVel, B::PositionAddCurveLife, FxStepSkipPositionCurve, 24},
      {B::PositionRangeInitWithVel, B::PositionAddCurveRandLife, FxStepSkipPositionCurve, 24},
  }};
}

// Follows the position table from its second row on. The slices of the curve rows are 12 bytes
// rather than 24, as no origin or direction is kept.
template <uint32_t T, uint32_t K>
constexpr std::array<FxStepRow, kFxRotationModes> FxRotationRows() {
  using B = FxTransformBinding<T, K>;
  // The byte count and the draw step have to change together: 12 goes with FxOutRotation, 24 with
  // the form skipping velocity, 36 with the one skipping acceleration too.
  return {{
      {B::RotationRangeInit, FxStepRotationLoad, FxOutRotation, 12},
      {B::RotationRangeVelInit, FxStepRotationIntegrateVel, FxOutRotationSkipVel, 24},
      {B::RotationRangeVelAccInit, FxStepRotationIntegrateAcc, FxOutRotationSkipVelAcc, 36},
      {B::RotationCurveInit, B::RotationCurve, FxOutRotation, 12},
      {B::RotationCurveRandInit, B::RotationCurveRand, FxOutRotation, 12},
      {B::RotationRangeInit, B::RotationAddCurve, FxOutRotation, 12},
      {B::RotationRangeInit, B::RotationAddCurveRand, FxOutRotation, 12},
      {B::RotationRangeVelInit, FxStepRotationIntegrateVelGated, FxOutRotationSkipVel, 24},
      {B::RotationRangeVelAccInit, FxStepRotationIntegrateAccGated, FxOutRotationSkipVelAcc, 36},
      {B::RotationCurveInit, B::RotationCurveLife, FxOutRotation, 12},
      {B::RotationCurveRandInit, B::RotationCurveRandLife, FxOutRotation, 12},
      {B::RotationRangeInit, B::RotationAddCurveLife, FxOutRotation, 12},
      {B::RotationRangeInit, B::RotationAddCurveRandLife, FxOutRotation, 12},
  }};
}

template <uint32_t T, uint32_t K>
constexpr std::array<FxStepRow, kFxScaleModes> FxScaleRows() {
  using B = FxTransformBinding<T, K>;
  // The first row of each family has a null birth and 0 bytes, so whoever runs the rows must test
  // the birth before calling it. A count of 12 is not unique here: it is three scale components in
  // mode 2, but scale, rate and acceleration of the uniform form in mode 18.
  return {{
      {nullptr, FxStepScaleUnit, FxOutScaleUnit, 0},
      {B::ScaleRangeInit, FxStepScaleLoad, FxOutScale, 12},
      {B::ScaleRangeVelInit, FxStepScaleIntegrateVel, FxOutScaleSkipVel, 24},
      {B::ScaleRangeVelAccInit, FxStepScaleIntegrateAcc, FxOutScaleSkipVelAcc, 36},
      {B::ScaleCurveInit, B::ScaleCurve, FxOutScale, 12},
      {B::ScaleCurveRandInit, B::ScaleCurveRand, FxOutScale, 12},
      {B::ScaleRangeInit, B::ScaleAddCurve, FxOutScale, 12},
      {B::ScaleRangeInit, B::ScaleAddCurveRand, FxOutScale, 12},
      {B::ScaleRangeVelInit, FxStepScaleIntegrateVelGated, FxOutScaleSkipVel, 24},
      {B::ScaleRangeVelAccInit, FxStepScaleIntegrateAccGated, FxOutScaleSkipVelAcc, 36},
      {B::ScaleCurveInit, B::ScaleCurveLife, FxOutScale, 12},
      {B::ScaleCurveRandInit, B::ScaleCurveRandLife, FxOutScale, 12},
      {B::ScaleRangeInit, B::ScaleAddCurveLife, FxOutScale, 12},
      {B::ScaleRangeInit, B::ScaleAddCurveRandLife, FxOutScale, 12},
      {nullptr, FxStepScaleUnit, FxOutUniformScaleUnit, 0},
      {B::UniformScaleRangeInit, FxStepUniformScaleLoad, FxOutUniformScale, 4},
      {B::UniformScaleRangeVelInit, FxStepUniformScaleIntegrateVel, FxOutUniformScaleSkipVel, 8},
      {B::UniformScaleRangeVelAccInit, FxStepUniformScaleIntegrateAcc, FxOutUniformScaleSkipVelAcc, 12},
      {B::UniformScaleXCurveInit, B::UniformScaleXCurve, FxOutUniformScale, 4},
      {B::UniformScaleXCurveRandInit, B::UniformScaleXCurveRand, FxOutUniformScale, 4},
      {B::UniformScaleRangeInit, B::UniformScaleXAddCurve, FxOutUniformScale, 4},
      {B::UniformScaleRangeInit, B::UniformScaleXAddCurveRand, FxOutUniformScale, 4},
      {B::UniformScaleRangeVelInit, FxStepUniformScaleIntegrateVelGated, FxOutUniformScaleSkipVel, 8},
      {B::UniformScaleRangeVelAccInit, FxStepUniformScaleIntegrateAccGated, FxOutUniformScaleSkipVelAcc, 12},
      {B::UniformScaleXCurveInit, B::UniformScaleXCurveLife, FxOutUniformScale, 4},
      {B::UniformScaleXCurveRandInit, B::UniformScaleXCurveRandLife, FxOutUniformScale, 4},
      {B::UniformScaleRangeInit, B::UniformScaleXAddCurveLife, FxOutUniformScale, 4},
      {B::UniformScaleRangeInit, B::UniformScaleXAddCurveRandLife, FxOutUniformScale, 4},
  }};
}

// The one-value scale of a record whose six floats (base, range, rate
// base, rate range, acceleration base, acceleration range) start at S and
// whose scale and scale-add tracks start at SK.
template <uint32_t S, uint32_t SK>
struct FxScale1Binding {
  // Copies the bytes instead of casting the address, which works whatever the alignment of S. With
  // S = 64, V(c, 3) reads bytes 76 to 79, the rate range.
  static float V(const FxStepContext* c, uint32_t i) {
    float v;
    std::memcpy(&v, c->emitter_record + S + 4 * i, 4);
    return v;
  }
  // Index 0 is the scale track and 1 the scale-add track, 16 bytes further on.
  static const void* Tk(const FxStepContext* c, uint32_t i) { return c->emitter_record + SK + 16 * i; }

  // clang-format off
  static void RangeInit(FxStepContext* c) { FxStepRangeInit1B(c, V(c, 0), V(c, 1)); }
  static void RangeVelInit(FxStepContext* c) { FxStepRangeVelInit1(c, V(c, 0), V(c, 1), V(c, 2), V(c, 3)); }
  static void RangeVelAccInit(FxStepContext* c) { FxStepRangeVelAccInit1(c, V(c, 0), V(c, 1), V(c, 2), V(c, 3), V(c, 4), V(c, 5)); }
  static void CurveInit(FxStepContext* c) { FxStepUniformScale1CurveInit(c, Tk(c, 0)); }
  // Track 0 with the scale range, the same pair CurveRand and CurveRandLife hand to the updates.
  static void CurveRandInit(FxStepContext* c) { FxStepUniformScale1CurveRandInit(c, Tk(c, 0), V(c, 1)); }
  static void Curve(FxStepContext* c) { FxStepUniformScale1Curve(c, Tk(c, 0)); }
  static void CurveRand(FxStepContext* c) { FxStepUniformScale1CurveRand(c, Tk(c, 0), V(c, 1)); }
  static void CurveLife(FxStepContext* c) { FxStepUniformScale1CurveLife(c, Tk(c, 0)); }
  static void CurveRandLife(FxStepContext* c) { FxStepUniformScale1CurveRandLife(c, Tk(c, 0), V(c, 1)); }
  static void AddCurve(FxStepContext* c) { FxStepUniformScale1AddCurve(c, Tk(c, 1)); }
  // Track 1 with float 3, the rate range, mirroring the triple-based add curves.
  static void AddCurveRand(FxStepContext* c) { FxStepUniformScale1AddCurveRand(c, Tk(c, 1), V(c, 3)); }
  static void AddCurveLife(FxStepContext* c) { FxStepUniformScale1AddCurveLife(c, Tk(c, 1)); }
  static void AddCurveRandLife(FxStepContext* c) { FxStepUniformScale1AddCurveRandLife(c, Tk(c, 1), V(c, 3)); }
  // clang-format on
};

// Row for row the same order of behaviours as either half of the scale table, so a mode from 1 to
// 14 means the same for one-value and three-component scale.
template <uint32_t S, uint32_t SK>
constexpr std::array<FxStepRow, kFxScale1Modes> FxScale1Rows() {
  using B = FxScale1Binding<S, SK>;
  // Slices are 0, 4, 8 or 12 bytes, one float per stored quantity. The null birth of the first row
  // needs the same test as in the scale table.
  return {{
      {nullptr, FxStepScaleUnitB, FxOutUniformScale1Unit, 0},
      {B::RangeInit, FxStepUniformScaleLoadB, FxOutUniformScale1, 4},
      {B::RangeVelInit, FxStepUniformScaleIntegrateVelB, FxOutUniformScale1SkipVel, 8},
      {B::RangeVelAccInit, FxStepUniformScaleIntegrateAccB, FxOutUniformScale1SkipVelAcc, 12},
      {B::CurveInit, B::Curve, FxOutUniformScale1, 4},
      {B::CurveRandInit, B::CurveRand, FxOutUniformScale1, 4},
      {B::RangeInit, B::AddCurve, FxOutUniformScale1, 4},
      {B::RangeInit, B::AddCurveRand, FxOutUniformScale1, 4},
      {B::RangeVelInit, FxStepUniformScaleIntegrateVelGatedB, FxOutUniformScale1SkipVel, 8},
      {B::RangeVelAccInit, FxStepUniformScaleIntegrateAccGatedB, FxOutUniformScale1SkipVelAcc, 12},
      {B::CurveInit, B::CurveLife, FxOutUniformScale1, 4},
      {B::CurveRandInit, B::CurveRandLife, FxOutUniformScale1, 4},
      {B::RangeInit, B::AddCurveLife, FxOutUniformScale1, 4},
      {B::RangeInit, B::AddCurveRandLife, FxOutUniformScale1, 4},
  }};
}
