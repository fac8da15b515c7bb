/*
 * Sends key and character events with no listener, a full listener and one with only a key hook,
 * and checks what a shared list of strings has heard. The installed listener is global state, so
 * the test uninstalls it after each part.
 */
#include "hwospc/input/keyboard_listener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> heard;

TEST(KeyboardListener, EventsReachTheInstalledListenerOnly) {
  heard.clear();
  key_event(true, 45);  // none installed: dropped
  char_event('a');
  EXPECT_TRUE(heard.empty());
  int context = 7;
  const keyboard_listener listener = {
      [](void* c, bool down, int32_t code) {
        heard.push_back(std::to_string(*static_cast<int*>(c)) + (down ? " down " : " up ") + std::to_string(code));
      },
      [](void* c, uint32_t character) { heard.push_back("char " + std::to_string(character)); }, &context};
  set_keyboard_listener(&listener);
  key_event(true, 45);
  key_event(false, 45);
  char_event('a');
  set_keyboard_listener(nullptr);
  key_event(true, 1);
  EXPECT_EQ(heard, (std::vector<std::string>{"7 down 45", "7 up 45", "char 97"}));

  const keyboard_listener keys_only = {[](void*, bool, int32_t) { heard.push_back("key"); }, nullptr, nullptr};
  set_keyboard_listener(&keys_only);
  char_event('b');  // no character hook: dropped
  key_event(true, 2);
  set_keyboard_listener(nullptr);
  EXPECT_EQ(heard.back(), "key");
  // The three entries from the first listener plus one "key"; the character sent to the key-only
  // listener added nothing.
  EXPECT_EQ(heard.size(), 4u);
}

}  // namespace
