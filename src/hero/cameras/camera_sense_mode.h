#pragma once
// The cameras' sense-mode switch: set when the hero enters the sense mode;
// the cameras read it to change their view while the mode runs.

extern float camera_sense_mode_value;
// The value the entry into the sense mode sets.
inline constexpr float camera_sense_mode_on = 2.0f;
