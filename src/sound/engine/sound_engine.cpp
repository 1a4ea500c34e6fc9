/*
 * Holds the sound module's single state record and runs its life cycle. SoundEngineSetup clears
 * the record, SoundEngineInit builds the engine, bank records, slots, groups and listeners from
 * the stored settings, SoundEngineUpdate advances them by one frame, and SoundEngineRelease takes
 * them down. Setup must come before Init, which reads the array sizes it stored. Between Init and
 * Release, banks are registered under an index chosen by the caller, and lookups search for that
 * index, not for a record's position. An array that could not be allocated is null with a count of
 * zero, so loops over it do nothing.
 */
#include "sound/engine/sound_engine.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/audio/faudio_engine.h"
#include "platform/audio/xact_data.h"
#include "sound/engine/cue_rules.h"
#include "sound/engine/sound_internal.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"

using sound_detail::Engine;
using sound_detail::State;

namespace sound_detail {

ModuleState& State() {
  static ModuleState state{};
  return state;
}

}  // namespace sound_detail

namespace {

constexpr float kDefaultHearingDistance = 3500.0f;
// One sixtieth of a second, the ducking step when the target frame rate is zero or negative.
constexpr float kDefaultFrameSeconds = 0.016666668f;
constexpr uint16_t kStreamPacketSectors = 32;

// Zeroed records from sound memory, each constructed by make.
template <typename T, typename Make>
T* AllocRecords(int count, Make make) {
  // A count below zero is taken as zero here, since cast to size_t it would become huge. The
  // INT32_MAX limit exists because SoundAlloc is given an int32_t. Callers treat null as an array
  // of length zero.
  const size_t bytes = sizeof(T) * static_cast<size_t>(count > 0 ? count : 0);
  if (count <= 0 || bytes > INT32_MAX) return nullptr;
  void* block = SoundAlloc(static_cast<int32_t>(bytes));
  if (block == nullptr) return nullptr;
  T* records = static_cast<T*>(block);
  for (int i = 0; i < count; ++i) make(&records[i]);
  return records;
}

// The bank is destroyed before its data because it was created over that memory. Resetting the
// record sets bank to null, which is what marks it free for the next registration.
void FreeSoundBankRecord(SoundBankRecord* r) {
  if (r->bank != nullptr) r->bank->Destroy();
  delete[] r->data;
  *r = SoundBankRecord{nullptr, nullptr, -1, -1};
}

// Takes the bank down first, then the stream file and the memory it may have been reading from.
// ownsFile is set only for a streamed bank whose creation succeeded.
void FreeWaveBankRecord(WaveBankRecord* r) {
  if (r->bank != nullptr) r->bank->Destroy();
  if (r->ownsFile && r->file != nullptr) r->file->Close();
  delete[] r->data;
  *r = WaveBankRecord{nullptr, nullptr, 0, nullptr, -1};
}

// The positional set-up: speaker mask of the final mix, speed of
// sound from the global variable "SpeedOfSound".
bool SetupPositional(sound_detail::ModuleState& s) {
  qv::audio::AudioEngine* engine = Engine();
  if (engine == nullptr) return false;
  qv::audio::MixFormat format;
  if (engine->GetFinalMixFormat(&format) != qv::audio::AudioResult::kOk) return false;
  const uint16_t index = engine->GetGlobalVariableIndex("SpeedOfSound");
  float speed = 0.0f;
  if (index == qv::audio::kInvalidVariableIndex ||
      engine->GetGlobalVariable(index, &speed) != qv::audio::AudioResult::kOk) {
    return false;
  }
  // Kept even when Initialize fails. The caller stores the result in positionalReady, which tells
  // whether the object may be used, and SoundEngineRelease deletes it in either case.
  s.positional = qv::audio::CreateF3dAudio().release();
  return s.positional->Initialize(format.channel_mask, speed) == qv::audio::AudioResult::kOk;
}

// The engine would not start with checked settings: in practice no audio
// device opens. The game goes on silent; a player is told once.
void NoteSilentRun() {
  static std::atomic<bool> noted{false};
  // exchange returns the previous value, so one caller alone gets past this line, even with
  // several threads or after the engine is started again.
  if (noted.exchange(true)) return;
  std::fprintf(stderr, "quorvale: the sound output could not be opened; running without sound\n");
}

}  // namespace

