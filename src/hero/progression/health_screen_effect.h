#pragma once
// The low-health screen effect: when the hero loses health the screen
// flashes for a while in proportion to the loss, and below a third of the
// weighted health it pulses all the time, stronger the lower the health.
// The hero's frame updates it from his hit points, the frame render's filter
// set-up applies it to the post-process mixer (channels 39 and 36) before
// the chain reads its tuning. Main thread only.
//
// The game's running time sits above the hero: the app installs its answer
// in `hero_world` (running_time). Without it the time stands at 0.

#include <cstddef>
#include <cstdint>

#include "hero/interface/hero_world.h"
#include "render/postprocess/requests/screen_effect_request.h"

class entity_base;

// The pulse's rate (radians per second of running time, over 2 pi) and the
// least share of the base strength it dips to.
extern float health_screen_pulse_rate;   // 5.0
extern float health_screen_pulse_floor;  // 0.4

class health_screen_effect {
 public:
  static constexpr uint32_t request_count = 6;
  // Health below this weighted percentage pulses for as long as it lasts.
  static constexpr float pulse_below_percent = 33.0f;
  // The flash time held while pulsing: full strength for about a second
  // once the health is back above the line, then two seconds of fade.
  static constexpr float pulse_flash_time = 3.0f;

  health_screen_effect();
  ~health_screen_effect();
  health_screen_effect(const health_screen_effect&) = delete;
  health_screen_effect& operator=(const health_screen_effect&) = delete;

  // The one effect, made on first use and gone at program exit.
  static health_screen_effect& get();

  // The strength from the entity's damage interface; an entity without one
  // changes nothing.
  void update(entity_base* e, float dt);
  // Channels 39 and 36 take the strength; 0 (their requests given back)
  // while the game is paused or a cut scene plays.
  void apply();
  // Every channel back to 0 (released), the flash and the strength gone;
  // the remembered health stays.
  void reset();

  // Channels 30, 31, 32, 33, 39, 36 in this order.
  screen_effect_request requests[request_count];
  float last_health_percent;  // 100 at construction
  float flash_time;           // seconds of flash strength left
  uint32_t word;              // kept at 0
  float intensity;
};
static_assert(sizeof(health_screen_effect) == 88);
static_assert(offsetof(health_screen_effect, last_health_percent) == 72);
static_assert(offsetof(health_screen_effect, intensity) == 84);
