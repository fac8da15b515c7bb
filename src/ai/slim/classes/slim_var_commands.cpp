/*
 * Writes variables and flags on AI nodes, from expressions, fixed values, distances or speeds, and
 * offers senses that test a flag or compare two expressions. Each execute or evaluate turns its
 * controller into the owner node and gives up when there is none. The on-target forms go one step
 * further, from that node's target to the target actor's basic node, and where a source is given
 * they read their value from the source actor's node. Flag names become indices once, in the
 * constructors, so the flag dictionary must be available before these objects are built.
 */
#include "ai/slim/classes/slim_var_commands.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "core/debug/debug.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"

namespace slim {

namespace {

// The flag command treats this type as the owner node itself and looks up no target for it.
constexpr int32_t self_type = -2;

// Folds a null controller and a controller without a node into one null, so callers need a single
// test.
ai_root_inode* node_of(const slim_generic_controller* c) { return c != nullptr ? c->owner_node : nullptr; }

// The basic AI node of the actor that the node's target of this type holds,
// or null.
ai_root_inode* actor_node(ai_root_inode* node, int32_t type) {
  // The cast and the use of the pointer below both rely on target_is_actor having held; without it
  // another kind of entity would be read as an actor.
  if (node == nullptr || !node->target_is_actor(type)) return nullptr;
  const auto* a = static_cast<const actor*>(node->get_target_entity(type));
  // The result may be null even for an actor, and the callers test for that.
  return ai_get_basic_inode(a->get_ai_core());
}

// The nodes an on-target form writes and reads: both, or false.
bool on_target_nodes(const slim_generic_controller* c, int32_t target, int32_t source, ai_root_inode*& written,
                     ai_root_inode*& read) {
  // A null node is fine here, since actor_node passes it on as null. Both outputs are assigned on
  // every path, which is why callers can declare them without a value. They may be the same node
  // when target and source name the same actor.
  ai_root_inode* node = node_of(c);
  written = actor_node(node, target);
  read = actor_node(node, source);
  return written != nullptr && read != nullptr;
}

// Gives a negative index when there is no dictionary, no name or no such flag. The commands and
// the sense keep that index for life and test it before use, so a flag added to the dictionary
// later is not picked up.
int32_t flag_index_of(const char* name) {
  const ai_flag_dictionary* d = ai_flag_dictionary::instance();
  if (d == nullptr || name == nullptr || name[0] == '\0') return -1;
  return d->find(compute_string_hash(name));
}

}  // namespace

// ---- set variable ----------------------------------------------------------------------------

slim_set_float_var_command::slim_set_float_var_command(const mString& command_name, uint32_t phase_mask,
                                                       const var_string_type& var, const mString& expression_text)
    : slim_var_command(command_name, phase_mask), variable(var.variable), expression(expression_text.c_str()) {}

void slim_set_float_var_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = node_of(controller);
  if (node == nullptr) return;
  // The expression is worked out before the write and on the same node, so it may use the variable
  // being set: with x at 2, x + 1 stores 3.
  node->set_float_param(variable.hash.value, expression.evaluate(node));
}

slim_set_int_var_command::slim_set_int_var_command(const mString& command_name, uint32_t phase_mask,
                                                   const var_string_type& var, const mString& expression_text)
    : slim_var_command(command_name, phase_mask), variable(var.variable), expression(expression_text.c_str()) {}

void slim_set_int_var_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = node_of(controller);
  if (node == nullptr) return;
  // The expression gives a floating value, so its fraction is dropped before the integer is
  // stored: 2.9 becomes 2.
  node->set_int_param(variable.hash.value, truncate_like_x86(expression.evaluate(node)));
}

slim_set_string_var_command::slim_set_string_var_command(const mString& command_name, uint32_t phase_mask,
                                                         const var_string_type& var, const mString& value_text)
    : slim_var_command(command_name, phase_mask), variable(var.variable), text(value_text) {}

void slim_set_string_var_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // The text is stored as written and is not evaluated as an expression.
  if (ai_root_inode* node = node_of(controller)) node->set_string_param(variable.hash.value, text.c_str());
}

slim_set_hash_var_command::slim_set_hash_var_command(const mString& command_name, uint32_t phase_mask,
                                                     const var_string_type& var, const string_hash_option_var& v)
    : slim_var_command(command_name, phase_mask), variable(var.variable), value(v) {}

void slim_set_hash_var_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // Unlike the fixed text and vector forms, the value is looked up on the node at each run, so it
  // can follow another variable.
  if (ai_root_inode* node = node_of(controller)) node->set_hash_param(variable.hash.value, value.get(node));
}

