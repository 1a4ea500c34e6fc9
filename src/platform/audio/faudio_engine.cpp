/*
 * Implements the project's audio interfaces on FAudio's FACT and F3DAudio, with wrapper objects
 * around FACT's engine, banks and cues. Data handed in is checked by the readers of xact_data.h
 * first, and the layouts they return are kept in the wrappers, because later index, wave and
 * channel checks use them instead of asking FACT. A caller initialises the engine, creates wave
 * and sound banks, then starts cues; the engine lists its banks and each sound bank lists its
 * cues, so ending one object can end those that depend on it. The positional calculator stands
 * apart.
 */
#include "platform/audio/faudio_engine.h"

#include <F3DAudio.h>
#include <FACT.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/xact_data.h"
#include "platform/core/file_system.h"

namespace qv::audio {

namespace {

// FACT allocates through these, so what it hands out can be freed here.
void* FaudioMalloc(size_t size) { return std::malloc(size); }
void FaudioFree(void* p) { std::free(p); }
void* FaudioRealloc(void* p, size_t size) { return std::realloc(p, size); }

// The one state a caller sees, when FACT reports several at once.
uint32_t SingleState(uint32_t state) {
  // The first match wins, so the order of this list is the rule: a cue reported as playing and
  // paused comes back as paused, and stopped beats everything else.
  for (uint32_t bit :
       {kCueStopped, kCueStopping, kCuePaused, kCuePlaying, kCuePrepared, kCuePreparing, kCueCreated}) {
    if (state & bit) return bit;
  }
  return 0;
}

// Above this a cue's matrix overflows FACT's per-cue copy of it.
constexpr uint32_t kMaxCueSourceChannels = 2;
constexpr uint32_t kMaxCueDestinationChannels = 8;
// A stream file's headers and entry table are read whole to be checked.
constexpr uint64_t kMaxStreamHeadBytes = 16u << 20;

class FaudioEngine;
class FaudioSoundBank;

// Wraps one FACT cue. The FACT cue can end before its wrapper does, when a wave bank it needs is
// destroyed; from then on cue_ is null, calls that change the cue fail and the wrapper waits for
// Destroy or for its sound bank to go.
class FaudioCue final : public Cue {
 public:
  FaudioCue(FaudioSoundBank* bank, FACTCue* cue, uint16_t index) : bank_(bank), cue_(cue), index_(index) {}

  AudioResult Play() override {
    return cue_ != nullptr && FACTCue_Play(cue_) == 0 ? AudioResult::kOk : AudioResult::kFailed;
  }
  AudioResult Stop(uint32_t flags) override {
    return cue_ != nullptr && FACTCue_Stop(cue_, flags) == 0 ? AudioResult::kOk : AudioResult::kFailed;
  }
  AudioResult Pause(bool paused) override {
    return cue_ != nullptr && FACTCue_Pause(cue_, paused ? 1 : 0) == 0 ? AudioResult::kOk
                                                                       : AudioResult::kFailed;
  }
  uint32_t GetState() override {
    // An ended cue has no FACT object to ask, and a caller polling for the end must still see it
    // stop.
    if (cue_ == nullptr) return kCueStopped;
    uint32_t state = 0;
    FACTCue_GetState(cue_, &state);
    return SingleState(state);
  }
  uint16_t GetVariableIndex(const char* name) override {
    return cue_ != nullptr && name != nullptr ? FACTCue_GetVariableIndex(cue_, name) : kInvalidVariableIndex;
  }
  AudioResult SetVariable(uint16_t index, float value) override;
  AudioResult GetVariable(uint16_t index, float* value) override;
  AudioResult SetMatrixCoefficients(uint32_t source_channels, uint32_t destination_channels,
                                    const float* matrix, size_t capacity) override;
  AudioResult GetProperties(CueProperties* out) override;
  void Destroy() override;

  uint16_t index() const { return index_; }
  bool alive() const { return cue_ != nullptr; }
  // Ends the FACT cue; this object stays and reports stopped.
  void End() {
    // Clearing the pointer makes a second End do nothing, which Destroy relies on when a wave bank
    // has already ended the cue.
    if (cue_ != nullptr) FACTCue_Destroy(cue_);
    cue_ = nullptr;
  }

 private:
  bool CueVariable(uint16_t index) const;

