/*
 * Draws the trick level display and keeps the trick detectors' starting values and event
 * listeners. set_level only arms a flash and a fade; update turns what is left of their timers
 * into scale and colour, shows the texts, and afterwards advances timers and points. The null-move
 * detector remembers the handle it attached to, and detach uses that handle with the same name
 * table to take the listeners off again.
 */
#include "interfaces/player/trick_display.h"

#include <cstdio>
#include <cstring>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "interfaces/player/player_interface.h"

namespace {

constexpr int32_t display_text_kind = 3;
// Shared by the scale flash and the colour fade, so both armed by set_level end together.
constexpr float trick_flash_seconds = 0.75f;

// The first byte lands in the low bits, so blue, green, red, alpha {196, 255, 196, 255} becomes
// 0xFFC4FFC4. Widening before the shift keeps alpha out of a signed int's sign bit.
uint32_t pack_colour(const uint8_t bgra[4]) {
  return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
}

// The result can be null, so each use of a text in the displays tests the pointer first.
IGO3DText* make_text() {
  IGO3DText* text = interfaces_ui().text_create(display_text_kind, 1.0f);
  if (text != nullptr) interfaces_ui().text_set(text, "");
  return text;
}

}  // namespace

// The index ties a name to its listener: attach and detach both hash entry i for listeners[i], so
// the order must not change while listeners are attached.
const char* const trick_counted_event_names[trick_counted_events] = {
    "TD_BIG_AIR",     "TD_LOOP",          "TD_ORBIT",
    "TD_WALL_SPRINT", "TD_WALL_JUMP",     "TD_WALL_ZIP",
    "TD_WALL_TAP",    "TD_GROUND_BOUNCE", "TD_FLARE1",
    "TD_FLARE2",      "TD_FLARE3",        "TD_FLARE4",
    "TD_ZIP",         "TD_ALTERNATING_WALL_RUN", "TD_GAIN_ALTITUDE",
    "TD_CONTINUOUS_AIR", "TD_POLE_SWINGING", "TD_BIG_GAP",
    "TD_SWINGING_WALL_RUN", "TD_DOUBLE_JUMP_FLIP", "TD_SUPER_SPEED",
    "TD_NEAR_MISS",
};

// ---- displays ----

player_message_display::player_message_display()
    : level_text(make_text()),
      points_text(make_text()),
      colour{180, 180, 180, 255},
      colour_delta{0, 0, 0, 0},
      fade_duration(0.0f),
      fade_timer(),
      base_scale{0.75f, 0.75f},
      scale_pulse{0.0f, 0.0f},
      flash_duration(0.0f),
      flash_timer(),
      position{160.0f, 160.0f},
      points_offset{0.0f, 25.0f} {}

player_message_display::~player_message_display() {
  if (level_text != nullptr) interfaces_ui().text_destroy(level_text);
  if (points_text != nullptr) interfaces_ui().text_destroy(points_text);
}

void trick_display::update(float dt) {
  const interfaces_ui_services& hud = interfaces_ui();
  // Returning here also freezes the timers and the points while the display is hidden.
  if (level <= 0) {
    if (level_text != nullptr) hud.text_hide(level_text);
    if (points_text != nullptr) hud.text_hide(points_text);
    return;
  }
  // The longest level text has ten digits and twelve more characters, 23 bytes with the
  // terminator.
  char text[32];
  if (level_text != nullptr) {
    std::snprintf(text, sizeof(text), "%d TRICK LEVEL", level);
    hud.text_set(level_text, text);
  }
  if (points_text != nullptr) {
    std::snprintf(text, sizeof(text), "%d", points);
    hud.text_set(points_text, text);
  }

  // A timer running without its duration (written from outside) counts as
  // no flash / no fade rather than dividing by zero.
  const float flash =
      flash_timer.remaining > 0.0f && flash_duration > 0.0f ? flash_timer.remaining / flash_duration : 0.0f;
  // flash runs from 1 down to 0, so base 0.9 with pulse 0.25 starts at 1.15, passes 1.025 halfway
  // and settles at 0.9.
  const float scale[2] = {base_scale[0] + scale_pulse[0] * flash, base_scale[1] + scale_pulse[1] * flash};

  // Resting bytes are blue, green, red, alpha; the delta runs red, green,
  // blue, alpha.
  uint8_t shown[4];
  // Works on a copy; the resting colour must stay as it is for the next frame's blend.
  std::memcpy(shown, colour, sizeof(shown));
  if (fade_timer.remaining > 0.0f && fade_duration > 0.0f) {
    const float t = fade_timer.remaining / fade_duration;
    // Maps each colour byte to its delta. Red 196 with delta -196 and t = 2/3 gives 196 - 130.67 +
    // 0.5 = 65.83, stored as 65.
    static constexpr int delta_of_byte[4] = {2, 1, 0, 3};
    for (int b = 0; b < 4; ++b)
      shown[b] = static_cast<uint8_t>(static_cast<int32_t>(float(colour[b]) + float(colour_delta[delta_of_byte[b]]) * t + 0.5f));
  }
  const uint32_t packed = pack_colour(shown);

  if (level_text != nullptr) {
    hud.text_set_position(level_text, position[0], position[1]);
    hud.text_set_scale(level_text, scale[0]);
    hud.text_set_colour(level_text, packed);
    hud.text_show(level_text);
  }
  if (points_text != nullptr) {
    // The offset grows with the pulse, so the gap between the texts keeps its proportion: 25 at
    // scale 1.15 puts the points 28.75 below.
    hud.text_set_position(points_text, position[0] + points_offset[0] * scale[1], position[1] + points_offset[1] * scale[1]);
    hud.text_set_scale(points_text, scale[0]);
    hud.text_set_colour(points_text, packed);
    hud.text_show(points_text);
  }

  // Runs after drawing, so the first frame after set_level shows the flash at full strength
  // whatever dt is.
  fade_timer.remaining = fade_timer.remaining - dt > 0.0f ? fade_timer.remaining - dt : 0.0f;
  flash_timer.remaining = flash_timer.remaining - dt > 0.0f ? flash_timer.remaining - dt : 0.0f;
  // Whole points per frame: at a high frame rate a small rate adds nothing.
  points += static_cast<int32_t>(float(points_rate) * float(level) * dt);
}

