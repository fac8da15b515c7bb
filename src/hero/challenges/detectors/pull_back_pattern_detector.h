#pragma once
// The right stick pulled down: the progress follows the pull (max × the
// pull's level), and letting the stick go after a pull is the wish to quit.
// While the hold control reads down the progress keeps at least a tenth of
// the maximum.

#include <cstdint>

#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"

class pull_back_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(pull_back_pattern_detector, "pull_back_pattern_detector", controller_button_pattern_detector)

 public:
  // A pull counts above this level; it is also the hold's floor.
  static constexpr float pull_threshold = 0.1f;
  // The owner's raw control the pull follows: right stick down.
  static constexpr uint32_t pull_control_id = 18;

  pull_back_pattern_detector();
  ~pull_back_pattern_detector() override;
  void post_unmash() override;
  void release_members() override;

  // The hold control follows the owner's interact command with its
  // inverted flag flipped; the pull control the owner's right-stick-down
  // control.
  void start(generic_interface* new_owner) override;
  void stop() override;
  bool is_pull_back() const override { return true; }
  void update(float dt) override;
  // Started and the pull let go.
  bool wants_to_quit() const override;
  // Started and pulled; the tolerance is not read.
  bool is_complete(float tolerance) const override;
  // The right stick's glyph beside the others, its animation following the
  // pull.
  void create_prompts() override;
  void update_prompts(float dt) override;

  // The pull's level, 0 to 1.
  float pull_level() const { return pull_control.value; }

  uint8_t started;  // the progress has followed a pull
  uint8_t pad_[3];
  game_control pull_control;
  game_control hold_control;
};
static_assert(sizeof(pull_back_pattern_detector) == 244);
static_assert(offsetof(pull_back_pattern_detector, pull_control) == 92);
static_assert(offsetof(pull_back_pattern_detector, hold_control) == 168);
