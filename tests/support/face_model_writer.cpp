/*
 * Serialises a face model plan into a versioned binary file and supplies sample plans and a sample
 * picture. The main builder walks the sections in file order, asks the version which ones exist,
 * and passes records to small helpers that share one growing output buffer. That buffer's length
 * is the current file offset, which is how the layout, its section boundaries and the padding are
 * worked out. Counts mostly come from the plan's vectors, so arrays that share a count need equal
 * lengths to give a well-formed file.
 */
#include "support/face_model_writer.h"

#include <cstring>

namespace qv::test {
namespace {

// Appends values in the file's byte order: 32-bit and 16-bit values are
// reversed in a swapped file, bytes never.
class Out {
 public:
  explicit Out(bool swapped) : swapped_(swapped) {}

  uint32_t at() const { return static_cast<uint32_t>(bytes_.size()); }
  std::vector<uint8_t>& bytes() { return bytes_; }

  void U32(uint32_t v) {
    // 0x11223344 becomes 0x44332211, which the low-byte-first loop then stores as 11 22 33 44.
    if (swapped_) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void U16(uint16_t v) {
    if (swapped_) v = static_cast<uint16_t>((v >> 8) | (v << 8));
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Byte(uint8_t b) { bytes_.push_back(b); }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Pads to `start` + `area` bytes.
  void PadTo(uint32_t start, uint32_t area) { Zeros(start + area - at()); }
  // A value in a slot of 16 bytes.
  void SlotU32(uint32_t v) {
    U32(v);
    Zeros(12);
  }
  void SlotI32(int32_t v) { SlotU32(static_cast<uint32_t>(v)); }
  void SlotF32(float f) {
    F32(f);
    Zeros(12);
  }
  // After an array of `length` bytes: 16 - length mod 16 bytes.
  void PadArray(size_t length) { Zeros(16 - length % 16); }
  // Three values take 12 bytes and 4 of padding; four take 16 and another 16, because the padding
  // is at least one byte. An empty array still writes 16.
  void I32Array(const std::vector<int32_t>& v) {
    for (int32_t x : v) I32(x);
    PadArray(v.size() * 4);
  }
  void U32Array(const std::vector<uint32_t>& v) {
    for (uint32_t x : v) U32(x);
    PadArray(v.size() * 4);
  }
  void F32Array(const std::vector<float>& v) {
    for (float x : v) F32(x);
    PadArray(v.size() * 4);
  }
  void U16Array(const std::vector<uint16_t>& v) {
    for (uint16_t x : v) U16(x);
    PadArray(v.size() * 2);
  }

 private:
  bool swapped_;
  std::vector<uint8_t> bytes_;
};

// Writes all the points the plan holds, whatever the count says, so the record size is fixed and a
// bad count does not move later fields.
void PointList(Out& out, const FacePointListPlan& list) {
  out.I32(list.count);
  for (const FacePoint& p : list.points) {
    out.F32(p[0]);
    out.F32(p[1]);
  }
}

void EyeOutline(Out& out, const FaceEyeOutlinePlan& eye) {
  out.I32(eye.count);
  for (const FacePoint& p : eye.points) {
    out.F32(p[0]);
    out.F32(p[1]);
  }
  out.F32(eye.band_a);
  out.F32(eye.band_b);
  out.F32(eye.value_204);
  for (float c : eye.iris) out.F32(c);
  out.F32(eye.value_220);
  for (float c : eye.second_colour) out.F32(c);
  // Single bytes keep their order in a swapped file, unlike the words before them.
  for (uint8_t b : eye.unread) out.Byte(b);
}

// Three layouts share one tail. Below version 7 `enabled` is a whole word; from 7 it is a byte
// with padding; from 37 three more words are inserted, moving everything after mask_bit by 12
// bytes.
void Param(Out& out, const FaceParamPlan& p, int32_t version) {
  const uint32_t start = out.at();
  if (version < 7) {
    out.U32(p.enabled);
    out.I32(p.key);
    out.I32(p.depth_map);
    out.I32(p.mesh);
    out.I32(p.mask_bit);
    out.U32(p.unused_word);
    out.I32(p.blend_mode);
  } else {
    out.Byte(p.enabled);
    for (uint8_t b : p.padding) out.Byte(b);
    out.I32(p.key);
    out.I32(p.depth_map);
    out.I32(p.mesh);
    out.I32(p.mask_bit);
    if (version >= 37) {
      out.I32(p.torso_map);
      out.F32(p.values_24[0]);
      out.F32(p.values_24[1]);
    }
    out.F32(p.value);
    out.I32(p.flag_a);
    out.I32(p.flag_b);
    out.F32(p.softness);
    out.I32(p.blend_mode);
  }
  out.F32(p.follow);
  out.F32(p.centre_x);
  out.F32(p.centre_y);
  for (float v : p.values_64) out.F32(v);
  out.F32(p.width);
  out.F32(p.height);
  // The sizes must match l.param_size in BuildFaceModel. The fields may not outgrow the area,
  // since PadTo subtracts unsigned numbers.
  out.PadTo(start, version >= 37 ? 96 : version >= 7 ? 80 : 64);
}

void Part(Out& out, const FacePartPlan& p, int32_t version) {
  const uint32_t start = out.at();
  // From version 18 the id is one 16-bit value and is reversed in a swapped file; before that it
  // is two separate bytes, which are not, and only the low byte of `id` is kept.
  if (version >= 18) {
    out.U16(p.id);
  } else {
    out.Byte(static_cast<uint8_t>(p.id));
    out.Byte(p.id_second);
  }
  for (uint8_t b : p.padding) out.Byte(b);
  for (float v : p.model_rect) out.F32(v);
  for (float v : p.tex_a) out.F32(v);
  for (float v : p.tex_b) out.F32(v);
  out.PadTo(start, 64);
}

void MouthRow(Out& out, const FaceMouthRowPlan& row) {
  for (uint32_t w : row.words) out.SlotU32(w);
  // A negative layer_count means the real number of layers; any other value is stored in its
  // place.
  const int64_t a = row.layer_count >= 0 ? row.layer_count : static_cast<int64_t>(row.layers.size());
  out.SlotI32(static_cast<int32_t>(a));
  // The stored count decides whether the arrays exist: 0 leaves them out even when filled, while a
  // positive override writes them at their own lengths, so count and data can disagree.
  if (a > 0) {
    out.I32Array(row.layers);
    out.F32Array(row.edge_weights);
    out.F32Array(row.speaking_weights);
  }
  // extra[0] speaks for all the extra arrays; the others need its length.
  out.SlotI32(static_cast<int32_t>(row.extra[0].size()));
  if (!row.extra[0].empty()) {
    for (const auto& extra : row.extra) out.U32Array(extra);
  }
  for (uint8_t b : row.raw) out.Byte(b);
  out.Zeros(16);
}

// Writes one mesh and notes the offset of each part a test may want to alter. Counts and single
// values take 16-byte slots, with the arrays packed behind them.
void Mesh(Out& out, const FaceMeshPlan& m, FaceMeshLayout* l) {
  l->start = out.at();
  out.SlotI32(m.first);
  l->extra_count = out.at();
  // The arrays this counts come much later, after words_8, and are left out when it is 0.
  out.SlotI32(static_cast<int32_t>(m.extra[0].size()));
  l->columns = out.at();
  out.SlotI32(m.columns);
  l->rows = out.at();
  out.SlotI32(m.rows);
  out.SlotI32(m.words_4[0]);
  out.SlotI32(m.words_4[1]);
  l->vertex_count = out.at();
  out.SlotI32(static_cast<int32_t>(m.vertices.size()));
  l->vertices = out.at();
  for (const FacePoint& p : m.vertices) {
    out.F32(p[0]);
    out.F32(p[1]);
  }
  // Vertex padding is written even for an empty list, 16 bytes then, whereas empty ids and indices
  // write nothing. The 81 vertices of an 8 x 8 grid take 648 bytes plus 8.
  out.PadArray(m.vertices.size() * 8);
  l->id_count = out.at();
  out.SlotI32(static_cast<int32_t>(m.ids.size()));
  // With no ids this offset equals that of the index count.
  l->ids = out.at();
  if (!m.ids.empty()) out.U16Array(m.ids);
  l->index_count = out.at();
  out.SlotI32(static_cast<int32_t>(m.indices.size()));
  l->indices = out.at();
  if (!m.indices.empty()) out.U16Array(m.indices);
  out.SlotI32(m.words_8[0]);
  out.SlotI32(m.words_8[1]);
  if (!m.extra[0].empty()) {
    for (const auto& extra : m.extra) out.I32Array(extra);
  }
  l->column_lookup = out.at();
  for (uint8_t b : m.column_lookup) out.Byte(b);
  // The lookup has one entry for each of 0 to 100, 101 bytes, filled up to 112, the next multiple
  // of 16.
  out.Zeros(112 - 101);
  l->row_lookup = out.at();
  for (uint8_t b : m.row_lookup) out.Byte(b);
  out.Zeros(112 - 101);
  l->end = out.at();
}

// Follows the mesh's rules: empty id and index lists leave only their count slots, and arrays[0]
// sets the count for all the arrays.
void Outline(Out& out, const FaceMeshOutlinePlan& o, FaceOutlineLayout* l) {
  l->start = out.at();
  out.SlotI32(o.width);
  out.SlotI32(o.height);
  l->id_count = out.at();
  out.SlotI32(static_cast<int32_t>(o.ids.size()));
  l->ids = out.at();
  if (!o.ids.empty()) out.U16Array(o.ids);
  l->index_count = out.at();
  out.SlotI32(static_cast<int32_t>(o.indices.size()));
  l->indices = out.at();
  if (!o.indices.empty()) out.U16Array(o.indices);
  for (int32_t w : o.words) out.SlotI32(w);
  l->array_count = out.at();
  out.SlotI32(static_cast<int32_t>(o.arrays[0].size()));
  if (!o.arrays[0].empty()) {
    for (const auto& array : o.arrays) out.I32Array(array);
  }
  l->end = out.at();
}

}  // namespace

std::vector<uint8_t> BuildFaceModel(const FaceModelPlan& plan, bool swapped, FaceModelLayout* layout) {
  FaceModelLayout local;
  FaceModelLayout& l = layout != nullptr ? *layout : local;
  // Clears a layout the caller reuses; otherwise the lists appended to below would keep entries
  // from the previous file.
  l = FaceModelLayout{};
  const int32_t v = plan.version;
  Out out(swapped);
  // Notes the current offset both in the named field and in the list of boundaries, so it must be
  // called before the section's first byte is written.
  auto mark = [&](uint32_t* field) {
    *field = out.at();
    l.boundaries.push_back(out.at());
  };

  // Header: the magic as four bytes, so a swapped file starts "MOTI".
  for (char c : swapped ? "MOTI" : "ITOM") {
    // The loop runs over the whole literal, including its closing zero, which must not reach the
    // file.
    if (c != '\0') out.Byte(static_cast<uint8_t>(c));
  }
  // Fills the magic up to a 16-byte slot, like the version after it.
  out.Zeros(12);
  out.SlotI32(v);
  if (v >= 25) {
    out.SlotI32(plan.memory_estimate);
    out.SlotI32(plan.record_size);
    out.SlotI32(plan.size_a);
    out.SlotI32(plan.size_b);
  }
  mark(&l.body);
  out.SlotU32(plan.flags);
  if (v >= 24) out.SlotI32(plan.eye_layout);

  mark(&l.block);
  const uint32_t block = out.at();
  const int lists = v >= 32 ? 18 : 16;
  for (int i = 0; i < lists; ++i) PointList(out, plan.lists[i]);
  const uint32_t eyes = out.at();
  EyeOutline(out, plan.eyes[0]);
  EyeOutline(out, plan.eyes[1]);
  const int tail_words = v >= 20 ? 16 : 14;
  for (int i = 0; i < tail_words; ++i) out.F32(plan.tail[i]);
  // From version 32 the padding is measured from the start of the whole block; before that only
  // from the first eye outline, so the point lists in front are not counted in the 592 bytes.
  if (v >= 32) {
    out.PadTo(block, 5280);
  } else {
    out.PadTo(eyes, 592);
  }

  const auto layers = static_cast<int32_t>(plan.layers.size());
  mark(&l.layer_count);
  out.SlotI32(layers);
  for (float f : plan.deform_frame) out.F32(f);
  out.Zeros(16);
  mark(&l.layers);
  for (const FaceLayerPlan& layer : plan.layers) {
    out.F32(layer.weight);
    out.I32(layer.ease_mode);
    for (const FaceControlPointPlan& p : layer.points) {
      out.I32(p.mask);
      for (float f : {p.centre_x, p.centre_y, p.move_x, p.move_y, p.radius_x, p.radius_y, p.rotation})
        out.F32(f);
    }
    // A control point takes 32 bytes, so the 8 bytes of weight and ease mode plus these 8 keep the
    // layer a multiple of 16.
    out.Zeros(8);
  }
  if (v >= 16) {
    mark(&l.motions);
    // The file has no count of its own for motions: exactly one per layer is written, with a
    // default for each missing one, and surplus ones are dropped.
    for (int32_t i = 0; i < layers; ++i) {
      const FaceLayerMotionPlan motion =
          i < static_cast<int32_t>(plan.motions.size()) ? plan.motions[i] : FaceLayerMotionPlan{};
      for (const auto& channel : motion) {
        for (uint32_t w : channel) out.U32(w);
      }
      out.Zeros(16);
    }
  }
  if (v >= 2) {
    mark(&l.param_count);
    out.SlotI32(static_cast<int32_t>(plan.params.size()));
    // Points past the 16-byte count slot, at the first record; record i starts at params + i *
    // param_size.
    l.params = out.at();
    l.param_size = v >= 37 ? 96 : v >= 7 ? 80 : 64;
    for (const FaceParamPlan& p : plan.params) Param(out, p, v);
  }
  if (v >= 3) {
    mark(&l.part_count);
    out.SlotI32(static_cast<int32_t>(plan.parts.size()));
    l.parts = out.at();
    for (const FacePartPlan& p : plan.parts) Part(out, p, v);
  }
  if (v >= 5) {
    mark(&l.default_tables);
    out.SlotI32(plan.default_tables);
  }
  if (v >= 6) {
    mark(&l.idle);
    const uint32_t start = out.at();
    for (int i = 0; i < 22; ++i) {
      if (v < 36 && i == 19) continue;  // the older files keep one switch for both oscillator kinds
      out.U32(plan.idle[i]);
    }
    // Both forms, 88 bytes and 84 below version 36, end up 96 long, so the sections behind do not
    // move; within the block, words 20 and 21 sit 4 bytes lower in the short form.
    out.PadTo(start, 96);
  }
  if (v >= 8) {
    mark(&l.waves);
    for (const FaceWavePlan& w : plan.waves) {
      out.I32(w.layer);
      out.U32(w.delay);
      out.F32(w.speed);
      out.F32(w.amplitude);
    }
    out.Zeros(16);
  }
  if (v >= 22) {
    mark(&l.depths);
    out.SlotF32(plan.depth_scale);
    out.SlotF32(plan.pivot_depth);
  }
  // These two slots have no layout field of their own; they start 32 and 48 bytes after l.depths.
  if (v >= 38) out.SlotF32(plan.mouth_depth);
  if (v >= 39) out.SlotF32(plan.eye_depth);
  // Sections stand in file order, not in order of version: this one exists from 19 but follows
  // those from 22, 38 and 39, so the conditions cannot be sorted.
  if (v >= 19) {
    mark(&l.look_limits);
    for (float f : plan.look_limits) out.SlotF32(f);
  }
  if (v >= 21) {
    mark(&l.mouth_row_count);
    out.SlotI32(static_cast<int32_t>(plan.mouth_rows.size()));
    for (const FaceMouthRowPlan& row : plan.mouth_rows) {
      l.mouth_rows.push_back(out.at());
      l.boundaries.push_back(out.at());
      MouthRow(out, row);
    }
  }
  if (v >= 23) {
    mark(&l.size_pair);
    out.SlotI32(plan.size_pair[0]);
    out.SlotI32(plan.size_pair[1]);
  }
  if (v >= 9) {
    out.SlotI32(0);  // the ignored word
    mark(&l.mesh_count);
    out.SlotI32(static_cast<int32_t>(plan.meshes.size()));
    for (const FaceMeshPlan& mesh : plan.meshes) {
      // The entry is added before the call, so Mesh can fill it in place; the pointer would not
      // survive another entry being added meanwhile.
      l.meshes.emplace_back();
      l.boundaries.push_back(out.at());
      Mesh(out, mesh, &l.meshes.back());
    }
    // Outlines have no count slot in front of them and are written only when there is at least one
    // mesh.
    if (!plan.meshes.empty()) {
      for (const FaceMeshOutlinePlan& outline : plan.outlines) {
        l.outlines.emplace_back();
        l.boundaries.push_back(out.at());
        Outline(out, outline, &l.outlines.back());
      }
    }
  }
  if (v >= 17) {
    mark(&l.mask_count);
    out.SlotI32(static_cast<int32_t>(plan.masks.size()));
    l.masks = out.at();
    for (const std::vector<uint8_t>& mask : plan.masks) {
      for (uint8_t b : mask) out.Byte(b);
      // A mask of 8 bytes is followed by 8 zeros, one of 16 by another 16.
      out.PadArray(mask.size());
    }
  }
  if (v >= 4) {
    mark(&l.precomputed_flag);
    out.SlotI32(plan.precomputed_flag);
    // The words follow whatever the flag says, so clearing the flag does not shorten the file.
    l.precomputed = out.at();
    for (uint32_t w : plan.precomputed) out.U32(w);
  }
  l.size = out.at();
  // The last boundary is the file size, which closes the final section.
  l.boundaries.push_back(out.at());
  // bytes() returns a reference, so the move saves copying the whole file; `out` is not used
  // afterwards.
  return std::move(out.bytes());
}

// Makes a grid of (columns + 1) * (rows + 1) vertices, row by row from y = 1 down to 0, with two
// triangles per cell: 8 x 8 gives 81 vertices and 384 indices. Both arguments must be at least 1,
// as they are divisors, and the vertex numbers must fit 16 bits.
FaceMeshPlan GridMeshPlan(int32_t columns, int32_t rows) {
  FaceMeshPlan m;
  m.columns = columns;
  m.rows = rows;
  for (int32_t r = 0; r <= rows; ++r) {
    for (int32_t c = 0; c <= columns; ++c) {
      m.vertices.push_back({static_cast<float>(c) / columns, 1.0f - static_cast<float>(r) / rows});
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      // `a` is the cell's first corner and `e` the vertex one row on. With 8 columns, row 1 and
      // column 2 give a = 11 and e = 20, so the triangles are 11, 20, 12 and 12, 20, 21.
      const auto a = static_cast<uint16_t>(r * (columns + 1) + c);
      const auto e = static_cast<uint16_t>(a + columns + 1);
      for (uint16_t i : {a, e, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), e,
                         static_cast<uint16_t>(e + 1)}) {
        m.indices.push_back(i);
      }
    }
  }
  return m;
}

// Works on its own copy of the plan and replaces only the eye layout, counts and first 16 points;
// bands and colours stay.
FaceModelPlan WithPlainEyes(FaceModelPlan plan, float half_width, float upper, float lower) {
  plan.eye_layout = 0;
  for (int e = 0; e < 2; ++e) {
    FaceEyeOutlinePlan& eye = plan.eyes[e];
    eye.count = 16;
    const float cx = e == 0 ? 0.6f : 0.4f;
    for (int j = 0; j < 8; ++j) {
      // Eight even steps across the eye: with half_width 0.07, eye 0 runs from 0.53 to 0.67. Both
      // the upper and the lower row go in rising x, so the 16 points are not a closed loop in
      // order.
      const float x = cx - half_width + 2 * half_width * static_cast<float>(j) / 7.0f;
      eye.points[j] = {x, upper};
      eye.points[8 + j] = {x, lower};
    }
  }
  return plan;
}

FaceModelPlan SampleFacePlan() {
  FaceModelPlan plan;
  // Satisfies every minimum-version condition in BuildFaceModel.
  plan.version = 39;
  plan.memory_estimate = 65536;
  plan.record_size = 13536;
  plan.size_a = 4096;
  plan.size_b = 1024;
  plan.eye_layout = 1;
  // Eye contours (lists 1 and 2), the mouth outline (list 3) and the stored
  // landmark frame in list 10 (points 1, 0, 5, 4).
  auto square = [](float x, float y, float r) {
    FacePointListPlan list;
    list.count = 6;
    // Begins at the left corner, passes over the larger y to the right corner and returns below.
    // The first eye's points start (0.55, 0.53), (0.575, 0.555).
    const FacePoint points[6] = {{x - r, y}, {x - r / 2, y + r / 2}, {x + r / 2, y + r / 2},
                                 {x + r, y}, {x + r / 2, y - r / 2}, {x - r / 2, y - r / 2}};
    for (int i = 0; i < 6; ++i) list.points[i] = points[i];
    return list;
  };
  plan.lists[1] = square(0.6f, 0.53f, 0.05f);
  plan.lists[2] = square(0.4f, 0.53f, 0.05f);
  plan.lists[3].count = 5;
  plan.lists[3].points[0] = {0.42f, 0.31f};
  plan.lists[3].points[1] = {0.46f, 0.33f};
  plan.lists[3].points[2] = {0.5f, 0.34f};
  plan.lists[3].points[3] = {0.54f, 0.33f};
  plan.lists[3].points[4] = {0.58f, 0.31f};
  plan.lists[10].count = 6;
  plan.lists[10].points[1] = {0.6f, 0.53f};
  plan.lists[10].points[0] = {0.4f, 0.53f};
  plan.lists[10].points[5] = {0.58f, 0.31f};
  plan.lists[10].points[4] = {0.42f, 0.31f};
  for (int e = 0; e < 2; ++e) {
    FaceEyeOutlinePlan& eye = plan.eyes[e];
    eye.count = 6;
    // The outlines copy lists 1 and 2, so those have to be filled first.
    for (int i = 0; i < 6; ++i) eye.points[i] = plan.lists[1 + e].points[i];
    eye.band_a = 0.2f;
    eye.band_b = 0.4f;
    eye.iris = {80.0f / 255, 40.0f / 255, 10.0f / 255};
    eye.value_220 = 40.0f / 255;
    eye.second_colour = {80.0f / 255, 40.0f / 255, 10.0f / 255, 0.43f};
  }
  plan.tail = {0.6f, 0.53f, 0.4f, 0.53f, 0.5f, 0.2f, 0.3f, 0.7f, 0.7f, 0.1f, 255, 255, 0.02f, 0.02f, 1, 1};
  // The same four positions as points 1, 0, 5 and 4 of list 10; moving one set means moving the
  // other.
  plan.deform_frame = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};