slim_set_vector3d_var_command::slim_set_vector3d_var_command(const mString& command_name, uint32_t phase_mask,
                                                             const var_string_type& var, const vector3d& v)
    : slim_var_command(command_name, phase_mask), variable(var.variable), value(v) {}

void slim_set_vector3d_var_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (ai_root_inode* node = node_of(controller)) node->set_vector3d_param(variable.hash.value, value);
}

// ---- on a target -----------------------------------------------------------------------------

slim_set_float_var_on_target_command::slim_set_float_var_on_target_command(
    const mString& command_name, uint32_t phase_mask, const var_string_type& var, const mString& expression_text,
    int32_t target_type, int32_t source_type)
    : slim_var_command(command_name, phase_mask),
      variable(var.variable),
      expression(expression_text.c_str()),
      source(source_type),
      target(target_type) {}

// Reads on one actor and writes on another: for the expression patience * 2, with patience 3 on
// the source and 1 on the target, the target's variable becomes 6. If either side has no actor or
// no basic node, nothing is written.
void slim_set_float_var_on_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* written;
  ai_root_inode* read;
  if (!on_target_nodes(controller, target, source, written, read)) return;
  written->set_float_param(variable.hash.value, expression.evaluate(read));
}

slim_set_int_var_on_target_command::slim_set_int_var_on_target_command(
    const mString& command_name, uint32_t phase_mask, const var_string_type& var, const mString& expression_text,
    int32_t target_type, int32_t source_type)
    : slim_var_command(command_name, phase_mask),
      variable(var.variable),
      expression(expression_text.c_str()),
      source(source_type),
      target(target_type) {}

void slim_set_int_var_on_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* written;
  ai_root_inode* read;
  if (!on_target_nodes(controller, target, source, written, read)) return;
  // Names in the expression are looked up on the source's node, and the fraction is dropped as in
  // the form without a target.
  written->set_int_param(variable.hash.value, truncate_like_x86(expression.evaluate(read)));
}

slim_set_string_var_on_target_command::slim_set_string_var_on_target_command(const mString& command_name,
                                                                             uint32_t phase_mask,
                                                                             const var_string_type& var,
                                                                             const mString& value_text,
                                                                             int32_t target_type)
    : slim_var_command(command_name, phase_mask), text(value_text), variable(var.variable), target(target_type) {}

// The text is fixed, so there is no source to resolve and the target alone decides whether the
// write happens.
void slim_set_string_var_on_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (ai_root_inode* written = actor_node(node_of(controller), target))
    written->set_string_param(variable.hash.value, text.c_str());
}

slim_set_hash_var_on_target_command::slim_set_hash_var_on_target_command(const mString& command_name,
                                                                         uint32_t phase_mask,
                                                                         const var_string_type& var,
                                                                         const string_hash_option_var& v,
                                                                         int32_t target_type, int32_t source_type)
    : slim_var_command(command_name, phase_mask),
      variable(var.variable),
      value(v),
      target(target_type),
      source(source_type) {}

void slim_set_hash_var_on_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* written;
  ai_root_inode* read;
  if (!on_target_nodes(controller, target, source, written, read)) return;
  // An option that names a variable takes it from the source actor, not from the controller's
  // owner, unless the source is that owner.
  written->set_hash_param(variable.hash.value, value.get(read));
}

slim_set_vector3d_var_on_target_command::slim_set_vector3d_var_on_target_command(const mString& command_name,
                                                                                 uint32_t phase_mask,
                                                                                 const var_string_type& var,
                                                                                 const vector3d& v,
                                                                                 int32_t target_type)
    : slim_var_command(command_name, phase_mask), value(v), variable(var.variable), target(target_type) {}

void slim_set_vector3d_var_on_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  // The vector is a constant of the command, so as with the string form just the target's node is
  // needed.
  if (ai_root_inode* written = actor_node(node_of(controller), target))
    written->set_vector3d_param(variable.hash.value, value);
}

// ---- flags -----------------------------------------------------------------------------------

slim_set_flag_command::slim_set_flag_command(const mString& command_name, uint32_t phase_mask,
                                             const var_string_type& flag_name, const flag_option_var& v)
    : slim_var_command(command_name, phase_mask), flag_index(flag_index_of(flag_name.variable.text)), value(v) {}

void slim_set_flag_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = node_of(controller);
  // An unknown flag name left a negative index, which must not reach set_flag.
  if (node == nullptr || flag_index < 0) return;
  node->set_flag(flag_index, value.get(controller));
}

slim_set_flag_on_target_command::slim_set_flag_on_target_command(const mString& command_name, uint32_t phase_mask,
                                                                 const mString& flag_name, const flag_option_var& v,
                                                                 int32_t target_type)
    : slim_var_command(command_name, phase_mask),
      flag_index(flag_index_of(flag_name.c_str())),
      value(v),
      target(target_type) {}

