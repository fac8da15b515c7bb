#pragma once
// The frame render's steps of the material and light animation: the light
// flickers, the colour adjustments and the global lighting environment.
//
// The lights' flickers run where their records are built (each light hands
// its record to its behaviour's projector as an environment's frame record
// lists its lights), and the colour adjustments over time run in the
// material trees of each drawn instance. TODO(render): what these two
// frame-level steps do besides is not known; they only mark the frame.

#include <cstdint>

// The light flickers' render update, once per rendered frame.
void light_flickers_render_update();
// Draws the colour adjustments into the current scene.
void colour_adjustments_draw();
// Evaluates the global lighting environment for the frame (its record of
// the frame); the word the scenes carry in their environment parameter (0
// while there is none).
uint32_t global_lighting_environment_apply();
