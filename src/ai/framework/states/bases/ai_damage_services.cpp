#include "ai/framework/states/bases/ai_damage_services.h"

#include <string>

#include "core/base/stub_log.h"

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

}  // namespace

constinit service_table<ai_damage_services> ai_damage{ai_damage_services{
    default_landing_fall_damage, default_fall_damage, default_wall_damage, default_quick_death}};
