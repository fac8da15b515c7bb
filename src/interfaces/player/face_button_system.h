#pragma once
// What the hero's input challenges and the AI's carry prompts ask of the
// HUD's face-button system (here, below both): on-screen button glyphs made
// by glyph type, each with an id, a place on the 640 by 480 virtual screen,
// a scale and an animation of its type (23 per type) with a speed and a play
// position. The detectors and the challenge records keep the ids, the
// animation indices and the timing; the system only draws.
//
// The HUD's face-button system answers through interfaces_ui
// (interfaces/base/interfaces_ui.h), which the UI installs.

#include "interfaces/base/interfaces_ui.h"

// Where the detectors' glyphs stand on the virtual screen.
inline constexpr float prompt_x = 320.0f;
inline constexpr float prompt_y = 368.0f;
inline constexpr float pull_prompt_x = 420.0f;
