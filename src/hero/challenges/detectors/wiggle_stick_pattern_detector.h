#pragma once
// One stick moved left and right by turns: each arrival on the side asked
// for is a step and asks for the other side next; up, down or the same
// side again count as lingering.

#include <cstdint>

#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"

class wiggle_stick_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(wiggle_stick_pattern_detector, "wiggle_stick_pattern_detector", controller_button_pattern_detector)

 public:
  wiggle_stick_pattern_detector();
  ~wiggle_stick_pattern_detector() override;
  void post_unmash() override;
  void release_members() override;

  // The right stick (axis 1) when the player plays on keyboard and mouse,
  // else the left stick; either side may come first.
  void start(generic_interface* new_owner) override;
  void stop() override;
  void update(float dt) override;
  // The stick's glyph with the clockwise animation.
  void create_prompts() override;
  virtual bool is_wiggle_stick() const { return true; }

  game_axis* axis;  // one of the base's axes while started; not owned
  game_control quit_control;
  int32_t expected_side;  // sector_left, sector_right, or sector_centre for either
  float step_timer;       // seconds since the last correct step; -1 while none
};
static_assert(sizeof(wiggle_stick_pattern_detector) == 176);
static_assert(offsetof(wiggle_stick_pattern_detector, expected_side) == 168);

// Whether the input manager's current device (its first device when none is
// current) is the keyboard and mouse, as the frame's input record says it;
// false without an input manager.
bool input_plays_on_keyboard();
