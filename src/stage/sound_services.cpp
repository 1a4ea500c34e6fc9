// The player manager's answers to the voices. No player manager runs yet:
// the party of the game state stands for its player slots.
#include "sound/game_services.h"
#include "sound/stage_services.h"

namespace {
int FormOfMember(int i) { return GetPartyMemberId(i) + (IsPartyMemberSecondForm(i) ? 10 : 0); }
}  // namespace

int PlayerManagerGetFormIdOfSlot(bool flag) { return FormOfMember(0); }

int PlayerManagerGetPartnerFormId(bool flag) {
  return FormOfMember(GetPartySize() >= 2 ? 1 : 0);
}
