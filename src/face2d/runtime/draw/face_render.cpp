/*
 * Draws one whole face: clears the draw records, deforms the meshes, sets the head matrix, then
 * draws the pieces group by group. Without parameters the groups run in a fixed order at full
 * opacity; with them, the parameter list decides order and opacity. One Render object lives for
 * one call and carries opacities between groups, so an earlier parameter can affect later ones.
 * Blend and stencil settings go both to the port and to the draw state that the slot records take.
 */
#include "face2d/runtime/draw/face_render.h"

#include <algorithm>

#include "face2d/runtime/anim/face_deform.h"
#include "face2d/runtime/draw/face_draw.h"
#include "face2d/runtime/draw/face_eye_draw.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/overlay/face_glasses.h"
#include "face2d/runtime/overlay/face_grid_overlay.h"
#include "face2d/runtime/overlay/face_shape_overlay.h"

namespace {

// Mask quads go to slots 161 to 170, clear of the visible quads in 1 to 10 and just below the lid
// masks at 171 and 173.
constexpr int32_t kEyeMaskOffset = 160;

// One render of one face: the opacities and switches the groups share.
class Render {
 public:
  explicit Render(FaceContext* face)
      : f_(*face), port_(FacePort()), detailed_((face->flags & kFaceFlagDetailedEyes) != 0) {}

  void Run(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The base positions stay as Animate left them while the groups draw.
    FaceFollowCache follow;
    // The cache lives on this stack frame, so the pointer has to be cleared again before Run
    // returns.
    f_.follow_cache = &follow;
    Begin(x, y, w, h);
    // Deformation comes before any group draws, since the eye drawers follow the deformed base
    // mesh and the anchor grids read the mouth amount.
    Animate();
    FacePose& pose = f_.pose;
    FaceSetHeadMatrix(f_.pivot[0], f_.pivot[1], f_.pivot[2], pose.head_angles[0], pose.head_angles[1],
                      pose.head_angles[2], pose.head_offset[0], pose.head_offset[1], pose.head_offset[2]);
    FaceApplyMatrix();
    if (f_.param_count <= 0) {
      AnchorGrids();
      Eyes();
      Shade();
      BaseFace();
      EyeGrids();
      SubMesh();
      EyeBoxes(1.0f);
      Key2(nullptr);
      LineStrips();
    } else {
      Params();
    }
    // The blend that the last group left would otherwise carry over to the glasses and overlays.
    Blend(0, 0.0f, 0.0f);
    // The glasses turn the current matrix by their own transform; the
    // shape overlays (list A) draw under it after them.
    if (f_.glasses != nullptr && !Hidden(kFaceGroupGlasses)) FaceDrawGlasses(f_.glasses, &f_);
    if (f_.overlays_a != nullptr) FaceDrawShapeOverlays(f_.overlays_a, &f_);
    f_.follow_cache = nullptr;
  }

 private:
  void Begin(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Slots not drawn this time must not keep the last render's flag, or a host replaying the
    // records would draw them.
    std::fill_n(f_.draw_slots.drawn, kFaceDrawItems, uint8_t{0});
    f_.output_rect[0] = x;
    f_.output_rect[1] = y;
    f_.output_rect[2] = w;
    f_.output_rect[3] = h;
    port_.begin_output(FacePortRecord(), x, y, w, h);
    Blend(0, 0.01f, 0.01f);
    // The port is called directly because Stencil does nothing while stencil masking is off, and
    // the mode has to start at -1 either way.
    port_.set_stencil(FacePortRecord(), -1);
    f_.draw.stencil_mode = -1;
    port_.mask_region(FacePortRecord(), 0, nullptr);
    FaceDrawState& d = f_.draw;
    d.mask_x = x;
    d.mask_y = y;
    d.mask_width = w;
    d.mask_height = h;
    d.mask_pass_mode = -1;
    d.hook_mode = 0;
  }

  // The frame's layer weights, the mouth amount and the deformation.
  void Animate() {
    const int32_t n = f_.layer_count;
    if (n > 0 && f_.layers != nullptr && f_.pose.layer_values != nullptr && f_.eased_layers != nullptr) {
      FaceSumLayerWeights(f_.layers, &f_.mouth_amount, f_.pose.layer_values, n, f_.eased_layers);
    } else {
      f_.mouth_amount = 0.0f;
    }
    if (f_.param_count > 0) {
      FaceDeformParameterMeshes(f_.eased_layers, &f_);
    } else {
      FaceDeformDefaultMeshes(f_.eased_layers, &f_);
    }
  }

