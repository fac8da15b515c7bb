/*
 * Holds the actor in a take-off until the animation's action moment, then throws him off the
 * ground and ends the state with success. The jump layer carries the data: activate stores the
 * start position there, and launch reads the launch velocity from it. launch_frame runs the base
 * frame first and calls launch once the moment is due.
 */
#include <vector>

#include "ai/core/ai_core.h"
#include "ai/core/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump_layer_inode.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing/standing_interface.h"

namespace {

const uint32_t take_off_state = mash_name_hash("jump");
const uint32_t double_take_off_state = mash_name_hash("double_jump");

// Null when the core or the module is missing, or when the module of kind 10 is not an als_inode;
// the class test is what makes the cast valid.
als_inode* als_module(ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(10) : nullptr;
  return m != nullptr && m->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(m) : nullptr;
}

// Layer 0 plays a take-off whose action moment lies at most dt ahead.
bool action_moment_due(ai_core* core, float dt) {
  als_inode* als = als_module(core);
  if (als == nullptr) return false;
  string_hash playing;
  als->get_state_name(&playing, 0);
  // Layer 0 may be playing some other animation, whose action event must not launch the actor.
  if (playing.value != take_off_state && playing.value != double_take_off_state) return false;
  bool found = false;
  const float ahead = als->get_state_event_time(event_id::ANIM_ACTION, 0, 0.0f, &found, 0);
  // Looking one frame ahead launches in the frame that contains the moment: with dt 0.03, an event
  // 0.02 ahead is due and one 0.05 ahead waits. Testing found first keeps an animation without the
  // event from counting as due.
  return found && ahead <= dt;
}

}  // namespace

void jump_launch_state::activate(state_machine* machine, const state_graph_node* node,
                                 const state_graph_node* previous, uint32_t argument) {
  generic_loco_state::activate(machine, node, previous, argument);
  jump_layer_inode* layer = find_jump_layer(get_ai_core());
  if (layer == nullptr) return;
  vector3d at;
  state_actor_position(this, at);
  layer->set_jump_start_pos(at);
  // Reset on each activation so that no peak from an earlier jump remains.
  layer->set_jump_peak_pos(vector3d(0.0f, 0.0f, 0.0f));
}

void jump_launch_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_loco_state::collect_required_inodes(list);
  // The modules this state looks up while it runs; adding them uniquely keeps the list free of
  // repeats if the base has named them already.
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, jump_layer_inode::mash_class_hash);
}

uint32_t jump_launch_state::launch_frame(float dt, bool at_moment) {
  const uint32_t code = generic_loco_state::frame_advance(dt);
  // An exit of the base wins: the state leaves with that code and no launch happens in this frame.
  if (code != NO_EXIT) return code;
  // at_moment lets the caller declare the moment reached, which skips the animation test.
  if (!at_moment && !action_moment_due(get_ai_core(), dt)) return code;
  launch();
  return EXIT_WITH_SUCCESS;
}

void jump_launch_state::launch() {
  jump_layer_inode* layer = find_jump_layer(get_ai_core());
  actor* a = get_actor();
  if (layer == nullptr || a == nullptr) return;
  const vector3d v = layer->get_launch_velocity();
  // Each interface is optional, so an actor lacking one still gets the rest of the launch.
  if (physical_interface* ph = find_physical_interface(a)) ph->apply_force(v, true);
  if (standing_interface* si = find_standing_interface(a)) si->clear_standing();
  // TODO(ai): the launch position beside the launch velocity, once the player
  // interface keeps one.
  if (player_interface* pi = player_interface_of(a)) pi->set_jump_launch_vector(&v);
}
