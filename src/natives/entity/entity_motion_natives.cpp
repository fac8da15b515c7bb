/*
 * Moves, turns and rolls entities for scripts, either at once or spread over frames. A waiting
 * native returns false to be called again and true when it is done. The waiting moves and turns
 * rewrite their own argument slots after each step, so every call sees only the distance or angle
 * and the time still left. The timed camera roll instead keeps its start and elapsed time beside
 * untouched arguments. The table at the end binds each function to its script name.
 */
#include "natives/entity/entity_motion_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/frame/simple_rotators.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "interfaces/standing_interface.h"
#include "natives/entity/entity_transform_natives.h"
#include "natives/native_frame_step.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"

namespace {

// Argument offsets are sums of these sizes: after a handle and a vector, the next number starts at
// n + v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
// A waiting native whose time left is not above this is done.
constexpr float end_threshold = 0.0001f;

// The handle is resolved again on every call, so an entity that dies in the middle of a wait comes
// back null and ends the wait.
entity_base* entity_at(const uint8_t* at) { return entity_base_from_handle(script_native_word(at, 0)); }

// What is left of a move is kept in the native's own argument slots, which
// the machine hands back unchanged on the next call.
void write_num(const uint8_t* at, uint32_t offset, float value) {
  script_slot_write(const_cast<uint8_t*>(at) + offset, value);
}
void write_vector(const uint8_t* at, uint32_t offset, const vector3d& value) {
  script_slot_write(const_cast<uint8_t*>(at) + offset, value);
}

actor* actor_of(entity_base* e) { return e->is_actor() ? static_cast<actor*>(e) : nullptr; }

// The parent-relative matrix if there is one, else the world matrix, else identity. The result is
// a copy, so it must be fetched again after the entity is moved.
matrix4x4 local_transform(const entity_base* e) {
  const matrix4x4* m = e->local_po != nullptr ? e->local_po : static_cast<const matrix4x4*>(e->world_po);
  matrix4x4 out;
  if (m != nullptr)
    out = *m;
  else
    out.set_identity();
  return out;
}

vector3d position_of(const matrix4x4& m) { return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]); }

// This frame's step and the time left after it; a step past the end is cut
// to what was left.
struct frame_share {
  float step;
  float remaining;
};
// With 0.1 s left and a 0.3 s frame, the remainder would be -0.2, so the step becomes 0.1 and the
// remainder 0. The step then equals the time, and the last call applies all that is left.
frame_share share_of(const entity_base* e, float time) {
  float step = native_frame_step(e);
  float remaining = time - step;
  if (remaining < 0.0f) {
    step = time;
    remaining = 0.0f;
  }
  return {step, remaining};
}

// Plain and absolute moves put the entity on the moved list, while compute_sector asks for a
// region update instead. Absolute takes a target position rather than an offset.
enum class translate_kind { plain, compute_sector, absolute };

