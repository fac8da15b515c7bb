/*
 * Drives a body that physics moves while an animation still plays on it. initialize attaches an
 * event counter, reads the parameters, may push the ragdoll once and sets up the bone copy. Each
 * frame, pre_update stores what physics left, the animation then overwrites it, and update offers
 * that animated pose to physics before writing the stored state back. deactivate undoes what
 * initialize attached and allocated. The bone buffer and its count are shared by all of these
 * steps, and a missing buffer or ragdoll only skips the part that needs it.
 */
#include "anim/mocomp/movement/biped_physics/biped_physics_mocomp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_services.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"


namespace als {

namespace {

// Holds the physics lock for a scope.
class physics_lock_scope {
 public:
  physics_lock_scope() { als_game_source().lock_enter(); }
  ~physics_lock_scope() { als_game_source().lock_leave(); }
  physics_lock_scope(const physics_lock_scope&) = delete;
  physics_lock_scope& operator=(const physics_lock_scope&) = delete;
};

biped_physics* running_biped(actor* owner) { return owner ? als_owner().get_biped_physics(owner) : nullptr; }

// The body a PHYS_PRIM_BONE value selects: its whole part when that is a
// body index, else the torso. A negative value would otherwise pick a body
// before the first.
uint32_t body_of_variable(float value) {
  // Written as a negated range test so that NaN also selects the torso, and done before the cast
  // because converting an out-of-range float to an integer is undefined. 9.9 passes and becomes
  // body 9, while 10.0 fails and gives 0.
  if (!(value > -1.0f && value < static_cast<float>(ragdoll_body_count))) return 0;
  const int32_t body = static_cast<int32_t>(value);  // toward zero: -0.5 is 0
  return body >= 0 ? static_cast<uint32_t>(body) : 0;
}

// The body a "force_bone" name selects; the torso when the state has none
// or names no body.
uint32_t body_of_name(const state_machine* machine) {
  uint32_t name = 0;
  bool found = false;
  if (machine) machine->get_hash_param_or_default(&name, als_param::force_bone, ragdoll_body_names[0], &found);
  if (!found) return 0;
  for (uint32_t i = 0; i < ragdoll_body_count; ++i)
    if (ragdoll_body_names[i] == name) return i;
  return 0;
}

}  // namespace

biped_physics_mocomp::biped_physics_mocomp()
    : saved_bones(nullptr),
      capture_frame_ref(),
      capture_time(0.0f),
      capture_countdown(),
      pose_blend_weight(0.0f),
      time_since_capture(0.0f),
      include_trajectory(0),
      use_internal_force_params(0),
      saved_bone_count(0) {
  saved_transform.set_identity();
}

// Gives the holder and the countdown fresh values, so no count or remaining time is carried over
// from the mashed image.
void biped_physics_mocomp::post_unmash() {
  capture_frame_ref = event_callback_ref();
  capture_countdown.reset();
}

void biped_physics_mocomp::initialize(animation_logic_system* system, uint32_t layer_id) {
  physics_lock_scope locked;
  // The base class comes first: the owner and layer read below are bound by it.
  motion_compensator::initialize(system, layer_id);
  if (owner) capture_frame_ref.add(owner->handle, event_id::CAPTURE_FRAME, event_count_callback, 0);
  capture_time = float_param(layer, als_param::capture_time, -1.0f);
  capture_countdown.reset();
  // Negative means no capture yet; update adds time only once this is zero or more.
  time_since_capture = -1.0f;
  pose_blend_weight = float_param(layer, als_param::pose_blend_weight, 30.0f);
  include_trajectory = int_param(layer, als_param::include_trajectory) != 0;
  use_internal_force_params = int_param(layer, als_param::use_internal_force_params) != 0;

  biped_physics* biped = running_biped(owner);
  if (biped && !include_trajectory) apply_start_impulse(biped);

  saved_bones = nullptr;
  saved_bone_count = 0;
  if (conglomerate* body = as_conglomerate(owner)) {
    const uint32_t count = body->bone_matrices.data ? body->bone_matrices.count : 0;
    // The count is kept in 16 bits, so a larger skeleton gets no buffer and only its transform is
    // restored.
    if (count > 0 && count <= UINT16_MAX) {
      saved_bones = static_cast<matrix4x4*>(heap_alloc(count * sizeof(matrix4x4)));
      if (saved_bones) {
        // Set before the copy below, which uses it as its upper bound.
        saved_bone_count = static_cast<uint16_t>(count);
        for (uint32_t i = 0; i < count; ++i) saved_bones[i].set_identity();
        copy_bones_from_owner();
      }
    }
  }
  if (owner && owner->local_po) saved_transform = *owner->local_po;
}

// Builds the force as the normalised direction times scale, plus lift along world y, then picks a
// body and an optional point. It runs under the lock initialize holds, and a non-null biped
// implies a non-null owner. With scale 2 and lift 1 on an owner facing +x, the default direction
// gives (-2, 1, 0).
void biped_physics_mocomp::apply_start_impulse(biped_physics* biped) {
  // The ALS variables stand in for the state's parameters unless the state
  // keeps its own, each only while the layer holds it.
  if (!owner->world_po) return;
  const state_machine* vars = use_internal_force_params ? nullptr : layer;
  const matrix4x4& world = *owner->world_po;

  float scale = 0.0f;
  float lift = 0.0f;
  const bool scale_held = held_number(vars, als_var::PHYS_PRIM_FORCE_SCALE, &scale);
  // The lift parameter is read only together with the scale parameter, so a held scale leaves lift
  // at zero.
  if (!scale_held) {
    scale = float_param(layer, als_param::force_scale, 0.0f);
    lift = float_param(layer, als_param::force_y, 0.0f);
  }
  if (std::fabs(scale) <= 0.0001f && std::fabs(lift) <= 0.0001f) return;

  vector3d direction(0.0f, 0.0f, -1.0f);
  const bool direction_held = held_vector(vars, als_var::PHYS_PRIM_FORCE_DIR, &direction);
  // A held direction is already in world space; the parameter is in the owner's space and must be
  // rotated.
  if (!direction_held) {
    if (layer) layer->get_vector_param_or_default(&direction, als_param::force_dir, vector3d(0.0f, 0.0f, -1.0f), nullptr);
    direction = po_transform_direction(world, direction);
  }
  // Flattening precedes normalising, so the whole scale goes into the horizontal: (0, 1, 1) at
  // scale 2 becomes (0, 0, 2). The lift is added later and survives. The switch is ignored only
  // when both scale and direction are held.
  if (!(scale_held && direction_held) && int_param(layer, als_param::force_scale_xz_only) > 0) direction.y = 0.0f;
  direction.normalize();
  vector3d force = v3_scale(direction, scale);
  force.y += lift;

  float bone = 0.0f;
  const uint32_t body = held_number(vars, als_var::PHYS_PRIM_BONE, &bone) ? body_of_variable(bone) : body_of_name(layer);

  float torque_multiplier = 1.0f;
  if (!held_number(vars, als_var::PHYS_PRIM_FORCE_TORQUE_MUL, &torque_multiplier))
    torque_multiplier = float_param(layer, als_param::force_torque_mul, 1.0f);
  float spin = 0.0f;
  const bool spin_only = held_number(vars, als_var::PHYS_PRIM_FORCE_SPIN_ONLY, &spin)
                             ? spin > 0.01f
                             : int_param(layer, als_param::force_spin_only) != 0;

  vector3d point(0.0f, 0.0f, 0.0f);
  if (!held_vector(vars, als_var::PHYS_PRIM_FORCE_POINT, &point)) {
    bool found = false;
    if (layer) layer->get_vector_param_or_default(&point, als_param::force_point, point, &found);
    // Without a point the impulse is a plain one, and the torque multiplier and spin switch play
    // no part.
    if (!found) {
      als_game_source().apply_impulse(biped, body, force);
      return;
    }
    point = po_transform_point(world, point);
  }
  if (spin_only)
    als_game_source().apply_spin_at_point(biped, body, point, force, torque_multiplier);
  else
    als_game_source().apply_impulse_at_point(biped, body, point, force, torque_multiplier);
}

void biped_physics_mocomp::copy_bones_from_owner() {
  conglomerate* body = as_conglomerate(owner);
  if (!saved_bones || !body || !body->bone_matrices.data) return;
  // The smaller count wins, so neither the buffer nor the owner's array is overrun if the owner's
  // count changes.
  const uint32_t count = std::min<uint32_t>(saved_bone_count, body->bone_matrices.count);
  std::memcpy(static_cast<void*>(saved_bones), body->bone_matrices.data, count * sizeof(matrix4x4));
}

void biped_physics_mocomp::pre_update(float dt) {
  (void)dt;
  copy_bones_from_owner();
  if (owner && owner->world_po) saved_transform = *owner->world_po;
}

void biped_physics_mocomp::update(float dt) {
  physics_lock_scope locked;
  capture_countdown.remaining = std::max(0.0f, capture_countdown.remaining - dt);
  // Advanced before the capture, so the span passed on includes the current frame.
  if (time_since_capture >= 0.0f) time_since_capture += dt;

  // Either an event or the timer is enough. After a capture with a capture_time of 0.25 at 30
  // frames a second, seven frames leave about 0.017 and the eighth reaches zero.
  if (capture_frame_ref.count > 0 || (capture_time >= 0.0f && capture_countdown.remaining <= 0.0f)) {
    if (biped_physics* biped = running_biped(owner))
      als_game_source().capture_pose(biped, pose_blend_weight, time_since_capture > 0.0f ? time_since_capture : dt);
    // Cleared even when no ragdoll took the pose, so an event lasts one frame, and several events
    // in a frame make one capture.
    capture_frame_ref.count = 0;
    capture_countdown.remaining = capture_time;
    time_since_capture = 0.0f;
  }

  // The frame's animated pose and root motion are dropped.
  conglomerate* body = as_conglomerate(owner);
  // This has to follow the capture, which reads the animated pose from the owner's own matrices.
  if (saved_bones && body && body->bone_matrices.data) {
    const uint32_t count = std::min<uint32_t>(saved_bone_count, body->bone_matrices.count);
    std::memcpy(static_cast<void*>(body->bone_matrices.data), saved_bones, count * sizeof(matrix4x4));
  }
  if (owner) owner->set_abs_po(saved_transform);
}

void biped_physics_mocomp::deactivate() {
  physics_lock_scope locked;
  // The counter must be detached before this object's storage is reused, or a later event would
  // write into whatever lies there.
  capture_frame_ref.remove(owner ? owner->handle : 0, event_id::CAPTURE_FRAME);
  if (biped_physics* biped = running_biped(owner)) als_game_source().release_capture(biped);
  heap_free(saved_bones);
  // With the pointer null, a later pre_update or update handles the transform alone.
  saved_bones = nullptr;
  saved_bone_count = 0;
}

}  // namespace als
