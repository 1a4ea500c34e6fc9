#pragma once
// The effect manager started over its own 3 MB block (8000 descriptors, as
// the controller starts it) and a 12 MB arena 1 made current, with the test
// node kinds of fx_test_nodes.h registered and, on request, a recording
// point kind: every draw of a point node notes the instance it belongs to,
// the colour the pass gave it and how far its tree had run; every
// simulation notes its time step. Effects are made by the effect-data
// writer: a root with one point emitter that lives until the effect's
// duration runs out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "effect/eff_arena.h"
#include "effect/eff_mgr.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_runtime.h"
#include "support/effect_data_writer.h"
#include "support/fx_test_host.h"
#include "support/fx_test_nodes.h"

namespace qv::test {

struct EffDrawNote {
  const FxInstance* instance = nullptr;
  float colour[3] = {0.0f, 0.0f, 0.0f};
  int32_t elapsed = 0;
};

struct EffStepNote {
  const FxInstance* instance = nullptr;
  float time_step = 0.0f;
};

struct EffRecording {
  std::vector<EffDrawNote> draws;
  std::vector<EffStepNote> steps;
};

inline EffRecording& EffRecorded() {
  static EffRecording recording;
  return recording;
}

namespace eff_rig_detail {

static_assert(std::is_standard_layout_v<FxInstance>);

inline const FxInstance* InstanceOfTree(const FxInstanceTree* tree) {
  return reinterpret_cast<const FxInstance*>(reinterpret_cast<const uint8_t*>(tree) -
                                             offsetof(FxInstance, tree));
}

inline void RecordDraw(void* node, const uint8_t* record, FxGatherFrame* frame) {
  const FxInstance* instance = InstanceOfTree(frame->tree);
  EffDrawNote note;
  note.instance = instance;
  for (int i = 0; i < 3; ++i) note.colour[i] = instance->params.colour[i];
  note.elapsed = frame->tree->root->elapsed;
  EffRecorded().draws.push_back(note);
  fx_test_detail::ParticleDraw(node, record, frame);
}

inline void RecordSimulate(void* node, const uint8_t* record, FxUpdateFrame* frame) {
  EffRecorded().steps.push_back({InstanceOfTree(frame->tree), frame->time_step});
  fx_test_detail::ParticleSimulate(node, record, frame);
}

// The test kind's Emit without its log, which grows on the heap.
inline void QuietEmit(void* node, const uint8_t*, FxUpdateFrame*) {
  ++static_cast<FxTestParticle*>(node)->emits;
}

}  // namespace eff_rig_detail

enum class EffPointKind { kRecording, kQuiet };

// The test kinds, with type 4 recording, or quiet: it keeps no log, so a
// frame of it never reaches the process heap.
inline void RegisterRigNodes(EffPointKind kind) {
  using namespace fx_test_detail;
  RegisterFxTestNodes();
  FxNodeTypeRow point;
  point.node_size = sizeof(FxTestParticle);
  point.account_memory = &ParticleAccount;
  point.create_a = &ParticleCreateA;
  point.create_b = &ParticleCreateB;
  point.ops_a = FxTestParticleOps('A');
  point.ops_b = FxTestParticleOps('B');
  for (FxNodeOps* ops : {&point.ops_a, &point.ops_b}) {
    if (kind == EffPointKind::kRecording) {
      ops->draw = &eff_rig_detail::RecordDraw;
      ops->simulate = &eff_rig_detail::RecordSimulate;
    } else {
      ops->emit = &eff_rig_detail::QuietEmit;
    }
    ops->gather_sorted = nullptr;
  }
  point.trigger = &ParticleTrigger;
  point.stop = &ParticleStop;
  point.max_geometry = &ParticleGeometry;
  point.active_geometry = &ParticleGeometry;
  FxRegisterNodeType(4, point);
  EffRecorded() = EffRecording{};
}

// An effect of one point emitter that never finishes by itself: the effect
// ends once `duration` seconds have run (0: never). Each draw writes
// `vertices` vertices of 16 bytes.
inline std::vector<uint8_t> PointEffect(uint32_t duration, const std::vector<std::string>& textures = {},
                                        uint32_t vertices = 4) {
  EffectDataPlan plan;
  plan.duration = duration;
  plan.textures = textures;
  plan.root.name = "root";
  EffectRecordPlan point;
  point.type = 4;
  point.words = {
      {kFxTestFlagsAt, 2}, {kFxTestVerticesAt, vertices}, {kFxTestStrideAt, 16}, {kFxTestLiveAt, 2}};
  plan.root.children = {point};
  return BuildEffectData(plan);
}

class EffMgrRig {
 public:
  static constexpr std::size_t kArena0Bytes = 0x300000;
  static constexpr int32_t kArena0Descriptors = 8000;
  static constexpr std::size_t kArena1Bytes = 0xc00000;
  static constexpr int32_t kArena1Descriptors = 20000;

