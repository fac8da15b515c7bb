/*
 * Builds one table of answers on the stack, passes it by reference through the area links so that
 * they write their members into it, and installs it in a single step at the end. The removal
 * resets the table as a whole.
 */
#include "app/entity_links/interfaces_game_link.h"

#include "ai/civilian/car/ai_occupant_answers.h"
#include "app/ai_links/ai_world_link.h"
#include "app/city_links/polytube_link.h"
#include "app/combat_links/biped_physics_link.h"
#include "app/combat_links/damage_frame_link.h"
#include "app/combat_links/damage_receive_link.h"
#include "app/combat_links/impact_damage_link.h"
#include "app/city_links/vehicle_link.h"
#include "app/hero_links/progression/reward_link.h"
#include "app/entity_links/variant_link.h"
#include "interfaces/base/interfaces_game.h"

void install_interfaces_game() {
  // The AI's answers for the vehicles' seats start it; every other member
  // is set by one link below.
  interfaces_game_services s = ai_occupant_answers();
  // These calls must come before the install, which hands over the table as they left it.
  ragdoll_trigger_answers(s);
  damage_receive_answers(s);
  tentacle_anim_answers(s);
  damage_frame_answers(s);
  variant_mesh_answers(s);
  sound_world_answers(s);
  impact_damage_answers(s);
  reward_answers(s);
  vehicle_answers(s);
  manip_world_answers(s);
  interfaces_game.install(s);
}

void remove_interfaces_game() { interfaces_game.reset(); }
