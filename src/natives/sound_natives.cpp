/*
 * Adapts script calls to the sound layer. The functions read their arguments from a block of
 * slots, turn strings into hashes, entities into sound interfaces and handles into responses, then
 * call the layer and push the result the script expects, if there is one. The table near the end
 * binds them to their argument sizes and script names, and sound_natives hands it out. A created
 * response is recorded with the calling instance, so the release hook has to be installed before
 * an instance that still holds responses ends.
 */
#include "natives/sound_natives.h"

#include <cmath>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sounds/sound_ambience.h"
#include "audio/sound_banks.h"
#include "audio/sounds/sound_music.h"
#include "audio/sound_response.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "interfaces/sound/sound_interface.h"
#include "natives/native_entity_argument.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

// Offsets are written in slots: the first argument is at 0, the second at n, the third at 2 * n.
constexpr uint32_t n = script_slot_bytes;
// A vector has a width of its own, so a handle followed by a vector takes n + v bytes, with the
// vector starting at n.
constexpr uint32_t v = script_vector3d_bytes;

// A null string hashes like an empty one, so compute_string_hash gets a valid pointer in both
// cases.
uint32_t hash_of(script_stack* stack, const uint8_t* at, uint32_t offset) {
  const char* text = script_native_str(stack, at, offset);
  return compute_string_hash(text != nullptr ? text : "");
}

// The natives that come through here take the entity as their first argument, hence the fixed
// offset 0.
entity_base* entity_at(const uint8_t* at) { return native_entity_at(at, 0); }

// The entity's sound interface, made when it has none; null when the
// entity is gone.
sound_interface* sound_at(const uint8_t* at) {
  // The handle is resolved anew on each call, so an entity that went away since the script
  // obtained it is noticed here.
  entity_base* e = entity_at(at);
  return e != nullptr ? create_sound_interface_on_demand(e) : nullptr;
}

// A script's response is a handle: one that names no live response (0,
// destroyed, released with its instance, made up) is a null response.
sound_response* response_at(const uint8_t* at) { return sound_response_from_handle(script_native_word(at, 0)); }

// A number truncated toward zero, as the music mode and waveforms take it;
// a script's number can be anything, so one past the integers gives the
// nearest end rather than an undefined conversion (infinities and NaN 0).
int32_t truncated(float value) { return std::isfinite(value) ? saturating_trunc(value) : 0; }

// ---- events, switches, states, parameters ----

void post_on_entity(script_stack* stack, const uint8_t* at) {
  // For an entity that is gone the post is dropped silently, before the event name is even read.
  if (sound_interface* s = sound_at(at)) s->post_event(hash_of(stack, at, n), false);
}
void post_global(script_stack* stack, const uint8_t* at) { sound_post_event(hash_of(stack, at, 0), sound_global_object_first); }
// The object id goes through exactly as the script gave it, with no lookup by name.
void post_on_object(script_stack* stack, const uint8_t* at) { sound_post_event(hash_of(stack, at, 0), script_native_word(at, n)); }
void rtpc_on_entity(script_stack* stack, const uint8_t* at) {
  if (sound_interface* s = sound_at(at)) s->set_rtpc(hash_of(stack, at, n), script_native_num(at, 2 * n));
}
// The object name is looked up as text while the parameter name is hashed; the value follows in
// the third slot.
void rtpc_on_global(script_stack* stack, const uint8_t* at) {
  sound_set_rtpc(hash_of(stack, at, n), script_native_num(at, 2 * n), sound_find_global_object(script_native_str(stack, at, 0)));
}
void switch_on_entity(script_stack* stack, const uint8_t* at) {
  if (sound_interface* s = sound_at(at)) s->set_switch(hash_of(stack, at, n), hash_of(stack, at, 2 * n));
}
void switch_on_global(script_stack* stack, const uint8_t* at) {
  sound_set_switch(hash_of(stack, at, n), hash_of(stack, at, 2 * n), sound_find_global_object(script_native_str(stack, at, 0)));
}
// A state names no object, so its two strings start at offset 0 instead of n.
void set_state(script_stack* stack, const uint8_t* at) { sound_set_state(hash_of(stack, at, 0), hash_of(stack, at, n)); }
// The script's bool arrives as a number and is turned into a flag before it reaches the layer.
void occlusion_enable(script_stack*, const uint8_t* at) {
  sound_set_occlusion_enabled(script_native_flag(script_native_num(at, 0)));
}
void emitter_on(script_stack* stack, const uint8_t* at) { sound_emitter_on(hash_of(stack, at, 0)); }
void emitter_off(script_stack* stack, const uint8_t* at) { sound_emitter_off(hash_of(stack, at, 0)); }

