#pragma once
// The model-effect controller: small animated models placed at a
// character or a bone, loaded as up to three model-effect sets that the
// action stage requests for its characters. It is a cast controller whose
// casts are the playing model effects.
//
// The sets are not read yet: requests are kept, a load queues nothing,
// and no model effect plays, so the passes have nothing to move or draw.
//
// Runs on MainThread; DrawAll on DispThread.
#include <array>
#include <cstdint>

#include "cast/cast_ctrl.h"

class CTask;

class CEff3DCtrl_New : public CCasts {
 public:
  static constexpr int kRequests = 3;
  struct Request {
    uint32_t key = 0;
    uint32_t second_key = 0;
    uint8_t requested = 0;
    uint8_t loaded = 0;
  };

  // Empties the requests and stops every model effect.
  void Create();
  // Adds a request unless an entry holds both keys already: the first
  // entry with both keys 0, else entry 0.
  void RequestSet(uint32_t key, uint32_t second_key);
  // Queues the loads of the requested sets; true when one was queued.
  bool RequestLoad(CTask* loader);
  void BuildTables();
  void RemoveAll();
  void Release() override;
  // 1 + the highest entry whose two keys are both set; 0 for none.
  int GetRequestCount() const { return request_count_; }
  const Request& GetRequest(int i) const { return requests_[static_cast<size_t>(i)]; }

  // The frame passes.
  void UpdateAll(float dt) override;
  void PostUpdateAll() override;
  void DrawAll() override;

 private:
  std::array<Request, kRequests> requests_{};
  int32_t request_count_ = 0;
};

CEff3DCtrl_New* GetEff3DCtrl();
