/*
 * Init() raises and Release() lowers the flag that IsReady() reports.
 */
#include "adv/adv_picture.h"

void AdvPicture::Init() { ready_ = true; }

void AdvPicture::Release() { ready_ = false; }