// Overwrites the pointers without freeing what they held, so it belongs before the first Init or
// after SoundEngineRelease. Null settings select the defaults.
void SoundEngineSetup(const SoundSettings* settings) {
  sound_detail::ModuleState& s = State();
  SetSoundMemoryPool(nullptr);
  s.settings = settings != nullptr ? *settings : kDefaultSoundSettings;
  s.engine = nullptr;
  s.soundBanks = nullptr;
  s.soundBankCount = 0;
  s.waveBanks = nullptr;
  s.waveBankCount = 0;
  s.slots = nullptr;
  s.slotCount = 0;
  s.limitGroups = nullptr;
  s.furtherGroup = nullptr;
  s.duckingGroups = nullptr;
  s.positional = nullptr;
  s.positionalReady = false;
  s.listeners = nullptr;
  s.listenerCount = 0;
  s.hearingDistance = kDefaultHearingDistance;
  s.cueName[0] = '\0';
}

// Returns the reason the engine could not start, or an empty string. A fault does not end the
// function: the records, slots and groups are still built, so the rest of the module has its
// arrays to work on. A missing output device is not reported as a fault, only noted on stderr.
std::string SoundEngineInit(BlockPool* pool, const uint8_t* global_settings, size_t size) {
  sound_detail::ModuleState& s = State();
  SetSoundMemoryPool(pool);

  s.engine = AllocRecords<SoundEngineRecord>(1, [](SoundEngineRecord* r) {
    *r = SoundEngineRecord{qv::audio::CreateFaudioEngine().release(), nullptr, 0, nullptr, 0};
  });
  std::string fault;
  // A settings file shorter than its header leaves the engine
  // uninitialised: no output, and no bank passes its checks.
  if (s.engine == nullptr || s.engine->engine == nullptr) {
    fault = "the audio engine cannot be made";
  } else if (global_settings == nullptr || size < kSoundFileHeaderBytes) {
    fault = "the file is shorter than its 16-byte header";
  } else {
    SoundEngineRecord& e = *s.engine;
    const uint32_t categories = SoundFileWord(global_settings, 1);
    // Categories are 16-bit indices; a larger count is not a count.
    if (categories <= 0xFFFF) {
      // With a count above 65535 this is skipped: categoryCount stays 0 and the volume array null,
      // and the engine is started all the same.
      e.categoryCount = static_cast<int32_t>(categories);
      e.categoryVolumes = new float[categories];
      for (uint32_t i = 0; i < categories; ++i) e.categoryVolumes[i] = 1.0f;
    }
    const size_t data_size = size - kSoundFileHeaderBytes;
    // The engine works from a copy, so the caller may drop the file after Init. The copy is freed
    // only after the engine is deleted. A file of exactly 16 bytes leaves data_size 0, and one
    // byte is still allocated.
    e.settingsCopy = new uint8_t[data_size > 0 ? data_size : 1];
    std::memcpy(e.settingsCopy, global_settings + kSoundFileHeaderBytes, data_size);
    const qv::audio::AudioResult started = e.engine->Initialize(e.settingsCopy, data_size);
    if (started == qv::audio::AudioResult::kOk) {
      qv::audio::MixFormat format;
      if (e.engine->GetFinalMixFormat(&format) == qv::audio::AudioResult::kOk) {
        e.outputChannels = format.channels;
      }
    } else if (started == qv::audio::AudioResult::kInvalidData) {
      qv::audio::GlobalSettingsLayout layout;
      const char* why = nullptr;
      // Initialize says only that the data is invalid, so the check is run here to get the reason
      // for the message.
      qv::audio::CheckGlobalSettings(e.settingsCopy, data_size, &layout, &why);
      fault =
          std::string("the sound engine refuses the settings (") + (why != nullptr ? why : "damaged") + ")";
    } else if (started == qv::audio::AudioResult::kFailed) {
      // No output device: the one note says so; the settings are not at fault.
      NoteSilentRun();
    } else {
      fault = "the audio device did not start";
    }
  }

  // One setting sizes both bank arrays, because each registration needs a free sound bank record
  // and a free wave bank record.
  const int banks = s.settings.words[kSettingsBanks];
  s.soundBanks = AllocRecords<SoundBankRecord>(banks, [](SoundBankRecord* r) {
    *r = SoundBankRecord{nullptr, nullptr, -1, -1};
  });
  s.soundBankCount = s.soundBanks != nullptr ? banks : 0;
  s.waveBanks = AllocRecords<WaveBankRecord>(banks, [](WaveBankRecord* r) {
    *r = WaveBankRecord{nullptr, nullptr, 0, nullptr, -1};
  });
  s.waveBankCount = s.waveBanks != nullptr ? banks : 0;
  const int slots = s.settings.words[kSettingsSlots];
  s.slots = AllocRecords<SoundSlot>(slots, [](SoundSlot* slot) { slot->Construct(); });
  s.slotCount = s.slots != nullptr ? slots : 0;

  // Raw storage with placement new lets each group be constructed with its own maximum.
  // SoundEngineRelease must therefore call the destructors by hand and free with operator
  // delete[], not with a plain delete[]. The ducking groups below follow the same pattern.
  s.limitGroups = static_cast<CueLimitGroup*>(
      ::operator new[](sizeof(CueLimitGroup) * sound_detail::kLimitGroupCount, std::nothrow));
  if (s.limitGroups != nullptr) {
    for (int i = 0; i < sound_detail::kLimitGroupCount; ++i) {
      new (&s.limitGroups[i]) CueLimitGroup(sound_detail::kLimitGroupMaxima[i]);
    }
  }
  s.furtherGroup = new (std::nothrow) CueLimitGroup(sound_detail::kFurtherGroupMaximum);
  s.duckingGroups =
      static_cast<DuckingGroup*>(::operator new[](sizeof(DuckingGroup) * kDuckingGroupCount, std::nothrow));
  if (s.duckingGroups != nullptr) {
    for (int i = 0; i < kDuckingGroupCount; ++i) {
      new (&s.duckingGroups[i]) DuckingGroup(kDuckingPresets[i]);
    }
  }

  const int listeners = s.settings.words[kSettingsListeners];
  // With no listeners configured, positional audio is never set up. The listeners are allocated
  // even if the set-up fails, so a positive listenerCount does not imply positionalReady;
  // SoundEngineUpdate tests both.
  if (listeners > 0) {
    s.positionalReady = SetupPositional(s);
    s.listeners = new (std::nothrow) qv::audio::Listener[static_cast<size_t>(listeners)];
    s.listenerCount = s.listeners != nullptr ? listeners : 0;
  }
  return fault;
}

