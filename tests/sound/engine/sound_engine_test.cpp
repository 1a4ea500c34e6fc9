// The sound engine's banks: registration by bank index with its limits and
// checks, cue ids and names, release, the positional set-up, category
// volumes, and what unregistering does to the slots.
#include "sound/engine/sound_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "sound/engine/cue_rules.h"
#include "sound/positional_sound.h"
#include "sound/sound_fixture.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"

namespace {

using qv::test::SoundEngineRig;
using qv::test::SoundTest;

// Which records hold a bank, and under which index.
std::vector<std::pair<const void*, int>> BankRecords() {
  std::vector<std::pair<const void*, int>> out;
  // The getters answer null past the last record, which ends each loop. Sound bank records come
  // first, then wave bank records.
  for (int i = 0; const SoundBankRecord* r = GetSoundBankRecord(i); ++i) {
    out.emplace_back(r->bank, r->bankIndex);
  }
  for (int i = 0; const WaveBankRecord* r = GetWaveBankRecord(i); ++i) {
    out.emplace_back(r->bank, r->bankIndex);
  }
  return out;
}

// A record is free when its bank pointer is null; the index it holds does not count.
bool AllRecordsFree() {
  for (const auto& [bank, index] : BankRecords()) {
    if (bank != nullptr) return false;
  }
  return true;
}

// Sixteen banks fill the records. Index 16 is then refused for want of a free record, not because
// of its value: once bank 7 is gone, the same call succeeds.
TEST_F(SoundTest, SeventeenthBankIsRefusedAndNothingChanges) {
  for (int i = 0; i < 16; ++i) ASSERT_EQ(SoundEngineRig::RegisterTone(i, "bank" + std::to_string(i)), 1);
  const auto before = BankRecords();
  EXPECT_EQ(SoundEngineRig::RegisterTone(16, "bank16"), -1);
  // Comparing pointers and indices of both kinds of record shows that the refusal left no
  // half-registered bank behind.
  EXPECT_EQ(BankRecords(), before);
  EXPECT_EQ(FindBankSlot(16), -1);
  EXPECT_EQ(FindFreeSoundBankRecord(), -1);
  ASSERT_EQ(SoundEngineUnregisterBank(7), 1);
  EXPECT_EQ(SoundEngineRig::RegisterTone(16, "bank16"), 1) << "a record came free";
}

TEST_F(SoundTest, BankWithoutWaveBankRegistersButItsCuesDoNotStart) {
  const auto file = qv::test::ToneBankFile({}, true);
  ASSERT_EQ(SoundEngineRegisterBank(3, file.data(), file.size(), nullptr, HashName("VOICE")), 1);
  EXPECT_GE(FindBankSlot(3), 0);
  EXPECT_EQ(FindWaveBankSlot(3), -1);
  // The engine makes no cue: no slot is taken and the callback holds no
  // slot number another cue could answer to later.
  CGameSoundCallback callback;
  // Any number other than -1 would do: the failed play must overwrite it.
  callback.handle = 7;
  EXPECT_EQ(SoundPlayCue(MakeCueId("cue000", 3), kSoundVoice, 1, &callback, 1.0f, 0), -1);
  EXPECT_EQ(callback.handle, -1);
  for (int i = 0; i < GetSoundSlotCount(); ++i) EXPECT_TRUE(IsSlotFree(i));
}

TEST_F(SoundTest, StreamedWaveBankIsOpenedFromItsFile) {
  qv::test::TempFolder folder;
  const std::string waves = folder / "tone.xwb";
  ASSERT_TRUE(qv::test::WriteBytes(waves, qv::test::ToneWaveBankFile()));
  auto broken = qv::test::ToneWaveBankFile();
  broken.resize(100);
  const std::string cut = folder / "cut.xwb";
  ASSERT_TRUE(qv::test::WriteBytes(cut, broken));
  const auto file = qv::test::ToneBankFile({}, true);

  // A wave file that exists but is broken, here cut to 100 bytes, fails the whole registration and
  // gives back the sound bank's record as well. A file that is not there is let pass, and the bank
  // registers without waves.
  EXPECT_EQ(SoundEngineRegisterBank(1, file.data(), file.size(), cut.c_str(), 0), -1);
  EXPECT_TRUE(AllRecordsFree());
  ASSERT_EQ(SoundEngineRegisterBank(1, file.data(), file.size(), (folder / "none.xwb").c_str(), 0), 1);
  EXPECT_EQ(FindWaveBankSlot(1), -1) << "a missing file leaves the bank without waves";
  SoundEngineUnregisterBank(1);

  ASSERT_EQ(SoundEngineRegisterBank(1, file.data(), file.size(), waves.c_str(), 0), 1);
  const WaveBankRecord* record = GetWaveBankRecord(FindWaveBankSlot(1));
  ASSERT_NE(record, nullptr);
  // The waves stay in the file: the record owns the opened file and holds no copy of the data in
  // memory.
  EXPECT_EQ(record->ownsFile, 1);
  EXPECT_EQ(record->data, nullptr);
  const int slot = SoundPlayCue(MakeCueId("cue000", 1), kSoundMusic, 1, nullptr, 1.0f, 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(SoundEngineRig::SlotState(slot), kSlotPlaying);
  // The cue is still playing from the file at this point, so unregistering has to empty its slot
  // as well as free the records.
  EXPECT_EQ(SoundEngineUnregisterBank(1), 1);
  EXPECT_TRUE(AllRecordsFree());
  EXPECT_TRUE(IsSlotFree(slot));
}

TEST_F(SoundTest, CraftedBankFilesAreCheckedBeforeTheEngineSeesThem) {
  for (const auto& crafted : qv::test::CraftedSoundFiles()) {
    if (crafted.kind != qv::test::CraftedSoundFile::kBank) continue;
    const int result =
        SoundEngineRegisterBank(2, crafted.bytes.data(), crafted.bytes.size(), nullptr, HashName("BGM"));
    EXPECT_EQ(result, crafted.accepted ? 1 : -1) << crafted.name;
    // An accepted bank is taken out at once, so the next file can use index 2 again and the check
    // below holds for good and bad files alike.
    if (result == 1) {
      SoundEngineUnregisterBank(2);
    }
    EXPECT_TRUE(AllRecordsFree()) << crafted.name;
  }
}

TEST(SoundEngineSettings, CraftedSettingsFilesStartTheEngineOnlyWhenSound) {
  qv::test::ScopedAudioDriver driver("dummy");
  SoundEngineRig rig;
  for (const auto& crafted : qv::test::CraftedSoundFiles()) {
    if (crafted.kind != qv::test::CraftedSoundFile::kGlobalSettings) continue;
    // Each file starts the engine anew on the same rig. Refused settings still leave an engine
    // record, so the channel count, not the pointer, tells whether the engine really started.
    rig.Start(nullptr, crafted.bytes);
    ASSERT_NE(GetSoundEngineRecord(), nullptr);
    EXPECT_EQ(GetSoundEngineRecord()->outputChannels > 0, crafted.accepted) << crafted.name;
    if (!crafted.accepted) {
      // No settings, nothing to check a bank against.
      EXPECT_EQ(SoundEngineRig::RegisterTone(0, "BGM"), -1) << crafted.name;
    }
  }
  // A start with the usual settings after all the refused ones must work, so a failed start may
  // leave nothing behind that blocks the next.
  rig.Start();
  EXPECT_EQ(GetSoundEngineRecord()->categoryCount, 4);
  EXPECT_EQ(SoundEngineRig::RegisterTone(0, "BGM"), 1);
}

TEST(SoundEngineReleaseTest, IsHarmlessTwiceAndBeforeInit) {
  qv::test::ScopedAudioDriver driver("dummy");
  // Only the setup has been done here, so the first release finds an engine that was never
  // started.
  SoundEngineSetup(nullptr);
  SoundEngineRelease();
  SoundEngineRig rig;
  rig.Start();
  ASSERT_EQ(SoundEngineRig::RegisterTone(0, "BGM"), 1);
  // A cue is left playing so that the release below has banks and a busy slot to clear, not just
  // an idle engine.
  ASSERT_GE(SoundPlayCue(SoundEngineRig::Cue(0, 0), kSoundMusic, 1, nullptr, 1.0f, 0), 0);
  SoundEngineRelease();
  SoundEngineRelease();
  EXPECT_EQ(GetSoundEngineRecord(), nullptr);
  // Everything answers its neutral value with nothing there.
  EXPECT_EQ(SoundPlayCue(SoundEngineRig::Cue(0, 0), kSoundMusic, 1, nullptr, 1.0f, 0), -1);
  EXPECT_EQ(MakeCueId("cue000", 0), -1);
  EXPECT_EQ(SoundGetCueName(0, 0), nullptr);
  EXPECT_EQ(StopAllCues(), 0);
  EXPECT_EQ(SoundSetCategoryVolume(1, 0.5f), 0);
  EXPECT_EQ(SoundEngineRig::RegisterTone(0, "BGM"), -1);
  // Nothing is expected of this call except that it returns with no engine there.
  SoundEngineUpdate();
}

TEST(SoundEnginePositional, ListenerCountZeroMeansNoPositionalSound) {
  qv::test::ScopedAudioDriver driver("dummy");
  SoundEngineRig rig;
  rig.Start();
  EXPECT_EQ(GetListenerCount(), 1);
  EXPECT_TRUE(IsPositionalAudioReady());
  EXPECT_FLOAT_EQ(GetHearingDistance(), 3500.0f);
  SoundSettings settings = kDefaultSoundSettings;
  // Only the listener count differs from the default settings, so the changes seen below come from
  // it alone.
  settings.words[kSettingsListeners] = 0;
  rig.Start(&settings);
  EXPECT_EQ(GetListenerCount(), 0);
  EXPECT_FALSE(IsPositionalAudioReady());
  ASSERT_EQ(SoundEngineRig::RegisterTone(0, "BGM"), 1);
  // Ordinary cues must still play without listeners.
  ASSERT_GE(SoundPlayCue(SoundEngineRig::Cue(0, 0), kSoundMusic, 1, nullptr, 1.0f, 0), 0);
  // A cue placed to the left plays as authored: the engine's updates leave
  // its output matrix as the cue set it.
  const float left[3] = {-1000, 0, 0};
  const int slot =
      PlayCue3D(SoundEngineRig::Cue(0, 0), left, nullptr, nullptr, kSoundPositional, -1, nullptr, 1.0f, 0);
  ASSERT_GE(slot, 0);
  const SoundSlot* s = GetSoundSlot(slot);
  // A copy is needed, because s points at the live slot and the updates would change both sides of
  // the comparison.
  const std::vector<float> before(std::begin(s->matrixCoefficients), std::end(s->matrixCoefficients));
  SoundEngineRig::Update(3);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(s->matrixCoefficients)));
}

