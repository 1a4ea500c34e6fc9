#pragma once
// The frame-wide cast lists: list 0 collects the casts updated this frame,
// list 1 holds the previous frame's. The controllers that own and size
// them come with the stage; until a list is sized, GetCastList gives null
// and a cast's update has nowhere to append itself.
class CCast;

class CCastCtrl {
 public:
  // A null cast is ignored; the cast's index is left alone.
  void Append(CCast* cast);
};

// List n (0 or 1), or null while it is not sized.
CCastCtrl* GetCastList(int n);
