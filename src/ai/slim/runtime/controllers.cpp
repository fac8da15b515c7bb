/*
 * Carries the common life of a controller: joining a chain, changing its machine, stopping and
 * teardown, plus the fight director and vehicle kinds. A controller owns at most one child, so
 * freeing one frees whatever hangs below it. Machine changes go through reset, which exits the
 * current state first and then sizes the sense cache for the machine stored at that moment.
 * Commands run on the way may change the child link, so it is read again after them. Debug
 * selection compares one process-wide name with the controller's own.
 */
#include "ai/slim/runtime/controllers.h"

#include <string>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/slim_option_vars.h"
#include "entity/actor/actor.h"

namespace slim {

namespace {

std::string& debug_controller_name() {
  static std::string name;
  return name;
}

mString child_name(const mString& parent) { return mString(parent, "*sub*"); }

}  // namespace

// Null is stored as the empty name. Controllers notice the change when they next refresh their
// debug flags.
void set_debug_controller_name(const char* name) { debug_controller_name() = name != nullptr ? name : ""; }

slim_asg_request* asg_request_of(ai_root_inode* node) {
  ai_basic_inode* basic = node != nullptr ? node->as_basic() : nullptr;
  return basic != nullptr ? reinterpret_cast<slim_asg_request*>(basic->behavior_request) : nullptr;
}

const slim_machine* node_machine_for_type(ai_root_inode* node, int32_t type) {
  ai_basic_inode* basic = node != nullptr ? node->as_basic() : nullptr;
  // Negative types are refused before the cast, which would turn -1 into 4294967295.
  if (basic == nullptr || type < 0) return nullptr;
  return basic->get_machine_for_type(static_cast<uint32_t>(type));
}

const char* asg_state_type_name(int32_t type) {
  switch (type) {
    case ASG_STATE_TYPE_HUB:
      return "asg state hub";
    case ASG_STATE_TYPE_DONT_CARE:
      return "asg state don't care";
    case ASG_STATE_TYPE_BIPED_IDLE:
      return "generic_slim_biped_idle_state";
    case ASG_STATE_TYPE_COMBAT:
      return "generic_slim_combat_state";
    case ASG_STATE_TYPE_SYNC_ANIM:
      return "generic_slim_sync_anim_state";
    default:
      return "unknown asg state type";
  }
}

void copy_watched_bit(const slim_generic_controller* main, slim_generic_controller* background) {
  // The bit is cleared as well as set, and a null main clears it: background flags 0x01 become
  // 0x81 under a watched root and 0x01 again later.
  const bool watched = main != nullptr && (main->root->debug_flags & slim_debug_watched) != 0;
  background->debug_flags = watched ? background->debug_flags | slim_debug_watched
                                    : background->debug_flags & ~slim_debug_watched;
}

// ---- the generic controller ----------------------------------------------------------------

slim_generic_controller::slim_generic_controller(const char* controller_name, uint32_t controller_depth,
                                                 slim_generic_controller* root_controller)
    : slim_machine_runner(this),
      name(controller_name),
      name_hash(compute_string_hash(controller_name != nullptr ? controller_name : "")),
      root(root_controller != nullptr ? root_controller : this) {
  depth = controller_depth;
  // Copied once, so role flags set on the root later do not reach children that already exist.
  if (root_controller != nullptr) role_flags = root_controller->role_flags;
}

slim_generic_controller::~slim_generic_controller() {
  // The child is a whole controller still; its own destructor cancels its
  // entries.
  delete child();
  child_controller = nullptr;
}

void slim_generic_controller::draw_debug() {}

void slim_generic_controller::update_debug_flags(bool force) {
  slim_machine_runner::update_debug_flags(force);
  // Read before the flags are cleared, because only the change from selected to unselected may
  // reset the watch slots.
  const bool was_selected = (debug_flags & slim_debug_selected) != 0;
  debug_flags = 0;
  const bool selected = name == debug_controller_name().c_str();
  slim_manager* m = slim_manager::instance();
  if (selected) {
    debug_flags |= slim_debug_selected | slim_debug_watched;
    if (m != nullptr) m->watch_arm();
  } else if (was_selected && m != nullptr) {
    // A controller that was not selected before leaves the slots alone; otherwise it would undo
    // what the selected one armed.
    m->watch_reset();
  }
}

slim_generic_controller* slim_generic_controller::child() const {
  return child_controller != nullptr ? child_controller->controller() : nullptr;
}

void slim_generic_controller::delete_child(bool exit_state) {
  slim_generic_controller* c = child();
  if (c == nullptr) return;
  if (exit_state && c->current_state != nullptr) c->current_state->exit(*c);
  // Exit commands of the child may already have taken it away.
  c = child();
  // Unlinked before the delete, so commands cancelled by the child's destructor find no
  // half-destroyed child here. Deleting null is harmless if the exit took it away.
  child_controller = nullptr;
  delete c;
}

void slim_generic_controller::reset() {
  // The exit comes first because its commands still need the current state and the machine.
  if (current_state != nullptr) current_state->exit(*this);
  current_state = nullptr;
  previous_state = nullptr;
  last_rule = nullptr;
  time_in_state = 0.0f;
  step_flags = 0;
  rebuild_sense_cache(machine != nullptr ? machine->max_senses : 0);
}

void slim_generic_controller::reset_and_clear_machine() {
  // Cancelling precedes the reset, so commands that run on cancel still see the state and machine.
  cancel_delayed_commands();
  reset();
  machine = nullptr;
}

void slim_generic_controller::set_machine(const slim_machine* new_machine) {
  if (new_machine == machine) return;
  // Stored before the reset so the cache gets the new machine's sense count. Null is accepted and
  // gives a cache for 0 senses.
  machine = new_machine;
  reset();
}

bool slim_generic_controller::stop_machine_type(int32_t type) {
  // A match here ends the search, and the child is not asked.
  if (machine_type == type) {
    reset();
    machine = nullptr;
    return true;
  }
  slim_generic_controller* c = child();
  if (c == nullptr) return false;
  // The child's exit commands may have replaced or removed it, so it is deleted only while still
  // linked.
  if (c->stop_machine_type(type) && child() == c) {
    child_controller = nullptr;
    delete c;
  }
  return true;
}

void slim_generic_controller::set_owner_node(ai_root_inode* node, bool bind) {
  owner_node = node;
  // A fight group stores its controller in its node itself (fight_group's
  // set-up); an actor's node reaches its main controller through its core,
  // so binding writes nothing here.
  static_cast<void>(bind);
}

slim_generic_controller* slim_generic_controller::resolve_target_controller(int32_t target_type, const char*) {
  if (target_type == static_cast<int32_t>(ai_target_self)) return this;
  // This check also guards the cast below: a slot that holds no actor ends here with null.
  if (owner_node == nullptr || !owner_node->target_is_actor(target_type)) return nullptr;
  auto* a = static_cast<actor*>(owner_node->get_target_entity(target_type));
  ai_core* core = a != nullptr ? a->get_ai_core() : nullptr;
  return core != nullptr ? core->main_controller : nullptr;
}

// The qualifier is needed: inside the class the plain name finds this member, not the free
// function.
void slim_generic_controller::cancel_delayed_commands() { slim::cancel_delayed_commands(this); }

// ---- fight director ------------------------------------------------------------------------

slim_fight_director_controller::slim_fight_director_controller(const char* controller_name,
                                                               slim_fight_group_view* group, uint32_t controller_depth,
                                                               slim_generic_controller* root_controller)
    : slim_generic_controller(controller_name, controller_depth, root_controller), host(group) {
  kind = SLIM_CONTROLLER_FIGHT_DIRECTOR;
}

slim_fight_director_controller::~slim_fight_director_controller() { cancel_delayed_commands(); }

slim_generic_controller* slim_fight_director_controller::create_child_controller() {
  auto* c = new slim_fight_director_controller(child_name(name).c_str(), host, depth + 1, root);
  // The mask is copied at creation; a later change on the parent does not reach the child.
  c->set_subgroup(get_subgroup());
  c->owner_node = owner_node;
  return c;
}

// ---- vehicle -------------------------------------------------------------------------------

slim_vehicle_controller::slim_vehicle_controller(const char* controller_name, entity_base* vehicle,
                                                 uint32_t controller_depth, slim_generic_controller* root_controller)
    : slim_generic_controller(controller_name, controller_depth, root_controller), owner(vehicle) {
  kind = SLIM_CONTROLLER_VEHICLE;
}

slim_vehicle_controller::~slim_vehicle_controller() { cancel_delayed_commands(); }

slim_generic_controller* slim_vehicle_controller::create_child_controller() {
  auto* c = new slim_vehicle_controller(child_name(name).c_str(), owner, depth + 1, root);
  // With the traffic record copied, the child is ready at once.
  c->host = host;
  return c;
}

// A vehicle's controller is never selected for debugging.
void slim_vehicle_controller::update_debug_flags(bool) { debug_stamp = slim_frame_number(); }

bool slim_vehicle_controller::is_ready() const { return host != nullptr; }

}  // namespace slim
