/*
 * Turns animation requests from a running machine into writes on AI nodes and animation systems. A
 * command first resolves its controller to the owning actor or that actor's node, and returns
 * without writing when a link in that chain is null. Layer commands fill the request record that
 * desired_als_layer_of reads back; category, coordinator and float commands go on to node
 * parameters, the ALS node or an animation system. The commands are const and hold just their
 * settings, so the lasting state lives in those targets.
 */
#include "ai/slim/classes/motion/slim_anim_commands.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/animation_logic_system.h"
#include "entity/actor/actor.h"

namespace slim {

namespace {

// The inode kind that anim_ai_node_of asks the core for; what comes back still passes through
// as_root_inode before it is used as a root node.
constexpr uint32_t basic_node_kind = 36;

// The kind test has to come before the cast: static_cast checks nothing at run time, and owner
// belongs to the actor controller type.
actor* actor_owner(slim_generic_controller* c) {
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<slim_actor_controller*>(c)->owner;
}

// The owner node of an actor's controller, or null.
ai_root_inode* actor_node(slim_generic_controller* c) {
  // Other controller kinds can carry an owner_node as well, so the node is handed out only once
  // the controller has proved to be an actor's with an owner set.
  return actor_owner(c) != nullptr ? c->owner_node : nullptr;
}

// A null node is passed straight on to asg_request_of, so one test of the returned record covers
// both a foreign controller and a node without a record.
void set_desired(slim_generic_controller* c, uint32_t layer) {
  if (slim_asg_request* r = asg_request_of(actor_node(c))) r->desired_als_layer = layer;
}

void set_combat(slim_generic_controller* c, uint32_t layer) {
  if (slim_asg_request* r = asg_request_of(actor_node(c))) r->combat_als_layer = layer;
}

// The owner node's integer parameter of the name (the actor defaults', else
// 0), as a layer number.
uint32_t layer_from_param(slim_generic_controller* c, const var_string_type& name) {
  ai_root_inode* node = actor_node(c);
  return node != nullptr ? static_cast<uint32_t>(node->get_int_param(name.variable.hash.value)) : 0u;
}

}  // namespace

// Asks the node first whether the slot names an actor, then checks the entity itself, which may be
// null or of another type, before the downcast. The signed conversion lets a stored 0xFFFFFFFF
// reach the node as target -1.
actor* anim_target_actor(slim_generic_controller* controller, uint32_t target_type) {
  ai_root_inode* node = actor_node(controller);
  const auto t = static_cast<int32_t>(target_type);
  if (node == nullptr || !node->target_is_actor(t)) return nullptr;
  entity_base* e = node->get_target_entity(t);
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
}

ai_root_inode* anim_ai_node_of(const actor* a) {
  ai_core* core = a != nullptr ? a->get_ai_core() : nullptr;
  return core != nullptr ? as_root_inode(core->get_inode(basic_node_kind)) : nullptr;
}

als_inode* anim_als_node_of(const actor* a) { return a != nullptr ? ai_core_als_of(a->get_ai_core()) : nullptr; }

uint32_t desired_als_layer_of(ai_root_inode* node) {
  const slim_asg_request* r = asg_request_of(node);
  return r != nullptr ? r->desired_als_layer : 0u;
}

// ---- layers ---------------------------------------------------------------------------------

slim_set_desired_als_layer::slim_set_desired_als_layer(const mString& name, uint32_t phase_mask, uint32_t layer_id)
    : slim_command(name, phase_mask), layer(layer_id) {}

void slim_set_desired_als_layer::execute(slim_generic_controller* c, float, uint32_t) const { set_desired(c, layer); }

slim_set_desired_als_layer_from_param::slim_set_desired_als_layer_from_param(const mString& name,
                                                                             uint32_t phase_mask,
                                                                             const var_string_type& param)
    : slim_command(name, phase_mask), parameter(param) {}

void slim_set_desired_als_layer_from_param::execute(slim_generic_controller* c, float, uint32_t) const {
  // The parameter is looked up on each execute, so a value changed on the node counts from the
  // next run. A name found nowhere still writes, replacing a layer of 4 with 0.
  set_desired(c, layer_from_param(c, parameter));
}

slim_set_combat_als_layer::slim_set_combat_als_layer(const mString& name, uint32_t phase_mask, uint32_t layer_id)
    : slim_command(name, phase_mask), layer(layer_id) {}

void slim_set_combat_als_layer::execute(slim_generic_controller* c, float, uint32_t) const { set_combat(c, layer); }

slim_set_combat_als_layer_from_param::slim_set_combat_als_layer_from_param(const mString& name,
                                                                           uint32_t phase_mask,
                                                                           const var_string_type& param)
    : slim_command(name, phase_mask), parameter(param) {}

void slim_set_combat_als_layer_from_param::execute(slim_generic_controller* c, float, uint32_t) const {
  set_combat(c, layer_from_param(c, parameter));
}

// ---- category -------------------------------------------------------------------------------

slim_set_desired_als_category::slim_set_desired_als_category(const mString& name, uint32_t phase_mask,
                                                             const string_hash_option_var& cat,
                                                             uint32_t desired_mode)
    : slim_command(name, phase_mask), category(cat), mode(desired_mode) {}

// Master and slave modes just store the category on the owner's node and return. Only the
// transition mode goes past the switch to the ALS node, so the first two also work for an actor
// without one.
void slim_set_desired_als_category::execute(slim_generic_controller* c, float, uint32_t) const {
  ai_root_inode* node = actor_node(c);
  if (node == nullptr) return;
  // Resolved against the owner's node, because the category may be a literal hash or the name of
  // one of that node's parameters.
  const string_hash wanted = category.get(node);
  switch (mode) {
    // The node ignores the empty hash, so the previous category stays.
    case ALS_MODE_MASTER: node->set_hash_param(master_als_category_key, wanted); return;
    case ALS_MODE_SLAVE: node->set_hash_param(slave_als_category_key, wanted); return;
    case ALS_MODE_CATEGORY_TRANS: break;
    default: return;
  }
  als_inode* als = anim_als_node_of(actor_owner(c));
  if (als == nullptr) return;
  // Asked of the base layer unless it already plays that category; the
  // update runs either way so the base layer's answer shows this frame.
  string_hash playing;
  // Layer 0 is the base layer; its current category is written into playing and compared by hash,
  // so asking for the category already running sends no second request.
  als->get_state_category(&playing, 0);
  if (playing.value != wanted.value) als->request_state(wanted, 0, 0, false, false, 0);
  // The ALS node can exist without a system, hence the separate check. It comes after the request,
  // so that the forced step already sees it.
  if (als->get_system() != nullptr) als::als_force_update(als->get_system(), category_request_update_step, true);
}

// ---- coordinator and external parameters ----------------------------------------------------

slim_set_als_coordinator::slim_set_als_coordinator(const mString& name, uint32_t phase_mask, uint32_t target_type,
                                                   bool release_it)
    : slim_command(name, phase_mask), target(target_type), release(release_it ? 1 : 0) {}

void slim_set_als_coordinator::execute(slim_generic_controller* c, float, uint32_t) const {
  actor* other = anim_target_actor(c, target);
  als_inode* theirs = anim_als_node_of(other);
  als_inode* mine = anim_als_node_of(actor_owner(c));
  // Both ALS nodes are required even for a release. The owner's system may be absent then, since
  // clearing the target's hook does not use it.
  if (theirs == nullptr || mine == nullptr || theirs->get_system() == nullptr) return;
  if (release == 0 && mine->get_system() == nullptr) return;  // nothing to coordinate with
  // The same coordinator again keeps the stored word too.
  theirs->get_system()->set_hook(release != 0 ? nullptr : mine->get_system(), 0);
}

slim_set_als_desired_float_param_command::slim_set_als_desired_float_param_command(const mString& name,
                                                                                   uint32_t phase_mask,
                                                                                   uint32_t param,
                                                                                   const float_option_var& v,
                                                                                   uint32_t target_type)
    : slim_command(name, phase_mask), parameter(param), value(v), target(target_type) {}

// Reaches the system through the actor's get_als instead of its ALS node, so an actor that has a
// system but no such node is served too.
void slim_set_als_desired_float_param_command::execute(slim_generic_controller* c, float, uint32_t) const {
  actor* other = anim_target_actor(c, target);
  als::animation_logic_system* system = other != nullptr ? other->get_als() : nullptr;
  als::state_machine* base = system != nullptr ? system->get_layer_state_machine(0) : nullptr;
  if (base == nullptr) return;
  // The value is resolved through the owner's controller even when the written layer belongs to
  // another actor: a variable name means the owner's parameter, not the target's.
  base->set_float_variable(parameter, value.get(c));
}

}  // namespace slim
