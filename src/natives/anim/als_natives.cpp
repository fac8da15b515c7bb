/*
 * Lets scripts start an actor's animations by category or file name, ask for the current category,
 * state and time, set parameters and read the current state's data. Nearly all of it follows one
 * path: entity handle, actor, animation logic system, layer-0 state machine. A missing link gives
 * null, on which queries push a fallback and setters do nothing. Names arrive as strings and go on
 * as hashes. Natives with fixed arguments are plain functions wrapped by entry, while those with
 * optional arguments are classes that pop the stack themselves.
 */
#include "natives/anim/als_natives.h"

#include <array>

#include "anim/als/als_variable_names.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "interfaces/script_data_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// What a state's data of the string kind is.
constexpr uint32_t data_kind_string = 5;

// Null for a handle that does not resolve and for an entity that is no actor; the downcast depends
// on the is_actor test before it.
actor* actor_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
}

// Passes a null actor through, so callers can chain the lookups and test once at the end.
als::animation_logic_system* als_of(const actor* a) { return a != nullptr ? a->get_als() : nullptr; }

// The actor's layer-0 machine, or null.
als::state_machine* machine_of(const uint8_t* at) {
  als::animation_logic_system* system = als_of(actor_of(at));
  return system != nullptr ? system->get_layer_state_machine(0) : nullptr;
}

// A null string gives 0, which the callers pass on like any other hash.
uint32_t name_hash(script_stack* stack, const uint8_t* at, uint32_t offset) {
  const char* name = script_native_str(stack, at, offset);
  return name != nullptr ? compute_string_hash(name) : 0;
}

// The request of a category on layer 0, made even when it is current; only
// for an actor whose animations no AI chooses.
void play_category(actor* a, uint32_t category) {
  if (a == nullptr || a->get_ai_core() != nullptr) return;
  als::animation_logic_system* system = als_of(a);
  als::state_machine* machine = system != nullptr ? system->get_layer_state_machine(0) : nullptr;
  if (machine == nullptr) return;
  // Reached only once a machine is known, so an actor without one keeps its suspended state. The
  // system is resumed before the request is made.
  system->set_suspended(false);
  machine->request(category, system, true);
}

// (category, optional number): the number is not read.
constexpr std::array<uint8_t, 2> category_slots = {1, 1};
// The trailing number may be left out, so the argument size is not fixed and entry with its byte
// count does not fit.
class slf__entity__als_play_animation_by_category__str__t final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    int32_t count = 0;
    // n covers the entity's slot, which is required; count receives how many of the listed
    // optional arguments were passed.
    const uint8_t* at = script_native_pop_optional(stack, n, category_slots, &count);
    if (at == nullptr) return true;
    // With count 0 no category was given, and the slot at n must not be read as one.
    if (count >= 1) play_category(actor_of(at), name_hash(stack, at, n));
    return true;
  }
};

// (file name, use prefix): the play-by-filename category reads the file
// named on the actor's script data.
void play_by_filename(script_stack* stack, const uint8_t* at) {
  actor* a = actor_of(at);
  // play_category makes the same test, but it is needed here too: otherwise an actor with an AI
  // core would have its script data overwritten before the request is turned down.
  if (a == nullptr || a->get_ai_core() != nullptr) return;
  // These hashes are computed on the first call and kept, as the names never change.
  static const string_hash file_name("als_anim_filename");
  static const string_hash use_prefix("als_anim_filename_use_prefix");
  static const uint32_t category = compute_string_hash("Generic_Play_Filename");
  // The data must be in place before the category is requested below, since that category reads
  // the file name from it. If no interface can be had, the request is still made.
  if (script_data_interface* data = create_script_data_interface_on_demand(a)) {
    const char* name = script_native_str(stack, at, n);
    data->set_string(file_name, name != nullptr ? name : "", 0);
    // Stored as exactly 1 or 0: 0.25 becomes 1, while 0 and -3 become 0.
    data->set_num(use_prefix, script_native_num(at, 2 * n) > 0.0f ? 1.0f : 0.0f, 0);
  }
  play_category(a, category);
}

