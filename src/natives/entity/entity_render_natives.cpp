/*
 * Lets scripts read and change an entity's render scale, colour and alpha, set the length of its
 * transform's axes, and fade scale or colour over several frames. The immediate natives resolve
 * the handle in their first argument slot, then change the entity or push a result. The fades work
 * on the script stack and return true once finished; their start values and elapsed time sit in
 * state slots which the first call fills and later calls read. Colour setters unpack the entity's
 * colour word, replace channels and pack it again. The closing table ties each function to its
 * script name.
 */
#include "natives/entity/entity_render_natives.h"

#include "core/math/matrix4x4.h"
#include "core/math/records/color32.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "natives/entity/render_colour_word.h"
#include "natives/native_frame_step.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"

namespace {

// Offsets and sizes are in bytes: the entity handle sits at 0, the first argument at n, and
// whatever follows a vector at n + v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
// A first axis shorter than this has no length to scale from.
constexpr float shortest_axis = 1e-6f;

entity* entity_at(const uint8_t* at) {
  // The downcast is valid only after is_entity(), so callers get null both for a dead handle and
  // for an entity_base that is no entity.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_entity() ? static_cast<entity*>(e) : nullptr;
}

void set_render_scale(script_stack*, const uint8_t* at) {
  if (entity* e = entity_at(at)) e->set_render_scale(script_native_vector(at, n));
}

void get_render_scale(script_stack* s, const uint8_t* at) {
  vector3d scale(1.0f, 1.0f, 1.0f);
  if (const entity* e = entity_at(at)) e->get_render_scale(scale);
  script_native_push_vector(s, scale);
}

// Red, green and blue replaced; alpha kept.
void set_render_color(script_stack*, const uint8_t* at) {
  entity* e = entity_at(at);
  if (e == nullptr) return;
  const vector3d rgb = script_native_vector(at, n);
  // The current word is read first so that alpha survives: (10, 20, 30, 40) given 1.5, -0.2 and
  // 0.5 becomes (255, 0, 127, 40).
  color32 c = render_colour_of_word(e->get_render_color());
  c.r = script_colour_byte(rgb.x);
  c.g = script_colour_byte(rgb.y);
  c.b = script_colour_byte(rgb.z);
  e->set_render_color(render_colour_word(c));
}

void set_render_alpha(script_stack*, const uint8_t* at) {
  entity* e = entity_at(at);
  if (e == nullptr) return;
  color32 c = render_colour_of_word(e->get_render_color());
  c.a = script_colour_byte(script_native_num(at, n));
  e->set_render_color(render_colour_word(c));
}

void get_render_color(script_stack* s, const uint8_t* at) {
  vector3d rgb(1.0f, 1.0f, 1.0f);
  if (const entity* e = entity_at(at)) {
    const color32 c = render_colour_of_word(e->get_render_color());
    rgb = vector3d(script_colour_channel(c.r), script_colour_channel(c.g), script_colour_channel(c.b));
  }
  script_native_push_vector(s, rgb);
}

void get_render_alpha(script_stack* s, const uint8_t* at) {
  const entity* e = entity_at(at);
  script_stack_push_num(s, e != nullptr ? script_colour_channel(render_colour_of_word(e->get_render_color()).a) : 1.0f);
}

// The axes of the entity's own transform take the length s, the position
// and orientation staying; a collapsed first axis gives no factor.
void set_scale(script_stack*, const uint8_t* at) {
  // Resolved without entity_at, so an entity_base that is no full entity can be scaled too.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  const float scale = script_native_num(at, n);
  // The negated comparison also turns away NaN, which a test for scale <= 0 would let through.
  if (e == nullptr || !(scale > 0.0f) || e->local_po == nullptr) return;
  matrix4x4 m = *e->local_po;
  // Only the first axis is measured and all three take one factor, so uneven axes keep their
  // proportions: x length 4 and scale 0.5 give 0.125, and a z axis of length 1 ends at 0.125, not
  // 0.5.
  const float length = vector3d(m.m[0][0], m.m[0][1], m.m[0][2]).length();
  if (!(length >= shortest_axis)) return;
  const float factor = scale / length;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] *= factor;
  e->set_rel_po(m);
}

// The fades keep their start and the elapsed time above their arguments;
// the first call only reads the start. The elapsed time stops at the
// duration, so the last call applies the exact target.
float advance(uint8_t* elapsed_slot, const entity_base* e, float duration) {
  float elapsed = script_slot_read<float>(elapsed_slot) + native_frame_step(e);
  if (elapsed > duration) elapsed = duration;
  script_slot_write(elapsed_slot, elapsed);
  return elapsed;
}

