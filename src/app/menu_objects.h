#pragma once
// The menu objects that exist once for the whole run, in the order they
// are built: after the engine has started and before the first frame
// (StartupGame), and destroyed in the reverse order after the frame loop
// has ended and before the engine is released (ShutdownGame). Each object
// sits in static storage of its own class, so the addresses the flows and
// the hook tables hold stay valid; the storage is zero before each
// constructor runs.
//
// A place whose class is not built yet has no functions; its object takes
// the place when it lands.
//
// Threads: the window thread, at start-up and shut-down.
#include <span>

struct MenuObjectPlace {
  const char* name;  // the class (or classes) of the place
  void (*construct)();
  void (*destroy)();
};

inline constexpr int kMenuObjectPlaces = 22;

// The program's table, place 1 first.
std::span<const MenuObjectPlace> MenuObjectTable();
// Builds each place in order / destroys them in reverse order; a place
// without functions is passed over.
void ConstructMenuObjects(std::span<const MenuObjectPlace> table);
void DestroyMenuObjects(std::span<const MenuObjectPlace> table);
// Over the program's table.
void ConstructMenuObjects();
void DestroyMenuObjects();
