// The pair of actors a synchronised motion compensator works on: the owner's
// sync master, or (for a master) its first slave that runs some other class
// of compensator, else the AI's carry link or the hero's pending target.
// The combat and synchronised families share it.
#pragma once

class actor;
class entity_base;

namespace als {

class motion_compensator;

// Fills first and second (both cleared first) for the compensator `self`
// (its owner and class); true when both are set. A slave handle without a
// controller has no owner to look up and is passed over.
bool find_sync_pair(const motion_compensator& self, entity_base** first, entity_base** second);

}  // namespace als
