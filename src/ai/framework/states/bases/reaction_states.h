#pragma once
// The shared reaction states an actor is put in when he is hit: wounded (a
// hit reaction), blast (exploded_state), wall splat, stunned, dead, and held
// in a strength test. Each lives in ai/states/reactions; this header gathers
// them for the hero's reaction states and the state class table.

#include <cstdint>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/states/reactions/death_state.h"
#include "ai/states/reactions/exploded_state.h"
#include "ai/states/reactions/stun_state.h"
#include "ai/states/reactions/synced_controlled_idle_state.h"
#include "ai/states/reactions/wall_splat_state.h"
#include "ai/states/reactions/wounded_state.h"

// Binds the classes above to the class registry and the state factory (the
// AI core's binding calls it).
void bind_reaction_state_classes();
