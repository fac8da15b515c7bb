/*
 * Turns stick positions into progress by comparing each frame's sector with the one before it. A
 * rotation table, indexed by sector, names the sector that must come just before, so a turn in the
 * set direction is a table match. The dual detector judges both sticks itself while combined is
 * set; otherwise its two embedded detectors run and its getters join their results. start sets
 * default rotations, so different ones have to be set after it.
 */
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"

#include "interfaces/player/face_button_system.h"
#include "hero/challenges/pad_control_ids.h"

// One entry is enough to tell the directions apart, because the two fillings of fill_rotation
// differ in all four places.
int32_t rotation_prompt_anim(const int32_t table[4]) {
  return table[sector_up] == sector_left ? glyph_anim_clockwise : glyph_anim_counter_clockwise;
}

swirling_stick_pattern_detector::swirling_stick_pattern_detector()
    : axis(nullptr), last_sector(0), rotation{}, step_timer(-1.0f) {
  quit_control.clear();
}

swirling_stick_pattern_detector::~swirling_stick_pattern_detector() { quit_control.release_children(); }

void swirling_stick_pattern_detector::post_unmash() {
  // The loaded control's child words are pointers of another run.
  quit_control.reset();
  axis = nullptr;
  controller_button_pattern_detector::post_unmash();
}

void swirling_stick_pattern_detector::release_members() {
  quit_control.release_children();
  controller_button_pattern_detector::release_members();
}

// The index is the sector just entered, the value the sector it must be entered from. Clockwise
// runs up, right, down, left, so table[right] holds up, and a stick seen in up and then in right
// matches.
void swirling_stick_pattern_detector::fill_rotation(int32_t table[4], bool counter_clockwise) {
  static constexpr int32_t clockwise[4] = {sector_left, sector_right, sector_down, sector_up};
  static constexpr int32_t counter[4] = {sector_right, sector_left, sector_up, sector_down};
  for (int i = 0; i < 4; ++i) table[i] = counter_clockwise ? counter[i] : clockwise[i];
}

void swirling_stick_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  bind_to_command(quit_control, command_strength_quit);
  axis = axes[0];
  // Each start returns to clockwise; a caller that wants the other direction sets it afterwards.
  set_rotation(false);
  step_timer = -1.0f;
}

void swirling_stick_pattern_detector::stop() {
  axis = nullptr;
  unbind_control(quit_control);
  controller_button_pattern_detector::stop();
}

void swirling_stick_pattern_detector::set_button(int32_t role, uint32_t control_id) {
  if (role == 5) bind_control(quit_control, control_id, quit_control.press_delay);
}

void swirling_stick_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  quit_control.update(dt, false, false);
  const int32_t s = classify_stick(axis, quit_control);
  if (s == sector_quit) quit_pressed = 1;
  if (s == last_sector) {
    tick_hold(dt);
  } else if (s <= sector_right) {
    // Values up to sector_right are the four table indices; centre and quit lie above it and must
    // not reach this lookup. Clockwise, left then up matches rotation[up] = left and steps, while
    // left then down misses, because down is entered from the right.
    if (last_sector == rotation[s]) {
      on_step();
      step_timer = 0.0f;
    } else if (last_sector != sector_centre) {
      // Coming out of the centre costs nothing.
      on_miss(dt);
      step_timer = -1.0f;
    }
  } else if (s == sector_quit) {
    // Puts the idle time past its limit, so the next idle tick decays at once.
    idle_time = idle_limit + 1.0f;
  } else {
    tick_idle(dt);
  }
  last_sector = s;
  // Runs in the step's own frame too: a step at dt 0.125 leaves 0.125, not 0. The -1 after a miss
  // keeps the count stopped.
  if (step_timer >= 0.0f) step_timer += dt;
}

void swirling_stick_pattern_detector::create_prompts() { create_stick_prompt(axis, rotation_prompt_anim(rotation)); }

// With max_progress 1, decay_scale 0.2, decay_base 0.1 and dt 0.5, a progress of 0.5 loses (0.1 +
// 0.1) * 0.5 = 0.1. max_progress is a divisor and must not be zero. The dual detector does not
// inherit this override, so its combined misses use the base's on_miss.
void swirling_stick_pattern_detector::on_miss(float dt) {
  progress -= (progress / max_progress * decay_scale + decay_base) * dt;
  if (progress < -max_progress) progress = -max_progress;
  progressed = 0;
}

