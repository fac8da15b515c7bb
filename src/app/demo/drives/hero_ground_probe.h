#pragma once
// The hero's ground probe of a headless run: every so many world frames a
// downward line check under the hero is queued, and once the line-check
// queue has worked it off its result is printed ("hero ground probe: hit
// static leaf at y=0.00", "hero ground probe: hit entity 0x... at y=...",
// or "hero ground probe: nothing within 100 below").

#include <cstdint>

class world;

// Queues a probe every `frames` world frames; 0 turns the probe off.
void hero_ground_probe_set_period(uint32_t frames);
// One world frame: prints a finished probe's result, queues the next one.
// Nothing without a placed hero.
void hero_ground_probe_step(world* w);
