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

constexpr entity_world_services defaults = [] {
  entity_world_services s = answering_nothing<entity_world_services>();
  s.limbo_add = limbo_add_default;
  s.limbo_remove = limbo_remove_default;
  s.belongs_in_limbo = in_limbo_while_suspended;
  return s;
}();

}  // namespace

constinit service_table<entity_world_services> entity_world{defaults};
