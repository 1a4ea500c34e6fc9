#pragma once
// Faces from a portrait's data: the face created from the model image, its
// base texture from image 0 of the "TEX" entry, then prepared; and the
// texture holders the face is given, released with it.
//
// Threads: the drawing thread's device, with the render lock held (the
// textures are made on the device).
#include <cstddef>
#include <cstdint>

#include "face2d/anim2d_port.h"

struct FaceContext;

// The prepared face, or null with everything it took released (the
// runtime's last error tells why creation failed). A missing or unreadable
// base texture leaves the face without one. The game passes mode 1 and no
// source images nor folder.
FaceContext* Anim2DLoadModel(const void* model, size_t model_size, const void* tex, uint32_t tex_size,
                             FaceImage** part_images, FaceImage** layer_images, FaceImage** base_image,
                             uint8_t** source_images, int32_t mode, Anim2DDrawPort* port, const char* folder);
// Releases the part holders (0..13 when the model flags word is 0, else
// 0..9), all 131 layer holders and the base holder that are set (each left
// null), frees the source images when given (3 or 2 by the same word) and
// destroys the face.
void Anim2DFreeModelImages(FaceContext* face, FaceImage** part_images, FaceImage** layer_images,
                           FaceImage** base_image, uint8_t** source_images);
// A texture (A8R8G8B8) from image 0 of the "TEX" entry into a new holder;
// an 8-bit grey image becomes (fill, fill, fill) with the grey as alpha.
// False, *out untouched, when the entry's table does not fit its size or
// the image cannot be read.
bool Anim2DLoadBaseTexture(const void* tex, uint32_t tex_size, int32_t fill, FaceImage** out,
                           Anim2DDrawPort* port);
// The same from an image file in memory.
bool Anim2DMakeTexture(const void* data, uint32_t size, int32_t fill, FaceImage** out, Anim2DDrawPort* port);
// Releases the texture and frees the holder; null is ignored.
void Anim2DReleaseTexture(FaceImage* holder);
