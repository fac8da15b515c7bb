/*
 * Turns the hero's movement into wind, super-speed and web shot sounds. Web shots and stop
 * requests are recorded under the sound lock, and the sound frame drains both before it looks at
 * the hero. After that the hero's tilt and footing switch the wind, his velocity feeds the speed
 * parameters and super-speed timers, and the web objects glide only while the wind is active. Most
 * of that state is used outside the lock, so other threads must go through the queue and the stop
 * flag.
 */
#include "audio/sounds/hero_sounds.h"

#include <cmath>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"

namespace {

const uint32_t ev_webs_shot = compute_string_hash("ch_quellan_webs_shot");
const uint32_t ev_wind_horizontal = compute_string_hash("ch_quellan_wind_loop_horizontal");
const uint32_t ev_wind_vertical = compute_string_hash("ch_quellan_wind_loop_vertical");
const uint32_t ev_wind_horizontal_stop = compute_string_hash("ch_quellan_wind_loop_horizontal_stop");
const uint32_t ev_wind_vertical_stop = compute_string_hash("ch_quellan_wind_loop_vertical_stop");
const uint32_t ev_super_start = compute_string_hash("ch_quellan_super_speed_start");
const uint32_t ev_super_stop = compute_string_hash("ch_quellan_super_speed_stop");
const uint32_t rtpc_horizontal = compute_string_hash("horizontal_speed");
const uint32_t rtpc_vertical = compute_string_hash("vertical_speed");

constexpr uint32_t object_left_web = sound_global_object_first + 5;
constexpr uint32_t object_right_web = sound_global_object_first + 6;

hero_wind_sounds g_wind;

// Shots from the world frame, started by the next sound frame.
struct queued_shot {
  uint32_t entry;
  vector3d from;
  vector3d target;
  float duration;
};
constexpr uint32_t shot_queue_capacity = 8;
queued_shot g_shots[shot_queue_capacity];
uint32_t g_shot_count = 0;
bool g_stop_requested = false;

void queue_shot(uint32_t entry, const vector3d& from, const vector3d& target) {
  const float duration = 1.0f + random_float(1.0f);
  // A full queue (many shots in one frame) drops the oldest: the newest
  // shot of a hand is the one that sounds.
  if (g_shot_count == shot_queue_capacity) {
    // Shifting keeps the rest in firing order, so a hand's later shot still starts last and cuts
    // off its earlier one.
    for (uint32_t i = 1; i < shot_queue_capacity; ++i) g_shots[i - 1] = g_shots[i];
    --g_shot_count;
  }
  g_shots[g_shot_count++] = {entry, from, target, duration};
}

}  // namespace

hero_wind_sounds& sound_hero_wind() { return g_wind; }

void hero_wind_sounds::reset() {
  const uint32_t objects[2] = {object_left_web, object_right_web};
  // Equal current and target positions make the glide return before it would divide by the zero
  // duration.
  for (int i = 0; i < 2; ++i) web[i] = hero_web_entry{objects[i], 0.0f, {0, 0, 0}, {0, 0, 0}, 0.0f};
  wind_active = 0;
  super_speed_active = 0;
  super_speed_delay = 2.0f;
  super_speed_hold = 5.0f;
  upright_frames = 0;
  last_hero = 0;
  recursive_lock_guard guard(&sound_lock());
  g_shot_count = 0;
  g_stop_requested = false;
}

void hero_web_shot_sound(const vector3d& from, int32_t hand, const vector3d& target) {
  recursive_lock_guard guard(&sound_lock());
  // Entry 1 is the right web. A shot with both hands takes two queue slots, each with its own
  // random duration.
  if (hand == 0 || hand == 2) queue_shot(1, from, target);
  if (hand == 1 || hand == 2) queue_shot(0, from, target);
}

uint32_t hero_web_shots_queued() {
  recursive_lock_guard guard(&sound_lock());
  return g_shot_count;
}

void hero_web_sound_glide(hero_web_entry& e, float dt, const vector3d& reference) {
  // The exact comparison works because landing copies the target into current, which ends the
  // glide for good.
  if (e.current.x == e.target.x && e.current.y == e.target.y && e.current.z == e.target.z) return;
  e.elapsed += dt;
  const float t = e.elapsed / e.duration;
  if (t >= 1.0f) {
    e.current = e.target;
    return;
  }
  // The path starts at this frame's reference, not where the shot was fired, so it follows a
  // moving hero: reference x 2, target x 10 and t 0.5 give 6.
  e.current = vector3d(reference.x + (e.target.x - reference.x) * t, reference.y + (e.target.y - reference.y) * t,
                       reference.z + (e.target.z - reference.z) * t);
  sound_set_position(e.object, e.current, vector3d(0.0f, 0.0f, 1.0f));
}