void has_category(script_stack* stack, const uint8_t* at) {
  const als::state_machine* m = machine_of(at);
  script_native_push_bool(stack, m != nullptr && m->has_category(name_hash(stack, at, n)));
}

// The category or state name; "invalid" without a machine.
template <bool state>
void current_name(script_stack* stack, const uint8_t* at) {
  // The answer is pushed as a hash, so the fallback is the hash of the word and not its text.
  static const uint32_t invalid = compute_string_hash("invalid");
  const als::state_machine* m = machine_of(at);
  uint32_t name = invalid;
  if (m != nullptr) {
    string_hash out;
    // The value is copied within the block, while out still exists, because the returned pointer
    // may refer to it.
    name = (state ? m->get_state_name(&out) : m->get_category_name(&out))->value;
  }
  script_stack_push_word(stack, name);
}

enum class anim_time { to_end, current, normalized };
// Without a machine the answer is 0.0, which a script cannot tell from an animation at its very
// start.
template <anim_time which>
void time_of(script_stack* stack, const uint8_t* at) {
  const als::state_machine* m = machine_of(at);
  float t = 0.0f;
  if (m != nullptr) {
    switch (which) {
      case anim_time::to_end: t = m->get_time_remaining(true, false); break;
      case anim_time::current: t = m->get_anim_time(); break;
      case anim_time::normalized: t = m->get_anim_phase(); break;
    }
  }
  script_stack_push_num(stack, t);
}

// A parameter by name: its index among the variables, 0 for a name that is
// none of them.
uint32_t param_index(script_stack* stack, const uint8_t* at) { return als_variable_index(name_hash(stack, at, n)); }

// The value follows the name, at 2 * n. The name is looked up only when there is a machine to set
// it on.
void set_param_float(script_stack* stack, const uint8_t* at) {
  if (als::state_machine* m = machine_of(at)) m->set_float_variable(param_index(stack, at), script_native_num(at, 2 * n));
}
void set_param_vector(script_stack* stack, const uint8_t* at) {
  if (als::state_machine* m = machine_of(at)) m->set_vector_variable(param_index(stack, at), script_native_vector(at, 2 * n));
}

// (name, optional default): the current state's data of that name.
constexpr std::array<uint8_t, 2> data_num_slots = {1, 1};
// The entries are widths in slots: a vector default takes three, where a number or string default
// takes one. They decide how much is popped and must match the script's arguments.
constexpr std::array<uint8_t, 2> data_vector_slots = {1, 3};
enum class data_kind { number, whole, vector, text };