void slim_set_flag_on_target_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = node_of(controller);
  if (node == nullptr || flag_index < 0) return;
  // The value reads the owner's flags, whichever node is written.
  const bool on = value.get(controller);
  // The owner's node is written directly, so this case works without any target being set and
  // without the actor checks below.
  if (target == self_type) {
    node->set_flag(flag_index, on);
    return;
  }
  // Locations and unset targets end here, before an entity is asked for.
  if (node->get_target_type(target) != ai_target_entity) return;
  entity_base* e = node->get_target_entity(target);
  // Must come before the cast to actor below, since an entity target need not be an actor.
  if (e == nullptr || !e->is_actor()) return;
  // An actor without a basic node is skipped quietly.
  if (ai_root_inode* written = ai_get_basic_inode(static_cast<actor*>(e)->get_ai_core()))
    written->set_flag(flag_index, on);
}

slim_flag_sense::slim_flag_sense(const var_string_type& flag_name)
    : slim_sense(mString(flag_name.variable.c_str()), 47), flag_index(flag_index_of(flag_name.variable.text)) {}

bool slim_flag_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  ai_root_inode* node = node_of(controller);
  // The order matters: the node and the index are checked before the flag is read. An unknown flag
  // name therefore makes the sense false.
  return node != nullptr && flag_index >= 0 && node->get_flag(flag_index);
}

// ---- debug print -----------------------------------------------------------------------------

slim_debug_print_var_command::slim_debug_print_var_command(const mString& command_name, uint32_t phase_mask,
                                                           const var_string_type& var, const mString& label,
                                                           const flag_option_var& only_debugging)
    : slim_var_command(command_name, phase_mask),
      variable(var.variable),
      text(label),
      only_when_debugging(only_debugging) {}

void slim_debug_print_var_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = node_of(controller);
  if (node == nullptr) return;
  // A controller selected for debugging prints whatever the option says. Any other one prints only
  // when the option is off, and the option is not even read for a selected controller.
  const bool shown = (controller->debug_flags & slim_debug_selected) != 0;
  if (!shown && only_when_debugging.get(controller)) return;
  // Tells an absent variable from one that holds 0, which the returned number alone could not
  // show.
  bool missing = false;
  const float v = node->get_float_param(variable.hash.value, &missing);
  if (missing) {
    debug_printf("slim %s: %s %s is not set\n", controller->name.c_str(), text.c_str(), variable.c_str());
  } else {
    debug_printf("slim %s: %s %s = %f\n", controller->name.c_str(), text.c_str(), variable.c_str(),
                 static_cast<double>(v));
  }
}

// ---- range and speed -------------------------------------------------------------------------

slim_set_var_to_range_command::slim_set_var_to_range_command(const mString& command_name, uint32_t phase_mask,
                                                             const var_string_type& var,
                                                             const location_option_var& a,
                                                             const location_option_var& b,
                                                             const float_option_var& mode)
    : slim_var_command(command_name, phase_mask),
      variable(var.variable),
      location_a(a),
      location_b(b),
      range_mode(mode) {}

void slim_set_var_to_range_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = node_of(controller);
  if (node == nullptr) return;
  uint32_t status_a = 0;
  uint32_t status_b = 0;
  const vector3d a = location_a.resolve(controller, &status_a);
  const vector3d b = location_b.resolve(controller, &status_b);
  // If either place cannot be resolved the variable keeps its former value, so a reader may see
  // the range of an earlier run. The speed command below differs and writes 0 instead.
  if (status_a != location_resolved || status_b != location_resolved) return;
  // Points from b to a. With a at (3, 4, 0) and b at the origin the horizontal mode gives 3, the
  // vertical mode 4 and the default 5.
  const vector3d d = vector3d_sub(a, b);
  float value;
  // The mode is a float option cut to an integer, so 1.9 selects the same case as 1. Values
  // outside the named modes fall to the plain distance.
  switch (truncate_like_x86(range_mode.get(controller))) {
    case WITHIN_RANGE_HORIZ_ONLY: value = vector3d(d.x, 0.0f, d.z).length(); break;
    // Keeps its sign, unlike the other modes, which give lengths: it is negative when a lies below
    // b.
    case WITHIN_RANGE_VERT_ONLY: value = d.y; break;
    case WITHIN_RANGE_SURFACE_RELATIVE: {
      // World up stays in use when b is not tied to an entity, when the entity has no world matrix
      // or when its axis has no length. The result then equals the horizontal mode.
      vector3d up(0.0f, 1.0f, 0.0f);
      // The surface belongs to b's target, so swapping the two locations can change the result in
      // this mode.
      const int32_t t = static_cast<int32_t>(location_b.target);
      if (node->get_target_type(t) == ai_target_entity) {
        const entity_base* e = node->get_target_entity(t);
        if (e != nullptr && e->world_po != nullptr) {
          // The second row of the world matrix serves as the entity's up axis. It is brought to
          // unit length because the matrix may carry a scale.
          const vector3d row(e->world_po->m[1][0], e->world_po->m[1][1], e->world_po->m[1][2]);
          const float n = row.length();
          // The test avoids a division by zero for a degenerate matrix and leaves world up in
          // place.
          if (n > 0.0f) up = vector3d(row.x / n, row.y / n, row.z / n);
        }
      }
      // Drops the part of the offset along up and measures the rest: for an offset of (3, 4, 0)
      // and an up axis of (1, 0, 0), the length is 4.
      value = plane_project(d, up).length();
      break;
    }
    default: value = d.length(); break;
  }
  node->set_float_param(variable.hash.value, value);
}