// (entity, offset or target, time)
template <translate_kind kind>
bool wait_translate(script_stack* s) {
  const uint8_t* at = script_native_pop_arguments(s, n + v + n);
  if (at == nullptr) return true;
  entity_base* e = entity_at(at);
  if (e == nullptr) return true;
  // On resumed calls this is the part of the move still to do, not the script's original argument.
  const vector3d offset = script_native_vector(at, n);
  const float time = script_native_num(at, n + v);
  // The first call moves nothing. The absolute kind swaps its target for the offset from the
  // current position and waits even at time 0, so it lands on its second call; the other kinds
  // finish at once at time 0, without moving.
  if (!script_native_resumed(s)) {
    if (kind == translate_kind::absolute) {
      vector3d position;
      e->get_abs_position(position);
      write_vector(at, n, vector3d_sub(offset, position));
      return false;
    }
    return !(time > end_threshold);
  }
  const frame_share share = share_of(e, time);
  // Stays zero while the camera check refuses the move. The time still runs down but the offset is
  // kept whole, so a move allowed again halfway through covers the full distance in the remaining
  // half.
  vector3d displacement(0.0f, 0.0f, 0.0f);
  if (script_native_debug_camera_allows(s, e)) {
    actor* a = actor_of(e);
    if (a != nullptr && a->get_ai_core() != nullptr)
      if (standing_interface* standing = find_standing_interface(e)) standing->set_standing_parent(nullptr);
    // An absolute move with no time takes the whole offset, which avoids dividing by zero.
    // Otherwise the speed is constant: 10 units over 1 s at 0.1 s steps gives 1 unit, then 9 units
    // over 0.9 s gives 1 again.
    displacement = kind == translate_kind::absolute && !(time > end_threshold)
                       ? offset
                       : vector3d_scale(offset, share.step / time);
    matrix4x4 translation;
    matrix4x4_translation(translation, displacement);
    if (a != nullptr) a->apply_relative_motion(translation, share.step);
    // A biped moves by its recorded motion only: its physics places it.
    if (!entity_runs_biped_physics(e)) {
      matrix4x4 moved;
      // With the translation on the right, the offset runs along the axes of the entity's parent
      // space, not along its own turned axes.
      matrix4x4_multiply(moved, local_transform(e), translation);
      e->set_rel_po(moved);
      if (kind != translate_kind::compute_sector) {
        entity_mark_moved(e->handle);
      } else if (e->is_entity() && !e->is_member()) {
        static_cast<entity*>(e)->request_region_update();
        e->refresh_region_entries(nullptr);
      }
    }
    if (a != nullptr) a->mark_colgeom_dirty(nullptr);
  }
  // The threshold keeps a rounding leftover from costing one more call. After a 0.1 s step of (10,
  // 0, 0) over 1 s, the slots hold (9, 0, 0) and 0.9.
  if (share.remaining > end_threshold) {
    write_num(at, n + v, share.remaining);
    write_vector(at, n, vector3d_sub(offset, displacement));
    return false;
  }
  return true;
}

// The rotation by the angle about the axis; a zero axis turns nothing
// rather than making a matrix that squashes the entity.
matrix4x4 rotation_of(const vector3d& axis, float angle) {
  matrix4x4 r;
  if (axis.length_squared() > 0.0f) {
    // The axis may have any length: (0, 2, 0) turns exactly as (0, 1, 0) does.
    vector3d unit_axis = axis;
    unit_axis.normalize();
    r.set_rotation_about_axis(unit_axis, angle);
  } else {
    r.set_identity();
  }
  return r;
}

// Triggers attached to the entity (or to its conglomerate) follow it.
void mark_trigger_owner_moved(entity_base* e) {
  entity_base* owner = e->get_conglom_owner();
  if (owner == nullptr) owner = e;
  if (owner->first_trigger != 0) entity_mark_moved(owner->handle);
}

