#pragma once
// IGO3DScrollable: the second base of the list box and the scrollable text.
// It turns a held up or down direction of the menu buttons into one-step
// scroll calls: one at once, then, once the direction has been held longer
// than the repeat delay, one per repeat interval. Up wins when both are
// held. What a step does is the derived class's: the base's steps are empty.

#include <cstdint>

class IGO3DScrollable {
 public:
  IGO3DScrollable() = default;
  IGO3DScrollable(const IGO3DScrollable&) = delete;
  IGO3DScrollable& operator=(const IGO3DScrollable&) = delete;

  // ---- virtual operations, in slot order ----
  virtual ~IGO3DScrollable();
  // The per-frame poll; nothing while disabled.
  virtual void Update(float dt);
  virtual void SetEnabled(bool on);
  virtual void SetRepeatDelay(float seconds);
  virtual void SetRepeatInterval(float seconds);
  // UI button codes (one bit each, see ui_is_button_down) for each direction.
  virtual void SetUpCodes(uint32_t code, uint32_t alternative);
  virtual void SetDownCodes(uint32_t code, uint32_t alternative);
  virtual void ScrollUpStep(uint32_t n);
  virtual void ScrollDownStep(uint32_t n);

  // The poll's state, in the record's order.
  uint8_t enabled = 0;
  float repeat_delay = 0.5f;
  float repeat_interval = 0.05f;
  uint32_t up_code = 4;
  uint32_t down_code = 8;
  uint32_t alternative_up_code = 0x4000;
  uint32_t alternative_down_code = 0x8000;
  uint8_t up_held = 0;
  uint8_t down_held = 0;
  float held_time = 0.0f;
  float repeat_countdown = 0.0f;

 private:
  // One poll of a held direction; true when it steps.
  bool Held(bool was_held, float dt);
};
