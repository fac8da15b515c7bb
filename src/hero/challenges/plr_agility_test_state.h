#pragma once
// The agility test: a chain of hero animations, each with a window near its
// end in which the shown button must be pressed a given number of times (or
// a sequence of buttons), with the world's time slowed. A completed step
// moves on to the next step's animation; a missed window or a wrong button
// plays the step's failure animation and ends the test failed. Hero state
// id 30; entered by EXIT_WITH_AGILITY_TEST while an agility request waits.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/strings/string_hash.h"

struct hero_agility_test;

// Agility button index (0-15) -> the pad control id it reads; 1 for any
// other index.
uint32_t gamepad_button_from_input_index(uint32_t index);
// Control id -> the agility widget's glyph; 8 for an id without one.
int32_t agility_glyph_for_control(uint32_t id);
inline constexpr uint32_t agility_button_count = 16;
// The control id each step starts from as "last pressed" (left stick right).
inline constexpr uint32_t agility_no_button = 16;

class plr_agility_test_state : public enhanced_state {
  MASH_CLASS(plr_agility_test_state, "plr_agility_test_state", enhanced_state)

 public:
  plr_agility_test_state();

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  // The current step's timing on the hero's animation layer 0.
  bool is_window_open() const;
  bool is_window_expired() const;
  bool is_window_active() const;
  bool is_animation_done() const;

  uint32_t step_count() const;
  uint32_t get_press_count(uint32_t step) const;
  // The control id of a press, counted through the earlier steps' presses;
  // 16 outside the arrays.
  uint32_t get_button(uint32_t step, uint32_t press) const;
  float get_window_start(uint32_t step) const;
  float get_window_end(uint32_t step) const;
  bool is_required_button_pressed() const;
  bool is_wrong_button_pressed() const;
  string_hash step_name(uint32_t step) const;
  string_hash step_failure_name(uint32_t step) const;

  hero_agility_test* request;  // the hero's request record; not owned
  uint32_t step;
  std::vector<uint32_t> press_counts;
  std::vector<uint32_t> buttons;  // control ids, one per press
  uint32_t last_button;
  uint32_t presses_done;
  std::vector<float> window_starts;
  std::vector<float> window_ends;
  uint8_t failed;
  uint8_t animation_requested;
  uint8_t step_complete;
  uint8_t window_was_open;

 private:
  void request_animation(string_hash name, bool force);
  // Length and elapsed time of layer 0's current animation.
  bool timing(float* length, float* elapsed) const;
  bool control_pressed(uint32_t id) const;
  void count_presses();
  void update_widget();
};
