/*
 * Gives scripts control of beams: collision and clipping switches, looks, reach, and queries about
 * what the beam touches. Each native first turns the handle in argument slot 0 into a beam, and
 * does nothing or answers zero if it is not one. The switches edit bits in beam_flags that the
 * queries read from as well, so they change single bits and leave the rest alone. The table at the
 * end binds the functions to their script names.
 */
#include "natives/city/combat/beam_natives.h"

#include "core/math/records/color32.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/objects/beam.h"

namespace {

// Argument offsets are multiples of this slot size; slot 0 is the beam, so the first real argument
// is at n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = 3 * n;  // a vector3d argument

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Null for a handle that leads to no entity or to another kind of entity. The cast is valid only
// because is_beam was tested first, so natives should get their beam here and test it for null.
beam* receiver(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_beam() ? static_cast<beam*>(e) : nullptr;
}

// A switch whose true clears the bit ("collide", "clip": the bit says "no").
template <uint32_t bit>
void switch_off_bit(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) {
    if (script_native_num(at, n) != 0.0f)
      b->beam_flags &= ~bit;
    else
      b->beam_flags |= bit;
  }
}

// The opposite sense to switch_off_bit: this bit says "blocks", so true sets it. Using the
// template here would invert the script's switch.
void set_world_entity_collision(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) {
    if (script_native_num(at, n) != 0.0f)
      b->beam_flags |= beam::flag_world_entities_block;
    else
      b->beam_flags &= ~beam::flag_world_entities_block;
  }
}

// Only sets bits and takes no argument. A later switch_off_bit call with true clears its one bit
// again and leaves the others set.
void set_no_collision(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) b->beam_flags |= beam::no_collision_mask;
}

// Reports the bit as it stands and runs no collision test of its own, so the answer is as recent
// as the flags.
template <uint32_t bit>
void hit(script_stack* s, const uint8_t* at) {
  beam* b = receiver(at);
  script_stack_push_num(s, b != nullptr && (b->beam_flags & bit) ? 1.0f : 0.0f);
}

template <bool normal>
void impact(script_stack* s, const uint8_t* at) {
  beam* b = receiver(at);
  // Null is tested first, so no member is read without a beam. The zero vector it gives could also
  // be a real impact point.
  script_native_push_vector(s, b == nullptr ? vector3d(0, 0, 0) : normal ? b->impact_normal : b->impact_point);
}

void set_thickness(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) b->set_thickness(script_native_num(at, n));
}
void set_max_length(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) b->set_max_length(script_native_num(at, n));
}
void set_tiles_per_meter(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) b->tiles_per_metre = script_native_num(at, n);
}
void set_additive(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) b->additive = script_native_num(at, n) != 0.0f ? 1 : 0;
}
void set_uv_anim(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) {
    const float u = script_native_num(at, n), w = script_native_num(at, 2 * n);
    b->texture_speed[0] = u;
    b->texture_speed[1] = w;
    // Compares the squared speed, so no root is needed. A speed of 0.03 gives 0.0009 and does not
    // scroll, while 0.04 gives 0.0016 and does. Both speeds are stored in either case.
    b->texture_scrolls = u * u + w * w > 0.001f ? 1 : 0;
  }
}
// Channels 0 to 255, as the script's colours are written.
void set_color(script_stack*, const uint8_t* at) {
  if (beam* b = receiver(at)) {
    // Limits the value before the cast, as converting a float that does not fit an int is
    // undefined. 300 becomes 255, -5 becomes 0 and 127.9 becomes 127; NaN fails both comparisons
    // and ends as 0. The 1 + i skips the beam's own slot.
    auto channel = [&](uint32_t i) {
      const float c = script_native_num(at, (1 + i) * n);
      return static_cast<int>(c > 255.0f ? 255.0f : c > 0.0f ? c : 0.0f);
    };
    b->set_color(color32(channel(0), channel(1), channel(2), channel(3)));
  }
}
void set_material(script_stack* stack, const uint8_t* at) {
  if (beam* b = receiver(at)) b->set_material(script_native_str(stack, at, n));
}
void set_point_to_point(script_stack*, const uint8_t* at) {
  // The first vector takes three slots from n, so the second starts at n + v, which is slot 4. The
  // table entry's n + 2 * v covers all seven.
  if (beam* b = receiver(at)) b->set_point_to_point(script_native_vector(at, n), script_native_vector(at, n + v));
}

// The byte counts must match what the functions read, and the script names list the same
// arguments. The five set_collide and set_clip entries share switch_off_bit because their flags
// are all worded as "no" or "not".
constexpr script_core_native all[] = {
    entry<n, hit<beam::flag_touching_world>>({5, 0, "slf__beam__hit_world__t"}),
    entry<n, hit<beam::flag_touching_hero>>({5, 5, "slf__beam__hit_hero__t"}),
    entry<n, impact<false>>({5, 10, "slf__beam__get_impact_point__t"}),
    entry<n, impact<true>>({5, 15, "slf__beam__get_impact_normal__t"}),
    entry<2 * n, set_thickness>({5, 1, "slf__beam__set_thickness__num__t"}),
    entry<2 * n, set_max_length>({5, 6, "slf__beam__set_max_length__num__t"}),
    entry<2 * n, set_tiles_per_meter>({5, 9, "slf__beam__set_tiles_per_meter__num__t"}),
    entry<2 * n, set_additive>({5, 13, "slf__beam__set_additive__num__t"}),
    entry<3 * n, set_uv_anim>({5, 4, "slf__beam__set_uv_anim__num__num__t"}),
    entry<5 * n, set_color>({5, 11, "slf__beam__set_color__num__num__num__num__t"}),
    entry<2 * n, set_material>({5, 14, "slf__beam__set_material__str__t"}),
    entry<n + 2 * v, set_point_to_point>({5, 18, "slf__beam__set_point_to_point__vector3d__vector3d__t"}),
    entry<2 * n, switch_off_bit<beam::flag_no_world_events>>({5, 7, "slf__beam__set_collide_world__num__t"}),
    entry<2 * n, switch_off_bit<beam::flag_no_clip_at_world>>({5, 12, "slf__beam__set_clip_to_world__num__t"}),
    entry<2 * n, switch_off_bit<beam::flag_no_hero_events>>({5, 16, "slf__beam__set_collide_hero__num__t"}),
    entry<2 * n, switch_off_bit<beam::flag_no_clip_at_hero>>({5, 2, "slf__beam__set_clip_to_hero__num__t"}),
    entry<2 * n, switch_off_bit<beam::flag_not_beamable>>({5, 3, "slf__beam__set_collide_beamable__num__t"}),
    entry<2 * n, set_world_entity_collision>({5, 17, "slf__beam__set_world_entity_collision__num__t"}),
    entry<n, set_no_collision>({5, 8, "slf__beam__set_no_collision__t"}),
};

}  // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const script_core_native> beam_natives() { return all; }
