#pragma once
// The face model file ("ITOM", versions 0..39, either byte order) and the
// records a face keeps of it, with the reader that copies a model image
// into a FaceContext and the release of everything the reader takes.
//
// The file keeps scalars in 16-byte slots and pads every variable array to
// the next 16-byte boundary (a full 16 bytes when it already ends on one).
// A file whose magic reads reversed is big-endian throughout: its 32-bit
// and 16-bit values are reversed as they are copied, bytes are not.
//
// The reader checks every count, index and array against the bytes that
// remain before it reads or allocates, so the builders and drawers that
// walk these records never index past them: point lists hold at most 32
// points and eye outlines 24; keys lie in 0..130 and fixed part ids below
// key count + 31; a mesh's vertex ids and triangle indices are below its
// vertex count and its lookups name no column or row beyond its own; mesh 0
// and every mesh a keyed parameter names have at least one cell and their
// (columns + 1) x (rows + 1) rest vertices; the outlines' ids
// are below mesh 0's vertex count and their triangle indices below their
// id count. Values that mean "none" pass: a depth-map or torso-map index
// outside its range, a mask bit outside 0..31, a mesh index beyond the
// mesh count (mesh 0). Every float the runtime reads, the precomputed
// tables' included, must be finite.
#include <cstddef>
#include <cstdint>

struct FaceContext;

inline constexpr uint32_t kFaceModelMagic = 0x4D4F5449;  // "ITOM" read little-endian
inline constexpr int32_t kFaceModelMaxVersion = 39;
inline constexpr int32_t kFaceMaxKey = 130;
// The most a model's header may ask to be set aside for each work area. The
// areas only spare the drawing its temporary allocations, so a larger
// request (a face's needs are a few kilobytes; a damaged header can ask for
// gigabytes, three times over) is not taken: the drawing allocates what it
// needs instead.
inline constexpr int32_t kFaceMaxWorkBytes = 32 << 20;
inline constexpr int32_t kFaceFirstVariantPartId = 161;
inline constexpr int kFacePointListCount = 18;
inline constexpr int kFacePointListPoints = 32;
inline constexpr int kFaceEyeOutlinePoints = 24;
inline constexpr int kFaceControlPoints = 16;
inline constexpr int kFaceMotionChannels = 8;
inline constexpr int kFaceWaveEntries = 6;

// Points in model space: the unit square, y up.
struct FacePointList {
  int32_t count;  // 0..32
  float points[kFacePointListPoints][2];
};
static_assert(sizeof(FacePointList) == 260);

struct FaceEyeOutline {
  int32_t count;  // 0..24: the upper lid's half, then the lower lid's
  float points[kFaceEyeOutlinePoints][2];
  float band_a;
  float band_b;
  float value_204;
  float iris[3];  // red, green, blue in 0..1
  float value_220;
  float second_colour[4];
  uint8_t unread[20];  // never read; kept as stored
};
static_assert(sizeof(FaceEyeOutline) == 260);

// Block tail words.
enum FaceTailWord {
  kFaceTailAnchor0X = 0,
  kFaceTailAnchor0Y,
  kFaceTailAnchor1X,
  kFaceTailAnchor1Y,
  kFaceTailAnchor2X,
  kFaceTailAnchor2Y,
  kFaceTailBoxX0,
  kFaceTailBoxY0,
  kFaceTailBoxX1,
  kFaceTailBoxY1,
  kFaceTailBrightness0,
  kFaceTailBrightness1,
  kFaceTailBulge0,
  kFaceTailBulge1,
  kFaceTailGridScaleX,
  kFaceTailGridScaleY,
  kFaceTailWords
};

struct FaceModelBlock {
  FacePointList lists[kFacePointListCount];
  FaceEyeOutline eyes[2];
  float tail[kFaceTailWords];
};
static_assert(sizeof(FaceModelBlock) == 5264);

struct FaceControlPoint {
  int32_t mask;              // bit k: moves the meshes whose parameters name mask bit k; 0 unused
  float centre_x, centre_y;  // in the deformation frame
  float move_x, move_y;
  float radius_x, radius_y;
  float rotation;  // degrees
};
static_assert(sizeof(FaceControlPoint) == 32);

struct FaceDeformLayer {
  float weight;       // share in the mouth amount
  int32_t ease_mode;  // 1: the layer's value passes through FaceEase
  FaceControlPoint points[kFaceControlPoints];
};
static_assert(sizeof(FaceDeformLayer) == 520);

struct FaceMotionChannel {
  int32_t target_key;
  float pivot_x, pivot_y, move_x, move_y;  // 0.5 each by default; a move of 0.5 is none
  float rotation[3];                       // degrees
  float scale[2];                          // 1.0 by default
  int32_t words[4];
};
static_assert(sizeof(FaceMotionChannel) == 56);

