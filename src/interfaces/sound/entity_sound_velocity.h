#pragma once
// The velocity an entity's sounds move with: the physical interface's while
// physics moves it (a prop, a ragdoll, physics on and not suspended while it
// is not standing managed), else the player interface's smoothed one, else
// its absolute velocity. An actor without a physical interface takes its
// physics body's when the physics world simulates it. Zero for anything else.

#include "core/math/vector3d.h"

class entity_base;

vector3d sound_get_entity_velocity(entity_base* e);
