/*
 * Lets scripts read and change an entity's model variant, its textures and its simple variant.
 * Each native finds the entity from the handle in argument slot 0, looks up the interface it
 * needs, and either pushes a neutral answer or does nothing when that is absent. Setters pick the
 * variant first and the textures second, since the textures depend on the variant. The table at
 * the end ties each function to its script name and to the size of its arguments, and
 * variant_natives hands that table out.
 */
#include "natives/anim/variant_natives.h"

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "interfaces/variant/variant_interface.h"
#include "render/ngl/device/ngl_device.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"

namespace {

// Arguments lie one slot apart, so n is the offset of the first argument after the entity and 2 *
// n that of the second.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t texture_slots = 8;

entity_base* entity_of(const uint8_t* at) { return entity_base_from_handle(script_native_word(at, 0)); }
// Null when the entity has no variant interface; the callers below test for that before using it.
variant_interface* variants_of(const uint8_t* at) { return entity_variant_interface(entity_of(at)); }

// The index argument at `offset` when it names one of the interface's
// variants.
bool variant_index(const variant_interface& v, const uint8_t* at, uint32_t offset, int32_t* index) {
  *index = script_number_to_int(script_native_num(at, offset));
  // The sign is tested before the cast, because -1 as unsigned would be 4294967295. With two
  // variants, 0 and 1 pass while 2 and -1 fail. The index is written even on failure, so callers
  // must go by the result.
  return *index >= 0 && static_cast<uint32_t>(*index) < v.variant_count();
}

// Cuts the number to a whole slot and accepts 0 to 7: 7.5 becomes slot 7, while 8 and -1 are
// refused. The slot is written in either case and may be used only after a true result.
bool texture_slot(const uint8_t* at, uint32_t* slot) {
  const int32_t i = script_number_to_int(script_native_num(at, n));
  *slot = static_cast<uint32_t>(i);
  return i >= 0 && *slot < texture_slots;
}

// Stricter than the other variant queries: an actor that has the interface but is no conglomerate
// still answers false.
void is_a_variant(script_stack* stack, const uint8_t* at) {
  const entity_base* e = entity_of(at);
  script_native_push_bool(stack, e != nullptr && e->is_conglomerate() && entity_variant_interface(e) != nullptr);
}

void num_variants(script_stack* stack, const uint8_t* at) {
  const variant_interface* v = variants_of(at);
  script_stack_push_num(stack, v != nullptr ? static_cast<float>(v->variant_count()) : 0.0f);
}

// The variant's name hash in eight hexadecimal digits; the empty text for
// an index the entity has no variant at.
void variant_name(script_stack* stack, const uint8_t* at) {
  const variant_interface* v = variants_of(at);
  int32_t i = 0;
  // The null test comes first, since variant_index takes the interface by reference.
  if (v == nullptr || !variant_index(*v, at, n, &i)) {
    script_native_push_str(stack, "");
    return;
  }
  script_native_push_str(stack, string_hash(v->get_variant_name(i)).to_string());
}

// A weight of 0 is also the answer for an index out of range, so it does not show that the variant
// exists.
void variant_weight(script_stack* stack, const uint8_t* at) {
  const variant_interface* v = variants_of(at);
  int32_t i = 0;
  script_stack_push_num(stack, v != nullptr && variant_index(*v, at, n, &i) ? v->get_variant_weight(i) : 0.0f);
}

// One body serves both bounds. The slot is checked before the interface is asked, and a refused
// slot reads 0, which a real bound may be as well.
template <bool maximum>
void texture_bound(script_stack* stack, const uint8_t* at) {
  const variant_interface* v = variants_of(at);
  uint32_t slot = 0;
  float bound = 0.0f;
  if (v != nullptr && texture_slot(at, &slot))
    bound = static_cast<float>(maximum ? v->get_max_texture(slot) : v->get_min_texture(slot));
  script_stack_push_num(stack, bound);
}

// The index of the named variant, -1 for none (a missing name is none); 0
// without a variant interface. has_variant answers whether there is one.
template <bool as_index>
void find_variant(script_stack* stack, const uint8_t* at) {
  const variant_interface* v = variants_of(at);
  const char* name = script_native_str(stack, at, n);
  // Starting from -1 lets both forms share one search. Without an interface the index form still
  // pushes 0, which is also the first variant's index, whereas the has form answers false because
  // found stays -1.
  const int32_t found = v != nullptr && name != nullptr ? v->find_variant(compute_string_hash(name)) : -1;
  if (as_index)
    script_stack_push_num(stack, v != nullptr ? static_cast<float>(found) : 0.0f);
  else
    script_native_push_bool(stack, found >= 0);
}

// The renderer lets go of every bound texture, so that a variant change may
// release the old ones.
void prepare_change_variant(script_stack*, const uint8_t* at) {
  // Applies the same test as is_a_variant. No native below calls this one, so the script has to
  // call it itself before a change.
  const entity_base* e = entity_of(at);
  if (e != nullptr && e->is_conglomerate() && entity_variant_interface(e) != nullptr) nglUnbindDeviceState();
}

// A missing name becomes hash 0; set_variant and set_variant_and_textures pass that on like any
// other name and still go on to the textures.
uint32_t name_hash(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, n);
  return name != nullptr ? compute_string_hash(name) : 0;
}