struct FaceLayerMotion {
  FaceMotionChannel channels[kFaceMotionChannels];
};
static_assert(sizeof(FaceLayerMotion) == 448);

struct FaceKeyedParam {
  uint8_t enabled;
  uint8_t padding[3];
  int32_t key;        // 0 base face, 1 and 2 special, 3..130 a feature (part id key + 30)
  int32_t depth_map;  // 0..33, else no map
  int32_t mesh;       // beyond the mesh count: mesh 0
  int32_t mask_bit;   // also the draw kind
  int32_t torso_map;  // 0..32, else no map
  float values_24[2];
  float value;
  int32_t flag_a;
  int32_t flag_b;
  float softness;
  int32_t blend_mode;
  float follow;
  float centre_x, centre_y;
  float values_64[3];
  float width, height;
};
static_assert(sizeof(FaceKeyedParam) == 84);

struct FacePart {
  uint16_t id;
  uint8_t padding[2];
  float model_rect[4];  // x0, y0, x1, y1 (unit square, y up)
  float tex_a[4];       // u0, v0, u1, v1; a first u of -1.0 means none
  float tex_b[4];
};
static_assert(sizeof(FacePart) == 52);

struct FaceIdleSettings {
  int32_t sway_enabled[3];
  float sway_speed[3];
  float sway_amplitude[3];
  int32_t blink_enabled;
  float blink_interval_scale;
  int32_t blink_weights[3];
  int32_t gaze_enabled;
  float gaze_time_scale;
  float gaze_limit_x, gaze_limit_y;
  int32_t oscillators_enabled;  // oscillators 1..6
  int32_t oscillator0_enabled;
  float oscillator_scale_a, oscillator_scale_b;
};
static_assert(sizeof(FaceIdleSettings) == 88);
// The settings of a model that carries none.
FaceIdleSettings FaceDefaultIdleSettings();
// Whether the settings' speeds, amplitudes, scales and limits are finite.
bool FaceIdleSettingsFinite(const FaceIdleSettings& settings);

struct FaceLayerWave {
  int32_t layer;   // 0 and -1: unused
  uint32_t delay;  // milliseconds
  float speed;     // degrees per 1/30 s
  float amplitude;
};
struct FaceLayerWaveTable {
  FaceLayerWave entries[kFaceWaveEntries];
};
static_assert(sizeof(FaceLayerWaveTable) == 96);

struct FaceMouthFade {
  float wave_scale;
  int32_t time;  // milliseconds
};
struct FaceMouthRow {
  int32_t word0;
  int32_t lead_start;      // ms before speech starts
  int32_t lead_end;        // ms before speech ends
  FaceMouthFade fades[3];  // initial, speaking, closing
  int32_t layer_count;     // A
  int32_t* layers;
  float* edge_weights;  // initial and closing
  float* speaking_weights;
  int32_t extra_count;  // B
  int32_t* extra[3];    // not read by the runtime
  uint8_t raw[16];      // kept as stored
};

struct FaceMesh {
  int32_t first;
  int32_t extra_count;  // G
  int32_t columns, rows;
  int32_t words_4[2];
  int32_t vertex_count;  // D
  float* vertices;       // D points (x, y)
  int32_t id_count;      // E
  uint16_t* ids;
  int32_t index_count;  // F
  uint16_t* indices;
  int32_t words_8[2];
  int32_t* extra[4];       // G words each, null when G is 0
  uint8_t* column_lookup;  // kFaceLookupSize entries: the column a search for k / 100 starts at
  uint8_t* row_lookup;
};

struct FaceMeshOutline {
  int32_t width, height;
  int32_t id_count;  // H: vertices of mesh 0
  uint16_t* ids;
  int32_t index_count;  // I: indices into ids
  uint16_t* indices;
  int32_t words[4];
  int32_t array_count;  // J
  int32_t* arrays[5];
};

struct FaceHeaderInfo {
  int32_t swapped = 0;
  int32_t version = 0;
  int32_t sizes_present = 0;
  int32_t memory_estimate = 0;
  int32_t record_size = 0;
};

// Reads the header of a model image of `size` bytes: 1, or 0 with error 2
// (wrong magic in either order, a negative version or one above 39, too
// short).
int FaceReadHeader(const void* image, size_t size, FaceHeaderInfo* info);
// Copies the model into `face` (zero-filled by the caller): 1, or 0 with
// error 2 for a file it refuses and 3 when an allocation fails; either way
// what was taken stays in the face for FaceReleaseModel. `precomputed`
// receives the position of the precomputed tables in the image, or null.
int FaceReadBody(const void* image, size_t size, FaceContext* face, const uint8_t** precomputed);
// Gives back everything FaceReadBody took and clears those fields; the
// record itself stays the caller's.
void FaceReleaseModel(FaceContext* face);
