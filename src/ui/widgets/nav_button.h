#pragma once
// The timed "pressed" state of a menu's navigation button: activated with a
// duration, it stays active until that much time has passed in updates.
//
// TODO(ui): the labelled button (its label text highlighted on activate,
// shown and hidden with the button) and the navigation widget's SetLabels
// come with the text object and the widget base; neither is in the tree yet.

#include <cstdint>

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
