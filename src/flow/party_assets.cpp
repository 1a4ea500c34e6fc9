/*
 * Queues what the party needs before it appears: for each member the voice bank, then the
 * character files of the normal form and of the second form, both from one build.
 */
#include "flow/party_assets.h"

#include <cstdint>
#include <cstring>

#include "chara/data/chara_resources.h"
#include "chara/data/chara_tables.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"

namespace {

void LoadForm(CharaResourceStore* store, const uint8_t* build, uint32_t id_name) {
  // A name of 0 means there is no such form, so a member without a second form loads only the
  // first.
  if (store == nullptr || id_name == 0) return;
  // A member's build starts with its normal form's loadout, whose files
  // both forms take.
  CharacterBuild normal;
  std::memcpy(&normal, build, sizeof normal);
  CharaResourceRequest request{};
  request.charaId = id_name;
  request.kind = 1;
  MakeCharaResourceRequest(normal, &request);
  store->LoadRequest(request);
}

}  // namespace

void LoadPartyAssets(CTask* task) {
  // Any size other than 2 counts as one member.
  const int members = GetPartySize() == 2 ? 2 : 1;
  CharaResourceStore* store = GetCharaResourceStore();
  for (int slot = 0; slot < members; ++slot) {
    const uint32_t name = GetPartyMemberName(slot);
    if (name == 0) continue;
    LoadResidentSoundBank(task, MapVoiceGroup(name));
    uint8_t build[kPartyBuildBytes];
    CopyPartyMemberBuild(slot, build);
    LoadForm(store, build, name);
    LoadForm(store, build, GetPartyMemberSecondFormName(slot));
  }
}
