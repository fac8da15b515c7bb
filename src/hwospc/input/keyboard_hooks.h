#pragma once
// Key and character events from the window procedure go to the hooks that a
// component (text entry, say) installs, each a function with a user-data
// word; with none installed they are dropped. The devices themselves read
// DirectInput, not these.

#include <cstdint>

using key_hook_function = void (*)(bool down, int32_t key_code, void* user_data);
using char_hook_function = void (*)(uint32_t character, void* user_data);

// Null uninstalls. The two slots are independent.
void set_key_hook(key_hook_function hook, void* user_data);
void set_char_hook(char_hook_function hook, void* user_data);

// A key press (down) or release, the key code translated through the window
// procedure's scan table: the key hook's call, when one is installed.
void key_hook_notify(bool down, int32_t key_code);
// A typed character: the character hook's call, when one is installed.
void char_hook_notify(uint32_t character);
