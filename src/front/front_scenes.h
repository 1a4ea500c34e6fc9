#pragma once
// The front-end screens' mode tasks, as the mode switcher starts them:
// the logo (logo_scene.h) and the title. Until the title is built, it runs the content-pack scan once per
// program run, shows a notice for each pack the installation has not been told about, saves the handled-pack
// list when it grew, and stays, asking for nothing.
#include "front/logo_scene.h"

class CTask;

// Mode 2. Would signal the mode the player chose; stays for now.
void TitleSceneMove(CTask* task);