void hero_web_sound_shoot(hero_web_entry& e, const vector3d& from, const vector3d& target, float duration,
                          const vector3d& reference) {
  sound_stop_all(e.object);
  e.elapsed = 0.0f;
  e.duration = duration;
  e.current = from;
  e.target = target;
  // A zero time step gives t 0, which places the object at the reference before the event is
  // posted on it.
  hero_web_sound_glide(e, 0.0f, reference);
  sound_post_event(ev_webs_shot, e.object);
}

void hero_wind_sounds::start(uint32_t hero) {
  // Both speeds are zeroed before the loops begin, so they don't start on values left from an
  // earlier wind.
  sound_entity().handle_rtpc(hero, rtpc_vertical, 0.0f);
  sound_entity().handle_rtpc(hero, rtpc_horizontal, 0.0f);
  sound_entity().handle_post(hero, ev_wind_vertical);
  sound_entity().handle_post(hero, ev_wind_horizontal);
}

void hero_wind_sounds::stop(uint32_t hero) {
  const uint32_t state = sound_entity().handle_state(hero);
  if (state != sound_handle_gone && state != sound_handle_no_interface) {
    sound_entity().handle_post(hero, ev_wind_vertical_stop);
    sound_entity().handle_post(hero, ev_wind_horizontal_stop);
    sound_entity().handle_post(hero, ev_super_stop);
    super_speed_active = 0;
    super_speed_delay = 2.0f;
    super_speed_hold = 5.0f;
  }
  sound_stop_all(web[0].object);
  sound_stop_all(web[1].object);
}

void hero_wind_sounds::frame_advance(float dt, const hero_wind_inputs& in, const vector3d& reference) {
  {
    recursive_lock_guard guard(&sound_lock());
    for (uint32_t i = 0; i < g_shot_count; ++i)
      hero_web_sound_shoot(web[g_shots[i].entry], g_shots[i].from, g_shots[i].target, g_shots[i].duration, reference);
    g_shot_count = 0;
    // Handled after the queue, so a pending stop also silences shots that were started a moment
    // ago in this same frame.
    if (g_stop_requested) {
      g_stop_requested = false;
      // The inputs may no longer carry a hero by now, so the stop goes to the last one seen.
      stop(last_hero);
      wind_active = 0;
    }
  }
  if (in.hero == 0) return;
  last_hero = in.hero;
  if (in.have_player) {
    // Tilted starts the wind and upright on the ground counts toward its end; upright in the air
    // changes neither the wind nor the count.
    if (!in.upright) {
      if (wind_active == 0) {
        start(in.hero);
        wind_active = 1;
        upright_frames = 0;
      }
    } else if (in.grounded) {
      if (wind_active == 0) return;
      if (++upright_frames >= hero_upright_frames_to_stop) {
        stop(in.hero);
        wind_active = 0;
      }
    }
  }
  if (wind_active == 0) return;
  const vector3d v = in.velocity;
  const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
  const uint32_t state = sound_entity().handle_state(in.hero);
  if (state != sound_handle_gone && state != sound_handle_no_interface) {
    // Negated so that falling reads as positive: a y velocity of -20 is sent as 20.
    sound_entity().handle_rtpc(in.hero, rtpc_vertical, -v.y);
    sound_entity().handle_rtpc(in.hero, rtpc_horizontal, horizontal);
    // Two thresholds keep the rush from flickering: it begins above 55, and ends only below 45
    // once the five-second hold is used up. A speed of 50 keeps it going indefinitely.
    if (super_speed_active != 0) {
      super_speed_hold -= dt;
      if (super_speed_hold < 0.0f && horizontal < hero_super_speed_stop) {
        sound_entity().handle_post(in.hero, ev_super_stop);
        super_speed_active = 0;
        super_speed_delay = 2.0f;
      }
    } else if (horizontal > hero_super_speed_start) {
      super_speed_delay -= dt;
      if (super_speed_delay < 0.0f) {
        sound_entity().handle_post(in.hero, ev_super_start);
        super_speed_active = 1;
        super_speed_hold = 5.0f;
      }
    } else {
      // One frame at or below the start speed restores the full two seconds, so the high speed
      // must be unbroken.
      super_speed_delay = 2.0f;
    }
  }
  hero_web_sound_glide(web[0], dt, reference);
  hero_web_sound_glide(web[1], dt, reference);
}

void hero_sounds_stop() {
  // The sound job may be running the wind: the next frame stops it.
  recursive_lock_guard guard(&sound_lock());
  g_stop_requested = true;
}
