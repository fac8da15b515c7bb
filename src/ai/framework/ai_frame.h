#pragma once
// The AI step of the world frame. Under the global AI lock throughout, in
// this order: list upkeep (suspend or resume each core by its actor's region
// and hidden bit, team re-read, alive byte, moves between the active and
// the light list); the team lists rebuilt; combat bookkeeping; module pass
// 0; the strategy scheduler; the pre-frame jobs; the tactics scheduler; the
// cores' own jobs; module pass 1. Each batch of jobs has finished before
// the next step starts, so a serial frame and a parallel one do the same
// work in the same order wherever no random draw is made.

#include <cstdint>

struct ai_core;

void ai_frame_advance(float dt);

// A module pass (0 the frame pass, 1 the post-frame pass) under the
// module-list lock: determiner jobs choose each kind list's modules (all of
// them when its first says all do, else those that want the pass, skipping
// suspended owners); then list by list the chosen run, as one job each when
// the list's first may run as a job, else here in list order, each with its
// own time step. Nothing before the set's first registration. A module
// registered from inside the pass joins at its close.
void ai_module_pass(float dt, uint32_t pass);

// Step 1 of the frame: every core of the active list, then of the light
// list (including those just moved there; not those just moved out).
void ai_list_upkeep();

// The suspend rule, afresh every frame: the actor stands in no loaded region
// (unless the core is exempt from that test) or is hidden. A core without an
// actor is never suspended.
bool ai_core_actor_lacks_region(const ai_core* core);
// The light-list rule: not exempt, not mission-tracked, and a light
// resource, or of the true-neutral team, or a civilian of the civilian team.
bool ai_core_belongs_in_light_list(const ai_core* core);