// Works from users to providers: cues go before the banks they play from, and the engine goes last
// because the banks and cues came from it. Each pointer is cleared once freed, so a second call
// does nothing.
void SoundEngineRelease() {
  sound_detail::ModuleState& s = State();
  if (s.duckingGroups != nullptr) {
    for (int i = 0; i < kDuckingGroupCount; ++i) s.duckingGroups[i].~DuckingGroup();
    ::operator delete[](s.duckingGroups);
    s.duckingGroups = nullptr;
  }
  delete s.furtherGroup;
  s.furtherGroup = nullptr;
  if (s.limitGroups != nullptr) {
    for (int i = 0; i < sound_detail::kLimitGroupCount; ++i) s.limitGroups[i].~CueLimitGroup();
    ::operator delete[](s.limitGroups);
    s.limitGroups = nullptr;
  }
  delete[] s.listeners;
  s.listeners = nullptr;
  s.listenerCount = 0;
  delete s.positional;
  s.positional = nullptr;
  s.positionalReady = false;
  if (s.slots != nullptr) {
    for (int i = 0; i < s.slotCount; ++i) {
      if (s.slots[i].cue != nullptr) s.slots[i].cue->Destroy();
    }
    // The slots' memory came from SoundAlloc, so it goes back through SoundFree, and no slot
    // destructor runs.
    SoundFree(s.slots);
    s.slots = nullptr;
    s.slotCount = 0;
  }
  if (s.waveBanks != nullptr) {
    for (int i = 0; i < s.waveBankCount; ++i) FreeWaveBankRecord(&s.waveBanks[i]);
    SoundFree(s.waveBanks);
    s.waveBanks = nullptr;
    s.waveBankCount = 0;
  }
  if (s.soundBanks != nullptr) {
    for (int i = 0; i < s.soundBankCount; ++i) FreeSoundBankRecord(&s.soundBanks[i]);
    SoundFree(s.soundBanks);
    s.soundBanks = nullptr;
    s.soundBankCount = 0;
  }
  if (s.engine != nullptr) {
    if (s.engine->engine != nullptr) {
      // Shut down before deletion, and before the settings copy it was started with is freed.
      s.engine->engine->ShutDown();
      delete s.engine->engine;
    }
    delete[] s.engine->settingsCopy;
    delete[] s.engine->categoryVolumes;
    SoundFree(s.engine);
    s.engine = nullptr;
  }
}

