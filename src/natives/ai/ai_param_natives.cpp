/*
 * Serves script reads and writes of typed parameters, held in a param_list under the hash of their
 * name. One function template per operation covers both address forms: place_of turns the leading
 * arguments into a list, a name hash and a mark for a live entity, and the function then reads its
 * value or default from the slot after them. A null list is an ordinary outcome, answered by a
 * fallback on reads and by doing nothing on writes. The table binds each instance to its argument
 * size and script name, and ai_params_of finds the list for the form without a module.
 */
#include "natives/ai/ai_param_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/names/module_kinds.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "resources/params/param_list.h"
#include "resources/params/param_values.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

// Argument offsets are counted in bytes from the first argument, so slot two lies at 2 * n. A
// vector argument takes v bytes instead of one slot.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// Null text is hashed as empty text, so a missing string never reaches the hash function as a null
// pointer.
uint32_t hash_of(const char* text) { return compute_string_hash(text != nullptr ? text : ""); }

// The list a call works on and the name's hash. The ai_param natives take
// (entity, name, ...); the inode_param natives (entity, kind name, name,
// ...), so their values start one slot later.
struct place {
  // Matters when params is null: it separates a handle that names nothing from a live entity that
  // has no list.
  bool entity_found = false;
  // Borrowed from the core, the traffic record or the module. It is used within the one native
  // call and not kept.
  param_list* params = nullptr;
  uint32_t name = 0;
};

// The first slot after the names. With slot 0 for the entity, the ai form has its name in slot 1
// and its value in slot 2; the inode form has the kind in 1, the name in 2 and the value in 3.
template <bool inode>
constexpr uint32_t value_at = inode ? 3 * n : 2 * n;

// The form is chosen at compile time, so each instance reads just the slots its own signature has.
// The name hash is filled in even when no list is found.
template <bool inode>
place place_of(script_stack* stack, const uint8_t* at) {
  place p;
  if constexpr (!inode) {
    p.params = ai_params_of(script_native_word(at, 0), &p.entity_found);
    p.name = hash_of(script_native_str(stack, at, n));
  } else {
    entity_base* e = entity_base_from_handle(script_native_word(at, 0));
    p.entity_found = e != nullptr;
    // The cast to actor is valid only behind the is_actor test. Entities that are not actors get
    // no list in this form, whereas the ai form also serves vehicles.
    const ai_core* core = e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
    const uint32_t kind = module_kind_from_name(string_hash(hash_of(script_native_str(stack, at, n))));
    // The range test comes before get_inode, so a name that yields no valid kind never becomes a
    // lookup index. A valid kind may still have no module on this core, hence the null test below.
    info_node* module = core != nullptr && kind < module_kind_count ? core->get_inode(kind) : nullptr;
    if (module != nullptr) p.params = &module->params();
    p.name = hash_of(script_native_str(stack, at, 2 * n));
  }
  return p;
}

// ---- reads without a default ----

// A gone entity reads -1.0 through the ai_param natives (so a script can
// tell it from a live entity without AI, 0.0); the module reads 0.0.
template <bool inode>
constexpr float missing_num = inode ? 0.0f : -1.0f;

// The fallback is settled first and replaced when a list exists. With a list, a name it lacks gets
// the default of get_float_plain, so -1.0 as a fallback stands for a gone entity and not for an
// absent name.
template <bool inode>
void get_float(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  float value = p.entity_found ? 0.0f : missing_num<inode>;
  if (p.params != nullptr) value = p.params->get_float_plain(p.name);
  script_stack_push_num(s, value);
}
// Script numbers are floats, so the integer is converted on the way out; magnitudes beyond 2^24
// may be rounded.
template <bool inode>
void get_int(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  float value = p.entity_found ? 0.0f : missing_num<inode>;
  if (p.params != nullptr) value = static_cast<float>(p.params->get_int_plain(p.name));
  script_stack_push_num(s, value);
}
// The stored value is a base and a spread, and each read draws anew from it. Two reads of the same
// name can differ, so a script that needs one steady value must keep the first.
template <bool inode>
void get_float_variance(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  float value = p.entity_found ? 0.0f : missing_num<inode>;
  if (p.params != nullptr) {
    float_variance fv{0.0f, 0.0f};
    value = p.params->get_float_variance_plain(&fv, p.name)->random_value();
  }
  script_stack_push_num(s, value);
}
// Handle 0 stands for no entity. A gone entity and a missing list look the same here, as there is
// no counterpart to the -1.0 of the number reads.
template <bool inode>
void get_entity(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  uint32_t handle = 0;
  if (p.params != nullptr) p.params->get_entity_plain(&handle, p.name);
  script_stack_push_word(s, handle);
}
// Without a list the answer is the word 0, in both forms and also for a gone entity.
template <bool inode>
void get_hash(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  uint32_t hash = 0;
  if (p.params != nullptr) p.params->get_hash_plain(&hash, p.name);
  script_stack_push_word(s, hash);
}
// Pushes empty text without a list, so the script receives a string in every case.
template <bool inode>
void get_str(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  script_native_push_str(s, p.params != nullptr ? p.params->get_string_plain(p.name) : "");
}
template <bool inode>
void get_vector(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  vector3d value{0.0f, 0.0f, 0.0f};
  if (p.params != nullptr) p.params->get_vector3d_plain(&value, p.name);
  script_native_push_vector(s, value);
}

