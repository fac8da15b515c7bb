/*
 * Exercises the key and character hooks through their setters and notify calls. Both callbacks
 * append to one shared list, each entry starting with the number its user pointer leads to, so a
 * test can tell which hook ran, with whose data and in what order.
 */
#include "hwospc/input/keyboard_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> heard;

void on_key(bool down, int32_t code, void* user) {
  heard.push_back(std::to_string(*static_cast<int*>(user)) + (down ? " down " : " up ") + std::to_string(code));
}
void on_char(uint32_t character, void* user) {
  heard.push_back(std::to_string(*static_cast<int*>(user)) + " char " + std::to_string(character));
}

class KeyboardHooks : public ::testing::Test {
 protected:
  void SetUp() override { heard.clear(); }
  void TearDown() override {
    // A hook stays installed after a test body ends, while its user pointer leads to a local of
    // that body, so both are removed before the next test.
    set_key_hook(nullptr, nullptr);
    set_char_hook(nullptr, nullptr);
  }
};

TEST_F(KeyboardHooks, WithoutHooksNotificationsDoNothing) {
  key_hook_notify(true, 45);
  key_hook_notify(false, 45);
  char_hook_notify('a');
  EXPECT_TRUE(heard.empty());
}

TEST_F(KeyboardHooks, EachHookGetsItsOwnCallsWithItsOwnUserData) {
  int key_user = 7, char_user = 9;
  set_key_hook(on_key, &key_user);
  key_hook_notify(true, 45);
  char_hook_notify('b');  // no character hook yet: dropped
  set_char_hook(on_char, &char_user);
  key_hook_notify(false, 45);
  char_hook_notify('a');
  set_key_hook(nullptr, &key_user);  // uninstalled: the character hook stays
  key_hook_notify(true, 1);
  char_hook_notify('c');
  EXPECT_EQ(heard, (std::vector<std::string>{"7 down 45", "7 up 45", "9 char 97", "9 char 99"}));
}

}  // namespace