// One body for four natives, with kind choosing the getter and the type pushed. The script's
// default is handed to the machine's getter for number, whole and vector, so without a machine
// these answer zero even if a default was passed. Text keeps its default in that case.
template <data_kind kind>
class data_native final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    int32_t count = 0;
    // Only the vector kind has a wider default; the other three share the one-slot layout.
    const std::span<const uint8_t> slots = kind == data_kind::vector ? std::span<const uint8_t>(data_vector_slots)
                                                                      : std::span<const uint8_t>(data_num_slots);
    const uint8_t* at = script_native_pop_optional(stack, n, slots, &count);
    if (at == nullptr) return true;
    // Without a name there is nothing to look up: m stays null and the answer is zero or empty
    // text, but one is still pushed.
    const als::state_machine* m = count >= 1 ? machine_of(at) : nullptr;
    const uint32_t name = count >= 1 ? name_hash(stack, at, n) : 0;
    const bool with_default = count >= 2;
    switch (kind) {
      case data_kind::number: {
        float value = 0.0f;
        if (m != nullptr)
          value = with_default ? m->get_float_param_or_default(name, script_native_num(at, 2 * n), nullptr)
                               : m->get_float_param(name);
        script_stack_push_num(stack, value);
        break;
      }
      case data_kind::whole: {
        int32_t value = 0;
        // The default arrives as a script number and is made whole before it is used.
        if (m != nullptr)
          value = with_default
                      ? m->get_int_param_or_default(name, script_number_to_int(script_native_num(at, 2 * n)), nullptr)
                      : m->get_int_param(name);
        // Script numbers are 32-bit floats, so whole values beyond 16777216 may be rounded:
        // 16777217 comes back as 16777216.
        script_stack_push_num(stack, static_cast<float>(value));
        break;
      }
      case data_kind::vector: {
        // Zeroed first, because the getters run only with a machine and the vector is pushed
        // either way.
        vector3d value{0.0f, 0.0f, 0.0f};
        if (m != nullptr) {
          if (with_default)
            m->get_vector_param_or_default(&value, name, script_native_vector(at, 2 * n), nullptr);
          else
            m->get_vector_param(&value, name);
        }
        script_native_push_vector(stack, value);
        break;
      }
      case data_kind::text: {
        // Starts from the default and replaces it only when the state has data of this name and of
        // the string kind. A number stored under the name therefore leaves the default standing.
        const char* fallback = with_default ? script_native_str(stack, at, 2 * n) : nullptr;
        const char* text = fallback;
        if (m != nullptr && m->has_param(name) && m->get_param_kind(name) == data_kind_string)
          text = m->get_string_param(name);
        // With neither data nor default the script gets an empty string, never a null one.
        script_native_push_str(stack, text != nullptr ? text : "");
        break;
      }
    }
    return true;
  }
};

// Reads a flag of the entity itself, so it needs no machine and works for entities that are no
// actors.
void is_sync_anim(script_stack* stack, const uint8_t* at) {
  const entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  script_native_push_bool(stack, e != nullptr && (e->flags2 & entity_base::flags2_animation_driven) != 0);
}

// For natives whose arguments have a fixed size. bytes must equal all that run reads:
// set_param_vector takes the entity, a name and a vector, hence 2 * n + v.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Entries with optional arguments go through script_native_entry and state no byte count, since
// their bodies work it out from the slot lists.
const script_core_native all[] = {
    script_native_entry<slf__entity__als_play_animation_by_category__str__t>(
        {6, 336, "slf__entity__als_play_animation_by_category__str__t"}),
    entry<3 * n, play_by_filename>({6, 482, "slf__entity__als_play_animation_by_filename__str__num__t"}),
    entry<2 * n, has_category>({6, 207, "slf__entity__has_als_category__str__t"}),
    entry<n, current_name<false>>({6, 354, "slf__entity__get_als_category_name__t"}),
    entry<n, current_name<true>>({6, 500, "slf__entity__get_als_state_name__t"}),
    entry<n, time_of<anim_time::to_end>>({6, 210, "slf__entity__get_als_time_to_end_of_anim__t"}),
    entry<n, time_of<anim_time::current>>({6, 357, "slf__entity__get_als_current_anim_time__t"}),
    entry<n, time_of<anim_time::normalized>>({6, 503, "slf__entity__get_als_current_normalized_time__t"}),
    entry<3 * n, set_param_float>({6, 62, "slf__entity__set_als_param_float__str__num__t"}),
    entry<2 * n + v, set_param_vector>({6, 211, "slf__entity__set_als_param_vector3d__str__vector3d__t"}),
    script_native_entry<data_native<data_kind::number>>({6, 358, "slf__entity__get_als_data_float__str__t"}),
    script_native_entry<data_native<data_kind::whole>>({6, 504, "slf__entity__get_als_data_int__str__t"}),
    script_native_entry<data_native<data_kind::vector>>({6, 63, "slf__entity__get_als_data_vector3d__str__t"}),
    script_native_entry<data_native<data_kind::text>>({6, 212, "slf__entity__get_als_data_string__str__t"}),
    entry<n, is_sync_anim>({6, 61, "slf__entity__is_sync_anim__t"}),
};

}  // namespace

// Views the static table above, so the span never dangles and nothing has to be freed.
std::span<const script_core_native> als_natives() { return all; }