  plan.layers.resize(8);
  // A reference into the layers, so the resize has to come before it. Layer 5 is the only one
  // given a control point; 6 and 7 get just a weight.
  FaceControlPointPlan& below_band = plan.layers[5].points[0];
  below_band.mask = 1;
  below_band.centre_x = 0.5f;
  below_band.centre_y = 0.2f;
  below_band.move_y = -0.05f;
  below_band.radius_x = 0.1f;
  below_band.radius_y = 0.05f;
  plan.layers[5].weight = 1.0f;
  plan.layers[6].weight = 0.5f;
  plan.layers[7].weight = 0.5f;
  plan.motions.resize(8);
  for (FaceLayerMotionPlan& motion : plan.motions) {
    for (auto& channel : motion) {
      const float defaults[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 1, 1};
      // Channels hold raw words, so the float's bits are copied in unchanged and the writer orders
      // the bytes later. Word 0 is skipped and keeps the plan's default.
      for (int i = 0; i < 9; ++i) std::memcpy(&channel[1 + i], &defaults[i], 4);
    }
  }

  FaceParamPlan base;
  base.key = 0;
  base.value = 1.0f;
  base.follow = 1.0f;
  base.width = base.height = 1.0f;
  // Starts as a copy, so the mouth inherits follow, width and height from `base`; these must be
  // set before this line.
  FaceParamPlan mouth = base;
  mouth.key = 3;
  mouth.mask_bit = 0;
  mouth.depth_map = -1;
  mouth.torso_map = -1;
  mouth.value = 0.0f;
  mouth.centre_x = 0.5f;
  mouth.centre_y = 0.3f;
  plan.params = {base, mouth};

