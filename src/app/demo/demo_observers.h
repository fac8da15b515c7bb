#pragma once
// The headless runner's watchers of the game's frame, each at its point of
// the frame (app/world_frame/frame_observers.h):
//   after the animation step: the animated actors' and the demo actors'
//     entity interfaces' samples;
//   after the AI step: the AI's and the pooled peds' samples;
//   after the trigger step: the walk, the hero's ground probe, the crate
//     drop and the pad script, in that order;
//   once the world has been drawn: the city view's line and totals, and
//     the draw digest of the last presented frame.
// Each piece is set up by its own call before the run (demo_walk_set,
// hero_ground_probe_set_period, demo_crate_drop_enable, demo_pad_script_load,
// city_view_report_set_period); one left unset does nothing.

void demo_observers_install();
void demo_observers_remove();