  explicit EffMgrRig(EffPointKind kind = EffPointKind::kRecording)
      : arena0_(Aligned(kArena0Bytes, &arena0_base_)), arena1_(Aligned(kArena1Bytes, &arena1_base_)) {
    RegisterRigNodes(kind);
  }
  ~EffMgrRig() {
    EffMgrReleaseAll();
    FxContext()->hooks = FxHostCallbacks{};
    FxClearNodeTypes();
  }

  EffMgrInitInfo Info() const {
    EffMgrInitInfo info;
    info.adapter = FxTestAdapter();
    info.device = FxTestDevice();
    info.default_textures[0] = const_cast<char*>(&default_textures_[0]);
    info.default_textures[1] = const_cast<char*>(&default_textures_[1]);
    info.screen_height = 544;
    info.screen_width = 960;
    info.arena = {arena0_base_, kArena0Bytes, kArena0Descriptors};
    return info;
  }

  // EffMgrInit, then arena 1 made current as the controller does.
  bool Start() {
    if (!EffMgrInit(Info())) return false;
    if (!EffMgrAddArena(1, 0, arena1_base_, kArena1Bytes, kArena1Descriptors)) return false;
    EffMgrSelectArena(1, 1);
    return true;
  }

  // Files the data under the name (the manager keeps the address: the
  // runtime relocates it in place) and registers count instances.
  int32_t Register(int32_t id, const std::string& name, std::vector<uint8_t> data, int32_t count,
                   int32_t pass = 0) {
    data_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(data)));
    std::vector<uint8_t>& kept = *data_.back();
    names_.push_back(std::make_unique<std::string>(name));
    EffMgrAddNamedEffect(names_.back()->c_str(), static_cast<uint32_t>(kept.size()), kept.data());
    EffMgrRegisterInfo info;
    info.effect_id = id;
    info.effect_name = names_.back()->c_str();
    info.count = count;
    info.pass = pass;
    return EffMgrRegisterData(info);
  }

  // The 12 MB block the controller takes as arena 1.
  void* Arena1() const { return arena1_base_; }

  void* DefaultTexture(int i) const { return const_cast<char*>(&default_textures_[i]); }

 private:
  static std::unique_ptr<uint8_t[]> Aligned(std::size_t bytes, uint8_t** base) {
    std::unique_ptr<uint8_t[]> memory(new uint8_t[bytes + 64]);
    *base = memory.get() + (64 - reinterpret_cast<uintptr_t>(memory.get()) % 64) % 64;
    return memory;
  }

  uint8_t* arena0_base_ = nullptr;
  uint8_t* arena1_base_ = nullptr;
  std::unique_ptr<uint8_t[]> arena0_;
  std::unique_ptr<uint8_t[]> arena1_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> data_;
  std::vector<std::unique_ptr<std::string>> names_;
  char default_textures_[2] = {};
};

// The instance of a handle's slot, as the recording kind names it.
inline const FxInstance* InstanceOf(int32_t handle) {
  const EffectInstanceSlot* s = EffMgrSlotAt(handle);
  return s == nullptr || s->instance == nullptr ? nullptr : s->instance->runtime;
}

}  // namespace qv::test
