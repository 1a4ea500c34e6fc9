#pragma once
// One material record of model data (200 bytes, little-endian), read in
// place from the model's data block.
#include <cstdint>

struct RmdTextureBinding {
  uint32_t stage;  // sampler stage
  int32_t slot;    // texture slot 0..127, -1 none
  float const_a;
  float const_b;
  uint8_t unused0;
  uint8_t scroll_on;  // automatic scrolling runs
  uint8_t unused1[2];
  int16_t scroll_u;  // speed (auto scroll) or offset (material animation)
  int16_t scroll_v;
};
static_assert(sizeof(RmdTextureBinding) == 24);

struct RmdMaterial {
  uint32_t binding_count;  // 0..5
  RmdTextureBinding bindings[5];
  uint8_t unused0[0x90 - 0x7C];
  uint32_t name_hash;
  float alpha_ref;  // alpha-test reference
  uint8_t unused1[0xAC - 0x98];
  float alpha;              // opacity
  uint32_t shader_code;     // key of the material's shader in the package
  float fresnel_colour[3];  // red, green, blue
  float shininess1;
  float shininess2;
};
static_assert(sizeof(RmdMaterial) == 200);
