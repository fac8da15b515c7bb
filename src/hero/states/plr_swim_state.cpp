/*
 * Runs the hero's swim from entry to exit. Entry starts the animation, sets the swimming bit and
 * cancels his velocity; each frame then renews the bit and looks for a way out, and leaving clears
 * it. The interfaces are looked up again on each call, and a step whose interface is null is
 * skipped.
 */
#include "hero/states/plr_swim_state.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

using namespace hero_state;

namespace {

constexpr uint32_t swimming_bit = standing_interface::flag_allow_swimming;

void hold_swimming(const enhanced_state& s, bool on) {
  if (standing_interface* si = standing_for(s)) si->set_bit(swimming_bit, on);
}

}  // namespace

void plr_swim_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  announce_hero_state(this, get_actor());
  if (als_inode* als = als_for(*this)) als->request_state(hero_anim_hash(hero_anim::Swimming), 0, 0, false, false, 0);
  hold_swimming(*this, true);
  if (physical_interface* ph = physical_for(*this)) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
}

void plr_swim_state::deactivate(const state_graph_node* next) {
  enhanced_state::deactivate(next);
  hold_swimming(*this, false);
}

uint32_t plr_swim_state::frame_advance(float dt) {
  const uint32_t r = enhanced_state::frame_advance(dt);
  // Renewed before the exit checks, so the bit is on even in a frame that returns early.
  hold_swimming(*this, true);
  if (r != NO_EXIT) return r;
  if (quellan_dvx_player_interface* pi = player_for(*this)) {
    // The query runs before the routing check, so a jump the graph does not route falls through to
    // the crawl and water tests.
    if (pi->frame_input_query(dt) && handles_exit_code(EXIT_WITH_JUMP, false)) return EXIT_WITH_JUMP;
    if (pi->try_attach_crawl(0, nullptr, false, false, false) && handles_exit_code(EXIT_WITH_CRAWL, false))
      return EXIT_WITH_CRAWL;
  }
  const ai_core* core = get_ai_core();
  // A null core counts as out of the water, just like an empty box list.
  if (core != nullptr && !core->water_boxes.empty()) return NO_EXIT;
  // Without a stand route he stays in this state and the water test repeats next frame.
  return handles_exit_code(EXIT_WITH_STAND, false) ? uint32_t{EXIT_WITH_STAND} : uint32_t{NO_EXIT};
}
