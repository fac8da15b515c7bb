#pragma once
// The scripts' typed AI parameters: those of an actor's ai_core (a
// vehicle's traffic record for a vehicle) through the ai_param natives,
// and those of one behaviour module of the core, named by its kind, through
// the inode_param natives; each read with or without a default, and the
// writes.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"

class param_list;

std::span<const script_core_native> ai_param_natives();

// Where an entity's AI parameters live: a vehicle's traffic record, else
// its ai_core's list; null without either. *found tells whether the handle
// named a live entity at all.
param_list* ai_params_of(uint32_t handle, bool* found);
