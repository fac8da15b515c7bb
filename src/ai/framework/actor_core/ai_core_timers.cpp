// The 32 countdown timers of a core, keyed by name and tied to the AI flags
// of those names, and the AI flags of an actor's basic module.

#include <algorithm>
#include <bit>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"

namespace {

constexpr uint32_t basic_module_kind = 36;

// While this is null, the flags come from the module itself; once set, its answer replaces the
// module's, null included.
ai_basic_flags_lookup basic_lookup = nullptr;

int32_t flag_index(uint32_t name) { return ai_flag_dictionary::instance()->find(name, true); }

}  // namespace

void ai_set_basic_flags_lookup(ai_basic_flags_lookup lookup) { basic_lookup = lookup; }

// Null means there are no flags to work on: a null core, or a core without the kind 36 module.
// That check comes before the lookup, so an installed lookup is never asked about such a core.
ai_flag_set* ai_core_basic_flags(ai_core* core) {
  if (core == nullptr || !core->has_inode(basic_module_kind)) return nullptr;
  if (basic_lookup != nullptr) return basic_lookup(core);
  ai_root_inode* basic = as_root_inode(core->get_inode(basic_module_kind));
  return basic != nullptr ? basic->flags : nullptr;
}

// ---- the core's timers ------------------------------------------------------------------------

namespace {

ai_flag_timer* find_running(std::vector<ai_flag_timer*>& list, uint32_t name) {
  for (ai_flag_timer* t : list)
    if (t->name == name) return t;
  return nullptr;
}

// Whether a timer of that name runs: its AI flag, or for a name without a
// flag, a running record of the name.
bool timer_flag_set(ai_flag_set* f, std::vector<ai_flag_timer*>& list, uint32_t name) {
  const int32_t index = ai_flag_dictionary::instance()->find(name);
  if (index < 0) return find_running(list, name) != nullptr;
  return f->get(index);
}

}  // namespace

// For a name that already counts as running, the new duration and mirror are ignored and the
// existing record, if there is one, restarts.
bool ai_core::activate_timer(uint32_t name, const slim::float_option_var& duration, uint32_t mirror) {
  ai_flag_set* f = ai_core_basic_flags(this);
  if (f == nullptr) return false;
  // The lock has to be recursive, because restart_timer takes it again while it is held here.
  recursive_lock_guard hold(&timer_lock);
  if (timer_flag_set(f, active_timers, name)) {
    restart_timer(name, false);
    return true;
  }
  // With all 32 bits set, countr_one would give 32, which is past the last slot and an invalid
  // shift.
  if (timer_slots_in_use == ~0u) return false;
  // Counting the trailing ones finds the lowest free slot: 0b1011 gives 2, and the mask becomes
  // 0b1111.
  const uint32_t slot = static_cast<uint32_t>(std::countr_one(timer_slots_in_use));
  timer_slots_in_use |= 1u << slot;
  ai_flag_timer* t = &timers[slot];
  t->slot = static_cast<int32_t>(slot);
  t->start(name, duration, mirror, this);
  active_timers.push_back(t);
  return true;
}

void ai_core::restart_timer(uint32_t name, bool only_if_flag_set) {
  ai_flag_set* f = ai_core_basic_flags(this);
  if (f == nullptr) return;
  recursive_lock_guard hold(&timer_lock);
  if (only_if_flag_set && !timer_flag_set(f, active_timers, name)) return;
  if (ai_flag_timer* t = find_running(active_timers, name)) t->restart();
}

namespace {

// The caller holds timer_lock. The mask bit is cleared before slot becomes -1, since the shift
// needs the old number. The erase invalidates the caller's iterator.
void free_timer(ai_core* core, std::vector<ai_flag_timer*>::iterator it) {
  ai_flag_timer* t = *it;
  core->timer_slots_in_use &= ~(1u << t->slot);
  t->slot = -1;
  core->active_timers.erase(it);
}

}  // namespace

void ai_core::deactivate_timer(uint32_t name) {
  ai_flag_set* f = ai_core_basic_flags(this);
  if (f == nullptr) return;
  recursive_lock_guard hold(&timer_lock);
  if (!timer_flag_set(f, active_timers, name)) return;
  auto it = std::find_if(active_timers.begin(), active_timers.end(),
                         [name](ai_flag_timer* t) { return t->name == name; });
  // A flag can be set without a record, for example through ai_set_ai_flag; it is then left as it
  // is.
  if (it == active_timers.end()) return;
  (*it)->stop();
  free_timer(this, it);
}

// Every timer is stepped before any is removed, so the first loop never runs over a list that is
// being erased from.
void ai_core::advance_timers(float dt) {
  recursive_lock_guard hold(&timer_lock);
  for (ai_flag_timer* t : active_timers) t->step(dt);
  for (auto it = active_timers.begin(); it != active_timers.end();) {
    if ((*it)->active) {
      ++it;
      continue;
    }
    // The offset outlives the erase: if b has ended in [a, b, c], offset 1 is kept and then points
    // at c, which is checked next.
    const std::ptrdiff_t at = it - active_timers.begin();
    free_timer(this, it);
    it = active_timers.begin() + at;
  }
}

// ---- AI flags by name -----------------------------------------------------------------------

void ai_set_ai_flag(actor* entity, uint32_t name, bool value) {
  ai_flag_set* f = ai_core_basic_flags(entity != nullptr ? entity->get_ai_core() : nullptr);
  if (f != nullptr) f->set(flag_index(name), value);
}

// Takes a flag index directly, with no dictionary search.
void ai_set_basic_flag(entity_base* entity, uint32_t index, bool on) {
  if (ai_flag_set* f = ai_core_basic_flags(ai_core_of(entity))) f->set(static_cast<int32_t>(index), on);
}

// An entity without flags reads as false.
bool ai_get_ai_flag(actor* entity, uint32_t name) {
  ai_flag_set* f = ai_core_basic_flags(entity != nullptr ? entity->get_ai_core() : nullptr);
  return f != nullptr && f->get(flag_index(name));
}
