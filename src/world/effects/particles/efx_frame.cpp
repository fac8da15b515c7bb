/*
 * Moves the particle runtime's clock, view and collision planes through one frame. efx_frame_begin
 * prepares them and efx_frame_end updates the instances before it publishes the view. The update
 * therefore runs on the new time but with the view published a frame earlier. Each function that
 * needs the state fetches it itself and does nothing without one.
 */
#include "world/effects/particles/efx_frame.h"

#include <cstring>

#include "core/base/stub_log.h"
#include "core/locks/spin_recursive_lock.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/efx_state.h"

void efx_advance_time(float dt) {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  // Cleared before the clock moves and set again by efx_set_camera, so the pending view is not
  // valid in between.
  __atomic_exchange_n(&state->pending_view.valid, 0, __ATOMIC_SEQ_CST);
  state->time += dt;
  // Counted in u32 so the step past the largest value is defined; the
  // frame stamps of instances treat 0 as never updated, so 0 is skipped.
  int32_t frame = static_cast<int32_t>(static_cast<uint32_t>(state->frame_number) + 1u);
  state->frame_number = frame > 0 ? frame : 1;
  state->previous_time_ms = state->time_ms;
  // Taken from the running sum, so cut fractions do not pile up: three steps of 0.0004 s give 0, 0
  // and 1 ms.
  state->time_ms = static_cast<int32_t>(state->time * 1000.0);
}

int32_t efx_get_time_ms() {
  efx_state* state = efx_get_state();
  return state != nullptr ? state->time_ms : 0;
}

void efx_set_camera(const matrix4x4& camera) {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  efx_view& view = state->pending_view;
  view.camera = camera;
  view.plane_count = 0;
  std::memset(view.planes, 0, sizeof view.planes);
  // Drawing on the main thread reads the view once valid is set.
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  __atomic_exchange_n(&view.valid, 1, __ATOMIC_SEQ_CST);
}

void efx_publish_view() {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  global_spin_lock_enter();
  state->current_view = state->pending_view;
  global_spin_lock_leave();
}

void efx_set_collision_planes(const float (*planes)[4], int count) {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  if (count < 0) count = 0;
  if (count > efx_collision_plane_limit) count = efx_collision_plane_limit;
  // With a count of 0 or less nothing is read, so planes may then be null.
  if (count > 0) std::memcpy(state->collision_planes, planes, sizeof(float) * 4 * count);
  state->collision_plane_count = count;
}

int32_t efx_frame_begin(const vector3d& up, float dt, const matrix4x4* camera) {
  if (efx_get_state() == nullptr) return 0;
  const float ground[1][4] = {{up.x, up.y, up.z, 0.0f}};
  frame_trace("efx_set_collision_planes");
  efx_set_collision_planes(ground, 1);
  frame_trace("efx_get_time_ms");
  // Read before the clock moves, so the first update of an instance started at this time covers
  // the whole dt.
  const int32_t start_ms = efx_get_time_ms();
  frame_trace("efx_marks_next_frame");
  efx_marks_next_frame();
  frame_trace("efx_advance_time", dt);
  efx_advance_time(dt);
  frame_trace("efx_set_camera");
  if (camera != nullptr) {
    efx_set_camera(*camera);
  } else {
    matrix4x4 identity;
    identity.set_identity();
    efx_set_camera(identity);
  }
  return start_ms;
}

void efx_frame_end() {
  if (efx_get_state() == nullptr) return;
  frame_trace("efx_update_all");
  efx_update_all();
  frame_trace("efx_publish_view");
  efx_publish_view();
}

// Widening a float to double is exact, so this answers as a float compare would; -0 equals 0.
bool vector3d_equal(const vector3d& a, const vector3d& b) {
  return static_cast<double>(a.x) == static_cast<double>(b.x) && static_cast<double>(a.y) == static_cast<double>(b.y) &&
         static_cast<double>(a.z) == static_cast<double>(b.z);
}
