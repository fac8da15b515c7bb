#pragma once
// The timed "pressed" state of a menu's navigation button: activated with a
// duration, it stays active until that much time has passed in updates.
//
// The labelled form keeps its label text highlighted while deactivated and
// shown with the button.
//
// The prompt widget with a label and a glyph (IGO3DNavButtonWidget, its
// SetLabels among them) is ui/front_end/nav_button_widget.h.

#include <cstdint>

class IGO3DText;

class SimpleNavButton {
 public:
  SimpleNavButton() = default;
  virtual ~SimpleNavButton() = default;

  // Stores the duration, sets active and restarts the timer.
  virtual void Activate(float duration_seconds);
  // While active the timer grows by dt; once it has reached the duration
  // (also one reached before this update) active is cleared.
  virtual void Update(float dt);

  uint8_t active = 0;
  float timer = 0.0f;
  float duration = 0.0f;
};

// A navigation button with a label text (owned). Its press is not timed:
// Activate sets it and only Deactivate clears it.
class SimpleTextNavButton : public SimpleNavButton {
 public:
  // Takes the label (null: a button without one).
  explicit SimpleTextNavButton(IGO3DText* label_text = nullptr) : label(label_text) {}
  ~SimpleTextNavButton() override;
  SimpleTextNavButton(const SimpleTextNavButton&) = delete;
  SimpleTextNavButton& operator=(const SimpleTextNavButton&) = delete;

  // The label's highlight off, state 0, active set; the duration is not
  // kept.
  void Activate(float duration_seconds) override;
  // Keeps the label's visibility in step with the shown flag; the base's
  // timer does not run.
  void Update(float dt) override;
  // The label's highlight on, state 3, active cleared.
  virtual void Deactivate();
  // Stores the flag and shows or hides the label at once.
  virtual void SetShown(bool shown);

  IGO3DText* label;
  float value = 0.0f;
  uint32_t state = 0;
  uint8_t shown = 0;
};