void SoundEngineShutdown() { SoundEngineRelease(); }

// Finds the record of a bank by the caller's index. Both fields are tested because a bank whose
// creation failed leaves its index behind in a record with a null bank. If two records carry the
// same index, the first is returned.
int FindBankSlot(int bank_index) {
  const sound_detail::ModuleState& s = State();
  for (int i = 0; i < s.soundBankCount; ++i) {
    if (s.soundBanks[i].bank != nullptr && s.soundBanks[i].bankIndex == bank_index) return i;
  }
  return -1;
}

int FindFreeSoundBankRecord() {
  const sound_detail::ModuleState& s = State();
  for (int i = 0; i < s.soundBankCount; ++i) {
    if (s.soundBanks[i].bank == nullptr) return i;
  }
  return -1;
}

int FindFreeWaveBankRecord() {
  const sound_detail::ModuleState& s = State();
  for (int i = 0; i < s.waveBankCount; ++i) {
    if (s.waveBanks[i].bank == nullptr) return i;
  }
  return -1;
}

int FindWaveBankSlot(int bank_index) {
  const sound_detail::ModuleState& s = State();
  for (int i = 0; i < s.waveBankCount; ++i) {
    if (s.waveBanks[i].bank != nullptr && s.waveBanks[i].bankIndex == bank_index) return i;
  }
  return -1;
}

