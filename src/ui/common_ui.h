#pragma once
// The ui library holds what screens are built from: the layout widget base
// (menu_base_ui.h) and multi-model widgets (general_ui.h), this holder of
// the common package and camera, the 2D and 3D interface layers
// (ui_layers.h), the common widgets and windows (common_widgets.h,
// common_windows.h), the message window, the loading screen, the pointer
// and the menus' rectangles (pointer.h), the menus' package sets
// (menu_assets.h), the small loaders (ui_loaders.h) and the tutorials
// (tutorial_manager.h, tutorial_list.h).
//
// CCommonUi: the holder of the common UI package "UI"/"COMMON" (loaded
// once at boot into the memory area "COMMON_UI_MEM") and of the camera with
// which every common widget is drawn. It binds the resident widgets and
// windows to their layouts and steps them every frame.
//
// The common UI camera is orthographic: one layout unit is one pixel of
// the 960 x 544 screen, the origin at the screen centre, y up; a layout
// point (X, Y) lands at screen (X + 480, 272 - Y).
//
// Lifecycle: Init at the root's start, Load at the boot step that queues
// the common package, Bind once the loader is idle, then Update and Move
// every frame, Release at the root's end.
//
// Threads: Update runs in the system task's update pass; Move flips the
// resident widgets' bone buffers, so it runs in the system task's second
// update pass under the render lock. The widgets are drawn on the drawing
// thread by the screens that use them.
#include "assets/cat_asset.h"
#include "graphics/camera.h"

class CCommonUi {
 public:
  static constexpr const char* kAreaName = "COMMON_UI_MEM";
  static constexpr const char* kSlotLabel = "COMMON_UI";

  void Init();
  // Queues the package's load on the loader; false, and nothing queued,
  // when the file-name database has no "UI"/"COMMON".
  bool Load();
  void Bind();
  void Update(float dt);
  void Move();
  void Release();

  CatAssetInfo* FindAsset() { return asset_.FindCommonUiAsset(); }
  CCamera& GetCamera() { return camera_; }

 private:
  CCatAsset asset_;
  CCamera camera_;
};

CCommonUi* GetCommonUi();
// The "COMMON_UI" slot: the package every common widget binds its layout
// from.
CatAssetInfo* FindCommonUiAsset(CCommonUi* holder);

// The view, respectively the projection, of the program-wide holder's
// camera; a null out is ignored.
void GetUiViewMatrix(Matrix44* out);
void GetUiProjectionMatrix(Matrix44* out);
// The 960 x 544 screen point (y down) of a position under that camera, as
// ProjectToUiScreen gives it: x and y of out are written, z and w kept.
// out may be position; a null argument is ignored. Draws nothing.
void ProjectWithUiCamera(Float4* out, const Float4* position);
