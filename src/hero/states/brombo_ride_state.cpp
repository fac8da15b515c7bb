/*
 * Keeps the hero in combat moves chosen by the animation layer while a puppet module asks for a
 * ride. Activation reads the puppet's parameters and forces the layer into the requested state.
 * Each frame then advances the current move, picks up a move the layer has just entered and feeds
 * that move's values to the animation. These steps share the puppet pointer, the current move and
 * the slave handle, and ride_on decides whether they run.
 */
#include "hero/states/brombo_ride_state.h"

#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "hero/names/hero_names.h"
#include "hero/states/hero_state_support.h"

using namespace hero_state;

namespace {

constexpr float immediate_step = 0.0001f;
constexpr int32_t move_layer = 0;

uint32_t name(const char* text) { return string_hash(text).value; }

// A missing inode or layer counts as no change, so callers can ask without a check of their own.
bool layer_entered_state(const als_inode* als) {
  const als::state_machine* layer = als != nullptr ? als->get_layer_machine(move_layer) : nullptr;
  return layer != nullptr && layer->is_state_changed();
}

}  // namespace

void brombo_ride_state::post_unmash() {
  combat_state::post_unmash();
  ride.init();
}

void brombo_ride_state::release_members() {
  ride.release();
  combat_state::release_members();
}

void brombo_ride_state::unmash(mash_info& info, void* owner, uint32_t section) {
  combat_state::unmash(info, owner, section);
  ride.unmash();
}

bool brombo_ride_state::ride_on() const {
  // The hash is computed once, but the parameter is read at every call, so a change on the puppet
  // shows at once. An unset parameter reads as 0, no ride.
  static const uint32_t start = name("start_brombo_ride");
  return puppet != nullptr && puppet->params().get_int(start, 0, nullptr) != 0;
}

void brombo_ride_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  combat_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  puppet = core != nullptr ? core->get_inode(ai_inode_puppet) : nullptr;
  // Handles kept from an earlier activation are dropped first, so without a puppet the target
  // below is 0 and not the last ride's slave.
  interact_master = interact_slave = 0;
  if (puppet != nullptr) {
    puppet->params().get_entity(&interact_master, name("interact_master"), 0, nullptr);
    puppet->params().get_entity(&interact_slave, name("interact_slave"), 0, nullptr);
  }
  clear_targets();
  add_target(interact_slave);
  als_inode* als = als_for(*this);
  if (!ride_on() || als == nullptr) return;
  uint32_t category = 0;
  puppet->params().get_hash(&category, name("als_category"), 0, nullptr);
  als->request_state(string_hash(category), move_layer, 0, false, false, 0);
  // The tiny step makes the layer take the request now, so the check below can already see the
  // entered state and begin its move before the first frame.
  als_force_update(als->get_system(), immediate_step, true);
  if (layer_entered_state(als)) begin_entered_move(current_move_data());
}

void brombo_ride_state::deactivate(const state_graph_node* next) {
  release_targets();
  move = nullptr;
  in_move = 0;
  if (puppet != nullptr) puppet->params().set_int(name("start_brombo_ride"), 0);
  if (als_inode* als = als_for(*this)) {
    als->request_state(hero_anim_hash(hero_anim::idle_walk_run), 0, 0, false, false, 0);
    als_force_update(als->get_system(), immediate_step, true);
  }
  combat_state::deactivate(next);
}

uint32_t brombo_ride_state::frame_advance(float dt) {
  const uint32_t exit = enhanced_state::frame_advance(dt);
  // Without a puppet there is no ride to read: the state fails before
  // anything asks the puppet.
  if (puppet == nullptr) return EXIT_WITH_FAILURE;
  const bool riding = ride_on();
  if (riding) {
    // The current move is advanced before the layer is asked for a new one, so on the frame of a
    // change the outgoing move still gets its hit and push.
    advance_move(move);
    als_inode* als = als_for(*this);
    const combo_move_data* layer_move = current_move_data();
    if (layer_entered_state(als)) {
      combat_state::bind_move_script(dt);
      begin_entered_move(layer_move);
    }
    combat_state::update_move_values(layer_move, als, dt);
    combat_state::update_als_position(als, layer_move);
    combat_state::update_als_facing(als, layer_move);
    combat_state::update_als_up(als, layer_move);
    combat_state::update_als_target_params(als, layer_move);
    // The move's scripts run after the parameters, with the frame's dt: the
    // shared move work above runs them only for a move the ride entered.
    combat_state::run_move_scripts(dt, layer_move, als, nullptr);
  }
  // An exit from the base frame is kept over the ride's own: with the ride off, only NO_EXIT
  // becomes SUCCESS.
  if (exit == NO_EXIT && !riding) return EXIT_WITH_SUCCESS;
  return exit;
}

void brombo_ride_state::begin_entered_move(const combo_move_data* m) {
  move = m;
  combat_state::update_move_params(m, true);
  chain_size += 1;
  in_move = 1;
  // The ride's one target is the slave; a move that keeps its targets
  // keeps it, any other is given it afresh.
  if (targets_empty()) add_target(interact_slave);
}

void brombo_ride_state::advance_move(const combo_move_data* m) {
  if (m == nullptr) return;
  als_inode* als = als_for(*this);
  // The shared move work lands the hit on the ride's target.
  move = m;
  combat_state::execute_move(0.0f, combat_no_move_request, als, nullptr);
  combat_state::apply_move_momentum(m);
}