// Returns -1 when the bank is refused and 1 once the checks have passed, even if a creation step
// then fails. A caller that needs to know whether the bank can be used can ask FindBankSlot.
int SoundEngineRegisterBank(int bank_index, const uint8_t* bank_file, size_t size, const char* wave_file_path,
                            uint32_t name_key) {
  sound_detail::ModuleState& s = State();
  qv::audio::AudioEngine* engine = Engine();
  const int sound_record = FindFreeSoundBankRecord();
  const int wave_record = FindFreeWaveBankRecord();
  if (sound_record < 0 || wave_record < 0 || engine == nullptr) return -1;

  // Every part is checked before any is created, so a refused bank
  // changes nothing.
  BankFileHeader header;
  if (!ReadBankFileHeader(bank_file, size, &header)) return -1;
  const uint8_t* sound_data = bank_file + header.soundBankOffset;
  const uint8_t* wave_data = bank_file + header.waveBankOffset;
  if (engine->CheckSoundBank(sound_data, header.soundBankSize) != qv::audio::AudioResult::kOk) {
    return -1;
  }
  // Stays null for an in-memory wave bank, and also when a streamed bank has no path or its file
  // does not open. That last case is not a refusal: the sound bank is registered without waves.
  // Until a wave record takes the file over, this function must close it on failure.
  qv::audio::StreamFile* stream_file = nullptr;
  if (header.waveBankSize != 0) {
    if (engine->CheckInMemoryWaveBank(wave_data, header.waveBankSize) != qv::audio::AudioResult::kOk) {
      return -1;
    }
  } else if (wave_file_path != nullptr &&
             engine->OpenStreamFile(wave_file_path, &stream_file) == qv::audio::AudioResult::kOk) {
    if (engine->CheckStreamingWaveBank(stream_file) != qv::audio::AudioResult::kOk) {
      stream_file->Close();
      return -1;
    }
  }

  SoundBankRecord& sb = s.soundBanks[sound_record];
  // Copied so that the caller may free the bank file. The copy has to live as long as the bank
  // made from it.
  sb.data = new uint8_t[header.soundBankSize];
  std::memcpy(sb.data, sound_data, header.soundBankSize);
  if (engine->CreateSoundBank(sb.data, header.soundBankSize, &sb.bank) != qv::audio::AudioResult::kOk) {
    // The record stays free: the bank index is not found and its cues
    // fail to play.
    delete[] sb.data;
    sb.data = nullptr;
    sb.bank = nullptr;
  }
  sb.bankIndex = bank_index;
  // A bank outside the known list gets -1, for which GetCueRule returns an empty rule.
  sb.ruleRow = FindKnownBankRow(name_key);

  WaveBankRecord& wb = s.waveBanks[wave_record];
  if (header.waveBankSize != 0) {
    wb.data = new uint8_t[header.waveBankSize];
    std::memcpy(wb.data, wave_data, header.waveBankSize);
    if (engine->CreateInMemoryWaveBank(wb.data, header.waveBankSize, &wb.bank) !=
        qv::audio::AudioResult::kOk) {
      delete[] wb.data;
      wb.data = nullptr;
      wb.bank = nullptr;
    }
  } else if (stream_file != nullptr) {
    if (engine->CreateStreamingWaveBank(stream_file, 0, kStreamPacketSectors, &wb.bank) ==
        qv::audio::AudioResult::kOk) {
      // From here the record owns the file, and FreeWaveBankRecord closes it.
      wb.file = stream_file;
      wb.ownsFile = 1;
    } else {
      wb.bank = nullptr;
      stream_file->Close();
    }
  }
  wb.bankIndex = bank_index;
  return 1;
}

// The order matters: cues are stopped while their bank still exists, then the banks are freed, and
// then slots still holding one of its cue ids are cleared. An index that is not registered also
// returns 1.
int SoundEngineUnregisterBank(int bank_index) {
  sound_detail::ModuleState& s = State();
  StopCuesOfBank(bank_index);
  if (const int i = FindBankSlot(bank_index); i >= 0) FreeSoundBankRecord(&s.soundBanks[i]);
  if (const int i = FindWaveBankSlot(bank_index); i >= 0) FreeWaveBankRecord(&s.waveBanks[i]);
  for (int i = 0; i < s.slotCount; ++i) {
    SoundSlot& slot = s.slots[i];
    // Only the low 12 bits of the bank index are compared, so index 0x1005 matches ids whose bank
    // part is 5.
    if (slot.cueId == kNoCue || CueIdBank(slot.cueId) != (bank_index & 0xFFF)) continue;
    // The cue went with its sound bank; its callback must not keep a
    // number the next cue in this slot will answer to.
    if (slot.callback != nullptr) slot.callback->ReleaseHandle();
    // Cleared without Destroy, and before Reset, so that Reset finds no pointer to a cue that is
    // already gone.
    slot.cue = nullptr;
    slot.Reset();
  }
  return 1;
}

CueId MakeCueId(const char* cue_name, int bank_index) {
  sound_detail::ModuleState& s = State();
  const int record = FindBankSlot(bank_index);
  if (record < 0) return kNoCue;
  if (cue_name != nullptr) {
    // Stores the last name asked for, cut to fit; strncpy adds no terminator to a name that fills
    // the space, hence the next line. The lookup below uses the full name. The buffer is the one
    // SoundGetCueName returns, so text obtained from there changes here.
    std::strncpy(s.cueName, cue_name, sizeof s.cueName - 1);
    s.cueName[sizeof s.cueName - 1] = '\0';
  }
  const uint16_t index = s.soundBanks[record].bank->GetCueIndex(cue_name);
  if (index == qv::audio::kInvalidCueIndex) return kNoCue;
  return MakeBankCueId(bank_index, index);
}

