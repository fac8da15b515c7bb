#pragma once
// A value that follows its target at a rate up and a rate down per second:
// the sound interfaces' obstruction and the vehicles' rate limiters.

struct sound_value {
  float current;
  float rate_up;
  float rate_down;
  float target;
};

// Moves current toward target by at most rate x dt; lands on it when closer.
inline void sound_value_approach(sound_value& v, float dt) {
  const float gap = v.target - v.current;
  if (gap > 0.0f) {
    const float step = v.rate_up * dt;
    v.current = step >= gap ? v.target : v.current + step;
  } else if (gap < 0.0f) {
    const float step = v.rate_down * dt;
    v.current = step >= -gap ? v.target : v.current - step;
  }
}
