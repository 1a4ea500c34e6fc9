#include "effect/eff3d_ctrl.h"

void CEff3DCtrl_New::Create() {
  requests_.fill(Request{});
  request_count_ = 0;
  RemoveAll();
}

void CEff3DCtrl_New::RequestSet(uint32_t key, uint32_t second_key) {
  for (const Request& r : requests_) {
    if (r.key == key && r.second_key == second_key) return;
  }
  size_t slot = 0;
  for (size_t i = 0; i < requests_.size(); ++i) {
    if (requests_[i].key == 0 && requests_[i].second_key == 0) {
      slot = i;
      break;
    }
  }
  requests_[slot] = Request{key, second_key, 1, 0};
  request_count_ = 0;
  for (int i = 0; i < kRequests; ++i) {
    const Request& r = requests_[static_cast<size_t>(i)];
    if (r.key != 0 && r.second_key != 0) request_count_ = i + 1;
  }
}

bool CEff3DCtrl_New::RequestLoad(CTask*) { return false; }
void CEff3DCtrl_New::BuildTables() {}
void CEff3DCtrl_New::RemoveAll() {}

void CEff3DCtrl_New::Release() {
  CCasts::Release();
  requests_.fill(Request{});
  request_count_ = 0;
}

CEff3DCtrl_New* GetEff3DCtrl() {
  static CEff3DCtrl_New controller;
  return &controller;
}
