#pragma once
// Cast controllers. CCasts is the base of every controller: a fixed table
// of cast pointers (null = free place) with a capacity and a live count, a
// view and a projection taken from a camera, and update, post-update and
// draw passes over the registered casts in place order. Controllers point
// at casts and do not own them.
//
// CCastCtrl is a frame-wide cast list. Two global lists live for the whole
// run: list 0 collects the casts of the current frame (they append
// themselves in their update; attack objects add themselves to its attack
// list), list 1 holds the previous frame's casts for drawing and camera
// queries. Per frame on list 0: CheckOverlaps, RestorePositions,
// CheckAttacks; then in the post-update pass SetCamera and PostUpdateAll on
// list 0, SetCamera on list 1 and RotateCastLists.
//
// Threads: everything but the draw passes runs on the update thread. The
// draw passes read list 1 on the drawing thread, so RotateCastLists (which
// rewrites list 1) and the post-update pass must run in the second update
// pass, which the render lock keeps apart from drawing. No controller
// takes a lock.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

class CAtkObj;
class CCamera;
class CCast;

class CCasts {
 public:
  CCasts();
  // ------------------------------------------------------- slots 0..7
  virtual ~CCasts();
  // A given table is used as it is (not owned); without one the table
  // comes from pool 2 and is owned (capacity 0 when the pool is short).
  // The table is emptied.
  virtual void Create(int capacity, CCast** table, int ignored);
  // Bytes of a table of `capacity` places, 16-aligned.
  virtual int GetWorkSize(int capacity);
  // Frees an owned table; the casts are not touched.
  virtual void Release();
  // Visits places in order until the live count (taken at the start) of
  // casts were met.
  virtual void UpdateAll(float dt);
  virtual void PostUpdateAll();
  // Draws the active casts in place order until live-count active casts
  // were drawn.
  virtual void DrawAll();
  virtual void SetCamera(CCamera* camera);

  // Every cast gets index -1; every place is emptied.
  void Clear();
  // -1 for a null cast, an index outside the table or a taken place; else
  // the cast takes the place and its index.
  int Register(CCast* cast, int index);
  // The first free place, as Register; -1 when full.
  int Add(CCast* cast);
  // Frees the place (the cast gets index -1); an index outside the table
  // does nothing.
  void Unregister(int index);
  int IndexOf(const CCast* cast) const;
  // Null outside the table.
  CCast* Get(int index) const;
  int FindFreeIndex() const;
  int GetCapacity() const { return capacity_; }
  int GetCount() const { return live_count_; }
  const Matrix44& GetView() const { return view_; }
  const Matrix44& GetProjection() const { return projection_; }

 protected:
  int32_t capacity_;
  int32_t live_count_;
  CCast** table_;
  Matrix44 view_;
  Matrix44 projection_;
  uint8_t owns_table_;
};

class CCastCtrl : public CCasts {
 public:
  CCastCtrl();
  ~CCastCtrl() override;
  // Always its own table; no attack list.
  void Create(int capacity, CCast** ignored, int ignored2) override;
  void Release() override;
  // Sorts by depth, then post-updates every listed cast.
  void PostUpdateAll() override;
  // Every listed active and shown cast, first to last.
  void DrawAll() override;
  // As CCasts, and keeps the camera for the depth sort.
  void SetCamera(CCamera* camera) override;
  // ------------------------------------------------------- slots 8..13
  // Ascending by the key position . (m30, m31, m32) + m33 of the camera's
  // view; not-a-number keys after every number. Then the draw order is
  // the place. Without a camera only the draw order is set.
  virtual void SortByDepth();
  virtual void LateUpdateAll();
  // Last to first.
  virtual void DrawPassAAll();
  virtual void DrawPassBAll();
  // First to last.
  virtual void DrawPassCAll();
  virtual void CountDownHide();

  void CreateWithAttackList(int capacity, int attack_capacity);
  // A null cast is ignored; a full table drops it. The cast's index is
  // left alone.
  void Append(CCast* cast);
  // The attack takes the first free attack place as its index.
  void AddAttack(CAtkObj* attack);
  int FindFreeAttackIndex() const;
  // Every listed cast gets index -1; the list and the attack list empty.
  void ClearList();
  // Null outside 0..list count - 1.
  CCast* GetListed(int i) const;
  int GetListCount() const { return list_count_; }
  int GetAttackCount() const { return attack_count_; }
  int GetAttackCapacity() const { return attack_capacity_; }
  CAtkObj* GetAttack(int i) const;
  CCamera* GetCamera() const { return camera_; }

  // Ordered pairs of active solid casts whose bounds overlap, by their
  // pair test and push-back (never a party character or enemy against a
  // field object; a field object only as the second cast).
  void CheckOverlaps();
  // Each listed cast takes its collision position as its position.
  void RestorePositions();
  // Every listed attack against every eligible target.
  void CheckAttacks();

 private:
  int32_t list_count_;
  int32_t attack_capacity_;
  int32_t attack_count_;
  CCamera* camera_;
  CAtkObj** attack_list_;
};

// List n: 0 the current frame's, 1 the previous frame's; null otherwise.
CCastCtrl* GetCastList(int n);
// List 1 takes list 0's casts in order; list 0 is emptied.
void RotateCastLists();
// RestorePosition of the cast at place i of list 0, when there is one.
void RestoreListedPosition(int i);
// The depth sort's order: ascending; not-a-number after every number, and
// an empty place after every cast.
int CompareCastDepth(const CCast** a, const CCast** b);
// The closed intervals [a, b] and [c, d] (each in either order) overlap;
// out, when given, gets the common part.
bool IntervalOverlap(float a, float b, float c, float d, float* out);
