#include "app/city_links/polytube_link.h"

#include "ai/tentacle/state/tentacle_state.h"
#include "app/anim_links/als_game_link.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor_services.h"
#include "entity/polytube/polytube_services.h"
#include "interfaces/tentacle/tentacle_interface.h"
#include "render/polytube/polytube_draw.h"

namespace {

float polytube_time_factor(entity_base* e) {
  return g_world != nullptr ? entity_time_factor(e, g_world->clock) : 1.0f;
}

}  // namespace

void install_polytube_services() {
  install_polytube_drawing();
  polytube_world_services world{};
  world.time_factor = polytube_time_factor;
  polytube_world.install(world);
  tentacle_interface_services tentacles{};
  tentacles.has_anim_state = als_tentacle_has_anim_state;
  tentacles.state_float_param = als_tentacle_state_float;
  tentacle_interface_hooks.install(tentacles);
  install_polytube_tentacle_services();
  // The entity layer's tentacle events write the records; the rest of the
  // actor's interface answers stay as they are.
  actor_interface_services actor = actor_interfaces();
  actor.tentacle_span = tentacle_interface_span;
  actor.tentacle_write = tentacle_interface_write;
  actor_interfaces.install(actor);
}

void remove_polytube_services() {
  // The world's polytubes are gone: the meshes they released go with them.
  polytube_free_all_released_meshes();
  actor_interface_services actor = actor_interfaces();
  actor.tentacle_span = actor_interfaces.defaults().tentacle_span;
  actor.tentacle_write = actor_interfaces.defaults().tentacle_write;
  actor_interfaces.install(actor);
  remove_polytube_tentacle_services();
  tentacle_interface_hooks.reset();
  polytube_world.reset();
  remove_polytube_drawing();
}
