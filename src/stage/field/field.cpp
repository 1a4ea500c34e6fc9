#include "stage/field/field.h"

CField::CField() : touch_chunks_{-1, -1, -1} {
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  SetWorldMatrix(identity);
  SetKind(3);
}

void CField::SetTouchChunkIndex(int kind, int index) {
  if (kind >= 0 && kind < 3) touch_chunks_[kind] = index;
}

int CField::GetTouchChunkIndex(int kind) const { return kind >= 0 && kind < 3 ? touch_chunks_[kind] : -1; }
