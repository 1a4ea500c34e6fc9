#pragma once
// The camera with which every interface 3D drawing is made: the common UI
// holder's. The cameras subsystem sits above the interface and owns the
// program-wide answer (GetCommonCameraRecord); it registers its query at
// start-up. Until then, and for a null query, the holder's own camera
// stands in, which is the same camera.
//
// Threads: the query is set once at start-up, before any task frame runs.
class CCamera;

using CommonCameraQuery = CCamera* (*)();

// Null restores the stand-in.
void SetCommonCameraQuery(CommonCameraQuery query);
// Never null.
CCamera* GetUiCameraRecord();
