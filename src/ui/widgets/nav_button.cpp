/*
 * Counts a press's time up from zero and ends it once the duration is reached.
 */
#include "ui/widgets/nav_button.h"

void SimpleNavButton::Activate(float duration_seconds) {
  duration = duration_seconds;
  active = 1;
  timer = 0.0f;
}

void SimpleNavButton::Update(float dt) {
  if (active == 0) return;
  timer += dt;
  if (timer >= duration) active = 0;
}
