/*
 * Passes a contact to the target's ReceiveAttack while hits remain.
 */
#include "cast/attack.h"

void CAtkObj::OnHit(CCast* target) {
  if (remaining_hits_ == 0 || target == nullptr) return;
  if (!target->ReceiveAttack(this)) return;
}