// (entity, target scale, duration); state: start scale, elapsed.
bool wait_change_render_scale(script_stack* s) {
  uint8_t* state = nullptr;
  // The first size is the state (v for the start, n for the elapsed time), the second the
  // arguments; the offsets used below must agree with both.
  const uint8_t* at = script_native_wait_arguments(s, v + n, n + v + n, &state);
  if (at == nullptr) return true;
  // A live entity_base that is no entity still waits out the duration with no scale applied, while
  // a dead handle ends the wait at once.
  entity_base* base = entity_base_from_handle(script_native_word(at, 0));
  if (base == nullptr) return true;
  entity* e = entity_at(at);
  if (!script_native_resumed(s)) {
    vector3d start(1.0f, 1.0f, 1.0f);
    if (e != nullptr) e->get_render_scale(start);
    script_slot_write(state, start);
    script_slot_write(state + v, 0.0f);
    return false;
  }
  const vector3d target = script_native_vector(at, n);
  const float duration = script_native_num(at, n + v);
  const float elapsed = advance(state + v, base, duration);
  // With duration 0 the clamp leaves elapsed at 0, and 0 / 0 would give NaN; t = 1 applies the
  // target at once.
  const float t = duration != 0.0f ? elapsed / duration : 1.0f;
  const vector3d start = script_slot_read<vector3d>(state);
  if (e != nullptr) e->set_render_scale(vector3d_add(start, vector3d_scale(vector3d_sub(target, start), t)));
  return !(duration > elapsed);
}

// (entity, target colour, target alpha, duration); state: start r, g, b,
// a, elapsed.
bool wait_change_render_color(script_stack* s) {
  uint8_t* state = nullptr;
  const uint8_t* at = script_native_wait_arguments(s, 5 * n, n + v + 2 * n, &state);
  if (at == nullptr) return true;
  entity* e = entity_at(at);
  if (e == nullptr) return true;
  if (!script_native_resumed(s)) {
    const color32 c = render_colour_of_word(e->get_render_color());
    const float start[4] = {script_colour_channel(c.r), script_colour_channel(c.g), script_colour_channel(c.b),
                            script_colour_channel(c.a)};
    // Each later frame is computed from these floats, not from the entity's current bytes, so
    // truncation does not add up from frame to frame.
    for (uint32_t i = 0; i < 4; ++i) script_slot_write(state + i * n, start[i]);
    script_slot_write(state + 4 * n, 0.0f);
    return false;
  }
  const vector3d rgb = script_native_vector(at, n);
  const float target[4] = {rgb.x, rgb.y, rgb.z, script_native_num(at, n + v)};
  const float duration = script_native_num(at, n + v + n);
  const float elapsed = advance(state + 4 * n, e, duration);
  int bytes[4];
  for (uint32_t i = 0; i < 4; ++i) {
    const float start = script_slot_read<float>(state + i * n);
    const float value = duration > 0.0f ? start + (target[i] - start) * (elapsed / duration) : target[i];
    // A script may pass 1e30, and 1e30 * 255 fits no int: a plain cast would be undefined
    // behaviour.
    bytes[i] = saturating_trunc(value * 255.0f);
  }
  e->set_render_color(render_colour_word(color32(bytes[0], bytes[1], bytes[2], bytes[3])));
  // A 1-second fade in steps of 0.25 returns false at 0.25, 0.5 and 0.75 and true at 1.0; a NaN
  // duration also ends the wait.
  return !(duration > elapsed);
}

// The fade function is a template argument, so each fade becomes a distinct class that the table
// can name by type.
template <bool (*run)(script_stack*)>
class fade_native final : public script_library_function {
 public:
  explicit fade_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override { return run(stack); }
};

// The leading size must cover what the function reads: set_render_alpha takes a handle and one
// number, hence 2 * n.
const script_core_native all[] = {
    script_argument_entry<n + v, set_render_scale>({6, 539, "slf__entity__set_render_scale__vector3d__t"}),
    script_argument_entry<n, get_render_scale>({6, 100, "slf__entity__get_render_scale__t"}),
    script_argument_entry<n + v, set_render_color>({6, 247, "slf__entity__set_render_color__vector3d__t"}),
    script_argument_entry<2 * n, set_render_alpha>({6, 394, "slf__entity__set_render_alpha__num__t"}),
    script_argument_entry<n, get_render_color>({6, 540, "slf__entity__get_render_color__t"}),
    script_argument_entry<n, get_render_alpha>({6, 248, "slf__entity__get_render_alpha__t"}),
    script_argument_entry<2 * n, set_scale>({6, 541, "slf__entity__set_scale__num__t"}),
    script_native_entry<fade_native<wait_change_render_scale>>(
        {6, 99, "slf__entity__wait_change_render_scale__vector3d__num__t"}),
    script_native_entry<fade_native<wait_change_render_color>>(
        {6, 395, "slf__entity__wait_change_render_color__vector3d__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> entity_render_natives() { return all; }
