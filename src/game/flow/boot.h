#pragma once
// The boot mode and the boot's resident data. Until the boot loads the
// resident packages it does the start work the rest of the game needs:
// the shader package, the movie decoder, a new game's data and the stored
// settings, and it ends at once.
class CTask;

// Mode 1, as the mode task's child (second update pass): the start work,
// then the boot scene, which reads the system file or first writes one and
// at its end applies the settings and starts the input device switch; then
// the boot signals its parent 1 and ends.
void BootStep(CTask* task);

// The boot's memory and its packages' holders, made and released by the
// root task.
void CreateBootstrapMemory();
void ResetBootstrapCat();
void ReleaseBootstrapCat();
void InitBootCatAsset();
void ReleaseBootCatAsset();