// ---- music and microphone ----

void set_music_mode(script_stack*, const uint8_t* at) { sound_set_music_mode(truncated(script_native_num(at, 0))); }
// The mode is kept as an integer but pushed as a number: after a script sets 5.9 it reads back 5.
void get_music_mode(script_stack* stack, const uint8_t*) { script_stack_push_num(stack, sound_get_music_mode()); }

// The setter is a template argument, so each instantiation is a plain function that can stand in
// the table without carrying a pointer to its target.
template <void (*set)(float)>
void set_number(script_stack*, const uint8_t* at) {
  set(script_native_num(at, 0));
}

// ---- modulators ----

void alloc_modulator(script_stack* stack, const uint8_t* at) {
  // The entity is passed on as a raw handle word, not resolved here. The answer is pushed as a
  // word, not a number, because the script hands it back unchanged to the other modulator natives.
  script_stack_push_word(stack,
                         sound_alloc_modulator(script_native_word(at, 0), hash_of(stack, at, n), script_native_num(at, 2 * n)));
}
void free_modulator(script_stack*, const uint8_t* at) { sound_free_modulator(script_native_word(at, 0)); }
void set_modulator_period(script_stack*, const uint8_t* at) {
  sound_set_modulator_period(script_native_word(at, 0), script_native_num(at, n));
}
void set_modulator_waveform(script_stack*, const uint8_t* at) {
  // Truncation comes first, so 6.9 selects 6. Casting a negative float straight to unsigned would
  // be undefined; through the integer, -1.0 becomes 0xFFFFFFFF.
  sound_set_modulator_waveform(script_native_word(at, 0), static_cast<uint32_t>(truncated(script_native_num(at, n))));
}

// ---- banks ----

void load_bank(script_stack* stack, const uint8_t* at) { sound_bank_request_load(hash_of(stack, at, 0)); }
void unload_bank(script_stack* stack, const uint8_t* at) { sound_bank_request_unload(hash_of(stack, at, 0)); }
// Loading is only requested by load_bank, so a script polls this until the answer turns true.
void is_bank_loaded(script_stack* stack, const uint8_t* at) {
  script_native_push_bool(stack, sound_bank_is_loaded(hash_of(stack, at, 0)));
}
void is_bank_loader_idle(script_stack* stack, const uint8_t*) {
  script_native_push_bool(stack, sound_bank_loader_is_idle());
}

// ---- sound responses ----

// The new response is recorded with the calling instance; a caller without
// one gets none, since nothing would ever free it.
void push_owned(script_stack* stack, const sound_response& made) {
  script_instance* instance = script_native_caller(stack);
  // The handle stays 0 both without a caller and when none could be made, and the script then
  // receives a null response.
  const uint32_t handle = instance != nullptr ? sound_response_handle_make(made) : 0;
  // A nonzero handle implies an instance, since one is made only when there is a caller; no second
  // null check is needed.
  if (handle != 0) instance->add_owned(script_owned_kind_sound_responses, handle);
  script_stack_push_word(stack, handle);
}

