/*
 * Lets scripts drive three parts of the HUD, the button glyphs, the distance gauge and the timer,
 * and lists the functions in one table for the script library. A function gets the script's stack
 * and a pointer to its arguments, reads those by slot offset, finds its widget under the current
 * UI root and passes the values on. No widget pointer is kept between calls, so an interface that
 * is absent or has been rebuilt is met afresh each time. Without the widget a setter does nothing,
 * but a function with a result still pushes one, such as -1, 0 or false.
 */
#include "natives/ui_prompt_natives.h"

#include <cmath>
#include <cstdint>

#include "natives/ui_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/hud/gauges/distance_gauge.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/gauges/timer_widget.h"
#include "ui/root/ui_front_end.h"

namespace {

// The step between arguments. A number takes one slot and a vector three, so a number followed by
// a vector comes to 4 * n, with the vector starting at offset n.
constexpr uint32_t n = script_slot_bytes;

// Ties a function to the size of its arguments. The size is written by hand and has to cover the
// furthest slot the function reads: set_game_button_pos reads at 0, n and 2 * n, hence 3 * n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Script numbers are floats, while ids, kinds and modes are whole. A NaN or an infinity becomes 0,
// so it acts as id 0 and is not turned away.
int32_t truncated(float v) { return ui_native_whole(v); }

UIFrontEnd* root() { return ui_native_root(); }

// ---- the button glyphs ----

IGO3DFaceButtonSystem* glyphs() {
  // Either the root or the system may be null, and callers test this one result for both.
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->face_buttons : nullptr;
}

// The stack gets a number on both paths. -1 means that no glyph was made, and it is also the
// answer without a front end.
void show_game_button(script_stack* s, const uint8_t* at) {
  IGO3DFaceButtonSystem* g = glyphs();
  // Scripts' glyphs stay until removed.
  const int32_t id = g != nullptr ? g->ShowGameButton(truncated(script_native_num(at, 0)), -1.0f, 0.0f) : -1;
  script_stack_push_num(s, static_cast<float>(id));
}

// Takes the id that show_game_button returned, which comes back as a float and is cut to a whole
// number again.
void remove_game_button(script_stack*, const uint8_t* at) {
  if (IGO3DFaceButtonSystem* g = glyphs()) g->RemoveGameButton(truncated(script_native_num(at, 0)));
}

void remove_all_game_buttons(script_stack*, const uint8_t*) {
  if (IGO3DFaceButtonSystem* g = glyphs()) g->RemoveAllGameButtons();
}

// The flat form, with x and y in the two slots after the id. The vector form below also carries z
// and goes to a different setter.
void set_game_button_pos(script_stack*, const uint8_t* at) {
  if (IGO3DFaceButtonSystem* g = glyphs())
    g->SetGameButtonPos(truncated(script_native_num(at, 0)), script_native_num(at, n), script_native_num(at, 2 * n));
}

void set_game_button_pos_vector(script_stack*, const uint8_t* at) {
  if (IGO3DFaceButtonSystem* g = glyphs()) {
    // Starts at n because slot 0 holds the id.
    const vector3d p = script_native_vector(at, n);
    g->SetGameButtonPosZ(truncated(script_native_num(at, 0)), p.x, p.y, p.z);
  }
}

void set_game_button_scale(script_stack*, const uint8_t* at) {
  if (IGO3DFaceButtonSystem* g = glyphs())
    g->SetGameButtonScale(truncated(script_native_num(at, 0)), script_native_num(at, n));
}

void set_game_button_alpha(script_stack*, const uint8_t* at) {
  if (IGO3DFaceButtonSystem* g = glyphs())
    g->SetGameButtonAlpha(truncated(script_native_num(at, 0)), script_native_num(at, n));
}

// The id and the animation are both whole numbers. The last two arguments are fixed, so a script
// has no say in them.
void play_game_button_anim(script_stack*, const uint8_t* at) {
  if (IGO3DFaceButtonSystem* g = glyphs())
    g->PlayGameButtonAnim(truncated(script_native_num(at, 0)), truncated(script_native_num(at, n)), true, 0);
}

void game_button_anim_playing(script_stack* s, const uint8_t* at) {
  IGO3DFaceButtonSystem* g = glyphs();
  // The null test must come first: && stops there and false is pushed without touching the system.
  script_native_push_bool(s, g != nullptr && g->IsButtonAnimPlaying(truncated(script_native_num(at, 0))));
}

// ---- the distance gauge ----

IGO3DQuellyDistanceWidget* gauge() {
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->distance_gauge : nullptr;
}

// Shows the gauge with that far distance; the mode stays.
void activate_distance(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) {
    // Set before the gauge is shown, so it does not appear with the distance of an earlier use.
    g->state.max_distance = script_native_num(at, 0);
    g->SetVisible(true);
  }
}