TEST_F(SoundTest, CueIdsAndNames) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(3, "ACTSE", 8), 1);
  // The bank index goes into the upper 16 bits and the cue's place in the bank into the lower: 3 *
  // 65536 + 5 = 0x00030005.
  EXPECT_EQ(MakeCueId("cue005", 3), 0x00030005);
  EXPECT_EQ(MakeCueId("cue005", 4), -1) << "no bank under index 4";
  EXPECT_EQ(MakeCueId("missing", 3), -1);
  EXPECT_EQ(SoundGetCueName(4, 0), nullptr);
  const char* first = SoundGetCueName(3, 5);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "cue005");
  // The name is returned in one shared buffer, so first now reads "cue001". A caller that needs a
  // name for longer must copy it before asking for the next.
  EXPECT_EQ(SoundGetCueName(3, 1), first) << "one buffer, overwritten";
  EXPECT_STREQ(first, "cue001");
  // The bank was made with 8 cues, so 7 is the last valid number.
  EXPECT_EQ(SoundGetCueName(3, 8), nullptr) << "past the bank's cues";
  EXPECT_EQ(SoundGetCueName(3, -1), nullptr);
}

// Names are matched whole and with their case: "bgm" finds no row although "BGM" is row 0. A bank
// with an unknown name still registers and only has -1 for its row.
TEST_F(SoundTest, BankNamesPickTheirRuleRows) {
  const struct {
    const char* name;
    int row;
  } cases[] = {{"BGM", 0},        {"n00", 1},          {"n09en", 20}, {"ACTSE", 21}, {"ACTSEen", 22},
               {"SYS_VOICE", 23}, {"SYS_VOICEen", 24}, {"bgm", -1},   {"OTHER", -1}};
  for (const auto& c : cases) {
    ASSERT_EQ(SoundEngineRig::RegisterTone(5, c.name), 1) << c.name;
    EXPECT_EQ(GetSoundBankRecord(FindBankSlot(5))->ruleRow, c.row) << c.name;
    // Row -1 must not be used as an index into the rules.
    if (c.row >= 0) {
      EXPECT_STREQ(KnownBankRules()[c.row].name, c.name);
    }
    SoundEngineUnregisterBank(5);
  }
}

