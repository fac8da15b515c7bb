/*
 * Turns the polled state of the menu buttons into single press events for a window. ProcessInput
 * compares the live buttons with held, and a fresh press goes through DispatchButton to a virtual
 * handler. SuppressHeld should run before the first poll, since it loads both masks that
 * ProcessInput tests.
 */
#include "ui/input/input_listener.h"

#include "ui/input/ui_buttons.h"

// With 6, 9 and 12 down and a mask of 3, 6 and 9, this returns 6 and 9; 12 stays quiet too,
// because held now contains it.
uint32_t IGOGenericInputListener::SuppressHeld(uint32_t mask) {
  held = ui_buttons_down();
  uint32_t newly = held & mask;
  suppressed |= newly;
  return newly;
}

void IGOGenericInputListener::ProcessInput() {
  for (int i = 0; i < ui_button_count; ++i) {
    const uint32_t bit = ui_button_bit(i);
    const bool down = ui_button_is_down(i);
    if ((held & bit) != 0) {
      if (!down) {
        held &= ~bit;
        suppressed &= ~bit;
        return;
      }
    } else if (down && (suppressed & bit) == 0) {
      // Marked before the dispatch, so a handler that polls again does not see the same press
      // twice.
      held |= bit;
      DispatchButton(bit, 0);
      return;
    }
  }
}

void IGOGenericInputListener::DispatchButton(uint32_t bit, uint32_t arg) {
  using handler = void (IGOGenericInputListener::*)(uint32_t);
  static constexpr handler handlers[ui_button_count] = {
      &IGOGenericInputListener::OnButton0,  &IGOGenericInputListener::OnButton1,
      &IGOGenericInputListener::OnButton2,  &IGOGenericInputListener::OnButton3,
      &IGOGenericInputListener::OnButton4,  &IGOGenericInputListener::OnButton5,
      &IGOGenericInputListener::OnButton6,  &IGOGenericInputListener::OnButton7,
      &IGOGenericInputListener::OnButton8,  &IGOGenericInputListener::OnButton9,
      &IGOGenericInputListener::OnButton10, &IGOGenericInputListener::OnButton11,
      &IGOGenericInputListener::OnButton12, &IGOGenericInputListener::OnButton13,
      &IGOGenericInputListener::OnButton14, &IGOGenericInputListener::OnButton15,
      &IGOGenericInputListener::OnButton16, &IGOGenericInputListener::OnButton17,
      &IGOGenericInputListener::OnButton18, &IGOGenericInputListener::OnButton19,
      &IGOGenericInputListener::OnButton20, &IGOGenericInputListener::OnButton21,
  };
  // Exactly one of the 22 bits: a mask of several, or none, names no handler.
  if (bit == 0 || (bit & (bit - 1)) != 0 || (bit & ui_button_all) == 0) return;
  // Bit 0x40 has six trailing zeros and so reaches OnButton6.
  const handler on_button = handlers[__builtin_ctz(bit)];
  (this->*on_button)(arg);
}
