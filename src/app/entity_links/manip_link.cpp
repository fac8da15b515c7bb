#include "app/entity_links/manip_link.h"

#include "app/world_frame/world.h"
#include "entity/actor/actor_services.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"

namespace {

world_entity_list* world_entities() { return g_world != nullptr ? &g_world->entity_list : nullptr; }

}  // namespace

void install_manip_services() {
  manip_services s = manip();
  s.world_entities = world_entities;
  manip.install(s);
  actor_interface_services actor = actor_interfaces();
  actor.visibility_changed = manip_owner_hidden;
  actor_interfaces.install(actor);
}

void remove_manip_services() {
  manip.reset(&manip_services::world_entities);
  actor_interfaces.reset(&actor_interface_services::visibility_changed);
}
