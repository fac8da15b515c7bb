#pragma once
// The entity natives over an entity's physical interface settings: mass,
// slide and bounce, the physics, suspension and gravity switches, the
// gravity multiplier, biped permission, angular velocity, immobility and
// the velocity cancel; the standing interface's switches and its test; an
// actor's collision and character-collision switches. Without the
// interface a getter answers 0 and a setter does nothing.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_physical_natives();
