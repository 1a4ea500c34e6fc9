// The event controller's passes of the stage frame.
#include <algorithm>
#include <cstdint>

#include "stage/ai/enemy_scene_ctrl.h"
#include "stage/events/event_ctrl.h"
#include "stage/events/event_party.h"
#include "stage/field/field_object_ctrl.h"

// Runs one frame of the events. The goal check and the enemy groups' update come first, whatever
// the flags; then ends are handled before triggers, so an Effect event stopped here can fire again
// in the same pass. Triggers that hold are gathered, sorted by kind and run, after which the menu
// and state latches are settled.
void CEventCtrl::Update(float) {
  Float4 lead_position;
  const Float4* point = EventLeadPosition(&lead_position);
  CheckMissionGoal();
  if (services_.enemy_scene != nullptr) {
    services_.enemy_scene->HookAll();
    services_.enemy_scene->UpdateGroups(this);
  }
  for (int flag : {kEventFlagTutorial, kEventFlagStory, kEventFlagWarp, kEventFlagFloor, kEventFlagHold10,
                   kEventFlagHold12}) {
    // The events' end timers stand still while one of these flags is set, since the CheckEndLink
    // loop is not reached.
    if (IsFlagSet(flag)) return;
  }

  for (int i = 0; i < event_count_; ++i) {
    CEvent* e = &events_[i];
    if (e->end_link.kind != -1 && CheckEndLink(e->end_link, point) == 1) RunEnd(e);
  }
  if (services_.enemy_scene != nullptr) services_.enemy_scene->TryEndGroups(point, this);
  if (services_.objects != nullptr) services_.objects->UpdateEnd(point, this);

  int count = 0;
  for (int i = 0; i < event_count_; ++i) {
    CEvent* e = &events_[i];
    if (e->consumed != 0 || e->busy != 0 || e->link_a.kind == -1) continue;
    if (EvaluateTrigger(e, point) == 1) candidates_[count++] = e;
  }
  // By kind; equal kinds keep their load order.
  std::stable_sort(candidates_, candidates_ + count, [](const CEvent* a, const CEvent* b) {
    return static_cast<int16_t>(a->Kind()) < static_cast<int16_t>(b->Kind());
  });
  state_hit_ = menu_hit_ = 0;
  for (int i = 0; i < count; ++i) RunTrigger(candidates_[i], point);

  // Re-arms only once no menu area triggers and flag 11 is clear, so a lead who stays inside is
  // not caught again.
  if (menu_hit_ == 0 && !IsFlagSet(kEventFlagCameraHeld)) menu_armed_ = 1;
  if (state_hit_ == 0 && IsFlagSet(kEventFlagState)) {
    state_applied_ = 0;
    ClearFlag(kEventFlagState);
  }

  if (services_.objects != nullptr) services_.objects->UpdateAppear(point, this);
  if (IsFlagSet(kEventFlagPlay) && services_.enemy_scene != nullptr)
    services_.enemy_scene->TryStartGroups(point, this);
}

void CEventCtrl::Draw() {
  for (int i = 0; i < event_count_; ++i) events_[i].PostUpdate();
}
