// The skeleton half of CRmd: bones, pose binding, bone and skin matrices,
// and the bone palettes uploaded before the draw ranges that use them.
#include <cmath>
#include <cstring>

#include "graphics/model/rmd.h"
#include "graphics/shader/shader_constants.h"
#include "system/name_hash.h"

namespace {

// The bone at rest: its offset from the parent with no rotation or scale, used where no pose
// applies.
Matrix44 Translation(const RmdBone& bone) {
  Matrix44 m;
  SetTranslationMatrix(&m, bone.offset[0], bone.offset[1], bone.offset[2]);
  return m;
}

// The pose with the bone's offset added to its translation row.
Matrix44 PosePlusOffset(const Matrix44& pose, const RmdBone& bone) {
  Matrix44 m = pose;
  m.r[3].x += bone.offset[0];
  m.r[3].y += bone.offset[1];
  m.r[3].z += bone.offset[2];
  return m;
}

// A marked bone's parent is stored 1000 higher; it composes with the
// parent it had before the mark. Anything not below the bone itself is
// composed as a root.
int ParentOf(const RmdBone& bone, int index) {
  int parent = bone.parent;
  if (parent >= 1000) parent -= 1000;
  // A marked root is stored as 999, which fails the test against index for bones numbered up to
  // 999 and so still composes as a root.
  return parent >= 0 && parent < index ? parent : -1;
}

}  // namespace

// The parent is returned as stored, so a marked bone reports it with the 1000 added. Either output
// may be null, and both stay untouched when the bone number is out of range.
bool CRmd::GetBone(int bone, int* parent, Float4* offset) const {
  if (bone < 0 || bone >= bone_count_) return false;
  if (parent != nullptr) *parent = bones_[bone].parent;
  if (offset != nullptr)
    *offset = {bones_[bone].offset[0], bones_[bone].offset[1], bones_[bone].offset[2], 1.0f};
  return true;
}

// Edits the bone record in place, so the change shows at the next skeleton update. The mark is
// applied on each call, even one meant just to move the offset: passing false clears it. The
// comparisons with 1000 keep a repeated mark from adding twice, so parent 2 becomes 1002 and stays
// there.
bool CRmd::SetBone(int bone, bool mark, const Float4* offset) {
  if (bone < 0 || bone >= bone_count_) return false;
  RmdBone& b = bones_[bone];
  if (mark && b.parent < 1000) b.parent += 1000;
  if (!mark && b.parent >= 1000) b.parent -= 1000;
  if (offset != nullptr) {
    b.offset[0] = offset->x;
    b.offset[1] = offset->y;
    b.offset[2] = offset->z;
  }
  return true;
}

void CRmd::BindPose(const uint32_t* joint_names, int joint_count, const Matrix44* matrices) {
  if (bone_poses_ == nullptr) return;
  // The first bind starts from a clean table. Later binds leave bones whose names are not in the
  // list on their earlier pose, so several sources can be layered; null matrices clear them all.
  if (!pose_bound_ || matrices == nullptr) {
    for (int i = 0; i < bone_count_; ++i) bone_poses_[i] = nullptr;
  }
  if (joint_names == nullptr || matrices == nullptr) return;
  for (int i = 0; i < bone_count_; ++i) {
    for (int j = 0; j < joint_count; ++j) {
      if (joint_names[j] == bones_[i].name_hash) {
        // The first joint with the bone's name wins. Just a pointer into the caller's array is
        // kept, so that array must outlive its use by UpdateBones.
        bone_poses_[i] = matrices + j;
        break;
      }
    }
  }
  // Set even if no name matched. From here on UpdateBones takes poses by bone pointer and no
  // longer by position in pose_matrices_.
  pose_bound_ = 1;
}

const Matrix44* CRmd::GetBonePose(int bone) const {
  return bone_poses_ != nullptr && bone >= 0 && bone < bone_count_ ? bone_poses_[bone] : nullptr;
}

// This leaves pose_bound_ alone, and UpdateBones reads these pointers only while that is set.
void CRmd::SetBonePose(int bone, const Matrix44* pose) {
  if (bone_poses_ != nullptr && bone >= 0 && bone < bone_count_) bone_poses_[bone] = pose;
}

// These three store the pointers as given. Each buffer is indexed by bone number and needs room
// for bone_count_ matrices. Even with bound poses, pose_matrices_ must be non-null for UpdateBones
// to pose anything.
void CRmd::SetPoseMatrices(const Matrix44* matrices) { pose_matrices_ = matrices; }
void CRmd::SetBoneMatrixBuffer(Matrix44* matrices) { bone_matrices_ = matrices; }
void CRmd::SetSkinMatrixBuffer(Matrix44* matrices) { skin_matrices_ = matrices; }

