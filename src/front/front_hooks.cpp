#include "front/front_hooks.h"

#include "system/task.h"

namespace {

void EndAtOnce(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

CTask* NoMovie(CTask* parent, uint32_t, int32_t, int32_t) { return TaskCreate(parent, &EndAtOnce, nullptr); }

constexpr FrontHooks kStandIns{
    .start_logo_movie = &NoMovie,
};
FrontHooks g_hooks = kStandIns;

}  // namespace

void SetFrontHooks(const FrontHooks* hooks) {
  g_hooks = hooks != nullptr ? *hooks : kStandIns;
  if (g_hooks.start_logo_movie == nullptr) g_hooks.start_logo_movie = &NoMovie;
}

const FrontHooks& GetFrontHooks() { return g_hooks; }
