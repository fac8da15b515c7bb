// Random floats from the run time's rand(), whose order of draws the game
// relies on.
#pragma once

// rand() / 32767 * max: a value in [0, max].
float random_float(float max);
// a + (b - a) * rand() / 32767.
float random_range(float a, float b);
// rand() x (1 / 32767): a value in [0, 1], 1.0 itself when rand() is 32767.
float random_unit_float();
