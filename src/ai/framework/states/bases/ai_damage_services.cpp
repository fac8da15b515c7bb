#include "ai/framework/states/bases/ai_damage_services.h"

#include <string>

#include "core/base/stub_log.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"

namespace {

// A landing may come every frame a floor is touched: recorded with the frame
// trace only.
bool default_landing_fall_damage(actor*, float fall_speed) {
  if (frame_trace_on()) stub_call("damage_interface::apply_fall_damage", stub_arg(fall_speed));
  return false;
}

void default_fall_damage(actor*, float speed, float min_points, entity_base*, int32_t kind) {
  if (frame_trace_on())
    stub_call("damage_interface::apply_fall_damage", stub_arg(speed) + ", " + stub_arg(min_points) + ", " +
                                                         std::to_string(kind));
}

void default_wall_damage(actor*, float speed, float angle, float min_points, entity_base*) {
  if (frame_trace_on())
    stub_call("damage_interface::apply_wall_damage",
              stub_arg(speed) + ", " + stub_arg(angle) + ", " + stub_arg(min_points));
}

bool default_quick_death(const damage_interface*) { return false; }

// The damage system's radius query: the owners of the damage interfaces
// that pass the mask. The caller holds the damage lock while it walks them.
void query_damage_victims(const vector3d& centre, float radius, uint32_t mask, std::vector<entity_base*>& out) {
  out.clear();
  damage_radius_query(centre, radius, mask);
  for (damage_interface* d : damage_victim_list())
    if (d != nullptr && d->owner != nullptr) out.push_back(d->owner);
}

}  // namespace

constinit service_table<ai_damage_services> ai_damage{ai_damage_services{
    default_landing_fall_damage, default_fall_damage, default_wall_damage, default_quick_death,
    query_damage_victims}};
const service_default_declared gather_victims_declared{ai_damage, "gather_damage_victims_in_radius",
                                                       "the damage system's radius query is the game's answer"};
