#include "app/entity_links/interfaces_game_link.h"

#include "app/ai_links/ai_world_link.h"
#include "app/city_links/polytube_link.h"
#include "app/combat_links/biped_physics_link.h"
#include "app/combat_links/damage_frame_link.h"
#include "app/combat_links/damage_receive_link.h"
#include "app/entity_links/variant_link.h"
#include "interfaces/base/interfaces_game.h"

void install_interfaces_game() {
  interfaces_game_services s{};
  ragdoll_trigger_answers(s);
  damage_receive_answers(s);
  tentacle_anim_answers(s);
  damage_frame_answers(s);
  variant_mesh_answers(s);
  sound_world_answers(s);
  interfaces_game.install(s);
}

void remove_interfaces_game() { interfaces_game.reset(); }
