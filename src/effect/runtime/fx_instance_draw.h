#pragma once
// The draw of one effect instance: the constant blocks the effect programs
// read (26 vertex registers from c0, 10 pixel registers from c1; matrices
// as four column registers), filled from the scene and instance
// parameters, and the walk of the pass's draw list into renderer draws.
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
// One indexed draw per part and instance: the parts in order while they
// have a program, the instances in the order of the batch's index array,
// each with its world matrix, its colour times the part colour and its 20
// texture values.
void FxDrawModelBatch(const FxModelDrawItem* batch, FxInstance* instance, FxConstantBlocks* blocks,
                      const FxSceneParams& scene);
