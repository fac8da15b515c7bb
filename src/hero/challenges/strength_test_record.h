#pragma once
// The working object of one running strength test: it binds the test to one
// of the process-wide button pattern detectors, configures it from the
// test's settings, advances it each frame with a small oscillation (the
// wobble) that shakes the struggle animation, judges success and failure,
// and runs the optional finisher: a window of progress in which one extra
// press of a named button wins, shown as a glyph above the hero's head.
//
// The hero's strength test state and the combat states that run a strength
// test inside a move each own one for the test's length; the owner calls
// release before freeing it.

#include <atomic>
#include <cstdint>

#include "core/math/vector3d.h"

class controller_button_pattern_detector;
class entity_base;
class player_interface;

// The detector kind a test's setting names ("two_button_alternator" ...
// "wiggle_stick"); a name not in the table gives 7, which (like every kind
// above 6) selects the button masher.
uint32_t strength_test_kind_from_name(const char* name);
// The same by the name's string_hash, as loaded settings give it.
uint32_t strength_test_kind_from_hash(uint32_t name_hash);
inline constexpr uint32_t strength_test_kind_unknown = 7;

// Set while a strength test runs anywhere in the game (read from AI jobs).
extern std::atomic<uint8_t> strength_test_in_progress;
void set_strength_test_in_progress(bool on);

struct strength_test_record {
  strength_test_record();

  // In this order: the owner (the hero's player interface), the detector
  // kind, the maximum progress, the no-press time-out, the decrease
  // modifier, the increase and decrease deltas, which stick and which way
  // the sticks turn, the precision (both sticks judged together), the two
  // buttons, and whether success and failure may end the test.
  void configure(player_interface* owner, int32_t kind, float max_progress, float no_press_timeout,
                 float decrease_modifier, float increase_delta, float decrease_delta, int32_t use_left_stick,
                 int32_t left_clockwise, int32_t right_clockwise, int32_t precision, int32_t first_button,
                 int32_t second_button, bool success_allowed, bool failure_allowed);
  void update(float dt);

  // The progress over its maximum; a progress outside [0, max] is clamped in
  // the detector first.
  float get_progress_ratio();
  // The ratio with the wobble's offset, within [0, 1].
  float get_wobbled_ratio();

  bool is_success();
  bool is_failure();
  bool has_finisher_window() const { return finisher_max != -1.0f && finisher_min != -1.0f; }
  bool is_in_finisher_window();
  // The finisher button shows a fresh press on the hero's controls.
  bool is_finisher_pressed() const;
  void set_finisher_window(float max, float min, int32_t button);

  void release();

  // The detector's own operations, for the owners.
  void create_prompts();
  bool progressed_this_frame() const;
  void set_progress(float value, bool mark);
  float get_progress() const;
  void set_quit_allowed(bool on);
  // The hold time of the detector's last step; -1 without a detector.
  float get_last_increase() const;
  // For a button masher only: cycling buttons and their interval.
  void set_masher_extras(bool cycling, float cycle_interval);

  // The finisher glyph's upkeep, each frame with a window: shown on entering
  // it, kept at the hero's head while inside, removed on leaving with its
  // animation's place kept for the next entry.
  void update_finisher_prompt();

  controller_button_pattern_detector* detector;  // process-wide; not owned
  float finisher_max;
  float finisher_min;
  int32_t finisher_button;  // control id 1-24
  uint8_t finisher_prompt_shown;
  float finisher_prompt_phase;
  int32_t finisher_prompt_id;  // -1: none
  uint8_t success_allowed;
  uint8_t failure_allowed;
  float wobble_centre;
  float wobble_half_range;  // its sign is the direction of travel
  float wobble_rate;
  float wobble_offset;
};

// Where the glyph stands for an entity: its head bone ("BIP01 HEAD", raised
// 0.5) when it is a conglomerate that has one, else its position, through
// the frame's view and projection onto the virtual screen, 15 to the left.
vector3d get_head_screen_position(entity_base* e);
