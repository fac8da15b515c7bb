/*
 * Steps variables, drives named countdown timers, raises events and answers two timing or chance
 * questions for a state machine. The commands and senses hold just their settings; whatever
 * changes lives on the controller, its owner node or the actor's AI core passed through each call.
 * Step timers and events go through the owner node, while the three countdown commands reach the
 * core through timer_core and meet there by the hash of the timer's name. The countdown itself
 * moves on when the core's timers are advanced, not when these commands run.
 */
#include "ai/slim/classes/slim_timer_classes.h"

#include <cmath>
#include <cstdlib>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace slim {

namespace {

// Null and empty text both give 0 without being hashed, so either one means no mirror variable to
// the activate command.
uint32_t hash_or_zero(const char* text) {
  return text != nullptr && text[0] != '\0' ? compute_string_hash(text) : 0;
}

// The countdown timers belong to the AI core of an actor controller's owner
// (and, as every object here, need the controller's owner node).
ai_core* timer_core(const slim_generic_controller* controller) {
  // The kind is checked before the cast below, since static_cast checks nothing at run time and
  // another kind of controller would be read with the wrong layout.
  if (controller == nullptr || controller->owner_node == nullptr || controller->kind != SLIM_CONTROLLER_ACTOR)
    return nullptr;
  const actor* a = static_cast<const slim_actor_controller*>(controller)->owner;
  return a != nullptr ? a->get_ai_core() : nullptr;
}

}  // namespace

// ---- step timer ----------------------------------------------------------------------------

slim_step_timer_command::slim_step_timer_command(const mString& command_name, uint32_t phase_mask,
                                                 const char* variable_name, const float_option_var& lo,
                                                 const float_option_var& hi, const flag_option_var& up)
    : slim_command(command_name, phase_mask), variable(variable_name), minimum(lo), maximum(hi), count_up(up) {}

// Variable, direction and bounds are read afresh on each run, so bounds held in variables may move
// between two steps.
void slim_step_timer_command::execute(slim_generic_controller* controller, float dt, uint32_t) const {
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  if (node == nullptr) return;
  const float cur = node->get_float_param(variable.hash.value);
  const bool up = count_up.get(controller);
  const float lo = minimum.get(controller);
  const float hi = maximum.get(controller);
  float next;
  if (up) {
    next = cur + dt;
    // Equal bounds switch clamping off: with both at 2, a value of 10 stepped by 0.4 becomes 10.4.
    // The lower bound is not looked at when counting up.
    if (lo != hi && next > hi) next = hi;
  } else {
    const float step = dt * -1.0f;
    next = cur + step;
    // Stepping down, a value of 5 with bounds 0 and 1 becomes 4.6 and is not pulled down to 1 at
    // once.
    if (lo != hi && next < lo) next = lo;
  }
  node->set_float_param(variable.hash.value, next);
}

// ---- countdown timers ----------------------------------------------------------------------

slim_activate_timer_command::slim_activate_timer_command(const mString& command_name, uint32_t phase_mask,
                                                         const char* timer, const float_option_var& timer_duration,
                                                         const char* mirror_name)
    : slim_command(command_name, phase_mask),
      timer_name(hash_or_zero(timer)),
      duration(timer_duration),
      mirror_variable(hash_or_zero(mirror_name)) {}

void slim_activate_timer_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_core* core = timer_core(controller);
  if (core == nullptr) return;
  const float d = duration.get(controller);
  // NaN needs its own test because it compares unequal to 0. Negative values pass, as they ask for
  // a timer that counts up.
  if (d == 0.0f || std::isnan(d)) return;
  // The option itself is handed over rather than d, so a restart can read a duration variable
  // again.
  core->activate_timer(timer_name, duration, mirror_variable);
}

slim_restart_active_timer_command::slim_restart_active_timer_command(const mString& command_name,
                                                                     uint32_t phase_mask, const char* timer)
    : slim_command(command_name, phase_mask), timer_name(hash_or_zero(timer)) {}

void slim_restart_active_timer_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (ai_core* core = timer_core(controller)) core->restart_timer(timer_name, true);
}

slim_deactivate_timer_command::slim_deactivate_timer_command(const mString& command_name, uint32_t phase_mask,
                                                             const char* timer)
    : slim_command(command_name, phase_mask), timer_name(hash_or_zero(timer)) {}

void slim_deactivate_timer_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  if (ai_core* core = timer_core(controller)) core->deactivate_timer(timer_name);
}

// ---- raise event ---------------------------------------------------------------------------

slim_raise_event_command::slim_raise_event_command(const mString& command_name, uint32_t phase_mask,
                                                   const char* event_name, int32_t target_type)
    : slim_command(command_name, phase_mask), event(hash_or_zero(event_name)), target(target_type) {}

void slim_raise_event_command::execute(slim_generic_controller* controller, float, uint32_t) const {
  ai_root_inode* node = controller != nullptr ? controller->owner_node : nullptr;
  // Location and unset targets stop here. An entity target may still yield a null entity, which
  // the next line covers.
  if (node == nullptr || node->get_target_type(target) != 1) return;
  if (entity_base* e = node->get_target_entity(target)) e->raise_event(event);
}

// ---- senses --------------------------------------------------------------------------------

slim_in_state_timer_sense::slim_in_state_timer_sense(const mString& sense_name, const char* limit_text)
    : slim_sense(sense_name, 51), limit(limit_text) {}

const char* slim_in_state_timer_sense::get_class_name() const { return "slim::slim_in_state_timer_sense::cname"; }

bool slim_in_state_timer_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  if (controller == nullptr || controller->owner_node == nullptr) return false;
  // Equality counts as reached: with a limit of 2.5, a time of 2.4 is false and 2.5 is true.
  return controller->time_in_state >= limit.evaluate(controller->owner_node);
}

slim_random_sense::slim_random_sense(const mString& sense_name, const float_option_var& p)
    : slim_sense(sense_name, 49), probability(p) {}

const char* slim_random_sense::get_class_name() const { return "slim::slim_random_sense::cname"; }

bool slim_random_sense::evaluate(slim_generic_controller* controller, uint32_t, float) const {
  // Returning before the draw leaves the rand sequence where it was for the next caller.
  if (controller == nullptr || controller->owner_node == nullptr) return false;
  const float u = static_cast<float>(std::rand()) * (1.0f / 32767.0f);
  const float p = probability.get(controller);
  // Equality counts, so a probability of 1 holds even for a draw of 32767, and 0 still holds for a
  // draw of 0. At 0.5 a draw of 16383 is true and 16384 is false.
  return static_cast<double>(p) >= static_cast<double>(u);
}

}  // namespace slim
