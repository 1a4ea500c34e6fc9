#include "adv/adv_script.h"

void CScript::Reset() { count_ = 0; }

void CScript::Clear() {
  CMemory::MemFree(&text_);
  CMemory::MemFree(&cells_);
  count_ = 0;
}
