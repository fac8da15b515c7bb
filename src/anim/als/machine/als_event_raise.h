// Raising a state's animation events on the owner: the events whose times
// the machine's newest animation passed between two phases are raised as
// anim_event objects for the owner's entity, with their typed values. The
// animation event jobs run it for each queued machine every frame.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"

class actor;

namespace als {
class state_machine;
}

// Raises the events of the machine's entered state (its first event list, or
// the second with second_list) between the previous phase `from` and the
// phase `to` of the newest track of the machine's layer, on the owner.
// Phases are compared in steps of 1/100000 of a cycle; a looping animation
// compares their fractional parts, and a stretch that wraps raises the
// events on both sides of the wrap. Nothing is raised while a cut scene
// plays.
void raise_animation_events(als::state_machine* machine, float to, float from, actor* owner, bool second_list);

