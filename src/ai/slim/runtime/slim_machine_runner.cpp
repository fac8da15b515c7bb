/*
 * Moves a controller through the states of its machine. step enters the first state, runs pending
 * enter commands and follows hub transitions; frame_update searches the rules of a non-hub state
 * and runs update commands when none leads on. Both go through find_transition, take_transition
 * and enter_state, which sets bit 0 of step_flags so that step runs the enter commands. Searches
 * share sense results through a two-table cache whose generation changes with the frame and with a
 * move between states.
 */
#include "ai/slim/runtime/slim_machine_runner.h"

#include <cstring>
#include <utility>

#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"

namespace slim {

uint32_t slim_frame_number() { return game_frame(); }

slim_machine_runner::slim_machine_runner(slim_generic_controller* self) : self_(self) {}

slim_machine_runner::~slim_machine_runner() { free_sense_cache(); }

bool slim_machine_runner::is_ready() const { return true; }

void slim_machine_runner::on_state_enter(const slim_state*) {}

void slim_machine_runner::on_state_exit(const slim_state*) {}

void slim_machine_runner::update_debug_flags(bool) { debug_stamp = slim_frame_number(); }

void slim_machine_runner::free_sense_cache() {
  delete[] cache_current;
  delete[] cache_previous;
  cache_current = nullptr;
  cache_previous = nullptr;
  cache_count = 0;
}

void slim_machine_runner::rebuild_sense_cache(uint32_t n) {
  free_sense_cache();
  if (n > 0) {
    // 0xFF is a generation the counter never reaches, so a fresh entry never
    // reads as evaluated, whatever the frame.
    cache_current = new uint8_t[2 * n];
    cache_previous = new uint8_t[2 * n];
    std::memset(cache_current, 0xFF, 2 * n);
    std::memset(cache_previous, 0xFF, 2 * n);
  }
  cache_count = n;
  cache_generation = 0;
  cache_previous_generation = 0xFF;
}

// The tables swap rather than copy: results of the ending generation move to cache_previous,
// matched by cache_previous_generation, and the older table becomes current with stamps that no
// longer match. After 0xFE the counter goes to 0, not 0xFF.
void slim_machine_runner::change_cache_generation() {
  cache_previous_generation = cache_generation;
  ++cache_generation;
  if (cache_generation == 0xFF) {
    // The counter runs 0..0xFE. At the wrap every entry is marked never
    // evaluated, so one written 255 generations ago cannot pass for current.
    cache_generation = 0;
    if (cache_count > 0) {
      std::memset(cache_current, 0xFF, 2 * cache_count);
      std::memset(cache_previous, 0xFF, 2 * cache_count);
    }
  }
  std::swap(cache_current, cache_previous);
  cache_frame = slim_frame_number();
}

const slim_state_rules& slim_machine_runner::current_rules() const { return current_state->rules_for(machine); }

void slim_machine_runner::enter_state(const slim_state* state) {
  on_state_enter(state);
  previous_state = current_state;
  current_state = state;
  pending_state = nullptr;
  // Without a state on both sides, the switch is left to the next search, which finds cache_frame
  // 0 unequal to a nonzero frame.
  if (previous_state != nullptr && state != nullptr)
    change_cache_generation();
  else
    cache_frame = 0;
  step_flags |= 1;
  time_in_state = 0.0f;
}

const slim_rule* slim_machine_runner::find_transition(float dt) {
  const slim_state* s = current_state;
  if (cache_frame != slim_frame_number()) change_cache_generation();
  if (s == nullptr) return nullptr;
  const slim_state_rules& links = s->rules_for(machine);
  if (links.sense_list == nullptr || links.rules.empty()) return nullptr;
  skip_rules = 0;
  for (const slim_compiled_rule* r : links.rules) {
    // A command run by an earlier rule may set this: with 2, the next two rules are passed over
    // without being evaluated.
    if (skip_rules > 0) {
      --skip_rules;
      continue;
    }
    if (!r->evaluate(*this, dt)) continue;
    if (r->rule->to_state != nullptr) {
      skip_rules = 0;
      return r->rule;
    }
    r->rule->run_commands(*this, dt);
  }
  skip_rules = 0;
  return nullptr;
}

void slim_machine_runner::take_transition(const slim_rule* rule, float) {
  pending_state = rule->to_state;
  last_rule = rule;
  // Exit and rule commands run before current_state changes, with pending_state and last_rule
  // already set; time_in_state is handed over before enter_state zeroes it.
  if (current_state != nullptr) current_state->exit(*this);
  rule->run_commands(*this, time_in_state);
  enter_state(rule->to_state);
}

void slim_machine_runner::step(float dt, uint32_t count) {
  if (!is_ready()) return;
  // A controller without a machine, or with one that has no state, has
  // nothing to enter.
  if (machine == nullptr || (current_state == nullptr && slim_machine::initial_state(machine) == nullptr)) return;
  for (;;) {
    if (depth == 0 && debug_stamp < 1) update_debug_flags(false);
    if (current_state == nullptr) enter_state(slim_machine::initial_state(machine));
    if (current_state == nullptr) return;
    if (step_flags & 1) {
      // Cleared first, so a state entered by one of these commands keeps its own request.
      step_flags &= ~1u;
      current_state->run_commands(*this, dt, SLIM_PHASE_ENTER);
    }
    if (child_controller != nullptr) child_controller->step(dt, 0);
    // Enter commands may have reset the controller or taken its machine.
    if (current_state == nullptr || current_state->asg_type != ASG_STATE_TYPE_HUB) return;
    const slim_rule* r = find_transition(dt);
    if (r == nullptr || count >= max_hub_transitions) return;
    take_transition(r, dt);
    // A hub leading to itself ends the step, its enter commands left for the next.
    if (current_state == previous_state) return;
    ++count;
    if (!is_ready()) return;
  }
}

void slim_machine_runner::frame_update(float dt) {
  if (!is_ready()) return;
  if (machine == nullptr || (current_state == nullptr && slim_machine::initial_state(machine) == nullptr)) return;
  if (current_state == nullptr) step(dt, 0);
  if (current_state == nullptr) return;
  if (current_state->asg_type != ASG_STATE_TYPE_HUB) {
    if (const slim_rule* r = find_transition(dt)) {
      take_transition(r, dt);
      return;
    }
    // Commands of rules without a next state may have cleared the state.
    if (current_state == nullptr) return;
  }
  // These commands run before dt is added, so the first update after entry sees a time_in_state of
  // 0.
  current_state->run_commands(*this, dt, SLIM_PHASE_UPDATE);
  time_in_state += dt;
  if (child_controller != nullptr) child_controller->frame_update(dt);
}

}  // namespace slim
