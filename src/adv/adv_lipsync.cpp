/*
 * Both ways of emptying the table set its entry count to zero.
 */
#include "adv/adv_lipsync.h"

void CLipSyncTable::Clear() { count_ = 0; }

void CLipSyncTable::Release() { count_ = 0; }
