// The detector of one button pressed repeatedly; while cycling, the button
// asked for changes at each cycle interval.
#pragma once

#include <cstdint>

#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"

class button_masher_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(button_masher_pattern_detector, "button_masher_pattern_detector", controller_button_pattern_detector)

 public:
  button_masher_pattern_detector();
  ~button_masher_pattern_detector() override;
  void post_unmash() override;
  void release_members() override;

  void start(generic_interface* new_owner) override;
  void stop() override;
  bool is_button_masher() const override { return true; }
  void update(float dt) override;
  // Role 4 the action button, role 5 the quit button.
  void set_button(int32_t role, uint32_t control_id) override;
  // The action button's glyph; nothing for a button without one.
  void create_prompts() override;
  // While cycling, at each interval the action button moves to another
  // face button.
  void update_prompts(float dt) override;

  virtual bool is_cycling() const { return cycling != 0; }
  // Turning cycling on also stops quit presses being recognised.
  virtual void set_cycling(const bool* on) {
    cycling = *on;
    if (*on) quit_allowed = 0;
  }
  virtual float get_cycle_interval() const { return cycle_interval; }
  virtual void set_cycle_interval(const float* seconds) { cycle_interval = *seconds; }

  game_control action_control;
  game_control quit_control;
  uint8_t cycling;
  uint8_t pad_cycling[3];
  float cycle_interval;  // seconds
  float cycle_timer;
};
static_assert(sizeof(button_masher_pattern_detector) == 252);

// A random button other than current among the enabled groups, in the order
// face buttons 1-4, shoulders 8, 5, 9, 6, left stick 13-16, right stick
// 17-20, pad 21-24, drawn with the run time's rand(); current when no group
// is enabled or 50 draws all gave current.
uint32_t pick_random_button(uint32_t current, bool faces, bool shoulders, bool left_stick, bool right_stick,
                            bool pad);
