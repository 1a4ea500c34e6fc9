#pragma once
// The camera of the interface: the one the common UI holder keeps, whose
// view and projection every interface 3D drawing uses. The interface
// reaches it through the query it registers (ui/common_camera.h).
class CCamera;

// Never null.
CCamera* GetCommonCameraRecord();