// Leaves distances and mode alone, so the gauge comes up with whatever the last calls set.
void activate_distance_plain(script_stack*, const uint8_t*) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) g->SetVisible(true);
}

// Unlike activate_distance this also switches the mode. The near distance keeps its earlier value.
void activate_follow(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) {
    g->state.max_distance = script_native_num(at, 0);
    g->SetMode(quelly_distance_state::mode_follow);
    g->SetVisible(true);
  }
}

// The far distance comes first and the near one second; swapping the two offsets would turn the
// range round without any error.
void activate_stealth(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) {
    g->state.max_distance = script_native_num(at, 0);
    g->state.min_distance = script_native_num(at, n);
    g->SetMode(quelly_distance_state::mode_stealth);
    g->SetVisible(true);
  }
}

void deactivate_distance(script_stack*, const uint8_t*) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) g->Deactivate();
}

// Changes the stored distance alone. A hidden gauge stays hidden and uses the value when it is
// next shown.
void set_min_distance(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) g->state.min_distance = script_native_num(at, 0);
}

void set_max_distance(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) g->state.max_distance = script_native_num(at, 0);
}

void update_distance(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) g->state.offset = script_native_vector(at, 0);
}

void flip_distance_orientation(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) g->SetOrientationFlip(script_native_flag(script_native_num(at, 0)));
}

// One body for the near, middle and far tints. The setter is a template argument, so each table
// entry gets a plain function with the signature the table needs.
template <void (IGO3DQuellyDistanceWidget::*set)(const vector3d&)>
void distance_tint(script_stack*, const uint8_t* at) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) (g->*set)(script_native_vector(at, 0));
}

void reset_distance_tints(script_stack*, const uint8_t*) {
  if (IGO3DQuellyDistanceWidget* g = gauge()) g->ResetTints();
}

// ---- the pedestrian warning ----

// The script's warning holder has empty operations: no script shows the
// icon with a duration either (the plain show and hide are the game
// natives').
void ped_warning_nothing(script_stack*, const uint8_t*) {}

// ---- the timer ----

IGO3DTimerWidget* root_timer() {
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->timer : nullptr;
}

// There is one timer, the root's: any timer value but the null one drives
// it. A script keeps the value it got across a rebuild of the interface,
// whose new timer may stand elsewhere, so the value is never compared (only
// is_valid asks whether it is the root's own) and never followed.
IGO3DTimerWidget* timer_of(const uint8_t* at) {
  // In the timer methods slot 0 holds the timer value, so their own arguments start at offset n. A
  // value obtained before a rebuild is still not zero and so reaches the new timer.
  return script_native_word(at, 0) != 0 ? root_timer() : nullptr;
}

bool is_root_timer(const uint8_t* at) {
  // Compares the low 32 bits of the address, cut the same way as in get_timer_widget; the two
  // casts must stay alike. Without a timer the answer is false, even for a zero word.
  IGO3DTimerWidget* t = root_timer();
  return t != nullptr && script_native_word(at, 0) == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t));
}

void get_timer_widget(script_stack* s, const uint8_t*) {
  // Without a timer this pushes 0, which timer_of later takes as the null timer, so a script can
  // go on using the value and its calls do nothing.
  script_stack_push_word(s, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root_timer())));
}

void timer_is_valid(script_stack* s, const uint8_t* at) { script_native_push_bool(s, is_root_timer(at)); }

void timer_is_halted(script_stack* s, const uint8_t* at) {
  IGO3DTimerWidget* t = timer_of(at);
  script_native_push_bool(s, t != nullptr && t->halted);
}

void timer_set_time_left(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) {
    const float v = script_native_num(at, n);
    // A negative time becomes 0, and so does a NaN, because its comparison is false. The start
    // time follows, so both fields begin again from the same value.
    t->time = v > 0.0f ? v : 0.0f;
    t->start_time = t->time;
  }
}