void CRmd::GetBoneMatrix(Matrix44* out, int bone) const {
  if (bone_matrices_ != nullptr && bone >= 0 && bone < bone_count_) *out = bone_matrices_[bone];
}

void CRmd::GetSkinMatrix(Matrix44* out, int bone) const {
  if (skin_matrices_ != nullptr && bone >= 0 && bone < bone_count_) *out = skin_matrices_[bone];
}

int CRmd::FindBone(uint32_t name_hash) const {
  for (int i = 0; i < bone_count_; ++i) {
    if (bones_[i].name_hash == name_hash) return i;
  }
  return -1;
}

int CRmd::FindBoneByName(const char* name) const { return FindBone(HashName(name)); }

// Composes every bone from its local matrix and its parent's finished matrix in one pass, relying
// on ParentOf to return a lower index. A zero in mask leaves that bone at rest.
void CRmd::UpdateBones(const uint8_t* mask) {
  if (!IsLoaded() || bone_matrices_ == nullptr || inverse_bind_ == nullptr || bone_count_ <= 0) return;
  bool held_cleared = false;
  for (int i = 0; i < bone_count_; ++i) {
    const RmdBone& bone = bones_[i];
    const int parent = ParentOf(bone, i);
    const Matrix44 t = Translation(bone);
    if (pose_matrices_ != nullptr) {
      const Matrix44* pose =
          pose_bound_ ? (bone_poses_ != nullptr ? bone_poses_[i] : nullptr) : &pose_matrices_[i];
      Matrix44 local;
      if (i == held_bone_) {
        // The held bone's posed matrix is set aside without its parent, while the skeleton itself
        // goes on with the rest offset, so its children do not follow the pose.
        held_bone_matrix_ = pose != nullptr ? PosePlusOffset(*pose, bone) : t;
        local = t;
      } else if ((mask != nullptr && mask[i] == 0) || pose == nullptr) {
        local = t;
      } else {
        local = PosePlusOffset(*pose, bone);
      }
      if (parent >= 0) {
        MultiplyMatrices(&bone_matrices_[i], &local, &bone_matrices_[parent]);
      } else {
        bone_matrices_[i] = local;
      }
    } else {
      if (!held_cleared) SetIdentityMatrix(&held_bone_matrix_);
      held_cleared = true;
      if (parent >= 0) {
        // Without poses each matrix is a pure translation, so the order of the product does not
        // matter: offsets (1,0,0) and (0,2,0) give (1,2,0) either way.
        MultiplyMatrices(&bone_matrices_[i], &bone_matrices_[parent], &t);
      } else {
        bone_matrices_[i] = t;
      }
    }
  }
}

// Skin matrices are built from the bone matrices as they stand, so update the skeleton first.
// Frozen scrolling does not stop the skinning.
void CRmd::Advance() {
  if (!IsLoaded()) return;
  if (bone_count_ > 0 && skin_matrices_ != nullptr && bone_matrices_ != nullptr && inverse_bind_ != nullptr) {
    for (int i = 0; i < bone_count_; ++i) {
      Matrix44 inverse;
      // Copied out because the data block guarantees the stored matrices just 4-byte alignment.
      std::memcpy(&inverse, &inverse_bind_[i], sizeof inverse);
      MultiplyMatrices(&skin_matrices_[i], &inverse, &bone_matrices_[i]);
    }
  }
  if (scroll_frozen_) return;
  constexpr float kStep = 1.0f / 300.0f;
  ForEachRecord([this](int, ShapeCommand* r) {
    if (r->kind != kRmdCmdMaterial) return;
    for (uint32_t b = 0; b < r->material->binding_count && b < kRmdMaxBindings; ++b) {
      const RmdTextureBinding& binding = r->material->bindings[b];
      if (!SlotHasTexture(binding.slot)) continue;
      if (binding.scroll_u != 0) {
        // The period is the phase at which the texture has moved by one whole unit: speed 51 gives
        // 1 / 0.2 = 5, reached after 1500 steps. The largest speed still has a period above one
        // step, so at a steady speed a single subtraction is enough. Phases belong to the record,
        // so two records with one material scroll separately.
        const float period = std::fabs(1.0f / (binding.scroll_u / 255.0f));
        r->u_phase[b] += kStep;
        if (r->u_phase[b] > period) r->u_phase[b] -= period;
      }
      if (binding.scroll_v != 0) {
        const float period = std::fabs(1.0f / (binding.scroll_v / 255.0f));
        r->v_phase[b] += kStep;
        if (r->v_phase[b] > period) r->v_phase[b] -= period;
      }
    }
  });
}

