#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

const uint32_t take_off_state = mash_name_hash("jump");
const uint32_t double_take_off_state = mash_name_hash("double_jump");
// A take-off that has not come this long after the state began is worth a
// word: its animation may lack the action moment or never have started.
constexpr float slow_take_off_warning_s = 2.0f;
// The animation update that lets the take-off request show this frame.
constexpr float take_off_update_dt = 0.0001f;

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
  if (playing.value != take_off_state && playing.value != double_take_off_state) return false;
  bool found = false;
  const float ahead = als->get_state_event_time(event_id::ANIM_ACTION, 0, 0.0f, &found, 0);
  return found && ahead <= dt;
}

}  // namespace

void jump_launch_state::activate(state_machine* machine, const state_graph_node* node,
                                 const state_graph_node* previous, uint32_t argument) {
  generic_loco_state::activate(machine, node, previous, argument);
  start_animation();
  jump_layer_inode* layer = bound_jump_layer();
  if (layer == nullptr) return;
  vector3d at;
  state_actor_position(this, at);
  layer->set_jump_start_pos(at);
  layer->set_jump_peak_pos(vector3d(0.0f, 0.0f, 0.0f));
}

void jump_launch_state::start_animation() {
  als_inode* als = als_module(get_ai_core());
  if (als == nullptr) return;
  als->request_state(string_hash(take_off_state), 0, 1, false, false, 0);
  actor* a = get_actor();
  standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr;
  if (si == nullptr) return;
  als_force_update(als->get_system(), take_off_update_dt, true);
  si->manage_standing(0.01f, false, -1.0f);
}

uint32_t jump_launch_state::frame_advance(float dt) {
  const uint32_t code = launch_frame(dt, false);
  // The state keeps waiting (its graph's transitions or an attack end it);
  // it says so once when the wait grows long.
  const float waited = get_time_in_state();
  if (code == NO_EXIT && waited >= slow_take_off_warning_s && waited - dt < slow_take_off_warning_s)
    debug_printf("jump launch: no take-off after %.1f s; layer 0 is not in \"jump\" or \"double_jump\" or its "
                 "animation has no \"ANIM_ACTION\"\n",
                 static_cast<double>(waited));
  return code;
}

void jump_launch_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_loco_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, jump_layer_inode::mash_class_hash);
}

uint32_t jump_launch_state::launch_frame(float dt, bool at_moment) {
  const uint32_t code = generic_loco_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  if (!at_moment && !action_moment_due(get_ai_core(), dt)) return code;
  launch();
  return EXIT_WITH_SUCCESS;
}

jump_layer_inode* jump_launch_state::bound_jump_layer() {
  loco_inode* layer = get_loco_inode();
  return layer != nullptr && layer->is_a(jump_layer_inode::mash_class_hash) ? static_cast<jump_layer_inode*>(layer)
                                                                             : nullptr;
}

void jump_launch_state::launch() {
  jump_layer_inode* layer = bound_jump_layer();
  actor* a = get_actor();
  if (layer == nullptr || a == nullptr) return;
  const vector3d v = layer->get_launch_velocity();
  if (physical_interface* ph = find_physical_interface(a)) ph->apply_force(v, true);
  if (standing_interface* si = find_standing_interface(a)) si->clear_standing();
  // TODO(ai): the launch position (the actor's) beside the launch velocity;
  // where the player interface keeps a launch position is not known.
  if (player_interface* pi = player_interface_of(a)) pi->set_jump_launch_vector(&v);
}
