#pragma once
// The script functions of an entity's one script pendulum (the first of its
// physical interface's simple pendulums): hang it from a point or from
// another entity, take it down, and choose the ragdoll limb it holds.
// Anything without a physical interface is left alone.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> pendulum_natives();