TEST_F(SoundTest, CategoryVolumesAreKeptForTheCategoriesThereAre) {
  const SoundEngineRecord* record = GetSoundEngineRecord();
  ASSERT_EQ(record->categoryCount, 4);
  EXPECT_EQ(SoundSetCategoryVolume(2, 0.5f), 1);
  EXPECT_FLOAT_EQ(record->categoryVolumes[2], 0.5f);
  // Categories 4 and -1 lie just outside the four there are. The call still answers 1, so its
  // result does not tell whether a volume was stored; the loop below shows that none was.
  EXPECT_EQ(SoundSetCategoryVolume(4, 0.25f), 1);
  EXPECT_EQ(SoundSetCategoryVolume(-1, 0.25f), 1);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(record->categoryVolumes[i], i == 2 ? 0.5f : 1.0f);
}

// Two banks each play a cue, so that clearing the first can be seen to leave the second's slot and
// callback as they were.
TEST_F(SoundTest, UnregisteringEmptiesTheBanksSlotsAndReleasesTheirHandles) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(1, "first"), 1);
  ASSERT_EQ(SoundEngineRig::RegisterTone(2, "second"), 1);
  CGameSoundCallback first, second;
  const int a = SoundPlayCue(SoundEngineRig::Cue(1, 0), kSoundEffect, -1, &first, 1.0f, 0);
  const int b = SoundPlayCue(SoundEngineRig::Cue(2, 0), kSoundEffect, -1, &second, 1.0f, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(SoundEngineUnregisterBank(1), 1);
  // The callback is told that its cue is gone. Otherwise it would keep a slot number that a later
  // cue could be given.
  EXPECT_EQ(first.handle, -1);
  EXPECT_TRUE(IsSlotFree(a));
  EXPECT_EQ(GetSlotCueId(a), kNoCue);
  EXPECT_EQ(FindBankSlot(1), -1);
  EXPECT_EQ(FindWaveBankSlot(1), -1);
  EXPECT_EQ(second.handle, b);
  // The second cue must also live through the engine's next updates, not just the unregistering
  // itself.
  SoundEngineRig::Update(2);
  EXPECT_TRUE(IsSlotActive(b));
  // The first callback now holds -1, so stopping through it must find no cue, and above all not
  // the one still playing in slot b.
  EXPECT_EQ(StopCueOfCallback(&first, 0), 0) << "the old number stops nothing";
  EXPECT_TRUE(IsSlotActive(b));
}

}  // namespace
