/*
 * Each native here takes an entity handle from the script's arguments, turns it into an owner and,
 * where a name follows, resolves that name to a member through member_of. The owner stays in use
 * after the lookup, because it decides where a change lands: on a clone's own record for the
 * member, or on the member itself. The immediate natives finish in one call. The fade is called
 * again each frame and keeps its progress in words on the script stack, so the native object holds
 * none. The table at the end pairs the functions with their script names.
 */
#include "natives/entity/member_color_natives.h"

#include "core/math/records/color32.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "natives/entity/render_colour_word.h"
#include "natives/native_frame_step.h"
#include "render/city/view/world_view.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"

namespace {

// Byte offsets into the arguments are sums of these two. In the fade the entity is at 0, the name
// at n, rgb at 2n, alpha at 2n + v and the duration at 3n + v, 4n + v bytes in all.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
constexpr uint32_t opaque_white = 0xFFFFFFFFu;

dynamic_conglomerate_clone* clone_of(keld_base* e) {
  return e != nullptr && e->is_dynamic_conglomerate_clone() ? static_cast<dynamic_conglomerate_clone*>(e) : nullptr;
}

// The named member of a conglomerate (itself for its own name), or of a
// clone's source; null when nothing matches or the source is gone.
entity_base* member_of(entity_base* owner, uint32_t name) {
  conglomerate* holder = nullptr;
  // A clone is tried first, and the name is then looked up in its source, so the member returned
  // for a clone belongs to the source.
  if (dynamic_conglomerate_clone* clone = clone_of(owner))
    holder = clone->source();
  else if (owner != nullptr && owner->is_conglomerate())
    holder = static_cast<conglomerate*>(owner);
  return holder != nullptr ? holder->get_member(holder->find_member_index(name)) : nullptr;
}

uint32_t name_at(script_stack* stack, const uint8_t* at, uint32_t offset) { return compute_string_hash(script_native_str(stack, at, offset)); }

// A conglomerate's member takes a colour only when it is an actor.
entity* tinted_member(entity_base* member) {
  return member != nullptr && member->is_actor() ? static_cast<entity*>(member) : nullptr;
}

// Needs the owner the member was found through: passing the member alone would tint the source's
// member instead of the clone's colour for it. A member that is neither under a clone nor an actor
// is left as it is.
void apply_color(entity_base* owner, entity_base* member, uint32_t color) {
  if (member == nullptr) return;
  if (dynamic_conglomerate_clone* clone = clone_of(owner))
    clone->set_member_color(member, color);
  else if (entity* tinted = tinted_member(member))
    tinted->set_render_color(color);
}

void enable_entity_fading(script_stack*, const uint8_t* at) {
  g_world_view.distance_fade_enabled = script_native_flag(script_native_num(at, 0));
}

// (entity, member name, shown)
void update_member_visible(script_stack* stack, const uint8_t* at) {
  entity_base* owner = entity_base_from_handle(script_native_word(at, 0));
  entity_base* member = member_of(owner, name_at(stack, at, n));
  if (member == nullptr) return;
  const bool shown = script_native_flag(script_native_num(at, 2 * n));
  // The clone records the choice for itself, since the member is the source's and hiding it
  // directly would change the source.
  if (dynamic_conglomerate_clone* clone = clone_of(owner))
    clone->set_member_drawn(member, shown);
  else
    member->set_visible(shown, false);
}

// (entity, member name, rgb, alpha)
void update_member_color(script_stack* stack, const uint8_t* at) {
  entity_base* owner = entity_base_from_handle(script_native_word(at, 0));
  const vector3d rgb = script_native_vector(at, 2 * n);
  // Channels are limited to bytes here, so a negative one becomes 0 and doesn't keep the old value
  // as it does in the fade.
  const color32 c(script_colour_byte(rgb.x), script_colour_byte(rgb.y), script_colour_byte(rgb.z),
                  script_colour_byte(script_native_num(at, 2 * n + v)));
  apply_color(owner, member_of(owner, name_at(stack, at, n)), render_colour_word(c));
}

// (entity, member name, rgb, alpha, duration), with six words above the
// arguments: the member's handle, the start colour r, g, b, a and the
// elapsed time. A negative target channel keeps its start value.
bool wait_update_member_color(script_stack* s) {
  uint8_t* state = nullptr;
  const uint8_t* at = script_native_wait_arguments(s, 6 * n, 3 * n + v + n, &state);
  if (at == nullptr) return true;
  entity_base* owner = entity_base_from_handle(script_native_word(at, 0));
  // Checked on every call, so an owner that goes away mid-fade ends the wait.
  if (owner == nullptr) return true;
  if (!script_native_resumed(s)) {
    entity_base* member = member_of(owner, name_at(s, at, n));
    // Stays in use when the name matches nothing or the member is no actor; the fade then still
    // runs its full time.
    uint32_t start = opaque_white;
    if (dynamic_conglomerate_clone* clone = clone_of(owner)) {
      if (member != nullptr) start = clone->get_member_color(member);
    } else if (entity* tinted = tinted_member(member)) {
      start = tinted->get_render_color();
    }
    const color32 c = render_colour_of_word(start);
    // Frames pass between calls, so the handle is stored and resolved anew each time instead of
    // keeping a pointer.
    script_slot_write(state, member != nullptr ? member->handle : 0u);
    script_slot_write(state + n, script_colour_channel(c.r));
    script_slot_write(state + 2 * n, script_colour_channel(c.g));
    script_slot_write(state + 3 * n, script_colour_channel(c.b));
    script_slot_write(state + 4 * n, script_colour_channel(c.a));
    script_slot_write(state + 5 * n, 0.0f);
    // The first call only records the start; the first colour is applied on the next one.
    return false;
  }
  const vector3d rgb = script_native_vector(at, 2 * n);
  const float target[4] = {rgb.x, rgb.y, rgb.z, script_native_num(at, 2 * n + v)};
  const float duration = script_native_num(at, 3 * n + v);
  // The step is the owner's, so its time scale stretches the fade: at half speed, frames of 0.25
  // add 0.125 each.
  float elapsed = script_slot_read<float>(state + 5 * n) + native_frame_step(owner);
  // Keeps the fraction below from passing 1, so the last step lands on the target exactly.
  if (elapsed > duration) elapsed = duration;
  script_slot_write(state + 5 * n, elapsed);
  float values[4];
  for (uint32_t c = 0; c < 4; ++c) {
    const float start = script_slot_read<float>(state + (c + 1) * n);
    float value = start;
    // Blends from the recorded start, not the current colour, so byte rounding doesn't build up.
    // From 0 to 3 at half time gives 1.5, cut to 1 below. A zero duration takes the target
    // directly, avoiding 0 / 0.
    if (target[c] >= 0.0f) value = duration != 0.0f ? start + (target[c] - start) * (elapsed / duration) : target[c];
    values[c] = value > 1.0f ? 1.0f : value;
  }
  apply_color(owner, entity_base_from_handle(script_slot_read<uint32_t>(state)), render_colour_word(color32_from_floats(values)));
  // True ends the wait, in the same call that applied the final colour.
  return !(duration > elapsed);
}

class wait_update_member_color_native final : public script_library_function {
 public:
  explicit wait_update_member_color_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override { return wait_update_member_color(stack); }
};

// Particle generators take no scalars in this game.
void particle_generator_set_scalar(script_stack*, const uint8_t*) {}

// The size given to each immediate entry must match the offsets its function reads. The fade's
// entry has none, as that function passes its own size when it asks for its arguments.
const script_core_native all[] = {
    script_argument_entry<n, enable_entity_fading>({0, 621, "slf__enable_entity_fading__num__t"}),
    script_argument_entry<3 * n, update_member_visible>({6, 41, "slf__entity__update_member_visible__str__num__t"}),
    script_argument_entry<2 * n + v + n, update_member_color>(
        {6, 190, "slf__entity__update_member_color__str__vector3d__num__t"}),
    script_native_entry<wait_update_member_color_native>(
        {6, 337, "slf__entity__wait_update_member_color__str__vector3d__num__num__t"}),
    script_argument_entry<3 * n, particle_generator_set_scalar>(
        {6, 483, "slf__entity__particle_generator_set_scalar__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> member_color_natives() { return all; }
