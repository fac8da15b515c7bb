#pragma once
// Key and character events from the window procedure go to the keyboard
// listener that the keyboard device registers; with none registered they are
// dropped.
//
// TODO(hwospc): the keyboard-and-mouse device registers itself here.

#include <cstdint>

struct keyboard_listener {
  void (*key)(void* context, bool down, int32_t key_code);
  void (*character)(void* context, uint32_t character);
  void* context;
};

// Null unregisters.
void set_keyboard_listener(const keyboard_listener* listener);

void key_event(bool down, int32_t key_code);
void char_event(uint32_t character);