  // Eyeball parts mapped to the transparent corner (rectangle A is stored
  // upside down: v counts from the top of the picture).
  for (uint16_t id = 6; id <= 11; ++id) {
    FacePartPlan part;
    part.id = id;
    part.tex_a = {0.875f, 0.0f, 1.0f, 0.125f};
    part.tex_b = {0.875f, 0.875f, 1.0f, 1.0f};
    plan.parts.push_back(part);
  }
  FacePartPlan mouth_part;
  mouth_part.id = 33;
  mouth_part.model_rect = {0.4f, 0.25f, 0.6f, 0.35f};
  plan.parts.push_back(mouth_part);

  // The three tables run in parallel: is_float picks which of the other two supplies word i, and
  // the table not picked holds 0 there. Entry 19 is the word left out below version 36.
  const float idle_floats[22] = {0, 0, 0, 1, 1, 1, 6, 6, 6, 0, 1, 0, 0, 0, 0, 1, 0.1f, 0.05f, 0, 0, 1, 1};
  const int32_t idle_ints[22] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 5, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0};
  const bool is_float[22] = {false, false, false, true,  true, true, true, true,  true,  false, true,
                             false, false, false, false, true, true, true, false, false, true,  true};
  for (int i = 0; i < 22; ++i) {
    if (is_float[i]) {
      std::memcpy(&plan.idle[i], &idle_floats[i], 4);
    } else {
      plan.idle[i] = static_cast<uint32_t>(idle_ints[i]);
    }
  }
  plan.waves[0] = {6, 100, 3.0f, 0.5f};
  plan.depth_scale = 0.45f;
  plan.pivot_depth = -0.45f;
  plan.mouth_depth = 0.45f;
  plan.eye_depth = 0.2f;
  plan.look_limits = {0.07f, 0.05f, 8.0f, -0.0375f};

