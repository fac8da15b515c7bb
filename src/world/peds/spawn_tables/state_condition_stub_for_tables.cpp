// Stand-in for the condition trees' reading until they are built: a record
// without a condition loads; one with a condition is refused.
#include "core/debug/debug.h"
#include "resources/mash/mash_info.h"
#include "world/peds/spawn_tables/state_condition.h"

bool unmash_optional_condition(mash_info& info, void* owner, uint32_t section, state_condition** out) {
  *out = nullptr;
  if (!info.read_presence()) return info.ok();
  debug_printf("condition trees are not read yet\n");
  info.fail(mash_fault_unbuilt_class);
  return false;
}

void state_condition::count_strings() {}
void state_condition::release() {}
