/*
 * Holds one copied listener and passes key and character events to whichever of its hooks are set,
 * along with its context; all-null members stand for no listener.
 */
#include "hwospc/input/keyboard_listener.h"

namespace {
keyboard_listener current = {nullptr, nullptr, nullptr};
}

void set_keyboard_listener(const keyboard_listener* listener) {
  current = listener != nullptr ? *listener : keyboard_listener{nullptr, nullptr, nullptr};
}

void key_event(bool down, int32_t key_code) {
  if (current.key != nullptr) current.key(current.context, down, key_code);
}

void char_event(uint32_t character) {
  if (current.character != nullptr) current.character(current.context, character);
}
