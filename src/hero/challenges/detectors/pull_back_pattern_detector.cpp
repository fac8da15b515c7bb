/*
 * Turns the downward pull of the right stick into challenge progress. start binds a pull control
 * and a hold control to the owner's inputs; update refreshes both and sets the progress straight
 * from the pull's level, so no pull is added up over frames. Once a frame without the hold has set
 * started, the same level decides between completion and the wish to quit.
 */
#include "hero/challenges/detectors/pull_back_pattern_detector.h"

#include "interfaces/player/face_button_system.h"
#include "hero/challenges/pad_control_ids.h"
#include "interfaces/player/player_interface.h"

pull_back_pattern_detector::pull_back_pattern_detector() : started(0), pad_{} {
  pull_control.clear();
  hold_control.clear();
}

pull_back_pattern_detector::~pull_back_pattern_detector() {
  pull_control.release_children();
  hold_control.release_children();
}

void pull_back_pattern_detector::post_unmash() {
  // The loaded controls' child words are pointers of another run.
  pull_control.reset();
  hold_control.reset();
  controller_button_pattern_detector::post_unmash();
}

void pull_back_pattern_detector::release_members() {
  pull_control.release_children();
  hold_control.release_children();
  controller_button_pattern_detector::release_members();
}

void pull_back_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  started = 0;
  bind_to_command(hold_control, command_interact);
  // stop flips this flag again; the XOR undoes itself only while start and stop come in pairs.
  hold_control.flags ^= game_control::flag_inverted;
  const player_interface* pi = player_interface_cast(owner);
  // An owner that is no player interface, or that lacks this control, leaves the pull control
  // unbound.
  const game_control* raw = pi != nullptr ? pi->get_base_control(static_cast<int32_t>(pull_control_id)) : nullptr;
  if (raw != nullptr)
    copy_binding(pull_control, *raw, raw->press_delay);
  else
    unbind_control(pull_control);
}

void pull_back_pattern_detector::stop() {
  hold_control.flags ^= game_control::flag_inverted;
  unbind_control(pull_control);
  unbind_control(hold_control);
  controller_button_pattern_detector::stop();
}

void pull_back_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  hold_control.update(dt, false, false);
  pull_control.update(dt, false, false);
  const float v = pull_level();
  const bool pulled = v > pull_threshold;
  if (!hold_control.is_down(false)) {
    set_progress(max_progress * v, pulled);
    // Set by any frame without the hold, even with the stick at rest, so wants_to_quit can be true
    // after the first update.
    started = 1;
  } else {
    // With a maximum of 2, a held pull of 0.05 gives 0.2 (the floor) and one of 0.7 gives 1.4;
    // started stays as it was.
    set_progress(max_progress * (pulled ? v : pull_threshold), pulled);
  }
}

// Once started, either this or is_complete is true; a level of exactly pull_threshold counts as
// let go.
bool pull_back_pattern_detector::wants_to_quit() const { return started != 0 && pull_level() <= pull_threshold; }

bool pull_back_pattern_detector::is_complete(float) const { return started != 0 && pull_level() > pull_threshold; }

void pull_back_pattern_detector::create_prompts() {
  // The glyph comes from the bound source, so start must have run.
  const int32_t glyph = face_button_glyph_for_control(pull_control.source);
  if (!face_buttons_exist() || glyph < 0) return;
  interfaces_ui().remove_all_game_buttons();
  const int32_t id = show_prompt(0, glyph, glyph_anim_down, pull_prompt_x, prompt_y);
  interfaces_ui().set_game_button_anim_fraction(id, 0.5f);
}

void pull_back_pattern_detector::update_prompts(float dt) {
  controller_button_pattern_detector::update_prompts(dt);
  // The glyph leans down as far as the stick is pulled.
  if (prompt_ids[0] >= 0 && face_buttons_exist())
    interfaces_ui().set_game_button_anim_time(prompt_ids[0], 0.5f + 0.5f * pull_level());
}
