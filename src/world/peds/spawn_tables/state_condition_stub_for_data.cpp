// Stand-in for the world-state conditions until their own code lands, so
// that the neighbourhood sets link: a set that carries a condition is
// refused as it loads; evaluation never runs on a loaded tree.
// TODO(world): removed when state_condition.cpp arrives.

#include "core/debug/debug.h"
#include "resources/mash/mash_info.h"
#include "world/peds/spawn_tables/state_condition.h"

bool state_condition::evaluate() { return true; }
void state_condition::count_strings() {}
void state_condition::release() {
  or_next = nullptr;
  and_child = nullptr;
}

bool unmash_optional_condition(mash_info& info, void*, uint32_t, state_condition** out) {
  *out = nullptr;
  if (!info.read_presence()) return info.ok();
  debug_printf("state_condition: conditions cannot be read in this build\n");
  info.fail(mash_fault_unknown_class);
  return false;
}