  FaudioSoundBank* bank_;
  FACTCue* cue_;
  uint16_t index_;
};

// Pairs a FACT wave bank with the layout read from its data. Cues are matched to it by
// layout_.name, and its entry count and channel list answer what a cue may play.
class FaudioWaveBank final : public WaveBank {
 public:
  FaudioWaveBank(FaudioEngine* engine, FACTWaveBank* bank, WaveBankLayout layout)
      : engine_(engine), bank_(bank), layout_(std::move(layout)) {}
  void Destroy() override;

  const WaveBankLayout& layout() const { return layout_; }

 private:
  FaudioEngine* engine_;
  FACTWaveBank* bank_;
  WaveBankLayout layout_;
};

// Wraps a FACT sound bank and owns the wrappers of the cues started from it. The layout gives, for
// each cue, the waves it may play, which Start and EndCuesNeeding walk.
class FaudioSoundBank final : public SoundBank {
 public:
  FaudioSoundBank(FaudioEngine* engine, FACTSoundBank* bank, SoundBankLayout layout)
      : engine_(engine), bank_(bank), layout_(std::move(layout)) {}

  uint16_t GetCueIndex(const char* name) override {
    return name != nullptr ? FACTSoundBank_GetCueIndex(bank_, name) : kInvalidCueIndex;
  }
  uint16_t GetCueCount() override { return layout_.cue_count; }
  AudioResult GetCueProperties(uint16_t index, CueProperties* out) override;
  AudioResult Prepare(uint16_t index, Cue** out) override { return Start(index, false, out); }
  AudioResult Play(uint16_t index, Cue** out) override { return Start(index, true, out); }
  void Destroy() override;

  FaudioEngine* engine() const { return engine_; }
  const SoundBankLayout& layout() const { return layout_; }
  // The cue must be in the list, since erasing the end iterator is undefined.
  void Forget(FaudioCue* cue) { cues_.erase(std::find(cues_.begin(), cues_.end(), cue)); }
  // Ends every live cue that may play a wave of the named wave bank.
  void EndCuesNeeding(const std::string& wave_bank);
  // After the engine has gone: its FACT bank and cues went with it.
  void Abandon();

 private:
  AudioResult Start(uint16_t index, bool play, Cue** out);

  FaudioEngine* engine_;
  FACTSoundBank* bank_;
  SoundBankLayout layout_;
  // Holds ended cues too, until the caller destroys them or the bank goes.
  std::vector<FaudioCue*> cues_;
};

// Holds one file opened twice: the descriptor serves the length and header reads of
// CheckStreamFile, and the FAudio stream is what FACT reads the waves through. The file must stay
// open for as long as a wave bank streams from it.
class FaudioStreamFile final : public StreamFile {
 public:
  FaudioStreamFile(int fd, FAudioIOStream* io) : fd_(fd), io_(io) {}
  void Close() override {
    FAudio_close(io_);
    platform::CloseFile(fd_);
    delete this;
  }
  int fd() const { return fd_; }
  FAudioIOStream* io() const { return io_; }

 private:
  int fd_;
  FAudioIOStream* io_;
};

// Owns the FACT engine and the bank wrappers made from it. initialised_ gates the playback and
// creation calls, and settings_, taken from the global settings, bounds the category and variable
// indices passed in.
class FaudioEngine final : public AudioEngine {
 public:
  explicit FaudioEngine(FACTAudioEngine* engine) : engine_(engine) {}
  // ShutDown comes first because it needs the FACT engine alive and frees the wrappers. After a
  // failed start initialised_ is false, so ShutDown does nothing and the engine goes to the kept
  // list instead of being released.
  ~FaudioEngine() override {
    ShutDown();
    if (start_failed_) {
      KeepForever(engine_);
    } else {
      FACTAudioEngine_Release(engine_);
    }
  }

