/*
 * Makes an actor hit the switch that its target search found. On activation the state reads the
 * search's target, builds an action for it and queues that on the action processor; each frame it
 * then turns the action's running byte into its own exit. The action plays the animation, steers
 * the actor toward the switch on every update, and uses the switch from the signal or after the
 * animation. The switch is kept as a handle and resolved again at each use, so every use has to
 * cope with it no longer resolving.
 */
#include "ai/civilian/reactions/hit_switch_state.h"

#include "ai/behaviours/target_search/ai_switch_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/switch_obj_interface.h"

namespace {

const string_hash default_hit_animation("HIT_SWITCH");
constexpr uint32_t switch_search_kind = 28;

}  // namespace

// The class check guards the cast. A zero handle, an entity that no longer resolves, a missing
// interface and an interface of another class all give null, so callers need one test.
switch_obj_interface* switch_interface_of(uint32_t handle) {
  entity_base* e = handle != 0 ? entity_base_from_handle(handle) : nullptr;
  if (e == nullptr) return nullptr;
  generic_interface* gi = entity_get_interface(e, interface_type_switch_obj);
  return gi != nullptr && gi->is_a(switch_obj_interface::mash_class_hash) ? static_cast<switch_obj_interface*>(gi)
                                                                         : nullptr;
}

// ---- hit_switch_action --------------------------------------------------------------------------

hit_switch_action::hit_switch_action(ai_core* owner, string_hash id) : on_anim_signal_ai_action(owner, id) {}

// Clearing the mark lets an action that is started again use its switch once more.
void hit_switch_action::start() {
  on_anim_signal_ai_action::start();
  hit = 0;
}

// The handle is stored first because get_anim_name reads the switch through it; the other way
// round, the animation would be chosen for the previous switch.
void hit_switch_action::set_switch(uint32_t handle) {
  switch_handle = handle;
  set_anim(get_anim_name(), 0, true);
}

// A switch may carry an empty flick_animation. That empty name is returned as it is, not replaced
// by the default, and update takes it to mean there is nothing to play.
string_hash hit_switch_action::get_anim_name() {
  const switch_obj_interface* s = switch_interface_of(switch_handle);
  return s != nullptr ? string_hash(s->flick_animation) : default_hit_animation;
}

void hit_switch_action::face_switch(als_inode* als) {
  entity_base* target = switch_handle != 0 ? entity_base_from_handle(switch_handle) : nullptr;
  if (als == nullptr || target == nullptr) return;
  // The height difference is kept: from the origin, a switch at (0, 3, 4) gives the direction (0,
  // 0.6, 0.8).
  vector3d to = vector3d_sub(entity_abs_position(target), entity_abs_position(get_actor()));
  // Standing on the switch gives no way to face: the last facing stays.
  if (to.length_squared() <= 0.0f) return;
  to.normalize();
  als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, to, 0);
}

void hit_switch_action::hit_switch() {
  if (hit != 0) return;
  if (switch_obj_interface* s = switch_interface_of(switch_handle)) s->use(get_actor());
  // Marked even when no switch interface resolved, so a later signal in the same run does not try
  // again.
  hit = 1;
}

void hit_switch_action::on_signal(float, event_callback_ref&) { hit_switch(); }

// A result of 1 means finished, and it is the starting value so that an empty animation name ends
// the action at once. Any other result from the base is returned before the fallback hit below.
int32_t hit_switch_action::update(float dt) {
  int32_t result = 1;
  if (get_anim_name() != string_hash()) {
    face_switch(ai_core_als_of(owner));
    result = on_anim_signal_ai_action::update(dt);
    if (result != 1) return result;
  }
  // The fallback for an animation that ended without its signal. If the signal arrived during the
  // base's update, the hit mark is already set and this call does nothing.
  if (get_anim_name() != string_hash()) hit_switch();
  return result;
}

// ---- hit_switch_state ---------------------------------------------------------------------------

hit_switch_state::hit_switch_state() : switch_handle(0), action(nullptr) {}

hit_switch_state::~hit_switch_state() { drop_action(); }

void hit_switch_state::post_unmash() {
  enhanced_state::post_unmash();
  // Cleared rather than dropped: drop_action would follow and delete a pointer that this object
  // did not obtain by making an action.
  action = nullptr;
}

void hit_switch_state::release_members() {
  drop_action();
  enhanced_state::release_members();
}

void hit_switch_state::drop_action() {
  if (action == nullptr) return;
  hit_switch_action* a = action;
  // Forgotten before the cancel, so that code reached from the cancel finds no held action, and a
  // nested drop returns early instead of deleting twice.
  action = nullptr;
  // The processor must let go first: it would otherwise update (or stop)
  // a freed action in its next frame.
  ai_action_processor_inode* p = ai_action_processor_of(a->owner);
  if (p != nullptr && p->holds(a)) {
    const string_hash id = a->id;
    p->cancel_action(&id, true);
  }
  delete a;
}

ai_action_processor_inode* hit_switch_state::processor() const { return ai_action_processor_of(get_ai_core()); }

void hit_switch_state::queue_action(ai_action_processor_inode* p, hit_switch_action* made) {
  drop_action();
  action = made;
  made->set_switch(switch_handle);
  // Must be cleared before the action is queued: the state deletes the action itself, and a
  // processor that also owned it would delete it a second time.
  made->owned = 0;
  p->add_action(nullptr, made);
}

void hit_switch_state::create_action() {
  // The switch is the one the actor's switch search (module kind 28) found.
  ai_core* core = get_ai_core();
  info_node* search = core != nullptr ? core->get_inode(switch_search_kind) : nullptr;
  const bool is_search = search != nullptr && (search->get_class_hash() == ai_switch_inode::mash_class_hash ||
                                               search->derives_from(ai_switch_inode::mash_class_hash));
  entity_base* found = is_search ? static_cast<ai_switch_inode*>(search)->get_target_entity() : nullptr;
  // Updated before the busy check, so the handle follows the search even when no action is made.
  // With no target it becomes 0, and the action still plays the default animation but flips
  // nothing.
  switch_handle = found != nullptr ? found->handle : 0;
  ai_action_processor_inode* p = processor();
  if (p == nullptr || p->is_busy()) return;
  queue_action(p, new hit_switch_action(get_ai_core(), string_hash()));
}

void hit_switch_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  create_action();
}

void hit_switch_state::deactivate(const state_graph_node* next) {
  // Only cancels; the action stays allocated and held until it is replaced, released or destroyed
  // with the state. A suspended action is left alone.
  if (action != nullptr && action->suspended == 0) {
    if (ai_action_processor_inode* p = ai_action_processor_of(action->owner)) {
      const string_hash id = action->id;
      p->cancel_action(&id, false);
    }
  }
  enhanced_state::deactivate(next);
}

// The base's exit wins even while the action still runs.
uint32_t hit_switch_state::action_exit(uint32_t exit) const {
  if (exit != NO_EXIT || action == nullptr) return exit;
  return action->active != 0 ? uint32_t{NO_EXIT} : uint32_t{EXIT_WITH_SUCCESS};
}

uint32_t hit_switch_state::frame_advance(float dt) { return action_exit(enhanced_state::frame_advance(dt)); }

void hit_switch_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, ai_action_processor_inode::mash_class_hash);
}