// wait_rotate (entity, axis, angle, time): about the entity's own origin in
// its own axes. wait_rotate_WCS (entity, pivot, axis, angle, time): about
// the axis through the pivot, in world axes.
template <bool world_axes>
bool wait_rotate(script_stack* s) {
  // Only the world form has a pivot between the entity and the axis, which pushes each later
  // argument up by one vector.
  constexpr uint32_t axis_at = world_axes ? n + v : n;
  constexpr uint32_t angle_at = axis_at + v;
  constexpr uint32_t time_at = angle_at + n;
  const uint8_t* at = script_native_pop_arguments(s, time_at + n);
  if (at == nullptr) return true;
  entity_base* e = entity_at(at);
  if (e == nullptr) return true;
  mark_trigger_owner_moved(e);
  const vector3d axis = script_native_vector(at, axis_at);
  const float angle = script_native_num(at, angle_at);
  const float time = script_native_num(at, time_at);
  actor* a = actor_of(e);
  // Without time, the own-axes form makes its whole turn on the first call. The world form skips
  // this branch and finishes below without turning.
  if (!world_axes && !(time > end_threshold)) {
    if (script_native_debug_camera_allows(s, e)) {
      const matrix4x4 r = rotation_of(axis, angle);
      if (a != nullptr) a->apply_relative_motion(r, 1.0f);
      matrix4x4 turned;
      // With the rotation on the left, only the axes turn and the position row stays as it was.
      matrix4x4_multiply(turned, r, local_transform(e));
      e->set_rel_po(turned);
      entity_refresh_actor_facing(e);
    }
    return true;
  }
  if (!script_native_resumed(s)) return world_axes ? !(time > end_threshold) : false;
  const frame_share share = share_of(e, time);
  float frame_angle = 0.0f;
  if (script_native_debug_camera_allows(s, e)) {
    // Angle and time shrink together, so the rate holds: 1.57 over 1 s turns 0.157 in a 0.1 s
    // step, and the 1.413 left over 0.9 s gives 0.157 again.
    frame_angle = share.step / time * angle;
    const matrix4x4 r = rotation_of(axis, frame_angle);
    matrix4x4 turned;
    if (!world_axes) {
      if (a != nullptr) a->apply_relative_motion(r, share.step);
      matrix4x4_multiply(turned, r, local_transform(e));
      e->set_rel_po(turned);
    } else {
      const vector3d pivot = script_native_vector(at, n);
      // Shift the pivot to the origin, turn, then shift back; the order matters, because a
      // rotation on the right swings the position as well as the axes. From (6, 0, 1) about pivot
      // (1, 0, 1), the entity turns at (5, 0, 0) and stays 5 units from the pivot.
      e->set_rel_position(vector3d_sub(position_of(local_transform(e)), pivot));
      if (a != nullptr) a->apply_relative_motion(r, share.step);
      matrix4x4_multiply(turned, local_transform(e), r);
      e->set_rel_po(turned);
      e->set_rel_position(vector3d_add(position_of(local_transform(e)), pivot));
    }
    entity_refresh_actor_facing(e);
  }
  if (share.remaining > end_threshold) {
    write_num(at, time_at, share.remaining);
    write_num(at, angle_at, angle - frame_angle);
    return false;
  }
  return true;
}

tavik_camera* debug_camera_of(entity_base* e) {
  return e != nullptr && e->is_tavik_camera() ? static_cast<tavik_camera*>(e) : nullptr;
}

// (entity, roll, time), with the start roll and the elapsed time kept in
// two words above the arguments. No ownership check: any thread may roll
// the camera.
bool wait_camera_set_roll(script_stack* s) {
  uint8_t* state = nullptr;
  const uint8_t* at = script_native_wait_arguments(s, 2 * n, 3 * n, &state);
  if (at == nullptr) return true;
  tavik_camera* camera = debug_camera_of(entity_at(at));
  if (camera == nullptr) return true;
  const float roll = script_native_num(at, n);
  const float time = script_native_num(at, 2 * n);
  // The first call stores the starting roll and a zero clock, or sets the roll at once when there
  // is no time. Resumed calls therefore always divide by a time above the threshold.
  if (!script_native_resumed(s)) {
    if (time > end_threshold) {
      script_slot_write(state, camera->roll);
      script_slot_write(state + n, 0.0f);
      return false;
    }
    camera->set_roll(roll);
    return true;
  }
  const float start = script_slot_read<float>(state);
  const float elapsed = script_slot_read<float>(state + n) + native_frame_step(camera);
  script_slot_write(state + n, elapsed);
  // The cap stops an overshoot: at 0.3 s steps over 1 s, the fourth step reaches 1.2 and still
  // lands exactly on the target roll.
  float fraction = elapsed / time;
  if (fraction > 1.0f) fraction = 1.0f;
  camera->set_roll(start + (roll - start) * fraction);
  return elapsed >= time;
}

// Wraps a plain function as a library function object; the function's result goes straight back to
// the machine as finished or not.
template <bool (*run)(script_stack*)>
class waiting_native final : public script_library_function {
 public:
  explicit waiting_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override { return run(stack); }
};

