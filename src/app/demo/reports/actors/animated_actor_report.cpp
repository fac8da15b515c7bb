#include "app/demo/reports/actors/animated_actor_report.h"

#include <cmath>
#include <cstdio>

#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "entity/actor/actor.h"

namespace {

struct seen_system {
  const als::animation_logic_system* system;
  const actor* owner;
  uint32_t state;
  vector3d position;
};

// The most systems a sample follows; the rest are left out of the figures.
// Fixed arrays, so that sampling every frame churns no heap blocks.
constexpr uint32_t followed_systems = 64;

animated_actor_totals totals;
// What the last sample saw, by logic system. A system no longer filed is
// forgotten, so one made later at the same address starts afresh.
seen_system last_seen[followed_systems];
uint32_t last_count = 0;

uint32_t base_state_name(const als::animation_logic_system* system) {
  const als::base_state_machine* base = system->get_base_state_machine();
  if (!base || !base->get_current_state()) return 0;
  string_hash name;
  return base->get_state_name(&name)->value;
}

const seen_system* find_last(const als::animation_logic_system* system) {
  for (uint32_t i = 0; i < last_count; ++i)
    if (last_seen[i].system == system) return &last_seen[i];
  return nullptr;
}

}  // namespace

void animated_actor_report_sample() {
  seen_system now[followed_systems];
  uint32_t count = 0;
  for (uint32_t group = 0; group < als::als_group_count; ++group) {
    for (als::animation_logic_system* system : als::als_registry_members(group)) {
      const actor* owner = system ? system->get_owner() : nullptr;
      if (!owner || count == followed_systems) continue;
      seen_system s{system, owner, base_state_name(system), vector3d(0.0f, 0.0f, 0.0f)};
      owner->get_abs_position(s.position);
      const seen_system* before = find_last(system);
      if (before && before->owner == owner) {
        if (before->state != s.state) ++totals.state_changes;
        const double dx = s.position.x - before->position.x;
        const double dy = s.position.y - before->position.y;
        const double dz = s.position.z - before->position.z;
        totals.distance += std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      now[count++] = s;
    }
  }
  if (count > totals.most_systems) totals.most_systems = count;
  for (uint32_t i = 0; i < count; ++i) last_seen[i] = now[i];
  last_count = count;
}

animated_actor_totals animated_actor_totals_get() { return totals; }

void animated_actor_report_reset() {
  totals = {};
  last_count = 0;
}

int animated_actor_report_line(char* out, size_t size) {
  int n = snprintf(out, size, "animated actors: %u with a logic system, %u state changes, moved %.2f m by root motion",
                   totals.most_systems, totals.state_changes, totals.distance);
  return n < 0 ? 0 : n;
}
