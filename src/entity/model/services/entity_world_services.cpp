/*
 * Defines the two tables through which the entity model reaches the world and the regions. Both
 * are constant-initialised, so static initialisers can already call them, and only sphere culling
 * departs from answering_nothing's answers.
 */
#include "entity/model/services/entity_world_services.h"

#include "entity/model/entity_names.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"

namespace {

// Without the renderer every sphere is culled.
constexpr entity_world_services world_defaults = [] {
  entity_world_services s = answering_nothing<entity_world_services>();
  s.is_sphere_culled = [](const vector3d&, float, uint32_t) { return true; };
  return s;
}();

}  // namespace

constinit service_table<entity_world_services> entity_world{world_defaults};
constinit service_table<entity_region_services> entity_regions{answering_nothing<entity_region_services>()};
