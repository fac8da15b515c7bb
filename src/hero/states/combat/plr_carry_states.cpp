/*
 * Lets a requested dodge cut the four shared carry states short. Activation stores whether the
 * state's graph handles the dodge exit, and after each shared frame that stored byte decides
 * whether the hero's dodge request may replace the shared result. One macro writes the same pair
 * of methods for the four classes, so a change to it reaches them together.
 */
#include "hero/states/combat/plr_carry_states.h"

#include "ai/framework/states/bases/state_bases.h"
#include "ai/names/state_exit_code.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"

using namespace hero_state;

// A granted dodge outranks whatever the shared frame answered, another exit code included. The
// byte is tested first, so a graph without the dodge exit never polls the request, and a missing
// player hands r back.
uint32_t hero_carry::dodge_or(const enhanced_state& s, bool dodge_allowed, float dt, uint32_t r) {
  if (!dodge_allowed) return r;
  quellan_dvx_player_interface* pi = player_for(s);
  return pi != nullptr && hero_world().is_dodge_requested(*pi, dt) ? uint32_t{EXIT_WITH_DODGE} : r;
}

// The shared activation, the hero's carry id, then the dodge byte.
#define RUVADE_HERO_CARRY_ACTIVATE(X, BASE)                                                                \
  void X::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,        \
                   uint32_t arg) {                                                                       \
    BASE::activate(m, n, previous, arg);                                                                 \
    announce_hero_state(this, get_actor());                                                              \
    hero_dodge_allowed = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;                              \
  }                                                                                                      \
  uint32_t X::frame_advance(float dt) {                                                                  \
    const uint32_t r = BASE::frame_advance(dt);                                                          \
    return hero_carry::dodge_or(*this, hero_dodge_allowed != 0, dt, r);                                  \
  }

// In each expansion the shared frame runs in full before the dodge is asked for, so its work for
// that frame stands even when the dodge wins.
RUVADE_HERO_CARRY_ACTIVATE(plr_pick_up_ai_state, pick_up_ai_state)
RUVADE_HERO_CARRY_ACTIVATE(plr_put_down_ai_state, put_down_ai_state)
RUVADE_HERO_CARRY_ACTIVATE(plr_pick_up_obj_state, pick_up_obj_state)
RUVADE_HERO_CARRY_ACTIVATE(plr_put_down_obj_state, put_down_obj_state)
#undef RUVADE_HERO_CARRY_ACTIVATE

void plr_put_down_ai_state::deactivate(const state_graph_node* next) {
  // Without a physical interface the flag is skipped and the shared deactivation still runs.
  if (physical_interface* ph = physical_for(*this)) ph->set_bit(physical_interface::flag_run_when_animation_driven, false);
  put_down_ai_state::deactivate(next);
}
