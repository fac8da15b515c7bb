#pragma once
// One step of the live world per game frame: every subsystem's frame work in
// a fixed order, each handed the raw frame time, the time scaled by the world
// clock or the hero's own time. Work one step runs as jobs is finished before
// a later step reads it; three pieces run on: the particle jobs (waited for
// later in the frame), the ped spawn searches (waited for by the next frame's
// ped step) and the avoidance jobs (waited for by the next tick).
//
// After steps 8, 18 and 43 the frame observers added at those points run
// (app/world_frame/frame_observers.h); nothing else outside the game's own steps does.
//
// Main thread, once per frame while the game is in play and the world is
// neither frozen nor stepped past.

class world;

void world_frame_advance(world* w, float dt);

// The hero's time step: dt times the factor of the hero's time interface
// when it has one, else times the world clock's global time scale.
float world_hero_time_step(const world* w, float dt);
