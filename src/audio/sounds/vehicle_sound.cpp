#include "audio/sounds/vehicle_sound.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/strings/string_hash.h"

namespace {

const uint32_t ev_play = compute_string_hash("play_vehicle");
const uint32_t ev_stop = compute_string_hash("stop_vehicle");
const uint32_t ev_horn = compute_string_hash("horn");
const uint32_t ev_impact = compute_string_hash("impact");
const uint32_t ev_engine_rev = compute_string_hash("engine_rev");
const uint32_t ev_brake = compute_string_hash("brake");
const uint32_t rtpc_acceleration = compute_string_hash("acceleration");
const uint32_t rtpc_speed = compute_string_hash("speed");
const uint32_t rtpc_damage = compute_string_hash("damage");

bool has_interface(uint32_t state) { return state != sound_handle_gone && state != sound_handle_no_interface; }

// The traffic's slots start loops in the pool job, the vehicles in their
// frames.
std::atomic<uint32_t> loops_started{0};

}  // namespace

void vehicle_sound::reset() {
  std::memset(this, 0, sizeof *this);
  acceleration = sound_value{0.0f, 10.0f, 10.0f, 0.0f};
  speed = sound_value{0.0f, 1.2f, 7.0f, 0.0f};
}

void vehicle_sound::play(uint32_t vehicle_handle) {
  if (!has_interface(sound_entity().handle_state(vehicle_handle))) return;
  vehicle = vehicle_handle;
  if (sound_entity().handle_post(vehicle, ev_play)) loops_started.fetch_add(1, std::memory_order_relaxed);
  skip_count = 2;
  playing = 1;
}

void vehicle_sound::stop() {
  if (vehicle == 0) return;
  if (sound_entity().handle_state(vehicle) == sound_handle_gone) {
    vehicle = 0;
    return;
  }
  sound_entity().handle_post(vehicle, ev_stop);
  playing = 0;
}

void vehicle_sound_stop(vehicle_sound& s) { s.stop(); }

uint32_t vehicle_sound_loops_started() { return loops_started.load(std::memory_order_relaxed); }

void vehicle_sound::set_horn(uint32_t vehicle_handle, bool on) {
  horn = on ? 1 : 0;
  if (on && has_interface(sound_entity().handle_state(vehicle_handle))) sound_entity().handle_post(vehicle_handle, ev_horn);
}

void vehicle_sound::impact(uint32_t vehicle_handle, float amount) {
  if (!has_interface(sound_entity().handle_state(vehicle_handle))) return;
  sound_entity().handle_rtpc(vehicle_handle, rtpc_damage, amount);
  sound_entity().handle_post(vehicle_handle, ev_impact);
}

void vehicle_sound::update(float load, float speed_now, const vector3d& position) {
  update(load, speed_now, position, sound_get_listener_position(), sound_timer_seconds());
}

void vehicle_sound::update(float load, float speed_now, const vector3d& position, const vector3d& listener,
                           float now) {
  if (vehicle == 0) return;
  const uint32_t state = sound_entity().handle_state(vehicle);
  if (state == sound_handle_gone) {
    vehicle = 0;
    return;
  }
  if (state != sound_handle_ready) return;
  ++frame_counter;
  if (frame_counter < vehicle_sound_full_update_frames) {
    const float dx = listener.x - position.x, dy = listener.y - position.y, dz = listener.z - position.z;
    if (speed_now <= 0.0001f || dx * dx + dy * dy + dz * dz >= vehicle_sound_far_squared) return;
  }
  const vector3d previous = last_position;
  last_position = position;
  const float dt = now - last_time;
  last_time = now;
  if (skip_count != 0) {
    --skip_count;
    return;
  }
  // Two updates in the same instant (or a clock that went back) measure no
  // speed: the target stays as it was rather than turning infinite.
  if (coasting != 0) {
    speed.target = 0.0f;
  } else if (dt > 0.0f) {
    const float mx = position.x - previous.x, my = position.y - previous.y, mz = position.z - previous.z;
    speed.target = std::sqrt(mx * mx + my * my + mz * mz) / dt;
  }
  const float step = dt > 0.0f ? dt : 0.0f;
  acceleration.target = load;
  sound_value_approach(acceleration, step);
  sound_entity().handle_rtpc(vehicle, rtpc_acceleration, acceleration.current);
  sound_value_approach(speed, step);
  sound_entity().handle_rtpc(vehicle, rtpc_speed, speed.current * 4.0f);
  if (load >= vehicle_sound_strong_load)
    sound_entity().handle_post(vehicle, ev_engine_rev);
  else if (load <= -vehicle_sound_strong_load)
    sound_entity().handle_post(vehicle, ev_brake);
  frame_counter = 0;
}