  // The port's blend and the one the draw state records; they differ for
  // the base face and the first eye grids.
  void Blend(int32_t mode, float sent, float recorded) {
    port_.set_blend(FacePortRecord(), mode, sent);
    f_.draw.blend_mode = mode;
    f_.draw.alpha_threshold = recorded;
  }

  // A stencil mode takes effect only while masks are made with the stencil.
  void Stencil(int32_t mode) {
    if (f_.stencil_masking == 0) return;
    port_.set_stencil(FacePortRecord(), mode);
    f_.draw.stencil_mode = mode;
  }

  bool Hidden(uint32_t group) const { return (f_.group_hide_mask & group) != 0; }
  bool MaskPasses() const { return f_.stencil_masking == 0; }
  FaceImage* Part(int32_t id) const { return FacePartImage(&f_, id); }

  // Brackets a mask pass of mode `mode` with the hook and the draw state.
  template <class Draw>
  void MaskPass(int32_t mode, Draw draw) {
    // The state is filled in before `draw` runs because the drawers record it with their slots; -1
    // afterwards marks that no pass is open.
    port_.mask_region(FacePortRecord(), mode, f_.output_rect);
    f_.draw.mask_pass_mode = mode;
    f_.draw.mask_x = f_.output_rect[0];
    f_.draw.mask_y = f_.output_rect[1];
    f_.draw.mask_width = f_.output_rect[2];
    f_.draw.mask_height = f_.output_rect[3];
    draw();
    port_.mask_region(FacePortRecord(), -1, f_.output_rect);
    f_.draw.mask_pass_mode = -1;
  }

  void Params() {
    // L: the line strips follow the key-0 groups unless the last key 0 or 2
    // is a key 2, which then draws them after its own mesh.
    bool late_strips = true;
    // The whole list is scanned since the last match decides: keys 0, 5, 2 give false, keys 2, 0
    // give true.
    for (int32_t i = 0; i < f_.param_count; ++i) {
      if (f_.params[i].key == 2) late_strips = false;
      if (f_.params[i].key == 0) late_strips = true;
    }
    for (int32_t i = 0; i < f_.param_count; ++i) {
      const FaceKeyedParam& p = f_.params[i];
      // A small z step by list position keeps flat meshes from coinciding: with depth_scale 1,
      // entry 51 gets 51 / 255 x 0.0625 = 0.0125.
      const float step = f_.depth_scale * static_cast<float>(i) / 255.0f * 0.0625f;
      if (FaceFindParamDepths(&f_, p.key) != nullptr) Param(p, step, late_strips);
      // Each round ends with the base positions at buffer 0, or null without buffers, whatever the
      // parameter just handled left there.
      f_.base_positions = f_.position_slots.buffers != nullptr && f_.position_slots.count > 0
                              ? f_.position_slots.buffers[0]
                              : nullptr;
    }
  }

  void Param(const FaceKeyedParam& p, float step, bool late_strips) {
    const bool on = p.enabled != 0 && p.value != 0.0f;
    switch (p.key) {
      case 0:
        // Both opacities are stored before the early return because later keys still use them. The
        // pieces fade faster than the base mesh: with enabled at 1, value 0.5 gives the base 0.5
        // but the pieces 0.0625. A disabled key 0 gives the pieces 0.
        base_opacity_ = p.value;
        face_opacity_ = p.value * p.value * p.value * p.value * static_cast<float>(p.enabled);
        if (!on) return;
        AnchorGrids();
        Eyes();
        Shade();
        BaseFace();
        EyeGrids();
        SubMesh();
        if (late_strips) LineStrips();
        return;
      case 1:
        if (on) EyeBoxes(p.value);
        return;
      case 2:
        // This case does not test `on`: Key2 checks the switches itself, and the line strips are
        // drawn even when the key-2 mesh is not.
        Key2(&p);
        LineStrips();
        return;
      default:
        if (on) KeyedMesh(p, step);
        return;
    }
  }

  void KeyedMesh(const FaceKeyedParam& p, float step) {
    if (Hidden(kFaceGroupKeyedMeshes)) return;
    Blend(p.blend_mode, 0.0f, 0.0f);
    Stencil(p.flag_a != 0 ? 3 : 0);
    FaceImage* image = FaceLayerImage(&f_, p.key);
    // The sum agrees with the fixed items 30 and 32 that keys 0 and 2 use elsewhere; key 5 goes to
    // 35.
    const int32_t item = p.key + 30;
    if (p.mask_bit == 2) {
      FaceDrawParameterMeshFlat(p.key, &f_, image, step, p.follow, p.value, item);
    } else {
      FaceDrawParameterMesh(p.key, &f_, image, step, p.follow, p.value, item, f_.eased_layers);
    }
    if (MaskPasses() && p.key == f_.flag_a_key) FaceDrawMaskReset(&f_);
    if (p.key == f_.flag_b_key) {
      // The opacity never falls within a render: matches with values 0.3 and then 0.2 both draw at
      // 0.3.
      after_mesh_opacity_ = std::max(after_mesh_opacity_, p.value);
      for (int32_t eye = 0; eye < 2; ++eye) {
        SecondGrid(eye, after_mesh_opacity_, eye == 0 ? 172 : 174);
      }
    }
  }

