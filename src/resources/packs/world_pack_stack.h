#pragma once
// The world's stack of current packs: code that makes a pack's entities
// pushes the pack both here and on the resource context stack, holding both
// resource locks until the matching pop.
//
// TODO(world): the world's entity list owns this stack once the world
// object exists; the operations stay these.

#include <cstdint>

class resource_pack_slot;

// Takes resource_system_lock and resource_context_lock, pushes the slot on
// the resource context stack and on the world's stack.
void world_push_pack(resource_pack_slot* slot);
// Pops both stacks and releases both locks once.
void world_pop_pack();
// The world's current pack, or null.
resource_pack_slot* world_current_pack();
uint32_t world_pack_depth();
