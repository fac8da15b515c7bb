#pragma once
// Two small simulations that feed the kit every frame: the music intensity
// (the hero's fight, two HUD meters and two mission values mixed per music
// mode into the "music_intensity" state "low", "mid" or "high") and the 64
// modulators, periodic signals that drive an entity's game parameter.
//
// The music state advances in the sound job; the modulators once per world
// frame on the main thread, as the sound interfaces' step calls them. The
// entity side (the sound interface behind a handle) is reached through
// sound_entity (game_sound_objects.h).

#include <cstdint>

#include "audio/game_sound_objects.h"

// What the main thread copies for the music each frame: the hero's combo
// counter, his combat target count and his health fraction. Without them
// (no hero, or one without the interfaces that tell them) the music stands
// still.
struct sound_music_inputs {
  bool have = false;
  float combo_counter = 0.0f;
  float combat_targets = 0.0f;
  float health_fraction = 1.0f;
};

struct music_state {
  float input[7];
  float mix[9];
  float target_health;
  float chase_distance;
  float mission_meter;
  float countdown_time;
  float bias;
  float gain;
  float hold;  // seconds before the state may be evaluated again
  uint32_t mode;
  uint32_t intensity_state;  // string_hash of the state last set

  // As start-up leaves it: inputs and mixes 10, mode 8, state "invalid".
  void reset();
  void frame_advance(float dt, const sound_music_inputs& in);
  // "high" above 21, "mid" above 16, else "low"; a change is sent and held
  // for 5 seconds.
  void set_intensity(float value);
};

// The process-wide record (made by game_sound_init).
music_state& sound_music();

void sound_set_chase_distance(float value);
void sound_set_countdown_time(float value);
void sound_set_music_intensity_bias(float value);
void sound_set_music_intensity_gain(float value);
void sound_set_target_health(float fraction);
// The music mode as a script reads it (unsigned, as a float).
float sound_get_music_mode();

// ---- modulators ----

struct sound_modulator {
  uint32_t waveform;  // 0 sine-like ... 7 smoothed random; others give 0
  float frequency;
  float amplitude;
  float offset;
  float phase;  // 0 to 1
  float random_current;
  float random_previous;
  uint8_t active;
  uint8_t pad_[3];
  uint32_t entity;  // handle whose sound interface takes the value
  uint32_t rtpc;    // string_hash of the parameter

  // The defaults: saw, 2 Hz, 0 to 100, inactive, no entity.
  void reset();
  // One step: the phase moves on and wraps, the waveform gives a value in
  // -1 to 1, and amplitude x value + offset goes to the parameter.
  void update(float dt);
  // The waveform's value at the current phase (wrapped: the phase passed 1
  // in this step).
  float evaluate(bool wrapped);
};

inline constexpr uint32_t sound_no_modulator = 0xFFFFFFFFu;

// The first free slot from the next-slot index on (wrapping), or
// sound_no_modulator when all 64 run or the entity has no sound interface
// to drive (gone, or without one): no slot is taken then.
uint32_t sound_alloc_modulator(uint32_t entity, uint32_t rtpc_hash, float period);
// Indexes of 64 or more name no slot and are ignored.
void sound_free_modulator(uint32_t index);
// Frequency = |1 / period|; a period of 0 (or one whose inverse is not
// finite) is refused and the frequency stays as it was.
void sound_set_modulator_period(uint32_t index, float period);
void sound_set_modulator_waveform(uint32_t index, uint32_t waveform);
// The slot, or null past the pool (tests, diagnostics).
const sound_modulator* sound_modulator_at(uint32_t index);
// Start-up and shut-down: every slot back to its defaults; at shut-down
// each active one is unlinked from its entity first.
void sound_modulators_reset(bool unlink);