dual_swirling_stick_pattern_detector::dual_swirling_stick_pattern_detector()
    : left_axis(nullptr),
      right_axis(nullptr),
      last_left_sector(0),
      last_right_sector(0),
      left_rotation{},
      right_rotation{},
      combined(0),
      pad_combined{} {
  quit_control.clear();
}

void dual_swirling_stick_pattern_detector::post_unmash() {
  quit_control.reset();
  left_axis = right_axis = nullptr;
  // The embedded detectors are members, not bases, so the base call below does not stand in for
  // their own post_unmash.
  left_child.post_unmash();
  right_child.post_unmash();
  controller_button_pattern_detector::post_unmash();
}

void dual_swirling_stick_pattern_detector::release_members() {
  quit_control.release_children();
  left_child.release_members();
  right_child.release_members();
  controller_button_pattern_detector::release_members();
}

void dual_swirling_stick_pattern_detector::unmash(mash_info& info, void* owner, uint32_t section) {
  controller_button_pattern_detector::unmash(info, owner, section);
  left_child.unmash(info, owner, section);
  right_child.unmash(info, owner, section);
}

// The dual's table serves combined judging and the child's independent judging; setting both keeps
// the direction the same when combined changes.
void dual_swirling_stick_pattern_detector::set_left_rotation(bool counter_clockwise) {
  swirling_stick_pattern_detector::fill_rotation(left_rotation, counter_clockwise);
  left_child.set_rotation(counter_clockwise);
}

void dual_swirling_stick_pattern_detector::set_right_rotation(bool counter_clockwise) {
  swirling_stick_pattern_detector::fill_rotation(right_rotation, counter_clockwise);
  right_child.set_rotation(counter_clockwise);
}

void dual_swirling_stick_pattern_detector::start(generic_interface* new_owner) {
  controller_button_pattern_detector::start(new_owner);
  left_child.start(new_owner);
  right_child.start(new_owner);
  bind_to_command(quit_control, command_strength_quit);
  left_axis = axes[0];
  right_axis = axes[1];
  left_child.axis = left_child.axes[0];
  // The child's start chose axes[0]; without this line both children would follow the first stick.
  right_child.axis = right_child.axes[1];
  // Has to follow the children's start, which sets each of them to clockwise.
  set_left_rotation(true);
  set_right_rotation(false);
  last_left_sector = last_right_sector = sector_centre;
  combined = 1;
}

void dual_swirling_stick_pattern_detector::stop() {
  left_axis = right_axis = nullptr;
  unbind_control(quit_control);
  left_child.stop();
  right_child.stop();
  controller_button_pattern_detector::stop();
}

void dual_swirling_stick_pattern_detector::set_button(int32_t role, uint32_t control_id) {
  if (role == 5) bind_control(quit_control, control_id, quit_control.press_delay);
  left_child.set_button(role, control_id);
  right_child.set_button(role, control_id);
}

void dual_swirling_stick_pattern_detector::create_prompts() {
  if (!face_buttons_exist()) return;
  interfaces_ui().remove_all_game_buttons();
  show_prompt(0, glyph_left_stick, rotation_prompt_anim(left_rotation), prompt_x, prompt_y);
  show_prompt(1, glyph_right_stick, rotation_prompt_anim(right_rotation), prompt_x, prompt_y);
}

namespace {

// The sector the other stick shows when it mirrors this one.
int32_t mirrored(int32_t s) {
  if (s == sector_left) return sector_right;
  if (s == sector_right) return sector_left;
  return s;
}

}  // namespace