  void SecondGrid(int32_t eye, float opacity, int32_t item) {
    const FacePose& pose = f_.pose;
    FaceDrawEyeGrid(&f_, eye, Part(1), pose.lid_samples[eye][0], pose.lid_weights[eye][0], pose.closure[eye],
                    opacity, 0, 0, item);
  }

  // G1.
  void AnchorGrids() {
    if (Hidden(kFaceGroupAnchorGrids)) return;
    const float* k = f_.canonical_frame;
    const float eyes[2] = {(k[0] + k[2]) / 2.0f, (k[1] + k[3]) / 2.0f};
    float mapped[2], scale[2];
    FaceFrameMap(f_.model_frame, eyes, k, mapped, scale);
    scale[0] *= f_.block.tail[kFaceTailGridScaleX];
    scale[1] *= f_.block.tail[kFaceTailGridScaleY];
    // The part-3 grid moves in y with the mouth: amount 0.5 and mapped[1] = 0.02 give 0.01 - 0.005
    // = 0.005. Its depth offset is four times that of part 4.
    FaceDrawAnchorGrid(scale, &f_, 3, Part(3), f_.mouth_amount * mapped[1] - 0.005f, f_.mouth_depth * -0.08f,
                       0, face_opacity_);
    FaceDrawAnchorGrid(scale, &f_, 4, Part(4), 0.0f, f_.mouth_depth * -0.02f, 1, face_opacity_);
  }

  // G2.
  void Eyes() {
    if (Hidden(kFaceGroupEyes)) return;
    FacePose& pose = f_.pose;
    // The depth is written into the face's own pose before the eye drawers get the gaze, and it
    // stays there after the render.
    pose.gaze[0][2] = pose.gaze[1][2] = f_.eye_depth;
    if (detailed_) {
      for (int32_t eye = 0; eye < 2; ++eye) {
        FaceDrawEyeball(&f_, eye, pose.gaze[eye], pose.head_angles, face_opacity_);
        FaceDrawContourStrip(&f_, eye, Part(2), pose.lid_samples[eye][0], pose.closure[eye], face_opacity_);
      }
      return;
    }
    Stencil(1);
    for (int32_t eye = 0; eye < 2; ++eye) FaceDrawEyeQuads(&f_, eye, pose.gaze[eye], face_opacity_, 0);
    if (!MaskPasses()) return;
    // Without a stencil the same quads are drawn a second time as a mask, into their own slots.
    MaskPass(0, [&] {
      for (int32_t eye = 0; eye < 2; ++eye) {
        FaceDrawEyeQuads(&f_, eye, pose.gaze[eye], face_opacity_, kEyeMaskOffset);
      }
    });
  }

  // G3.
  void Shade() {
    if (Hidden(kFaceGroupShade)) return;
    Stencil(-1);
    FaceDrawShadeStrip(&f_, Part(2), face_opacity_);
  }

  // G4: recorded at threshold 0 whatever the base threshold sent.
  void BaseFace() {
    if (Hidden(kFaceGroupBaseFace)) return;
    Blend(0, f_.base_alpha_threshold, 0.0f);
    Stencil(0);
    FaceDrawParameterMesh(0, &f_, Part(0), 0.0f, 1.0f, base_opacity_, 30, f_.eased_layers);
  }

