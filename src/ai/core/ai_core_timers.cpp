// The 32 behaviour timers of a core, keyed by AI flag name, and the AI flags
// of an actor's basic module.

#include <algorithm>
#include <bit>

#include "ai/core/ai_core.h"
#include "ai/core/ai_flag_set.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"

namespace {

constexpr uint32_t basic_module_kind = 36;

// Process-wide. While set, it replaces the root module as the source of the flag set; null
// restores the reading of the core's own module.
ai_basic_flags_lookup basic_lookup = nullptr;

int32_t flag_index(uint32_t name) { return ai_flag_dictionary::instance()->find(name, true); }

}  // namespace

void ai_set_basic_flags_lookup(ai_basic_flags_lookup lookup) { basic_lookup = lookup; }

// Null means that there are no flags to work with, and the timer and flag functions below then do
// nothing or answer false. The module's presence is tested first, so an installed lookup is not
// asked about a core that lacks it.
ai_flag_set* ai_core_basic_flags(ai_core* core) {
  if (core == nullptr || !core->has_inode(basic_module_kind)) return nullptr;
  if (basic_lookup != nullptr) return basic_lookup(core);
  ai_root_inode* basic = as_root_inode(core->get_inode(basic_module_kind));
  return basic != nullptr ? basic->flags : nullptr;
}

// ---- the timer record -----------------------------------------------------------------------

void ai_timer::init(uint32_t slot_index, uint32_t flag_name, int32_t index, float a, uint32_t b, ai_core* c) {
  slot = slot_index;
  name = flag_name;
  flag_index = index;
  duration = a;
  mode = b;
  core = c;
  // Comes last because restart raises the flag through the core and index stored above.
  restart();
}

void ai_timer::restart() {
  elapsed = 0.0f;
  running = 1;
  if (ai_flag_set* f = ai_core_basic_flags(core)) f->set(flag_index, true);
}

// Lowers the flag but leaves the slot and the list entry in place; the core's methods release
// those themselves, after calling this.
void ai_timer::stop() {
  running = 0;
  if (ai_flag_set* f = ai_core_basic_flags(core)) f->set(flag_index, false);
}

bool ai_timer::advance(float dt) {
  // TODO(ai): what a behaviour timer does as it runs (its duration and
  // mode) is the behaviour-scripting runtime's; until then it only counts.
  if (running) elapsed += dt;
  return running != 0;
}

// ---- the core's timers ------------------------------------------------------------------------

bool ai_core::activate_timer(uint32_t name, float a, uint32_t b) {
  ai_flag_set* f = ai_core_basic_flags(this);
  if (f == nullptr) return false;
  const int32_t index = flag_index(name);
  if (index < 0) {
    // A name outside the dictionary has no flag to keep in step, and its
    // timer could never be found as running again: each activation would
    // take another slot.
    debug_printf("ai_core: timer 0x%08x names no AI flag; not activated\n", name);
    return false;
  }
  // The lock has to be recursive: restart_timer below takes it again on the same thread.
  recursive_lock_guard hold(&timer_lock);
  // A raised flag is taken to mean that the timer is running, so a second activation only restarts
  // it and the new a and b are not used.
  if (f->get(index)) {
    restart_timer(name, false);
    return true;
  }
  // Must come before the slot is picked: with all 32 bits set the count of trailing ones is 32,
  // which is no valid slot or shift.
  if (timer_slots_in_use == ~0u) {
    debug_printf("ai_core: all %u timers are running; timer 0x%08x not activated\n", timer_count, name);
    return false;
  }
  // Picks the lowest free slot: with slots 0, 1 and 3 in use the mask is binary 1011, its two
  // trailing ones give slot 2, and the mask becomes 1111.
  const uint32_t slot = static_cast<uint32_t>(std::countr_one(timer_slots_in_use));
  timer_slots_in_use |= 1u << slot;
  timers[slot].init(slot, name, index, a, b, this);
  // The list points at the slot's own record, so the slot's bit has to stay set for as long as
  // this entry is listed.
  active_timers.push_back(&timers[slot]);
  return true;
}

void ai_core::restart_timer(uint32_t name, bool only_if_flag_set) {
  ai_flag_set* f = ai_core_basic_flags(this);
  if (f == nullptr) return;
  recursive_lock_guard hold(&timer_lock);
  if (only_if_flag_set && !f->get(flag_index(name))) return;
  for (ai_timer* t : active_timers)
    if (t->name == name) {
      t->restart();
      return;
    }
}

void ai_core::deactivate_timer(uint32_t name) {
  ai_flag_set* f = ai_core_basic_flags(this);
  if (f == nullptr) return;
  recursive_lock_guard hold(&timer_lock);
  if (!f->get(flag_index(name))) return;
  auto it = std::find_if(active_timers.begin(), active_timers.end(), [name](ai_timer* t) { return t->name == name; });
  if (it == active_timers.end()) return;
  ai_timer* t = *it;
  t->stop();
  // The erase drops only the list's pointer. The record stays in its slot, which the next
  // activation may now fill again.
  timer_slots_in_use &= ~(1u << t->slot);
  active_timers.erase(it);
}

void ai_core::advance_timers(float dt) {
  if (ai_core_basic_flags(this) == nullptr) return;
  recursive_lock_guard hold(&timer_lock);
  // The index moves on only past a timer that stays. After an erase the next timer slides into the
  // same place, so advancing there would skip it.
  for (size_t i = 0; i < active_timers.size();) {
    ai_timer* t = active_timers[i];
    if (t->advance(dt)) {
      ++i;
      continue;
    }
    t->stop();
    timer_slots_in_use &= ~(1u << t->slot);
    active_timers.erase(active_timers.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---- AI flags by name -----------------------------------------------------------------------

void ai_set_ai_flag(actor* entity, uint32_t name, bool value) {
  // A missing entity is passed on as a null core, which yields no flag set, so the call does
  // nothing.
  ai_flag_set* f = ai_core_basic_flags(entity != nullptr ? entity->get_ai_core() : nullptr);
  if (f != nullptr) f->set(flag_index(name), value);
}

bool ai_get_ai_flag(actor* entity, uint32_t name) {
  ai_flag_set* f = ai_core_basic_flags(entity != nullptr ? entity->get_ai_core() : nullptr);
  return f != nullptr && f->get(flag_index(name));
}
