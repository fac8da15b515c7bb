/*
 * Moves an animation layer from state to state over a shared definition, and keeps the requests
 * and variables that game code hands it. In a frame, update settles an exit, a forced request, a
 * category request or the ordinary transitions, in that order of precedence. The evaluations
 * report through the shared result, which act_on_result turns into an exit or an entry;
 * enter_state and deactivate_layer then make the change. latch closes the frame: it decides anew
 * whether requests are accepted, swaps the two variable blocks and drops the requests, so it has
 * to come after update or a request is lost unseen.
 */
#include "anim/als/machine/als_state_machine.h"

#include <cstring>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/machine/als_script_binding.h"
#include "anim/als/animation_logic_system.h"
#include "core/debug/debug.h"
#include "core/strings/mstring.h"
#include "entity/actor/actor.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"


const void* als_pick_state_reaction(const als::state* state, bool second_list, actor* owner) {
  (void)state;
  (void)second_list;
  (void)owner;
  return nullptr;
}

namespace als {

namespace {

// Hashed on the first call and kept. A local static is initialised once, even when threads race to
// the first call.
uint32_t default_ai_loco_category_hash() {
  static const uint32_t hash = compute_string_hash("default_ai_loco_category");
  return hash;
}

}  // namespace

// The block pointers are set before blocks itself is initialised, which is fine because only
// addresses are taken. Function indices start at -1, not 0, because unbind_script treats every
// other value as a function to run.
state_machine::state_machine(animation_logic_system* owner)
    : definition(nullptr),
      exit_requested(0),
      request_pending(0),
      request_forced(0),
      request_flag(0),
      requested_name(0),
      variables(&blocks[0]),
      state_changed(0),
      entered_by_request(0),
      layer_idle(0),
      accepts_requests_flag(0),
      active(0),
      entered_with_flag(0),
      previous_category_name(0),
      result(),
      current_state(nullptr),
      current_category(nullptr),
      other_variables(&blocks[1]),
      blocks(),
      previous_state(nullptr),
      previous_category(nullptr),
      events(nullptr),
      pre_events(nullptr),
      object(nullptr),
      script_exe_name(0),
      script_exe_type(0),
      script_instance(0),
      fn_activate(-1),
      fn_frame_advance(-1),
      fn_deactivate(-1),
      fn_change_state(-1),
      controller_handle(nullptr),
      animation_started(0),
      system(owner) {}

state_machine::~state_machine() = default;

// ---- names and variables ----

string_hash* state_machine::get_category_name(string_hash* out) const {
  *out = string_hash(active && current_state ? current_state->category : 0u);
  return out;
}

string_hash* state_machine::get_state_name(string_hash* out) const {
  *out = string_hash(active && current_state ? current_state->name : 0u);
  return out;
}

// Writes go to the current block only. The set bytes of hashes follow those of the 15 vectors, so
// index 158 is slot 2 and raises byte 17. Raising written is what makes latch empty the block
// later; a setter that left it out would let the value survive into a later frame.
void state_machine::set_hash_variable(uint32_t index, uint32_t value) {
  if (index < als_first_stored_hash || index >= als_stored_variable_count) return;
  uint32_t slot = index - als_first_stored_hash;
  variables->hashes[slot] = value;
  variables->vector_hash_set[als_stored_vector_count + slot] = 1;
  variables->written = 1;
}

void state_machine::set_vector_variable(uint32_t index, const vector3d& value) {
  if (index < als_first_stored_vector || index >= als_first_stored_hash) return;
  uint32_t slot = index - als_first_stored_vector;
  variables->vectors[slot] = value;
  variables->vector_hash_set[slot] = 1;
  variables->written = 1;
}

void state_machine::set_float_variable(uint32_t index, float value) {
  if (index >= als_stored_number_count) return;
  variables->numbers[index] = value;
  variables->number_set[index] = 1;
  variables->written = 1;
}

// While requests are refused, the current block is passed over and the value from the other block
// keeps holding, so an uninterruptable state goes on seeing what was set before it closed.
float state_machine::number_variable(uint32_t index) const {
  if (index >= als_stored_number_count) return 0.0f;
  if (variables->number_set[index] && accepts_requests()) return variables->numbers[index];
  if (other_variables->number_set[index]) return other_variables->numbers[index];
  return 0.0f;
}

vector3d state_machine::vector_variable(uint32_t index) const {
  if (index < als_first_stored_vector || index >= als_first_stored_hash) return vector3d(0, 0, 0);
  uint32_t slot = index - als_first_stored_vector;
  if (variables->vector_hash_set[slot] && accepts_requests()) return variables->vectors[slot];
  if (other_variables->vector_hash_set[slot]) return other_variables->vectors[slot];
  return vector3d(0, 0, 0);
}

uint32_t state_machine::hash_variable(uint32_t index) const {
  if (index < als_first_stored_hash || index >= als_stored_variable_count) return 0;
  uint32_t slot = index - als_first_stored_hash;
  uint32_t set = als_stored_vector_count + slot;
  if (variables->vector_hash_set[set] && accepts_requests()) return variables->hashes[slot];
  if (other_variables->vector_hash_set[set]) return other_variables->hashes[slot];
  return 0;
}

// Asks only for the set bytes, not whether requests are accepted. A value set just in the current
// block while requests are refused counts as set here, yet number_variable reads it as 0.
bool state_machine::is_variable_set(uint32_t index) const {
  if (index >= als_stored_variable_count) return false;
  if (index < als_stored_number_count) return variables->number_set[index] || other_variables->number_set[index];
  // Vectors and hashes share one run of set bytes, so a single subtraction serves both: index 141
  // gives slot 0 and index 156 gives slot 15, the first hash.
  uint32_t slot = index - als_first_stored_vector;
  return variables->vector_hash_set[slot] || other_variables->vector_hash_set[slot];
}

// ---- requests ----

void state_machine::request(uint32_t name, animation_logic_system* system_in, bool flag) {
  // A forced request holds for the rest of the frame.
  if (request_pending && request_forced) return;
  request_pending = 1;
  requested_name = name;
  request_flag = flag ? 1 : 0;
  // A later request takes back an exit asked for earlier in the frame. Among unforced requests the
  // last one wins.
  exit_requested = 0;
  if (system_in) system_in->set_suspended(false);
}

// Replaces any pending request, even another forced one. Unlike request it leaves exit_requested
// alone, and update looks at the exit first.
void state_machine::force_request(uint32_t name, uint32_t ignored) {
  (void)ignored;
  request_pending = 1;
  request_forced = 1;
  requested_name = name;
}

void state_machine::clear_request() {
  exit_requested = 0;
  request_pending = 0;
  request_forced = 0;
  request_flag = 0;
  requested_name = 0;
}

// True only while state_changed is up. After a move from category 0x20 to 0x30 it holds for 0x20;
// a move between two states of 0x20 leaves no category, so it is false.
bool state_machine::is_leaving_category(uint32_t name) const {
  uint32_t current = current_state ? current_state->category : 0;
  return state_changed && name == previous_category_name && name != current;
}

uint32_t state_machine::get_state_value_count() const {
  if (!current_state) return 0;
  return current_state->fixed_40.count;
}

const mash_virtual_base* state_machine::get_state_value(uint32_t i) const {
  if (!current_state || i >= current_state->fixed_40.count || !current_state->fixed_40.data) return nullptr;
  return current_state->fixed_40.data[i];
}

const void* state_machine::pick_state_reaction(bool second_list, actor* owner) const {
  if (!current_state) return nullptr;
  return als_pick_state_reaction(current_state, second_list, owner);
}

// ---- the definition ----

state* state_machine::find_state(uint32_t name) const { return definition ? definition->find_state(name) : nullptr; }

category* state_machine::find_category(uint32_t name) const {
  return definition ? definition->find_category(name) : nullptr;
}

// The category found last is kept and looked up again only when its name no longer matches the
// state's. Without a current state the kept pointer is returned, which may be null.
category* state_machine::get_current_category() {
  if (!current_state) return current_category;
  if (!current_category || current_category->name != current_state->category)
    current_category = find_category(current_state->category);
  return current_category;
}

// ---- life cycle ----

void state_machine::clear_for_init(animation_logic_system* system_in, const state_machine_shared* shared) {
  definition = shared;
  current_state = nullptr;
  current_category = nullptr;
  previous_state = nullptr;
  previous_category = nullptr;
  clear_request();
  variables = &blocks[0];
  other_variables = &blocks[1];
  std::memset(variables, 0, sizeof *variables);
  if (system_in) {
    system = system_in;
    controller_handle = system_in->get_animation_controller_handle();
  }
}

// The first state flagged INITIAL_STATE in list order wins, and null entries are passed over. It
// is put in place directly, not through enter_state, so state_changed isn't raised and no script
// is bound here.
void state_machine::init_started(animation_logic_system* system_in, const state_machine_shared* shared) {
  clear_for_init(system_in, shared);
  state* start = nullptr;
  if (shared && shared->states.data) {
    for (uint32_t i = 0; i < shared->states.count && !start; ++i) {
      state* s = shared->states.data[i];
      if (s && (s->flags & INITIAL_STATE)) start = s;
    }
  }
  if (!start) {
    // Nothing defines where such a machine starts: it stays inactive, and a
    // request or forced entry can still start it.
    debug_printf("ALS base state machine has no initial state; it stays inactive\n");
    active = 0;
    accepts_requests_flag = 0;
    return;
  }
  current_state = start;
  current_category = find_category(start->category);
  active = 1;
  accepts_requests_flag = (start->flags & UNINTERRUPTABLE) == 0;
}

void state_machine::init_idle(animation_logic_system* system_in, const state_machine_shared* shared) {
  clear_for_init(system_in, shared);
  active = 0;
}

// Saves the old state and category before overwriting them, since previous_category_name and
// is_leaving_category depend on them. A null next is allowed and leaves the machine inactive,
// which keeps the rule that an active machine has a current state.
void state_machine::enter_state(animation_logic_system* system_in, state* next, bool transition) {
  previous_state = current_state;
  previous_category = current_category;
  current_state = next;
  current_category = next ? find_category(next->category) : nullptr;
  if (!next) {
    events = nullptr;
    pre_events = nullptr;
    // A state with USE_PREV_ANIM matches neither branch, so the event lists and object of the
    // state before it stay in force along with its animation.
    object = nullptr;
  } else if (!(next->flags & USE_PREV_ANIM)) {
    events = &next->events;
    pre_events = &next->pre_events;
    object = next->blends;
  }
  state_changed = 1;
  // Reads request_pending, so the entry must happen before latch clears the request. A change made
  // by an ordinary transition never counts as requested, even with a request pending.
  entered_by_request = (!transition && request_pending) ? 1 : 0;
  entered_with_flag = request_flag;
  active = next ? 1 : 0;
  previous_category_name = previous_state ? previous_state->category : 0;
  // A state that names a script binds it; any other ends the binding.
  als_script_bind_on_entry(system_in, this, next);
}

// Counts as a state change: the state left behind becomes the previous one and state_changed goes
// up, so is_leaving_category can report its category. Clearing the request also lowers
// exit_requested, so the exit isn't repeated in the next update.
void state_machine::deactivate_layer() {
  active = 0;
  clear_request();
  std::memset(variables, 0, sizeof *variables);
  previous_state = current_state;
  previous_category = current_category;
  current_state = nullptr;
  current_category = nullptr;
  events = nullptr;
  pre_events = nullptr;
  object = nullptr;
  state_changed = 1;
  entered_by_request = 0;
  entered_with_flag = 0;
  previous_category_name = previous_state ? previous_state->category : 0;
  unbind_script(nullptr, true);
  animation_started = 0;
}

// Ends the binding in a fixed order: the script's deactivate function runs while its instance
// still exists, then the instance's threads are killed, then the executable is released. Without
// release the executable key is kept, so the reference stays held; the instance and function
// indices are reset either way.
void state_machine::unbind_script(animation_logic_system* system_in, bool release) {
  // Deactivation has no logic system at hand: the machine's owner names the
  // actor then.
  animation_logic_system* owner_system = system_in ? system_in : system;
  actor* owner = owner_system ? owner_system->get_owner() : nullptr;
  if (script_instance != 0) {
    auto* instance = reinterpret_cast<::script_instance*>(static_cast<uintptr_t>(entity_handle_get_id(script_instance)));
    // The handle may no longer resolve to an instance; then there is nothing to run or kill.
    if (instance) {
      if (fn_deactivate != -1) script_thread_run_now(script_thread_spawn_for_entity(fn_deactivate, instance, owner));
      script_thread_kill(instance, true);
    }
  }
  // The executable is released even when its instance is already gone (or
  // was never made): the acquired reference would otherwise stay for good.
  if (release && (script_exe_name != 0 || script_exe_type != 0)) {
    // Looked up where it was acquired: the owner's pack, else the current
    // resource context.
    release_script_executable_by_key(resource_key(script_exe_name, script_exe_type),
                                     owner != nullptr ? owner->pack_slot : nullptr);
    // Clearing the key makes a second call skip the release, so one acquired reference is given
    // back once.
    script_exe_name = 0;
    script_exe_type = 0;
  }
  script_instance = 0;
  fn_activate = -1;
  fn_frame_advance = -1;
  fn_deactivate = -1;
  fn_change_state = -1;
}

// ---- the frame ----

void state_machine::update(animation_logic_system* system_in) {
  // The result describes this frame only, so the last frame's fired or target must not leak into
  // the branches below.
  result.clear();
  if (exit_requested) {
    exit_layer(system_in);
    return;
  }
  if (request_pending) {
    if (request_forced) {
      result.fired = 1;
      result.target = requested_name;
      // Goes straight to the state without asking any rule or whether requests are accepted. A
      // name the definition lacks gives a null state, and the machine ends up inactive.
      enter_state(system_in, find_state(requested_name), false);
      return;
    }
    if (category* requested = find_category(requested_name)) {
      category_request(system_in, requested);
      return;
    }
    // A state name is left to the state's transitions, whose rules ask
    // is_request_pending_for.
    normal_evaluation(system_in);
    return;
  }
  if (is_active()) normal_evaluation(system_in);
}

// Acts on the machine the system holds for this layer id, and does nothing if that one is already
// inactive. The controller's layer is released only after the machine has let go of its state.
void state_machine::exit_layer(animation_logic_system* system_in) {
  if (!system_in) return;
  uint32_t layer = get_layer_id();
  state_machine* machine = system_in->get_layer_state_machine(layer);
  if (!machine || !machine->is_active()) return;
  machine->deactivate_layer();
  if (machine->controller_handle && machine->controller_handle->controller)
    machine->controller_handle->release_layer(layer);
}

// The state's own transitions come first. Its category is asked only if none fired and the state
// left check_category raised.
void state_machine::normal_evaluation(animation_logic_system* system_in) {
  if (!current_state) {
    // A request for a state name reaches an inactive machine here: nothing
    // to evaluate.
    state_changed = 0;
    return;
  }
  current_state->evaluate_transitions(&result, system_in, this);
  if (!result.fired) {
    if (result.check_category) {
      if (category* c = get_current_category()) c->evaluate_transitions(&result, system_in, this);
    }
    if (!result.fired) {
      state_changed = 0;
      return;
    }
  }
  act_on_result(system_in, true);
}

// An exit outranks any target. Otherwise the target names either a state, entered directly, or a
// category, which still has to choose one of its states.
void state_machine::act_on_result(animation_logic_system* system_in, bool transition) {
  if (result.exit_layer) {
    exit_layer(system_in);
    return;
  }
  if (!result.to_category) {
    enter_state(system_in, find_state(result.target), transition);
    return;
  }
  uint32_t target = result.target;
  if (target == default_ai_loco_category_hash()) {
    uint32_t locomotion = als_ai_source().locomotion_category(system_in ? system_in->get_owner() : nullptr);
    // A locomotion category of 0 means the actor has none to offer, and the default category
    // itself stays the target.
    if (locomotion != 0) target = locomotion;
  }
  category* c = find_category(target);
  if (!c) {
    // A target category the definition lacks is no transition.
    result.clear();
    state_changed = 0;
    return;
  }
  // The choice overwrites result.target, turning the category's name into that of a state. That is
  // why the category was looked up first and the target is read afresh below.
  c->choose_entry_state(&result, system_in, this, transition);
  if (result.fired) enter_state(system_in, find_state(result.target), transition);
}

void state_machine::category_request(animation_logic_system* system_in, category* requested) {
  if (!is_active()) {
    requested->choose_entry_state(&result, system_in, this, false);
    if (!result.fired) {
      result.clear();
      return;
    }
    enter_state(system_in, find_state(result.target), false);
    // The caller sees only that something fired; the target and other fields used for the entry
    // are wiped.
    result.clear();
    result.fired = 1;
    return;
  }
  if (accepts_requests()) {
    // No null check is needed: active is raised only together with a current state.
    current_state->evaluate_targeted_transitions(&result, system_in, this, requested_name);
    if (!result.fired && result.check_category) {
      if (category* c = get_current_category())
        c->evaluate_targeted_transitions(&result, system_in, this, requested_name);
    }
    if (!result.fired)
      state_changed = 0;
    else
      act_on_result(system_in, false);
  }
  if (!state_changed) {
    // With no targeted transition taken, the requested category's entry blocks choose a state
    // themselves. Only when they give nothing either does the frame go on to the ordinary
    // transitions.
    requested->choose_entry_state(&result, system_in, this, false);
    if (!result.fired) {
      state_changed = 0;
      normal_evaluation(system_in);
    } else {
      enter_state(system_in, find_state(result.target), false);
    }
  }
}

void state_machine::latch(animation_logic_system* system_in) {
  layer_idle = is_layer_playing(system_in) ? 0 : 1;
  // Kept from before the recalculation, because the swap below depends on the old answer as well
  // as the new one.
  bool accepted = accepts_requests_flag != 0;
  if (active) {
    bool blocked = false;
    if (system_in) {
      // One active machine in a SUPER_UNINTERRUPTABLE state, base or layer, closes every active
      // machine of the system to requests, itself included. Latching changes neither active nor
      // current_state, so the order in which machines are latched doesn't affect this.
      auto blocks_all = [](const state_machine* m) {
        return m && m->active && m->current_state && (m->current_state->flags & SUPER_UNINTERRUPTABLE);
      };
      blocked = blocks_all(system_in->base);
      for (uint32_t i = 0; i < system_in->layer_count && !blocked; ++i) blocked = blocks_all(system_in->layers[i]);
    }
    bool own = current_state && (current_state->flags & UNINTERRUPTABLE);
    accepts_requests_flag = (!blocked && !own) ? 1 : 0;
  }
  // The swap turns this frame's writes into the block read next. If requests were refused before
  // and still are, there is no swap: the writes are emptied below and the other block keeps its
  // older values.
  if (accepted || accepts_requests_flag) {
    variable_block* swap = variables;
    variables = other_variables;
    other_variables = swap;
  }
  clear_request();
  // Every read goes through a value's set byte, so lowering the set bytes
  // empties the block; the values themselves stay behind unread. Most
  // machines set nothing in a frame, and their block is left as it is.
  if (variables->written) {
    // Covers 20 + 141 = 161 bytes, running from one array into the next. The written byte lies
    // just behind them and is lowered on its own.
    std::memset(variables->vector_hash_set, 0, sizeof variables->vector_hash_set + sizeof variables->number_set);
    variables->written = 0;
  }
}

// ---- base and layer ----

uint32_t layer_state_machine::get_layer_id() const {
  if (!definition) return 0;
  return definition->get_layer_id();
}

void layer_state_machine::set_layer_id(uint32_t id) {
  // The layer id lives in the shared definition; only a layer definition
  // keeps one.
  if (!definition) return;
  // The class is checked before the static_cast, which would not notice a definition of another
  // kind. The new id is seen by every machine that shares this definition.
  if (definition->get_class_hash() != layer_state_machine_shared::mash_class_hash &&
      !definition->derives_from(layer_state_machine_shared::mash_class_hash))
    return;
  const_cast<layer_state_machine_shared*>(static_cast<const layer_state_machine_shared*>(definition))
      ->set_layer_id(id);
}

}  // namespace als