void CRmd::SetBonePalette(ShapeCommand* record, int) {
  if (current_shader_ == nullptr || ((current_shader_->key >> 16) & kLayoutSkinned) == 0) return;
  const RmdBonePalette* palette = record->palette;
  const int count = palette->count;
  // A palette of more than 32 bones has no room in the constants; nothing
  // is read past its 32 entries and nothing is uploaded.
  if (count < 0 || count > kMaxBonePalette) return;
  SceneParams& scene = GetSceneParams();
  for (int j = 0; j < count; ++j) {
    const int bone = palette->bones[j];
    if (skin_matrices_ != nullptr && bone >= 0 && bone < bone_count_) {
      // Matrices are stored by palette slot, not bone number: a palette of bones 7 and 2 puts skin
      // matrix 7 in slot 0. Entries without a valid bone get identity.
      scene.bones[j] = skin_matrices_[bone];
    } else {
      SetIdentityMatrix(&scene.bones[j]);
    }
  }
  scene.bone_count = count;
}

// ------------------------------------------------ the model instance's path

void CRmd::MarkOverrideBones(const int32_t* bones, int count) {
  if (override_marks_ == nullptr || bones == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (bones[i] >= 0 && bones[i] < bone_count_) override_marks_[bones[i]] = 1;
  }
}

void CRmd::UnmarkOverrideBones(const int32_t* bones, int count) {
  if (override_marks_ == nullptr) return;
  // Null clears every mark here, whereas MarkOverrideBones treats it as nothing to do.
  if (bones == nullptr) {
    std::memset(override_marks_, 0, static_cast<size_t>(bone_count_));
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (bones[i] >= 0 && bones[i] < bone_count_) override_marks_[bones[i]] = 0;
  }
}

bool CRmd::IsOverrideMarked(int bone) const {
  return override_marks_ != nullptr && bone >= 0 && bone < bone_count_ && override_marks_[bone] != 0;
}

// Does the work of UpdateBones from local overrides instead of poses. A bone takes its override
// only if it is marked and flags, when given, is nonzero for it; otherwise it rests at its offset.
void CRmd::BuildSkeleton(const uint8_t* flags) {
  if (!IsLoaded() || bone_matrices_ == nullptr || inverse_bind_ == nullptr || bone_count_ <= 0) return;
  for (int i = 0; i < bone_count_; ++i) {
    const RmdBone& bone = bones_[i];
    const bool overridden = local_overrides_ != nullptr && override_marks_ != nullptr &&
                            override_marks_[i] != 0 && (flags == nullptr || flags[i] != 0);
    Matrix44 local = overridden ? PosePlusOffset(local_overrides_[i], bone) : Translation(bone);
    if (i == held_bone_) {
      held_bone_matrix_ = local;
      local = Translation(bone);
    }
    const int parent = ParentOf(bone, i);
    if (parent >= 0) {
      MultiplyMatrices(&bone_matrices_[i], &local, &bone_matrices_[parent]);
    } else {
      bone_matrices_[i] = local;
    }
  }
}

// The offsets are indexed by bone number, not by place in the list. They apply in the bone's own
// space after composition, so children already built do not move, and a bone listed twice is
// offset twice.
void CRmd::ApplyBoneOffsets(const Matrix44* offsets, const int32_t* bones, int count) {
  if (bone_matrices_ == nullptr || offsets == nullptr || bones == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int b = bones[i];
    if (b < 0 || b >= bone_count_) continue;
    MultiplyMatrices(&bone_matrices_[b], &offsets[b], &bone_matrices_[b]);
  }
}

// Writes bone_count_ matrices to the caller's buffer and leaves texture scrolling alone, unlike
// Advance.
void CRmd::ComputeSkinMatrices(Matrix44* out) const {
  if (out == nullptr || bone_matrices_ == nullptr || inverse_bind_ == nullptr || bone_count_ <= 0) return;
  for (int i = 0; i < bone_count_; ++i) {
    Matrix44 inverse;
    std::memcpy(&inverse, &inverse_bind_[i], sizeof inverse);
    MultiplyMatrices(&out[i], &inverse, &bone_matrices_[i]);
  }
}

bool CRmd::ComputeSkinMatrix(Matrix44* out, const Matrix44& m, int bone) const {
  if (out == nullptr || inverse_bind_ == nullptr || bone < 0 || bone >= bone_count_) return false;
  Matrix44 inverse;
  std::memcpy(&inverse, &inverse_bind_[bone], sizeof inverse);
  // The copy lets the caller pass the same matrix as input and output.
  const Matrix44 source = m;
  MultiplyMatrices(out, &inverse, &source);
  return true;
}