// Object 0 means that no game object has been chosen yet.
void create_response(script_stack* stack, const uint8_t* at) { push_owned(stack, sound_response(hash_of(stack, at, 0), 0)); }
void create_response_on_object(script_stack* stack, const uint8_t* at) {
  push_owned(stack, sound_response(hash_of(stack, at, 0), script_native_word(at, n)));
}
void create_response_on_entity(script_stack* stack, const uint8_t* at) {
  entity_base* e = entity_at(at);
  if (e == nullptr) {
    // The script expects one result on every path, so a null response is pushed before leaving
    // early.
    script_stack_push_word(stack, 0);
    return;
  }
  sound_interface* s = create_sound_interface_on_demand(e);
  const uint32_t event = hash_of(stack, at, n);
  // The entity's interface may replace the event by another, so the response stores the remapped
  // one together with the entity's own game object. Without an interface an empty response is
  // still recorded and returned.
  push_owned(stack, s != nullptr ? sound_response(s->remap_event(event), s->get_game_object_id()) : sound_response());
}
// Another script may destroy a response it was handed: the maker's record
// of it then names nothing, and its instance's end passes over it.
void destroy_response(script_stack* stack, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  // Only a handle that was still live gets its record removed; a repeated destroy or a made-up
  // word changes nothing.
  if (sound_response_handle_free(handle)) {
    if (script_instance* instance = script_native_caller(stack))
      instance->remove_owned(script_owned_kind_sound_responses, handle);
  }
  // The answer is a null response whether or not anything was freed.
  script_stack_push_word(stack, 0);
}
void response_post(script_stack*, const uint8_t* at) {
  if (sound_response* r = response_at(at)) r->post();
}
void response_is_active(script_stack* stack, const uint8_t* at) {
  const sound_response* r = response_at(at);
  // A null response counts as not playing, so a polling loop on a destroyed response ends.
  script_native_push_bool(stack, r != nullptr && r->is_active());
}
void response_set_position(script_stack*, const uint8_t* at) {
  if (sound_response* r = response_at(at))
    sound_set_position(r->object, script_native_vector(at, n), vector3d(0.0f, 0.0f, 0.0f));
}

// Finishes once the response no longer plays (at once for a null or idle
// one, such as one whose event the index lacks).
class response_wait final : public script_library_function {
 public:
  explicit response_wait(script_library_class* owner) : script_library_function(owner) {}
  // True finishes the wait and false keeps the script waiting. Nothing is saved between calls:
  // each decides from the response as it is at that moment.
  bool body(script_stack* stack) override {
    uint8_t* state = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, 0, n, &state);
    if (at == nullptr) return true;
    // Looking the handle up again on each call ends the wait when the response was destroyed
    // meanwhile; a kept pointer would dangle.
    const sound_response* r = response_at(at);
    return r == nullptr || !r->is_active();
  }
};

