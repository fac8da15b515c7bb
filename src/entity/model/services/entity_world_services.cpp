#include "entity/model/services/entity_world_services.h"

#include "entity/model/entity_names.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"

namespace {

// Without world streaming the limbo set is only its two events.
void limbo_add_default(entity_base* e) { raise_event(event_id::IN_LIMBO, e->handle); }
void limbo_remove_default(entity_base* e) { raise_event(event_id::OUT_LIMBO, e->handle); }
bool in_limbo_while_suspended(entity* e) { return e->is_suspended(); }

constexpr entity_limbo_services limbo_defaults = [] {
  entity_limbo_services s = answering_nothing<entity_limbo_services>();
  s.limbo_add = limbo_add_default;
  s.limbo_remove = limbo_remove_default;
  s.belongs_in_limbo = in_limbo_while_suspended;
  return s;
}();

// Without the renderer every sphere is culled.
constexpr entity_world_services world_defaults = [] {
  entity_world_services s = answering_nothing<entity_world_services>();
  s.is_sphere_culled = [](const vector3d&, float, uint32_t) { return true; };
  return s;
}();

}  // namespace

constinit service_table<entity_world_services> entity_world{world_defaults};
constinit service_table<entity_region_services> entity_regions{answering_nothing<entity_region_services>()};
constinit service_table<entity_limbo_services> entity_limbo{limbo_defaults};
