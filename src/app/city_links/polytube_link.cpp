#include "app/city_links/polytube_link.h"

#include "ai/tentacle/tentacle_state.h"
#include "app/anim_links/als_game_link.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor_services.h"
#include "interfaces/tentacle_interface.h"
#include "render/polytube/polytube_draw.h"

void tentacle_anim_answers(interfaces_game_services& tentacles) {
  tentacles.has_anim_state = als_tentacle_has_anim_state;
  tentacles.state_float_param = als_tentacle_state_float;
}

void remove_polytube_services() {
  // The world's polytubes are gone: the meshes they released go with them.
  polytube_free_all_released_meshes();
}