// A variant chosen by name or index takes the textures its minimums give.
void set_variant(script_stack* stack, const uint8_t* at) {
  if (variant_interface* v = variants_of(at)) {
    // The order matters: set_default_textures works from the variant chosen just before, so
    // swapping the two would apply the previous variant's minimums.
    v->set_variant(name_hash(stack, at));
    v->set_default_textures();
  }
}

void set_variant_id(script_stack*, const uint8_t* at) {
  if (variant_interface* v = variants_of(at)) {
    v->set_variant_id(script_number_to_int(script_native_num(at, n)));
    v->set_default_textures();
  }
}

// Reads eight numbers in a row, beginning at byte offset first: n when they follow the entity, 2 *
// n when a name stands between. The array is always filled whole, as set_textures is given no
// count.
void set_textures_from(variant_interface& v, const uint8_t* at, uint32_t first) {
  uint32_t indices[texture_slots];
  for (uint32_t i = 0; i < texture_slots; ++i)
    indices[i] = static_cast<uint32_t>(script_number_to_int(script_native_num(at, first + i * n)));
  v.set_textures(indices);
}

void set_variant_textures(script_stack*, const uint8_t* at) {
  if (variant_interface* v = variants_of(at)) set_textures_from(*v, at, n);
}

// The given textures, not the variant's minimums.
void set_variant_and_textures(script_stack* stack, const uint8_t* at) {
  if (variant_interface* v = variants_of(at)) {
    // The variant goes first so that the textures set after it are the ones that remain.
    v->set_variant(name_hash(stack, at));
    set_textures_from(*v, at, 2 * n);
  }
}

void set_random_variant(script_stack*, const uint8_t* at) {
  if (variant_interface* v = variants_of(at)) v->apply_variant(v->pick_random_variant());
}

void set_random_textures(script_stack*, const uint8_t* at) {
  if (variant_interface* v = variants_of(at)) v->set_random_textures();
}

// The simple variant of actors only.
simple_variant_interface* simple_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? entity_simple_variant_interface(e) : nullptr;
}

// The interface is looked up only as a gate; apply receives the entity, which lets it reach a
// conglomerate's members as well.
template <void (*apply)(entity_base*, int32_t)>
void set_simple(script_stack*, const uint8_t* at) {
  entity_base* e = entity_of(at);
  if (simple_of(e) != nullptr) apply(e, script_number_to_int(script_native_num(at, n)));
}

// Pushes -1 when there is no simple variant interface. The word is turned into a signed number
// before it becomes a float, so both forms answer in the same range.
template <bool mode>
void get_simple(script_stack* stack, const uint8_t* at) {
  const simple_variant_interface* s = simple_of(entity_of(at));
  float value = -1.0f;
  if (s != nullptr) value = static_cast<float>(mode ? s->mode : static_cast<int32_t>(s->word));
  script_stack_push_num(stack, value);
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The byte count has to cover the last argument the function reads. For set_variant_and_textures
// that is the entity, a name and eight numbers, hence 10 * n. The script name spells the same
// list, so the two must change together.
const script_core_native all[] = {
    entry<n, is_a_variant>({6, 378, "slf__entity__is_a_variant__t"}),
    entry<n, num_variants>({6, 232, "slf__entity__get_num_variants__t"}),
    entry<2 * n, variant_name>({6, 524, "slf__entity__get_variant_name__num__t"}),
    entry<2 * n, variant_weight>({6, 83, "slf__entity__get_variant_weight__num__t"}),
    entry<2 * n, texture_bound<true>>({6, 379, "slf__entity__get_max_variant_texture__num__t"}),
    entry<2 * n, texture_bound<false>>({6, 525, "slf__entity__get_min_variant_texture__num__t"}),
    entry<2 * n, find_variant<false>>({6, 84, "slf__entity__has_variant__str__t"}),
    entry<2 * n, find_variant<true>>({6, 233, "slf__entity__find_variant__str__t"}),
    entry<n, prepare_change_variant>({6, 380, "slf__entity__prepare_change_variant__t"}),
    entry<2 * n, set_variant>({6, 526, "slf__entity__set_variant__str__t"}),
    entry<2 * n, set_variant_id>({6, 85, "slf__entity__set_variant_id__num__t"}),
    entry<9 * n, set_variant_textures>(
        {6, 234, "slf__entity__set_variant_textures__num__num__num__num__num__num__num__num__t"}),
    entry<10 * n, set_variant_and_textures>(
        {6, 381, "slf__entity__set_variant_and_textures__str__num__num__num__num__num__num__num__num__t"}),
    entry<n, set_random_variant>({6, 527, "slf__entity__set_random_variant__t"}),
    entry<n, set_random_textures>({6, 86, "slf__entity__set_random_textures__t"}),
    entry<2 * n, set_simple<entity_set_simple_variant_mode>>({6, 235, "slf__entity__set_simple_variant_mode__num__t"}),
    entry<n, get_simple<true>>({6, 382, "slf__entity__get_simple_variant_mode__t"}),
    entry<2 * n, set_simple<entity_set_simple_variant>>({6, 528, "slf__entity__set_simple_variant__num__t"}),
    entry<n, get_simple<false>>({6, 87, "slf__entity__get_simple_variant__t"}),
};

}  // namespace

// The span points at a static table, so it stays valid while the program runs.
std::span<const script_core_native> variant_natives() { return all; }