// ---- reads with a default (the last argument) ----

template <bool inode>
void get_optional_float(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  // The default sits where a setter has its value. Unlike the plain read, a gone entity gets this
  // default and not -1.0.
  const float fallback = script_native_num(at, value_at<inode>);
  script_stack_push_num(s, p.params != nullptr ? p.params->get_float(p.name, fallback, nullptr) : fallback);
}
// The default truncated for the lookup; without a list it comes back as
// given.
template <bool inode>
void get_optional_int(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  const float fallback = script_native_num(at, value_at<inode>);
  float value = fallback;
  // Given 3.75 for an absent name, the lookup answers 3.0 when there is a list; without one the
  // script gets 3.75 back unchanged.
  if (p.params != nullptr)
    value = static_cast<float>(p.params->get_int(p.name, script_number_to_int(fallback), nullptr));
  script_stack_push_num(s, value);
}
// Takes its default as two numbers, base then spread, in slots 2 and 3. The default is drawn from
// as well: 100 and 1 give some value from 99 to 101, while 4 and 0 give 4.
void get_optional_float_variance(script_stack* s, const uint8_t* at) {
  const place p = place_of<false>(s, at);
  const float_variance fallback{script_native_num(at, 2 * n), script_native_num(at, 3 * n)};
  float_variance fv = fallback;
  if (p.params != nullptr) p.params->get_float_variance(&fv, p.name, &fallback, nullptr);
  script_stack_push_num(s, fv.random_value());
}
// A gone entity answers none through the ai_param form, not the default.
template <bool inode>
void get_optional_entity(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  // Starts as the default and doubles as the output; the default goes to the lookup by value, so
  // overwriting the handle cannot disturb it.
  uint32_t handle = script_native_word(at, value_at<inode>);
  if (p.params != nullptr)
    p.params->get_entity(&handle, p.name, handle, nullptr);
  else if (!inode && !p.entity_found)
    handle = 0;
  script_stack_push_word(s, handle);
}
template <bool inode>
void get_optional_str(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  const char* fallback = script_native_str(s, at, value_at<inode>);
  // Replaced before either path uses it, so neither the lookup nor the push sees a null default.
  if (fallback == nullptr) fallback = "";
  script_native_push_str(s, p.params != nullptr ? p.params->get_string(p.name, fallback, nullptr) : fallback);
}
// The default as text (its hash) or as a ready hash value.
template <bool inode, bool as_text>
void get_optional_hash(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  // The text form hashes its default, so it compares equal to a stored hash of the same text. The
  // other form passes the word through: 99 stays 99.
  uint32_t hash = as_text ? hash_of(script_native_str(s, at, value_at<inode>)) : script_native_word(at, value_at<inode>);
  if (p.params != nullptr) p.params->get_hash(&hash, p.name, hash, nullptr);
  script_stack_push_word(s, hash);
}
template <bool inode>
void get_optional_vector(script_stack* s, const uint8_t* at) {
  const place p = place_of<inode>(s, at);
  vector3d value = script_native_vector(at, value_at<inode>);
  if (p.params != nullptr) {
    // The lookup takes both its output and its default by address, so the default gets its own
    // copy and cannot be overwritten while the output is filled.
    const vector3d fallback = value;
    p.params->get_vector3d(&value, p.name, &fallback, nullptr);
  }
  script_native_push_vector(s, value);
}

// ---- writes: nothing without a list ----

