#pragma once
// Faces from a portrait's data: the face created from the model image, its
// base texture from image 0 of the "TEX" entry, then prepared; and the
// texture holders the face is given, released with it. A model kept as a
// folder of files adds its settings, layer textures and grey maps from the
// folder's "Config.txt", "layername.txt" and grey-scale images; every file
// named there must lie inside the folder.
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
//
// With a folder: "Config.txt" sets the depth; with a source-image array
// (3 slots, null) the source images "facez.tga", "torso_factor.tga" and
// (flags word 0) "hairz.tga" must all load at source 0's size, else the
// load fails; "layername.txt" gives DRAW lines a layer holder each in file
// order (FaceSetLayerAlt in mode 2 with a base texture, else FaceSetLayer)
// and hands ZMAP and TORSOMAP masks of the face's grey-map size to the
// face, freed once it is prepared. Missing or unreadable files, and masks
// of another size, are skipped.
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
// The same from the file folder/file (false when it cannot be read or lies
// outside the folder).
bool Anim2DLoadLayerTexture(const char* folder, const char* file, int32_t fill, FaceImage** out,
                            Anim2DDrawPort* port);
// An 8-bit grey image file as a new block of width x height bytes (delete[]),
// rows from the image's bottom up. Any other file is refused, a colour image
// with a debug line on stderr. *mask and the sizes are untouched on failure.
bool Anim2DLoadMask(const char* path, uint8_t** mask, int32_t* width, int32_t* height, Anim2DDrawPort* port);
// Anim2DLoadMask of folder/"facez.tga" (0), "torso_factor.tga" (1) or
// "hairz.tga" (2); false for any other source number.
bool Anim2DLoadModelSourceImage(const char* folder, int32_t source, int32_t* width, int32_t* height,
                                uint8_t** mask, Anim2DDrawPort* port);
// The whole file folder/file in a new zero-initialised block (delete[]);
// false when it lies outside the folder, cannot be opened or read whole, or
// the block cannot be had.
bool LoadWholeFile(const char* folder, const char* file, size_t* size, uint8_t** block);
// The file's size in bytes; 0 when it cannot be opened.
size_t Anim2DFileSize(const char* path);
// Releases the texture and frees the holder; null is ignored.
void Anim2DReleaseTexture(FaceImage* holder);
