/*
 * Counts full downward stick pushes made while a timed window is open. update reads the quit
 * button first, then, in stick mode 1, judges the stick against window_open and armed, and last
 * runs the timer that toggles the window. start resets this state, the stick mode included, so the
 * mode must be set after start and before create_prompts.
 */
#include "hero/challenges/detectors/push_away_pattern_detector.h"

#include "hero/cameras/game_axis.h"
#include "interfaces/player/face_button_system.h"
#include "hero/challenges/pad_control_ids.h"

push_away_pattern_detector::push_away_pattern_detector()
    : axis(nullptr),
      reference_direction(0.0f, 0.0f, 0.0f),
      window_open(0),
      armed(1),
      stick_mode(0),
      pad_(0),
      window_timer(0.5f),
      window_duration(0.5f) {
  quit_control.clear();
}

push_away_pattern_detector::~push_away_pattern_detector() { quit_control.release_children(); }

void push_away_pattern_detector::post_unmash() {
  // The loaded control's child words are pointers of another run.
  quit_control.reset();
  axis = nullptr;
  controller_button_pattern_detector::post_unmash();
}

void push_away_pattern_detector::release_members() {
  quit_control.release_children();
  controller_button_pattern_detector::release_members();
}

void push_away_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  bind_to_command(quit_control, command_strength_quit);
  axis = axes[0];
  reference_direction = vector3d(0.0f, 0.0f, 0.0f);
  window_timer = window_duration;
  window_open = 0;
  armed = 1;
  stick_mode = 0;
}

void push_away_pattern_detector::stop() {
  axis = nullptr;
  unbind_control(quit_control);
  controller_button_pattern_detector::stop();
}

void push_away_pattern_detector::set_button(int32_t role, uint32_t control_id) {
  if (role == 5) bind_control(quit_control, control_id, quit_control.press_delay);
}

void push_away_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  quit_control.update(dt, false, false);
  const int32_t s = classify_stick(axis, quit_control);
  // Comes before the mode test, so that quitting works in stick mode 0 too.
  if (s == sector_quit) quit_pressed = 1;
  if (stick_mode != 1) return;
  const bool open = window_open != 0;
  const bool off = s != sector_centre;
  if (open && off && armed) {
    const float x = axis != nullptr ? axis->stick[0] : 0.0f;
    const float y = axis != nullptr ? axis->stick[1] : 0.0f;
    // An armed push that falls short, such as 0.9 down, is neither a step nor a miss.
    if (y >= push_down_limit && x <= push_side_limit) {
      on_step();
      window_open = 0;
      window_timer = window_duration;
      // Until a centred frame with the window closed arms it again, a push held on is a miss on
      // each frame.
      armed = 0;
    }
  } else if (!open && !off) {
    armed = 1;
  } else {
    // Centred while open, pushed again without coming back, or pushed
    // while closed.
    on_miss(dt);
  }
  // Runs on the step's own frame too: with a duration of 0.5 s and frames of 0.125 s, 0.375 s are
  // left after a step, and the window opens at the end of the third frame from there.
  window_timer -= dt;
  if (window_timer < 0.0f) window_timer = 0.0f;
  // The clamp above lets this compare with exactly zero. A duration of zero or less never toggles
  // the window.
  if (window_timer == 0.0f && window_duration > 0.0f) {
    window_timer = window_duration;
    window_open = !window_open;
  }
}

void push_away_pattern_detector::create_prompts() {
  if (stick_mode != 1 || !face_buttons_exist()) return;
  create_stick_prompt(axis, glyph_anim_down);
  const interfaces_ui_services& fb = interfaces_ui();
  fb.set_game_button_anim_fraction(prompt_ids[0], fb.get_game_button_anim_length(prompt_ids[0]) * 0.5f);
}