  AudioResult Initialize(const void* global_settings, size_t size) override;
  AudioResult GetFinalMixFormat(MixFormat* out) override;
  AudioResult DoWork() override {
    return initialised_ && FACTAudioEngine_DoWork(engine_) == 0 ? AudioResult::kOk : AudioResult::kFailed;
  }
  uint16_t GetCategory(const char* name) override {
    return initialised_ && name != nullptr ? FACTAudioEngine_GetCategory(engine_, name) : kInvalidCategory;
  }
  AudioResult SetVolume(uint16_t category, float volume) override {
    if (!initialised_) return AudioResult::kFailed;
    // FACT is given only indices below the category count of the checked settings; with no
    // settings buffer the count is 0 and every index is refused.
    if (category >= settings_.category_count) return AudioResult::kInvalidData;
    return FACTAudioEngine_SetVolume(engine_, category, volume) == 0 ? AudioResult::kOk
                                                                     : AudioResult::kFailed;
  }
  uint16_t GetGlobalVariableIndex(const char* name) override {
    return initialised_ && name != nullptr ? FACTAudioEngine_GetGlobalVariableIndex(engine_, name)
                                           : kInvalidVariableIndex;
  }
  AudioResult GetGlobalVariable(uint16_t index, float* value) override {
    if (!initialised_ || index >= settings_.variable_access.size()) return AudioResult::kFailed;
    return FACTAudioEngine_GetGlobalVariable(engine_, index, value) == 0 ? AudioResult::kOk
                                                                         : AudioResult::kFailed;
  }

  AudioResult CheckSoundBank(const void* data, size_t size) override {
    SoundBankLayout layout;
    return CheckSoundBankInto(data, size, &layout);
  }
  AudioResult CheckInMemoryWaveBank(const void* data, size_t size) override {
    // Wave banks are checked without the global settings, so this works before Initialize.
    WaveBankLayout layout;
    return CheckWaveBank(static_cast<const uint8_t*>(data), size, size, false, &layout, nullptr)
               ? AudioResult::kOk
               : AudioResult::kInvalidData;
  }
  AudioResult CheckStreamingWaveBank(StreamFile* file) override {
    WaveBankLayout layout;
    return CheckStreamFile(file, &layout);
  }

  AudioResult CreateSoundBank(const void* data, size_t size, SoundBank** out) override;
  AudioResult CreateInMemoryWaveBank(const void* data, size_t size, WaveBank** out) override;
  AudioResult OpenStreamFile(const char* path, StreamFile** out) override;
  AudioResult CreateStreamingWaveBank(StreamFile* file, uint32_t offset, uint16_t packet_size,
                                      WaveBank** out) override;
  AudioResult ShutDown() override;

  const GlobalSettingsLayout& settings() const { return settings_; }
  uint32_t output_channels() const { return output_channels_; }
  // The wave bank FACT takes for a name: the first created.
  const FaudioWaveBank* FindWaveBank(const std::string& name) const {
    // Banks stand in creation order, so of two with the same name the earlier one is found until
    // it is destroyed.
    for (const FaudioWaveBank* w : wave_banks_) {
      if (w->layout().name == name) return w;
    }
    return nullptr;
  }
  void Forget(FaudioSoundBank* bank) {
    sound_banks_.erase(std::find(sound_banks_.begin(), sound_banks_.end(), bank));
  }
  void Forget(FaudioWaveBank* bank) {
    wave_banks_.erase(std::find(wave_banks_.begin(), wave_banks_.end(), bank));
  }
  void EndCuesNeeding(const std::string& wave_bank) {
    for (FaudioSoundBank* s : sound_banks_) s->EndCuesNeeding(wave_bank);
  }

 private:
  AudioResult CheckSoundBankInto(const void* data, size_t size, SoundBankLayout* layout) {
    // The sound bank check compares curve, preset, category and variable references with
    // settings_, which is filled only by Initialize.
    if (!initialised_) return AudioResult::kFailed;
    // Qualified because the member CheckSoundBank hides the free function of that name.
    return qv::audio::CheckSoundBank(static_cast<const uint8_t*>(data), size, settings_, layout, nullptr)
               ? AudioResult::kOk
               : AudioResult::kInvalidData;
  }
  AudioResult CheckStreamFile(StreamFile* file, WaveBankLayout* layout);

  // FACT leaves an engine whose start failed half torn down: shutting it
  // down or releasing it corrupts the calling thread, which then dies when
  // it ends. Such an engine is kept, unreleased, until the process ends
  // (in a list never destroyed, so that the leak checker sees it held).
  static void KeepForever(FACTAudioEngine* engine) {
    static std::mutex lock;
    static auto* kept = new std::vector<FACTAudioEngine*>;
    const std::lock_guard<std::mutex> hold(lock);
    kept->push_back(engine);
  }

