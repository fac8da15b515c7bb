#pragma once
// Key and character events from the window procedure go to the keyboard
// listener that a component (text entry, say) installs; with none installed
// they are dropped. The devices themselves read DirectInput, not these.

#include <cstdint>

struct keyboard_listener {
  void (*key)(void* context, bool down, int32_t key_code);
  void (*character)(void* context, uint32_t character);
  void* context;
};

// Copied; null uninstalls.
void set_keyboard_listener(const keyboard_listener* listener);

// A key press (down) or release, the key code translated through the window
// procedure's scan table.
void key_event(bool down, int32_t key_code);
// A typed character.
void char_event(uint32_t character);
