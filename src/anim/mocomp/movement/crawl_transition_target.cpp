#include "anim/mocomp/movement/crawl_transition_target.h"

#include <cstdint>

#include "anim/ik/crawl/crawl_surface_probes.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"

namespace {

struct target_slot {
  uint32_t handle;  // 0: free
  bool found;
};

constexpr uint32_t slot_count = 16;
target_slot slots[slot_count] = {};
uint32_t next_slot = 0;  // the slot a new actor takes when none is free
constinit recursive_lock slots_lock{};

// The actor's slot, or a slot given to it (the oldest one taken over when
// the table is full).
target_slot& slot_for(uint32_t handle) {
  target_slot* free_slot = nullptr;
  for (target_slot& s : slots) {
    if (s.handle == handle) return s;
    if (s.handle == 0 && free_slot == nullptr) free_slot = &s;
  }
  if (free_slot == nullptr) {
    free_slot = &slots[next_slot];
    next_slot = (next_slot + 1) % slot_count;
  }
  free_slot->handle = handle;
  free_slot->found = false;
  return *free_slot;
}

}  // namespace

void crawl_transition_mocomp_find_target(actor* a) {
  if (a == nullptr || a->world_po == nullptr || a->handle == 0) return;
  bool crawlable = false;
  const bool found = crawl_find_surface(po_position(*a->world_po), crawl_transition_target_radius, nullptr, nullptr,
                                        a, false, nullptr, &crawlable) &&
                     crawlable;
  recursive_lock_guard guard(&slots_lock);
  slot_for(a->handle).found = found;
}

bool crawl_transition_mocomp_has_target(const actor* a) {
  if (a == nullptr || a->handle == 0) return false;
  recursive_lock_guard guard(&slots_lock);
  for (const target_slot& s : slots)
    if (s.handle == a->handle) return s.found;
  return false;
}
