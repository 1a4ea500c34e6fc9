#pragma once
// What the chain and bust routines of CPlayPhysics read of the character's
// body each step: bone matrices and points, the back and head frames, the
// hip rings, the collision spheres of the costume block and the body
// capsules, and the checks that keep a node, link or bone index inside its
// pool or model.
//
// Threads: update thread (inside Step), except the head frame, which the
// hair write-back also builds on the draw thread.
#include "chara/physics/play_physics.h"
#include "system/vector_math.h"

class ModelInstance;

// The model-space matrix of a bone of the model; null for a missing model
// or a bone outside its bones.
const Matrix44* PhysicsBoneMatrix(const ModelInstance* model, int bone);
// Whether the bone is one of the model's bones.
bool PhysicsBoneInModel(const ModelInstance* model, int bone);

// The nodes in use (at most the pool size; 0 without a pool).
int PhysicsNodeCount(const PhysicsChainSet& set);
int PhysicsLinkCount(const PhysicsChainSet& set);
// The two nodes of a link, or false when either index is outside the nodes
// in use.
bool PhysicsLinkNodes(PhysicsChainSet& set, const PhysicsLink& link, PhysicsNode** a, PhysicsNode** b);

// The bone's model translation, plus the world translation while the
// physics keeps it; (0, 0, 0) for -1, a missing model or a bone outside it.
Float3 GetBodyPoint(const CPlayPhysics& physics, const ModelInstance* body, int bone);
// The trunk, arm and leg points of this step.
void UpdateBodyPoints(CPlayPhysics& physics, const ModelInstance* body);

// Bone "lback" through the world matrix: the point 10 behind it and the
// unit direction from the bone to that point. Both zero without the bone.
struct PhysicsBackFrame {
  Float3 point;
  Float3 dir;
};
PhysicsBackFrame GetBackFrame(const CPlayPhysics& physics, const ModelInstance* body);

// The five rings around bone "hips" (x = 3, 3.5, 4, 4.5, 5): the point x
// along the bone's z axis and the unit z direction. Zero without the bone.
struct PhysicsHipRings {
  static constexpr int kCount = 5;
  Float3 point[kCount];
  Float3 normal[kCount];
};
PhysicsHipRings GetHipRings(const ModelInstance* body);

// One record's sphere; false when the record is unused or names a bone
// outside the body model.
bool GetCollisionSphere(const ModelInstance* body, const PhysicsSphereRecord& record, Float3* centre,
                        float* radius);
// Every usable sphere of the first iSphereCount records; answers how many.
struct PhysicsSpheres {
  Float3 centre[CPlayPhysics::kSphereRecords];
  float radius[CPlayPhysics::kSphereRecords];
  int count;
};
void BuildCollisionSpheres(const CPlayPhysics& physics, const ModelInstance* body, PhysicsSpheres* out);

// The twelve body capsules of this step's body points, in their order.
void PushOutOfBodyCapsules(const CPlayPhysics& physics, PhysicsNode& node);

// The head frame: bone "head", its height scaled by the owner's active
// part-scale item, through the world matrix as the physics keeps it
// (rotation or only its scale, translation or none). False without the
// bone.
bool GetHeadFrame(const CPlayPhysics& physics, const ModelInstance* body, Matrix44* out);
// The point (0, 15, 0) of the head frame: head sphere centre and head plane
// point.
Float3 HeadSphereCentre(const Matrix44& head_frame);

// The two bust spheres, 2.5 in front of the bust points (against the back
// direction); the radius is half the costume block's diameter, and there
// are none while that is 0 or less.
struct PhysicsBustSpheres {
  bool present;
  float radius;
  Float3 centre[2];
};
PhysicsBustSpheres GetBustSpheres(const CPlayPhysics& physics, const Float3& back_dir, bool through_world);
// Pushes the node out of both bust spheres when there are any.
void PushOutOfBustSpheres(const PhysicsBustSpheres& spheres, PhysicsNode& node);

// The rotation angles turned by more than 10 degrees about some axis since
// the last chain routine.
bool PhysicsLargeTurn(const CPlayPhysics& physics);
