#pragma once
// A character that records the calls it makes into the operations other
// character code fills later (actions, motions, mode, voice, effect stop)
// and answers a chosen body model. ChangeMode also stores the mode, as the
// real one does.
#include <sstream>
#include <string>
#include <vector>

#include "chara/character/character.h"

class RecordingCharacter : public CCharacter {
 public:
  std::vector<std::string> calls;
  int body_model = -1;

  void StartAction(int action, int step, CameraManager* camera, int attack_kind, bool keep_frame) override {
    Record("StartAction", {action, step, camera != nullptr ? 1 : 0, attack_kind, keep_frame ? 1 : 0});
  }
  void SetMotion(int action, int step, bool keep_frame, CameraManager* camera) override {
    Record("SetMotion", {action, step, keep_frame ? 1 : 0, camera != nullptr ? 1 : 0});
  }
  void ChangeMode(int mode) override {
    iMode = mode;
    Record("ChangeMode", {mode});
  }
  void EndAction(int ending_action, int next_action, bool keep_frame) override {
    Record("EndAction", {ending_action, next_action, keep_frame ? 1 : 0});
  }
  bool PlayVoice(int voice_row, int priority) override {
    Record("PlayVoice", {voice_row, priority});
    return true;
  }
  void StopEffect(int handle, bool now) override { Record("StopEffect", {handle, now ? 1 : 0}); }
  int GetBodyModelIndex() override { return body_model; }

  // The calls whose name starts with `name`.
  std::vector<std::string> CallsOf(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind(name + "(", 0) == 0) out.push_back(c);
    }
    return out;
  }

 private:
  void Record(const char* name, std::initializer_list<int> args) {
    std::ostringstream s;
    s << name << '(';
    const char* sep = "";
    for (int a : args) {
      s << sep << a;
      sep = ",";
    }
    s << ')';
    calls.push_back(s.str());
  }
};