void timer_inc_time_left(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) {
    // A negative step takes time away, but not below zero: 10 left and a step of -12 gives 0. The
    // start time becomes the new total and not the step.
    const float v = t->time + script_native_num(at, n);
    t->time = v > 0.0f ? v : 0.0f;
    t->start_time = t->time;
  }
}

// A null timer reads as 0, the same as one that has run out; is_valid is what tells them apart.
void timer_get_time_left(script_stack* s, const uint8_t* at) {
  IGO3DTimerWidget* t = timer_of(at);
  script_stack_push_num(s, t != nullptr ? t->time : 0.0f);
}

// Stored as given, with no lower limit, so zero and negative speeds reach the timer too.
void timer_set_modifier(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) t->speed = script_native_num(at, n);
}

void timer_get_modifier(script_stack* s, const uint8_t* at) {
  IGO3DTimerWidget* t = timer_of(at);
  script_stack_push_num(s, t != nullptr ? t->speed : 0.0f);
}

// Field and value are both fixed at compile time, so freeze, run, count up and count down share
// this body and need no argument beyond the timer.
template <uint8_t IGO3DTimerWidget::*field, uint8_t value>
void timer_set_flag(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) t->*field = value;
}

// The number is reduced to exactly 1 or 0 before it is stored in the byte.
template <uint8_t IGO3DTimerWidget::*field>
void timer_set_flag_num(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) t->*field = script_native_flag(script_native_num(at, n)) ? 1 : 0;
}

template <bool on>
void timer_show(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) t->SetVisible(on);
}

// The script picks the mode alone; the two flags in front of it are fixed here.
void timer_show_mode(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) t->SetTimerVisible(true, false, truncated(script_native_num(at, n)));
}

void timer_show_corner(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) t->SetCornerVisible(true, true);
}

void timer_set_z(script_stack*, const uint8_t* at) {
  if (IGO3DTimerWidget* t = timer_of(at)) t->SetDepth(script_native_num(at, n));
}

// The colours and the flashing are taken and change nothing.
void timer_colour_nothing(script_stack*, const uint8_t*) {}

using T = IGO3DTimerWidget;

