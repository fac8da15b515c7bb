#pragma once
// Two buttons pressed one after the other: each press of the button that
// did not come last is a step; the same button twice, or both at once, is a
// miss. Its two glyphs pulse half an animation apart.

#include <cstdint>

#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"

class square_circle_alternator_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(square_circle_alternator_pattern_detector, "square_circle_alternator_pattern_detector",
             controller_button_pattern_detector)

 public:
  // What classify_buttons reads of a frame.
  static constexpr int32_t pressed_none = 0;
  static constexpr int32_t pressed_first = 1;
  static constexpr int32_t pressed_second = 2;
  static constexpr int32_t pressed_both = 3;
  static constexpr int32_t pressed_quit = 5;

  square_circle_alternator_pattern_detector();
  ~square_circle_alternator_pattern_detector() override;
  void post_unmash() override;
  void release_members() override;

  // The first and second buttons follow the owner's strength-test left and
  // right commands, the quit button its quit command.
  void start(generic_interface* new_owner) override;
  void stop() override;
  bool is_square_circle_alternator() const override { return true; }
  void update(float dt) override;
  // Roles 1 and 2 the alternating buttons, 5 the quit button.
  void set_button(int32_t role, uint32_t control_id) override;
  // Both buttons' glyphs; the second starts half an animation later.
  void create_prompts() override;
  void update_prompts(float dt) override;

  // Quit (when allowed) before the buttons; both buttons in one frame read
  // as both.
  int32_t classify_buttons() const;

  game_control first_control;
  game_control second_control;
  game_control quit_control;
  int32_t last_pressed;  // none, first or second
  // Kept in the image; nothing reads them.
  game_control unused_controls[8];
  uint8_t unused_bytes[5];
  uint8_t pad_[3];
  float second_glyph_delay;  // seconds before the second glyph's animation starts
};
static_assert(sizeof(square_circle_alternator_pattern_detector) == 940);
static_assert(offsetof(square_circle_alternator_pattern_detector, last_pressed) == 316);
static_assert(offsetof(square_circle_alternator_pattern_detector, unused_bytes) == 928);
static_assert(offsetof(square_circle_alternator_pattern_detector, second_glyph_delay) == 936);
