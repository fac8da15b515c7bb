#pragma once
// The pieces of the frame step that tests and the solver reach directly.

#include <cstdint>

#include "physics/engine/phys_world.h"

// The sub-step count of a frame: dt / maximum truncated, at least 1, plus 1
// when dt / n still exceeds the maximum.
int32_t phys_substep_count(float dt, float max_substep);

// Sorts the contacts in use by their sort key, largest first, when there are
// at least four; fewer keep their order.
void phys_sort_contacts(phys_world& world);

// Groups the bodies of the world into islands through their constraints and
// contacts, links every island's constraints to its root, writes the roots to
// the body scratch array (largest first) and builds the solver's island list
// (smallest first). Returns the largest island sub-step count (0 when there
// is no island). Roots that do not fit the scratch array are left out of the
// list for this sub-step.
int32_t phys_build_islands(phys_world& world, float h);

// Points in a chain of contact-point blocks.
uint32_t phys_contact_chain_points(const phys_contact_block* block);

// Rotates the pulse-sum buffers and releases the contacts that received no
// points in this sub-step; the others keep this sub-step's chain as their
// previous one.
void phys_reap_contacts(phys_world& world);
