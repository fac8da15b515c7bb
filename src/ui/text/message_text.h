#pragma once
// MessageText: the timed line of the message, hint and objective widgets.
// Once started it fades its line in, holds it and fades it out over its
// duration, then ends itself; the widgets draw their text at its alpha.

#include <cstdint>

#include "core/strings/mstring.h"

class MessageText {
 public:
  MessageText() = default;
  explicit MessageText(const mString& line, float seconds = 0.0f, float fade_in = 0.0f, float hold = -1.0f,
                       int32_t message_id = -1)
      : text(line), duration(seconds), fade_in_time(fade_in), hold_time(hold), id(message_id) {}
  virtual ~MessageText();

  // Runs it from its start: a message of no duration never runs.
  void Start();
  // While active and running: the clock moves on and the alpha follows it.
  virtual void Update(float dt);

  mString text;
  float duration = 0.0f;   // seconds from the start to the end
  float clock = 0.0f;      // seconds since the start
  uint8_t active = 0;
  uint8_t running = 0;
  float alpha = 0.0f;      // 0 .. 1, and past 1 late in the fade-in
  float fade_in_time = 0.0f;
  float hold_time = -1.0f; // the fade-out starts after it; negative: never
  int32_t id = -1;
  uint32_t visible = 1;
};