template <bool inode>
void set_float(script_stack* stack, const uint8_t* at) {
  // Setters push no result, so a script is not told when a write found no list and was dropped.
  const place p = place_of<inode>(stack, at);
  if (p.params != nullptr) p.params->set_float(p.name, script_native_num(at, value_at<inode>));
}
template <bool inode>
void set_int(script_stack* stack, const uint8_t* at) {
  const place p = place_of<inode>(stack, at);
  // The script's number loses its fraction toward zero before it is stored: -7.9 becomes -7.
  if (p.params != nullptr) p.params->set_int(p.name, script_number_to_int(script_native_num(at, value_at<inode>)));
}
template <bool inode>
void set_float_variance(script_stack* stack, const uint8_t* at) {
  const place p = place_of<inode>(stack, at);
  // Base and spread lie in neighbouring slots: 2 and 3 for the core's list, 3 and 4 for a
  // module's.
  if (p.params != nullptr)
    p.params->set_float_variance(
        p.name, float_variance{script_native_num(at, value_at<inode>), script_native_num(at, value_at<inode> + n)});
}
template <bool inode>
void set_entity(script_stack* stack, const uint8_t* at) {
  // The handle word is stored as given; this function does not test whether it names a live
  // entity.
  const place p = place_of<inode>(stack, at);
  if (p.params != nullptr) p.params->set_entity(p.name, script_native_word(at, value_at<inode>));
}
template <bool inode>
void set_str(script_stack* stack, const uint8_t* at) {
  const place p = place_of<inode>(stack, at);
  // Null text is stored as empty text.
  const char* text = script_native_str(stack, at, value_at<inode>);
  if (p.params != nullptr) p.params->set_string(p.name, text != nullptr ? text : "");
}
template <bool inode, bool as_text>
void set_hash(script_stack* stack, const uint8_t* at) {
  // Text and ready hashes end up as the same kind of entry, so one getter reads back what either
  // setter wrote.
  const place p = place_of<inode>(stack, at);
  if (p.params == nullptr) return;
  p.params->set_hash(p.name, as_text ? hash_of(script_native_str(stack, at, value_at<inode>)) : script_native_word(at, value_at<inode>));
}
template <bool inode>
void set_vector(script_stack* stack, const uint8_t* at) {
  // The vector starts at the value slot and runs for v bytes, which is why its table entries have
  // sizes such as a2 + v.
  const place p = place_of<inode>(stack, at);
  if (p.params != nullptr) p.params->set_vector3d(p.name, script_native_vector(at, value_at<inode>));
}

// Size and function are template arguments, so each pair gets its own entry. The size must match
// what the function reads: a module's float with a default reads its last slot at 3 * n and so
// needs a4.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Names for the template flag, so a table row shows which list it works on.
constexpr bool ai = false;
constexpr bool module = true;
// Whole argument sizes with the entity's slot counted in: a2 is an entity and one name.
constexpr uint32_t a2 = 2 * n, a3 = 3 * n, a4 = 4 * n, a5 = 5 * n;