slim_set_var_to_speed_command::slim_set_var_to_speed_command(const mString& command_name, uint32_t phase_mask,
                                                             const var_string_type& var, int32_t target_type)
    : slim_var_command(command_name, phase_mask), variable(var.variable), target(target_type) {}

void slim_set_var_to_speed_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = node_of(controller);
  if (node == nullptr) return;
  // Zero is the answer for every failed step below, and it is still written at the end, so the
  // variable does not keep an old speed when the target is gone or has no physical interface.
  float speed = 0.0f;
  if (node->get_target_type(target) == ai_target_entity) {
    entity_base* e = node->get_target_entity(target);
    // The pointer is replaced by whatever its handle resolves to, which may be null, so the next
    // line has to test it again.
    if (e != nullptr) e = entity_base_from_handle(e->handle);
    // The interfaces pointer is checked first because the lookup is meant for an entity that has
    // them.
    physical_interface* pi = e != nullptr && e->interfaces != nullptr ? find_physical_interface(e) : nullptr;
    if (pi != nullptr) {
      vector3d v(0.0f, 0.0f, 0.0f);
      pi->get_velocity(v);
      // The length drops the direction: a velocity of (3, 0, 4) gives 5, as does its opposite.
      speed = v.length();
    }
  }
  node->set_float_param(variable.hash.value, speed);
}

// ---- math sense ------------------------------------------------------------------------------

slim_math_sense::slim_math_sense(const mString& sense_name, const mString& left_text, uint32_t math_test,
                                 const mString& right_text)
    : slim_sense(sense_name, 50), test(math_test), left(left_text.c_str()), right(right_text.c_str()) {}

bool slim_math_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  ai_root_inode* node = node_of(controller);
  // Without a node the sense is false for each kind of test, so a false answer does not prove that
  // the opposite comparison holds.
  if (node == nullptr) return false;
  // Both sides are evaluated on the same node at each call. C++ leaves open which of the two comes
  // first, so neither expression should depend on the other.
  return math_test_holds(test, left.evaluate(node), right.evaluate(node));
}

// Compares exactly, with no tolerance: as doubles, 0.1 + 0.2 is not equal to 0.3, so computed
// values are better tested with a greater or less form. A NaN on either side makes all five tests
// false, and so does an unknown test code.
bool math_test_holds(uint32_t test, double l, double r) {
  switch (test) {
    case MATH_SENSE_EQUAL: return l == r;
    case MATH_SENSE_GREATER: return l > r;
    case MATH_SENSE_LESS: return l < r;
    case MATH_SENSE_GREATER_EQUAL: return l >= r;
    case MATH_SENSE_LESS_EQUAL: return l <= r;
    default: return false;
  }
}

// ---- start-up commands -----------------------------------------------------------------------

const slim_set_int_var_command& restore_saved_block_types_command() {
  // Built on the first call and shared by all later ones, so callers get a reference they must not
  // delete. Running it copies the saved value into the live variable: the first name is written
  // and the second is the expression that is read.
  static const slim_set_int_var_command command("restore_saved_block_types", 1,
                                                var_string_type("blocked_attack_types"),
                                                "saved_blocked_attack_types");
  return command;
}

const slim_set_int_var_command& restore_saved_dodge_types_command() {
  // Works like the block types command above, with its own pair of variables, so running one of
  // the two leaves the other's value alone.
  static const slim_set_int_var_command command("restore_saved_dodge_types", 1,
                                                var_string_type("dodged_attack_types"),
                                                "saved_dodged_attack_types");
  return command;
}

}  // namespace slim
