// The player interface's trick records: the detectors and latches that turn
// the hero's movement into "TD_" events, and the two on-screen displays it
// owns (the message display, and the trick level display, which adds the
// points, their rate and the level). The records sit inside the interface's
// loaded image, so their layouts are fixed; each holds a pointer back to its
// interface first, set when the interface gets its owner. What the
// detectors do each frame is the hero area's (hero/player_interface/
// trick_events.h); binding them, and building and drawing the displays, is
// here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/time/countdown_timer.h"
#include "entity/events/event_registry.h"
#include "interfaces/base/interfaces_ui.h"

class IGO3DText;
class player_interface;

// ---- the HUD's text widget ----

// What the displays need of the HUD's text widget is the text part of
// interfaces_ui (interfaces/base/interfaces_ui.h), which the UI installs.

// ---- the displays ----

// The message display; the trick display is the same object with the last
// three fields.
struct player_message_display {
  // Both texts made (kind 3, scale 1.0, empty text), grey at 0.75 scale, at
  // (160, 160) with the points 25 below; nothing fading or flashing.
  player_message_display();
  // Destroys the widgets.
  ~player_message_display();
  player_message_display(const player_message_display&) = delete;
  player_message_display& operator=(const player_message_display&) = delete;

  IGO3DText* level_text;
  IGO3DText* points_text;
  uint8_t colour[4];        // blue, green, red, alpha
  int32_t colour_delta[4];  // red, green, blue, alpha
  float fade_duration;
  countdown_timer fade_timer;
  float base_scale[2];
  float scale_pulse[2];
  float flash_duration;
  countdown_timer flash_timer;
  float position[2];
  float points_offset[2];
};
static_assert(sizeof(player_message_display) == 76);

struct trick_display : player_message_display {
  trick_display() : points(0), points_rate(0), level(0) {}

  // One frame: hidden at level 0 or less; else the texts are refreshed,
  // placed, scaled and coloured by the running flash and fade, the timers
  // run down and the points grow by rate × level × dt, truncated.
  void update(float dt);
  // A rise to a level of 1 or more flashes toward 1.15 and fades from pure
  // green, a drop to -1 or less flashes toward 1.0 and fades from pure red,
  // both for 0.75 s; 0 or the same level starts nothing. The level is kept.
  void set_level(int32_t new_level);

  int32_t points;
  int32_t points_rate;  // points per second per level
  int32_t level;        // 0 hides the display
};
static_assert(sizeof(trick_display) == 88);
static_assert(offsetof(trick_display, fade_duration) == 0x1C);
static_assert(offsetof(trick_display, base_scale) == 0x24);
static_assert(offsetof(trick_display, position) == 0x3C);
static_assert(offsetof(trick_display, points) == 0x4C);

// ---- the trick detectors and latches ----

// The events the null-move detector counts, in the order of its records:
// every trick event but "TD_NULL_MOVE" itself.
inline constexpr uint32_t trick_counted_events = 22;
extern const char* const trick_counted_event_names[trick_counted_events];

struct trick_big_air_detector {
  player_interface* owner;
  float min_rise;      // 10
  float start_height;  // the height at which the jump began
  uint8_t reserved[12];
};
static_assert(sizeof(trick_big_air_detector) == 24);

struct trick_loop_detector {
  player_interface* owner;
  float last_vertical_speed;
  uint8_t reserved[4];
};
static_assert(sizeof(trick_loop_detector) == 12);

struct trick_orbit_detector {
  player_interface* owner;
  float previous_x, previous_z;  // the last radial direction, unit or zero
  float previous_angle;          // signed, of the last frame
  float min_radius;              // 1.5
  float total_angle;
  uint8_t reset_pending;
  uint8_t reserved[15];
};
static_assert(sizeof(trick_orbit_detector) == 40);

// Set by the hero's states, raised once at the next trick update.
struct trick_latch {
  player_interface* owner;
  uint8_t pending;
  uint8_t reserved[7];
};
static_assert(sizeof(trick_latch) == 12);

struct trick_wall_sprint_detector {
  player_interface* owner;
  uint8_t reserved[16];
};
static_assert(sizeof(trick_wall_sprint_detector) == 20);

struct trick_super_speed_detector {
  player_interface* owner;
  float speed_threshold;  // 40
  uint8_t reserved[8];
};
static_assert(sizeof(trick_super_speed_detector) == 16);

struct trick_null_move_detector {
  player_interface* owner;
  float last_event_time;
  float short_idle;  // 0.9
  float long_idle;   // 1.5
  uint8_t was_jumping;
  uint8_t was_wall_sprinting;
  uint8_t reserved_12[2];
  // One listener per counted event on the owner; each adds 1 to its count.
  event_callback_ref listeners[trick_counted_events];
  // The handle the listeners were added on (0: none attached), so they are
  // taken off the entity they were put on even after the owner changed.
  uint32_t attached_handle;

  // Adds the 22 listeners on the owner's handle (none without an owner).
  void attach(player_interface* pi);
  // Removes them; nothing when none is attached.
  void detach();
  bool attached() const;
  // Times 0 / 0.9 / 1.5, both bools false, every count 0 (listeners kept).
  void reset();
  bool any_counted() const;
  void clear_counts();
};
static_assert(sizeof(trick_null_move_detector) == 200);
static_assert(offsetof(trick_null_move_detector, listeners) == 20);

// Values after the owner binding, for the detectors other than null move.
void trick_detectors_reset(player_interface& pi);
