/*
 * Keeps one global function and user-data pair per event kind; installing overwrites the pair and
 * notifying calls it synchronously.
 */
#include "hwospc/input/keyboard_hooks.h"

namespace {

struct key_hook_slot {
  key_hook_function function;
  void* user_data;
};
struct char_hook_slot {
  char_hook_function function;
  void* user_data;
};

key_hook_slot key_hook = {nullptr, nullptr};
char_hook_slot char_hook = {nullptr, nullptr};

}  // namespace

// A null hook drops its user data too, leaving no stale pointer.
void set_key_hook(key_hook_function hook, void* user_data) { key_hook = {hook, hook != nullptr ? user_data : nullptr}; }

void set_char_hook(char_hook_function hook, void* user_data) {
  char_hook = {hook, hook != nullptr ? user_data : nullptr};
}

void key_hook_notify(bool down, int32_t key_code) {
  if (key_hook.function != nullptr) key_hook.function(down, key_code, key_hook.user_data);
}

void char_hook_notify(uint32_t character) {
  // Both slot fields are read before the call, so a hook may replace itself while running.
  if (char_hook.function != nullptr) char_hook.function(character, char_hook.user_data);
}