// (entity, axis, speed, unused): the rotator pass keeps turning it.
void apply_continuous_rotation(script_stack*, const uint8_t* at) {
  // The handle is passed on without being resolved, and the fourth argument is not read.
  simple_rotators_set(script_native_word(at, 0), script_native_vector(at, n), script_native_num(at, n + v));
}

// The debug camera natives act on the free camera only, and only for the
// thread that holds it.
tavik_camera* owned_camera(script_stack* s, const uint8_t* at) {
  // Null for a dead handle, for an entity that is not this camera type, and for a thread the
  // camera check refuses; the callers then do nothing to the camera.
  tavik_camera* camera = debug_camera_of(entity_at(at));
  return camera != nullptr && script_native_debug_camera_allows(s, camera) ? camera : nullptr;
}

void camera_set_target(script_stack* s, const uint8_t* at) {
  if (tavik_camera* camera = owned_camera(s, at)) camera->set_look_target(script_native_vector(at, n));
}

void camera_get_target(script_stack* s, const uint8_t* at) {
  // A vector is pushed in every case, so a refused script reads (0, 0, 0) and its stack keeps the
  // expected shape.
  vector3d target(0.0f, 0.0f, 0.0f);
  if (tavik_camera* camera = owned_camera(s, at)) camera->get_look_target(&target);
  script_native_push_vector(s, target);
}

void camera_set_roll(script_stack* s, const uint8_t* at) {
  if (tavik_camera* camera = owned_camera(s, at)) camera->set_roll(script_native_num(at, n));
}

// (entity, centre, distance, yaw, pitch)
void camera_orbit(script_stack* s, const uint8_t* at) {
  if (tavik_camera* camera = owned_camera(s, at))
    camera->orbit_set(script_native_vector(at, n), script_native_num(at, n + v), script_native_num(at, 2 * n + v),
                      script_native_num(at, 3 * n + v));
}

// Waiting natives pop their own arguments, while the others state their argument size here. That
// size must match the offsets the function reads: the orbit takes a handle, a vector and three
// numbers, so n + v + 3 * n.
const script_core_native all[] = {
    script_native_entry<waiting_native<wait_translate<translate_kind::plain>>>(
        {6, 23, "slf__entity__wait_translate__vector3d__num__t"}),
    script_native_entry<waiting_native<wait_translate<translate_kind::compute_sector>>>(
        {6, 172, "slf__entity__wait_translate_with_compute_sector__vector3d__num__t"}),
    script_native_entry<waiting_native<wait_translate<translate_kind::absolute>>>(
        {6, 319, "slf__entity__wait_translate_abs__vector3d__num__t"}),
    script_native_entry<waiting_native<wait_rotate<false>>>(
        {6, 318, "slf__entity__wait_rotate__vector3d__num__num__t"}),
    script_native_entry<waiting_native<wait_rotate<true>>>(
        {6, 464, "slf__entity__wait_rotate_WCS__vector3d__vector3d__num__num__t"}),
    script_native_entry<waiting_native<wait_camera_set_roll>>(
        {6, 477, "slf__entity__wait_camera_set_roll__num__num__t"}),
    script_argument_entry<n + v + 2 * n, apply_continuous_rotation>(
        {6, 171, "slf__entity__apply_continuous_rotation__vector3d__num__num__t"}),
    script_argument_entry<n + v, camera_set_target>({6, 35, "slf__entity__camera_set_target__vector3d__t"}),
    script_argument_entry<n, camera_get_target>({6, 184, "slf__entity__camera_get_target__t"}),
    script_argument_entry<2 * n, camera_set_roll>({6, 331, "slf__entity__camera_set_roll__num__t"}),
    script_argument_entry<n + v + 3 * n, camera_orbit>(
        {6, 36, "slf__entity__camera_orbit__vector3d__num__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> entity_motion_natives() { return all; }
