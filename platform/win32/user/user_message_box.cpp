// Message boxes of the headless user stand-in: answered by a test script or
// with IDOK, and recorded.
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "win32/user/user_state.h"

using namespace platform::user;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  state_t& s = state();
  int answer = IDOK;
  double delay_ms = 0.0;
  bool scripted = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.message_box_scripts.empty()) {
      answer = s.message_box_scripts.front().answer;
      delay_ms = s.message_box_scripts.front().delay_ms;
      s.message_box_scripts.pop_front();
      scripted = true;
    }
    s.message_boxes.push_back(user_message_box{owner, text ? std::u16string(text) : std::u16string(),
                                               caption ? std::u16string(caption) : std::u16string(), type, answer});
  }
  std::string text8 = utf16_to_utf8(text), caption8 = utf16_to_utf8(caption);
  char head[48];
  snprintf(head, sizeof head, " type=0x%x -> %d", type, answer);
  platform::call_log_record("win32", "MessageBoxW", "\"" + caption8 + "\" \"" + text8 + "\"" + head);
  if (!scripted) fprintf(stderr, "[message box] %s: %s (answered %d)\n", caption8.c_str(), text8.c_str(), answer);

  // The box stays up for the scripted time: the game clock moves on while
  // the main thread waits for the user.
  if (delay_ms > 0.0) {
    if (platform::game_clock_is_driven())
      platform::game_clock_advance_ms(delay_ms);
    else
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms));
  }
  return answer;
}

void user_control_script_message_box(int answer, double delay_ms) {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.message_box_scripts.push_back(message_box_script{answer, delay_ms});
}

std::vector<user_message_box> user_control_message_boxes() {
  state_t& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.message_boxes;
}
