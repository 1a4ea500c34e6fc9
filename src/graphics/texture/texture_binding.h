#pragma once
// Texture records bound to the sampler stages, through a per-stage cache:
// binding the record a stage already holds costs one comparison, and of a
// record's five sampler states only those that differ reach the device.
#include "graphics/device/texture_record.h"

constexpr int kTextureStageCount = 10;  // records cached per stage
constexpr int kSamplerCacheStages = 8;  // stages with cached sampler states
constexpr int kVertexSamplerCount = 5;  // vertex-texture samplers 1..4 (0 unused)

// Forgets the records cached for the stages and the vertex samplers.
void ClearStageTextureRecords();
// Marks the cached sampler states of stages 0..7 unknown.
void ForgetSamplerStateCache();

// Address U and V, magnification, minification and mip filter of the
// record, where they differ from the stage's cache.
void ApplySamplerStates(int stage, const TextureRecord* record);
// A null record binds nothing and answers true, as does the record the
// stage already holds; otherwise the stage takes the record, its sampler
// states are applied and its texture bound: the device's answer.
bool BindTextureRecord(int stage, TextureRecord* record);
// Binds a record to vertex-texture sampler index (1..4): true at once when
// it is bound there already, false for another index or a null record.
// The record's sampler states go to pixel stage index through its cache
// (the vertex sampler's own states are left alone); the answer is the
// device's.
bool BindVertexTextureRecord(int index, TextureRecord* record);
// The record cached for a stage (null when none or unknown).
TextureRecord* GetStageTextureRecord(int stage);
