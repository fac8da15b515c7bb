#pragma once
// The physical interface natives of an entity's dynamic pendulums, each by
// its index in the interface's list: the length, the attach limb and the
// two orientation switches. A pendulum that cannot be found is left alone
// and reads as 0 (its limb as -1). Scripts also add a dynamic pendulum,
// hung from a point or an entity, and take one away by its id.

#include <span>

#include "script/library/script_core_natives.h"

class entity_base;
struct pendulum;

std::span<const script_core_native> dynamic_pendulum_natives();

// The length a script asks of a pendulum on e: a negative one means "as far
// as e hangs from the pendulum's anchor now", so the anchor is set first.
float pendulum_script_length(pendulum& p, entity_base* e, float asked);