// A row's size, function and script signature must agree; a module row is one slot longer than its
// core counterpart because of the kind name. Two script names may share a function, as the hash
// and string_hash reads of a module do.
const script_core_native all[] = {
    entry<a2, get_float<ai>>({6, 43, "slf__entity__get_ai_param_float__str__t"}),
    entry<a2, get_float_variance<ai>>({6, 192, "slf__entity__get_ai_param_float_variance__str__t"}),
    entry<a2, get_int<ai>>({6, 485, "slf__entity__get_ai_param_int__str__t"}),
    entry<a2, get_entity<ai>>({6, 339, "slf__entity__get_ai_param_entity__str__t"}),
    entry<a2, get_str<ai>>({6, 44, "slf__entity__get_ai_param_str__str__t"}),
    entry<a2, get_hash<ai>>({6, 193, "slf__entity__get_ai_param_hash__str__t"}),
    entry<a2, get_vector<ai>>({6, 340, "slf__entity__get_ai_param_vector3d__str__t"}),
    entry<a3, get_float<module>>({6, 198, "slf__entity__get_inode_param_float__str__str__t"}),
    entry<a3, get_float_variance<module>>({6, 345, "slf__entity__get_inode_param_float_variance__str__str__t"}),
    entry<a3, get_int<module>>({6, 491, "slf__entity__get_inode_param_int__str__str__t"}),
    entry<a3, get_entity<module>>({6, 50, "slf__entity__get_inode_param_entity__str__str__t"}),
    entry<a3, get_str<module>>({6, 199, "slf__entity__get_inode_param_str__str__str__t"}),
    entry<a3, get_hash<module>>({6, 346, "slf__entity__get_inode_param_hash__str__str__t"}),
    entry<a3, get_hash<module>>({6, 492, "slf__entity__get_inode_param_string_hash__str__str__t"}),
    entry<a3, get_vector<module>>({6, 51, "slf__entity__get_inode_param_vector3d__str__str__t"}),

    entry<a3, get_optional_float<ai>>({6, 45, "slf__entity__get_optional_ai_param_float__str__num__t"}),
    entry<a3, get_optional_int<ai>>({6, 194, "slf__entity__get_optional_ai_param_int__str__num__t"}),
    entry<a3, get_optional_str<ai>>({6, 341, "slf__entity__get_optional_ai_param_str__str__str__t"}),
    entry<a3, get_optional_hash<ai, true>>({6, 487, "slf__entity__get_optional_ai_param_hash__str__str__t"}),
    entry<a2 + v, get_optional_vector<ai>>({6, 46, "slf__entity__get_optional_ai_param_vector3d__str__vector3d__t"}),
    entry<a3, get_optional_entity<ai>>({6, 486, "slf__entity__get_optional_ai_param_entity__str__entity__t"}),
    entry<a4, get_optional_float_variance>(
        {6, 195, "slf__entity__get_optional_ai_param_float_variance__str__num__num__t"}),
    entry<a4, get_optional_float<module>>({6, 200, "slf__entity__get_optional_inode_param_float__str__str__num__t"}),
    entry<a4, get_optional_int<module>>({6, 347, "slf__entity__get_optional_inode_param_int__str__str__num__t"}),
    entry<a4, get_optional_entity<module>>(
        {6, 493, "slf__entity__get_optional_inode_param_entity__str__str__entity__t"}),
    entry<a4, get_optional_str<module>>({6, 52, "slf__entity__get_optional_inode_param_str__str__str__str__t"}),
    entry<a4, get_optional_hash<module, true>>(
        {6, 201, "slf__entity__get_optional_inode_param_hash__str__str__str__t"}),
    entry<a4, get_optional_hash<module, false>>(
        {6, 348, "slf__entity__get_optional_inode_param_string_hash__str__str__uint__t"}),
    entry<a3 + v, get_optional_vector<module>>(
        {6, 494, "slf__entity__get_optional_inode_param_vector3d__str__str__vector3d__t"}),

    entry<a3, set_float<ai>>({6, 488, "slf__entity__set_ai_param_float__str__num__t"}),
    entry<a4, set_float_variance<ai>>({6, 47, "slf__entity__set_ai_param_float_variance__str__num__num__t"}),
    entry<a3, set_int<ai>>({6, 196, "slf__entity__set_ai_param_int__str__num__t"}),
    entry<a3, set_str<ai>>({6, 343, "slf__entity__set_ai_param_str__str__str__t"}),
    entry<a3, set_hash<ai, true>>({6, 489, "slf__entity__set_ai_param_hash__str__str__t"}),
    entry<a3, set_hash<ai, false>>({6, 48, "slf__entity__set_ai_param_hash__str__uint__t"}),
    entry<a2 + v, set_vector<ai>>({6, 197, "slf__entity__set_ai_param_vector3d__str__vector3d__t"}),
    entry<a3, set_entity<ai>>({6, 342, "slf__entity__set_ai_param_entity__str__entity__t"}),
    entry<a4, set_float<module>>({6, 53, "slf__entity__set_inode_param_float__str__str__num__t"}),
    entry<a5, set_float_variance<module>>(
        {6, 202, "slf__entity__set_inode_param_float_variance__str__str__num__num__t"}),
    entry<a4, set_int<module>>({6, 349, "slf__entity__set_inode_param_int__str__str__num__t"}),
    entry<a4, set_entity<module>>({6, 495, "slf__entity__set_inode_param_entity__str__str__entity__t"}),
    entry<a4, set_str<module>>({6, 54, "slf__entity__set_inode_param_str__str__str__str__t"}),
    entry<a4, set_hash<module, true>>({6, 203, "slf__entity__set_inode_param_hash__str__str__str__t"}),
    entry<a4, set_hash<module, false>>({6, 350, "slf__entity__set_inode_param_hash__str__str__uint__t"}),
    entry<a3 + v, set_vector<module>>({6, 496, "slf__entity__set_inode_param_vector3d__str__str__vector3d__t"}),
};

}  // namespace

// The span views the static table, so callers may keep it without owning anything.
std::span<const script_core_native> ai_param_natives() { return all; }

// found is written on every path, before the first return, so it must not be null. The list
// returned is borrowed and lasts no longer than the core or record that holds it.
param_list* ai_params_of(uint32_t handle, bool* found) {
  entity_base* e = entity_base_from_handle(handle);
  *found = e != nullptr;
  if (e == nullptr) return nullptr;
  // Vehicles are settled before the actor test and never fall through to an ai_core. One without a
  // brain, or whose brain has no record, is a live entity with no list.
  if (e->is_vehicle()) {
    vehicle_ai* brain = vehicle_ai_of(e);
    return brain != nullptr && brain->record != nullptr ? &brain->record->params : nullptr;
  }
  // Any other kind of entity has no parameters, yet found stays true, which makes the plain number
  // reads answer 0.0 and not -1.0.
  if (!e->is_actor()) return nullptr;
  ai_core* core = static_cast<actor*>(e)->get_ai_core();
  return core != nullptr ? &core->params : nullptr;
}
