#pragma once
// The hero's movement sounds that the sound layer drives itself: the wind
// loops while he swings or falls tilted (his vertical and horizontal speed
// as parameters), the super-speed rush at a held high horizontal speed, and
// the web shots, each on one of the two global web objects travelling from
// the hero to the web's target over one to two seconds.
//
// The hero's player interface shoots the webs from the world frame; the
// shot is queued under the sound lock and starts at the next sound frame,
// which runs the rest with what the main thread copied of the hero.

#include <cstdint>

#include "core/math/vector3d.h"

// What the sound frame knows of the hero, copied on the main thread.
struct hero_wind_inputs {
  uint32_t hero = 0;  // handle; 0: no hero
  bool have_player = false;
  bool upright = true;   // his up axis' y above 0.7
  bool grounded = false; // on the ground, or crawling
  vector3d velocity{0.0f, 0.0f, 0.0f};
};

struct hero_web_entry {
  uint32_t object;
  float elapsed;
  vector3d current;
  vector3d target;
  float duration;
};

inline constexpr uint32_t hero_upright_frames_to_stop = 10;
inline constexpr float hero_super_speed_start = 55.0f;
inline constexpr float hero_super_speed_stop = 45.0f;

struct hero_wind_sounds {
  hero_web_entry web[2];  // 0 left ("LEFT_HERO_WEB"), 1 right
  uint8_t wind_active;
  uint8_t super_speed_active;
  float super_speed_delay;
  float super_speed_hold;
  uint32_t upright_frames;
  uint32_t last_hero;  // the handle of the last frame, for the shut-down's stop

  void reset();
  // The sound frame: the queued shots start, then the wind and super speed
  // follow the hero and the web sounds glide from the reference position.
  void frame_advance(float dt, const hero_wind_inputs& in, const vector3d& reference);
  void start(uint32_t hero);
  // The loops end on the hero (when he still has a sound interface); the
  // web objects stop either way.
  void stop(uint32_t hero);
};

// The process-wide record (made by game_sound_init).
hero_wind_sounds& sound_hero_wind();

// A web shot from the hero at `from` toward the target: hand 0 the right
// web, 1 the left, 2 both (right first). Queued under the sound lock; the
// duration is drawn here, on the caller's thread, in the order of the shots.
void hero_web_shot_sound(const vector3d& from, int32_t hand, const vector3d& target);
// The shots queued and not yet started (tests).
uint32_t hero_web_shots_queued();

void hero_web_sound_shoot(hero_web_entry& entry, const vector3d& from, const vector3d& target, float duration,
                          const vector3d& reference);
void hero_web_sound_glide(hero_web_entry& entry, float dt, const vector3d& reference);

// The hero's sounds stop (the world lets its hero go), at the next sound
// frame.
void hero_sounds_stop();