// The result points into a shared buffer that the next call of this function or of MakeCueId
// overwrites, so copy it to keep it.
const char* SoundGetCueName(int bank_index, int cue_index) {
  sound_detail::ModuleState& s = State();
  const int record = FindBankSlot(bank_index);
  // The upper bound protects the cast below: 65536 would become cue 0 and return the wrong name.
  if (record < 0 || cue_index < 0 || cue_index > 0xFFFF) return nullptr;
  qv::audio::CueProperties props;
  if (s.soundBanks[record].bank->GetCueProperties(static_cast<uint16_t>(cue_index), &props) !=
      qv::audio::AudioResult::kOk) {
    return nullptr;
  }
  const size_t length = strnlen(props.name, sizeof s.cueName - 1);
  std::memcpy(s.cueName, props.name, length);
  s.cueName[length] = '\0';
  return s.cueName;
}

void SoundEngineSetCategoryVolume(SoundEngineRecord* engine, int category, float volume) {
  if (engine == nullptr) return;
  // The range check guards only the stored array. The engine is given the volume in any case, so
  // it still arrives when no array was made.
  if (engine->categoryVolumes != nullptr && category >= 0 && category < engine->categoryCount) {
    engine->categoryVolumes[category] = volume;
  }
  if (engine->engine != nullptr) {
    engine->engine->SetVolume(static_cast<uint16_t>(category), volume);
  }
}

// Returns 1 when an engine record exists, which does not mean that the engine took the volume.
int SoundSetCategoryVolume(int category, float volume) {
  if (State().engine == nullptr) return 0;
  SoundEngineSetCategoryVolume(State().engine, category, volume);
  return 1;
}

void SoundEngineUpdate() {
  sound_detail::ModuleState& s = State();
  // Without slots the whole update is skipped, including DoWork.
  if (s.slots == nullptr) return;
  for (int i = 0; i < s.slotCount; ++i) {
    s.slots[i].Update();
    // Only the first listener is used, however many are configured. positionalReady also
    // guarantees that positional is not null.
    if (s.positionalReady && s.listenerCount > 0) s.slots[i].Apply3D(s.positional, s.listeners[0]);
  }
  if (s.furtherGroup != nullptr) s.furtherGroup->Purge();
  if (s.limitGroups != nullptr) {
    for (int i = 0; i < sound_detail::kLimitGroupCount; ++i) s.limitGroups[i].Purge();
  }
  const int rate = GetTargetFrameRate();
  // The step is the target frame's length, not measured time: at 30 frames a second it is about
  // 0.033. Ducking therefore moves by a fixed amount per update and takes longer when frames run
  // late.
  const float seconds = rate > 0 ? 1.0f / static_cast<float>(rate) : kDefaultFrameSeconds;
  if (s.duckingGroups != nullptr) {
    for (int i = 0; i < kDuckingGroupCount; ++i) s.duckingGroups[i].Update(seconds);
    sound_detail::ApplyDucking(s.duckingGroups, kDuckingGroupCount);
  }
  // Last, so the engine works with what the slots and ducking have just set.
  SoundEngineDoWork();
}

// Can be called alone to keep the engine running without advancing slots or ducking; does nothing
// when there is no engine.
void SoundEngineDoWork() {
  if (qv::audio::AudioEngine* engine = Engine()) engine->DoWork();
}

float GetHearingDistance() { return State().hearingDistance; }

const SoundEngineRecord* GetSoundEngineRecord() { return State().engine; }

// Takes a record position, not a bank index. The record may be a free one, so check its bank; the
// pointer is good until SoundEngineRelease.
const SoundBankRecord* GetSoundBankRecord(int i) {
  const sound_detail::ModuleState& s = State();
  return i >= 0 && i < s.soundBankCount ? &s.soundBanks[i] : nullptr;
}

const WaveBankRecord* GetWaveBankRecord(int i) {
  const sound_detail::ModuleState& s = State();
  return i >= 0 && i < s.waveBankCount ? &s.waveBanks[i] : nullptr;
}

int GetListenerCount() { return State().listenerCount; }

bool IsPositionalAudioReady() { return State().positionalReady; }
