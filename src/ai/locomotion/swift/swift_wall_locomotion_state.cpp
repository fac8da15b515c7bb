/*
 * Turns the angle between an actor's facing and its swift layer's desired direction into a 0 to 1
 * blend and writes that to the base animation layer. A pure function does the arithmetic, the
 * heading blend feeds it the animation parameters and actor axes, and the state calls the blend
 * after its base class has acted. The stored blend is both the last output and the starting point
 * of the next limited step. Activation registers a callback holding the state's address, so it
 * must be removed before the state goes away.
 */
#include "ai/locomotion/swift/swift_wall_locomotion_state.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/mocomp_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr int32_t base_layer = 0;
constexpr uint32_t p_min_angle = mash_name_hash("min_meta_blend_angle");
constexpr uint32_t p_max_angle = mash_name_hash("max_meta_blend_angle");
constexpr uint32_t p_follows = mash_name_hash("update_meta_blend_value");
constexpr uint32_t p_turn_rate = mash_name_hash("turn_rate");

// Animation data with (nearly) equal limits leaves no range to blend over:
// the blend sits in the middle rather than dividing by nothing.
constexpr float narrowest_range = 1e-4f;

float bounded(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

}  // namespace

float swift_wall_blend_value(float angle, float lo, float hi, float previous, bool follows, float turn_rate,
                             float dt, bool immediate) {
  const float range = hi - lo;
  const bool degenerate = std::fabs(range) < narrowest_range;
  // Clamping comes before scaling, so angles outside the range land on an end: 120 in [-90, 90]
  // becomes 90, then (90 + 90) / 180 = 1.
  const float blend = degenerate ? 0.5f : (bounded(angle, lo, hi) - lo) / range;
  if (immediate) return blend;
  if (!follows) return previous;
  // Dividing by the range turns degrees per second into blend per second: 720 over 360 degrees is
  // 2 a second, or 0.2 for a dt of 0.1.
  const float step = degenerate ? 0.0f : turn_rate / std::fabs(range) * dt;
  // The inner bound limits the travel, the outer one pulls back a previous value that was itself
  // out of range: 1.5 with a step of 0.2 gives 1.3, then 1.
  return bounded(bounded(blend, previous - step, previous + step), 0.0f, 1.0f);
}

void swift_wall_heading_blend::update(enhanced_state& state, const vector3d& facing, const vector3d& forward,
                                      const vector3d& right, float dt, bool immediate) {
  als_inode* als = ai_core_als_of(state.get_ai_core());
  const float lo = als != nullptr ? als->get_state_float_param(p_min_angle, base_layer, -180.0f, nullptr, 0) : -180.0f;
  const float hi = als != nullptr ? als->get_state_float_param(p_max_angle, base_layer, 180.0f, nullptr, 0) : 180.0f;
  // Without an animation inode this is false, so a non-immediate update keeps the blend, while an
  // immediate one still maps over -180 to 180.
  const bool follows = als != nullptr && als->get_int_param(p_follows, base_layer, 0, nullptr) != 0;
  const float rate = als != nullptr ? als->get_state_float_param(p_turn_rate, base_layer, 720.0f, nullptr, 0) : 720.0f;
  blend = swift_wall_blend_value(signed_angle_degrees(forward, right, facing), lo, hi, blend, follows, rate, dt,
                                 immediate);
  if (als != nullptr) als->set_float_param(als_var::META_LINEAR_BLEND_AMOUNT, blend, base_layer);
}

void swift_wall_heading_blend::follow(enhanced_state& state, float dt, bool immediate) {
  const swift_surface_layer_inode* layer = find_swift_surface_layer(state.get_ai_core());
  const actor* a = state.get_actor();
  // Returning here leaves both the stored blend and the animation parameter as they were.
  if (layer == nullptr || a == nullptr || a->world_po == nullptr) return;
  update(state, layer->desired_direction, po_axis(*a->world_po, 2), po_axis(*a->world_po, 0), dt, immediate);
}

void swift_wall_heading_blend::listen(enhanced_state& state, event_callback_function fn, void* data) {
  // Dropping an earlier registration first means repeated activation can't leave a callback whose
  // id has been overwritten.
  end(state);
  actor* a = state.get_actor();
  if (a == nullptr) return;
  callback_id =
      a->add_callback(event_id::ALS_STATE_CHANGE, fn, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), false);
}

void swift_wall_heading_blend::end(enhanced_state& state) {
  if (callback_id == 0) return;
  if (actor* a = state.get_actor()) a->remove_callback(callback_id, event_id::ALS_STATE_CHANGE);
  // Cleared even when the actor is gone, so the destructor's call after a deactivation returns
  // early.
  callback_id = 0;
}

// ---- the wall state ----

void swift_wall_locomotion_state::activate(state_machine* machine, const state_graph_node* node,
                                           const state_graph_node* previous, uint32_t argument) {
  swift_locomotion_state::activate(machine, node, previous, argument);
  // Runs after the base activation because it reads the layer's desired direction, which the base
  // may have just set.
  heading.begin(*this);
}

void swift_wall_locomotion_state::deactivate(const state_graph_node* next) {
  swift_locomotion_state::deactivate(next);
  heading.end(*this);
}

void swift_wall_locomotion_state::move(const vector3d& direction, float speed, const vector3d& target,
                                       const vector3d& turn_reference, float distance, float horizontal,
                                       float vertical, float dt) {
  swift_locomotion_state::move(direction, speed, target, turn_reference, distance, horizontal, vertical, dt);
  // Follows the base move so that the blend heads for this move's direction instead of the
  // preceding one.
  heading.follow(*this, dt);
}

void bind_swift_wall_locomotion_state_class() { bind_state_class<swift_wall_locomotion_state>(); }
