#include "audio/sounds/sound_music.h"

#include <cmath>

#include "audio/game_sound.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"

namespace {

music_state g_music;

const uint32_t name_music_intensity = compute_string_hash("music_intensity");
const uint32_t name_low = compute_string_hash("low");
const uint32_t name_mid = compute_string_hash("mid");
const uint32_t name_high = compute_string_hash("high");
const uint32_t name_invalid = compute_string_hash("invalid");

// The factor of the health-like inputs.
const float health_scale = 30.0f;

// Weights of inputs 0..6 per music mode.
const float mix_weights[9][7] = {
    {0.5f, 0.35f, 0.15f, 0, 0, 0, 0}, {0, 0, 0.1f, 0.9f, 0, 0, 0},     {0, 0, 0.3f, 0, 0.7f, 0, 0},
    {0, 0, 0.2f, 0, 0.4f, 0.4f, 0},   {0, 0, 0.1f, 0.4f, 0, 0.5f, 0},  {0.1f, 0, 0.1f, 0, 0, 0, 0.8f},
    {0.1f, 0, 0.1f, 0, 0, 0, 0.8f},   {0.1f, 0, 0.3f, 0, 0, 0, 0.6f},  {0.35f, 0.35f, 0.3f, 0, 0, 0, 0},
};

}  // namespace

music_state& sound_music() { return g_music; }

void music_state::reset() {
  for (float& v : input) v = 10.0f;
  for (float& v : mix) v = 10.0f;
  target_health = 1.0f;
  chase_distance = 120.0f;
  mission_meter = 1.0f;
  countdown_time = 120.0f;
  bias = 0.0f;
  gain = 1.0f;
  hold = 0.0f;
  mode = 8;
  intensity_state = name_invalid;
}

void music_state::frame_advance(float dt, const sound_music_inputs& in) {
  if (!in.have) return;
  // The mission meter is kept by the sound API, where the HUD meter sets it.
  mission_meter = sound_mission_meter();
  input[0] = in.combo_counter * 1.8f + 10.0f;
  input[1] = in.combat_targets * 2.0f + 10.0f;
  input[2] = 40.0f - in.health_fraction * health_scale;
  input[3] = 40.0f - chase_distance * 0.25f;
  input[4] = 40.0f - mission_meter * health_scale;
  input[5] = 40.0f - countdown_time * 0.25f;
  input[6] = 40.0f - target_health * health_scale;
  for (float& v : input) {
    v = (v - 10.0f) * gain + bias + 10.0f;
    v = v < 10.0f ? 10.0f : (v > 40.0f ? 40.0f : v);
  }
  for (uint32_t m = 0; m < 9; ++m) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < 7; ++i) sum += mix_weights[m][i] * input[i];
    mix[m] = sum;
  }
  hold -= dt;
  // A mode past the table mixes nothing it could choose from.
  if (hold <= 0.0f && mode < 9) set_intensity(mix[mode]);
}

void music_state::set_intensity(float value) {
  const uint32_t state = value > 21.0f ? name_high : (value > 16.0f ? name_mid : name_low);
  if (state == intensity_state) return;
  intensity_state = state;
  sound_set_state(name_music_intensity, state);
  hold = 5.0f;
}

// The music mode lives with the music state; the scripts' choice resets the
// mix's tuning so the next evaluation sends the state afresh.
int32_t sound_music_mode() { return static_cast<int32_t>(g_music.mode); }
void sound_set_music_mode(int32_t mode) {
  g_music.mode = static_cast<uint32_t>(mode);
  g_music.bias = 0.0f;
  g_music.gain = 1.0f;
  g_music.intensity_state = name_invalid;
}
float sound_get_music_mode() { return static_cast<float>(g_music.mode); }

void sound_set_chase_distance(float value) { g_music.chase_distance = value; }
void sound_set_countdown_time(float value) { g_music.countdown_time = value; }
void sound_set_music_intensity_bias(float value) { g_music.bias = value; }
void sound_set_music_intensity_gain(float value) { g_music.gain = value; }
void sound_set_target_health(float fraction) { g_music.target_health = fraction; }

// ---- modulators ----