  FaceMouthRowPlan row;
  row.words = {0, 100, 200, 0, 0, 0, 0, 0, 0};
  // Pairs of a float and a whole number: the first goes to words 3, 5 and 7 as float bits, the
  // second to words 4, 6 and 8 as an integer, giving 100, 50 and 100.
  const float fades[6] = {1.0f, 100, 1.0f, 50, 1.0f, 100};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&row.words[3 + 2 * i], &fades[2 * i], 4);
    row.words[4 + 2 * i] = static_cast<uint32_t>(fades[2 * i + 1]);
  }
  // Three parallel lists: layer 5 has edge weight 0.2 and speaking weight 1. Their common length
  // is the count MouthRow stores.
  row.layers = {5, 6, 7};
  row.edge_weights = {0.2f, 0.1f, 0.1f};
  row.speaking_weights = {1.0f, 0.5f, 0.5f};
  plan.mouth_rows = {row};
  plan.size_pair = {512, 512};

  FaceMeshPlan grid = GridMeshPlan(8, 8);
  for (int k = 0; k <= 100; ++k) {
    // Maps a percentage to a grid cell, one less than the scaled value but not below 0: k = 50
    // gives 4 - 1 = 3 and k = 100 gives 7. Rows use 100 - k because row 0 lies at y = 1, so k =
    // 100 gives row 0 and k = 0 row 7.
    grid.column_lookup[k] = static_cast<uint8_t>(k * 8 / 100 > 0 ? k * 8 / 100 - 1 : 0);
    grid.row_lookup[k] = static_cast<uint8_t>((100 - k) * 8 / 100 > 0 ? (100 - k) * 8 / 100 - 1 : 0);
  }
  plan.meshes = {grid};
  plan.masks = {{1, 1, 1, 1, 1, 0, 0, 0}};
  return plan;
}

std::vector<uint8_t> SampleFacePicture() {
  const int n = kSampleFacePictureSize;
  std::vector<uint8_t> rgba(static_cast<size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Widening before the multiplication keeps the index from being computed in int.
      uint8_t* p = &rgba[(static_cast<size_t>(y) * n + x) * 4];
      // With a side of 64 these rows cover the mouth part's model y from 0.25 to 0.35, counted
      // upwards: 0.65 * 64 = 41.6 to 0.75 * 64 = 48.
      const bool band = y >= 42 && y <= 47;
      // The transparent corner the eyeball parts map to. Their rectangles span 0.125 of each side,
      // which is these 8 pixels when the side is 64, so the picture size and the rectangles depend
      // on each other.
      const bool corner = x >= n - 8 && y < 8;
      p[0] = band ? 150 : 230;
      p[1] = band ? 30 : 190;
      p[2] = band ? 40 : 160;
      p[3] = corner ? 0 : 255;
    }
  }
  return rgba;
}

}  // namespace qv::test
