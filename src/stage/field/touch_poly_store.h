#pragma once
// The touch polygons of the field's models that move (doors, lifts): their
// chunks, matrices and cell tables, made once per scene.
//
// The store is not built yet: Create keeps the capacity and holds nothing.
//
// Runs on MainThread.
class TouchPolyStore {
 public:
  static void Create(int capacity);
  static void Release();
  static int GetCapacity();
  static int GetCount();
};
