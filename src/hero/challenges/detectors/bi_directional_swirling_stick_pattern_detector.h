#pragma once
// One stick rotated either way: the first step after a miss picks the
// direction, and the progress carries its sign (positive forward, i.e.
// clockwise, negative in reverse).

#include <cstdint>

#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"

class bi_directional_swirling_stick_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(bi_directional_swirling_stick_pattern_detector, "bi_directional_swirling_stick_pattern_detector",
             controller_button_pattern_detector)

 public:
  static constexpr int32_t forward = 0;
  static constexpr int32_t reverse = 1;
  static constexpr int32_t undecided = 2;

  bi_directional_swirling_stick_pattern_detector();
  ~bi_directional_swirling_stick_pattern_detector() override;
  void post_unmash() override;
  void release_members() override;

  // Axis 0, forward clockwise and reverse counter-clockwise, undecided.
  void start(generic_interface* new_owner) override;
  void stop() override;
  bool is_bi_directional_swirling_stick() const override { return true; }
  void update(float dt) override;
  void set_button(int32_t role, uint32_t control_id) override;
  // The stick's glyph with the clockwise animation, whichever way it turns.
  void create_prompts() override;
  // A step away from zero in the chosen direction, held at +-max.
  void on_step() override;
  // The decay runs towards zero from either side and stops there.
  void on_miss(float dt) override;

  game_axis* axis;  // one of the base's axes while started; not owned
  game_control quit_control;
  int32_t last_sector;
  int32_t forward_rotation[4];
  int32_t reverse_rotation[4];
  int32_t direction;  // forward, reverse or undecided
  float step_timer;   // seconds since the last correct step; -1 while none
};
static_assert(sizeof(bi_directional_swirling_stick_pattern_detector) == 212);
static_assert(offsetof(bi_directional_swirling_stick_pattern_detector, quit_control) == 92);
static_assert(offsetof(bi_directional_swirling_stick_pattern_detector, direction) == 204);
