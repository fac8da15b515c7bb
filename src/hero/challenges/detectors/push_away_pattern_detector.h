#pragma once
// One stick pushed while a window is open: the window opens and closes by
// turns (every window_duration seconds); a full downward push while it is
// open and the detector is armed is a step and closes it, and the stick
// must come back to the centre while the window is closed to arm it again.
//
// Only the stick-only test (stick mode 1, which the strength challenge sets
// after start) detects anything; in stick mode 0 the detector reads its quit
// button alone and shows no glyph.

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"

class push_away_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(push_away_pattern_detector, "push_away_pattern_detector", controller_button_pattern_detector)

 public:
  // A push counts with the stick at least this far down and no further
  // right than push_side_limit.
  static constexpr float push_down_limit = 0.9999f;
  static constexpr float push_side_limit = 0.0001f;

  push_away_pattern_detector();
  ~push_away_pattern_detector() override;
  void post_unmash() override;
  void release_members() override;

  // Axis 0, the window closed with a whole duration to run, armed, stick
  // mode 0.
  void start(generic_interface* new_owner) override;
  void stop() override;
  bool is_push_away() const override { return true; }
  void update(float dt) override;
  void set_button(int32_t role, uint32_t control_id) override;
  // Stick mode 1: the stick's glyph with the downward animation, held at
  // its middle.
  void create_prompts() override;

  void set_stick_mode(uint8_t mode) { stick_mode = mode; }

  game_axis* axis;  // one of the base's axes while started; not owned
  game_control quit_control;
  vector3d reference_direction;
  uint8_t window_open;
  uint8_t armed;
  uint8_t stick_mode;  // 0 after start, 1 for the stick-only test
  uint8_t pad_;
  float window_timer;     // seconds until the window toggles
  float window_duration;  // seconds
};
static_assert(sizeof(push_away_pattern_detector) == 192);
static_assert(offsetof(push_away_pattern_detector, reference_direction) == 168);
static_assert(offsetof(push_away_pattern_detector, window_open) == 180);
static_assert(offsetof(push_away_pattern_detector, window_timer) == 184);
