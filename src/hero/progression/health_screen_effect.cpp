/*
 * Turns the hero's hit points into the strength of a screen effect. Each update weights the
 * health, adds flash time for a loss, shapes the strength with a pulse and leaves it in the
 * intensity; apply then passes it to two of the six mixer requests. Update must run before apply
 * for the strength to be current.
 */
#include "hero/progression/health_screen_effect.h"

#include <algorithm>

#include "core/base/stub_log.h"
#include "core/math/scalar/fast_math.h"
#include "entity/model/services/game_state.h"
#include "interfaces/damage/damage_interface.h"
#include "render/postprocess/requests/post_process_mixer.h"

namespace {

struct channel_default {
  uint32_t channel;
  float value;
};
// The order matters: the strength indices below point at the last two entries.
constexpr channel_default channel_defaults[health_screen_effect::request_count] = {
    {30, 0.0f}, {31, 0.0f}, {32, 0.0f}, {33, 0.0f}, {39, 4.0f}, {36, 0.3f},
};
// The two channels the strength drives.
constexpr uint32_t strength_request_a = 4;
constexpr uint32_t strength_request_b = 5;

}  // namespace

float health_screen_pulse_rate = 5.0f;
float health_screen_pulse_floor = 0.4f;

health_screen_effect::health_screen_effect()
    : last_health_percent(100.0f), flash_time(0.0f), word(0), intensity(0.0f) {
  // The mixer is made first, so that it outlives the effect at exit.
  post_process_mixer_get();
  for (uint32_t i = 0; i < request_count; ++i) requests[i].init(channel_defaults[i].channel, channel_defaults[i].value);
}

health_screen_effect::~health_screen_effect() {
  for (uint32_t i = request_count; i-- > 0;) requests[i].release();
}

health_screen_effect& health_screen_effect::get() {
  static health_screen_effect effect;
  return effect;
}

void health_screen_effect::update(entity_base* e, float dt) {
  const damage_interface* damage = e != nullptr ? damage_interface_of(e) : nullptr;
  if (damage == nullptr) return;
  const int32_t h = damage->hit_points.current;
  const int32_t m = damage->hit_points.minimum;
  const int32_t range = damage->hit_points.maximum - m;
  // In float: a share of whole hit points is never a whole number.
  const float f = range > 0 ? static_cast<float>(h - m) / static_cast<float>(range) : 0.0f;
  // The weighting lowers middling health: half gives 37.5, and the pulse line of 33 is crossed at
  // about 45% of the real range.
  const float p = (f * f * 0.5f + f * 0.5f) * 100.0f;

  // Losses add up: a drop of 20 points adds two seconds. Healing adds none.
  if (p < last_health_percent) flash_time += (last_health_percent - p) * 0.1f;
  last_health_percent = p;
  if (flash_time > 0.0f) flash_time = std::max(flash_time - dt, 0.0f);

  intensity = (100.0f - p) / 100.0f;
  const float c = fast_cos(three_half_pi + hero_world().running_time() * health_screen_pulse_rate);
  // The factor swings between the floor and 1, so the pulse only ever weakens the base strength.
  intensity *= 1.0f - (c * 0.5f + 0.5f) * (1.0f - health_screen_pulse_floor);
  const float k = std::clamp(flash_time * 0.5f, 0.0f, 1.0f);

  // Returning here keeps the flash's fade out of the pulse.
  if (p < pulse_below_percent) {
    flash_time = pulse_flash_time;
    return;
  }
  if (flash_time <= 0.0f) intensity = 0.0f;
  intensity *= k;
}

void health_screen_effect::apply() {
  // The intensity itself is kept, so the effect returns after a pause without another update.
  const float value = game_paused() || g_game_state.cut_scene_playing ? 0.0f : intensity;
  requests[strength_request_a].set(value);
  requests[strength_request_b].set(value);
}

void health_screen_effect::reset() {
  for (screen_effect_request& r : requests) r.set(0.0f);
  word = 0;
  flash_time = 0.0f;
  intensity = 0.0f;
}
