/*
 * Keeps the resource context stack and the world's own stack in step, holding both resource locks
 * from push to pop, so each pair must nest and stay on one thread.
 */
#include "resources/packs/world_pack_stack.h"

#include <vector>

#include "resources/packs/resource_context.h"

namespace {
// Sixteen slots reserved up front: creation nests only a few deep.
std::vector<resource_pack_slot*>& stack() {
  static std::vector<resource_pack_slot*> packs = [] {
    std::vector<resource_pack_slot*> v;
    v.reserve(16);
    return v;
  }();
  return packs;
}
}  // namespace

void world_push_pack(resource_pack_slot* slot) {
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  resource_context_push(slot);
  stack().push_back(slot);
}

void world_pop_pack() {
  if (!stack().empty()) stack().pop_back();
  resource_context_pop();
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
}

// Blocks while another thread is between its push and pop, since that thread holds this lock
// throughout.
resource_pack_slot* world_current_pack() {
  recursive_lock_guard guard(&resource_context_lock);
  return stack().empty() ? nullptr : stack().back();
}

uint32_t world_pack_depth() {
  recursive_lock_guard guard(&resource_context_lock);
  return static_cast<uint32_t>(stack().size());
}