// The first number is 0 for the free functions and 13 for the timer_widget methods, and within
// each group no second number occurs twice. The sizes count the timer's own slot, so set_time_left
// takes 2 * n for one number. Functions that do nothing still state their full size: turn_red with
// a number is 2 * n although neither slot is read.
constexpr script_core_native all[] = {
    entry<n, show_game_button>({0, 561, "slf__show_game_button__num__t"}),
    entry<n, remove_game_button>({0, 97, "slf__remove_game_button__num__t"}),
    entry<0, remove_all_game_buttons>({0, 784, "slf__remove_all_game_buttons__t"}),
    entry<3 * n, set_game_button_pos>({0, 785, "slf__set_game_button_pos__num__num__num__t"}),
    entry<4 * n, set_game_button_pos_vector>({0, 98, "slf__set_game_button_pos__num__vector3d__t"}),
    entry<2 * n, set_game_button_scale>({0, 563, "slf__set_game_button_scale__num__num__t"}),
    entry<2 * n, set_game_button_alpha>({0, 786, "slf__set_game_button_alpha__num__num__t"}),
    entry<2 * n, play_game_button_anim>({0, 333, "slf__play_game_button_anim__num__num__t"}),
    entry<n, game_button_anim_playing>({0, 562, "slf__game_button_anim_playing__num__t"}),
    entry<n, activate_distance>({0, 761, "slf__activate_distance_widget__num__t"}),
    entry<0, activate_distance_plain>({0, 74, "slf__activate_distance_widget__t"}),
    entry<n, activate_follow>({0, 538, "slf__activate_follow_meter__num__t"}),
    entry<2 * n, activate_stealth>({0, 309, "slf__activate_stealth_meter__num__num__t"}),
    entry<0, deactivate_distance>({0, 311, "slf__deactivate_distance_widget__t"}),
    entry<n, set_min_distance>({0, 310, "slf__set_distance_widget_min_distance__num__t"}),
    entry<n, set_max_distance>({0, 539, "slf__set_distance_widget_max_distance__num__t"}),
    entry<3 * n, update_distance>({0, 75, "slf__update_distance_widget__vector3d__t"}),
    entry<n, flip_distance_orientation>({0, 762, "slf__flip_distance_widget_orientation_with_hot_cold__num__t"}),
    entry<3 * n, distance_tint<&IGO3DQuellyDistanceWidget::SetNearTint>>(
        {0, 540, "slf__set_distance_bar_near_tint__vector3d__t"}),
    entry<3 * n, distance_tint<&IGO3DQuellyDistanceWidget::SetMidTint>>(
        {0, 763, "slf__set_distance_bar_mid_tint__vector3d__t"}),
    entry<3 * n, distance_tint<&IGO3DQuellyDistanceWidget::SetFarTint>>(
        {0, 76, "slf__set_distance_bar_far_tint__vector3d__t"}),
    entry<0, reset_distance_tints>({0, 312, "slf__reset_distance_bar_tints__t"}),
    entry<n, ped_warning_nothing>({0, 119, "slf__display_ped_warning_with_duration__num__t"}),
    entry<0, get_timer_widget>({0, 71, "slf__get_timer_widget__t"}),
    entry<n, timer_is_valid>({13, 0, "slf__timer_widget__is_valid__t"}),
    entry<n, timer_is_halted>({13, 1, "slf__timer_widget__is_timer_halted__t"}),
    entry<n, timer_show<true>>({13, 2, "slf__timer_widget__show_timer__t"}),
    entry<n, timer_show<false>>({13, 22, "slf__timer_widget__hide_timer__t"}),
    entry<2 * n, timer_show_mode>({13, 9, "slf__timer_widget__show_timer__num__t"}),
    entry<n, timer_show_corner>({13, 16, "slf__timer_widget__show_timer_corner__t"}),
    entry<2 * n, timer_set_time_left>({13, 8, "slf__timer_widget__set_time_left__num__t"}),
    entry<2 * n, timer_inc_time_left>({13, 3, "slf__timer_widget__inc_time_left__num__t"}),
    entry<n, timer_get_time_left>({13, 20, "slf__timer_widget__get_time_left__t"}),
    entry<2 * n, timer_set_modifier>({13, 14, "slf__timer_widget__set_time_modifier__num__t"}),
    entry<n, timer_get_modifier>({13, 7, "slf__timer_widget__get_time_modifier__t"}),
    entry<n, timer_set_flag<&T::running, 0>>({13, 15, "slf__timer_widget__freeze__t"}),
    entry<n, timer_set_flag<&T::running, 1>>({13, 21, "slf__timer_widget__run__t"}),
    entry<n, timer_set_flag<&T::counting_down, 0>>({13, 10, "slf__timer_widget__count_up__t"}),
    entry<n, timer_set_flag<&T::counting_down, 1>>({13, 17, "slf__timer_widget__count_down__t"}),
    entry<2 * n, timer_set_flag_num<&T::run_when_hidden>>({13, 19, "slf__timer_widget__run_when_hidden__num__t"}),
    entry<2 * n, timer_set_flag_num<&T::hundredths>>({13, 25, "slf__timer_widget__display_hundredths__num__t"}),
    entry<2 * n, timer_set_flag_num<&T::thousandths>>({13, 6, "slf__timer_widget__display_thousandths__num__t"}),
    entry<2 * n, timer_set_z>({13, 13, "slf__timer_widget__set_z__num__t"}),
    entry<n, timer_colour_nothing>({13, 23, "slf__timer_widget__turn_green__t"}),
    entry<n, timer_colour_nothing>({13, 11, "slf__timer_widget__turn_yellow__t"}),
    entry<n, timer_colour_nothing>({13, 24, "slf__timer_widget__turn_red__t"}),
    entry<2 * n, timer_colour_nothing>({13, 4, "slf__timer_widget__turn_green__num__t"}),
    entry<2 * n, timer_colour_nothing>({13, 18, "slf__timer_widget__turn_yellow__num__t"}),
    entry<2 * n, timer_colour_nothing>({13, 5, "slf__timer_widget__turn_red__num__t"}),
    entry<n, timer_colour_nothing>({13, 12, "slf__timer_widget__turn_flashing__t"}),
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it without copying.
std::span<const script_core_native> ui_prompt_natives() { return all; }
