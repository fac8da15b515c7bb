// The stick-rotation detectors: one stick rotated in a set direction, and
// both sticks rotated together (or as two independent rotations, each
// watched by an embedded single-stick detector).
//
#pragma once

#include <cstdint>

#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"

class swirling_stick_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS(swirling_stick_pattern_detector, "swirling_stick_pattern_detector", controller_button_pattern_detector)

 public:
  swirling_stick_pattern_detector();
  ~swirling_stick_pattern_detector() override;
  void post_unmash() override;
  void release_members() override;

  // Counter-clockwise fills the table with {right, left, up, down},
  // clockwise with {left, right, down, up}.
  static void fill_rotation(int32_t table[4], bool counter_clockwise);
  void set_rotation(bool counter_clockwise) { fill_rotation(rotation, counter_clockwise); }

  void start(generic_interface* new_owner) override;
  void stop() override;
  bool is_swirling_stick() const override { return true; }
  void update(float dt) override;
  void set_button(int32_t role, uint32_t control_id) override;
  // The stick's glyph with the clockwise or counter-clockwise animation.
  void create_prompts() override;
  // The base decay, held at -max.
  void on_miss(float dt) override;

  game_axis* axis;  // one of the base's axes while started; not owned
  game_control quit_control;
  int32_t last_sector;
  int32_t rotation[4];  // per sector up, down, left, right: the sector before it
  float step_timer;     // seconds since the last correct step; -1 while none
};
static_assert(sizeof(swirling_stick_pattern_detector) == 192);

// The rotation animation of a table: clockwise when up follows left.
int32_t rotation_prompt_anim(const int32_t table[4]);

class dual_swirling_stick_pattern_detector : public controller_button_pattern_detector {
  MASH_CLASS_GLUE(dual_swirling_stick_pattern_detector, "dual_swirling_stick_pattern_detector",
                  controller_button_pattern_detector)

 public:
  // Over loaded bytes (and for the class registry's prototype) the embedded
  // detectors are built in place too: nothing is made on the heap.
  explicit dual_swirling_stick_pattern_detector(mash_in_place_t t)
      : controller_button_pattern_detector(t), left_child(t), right_child(t) {}
  dual_swirling_stick_pattern_detector();
  ~dual_swirling_stick_pattern_detector() override { quit_control.release_children(); }
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // A table together with the matching embedded detector's.
  void set_left_rotation(bool counter_clockwise);
  void set_right_rotation(bool counter_clockwise);

  void start(generic_interface* new_owner) override;
  void stop() override;
  bool is_dual_swirling_stick() const override { return true; }
  void update(float dt) override;
  // Role 5 rebinds its own quit button; every role passes on to both
  // embedded detectors.
  void set_button(int32_t role, uint32_t control_id) override;
  // Both sticks' glyphs, each with its rotation's animation.
  void create_prompts() override;

  // The settings reach both embedded detectors too.
  void set_progress(float value, bool mark) override;
  void set_max_progress(float value) override;
  void set_progress_step(float v) override;
  void set_decay_base(float v) override;
  void set_decay_scale(float v) override;
  void set_idle_time(float v) override;
  void set_idle_limit(float v) override;
  void set_hold_time(float v) override;
  void set_hold_limit(float v) override;
  void set_quit_allowed(const bool* on) override {
    quit_allowed = *on;
    left_child.set_quit_allowed(on);
    right_child.set_quit_allowed(on);
  }

  // Not combined, the reads join the embedded detectors: the smaller
  // progress and timers, progressed when both progressed, quit when either
  // wants to.
  float get_progress() const override;
  float get_idle_time() const override;
  float get_hold_time() const override;
  bool has_progressed() const override;
  bool wants_to_quit() const override;

  // Marks its own progress, then both embedded detectors' alike, so the
  // independent rotations read as progressed together.
  bool set_progressed(bool on) override {
    progressed = on;
    left_child.set_progressed(on);
    right_child.set_progressed(on);
    return on;
  }

  game_axis* left_axis;
  game_axis* right_axis;
  game_control quit_control;
  int32_t last_left_sector;
  int32_t last_right_sector;
  int32_t left_rotation[4];
  int32_t right_rotation[4];
  uint8_t combined;  // both sticks judged together
  uint8_t pad_combined[3];
  swirling_stick_pattern_detector left_child;
  swirling_stick_pattern_detector right_child;
};
static_assert(sizeof(dual_swirling_stick_pattern_detector) == 600);