void dual_swirling_stick_pattern_detector::update(float dt) {
  controller_button_pattern_detector::update(dt);
  if (!combined) {
    left_child.update(dt);
    right_child.update(dt);
    return;
  }
  quit_control.update(dt, false, false);
  const int32_t a = classify_stick(left_axis, quit_control);
  const int32_t b = classify_stick(right_axis, quit_control);
  const int32_t last_a = last_left_sector;
  const int32_t last_b = last_right_sector;
  // Stored before judging, because many branches below return early.
  last_left_sector = a;
  last_right_sector = b;
  if (a == sector_quit || b == sector_quit) {
    quit_pressed = 1;
    idle_time = idle_limit + 1.0f;
    return;
  }
  // From a shared centre, staying there idles and one stick leaving alone misses. Both leaving
  // together falls through to the tables, where the centre is neither an advance nor a stay, so
  // that frame misses too, unlike the single detector's free exit.
  if (last_a == sector_centre && last_b == sector_centre) {
    if (a == sector_centre && b == sector_centre) {
      tick_idle(dt);
      return;
    }
    if (a == sector_centre || b == sector_centre) {
      on_miss(dt);
      return;
    }
  } else if (a == sector_centre || b == sector_centre) {
    on_miss(dt);
    return;
  }
  // Both sticks are in a sector here; a last sector may still be the
  // centre or a quit, which no table entry names.
  const bool left_advanced = last_a == left_rotation[a];
  const bool right_advanced = last_b == right_rotation[b];
  const bool left_stayed = a == last_a;
  const bool right_stayed = b == last_b;
  const int32_t left_up = left_rotation[sector_up];
  const int32_t right_up = right_rotation[sector_up];
  const bool sided = [](int32_t v) { return v == sector_left || v == sector_right; }(left_up) &&
                     (right_up == sector_left || right_up == sector_right);
  // Tables written by fill_rotation hold left or right at up and pass; the constructor's zeros
  // name up there, and nothing is judged.
  if (!sided) return;
  // With equal directions one stick may lag: clockwise from left/left, up/left is a hold, and
  // up/up after it is a step, since one advancing stick is enough once both show the same sector.
  if (left_up == right_up) {
    if ((left_advanced || right_advanced) && a == b)
      on_step();
    else if ((left_stayed && (right_stayed || right_advanced)) || (right_stayed && (left_stayed || left_advanced)))
      tick_hold(dt);
    else
      on_miss(dt);
    return;
  }
  // With opposite directions the advancing stick leads, and the other need only show its mirror,
  // wherever it came from. With the left stick counter-clockwise, up/right then down/down steps:
  // only the right stick advanced, but down mirrors down.
  if (left_advanced) {
    if (b == mirrored(a))
      on_step();
    else if (right_stayed)
      tick_hold(dt);
    else
      on_miss(dt);
  } else if (right_advanced) {
    if (a == mirrored(b))
      on_step();
    else if (left_stayed)
      tick_hold(dt);
    else
      on_miss(dt);
  } else if (left_stayed && right_stayed) {
    tick_hold(dt);
  } else {
    on_miss(dt);
  }
}

void dual_swirling_stick_pattern_detector::set_progress(float value, bool mark) {
  controller_button_pattern_detector::set_progress(value, mark);
  left_child.set_progress(value, mark);
  right_child.set_progress(value, mark);
}

void dual_swirling_stick_pattern_detector::set_max_progress(float value) {
  controller_button_pattern_detector::set_max_progress(value);
  left_child.set_max_progress(value);
  right_child.set_max_progress(value);
}

// The base call is qualified because the plain name would dispatch to this same override and
// recurse.
#define FORWARD_SETTING(name)                                     \
  void dual_swirling_stick_pattern_detector::name(float v) {      \
    controller_button_pattern_detector::name(v);                  \
    left_child.name(v);                                           \
    right_child.name(v);                                          \
  }
FORWARD_SETTING(set_progress_step)
FORWARD_SETTING(set_decay_base)
FORWARD_SETTING(set_decay_scale)
FORWARD_SETTING(set_idle_time)
FORWARD_SETTING(set_idle_limit)
FORWARD_SETTING(set_hold_time)
FORWARD_SETTING(set_hold_limit)
#undef FORWARD_SETTING

float dual_swirling_stick_pattern_detector::get_progress() const {
  if (combined) return progress;
  const float l = left_child.get_progress(), r = right_child.get_progress();
  return l < r ? l : r;
}

// The smaller time wins: 0.1 s on the left and 2 s on the right read as 0.1, so one moving stick
// keeps the pair from reading as idle.
float dual_swirling_stick_pattern_detector::get_idle_time() const {
  if (combined) return idle_time;
  const float l = left_child.get_idle_time(), r = right_child.get_idle_time();
  return l < r ? l : r;
}

float dual_swirling_stick_pattern_detector::get_hold_time() const {
  if (combined) return hold_time;
  const float l = left_child.get_hold_time(), r = right_child.get_hold_time();
  return l < r ? l : r;
}

bool dual_swirling_stick_pattern_detector::has_progressed() const {
  if (combined) return progressed != 0;
  return left_child.has_progressed() && right_child.has_progressed();
}

bool dual_swirling_stick_pattern_detector::wants_to_quit() const {
  if (combined) return quit_allowed != 0 && quit_pressed != 0;
  return quit_allowed != 0 && (left_child.wants_to_quit() || right_child.wants_to_quit());
}
