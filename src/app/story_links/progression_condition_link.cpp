/*
 * Gives the hero services their condition functions, which see a tree only as a void pointer and
 * cast it back to state_condition for each call.
 */
#include "app/story_links/progression_condition_link.h"

#include "hero/progression/progression_messages.h"
#include "resources/mash/mash_info.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

state_condition* tree(const void* condition) { return static_cast<state_condition*>(const_cast<void*>(condition)); }

bool read_condition(mash_info& info, void* owner, uint32_t section, void** out) {
  state_condition* read = nullptr;
  // A failed read still writes out, as null.
  const bool ok = unmash_optional_condition(info, owner, section, &read);
  *out = ok ? read : nullptr;
  return ok;
}

}  // namespace

void progression_condition_answers(hero_world_services& s) {
  // The null test comes first, so evaluate runs only on a real tree.
  s.condition_holds = [](const void* condition) { return condition == nullptr || tree(condition)->evaluate(); };
  s.read_condition = read_condition;
  s.count_condition_strings = [](void* condition) { tree(condition)->count_strings(); };
  s.release_condition = [](void* condition) { tree(condition)->release(); };
}