  FACTAudioEngine* engine_;
  bool initialised_ = false;
  // Never cleared, so Initialize cannot be tried again on the same engine.
  bool start_failed_ = false;
  GlobalSettingsLayout settings_;
  // Channels in the final mix, read in Initialize; a cue's matrix must have exactly this many
  // destinations.
  uint32_t output_channels_ = 0;
  // Both lists own their wrappers: Destroy removes and deletes one, ShutDown deletes the rest.
  std::vector<FaudioSoundBank*> sound_banks_;
  std::vector<FaudioWaveBank*> wave_banks_;
};

// FaudioCue

bool FaudioCue::CueVariable(uint16_t index) const {
  // A cue may touch only variables whose access byte marks them as per cue instance; an index past
  // the list is refused before the byte is read.
  const std::vector<uint8_t>& access = bank_->engine()->settings().variable_access;
  return index < access.size() && (access[index] & kVariableCueInstance) != 0;
}

AudioResult FaudioCue::SetVariable(uint16_t index, float value) {
  if (cue_ == nullptr || !CueVariable(index)) return AudioResult::kFailed;
  return FACTCue_SetVariable(cue_, index, value) == 0 ? AudioResult::kOk : AudioResult::kFailed;
}

AudioResult FaudioCue::GetVariable(uint16_t index, float* value) {
  if (cue_ == nullptr || !CueVariable(index)) return AudioResult::kFailed;
  return FACTCue_GetVariable(cue_, index, value) == 0 ? AudioResult::kOk : AudioResult::kFailed;
}

AudioResult FaudioCue::SetMatrixCoefficients(uint32_t source_channels, uint32_t destination_channels,
                                             const float* matrix, size_t capacity) {
  if (cue_ == nullptr) return AudioResult::kFailed;
  // The matrix has one coefficient for each pair of channels: a stereo cue on a six-channel mix
  // needs 2 * 6 = 12, so a capacity of 11 is refused.
  if (matrix == nullptr || source_channels == 0 || source_channels > kMaxCueSourceChannels ||
      destination_channels == 0 || destination_channels > kMaxCueDestinationChannels ||
      destination_channels != bank_->engine()->output_channels() ||
      size_t{source_channels} * destination_channels > capacity) {
    return AudioResult::kInvalidData;
  }
  return FACTCue_SetMatrixCoefficients(cue_, source_channels, destination_channels,
                                       const_cast<float*>(matrix)) == 0
             ? AudioResult::kOk
             : AudioResult::kFailed;
}

AudioResult FaudioCue::GetProperties(CueProperties* out) {
  // Taken from the bank and its checked data rather than from FACT's cue
  // properties, which read the waves of tracks that have not started yet.
  if (cue_ == nullptr) return AudioResult::kFailed;
  if (bank_->GetCueProperties(index_, out) != AudioResult::kOk) return AudioResult::kFailed;
  const SoundBankLayout& layout = bank_->layout();
  // Stays 0 when the cue has no waves or its first wave's bank is not loaded.
  out->channels = 0;
  // Only the first wave of the cue is looked at; a cue whose waves differ in channels reports that
  // one.
  const uint32_t first = layout.cue_waves_begin[index_];
  if (first < layout.cue_waves_begin[index_ + 1u]) {
    const WaveRef& ref = layout.waves[first];
    const FaudioWaveBank* wave_bank = bank_->engine()->FindWaveBank(layout.wave_bank_names[ref.bank]);
    if (wave_bank != nullptr && ref.wave < wave_bank->layout().channels.size()) {
      out->channels = wave_bank->layout().channels[ref.wave];
    }
  }
  return AudioResult::kOk;
}

void FaudioCue::Destroy() {
  // The FACT cue goes first, while the wrapper still holds it, and the bank's list is updated
  // before the delete so that no walk of cues_ meets a freed pointer.
  End();
  bank_->Forget(this);
  delete this;
}

// FaudioWaveBank

void FaudioWaveBank::Destroy() {
  // Cues that may play these waves must end while FACT's wave data is still there. The match is by
  // name, so cues are ended even if another bank of the same name is loaded.
  engine_->EndCuesNeeding(layout_.name);
  FACTWaveBank_Destroy(bank_);
  engine_->Forget(this);
  delete this;
}

// FaudioSoundBank

AudioResult FaudioSoundBank::GetCueProperties(uint16_t index, CueProperties* out) {
  if (bank_ == nullptr || index >= layout_.cue_count) return AudioResult::kInvalidData;
  FACTCueProperties props{};
  if (FACTSoundBank_GetCueProperties(bank_, index, &props) != 0) return AudioResult::kFailed;
  *out = CueProperties{};
  // The name is copied as a fixed array that might fill its whole width, so a terminator goes
  // after it; out->name needs one byte more than friendlyName.
  std::memcpy(out->name, props.friendlyName, sizeof props.friendlyName);
  out->name[sizeof props.friendlyName] = '\0';
  out->interactive = props.interactive != 0;
  out->max_instances = props.maxInstances;
  out->current_instances = props.currentInstances;
  return AudioResult::kOk;
}

// Prepares the cue, wraps it and, for Play, sets it going. The out pointer is null on every
// failure, and the wrapper handed back is owned by this bank until the caller destroys it.
AudioResult FaudioSoundBank::Start(uint16_t index, bool play, Cue** out) {
  *out = nullptr;
  if (bank_ == nullptr || index >= layout_.cue_count) return AudioResult::kInvalidData;
  // FACT looks its waves up by wave-bank name and index without checking
  // either: every wave the cue may start must be loaded.
  for (uint32_t i = layout_.cue_waves_begin[index]; i < layout_.cue_waves_begin[index + 1u]; ++i) {
    const WaveRef& ref = layout_.waves[i];
    const FaudioWaveBank* wave_bank = engine_->FindWaveBank(layout_.wave_bank_names[ref.bank]);
    // A wave bank of the right name may still be too small: with 10 entries, wave 9 passes and
    // wave 10 gives kNotFound.
    if (wave_bank == nullptr || ref.wave >= wave_bank->layout().entry_count) {
      return AudioResult::kNotFound;
    }
  }
  FACTCue* cue = nullptr;
  if (FACTSoundBank_Prepare(bank_, index, 0, 0, &cue) != 0 || cue == nullptr) {
    return AudioResult::kFailed;
  }
  auto* wrapper = new FaudioCue(this, cue, index);
  cues_.push_back(wrapper);
  if (play) FACTCue_Play(cue);
  *out = wrapper;
  return AudioResult::kOk;
}

void FaudioSoundBank::EndCuesNeeding(const std::string& wave_bank) {
  // Ending a cue leaves it in cues_, so the loop stays valid and the caller's pointer still works,
  // reporting stopped.
  for (FaudioCue* cue : cues_) {
    if (!cue->alive()) continue;
    const uint16_t i = cue->index();
    for (uint32_t w = layout_.cue_waves_begin[i]; w < layout_.cue_waves_begin[i + 1u]; ++w) {
      if (layout_.wave_bank_names[layout_.waves[w].bank] == wave_bank) {
        cue->End();
        break;
      }
    }
  }
}

void FaudioSoundBank::Abandon() {
  // The cues are deleted without End, whose FACTCue_Destroy would reach into cues already freed by
  // the engine's shutdown.
  for (FaudioCue* cue : cues_) delete cue;
  cues_.clear();
  bank_ = nullptr;
}

void FaudioSoundBank::Destroy() {
  // FACT ends the bank's cues with it.
  FACTSoundBank_Destroy(bank_);
  engine_->Forget(this);
  // Deleted directly rather than through FaudioCue::Destroy, which would destroy the FACT cues a
  // second time and alter cues_ during the loop.
  for (FaudioCue* cue : cues_) delete cue;
  delete this;
}

// FaudioEngine

AudioResult FaudioEngine::Initialize(const void* global_settings, size_t size) {
  if (initialised_ || start_failed_) return AudioResult::kFailed;
  // A null buffer counts as an empty one, which CheckGlobalSettings accepts as settings with no
  // categories or variables.
  if (global_settings == nullptr) size = 0;
  // Checked into a local, so settings_ changes only once FACT has started.
  GlobalSettingsLayout layout;
  if (!CheckGlobalSettings(static_cast<const uint8_t*>(global_settings), size, &layout, nullptr)) {
    return AudioResult::kInvalidData;
  }
  FACTRuntimeParameters params{};
  params.lookAheadTime = FACT_ENGINE_LOOKAHEAD_DEFAULT;
  params.pGlobalSettingsBuffer = size > 0 ? const_cast<void*>(global_settings) : nullptr;
  params.globalSettingsBufferSize = static_cast<uint32_t>(size);
  if (FACTAudioEngine_Initialize(engine_, &params) != 0) {
    start_failed_ = true;
    return AudioResult::kFailed;
  }
  initialised_ = true;
  settings_ = std::move(layout);
  FAudioWaveFormatExtensible format{};
  FACTAudioEngine_GetFinalMixFormat(engine_, &format);
  output_channels_ = format.Format.nChannels;
  return AudioResult::kOk;
}

AudioResult FaudioEngine::GetFinalMixFormat(MixFormat* out) {
  if (!initialised_) return AudioResult::kFailed;
  FAudioWaveFormatExtensible format{};
  if (FACTAudioEngine_GetFinalMixFormat(engine_, &format) != 0) return AudioResult::kFailed;
  out->channels = format.Format.nChannels;
  out->sample_rate = format.Format.nSamplesPerSec;
  out->channel_mask = format.dwChannelMask;
  return AudioResult::kOk;
}

AudioResult FaudioEngine::CreateSoundBank(const void* data, size_t size, SoundBank** out) {
  *out = nullptr;
  SoundBankLayout layout;
  // This also refuses when the engine is not initialised, so FACT is not reached.
  if (AudioResult r = CheckSoundBankInto(data, size, &layout); r != AudioResult::kOk) return r;
  FACTSoundBank* bank = nullptr;
  if (FACTAudioEngine_CreateSoundBank(engine_, data, static_cast<uint32_t>(size), 0, 0, &bank) != 0 ||
      bank == nullptr) {
    return AudioResult::kFailed;
  }
  auto* wrapper = new FaudioSoundBank(this, bank, std::move(layout));
  sound_banks_.push_back(wrapper);
  *out = wrapper;
  return AudioResult::kOk;
}

AudioResult FaudioEngine::CreateInMemoryWaveBank(const void* data, size_t size, WaveBank** out) {
  *out = nullptr;
  if (!initialised_) return AudioResult::kFailed;
  WaveBankLayout layout;
  if (!CheckWaveBank(static_cast<const uint8_t*>(data), size, size, false, &layout, nullptr)) {
    return AudioResult::kInvalidData;
  }
  FACTWaveBank* bank = nullptr;
  if (FACTAudioEngine_CreateInMemoryWaveBank(engine_, data, static_cast<uint32_t>(size), 0, 0, &bank) != 0 ||
      bank == nullptr) {
    return AudioResult::kFailed;
  }
  auto* wrapper = new FaudioWaveBank(this, bank, std::move(layout));
  wave_banks_.push_back(wrapper);
  *out = wrapper;
  return AudioResult::kOk;
}

AudioResult FaudioEngine::OpenStreamFile(const char* path, StreamFile** out) {
  *out = nullptr;
  if (path == nullptr) return AudioResult::kNotFound;
  // FAudio's own open does not report a missing file.
  const int fd = platform::OpenFile(path, platform::FileMode::kRead);
  if (fd < 0) return AudioResult::kNotFound;
  FAudioIOStream* io = FAudio_fopen(path);
  if (io == nullptr || io->data == nullptr) {
    if (io != nullptr) FAudio_close(io);
    platform::CloseFile(fd);
    return AudioResult::kNotFound;
  }
  *out = new FaudioStreamFile(fd, io);
  return AudioResult::kOk;
}

AudioResult FaudioEngine::CheckStreamFile(StreamFile* file, WaveBankLayout* layout) {
  if (file == nullptr) return AudioResult::kFailed;
  // The file must be one that OpenStreamFile made; the cast does not check it.
  const int fd = static_cast<FaudioStreamFile*>(file)->fd();
  const int64_t length = platform::FileLength(fd);
  if (length < 0) return AudioResult::kFailed;
  std::vector<uint8_t> head(kWaveBankHeaderBytes);
  // The headers tell how much more to read: the bank data, then the entry
  // table and names it describes.
  for (int round = 0;; ++round) {
    // Each round reads again from the file's start into the larger buffer. A file shorter than the
    // headers fails here.
    const int64_t got = platform::ReadFileAt(fd, head.data(), static_cast<int64_t>(head.size()), 0);
    if (got != static_cast<int64_t>(head.size())) return AudioResult::kInvalidData;
    // Bank data at offset 52 asks for 52 + 96 = 148 bytes; once they are in, 100 entries of 24
    // bytes at offset 148 raise that to 2548.
    const uint64_t need = WaveBankHeadBytes(head.data(), head.size());
    // 0 means the headers are not those of a wave bank. The limits apply before the resize, so a
    // wild entry count cannot ask for a huge buffer.
    if (need == 0 || need > static_cast<uint64_t>(length) || need > kMaxStreamHeadBytes) {
      return AudioResult::kInvalidData;
    }
    if (need <= head.size()) break;
    // Headers, bank data and tables take three reads at most; wanting a fourth is refused, which
    // bounds the loop.
    if (round == 2) return AudioResult::kInvalidData;
    head.resize(static_cast<size_t>(need));
  }
  return CheckWaveBank(head.data(), head.size(), static_cast<uint64_t>(length), true, layout, nullptr)
             ? AudioResult::kOk
             : AudioResult::kInvalidData;
}

AudioResult FaudioEngine::CreateStreamingWaveBank(StreamFile* file, uint32_t offset, uint16_t packet_size,
                                                  WaveBank** out) {
  *out = nullptr;
  if (!initialised_) return AudioResult::kFailed;
  // Entry offsets are taken from the file's start, so the bank must be
  // the whole file.
  if (offset != 0) return AudioResult::kInvalidData;
  WaveBankLayout layout;
  if (AudioResult r = CheckStreamFile(file, &layout); r != AudioResult::kOk) return r;
  FACTStreamingParameters params{};
  // FACT gets the FAudio stream, not the descriptor used for the check.
  params.file = static_cast<FaudioStreamFile*>(file)->io();
  params.offset = offset;
  params.flags = 0;
  params.packetSize = packet_size;
  FACTWaveBank* bank = nullptr;
  if (FACTAudioEngine_CreateStreamingWaveBank(engine_, &params, &bank) != 0 || bank == nullptr) {
    return AudioResult::kFailed;
  }
  auto* wrapper = new FaudioWaveBank(this, bank, std::move(layout));
  wave_banks_.push_back(wrapper);
  *out = wrapper;
  return AudioResult::kOk;
}

AudioResult FaudioEngine::ShutDown() {
  // Makes repeated calls, such as the destructor's after an explicit ShutDown, do nothing.
  if (!initialised_) return AudioResult::kOk;
  // FACT goes first and takes its banks and cues with it; the wrappers below are then deleted
  // without calling FACT. Bank and cue pointers that callers still hold are dead after this.
  FACTAudioEngine_ShutDown(engine_);
  initialised_ = false;
  for (FaudioSoundBank* s : sound_banks_) {
    // Needed because deleting a sound bank wrapper does not delete its cues.
    s->Abandon();
    delete s;
  }
  for (FaudioWaveBank* w : wave_banks_) delete w;
  sound_banks_.clear();
  wave_banks_.clear();
  return AudioResult::kOk;
}

// F3DAudio

class F3dAudio final : public PositionalAudio {
 public:
  // A new call replaces the earlier setup, and a failed one leaves the calculator not ready.
  // speakers_ is the number of bits set in the mask: 0x3F gives 6.
  AudioResult Initialize(uint32_t channel_mask, float speed_of_sound) override {
    ready_ = F3DAudioInitialize8(channel_mask, speed_of_sound, handle_) == 0;
    speakers_ = static_cast<uint32_t>(std::popcount(channel_mask));
    return ready_ ? AudioResult::kOk : AudioResult::kFailed;
  }
  AudioResult Calculate(const Listener& listener, const Emitter& emitter, uint32_t flags,
                        DspSettings* out) override;