void trick_display::set_level(int32_t new_level) {
  if (new_level != level && (new_level >= 1 || new_level <= -1)) {
    // The sign of the new level alone decides: going from 3 to 1 flashes green just as 1 to 3
    // does.
    const bool rise = new_level >= 1;
    const float pulse_to = rise ? 1.15f : 1.0f;
    scale_pulse[0] = pulse_to - base_scale[0];
    scale_pulse[1] = pulse_to - base_scale[1];
    const int32_t red = colour[2], green = colour[1], blue = colour[0], alpha = colour[3];
    // Each delta is the flash colour minus the resting one, so adding it in full gives pure green
    // or pure red, opaque. Resting red 196 yields -196 for green and 59 for red.
    colour_delta[0] = rise ? -red : 255 - red;
    colour_delta[1] = rise ? 255 - green : -green;
    colour_delta[2] = -blue;
    colour_delta[3] = 255 - alpha;
    // Timer and duration must start equal, so that their ratio begins at 1.
    flash_duration = flash_timer.remaining = trick_flash_seconds;
    fade_duration = fade_timer.remaining = trick_flash_seconds;
  }
  level = new_level;
}

// ---- detectors ----

void trick_null_move_detector::attach(player_interface* pi) {
  owner = pi;
  if (pi == nullptr || pi->owner == nullptr) return;
  // Overwrites the earlier handle, so listeners still attached elsewhere have to be detached
  // first.
  attached_handle = pi->owner->handle;
  for (uint32_t i = 0; i < trick_counted_events; ++i)
    listeners[i].add(attached_handle, compute_string_hash(trick_counted_event_names[i]), event_count_callback, 0);
}

void trick_null_move_detector::detach() {
  for (uint32_t i = 0; i < trick_counted_events; ++i) {
    // A zero id marks a listener that is not registered; its count is cleared all the same.
    if (listeners[i].callback_id != 0)
      listeners[i].remove(attached_handle, compute_string_hash(trick_counted_event_names[i]));
    listeners[i].count = 0;
  }
  // Cleared only after the loop, which still needs the handle for each removal.
  attached_handle = 0;
}

bool trick_null_move_detector::attached() const {
  for (const event_callback_ref& l : listeners)
    if (l.callback_id != 0) return true;
  return false;
}

void trick_null_move_detector::reset() {
  last_event_time = 0.0f;
  short_idle = 0.9f;
  long_idle = 1.5f;
  was_jumping = was_wall_sprinting = 0;
  clear_counts();
}

bool trick_null_move_detector::any_counted() const {
  for (const event_callback_ref& l : listeners)
    if (l.count != 0) return true;
  return false;
}

// Registration is untouched, so attached listeners go on counting from 0.
void trick_null_move_detector::clear_counts() {
  for (event_callback_ref& l : listeners) l.count = 0;
}

void trick_detectors_reset(player_interface& pi) {
  pi.big_air_detector.min_rise = 10.0f;
  pi.big_air_detector.start_height = 0.0f;
  pi.loop_detector.last_vertical_speed = 0.0f;
  trick_orbit_detector& orbit = pi.orbit_detector;
  orbit.previous_x = orbit.previous_z = 0.0f;
  orbit.previous_angle = 0.0f;
  orbit.min_radius = 1.5f;
  orbit.total_angle = 0.0f;
  orbit.reset_pending = 0;
  // A latch left pending would be raised at the next trick update, so all five start clear.
  for (trick_latch* latch : {&pi.wall_jump_latch, &pi.wall_zip_latch, &pi.wall_tap_latch, &pi.ground_bounce_latch,
                             &pi.zip_latch})
    latch->pending = 0;
  pi.super_speed_detector.speed_threshold = 40.0f;
}