// The byte count must cover the furthest argument the function reads: rtpc_on_entity reads a
// number at 2 * n, so it needs 3 * n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Sizes follow the argument lists: entity, str and num give 3 * n. The response's own methods also
// count the response as first argument, so post takes n although its name lists none. The wait is
// entered as a class because it can last over several calls.
const script_core_native all[] = {
    entry<2 * n, post_on_entity>({0, 132, "slf__sound_post_event__entity__str__t"}),
    entry<n, post_global>({0, 367, "slf__sound_post_event__str__t"}),
    entry<2 * n, post_on_object>({0, 594, "slf__sound_post_event__str__uint__t"}),
    entry<3 * n, rtpc_on_entity>({0, 819, "slf__sound_rtpc__entity__str__num__t"}),
    entry<3 * n, rtpc_on_global>({0, 136, "slf__sound_rtpc__str__str__num__t"}),
    entry<3 * n, switch_on_entity>({0, 371, "slf__sound_switch__entity__str__str__t"}),
    entry<3 * n, switch_on_global>({0, 598, "slf__sound_switch__str__str__str__t"}),
    entry<2 * n, set_state>({0, 820, "slf__sound_state__str__str__t"}),
    entry<n, occlusion_enable>({0, 599, "slf__sound_occlusion_enable__bool__t"}),
    entry<n, emitter_on>({0, 137, "slf__sound_emitter_on__str__t"}),
    entry<n, emitter_off>({0, 372, "slf__sound_emitter_off__str__t"}),
    entry<n, set_music_mode>({0, 817, "slf__sound_set_music_mode__num__t"}),
    entry<0, get_music_mode>({0, 596, "slf__sound_get_music_mode__t"}),
    entry<n, set_number<sound_set_chase_distance>>({0, 816, "slf__sound_set_chase_distance__num__t"}),
    entry<n, set_number<sound_set_countdown_time>>({0, 133, "slf__sound_set_countdown_time__num__t"}),
    entry<n, set_number<sound_set_music_intensity_bias>>({0, 368, "slf__sound_set_music_intensity_bias__num__t"}),
    entry<n, set_number<sound_set_music_intensity_gain>>({0, 595, "slf__sound_set_music_intensity_gain__num__t"}),
    entry<n, set_number<sound_set_fixed_mic_zoom>>({0, 134, "slf__sound_set_fixed_mic_zoom__num__t"}),
    entry<n, set_number<sound_set_dynamic_mic_zoom>>({0, 369, "slf__sound_set_dynamic_mic_zoom__num__t"}),
    entry<3 * n, alloc_modulator>({0, 818, "slf__alloc_modulator__entity__str__num__t"}),
    entry<n, free_modulator>({0, 135, "slf__free_modulator__uint__t"}),
    entry<2 * n, set_modulator_period>({0, 370, "slf__set_modulator_period__uint__num__t"}),
    entry<2 * n, set_modulator_waveform>({0, 597, "slf__set_modulator_waveform__uint__num__t"}),
    entry<n, load_bank>({0, 822, "slf__load_bank__str__t"}),
    entry<n, unload_bank>({0, 139, "slf__unload_bank__str__t"}),
    entry<n, is_bank_loaded>({0, 601, "slf__is_bank_loaded__str__t"}),
    entry<0, is_bank_loader_idle>({0, 374, "slf__is_bank_loader_idle__t"}),
    entry<n, create_response>({0, 821, "slf__create_sound_response__str__t"}),
    entry<2 * n, create_response_on_entity>({0, 138, "slf__create_sound_response__entity__str__t"}),
    entry<2 * n, create_response_on_object>({0, 373, "slf__create_sound_response__str__uint__t"}),
    entry<n, destroy_response>({0, 600, "slf__destroy_sound_response__sound_response__t"}),
    entry<n, response_post>({4, 0, "slf__sound_response__post__t"}),
    script_native_entry<response_wait>({4, 1, "slf__sound_response__wait__t"}),
    entry<n, response_is_active>({4, 2, "slf__sound_response__is_active__t"}),
    entry<n + v, response_set_position>({4, 3, "slf__sound_response__set_position__vector3d__t"}),
};

}  // namespace

// The span views a static table, so callers may keep it as long as they like.
std::span<const script_core_native> sound_natives() { return all; }

// Frees the responses an ending instance still has on record. The nodes hold handles, not
// pointers, so a response that another script destroyed earlier is skipped instead of freed twice.
// The list itself is only read, and its nodes stay with their owner.
void sound_response_release_owned(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (const script_owned_node* node = list->first; node != nullptr; node = node->next)
    sound_response_handle_free(node->object);
}

void install_sound_response_release_hook() {
  set_script_owned_release_hook(script_owned_kind_sound_responses, sound_response_release_owned);
}

// Instances that still hold responses should end before this, while the hook can free them.
void remove_sound_response_release_hook() { set_script_owned_release_hook(script_owned_kind_sound_responses, nullptr); }