namespace {

sound_modulator g_modulators[sound_modulator_count];
uint32_t g_next_modulator = 0;

// The link a sound interface keeps: the slot + 1, so 0 stays "free".
uint32_t link_of(uint32_t index) { return index + 1; }

float new_random() { return random_float(2.0f) - 1.0f; }

}  // namespace

void sound_modulator::reset() {
  waveform = 2;
  frequency = 2.0f;
  amplitude = 50.0f;
  offset = 50.0f;
  phase = 0.0f;
  random_current = 0.0f;
  random_previous = 0.0f;
  active = 0;
  pad_[0] = pad_[1] = pad_[2] = 0;
  entity = 0;
  rtpc = compute_string_hash("");
}

float sound_modulator::evaluate(bool wrapped) {
  const float p = phase;
  switch (waveform) {
    case 0:
      return p < 0.5f ? 1.0f - 16.0f * (p - 0.25f) * (p - 0.25f) : 16.0f * (p - 0.75f) * (p - 0.75f) - 1.0f;
    case 1:
      return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case 2:
      return 2.0f * p - 1.0f;
    case 3:
      return 1.0f - 2.0f * p;
    case 4:
      return p < 0.5f ? 1.0f : -1.0f;
    case 5:
      return new_random();
    case 6:
      if (wrapped) random_current = new_random();
      return random_current;
    case 7:
      if (wrapped) {
        random_previous = random_current;
        random_current = new_random();
      }
      return random_previous + (random_current - random_previous) * p;
    default:
      return 0.0f;
  }
}

void sound_modulator::update(float dt) {
  phase += frequency * dt;
  const bool wrapped = phase > 1.0f;
  // One step, however many cycles the frame spans: a huge frequency x dt
  // would keep a subtracting loop busy for ever.
  if (wrapped) {
    phase -= std::floor(phase);
    if (!(phase >= 0.0f && phase < 1.0f)) phase = 0.0f;
  }
  const float out = amplitude * evaluate(wrapped) + offset;
  sound_entity().handle_rtpc(entity, rtpc, out);
}

void sound_modulators_advance(float dt) {
  for (sound_modulator& m : g_modulators)
    if (m.active != 0) m.update(dt);
}

uint32_t sound_alloc_modulator(uint32_t entity, uint32_t rtpc_hash, float period) {
  for (uint32_t n = 0; n < sound_modulator_count; ++n) {
    const uint32_t index = (g_next_modulator + n) % sound_modulator_count;
    sound_modulator& m = g_modulators[index];
    if (m.active != 0) continue;
    // Without a sound interface to drive there is no modulator: the slot
    // stays free and its index is not handed out, since a later allocation
    // may take it and the caller's frees and settings would reach that one.
    if (!sound_entity().handle_link_modulator(entity, link_of(index), true)) return sound_no_modulator;
    m.frequency = 2.0f;
    sound_set_modulator_period(index, period);
    m.entity = entity;
    m.rtpc = rtpc_hash;
    m.waveform = 2;
    m.phase = 0.0f;
    m.active = 1;
    g_next_modulator = index + 1;
    return index;
  }
  return sound_no_modulator;
}

void sound_free_modulator(uint32_t index) {
  if (index >= sound_modulator_count) return;
  sound_modulator& m = g_modulators[index];
  m.active = 0;
  sound_entity().handle_link_modulator(m.entity, link_of(index), false);
  g_next_modulator = index;
}

void sound_set_modulator_period(uint32_t index, float period) {
  if (index >= sound_modulator_count) return;
  const float frequency = std::fabs(1.0f / period);
  // A zero period would make the phase run away; the old frequency stays.
  if (!std::isfinite(frequency)) return;
  g_modulators[index].frequency = frequency;
}

void sound_set_modulator_waveform(uint32_t index, uint32_t waveform) {
  if (index >= sound_modulator_count) return;
  g_modulators[index].waveform = waveform;
}

const sound_modulator* sound_modulator_at(uint32_t index) {
  return index < sound_modulator_count ? &g_modulators[index] : nullptr;
}

void sound_modulators_reset(bool unlink) {
  for (uint32_t i = 0; i < sound_modulator_count; ++i) {
    if (unlink && g_modulators[i].active != 0)
      sound_entity().handle_link_modulator(g_modulators[i].entity, link_of(i), false);
    g_modulators[i].reset();
  }
  g_next_modulator = 0;
}
