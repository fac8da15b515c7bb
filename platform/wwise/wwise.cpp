// Sound engine stand-in: lifecycle and game-object bookkeeping.
#include "wwise/wwise.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "common/call_log.h"
#include "wwise/wwise_control.h"

namespace {

struct engine_state {
  std::mutex lock;
  bool initialized = false;
  std::set<AkGameObjectID> objects;
  std::vector<AkGameObjectID> stop_all_calls;
  size_t render_calls = 0;
};

engine_state& state() {
  static engine_state* s = new engine_state;
  return *s;
}

std::string object_text(AkGameObjectID id) {
  if (id == AK_INVALID_GAME_OBJECT) return "all";
  return std::to_string(id);
}

AKRESULT logged(const char* call, AKRESULT result, const std::string& args) {
  platform::call_log_record("wwise", call, args + " -> " + std::to_string(static_cast<int>(result)));
  return result;
}

}  // namespace

namespace AK::SoundEngine {

AKRESULT Init(AkInitSettings* settings, AkPlatformInitSettings* platform_settings) {
  engine_state& s = state();
  AKRESULT result;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    result = s.initialized ? AK_Fail : AK_Success;
    s.initialized = true;
  }
  return logged("Init", result, "");
}

bool IsInitialized() {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.initialized;
}

void Term() {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.initialized = false;
    s.objects.clear();
  }
  platform::call_log_record("wwise", "Term");
}

AKRESULT RegisterGameObj(AkGameObjectID game_object, const char* name) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized && game_object != AK_INVALID_GAME_OBJECT) {
      s.objects.insert(game_object);
      result = AK_Success;
    }
  }
  return logged("RegisterGameObj", result, object_text(game_object) + (name ? std::string(" ") + name : ""));
}

AKRESULT UnregisterGameObj(AkGameObjectID game_object) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized && s.objects.erase(game_object)) result = AK_Success;
  }
  return logged("UnregisterGameObj", result, object_text(game_object));
}

void StopAll(AkGameObjectID game_object) {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.stop_all_calls.push_back(game_object);
  }
  platform::call_log_record("wwise", "StopAll", object_text(game_object));
}

AKRESULT RenderAudio() {
  engine_state& s = state();
  AKRESULT result;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.render_calls;
    result = s.initialized ? AK_Success : AK_Fail;
  }
  return logged("RenderAudio", result, "");
}

}  // namespace AK::SoundEngine

void wwise_control_reset() {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.initialized = false;
  s.objects.clear();
  s.stop_all_calls.clear();
  s.render_calls = 0;
}

std::vector<AkGameObjectID> wwise_control_game_objects() {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return std::vector<AkGameObjectID>(s.objects.begin(), s.objects.end());
}

std::vector<AkGameObjectID> wwise_control_stop_all_calls() {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.stop_all_calls;
}

size_t wwise_control_render_calls() {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.render_calls;
}