 private:
  F3DAUDIO_HANDLE handle_ = {};
  bool ready_ = false;
  uint32_t speakers_ = 0;
};

F3DAUDIO_VECTOR ToF3d(const Vector3& v) { return {v.x, v.y, v.z}; }

// Refuses input whose sizes do not agree, then translates listener and emitter into F3DAudio's
// structures for one call. The matrix is checked only when kCalcMatrix asks for it: 2 source
// channels on 6 speakers need 12 coefficients. Emitters with more than one channel need azimuths,
// and a volume curve needs at least two points.
AudioResult F3dAudio::Calculate(const Listener& listener, const Emitter& emitter, uint32_t flags,
                                DspSettings* out) {
  if (!ready_) return AudioResult::kFailed;
  // F3DAudio checks none of these in a release build.
  if (out->source_channels == 0 || out->source_channels != emitter.channel_count ||
      out->destination_channels != speakers_ ||
      ((flags & kCalcMatrix) &&
       (out->matrix_coefficients == nullptr ||
        size_t{out->source_channels} * out->destination_channels > out->matrix_capacity)) ||
      (emitter.channel_count > 1 && emitter.channel_azimuths == nullptr) ||
      (emitter.volume_curve != nullptr && emitter.volume_curve_points < 2)) {
    return AudioResult::kInvalidData;
  }
  F3DAUDIO_LISTENER l{};
  l.OrientFront = ToF3d(listener.front);
  l.OrientTop = ToF3d(listener.top);
  l.Position = ToF3d(listener.position);
  l.Velocity = ToF3d(listener.velocity);
  // Declared outside the branch because e keeps a pointer to it until F3DAudioCalculate returns.
  F3DAUDIO_DISTANCE_CURVE curve{};
  F3DAUDIO_EMITTER e{};
  e.OrientFront = ToF3d(emitter.front);
  e.OrientTop = ToF3d(emitter.top);
  e.Position = ToF3d(emitter.position);
  e.Velocity = ToF3d(emitter.velocity);
  e.InnerRadius = emitter.inner_radius;
  e.InnerRadiusAngle = emitter.inner_radius_angle;
  e.ChannelCount = emitter.channel_count;
  e.ChannelRadius = emitter.channel_radius;
  e.pChannelAzimuths = const_cast<float*>(emitter.channel_azimuths);
  if (emitter.volume_curve != nullptr) {
    // The curve is passed as the same memory under the other type, so a size difference must stop
    // the build.
    static_assert(sizeof(DistanceCurvePoint) == sizeof(F3DAUDIO_DISTANCE_CURVE_POINT));
    curve.pPoints = reinterpret_cast<F3DAUDIO_DISTANCE_CURVE_POINT*>(
        const_cast<DistanceCurvePoint*>(emitter.volume_curve));
    curve.PointCount = emitter.volume_curve_points;
    e.pVolumeCurve = &curve;
  }
  e.CurveDistanceScaler = emitter.curve_distance_scaler;
  e.DopplerScaler = emitter.doppler_scaler;
  F3DAUDIO_DSP_SETTINGS dsp{};
  dsp.pMatrixCoefficients = out->matrix_coefficients;
  dsp.SrcChannelCount = out->source_channels;
  dsp.DstChannelCount = out->destination_channels;
  // Other flags are dropped, since some ask for results, such as delay times, whose pointers in
  // dsp stay null here.
  F3DAudioCalculate(handle_, &l, &e, flags & (kCalcMatrix | kCalcDoppler | kCalcEmitterAngle), &dsp);
  // dsp began zeroed, so a value that the calculation leaves alone comes out as 0.
  out->doppler_factor = dsp.DopplerFactor;
  out->emitter_to_listener_angle = dsp.EmitterToListenerAngle;
  out->emitter_to_listener_distance = dsp.EmitterToListenerDistance;
  return AudioResult::kOk;
}

}  // namespace

std::unique_ptr<AudioEngine> CreateFaudioEngine() {
  FACTAudioEngine* engine = nullptr;
  if (FACTCreateEngineWithCustomAllocatorEXT(0, &engine, FaudioMalloc, FaudioFree, FaudioRealloc) != 0 ||
      engine == nullptr) {
    return nullptr;
  }
  // The wrapper now owns the FACT engine and releases or keeps it in its destructor.
  return std::make_unique<FaudioEngine>(engine);
}

std::unique_ptr<PositionalAudio> CreateF3dAudio() { return std::make_unique<F3dAudio>(); }

}  // namespace qv::audio

#if defined(__SANITIZE_ADDRESS__)
#define QV_FAUDIO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_FAUDIO_ASAN 1
#endif
#endif

#if defined(QV_FAUDIO_ASAN)
// Leaks of libraries, not of ours. FACT's engine shutdown
// clears the engine record while two locks made at creation are still in
// it, so every engine leaves two SDL mutexes behind; SDL is built without
// frame pointers, so that report's stack ends inside SDL and only the
// library's name singles it out. And destroying a sound bank does not free
// the curve-code lists of its sounds' tracks. SDL's X11 video driver keeps
// a D-Bus connection's buffer to the end, when it runs in a real window.
extern "C" const char* __lsan_default_suppressions() {
  // One pattern to a line; the sanitizer matches each against the function and module names in a
  // leak's stack.
  return "leak:libSDL2-2.0.so\n"
         "leak:FACT_INTERNAL_ParseSoundBank\n"
         "leak:libdbus-1.so\n";
}
#endif
