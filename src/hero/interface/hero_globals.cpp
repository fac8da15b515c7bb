/*
 * Holds the single hero_globals record of the process and hands it out by reference, so a change
 * made by one caller is seen by the others. A reset overwrites the record, then the gravity floor,
 * and then runs the hooks in the order they were added.
 */
#include "hero/interface/hero_globals.h"

#include "interfaces/physical/physical_interface.h"

namespace {

constexpr hero_globals start_values{0.0035f,
                                    true,
                                    nullptr,
                                    0.0f,
                                    false,
                                    vector3d(0.0f, 0.0f, 0.0f),
                                    0.0f,
                                    vector3d(0.0f, 0.0f, 0.0f)};
hero_globals values = start_values;

constexpr uint32_t max_hooks = 16;
void (*hooks[max_hooks])() = {};
uint32_t hook_count = 0;

}  // namespace

hero_globals& hero_global_values() { return values; }

void reset_hero_globals() {
  values = start_values;
  ragdoll_gravity_floor() = 3.75f;
  for (uint32_t i = 0; i < hook_count; ++i) hooks[i]();
}

void add_hero_globals_reset_hook(void (*hook)()) {
  // Adding the same hook again changes nothing, and once 16 are held a new one is ignored.
  for (uint32_t i = 0; i < hook_count; ++i)
    if (hooks[i] == hook) return;
  if (hook_count < max_hooks) hooks[hook_count++] = hook;
}