  // G5: sent at threshold 0.04, recorded at 0.1.
  void EyeGrids() {
    if (Hidden(kFaceGroupEyeGrids)) return;
    Blend(0, 0.04f, 0.1f);
    Stencil(0);
    const FacePose& pose = f_.pose;
    if (FaceGetSystem().lid_samples != 0) {
      // The four samples are laid over each other, each with its own weight. They share slots, so
      // a record keeps the state of the last one drawn.
      for (int32_t s = 0; s < 4; ++s) {
        for (int32_t eye = 0; eye < 2; ++eye) {
          FaceDrawEyeGrid(&f_, eye, Part(0), pose.lid_samples[eye][s], pose.lid_weights[eye][s],
                          pose.closure[eye], face_opacity_, 1, 0, eye == 0 ? 11 : 13);
        }
        if (!detailed_) continue;
        for (int32_t eye = 0; eye < 2; ++eye) {
          FaceDrawEyeBand(&f_, eye, Part(20), pose.lid_samples[eye][s], pose.lid_weights[eye][s],
                          pose.closure[eye], face_opacity_);
        }
      }
    } else {
      for (int32_t eye = 0; eye < 2; ++eye) {
        FaceDrawEyeGrid(&f_, eye, Part(0), pose.lid_samples[eye][0], pose.lid_weights[eye][0],
                        pose.closure[eye], face_opacity_, 2, 0, eye == 0 ? 11 : 13);
      }
    }
    if (!MaskPasses()) return;
    MaskPass(1, [&] {
      for (int32_t eye = 0; eye < 2; ++eye) {
        // Opacity 1 makes the grid drawer use the lid weight as alpha, whatever the face's own
        // opacity is. Mode 3 also opens and closes its own region inside this pass.
        FaceDrawEyeGrid(&f_, eye, Part(0), pose.lid_samples[eye][0], pose.lid_weights[eye][0],
                        pose.closure[eye], 1.0f, 3, 0, eye == 0 ? 171 : 173);
      }
    });
  }

  // G6: the part-1 sub-mesh, then the grid overlays on top of it.
  void SubMesh() {
    if (Hidden(kFaceGroupSubMesh)) return;
    Stencil(-1);
    FaceDrawSubMesh(&f_, Part(1), face_opacity_);
    // The overlays belong to this group, so hiding the sub-mesh hides them as well.
    if (f_.overlays_b != nullptr) FaceDrawGridOverlays(f_.overlays_b, &f_);
  }

  // G7.
  void EyeBoxes(float opacity) {
    if (Hidden(kFaceGroupEyeBoxes) || detailed_) return;
    FaceDrawEyeBoxMesh(&f_, 0, Part(14), opacity);
    FaceDrawEyeBoxMesh(&f_, 1, Part(15), opacity);
  }

  // G8: the key-2 mesh of parameter `p` (a default one without
  // parameters), then the second eye grids on top.
  void Key2(const FaceKeyedParam* p) {
    if (Hidden(kFaceGroupKey2) || detailed_) return;
    if (p != nullptr) {
      Stencil(p->flag_a != 0 ? 3 : -1);
      // A key 2 without flag_b leaves the stored value alone and draws no second grids. Value 0.6
      // gives 0.6 when enabled is 1, and 0 when it is 0, which skips the grids below.
      if (p->flag_b != 0) second_grid_opacity_ = p->value * static_cast<float>(p->enabled);
      if (p->enabled != 0 && p->value > 0.0f) {
        FaceDrawParameterMeshFlat(2, &f_, Part(5), 0.0f, 1.0f, p->value, 32);
      }
      if (MaskPasses() && f_.flag_a_key == 2) FaceDrawMaskReset(&f_);
    } else {
      Stencil(3);
      FaceDrawParameterMeshFlat(2, &f_, Part(5), 0.0f, 1.0f, 1.0f, 32);
    }
    if ((p == nullptr || p->flag_b != 0) && second_grid_opacity_ != 0.0f) {
      Stencil(-1);
      for (int32_t eye = 0; eye < 2; ++eye) SecondGrid(eye, second_grid_opacity_, eye == 0 ? 12 : 14);
    }
  }

  // G9.
  void LineStrips() {
    if (Hidden(kFaceGroupLineStrips)) return;
    Stencil(-1);
    const FacePose& pose = f_.pose;
    for (int32_t eye = 0; eye < 2; ++eye) {
      FaceDrawEyeLineStrip(&f_, eye, Part(2), pose.lid_samples[eye][0], pose.lid_weights[eye][0],
                           pose.closure[eye], face_opacity_);
    }
  }

  FaceContext& f_;
  const FacePortOps& port_;
  const bool detailed_;
  float face_opacity_ = 1.0f;         // F
  float base_opacity_ = 1.0f;         // K
  float second_grid_opacity_ = 1.0f;  // H
  // This one starts at 0 so that the first matching key sets it through the maximum.
  float after_mesh_opacity_ = 0.0f;   // C
};

}  // namespace

// Returns -1 for a null face, 0 with the last error set for an empty rectangle or an unprepared
// face, and 1 after drawing.
int FaceRender(FaceContext* face, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (face == nullptr) return -1;
  // The drawn flags exist from preparation on; before it there is nothing
  // to draw.
  if (width < 1 || height < 1 || face->draw_slots.drawn == nullptr) {
    FaceSetLastError(kFaceErrorBadArgument);
    return 0;
  }
  Render(face).Run(x, y, width, height);
  return 1;
}
