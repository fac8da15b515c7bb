/*
 * Polls the menu buttons and turns a held direction into scroll steps. Update settles which
 * direction counts and passes Held its state from the previous poll; a true result calls the
 * derived class's step. Both directions share one hold timer, which a fresh press resets.
 */
#include "ui/widgets/menus/scrollable.h"

#include "ui/input/ui_buttons.h"

IGO3DScrollable::~IGO3DScrollable() = default;

bool IGO3DScrollable::Held(bool was_held, float dt) {
  bool step = false;
  if (!was_held) {
    // A fresh press steps at once and starts the hold over.
    held_time = 0.0f;
    repeat_countdown = 0.0f;
    step = true;
  } else if (held_time > repeat_delay) {
    if (repeat_countdown <= 0.0f) {
      step = true;
      repeat_countdown = repeat_interval;
    }
    // Also runs in the poll that reloads it: with polls of 1/64 s, 0.05 falls below 0 after four,
    // so every fourth poll steps.
    repeat_countdown -= dt;
  }
  held_time += dt;
  return step;
}

void IGO3DScrollable::Update(float dt) {
  if (enabled == 0) return;
  const bool up = ui_is_button_down(up_code) || ui_is_button_down(alternative_up_code);
  bool down = ui_is_button_down(down_code) || ui_is_button_down(alternative_down_code);
  if (up) {
    // Also stores down as not held, so releasing up while down stays pressed counts as a fresh
    // press.
    down = false;
    if (Held(up_held != 0, dt)) ScrollUpStep(1);
  } else if (down) {
    if (Held(down_held != 0, dt)) ScrollDownStep(1);
  }
  up_held = up ? 1 : 0;
  down_held = down ? 1 : 0;
}

void IGO3DScrollable::SetEnabled(bool on) { enabled = on ? 1 : 0; }
void IGO3DScrollable::SetRepeatDelay(float seconds) { repeat_delay = seconds; }
void IGO3DScrollable::SetRepeatInterval(float seconds) { repeat_interval = seconds; }
void IGO3DScrollable::SetUpCodes(uint32_t code, uint32_t alternative) {
  up_code = code;
  alternative_up_code = alternative;
}
void IGO3DScrollable::SetDownCodes(uint32_t code, uint32_t alternative) {
  down_code = code;
  alternative_down_code = alternative;
}
void IGO3DScrollable::ScrollUpStep(uint32_t) {}
void IGO3DScrollable::ScrollDownStep(uint32_t) {}
