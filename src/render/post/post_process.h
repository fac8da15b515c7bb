#pragma once
// The post-process filter chain's per-frame timers.
//
// TODO(render): the chain, its accumulated time and four countdowns.

// Advances the chain's timers by dt seconds.
void post_process_advance(float dt);
