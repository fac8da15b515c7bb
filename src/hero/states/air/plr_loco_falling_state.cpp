#include "hero/states/air/plr_loco_falling_state.h"

#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/frame/als_frame_registry.h"
#include "entity/actor/actor.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

using namespace hero_state;

namespace {


// The animation is stepped by this much at once so that the fall's first
// frame already shows it.
constexpr float immediate_step = 0.0001f;

}  // namespace

plr_loco_falling_state::plr_loco_falling_state() : recover_command(nullptr) {}

void plr_loco_falling_state::set_player_state(actor* hero) { announce_hero_state_id(hero, hero_state_falling, false); }

void plr_loco_falling_state::request_air_animation() {
  als_inode* als = als_for(*this);
  if (als == nullptr) return;
  als->request_state(hero_anim_hash(hero_anim::Falling), 0, 0, false, false, 0);
  als_force_update(als->get_system(), immediate_step, true);
}

void plr_loco_falling_state::bind_exit_commands(uint32_t word) {
  plr_loco_jump_fly_state::bind_exit_commands(word);
  recover_command = command(player_for(*this), player_command_recover);
}

void plr_loco_falling_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                      uint32_t arg) {
  // A fall carries no jump: whatever kind ran before (a wall jump's, say)
  // must not steer the flight's kind-dependent checks from the first frame.
  quellan_dvx_player_interface* pi = m != nullptr ? player_of(m->get_actor()) : nullptr;
  if (pi != nullptr) pi->set_jump_kind(0);
  plr_loco_jump_fly_state::activate(m, n, previous, arg);
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->gravity_direction = vector3d(0.0f, -1.0f, 0.0f);
  standing_interface* si = standing_for(*this);
  if (si != nullptr) si->set_bit(standing_interface::flag_adv_standing, false);
}

uint32_t plr_loco_falling_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  physical_interface* ph = physical_for(*this);
  if (ph == nullptr || (ph->flags & physical_interface::flag_biped_running) == 0)
    return plr_loco_jump_fly_state::frame_advance(dt);
  // A ragdoll body only lands or hits surfaces; the player may hand it back
  // to animation with RECOVER, but not in the frame it comes down.
  const uint32_t code = jump_fly_state::frame_advance(dt);
  if (code == NO_EXIT && freshly_pressed(recover_command, true)) ph->stop_biped_physics(false);
  return code;
}
