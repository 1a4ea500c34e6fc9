#pragma once
// The draw of one effect instance: the constant blocks the effect programs
// read (26 vertex registers from c0, 10 pixel registers from c1; matrices
// as four column registers), filled from the scene and instance
// parameters, and the walk of the pass's draw list into renderer draws,
// which joins alike draws of consecutive instances when asked to.
#include <cstdint>

#include "effect/runtime/fx_runtime.h"

struct FxParticleBatch;
struct FxModelDrawItem;
struct FxTextureBinding;

constexpr uint32_t kFxVertexRegisters = 26;
constexpr uint32_t kFxPixelRegisters = 10;

struct FxConstantBlocks {
  float vertex[kFxVertexRegisters * 4] = {};
  float pixel[kFxPixelRegisters * 4] = {};  // register c1 first
};

// The registers every batch of the draw starts from: view, projection,
// identity world, offset, light, emission, camera position, instance
// colour, fog colour and the inverse projection.
void FxFillConstantBlocks(FxConstantBlocks* blocks, const FxSceneParams& scene,
                          const FxInstanceParams& params);
// The runtime's blocks for one instance's draw, holding the same values:
// kept between draws and made again only after a model batch or when the
// scene's registers change. Valid until the next call on this thread.
FxConstantBlocks* FxInstanceConstantBlocks(const FxSceneParams& scene, const FxInstanceParams& params);
// The point the view maps to the origin; (0, 0, 0) when the view's 3 x 3
// part is singular (determinant magnitude below 1e-6).
void FxCameraPosition(const Matrix44& view, float out[3]);
// "fogArea", "specular", "softParam" and "distDMapMid" from a material:
// fog amount, four specular values, the soft factor, the first three
// displacement values (draw parameters 0..8) and the fourth.
void FxBatchPixelConstants(const float* material, float fourth_displacement, const FxSceneParams& scene,
                           float* pixel);
// Binds a layer's texture at the stage (see the source for the at-sign
// textures and the override hook).
void FxBindSamplers(FxRenderer* renderer, const FxTextureBinding* binding, uint32_t stage,
                    const char* instance_name, const FxSceneParams& scene);
void FxDrawParticleBatch(const FxParticleBatch* batch, FxInstance* instance, FxConstantBlocks* blocks,
                         const FxSceneParams& scene);
// Joined draws of consecutive instances (see the source): answers whether
// joining is on, which it is not for double-buffered runtimes or without a
// device. The end draws what is held.
bool FxBeginJoinedDraws();
// Makes the stream buffer that joined draws gather into, so that no draw
// pass has to; answers as FxBeginJoinedDraws would.
bool FxPrepareJoinedDraws();
void FxEndJoinedDraws();
// Draws the held batch, before anything else is drawn.
void FxDrawJoinedHeld();
// Drops the stream buffer (at the runtime's end).
void FxReleaseJoinedDraws();
// Room for an instance's gathering of up to `bytes` in the stream, locked,
// its stream offset in first; null when joining is off or the room too big.
// FxJoinedVerticesWritten unlocks it and takes the bytes written.
uint8_t* FxJoinedVertices(uint32_t bytes, uint32_t* first);
void FxJoinedVerticesWritten(uint32_t bytes);
// A batch of an instance that gathered into the stream at stream_first:
// held, joined to the held batch, or drawn as FxDrawParticleBatch draws it.
void FxDrawJoinedParticleBatch(const FxParticleBatch* batch, FxInstance* instance, FxConstantBlocks* blocks,
                               const FxSceneParams& scene, uint32_t stream_first);
// One indexed draw per part and instance: the parts in order while they
// have a program, the instances in the order of the batch's index array,
// each with its world matrix, its colour times the part colour and its 20
// texture values.
void FxDrawModelBatch(const FxModelDrawItem* batch, FxInstance* instance, FxConstantBlocks* blocks,
                      const FxSceneParams& scene);
