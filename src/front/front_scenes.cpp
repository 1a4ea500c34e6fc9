#include "front/front_scenes.h"

#include "game/content_packs.h"
#include "game/message_win_hooks.h"
#include "game/progress.h"
#include "game/reward_notice_hooks.h"
#include "game/save_requests.h"
#include "system/task.h"

namespace {

enum TitleStep : uint32_t { kPrepare = 0, kWaitScan, kNextNotice, kWaitNotice, kAtTitle };

}  // namespace

void TitleSceneMove(CTask* task) {
  switch (TaskGetParam(task)) {
    case kPrepare: {
      GetSysSaveRequest()->Prepare(kSysPartContentPacks);
      const TaskCallback scan = GetContentPackScanTask();
      if (GetRunTimeData()->content_scan_byte == 0 && scan != nullptr &&
          TaskCreate(task, scan, nullptr) != nullptr) {
        TaskSetParam(task, kWaitScan);
      } else {
        TaskSetParam(task, kNextNotice);
      }
      break;
    }
    case kWaitScan:
      if (TaskGetSignal(task) == 0) break;
      TaskClearSignal(task);
      GetRunTimeData()->content_scan_byte = 1;
      TaskSetParam(task, kNextNotice);
      break;
    case kNextNotice:
      if (const ContentPackEntry* pack = TakeNextNewContentPack()) {
        GetMessageWinHooks().set_text(pack->text);
        GetMessageWinHooks().open(3);
        GetRewardNoticeHooks().play_random_chara_voice_line7();
        TaskSetParam(task, kWaitNotice);
      } else {
        GetSysSaveRequest()->StartIfChanged();
        TaskSetParam(task, kAtTitle);
      }
      break;
    case kWaitNotice:
      if (GetMessageWinHooks().is_closed()) TaskSetParam(task, kNextNotice);
      break;
    default:
      break;
  }
}
