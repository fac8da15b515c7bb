#pragma once
// A headless run's way into the pause menu: on the given rendered world
// frame the pause control is pressed as a player presses it, on the
// keyboard and on pad 0 (escape and start down for one frame, up on the
// next; pad 0 then rests), and the menu is left open for the rest of the
// run. Frame 0: never.

#include <cstdint>

void demo_pause_drive_set(uint32_t frame);
// Once a rendered world frame (at the observer point after the world is drawn).
void demo_pause_drive_step();
