#include "ui/text/message_text.h"

MessageText::~MessageText() = default;

void MessageText::Start() {
  clock = 0.0f;
  active = running = duration != 0.0f ? 1 : 0;
}

void MessageText::Update(float dt) {
  if (active == 0 || running == 0) return;
  clock += dt;
  if (clock < fade_in_time) {
    // The fade-in runs twice as fast as its time and shows nothing below
    // 0.3; it is not held at 1, so a long fade-in overshoots.
    alpha = 2.0f * clock;
    if (alpha < 0.3f) alpha = 0.0f;
    return;
  }
  if (hold_time < 0.0f || clock <= hold_time) {
    alpha = 1.0f;
  } else if (clock < duration) {
    alpha = 1.0f - (clock - hold_time) / (duration - hold_time);
  } else {
    active = 0;
    alpha = 0.0f;
  }
}
