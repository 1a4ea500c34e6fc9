#pragma once
// Face model files ("ITOM") made from scratch: every section written by the
// version rules of the format, little-endian or fully byte-swapped, with
// the file offsets of its sections returned so that tests can break one
// field. The writer keeps its own idea of the layout (plain words and
// bytes), so the tests do not lean on the runtime's records.
#include <array>
#include <cstdint>
#include <vector>

namespace qv::test {

using FacePoint = std::array<float, 2>;

struct FacePointListPlan {
  int32_t count = 0;
  std::array<FacePoint, 32> points{};
};

struct FaceEyeOutlinePlan {
  int32_t count = 0;
  std::array<FacePoint, 24> points{};
  float band_a = 0, band_b = 0, value_204 = 0;
  std::array<float, 3> iris{};
  float value_220 = 0;
  std::array<float, 4> second_colour{};
  std::array<uint8_t, 20> unread{};  // bytes, never converted
};

struct FaceControlPointPlan {
  int32_t mask = 0;
  float centre_x = 0, centre_y = 0, move_x = 0, move_y = 0, radius_x = 0, radius_y = 0, rotation = 0;
};

struct FaceLayerPlan {
  float weight = 0;
  int32_t ease_mode = 0;
  std::array<FaceControlPointPlan, 16> points{};
};

// One layer motion: 8 channels of 14 words each, written as raw bits.
using FaceLayerMotionPlan = std::array<std::array<uint32_t, 14>, 8>;

struct FaceParamPlan {
  uint8_t enabled = 1;
  std::array<uint8_t, 3> padding{};
  int32_t key = 0, depth_map = 0, mesh = 0, mask_bit = 0, torso_map = 0;
  std::array<float, 2> values_24{};
  float value = 0;
  int32_t flag_a = 0, flag_b = 0;
  float softness = 0;
  int32_t blend_mode = 0;
  float follow = 0;
  float centre_x = 0, centre_y = 0;
  std::array<float, 3> values_64{};
  float width = 0, height = 0;
  uint32_t unused_word = 0;  // word 5 of the 64-byte entries
};

struct FacePartPlan {
  uint16_t id = 0;  // below version 18 only its low byte is written, then `id_second`
  uint8_t id_second = 0;
  std::array<uint8_t, 2> padding{};
  std::array<float, 4> model_rect{0, 0, 1, 1};
  std::array<float, 4> tex_a{-1, -1, -1, -1};
  std::array<float, 4> tex_b{0, 0, 1, 1};
};

struct FaceWavePlan {
  int32_t layer = 0;
  uint32_t delay = 0;
  float speed = 0, amplitude = 0;
};

struct FaceMouthRowPlan {
  std::array<uint32_t, 9> words{};  // raw bits of the nine slots
  std::vector<int32_t> layers;      // A = its size unless layer_count says otherwise
  std::vector<float> edge_weights, speaking_weights;
  int64_t layer_count = -1;                    // -1: layers.size()
  std::array<std::vector<uint32_t>, 3> extra;  // B = extra[0].size()
  std::array<uint8_t, 16> raw{};
};

struct FaceMeshPlan {
  int32_t first = 0;
  int32_t columns = 0, rows = 0;
  std::array<int32_t, 2> words_4{};
  std::vector<FacePoint> vertices;
  std::vector<uint16_t> ids, indices;
  std::array<int32_t, 2> words_8{};
  std::array<std::vector<int32_t>, 4> extra;  // G = extra[0].size()
  std::array<uint8_t, 101> column_lookup{};
  std::array<uint8_t, 101> row_lookup{};
};

struct FaceMeshOutlinePlan {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> ids, indices;
  std::array<int32_t, 4> words{};
  std::array<std::vector<int32_t>, 5> arrays;  // J = arrays[0].size()
};

struct FaceModelPlan {
  int32_t version = 39;
  int32_t memory_estimate = 0, record_size = 0, size_a = 0, size_b = 0;  // version 25 and above
  uint32_t flags = 0;
  int32_t eye_layout = 0;  // version 24 and above
  std::array<FacePointListPlan, 18> lists{};
  std::array<FaceEyeOutlinePlan, 2> eyes{};
  std::array<float, 16> tail{};
  std::array<float, 8> deform_frame{};
  std::vector<FaceLayerPlan> layers;
  std::vector<FaceLayerMotionPlan> motions;       // one per layer from version 16 (zero when missing)
  std::vector<FaceParamPlan> params;              // version 2 and above
  std::vector<FacePartPlan> parts;                // version 3 and above
  int32_t default_tables = 4;                     // version 5 and above
  std::array<uint32_t, 22> idle{};                // raw bits; versions 6..35 write 21 words (not word 19)
  std::array<FaceWavePlan, 6> waves{};            // version 8 and above
  float depth_scale = 0, pivot_depth = 0;         // version 22 and above
  float mouth_depth = 0;                          // 38 and above
  float eye_depth = 0;                            // 39
  std::array<float, 4> look_limits{};             // 19 and above
  std::vector<FaceMouthRowPlan> mouth_rows;       // 21 and above
  std::array<int32_t, 2> size_pair{};             // 23 and above
  std::vector<FaceMeshPlan> meshes;               // 9 and above
  std::array<FaceMeshOutlinePlan, 3> outlines{};  // written when there are meshes
  std::vector<std::vector<uint8_t>> masks;        // 17 and above; each as many bytes as layers
  int32_t precomputed_flag = 0;                   // 4 and above
  std::vector<uint32_t> precomputed;              // words written after the flag's slot
};

// Where BuildFaceModel put each section and field (offsets in the file).
struct FaceMeshLayout {
  uint32_t start = 0, extra_count = 0, columns = 0, rows = 0, vertex_count = 0, vertices = 0, id_count = 0,
           ids = 0, index_count = 0, indices = 0, column_lookup = 0, row_lookup = 0, end = 0;
};
struct FaceOutlineLayout {
  uint32_t start = 0, id_count = 0, ids = 0, index_count = 0, indices = 0, array_count = 0, end = 0;
};
struct FaceModelLayout {
  uint32_t version = 16, body = 0, block = 0, layer_count = 0, layers = 0, motions = 0, param_count = 0,
           params = 0, param_size = 0, part_count = 0, parts = 0, default_tables = 0, idle = 0, waves = 0,
           depths = 0, look_limits = 0, mouth_row_count = 0, size_pair = 0, mesh_count = 0, mask_count = 0,
           masks = 0, precomputed_flag = 0, precomputed = 0, size = 0;
  std::vector<uint32_t> mouth_rows;  // start of each row
  std::vector<FaceMeshLayout> meshes;
  std::vector<FaceOutlineLayout> outlines;
  // Every section boundary in file order (for truncations).
  std::vector<uint32_t> boundaries;
};

// The model file of `plan`, little-endian or byte-swapped ("MOTI").
std::vector<uint8_t> BuildFaceModel(const FaceModelPlan& plan, bool swapped = false,
                                    FaceModelLayout* layout = nullptr);

// A regular grid mesh of columns x rows cells over the unit square
// (vertices row by row from the top, y up), two triangles per cell, with
// lookups that start every search at cell 0.
FaceMeshPlan GridMeshPlan(int32_t columns, int32_t rows);

// The sample face, version 39: the landmark frame of the canonical face
// (eyes at (0.6, 0.53) and (0.4, 0.53), mouth corners at (0.58, 0.31) and
// (0.42, 0.31)); an 8 x 8 grid base mesh; a base-face parameter (key 0) and
// a mouth parameter (key 3); eight layers of which layer 5, a mouth layer,
// has one control point (mask 1) at (0.5, 0.2), below the mouth band; the
// eyeball parts 6..11 mapped to the transparent top-right corner of the
// picture (rectangle A from (0.875, 0.875) to (1, 1)); one mouth row over
// layers 5, 6 and 7; one mask.
FaceModelPlan SampleFacePlan();
// The plan with plain eyes (layout 0): two outlines of 16 points centred on
// x 0.6 and 0.4, half_width either side, the upper lid's eight points at
// y upper and the lower lid's at y lower.
FaceModelPlan WithPlainEyes(FaceModelPlan plan, float half_width, float upper, float lower);

// The sample face's picture, 64 x 64 RGBA rows from the top: opaque skin
// colour (230, 190, 160), a mouth band of (150, 30, 40) over model y
// 0.25..0.35 (rows 42..47), and a transparent 8 x 8 top-right corner.
inline constexpr int kSampleFacePictureSize = 64;
std::vector<uint8_t> SampleFacePicture();

}  // namespace qv::test
