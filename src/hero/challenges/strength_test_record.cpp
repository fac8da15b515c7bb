/*
 * Runs one strength test over a button pattern detector borrowed from the process-wide set.
 * Configuring picks and starts the detector; each update then moves the wobble, the detector and
 * the finisher glyph in that order, and the success and failure queries read the state this
 * leaves. Progress lives in the detector, not in the record, and asking for the ratio writes a
 * clamped value back to it. Releasing hides the prompts, stops the detector and forgets it. With
 * no detector the queries give neutral values and calls meant for the detector are dropped.
 */
#include "hero/challenges/strength_test_record.h"

#include <cmath>
#include <cstring>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "hero/challenges/detectors/button_masher_pattern_detector.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "interfaces/player/face_button_system.h"
#include "hero/challenges/pad_control_ids.h"
#include "hero/challenges/detectors/push_away_pattern_detector.h"
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/player/player_interface.h"
#include "render/city/view/world_view.h"

std::atomic<uint8_t> strength_test_in_progress{0};

void set_strength_test_in_progress(bool on) {
  // Relaxed order is enough for a lone flag, but it publishes nothing else: a thread that reads 1
  // cannot count on seeing other data written before it.
  strength_test_in_progress.store(on ? 1 : 0, std::memory_order_relaxed);
}

uint32_t strength_test_kind_from_name(const char* name) {
  if (name == nullptr) return strength_test_kind_unknown;
  return strength_test_kind_from_hash(compute_string_hash(name));
}

uint32_t strength_test_kind_from_hash(uint32_t hash) {
  // The position in this table is the detector kind, so swirling_stick at index 1 gives kind 1;
  // reordering the names would select other detectors. The hashes are computed once, on the first
  // call.
  static const uint32_t names[challenge_detector_kind_count] = {
      compute_string_hash("two_button_alternator"), compute_string_hash("swirling_stick"),
      compute_string_hash("dual_swirling_stick"),   compute_string_hash("push_away"),
      compute_string_hash("button_masher"),         compute_string_hash("pull_back"),
      compute_string_hash("wiggle_stick")};
  for (uint32_t kind = 0; kind < challenge_detector_kind_count; ++kind)
    if (names[kind] == hash) return kind;
  return strength_test_kind_unknown;
}

namespace {

// Wobble defaults: a half range of 0.075 travelled at three quarters of four
// half ranges a second.
constexpr float wobble_default_half_range = 0.075f;
// Comes to 0.225 a second. A sweep from -0.075 to 0.075 covers 0.15, so it takes about 0.67 s at
// zero progress and half that at full progress, where update doubles the speed.
constexpr float wobble_default_rate = 0.075f * 4.0f * 0.75f;

bool is_pad_button(int32_t id) { return id >= 1 && id <= 24; }

}  // namespace

// Finisher bounds of -1 mean there is no window, so success rests on the detector until one is
// set. The wobble starts at its centre and first moves upwards, since the half range is positive.
strength_test_record::strength_test_record()
    : detector(nullptr),
      finisher_max(-1.0f),
      finisher_min(-1.0f),
      finisher_button(1),
      finisher_prompt_shown(0),
      finisher_prompt_phase(0.0f),
      finisher_prompt_id(-1),
      success_allowed(1),
      failure_allowed(1),
      wobble_centre(0.0f),
      wobble_half_range(wobble_default_half_range),
      wobble_rate(wobble_default_rate),
      wobble_offset(0.0f) {}

// Takes the detector over for this owner and replaces unusable settings by fallbacks. The finisher
// window and the wobble are not touched here, so they carry over from whatever the record held
// before.
void strength_test_record::configure(player_interface* owner, int32_t kind, float max_progress,
                                     float no_press_timeout, float decrease_modifier, float increase_delta,
                                     float decrease_delta, int32_t use_left_stick, int32_t left_clockwise,
                                     int32_t right_clockwise, int32_t precision, int32_t first_button,
                                     int32_t second_button, bool allow_success, bool allow_failure) {
  // A negative kind is as unknown as one past the table.
  detector = challenge_detector(kind < 0 ? strength_test_kind_unknown : static_cast<uint32_t>(kind));
  // Leaves before the two end switches are written, so they keep their former values.
  if (detector == nullptr) return;
  // Another test may have left it running.
  if (detector->is_started()) detector->stop();
  detector->start(owner);
  // Starting at 0.1 keeps the test clear of the 0.01 failure mark; from 0, is_failure could hold
  // before the player had done anything.
  detector->set_progress(0.1f, false);
  detector->set_max_progress(max_progress);
  detector->set_idle_limit(no_press_timeout > 0.0f ? no_press_timeout : 0.3f);
  // Zero is a usable modifier, unlike in the neighbouring settings: 0 stays 0, while -0.1 becomes
  // 0.02.
  detector->set_decay_scale(decrease_modifier >= 0.0f ? decrease_modifier : 0.02f);
  detector->set_progress_step(increase_delta > 0.0f ? increase_delta : 0.02f);
  detector->set_decay_base(decrease_delta > 0.0f ? decrease_delta : 0.005f);

  if (detector->is_square_circle_alternator()) {
    // The range is checked before the cast, so a negative id never becomes a huge unsigned one.
    // Buttons 25 and 0 give controls 2 and 3.
    detector->set_button(1, is_pad_button(first_button) ? static_cast<uint32_t>(first_button) : 2u);
    detector->set_button(2, is_pad_button(second_button) ? static_cast<uint32_t>(second_button) : 3u);
  } else if (detector->is_button_masher()) {
    detector->set_button(4, is_pad_button(first_button) ? static_cast<uint32_t>(first_button) : 2u);
  } else if (detector->is_swirling_stick()) {
    auto* swirl = static_cast<swirling_stick_pattern_detector*>(detector);
    const bool left = use_left_stick > 0;
    swirl->axis = detector->get_axis(left ? 0 : 1);
    // The flag passed is the reverse of the setting: a clockwise value of 1 hands over false, 0 or
    // less hands over true.
    swirl->set_rotation((left ? left_clockwise : right_clockwise) <= 0);
  } else if (detector->is_dual_swirling_stick()) {
    auto* dual = static_cast<dual_swirling_stick_pattern_detector*>(detector);
    dual->combined = precision > 0 ? 1 : 0;
    dual->set_left_rotation(left_clockwise <= 0);
    dual->set_right_rotation(right_clockwise <= 0);
  } else if (detector->is_pull_back()) {
    // Nothing to set.
  } else if (detector->is_push_away()) {
    static_cast<push_away_pattern_detector*>(detector)->set_stick_mode(1);
  }
  // Clears the step mark after the set-up, so that nothing done above counts as a step by the
  // player.
  detector->set_progressed(false);
  success_allowed = allow_success ? 1 : 0;
  failure_allowed = allow_failure ? 1 : 0;
  if (!allow_failure) {
    const bool off = false;
    // The setter takes a pointer, hence the named local. When failure is allowed, the detector's
    // own quit setting is left alone.
    detector->set_quit_allowed(&off);
  }
}

// Not a pure read: a progress outside the range is corrected in the detector, with the mark false
// so that the correction is not taken for a step. With a maximum of 1, a progress of 1.7 is stored
// as 1 and gives 1.
float strength_test_record::get_progress_ratio() {
  if (detector == nullptr) return 0.0f;
  const float p = detector->get_progress();
  const float max = detector->get_max_progress();
  if (p < 0.0f)
    detector->set_progress(0.0f, false);
  else if (p > max)
    detector->set_progress(max, false);
  // A test with no room to progress counts as complete rather than dividing
  // by zero.
  if (!(max > 0.0f)) return 1.0f;
  // Reads the progress again because p still holds the value from before the clamp.
  return detector->get_progress() / max;
}

float strength_test_record::get_wobbled_ratio() {
  const float r = get_progress_ratio() + wobble_offset;
  return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void strength_test_record::update(float dt) {
  if (detector == nullptr) return;
  // The shaking quickens towards the win: the factor runs from 1 at no progress to 2 at full. With
  // dt 1/30 and a ratio of 0.5 the step is 0.05, which moves the offset by 0.01125 at the default
  // rate.
  const float step = dt * (get_progress_ratio() + 1.0f);
  float& h = wobble_half_range;
  // A half range this small leaves no room to travel, so the offset rests at the centre instead of
  // flipping back and forth.
  if (std::fabs(h) <= 0.0001f) {
    wobble_offset = wobble_centre;
  } else if (h > 0.0f) {
    wobble_offset += wobble_rate * step;
    if (wobble_offset > wobble_centre + h) {
      // The overshoot is dropped and the direction turned: 0.07 plus 0.01125 is held at 0.075, and
      // h, a reference to the field, becomes -0.075 for the next frame, which makes centre + h the
      // lower bound.
      wobble_offset = wobble_centre + h;
      h = -h;
    }
  } else {
    wobble_offset -= wobble_rate * step;
    if (wobble_offset < wobble_centre + h) {
      wobble_offset = wobble_centre + h;
      h = -h;
    }
  }
  // The detector advances after the wobble, which therefore used the earlier progress, and before
  // the finisher glyph, which has to judge the window on the new one.
  detector->update(dt);
  detector->update_prompts(dt);
  if (has_finisher_window()) update_finisher_prompt();
}

bool strength_test_record::is_success() {
  if (success_allowed == 0 || detector == nullptr) return false;
  // A window replaces the ordinary win: even a full detector does not succeed without the press.
  if (has_finisher_window()) return is_finisher_pressed() && is_in_finisher_window();
  return detector->is_complete(0.01f);
}

bool strength_test_record::is_failure() {
  if (failure_allowed == 0 || detector == nullptr) return false;
  // A step made this frame holds off failure even at the bottom. The 0.01 below is compared with
  // the raw progress, not the ratio, so it does not scale with the maximum.
  if (detector->has_progressed()) return false;
  return detector->get_progress() <= 0.01f;
}

bool strength_test_record::is_in_finisher_window() {
  const float r = get_progress_ratio();
  // Both ends count as inside. The plain ratio is used, so the wobble cannot push the test in or
  // out of the window.
  return finisher_min <= r && r <= finisher_max;
}

bool strength_test_record::is_finisher_pressed() const {
  // Only the pad's own buttons and directions can finish: an id outside
  // them reads no control at all.
  if (!is_pad_button(finisher_button) || detector == nullptr) return false;
  const player_interface* pi = player_interface_cast(detector->owner);
  if (pi == nullptr || pi->base_controls == nullptr) return false;
  // The id indexes the control array directly, which is why the range check has to come first.
  return pi->base_controls[finisher_button].is_pressed_enabled();
}

// The maximum comes first. A bound of exactly -1 in either place switches the window off.
void strength_test_record::set_finisher_window(float max, float min, int32_t button) {
  finisher_max = max;
  finisher_min = min;
  finisher_button = button;
}

namespace {

void place_glyph(const interfaces_ui_services& fb, int32_t id, const controller_button_pattern_detector* d) {
  const player_interface* pi = d != nullptr ? player_interface_cast(d->owner) : nullptr;
  entity_base* hero = pi != nullptr ? pi->get_owner() : nullptr;
  // Without a hero the glyph is left where it is.
  if (hero == nullptr) return;
  const vector3d p = get_head_screen_position(hero);
  fb.set_game_button_pos(id, p.x, p.y);
}

void play_glyph(const interfaces_ui_services& fb, int32_t id, int32_t button) {
  fb.play_game_button_anim(id, face_button_anim_for_control(static_cast<uint32_t>(button), true), true, 0);
}

}  // namespace

void strength_test_record::update_finisher_prompt() {
  const interfaces_ui_services& fb = interfaces_ui();
  const bool inside = is_in_finisher_window();
  if (inside && finisher_prompt_shown == 0) {
    const int32_t glyph =
        is_pad_button(finisher_button) ? face_button_glyph_for_control(static_cast<uint32_t>(finisher_button)) : -1;
    if (fb.face_buttons_exist() && glyph != -1) {
      finisher_prompt_id = fb.show_game_button(glyph, -1.0f, 0.0f);
      play_glyph(fb, finisher_prompt_id, finisher_button);
      place_glyph(fb, finisher_prompt_id, detector);
      // Done after the animation is started, to move it to the place kept from the last visit to
      // the window.
      fb.set_game_button_anim_fraction(finisher_prompt_id, finisher_prompt_phase);
    }
    // Set even when no glyph could be drawn, so the entry is handled once per visit rather than
    // tried again each frame.
    finisher_prompt_shown = 1;
  } else if (inside) {
    if (fb.face_buttons_exist() && finisher_prompt_id >= 0) {
      if (!fb.is_game_button_anim_playing(finisher_prompt_id)) play_glyph(fb, finisher_prompt_id, finisher_button);
      // Saved on every frame inside, so the place is still known if the glyph is no longer shown
      // when the window is left.
      finisher_prompt_phase = fb.get_game_button_anim_fraction(finisher_prompt_id);
      place_glyph(fb, finisher_prompt_id, detector);
    }
  } else if (finisher_prompt_shown != 0) {
    if (fb.face_buttons_exist()) {
      if (finisher_prompt_id >= 0 && fb.is_game_button_shown(finisher_prompt_id)) {
        finisher_prompt_phase = fb.get_game_button_anim_fraction(finisher_prompt_id);
        fb.remove_game_button(finisher_prompt_id);
      }
      finisher_prompt_id = -1;
    }
    finisher_prompt_shown = 0;
  }
}

void strength_test_record::release() {
  // The prompts are hidden through the detector before it is stopped and the pointer cleared. A
  // second call finds no detector and skips all three.
  if (detector != nullptr) detector->hide_prompts();
  const interfaces_ui_services& fb = interfaces_ui();
  if (fb.face_buttons_exist()) {
    if (finisher_prompt_id >= 0 && fb.is_game_button_shown(finisher_prompt_id)) fb.remove_game_button(finisher_prompt_id);
    finisher_prompt_id = -1;
  }
  if (detector != nullptr) {
    detector->stop();
    detector = nullptr;
  }
}

void strength_test_record::create_prompts() {
  if (detector != nullptr) detector->create_prompts();
}
bool strength_test_record::progressed_this_frame() const { return detector != nullptr && detector->has_progressed(); }
void strength_test_record::set_progress(float value, bool mark) {
  if (detector != nullptr) detector->set_progress(value, mark);
}
float strength_test_record::get_progress() const { return detector != nullptr ? detector->get_progress() : 0.0f; }
void strength_test_record::set_quit_allowed(bool on) {
  if (detector != nullptr) detector->set_quit_allowed(&on);
}
float strength_test_record::get_last_increase() const {
  return detector != nullptr ? detector->get_last_step_hold_time() : -1.0f;
}
void strength_test_record::set_masher_extras(bool cycling, float cycle_interval) {
  // The kind check guards the cast below, which would be invalid for another detector.
  if (detector == nullptr || !detector->is_button_masher()) return;
  auto* masher = static_cast<button_masher_pattern_detector*>(detector);
  masher->set_cycling(&cycling);
  masher->set_cycle_interval(&cycle_interval);
}

vector3d get_head_screen_position(entity_base* e) {
  if (e == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  vector3d p(0.0f, 0.0f, 0.0f);
  e->get_abs_position(p);
  if (e->is_a(conglomerate::mash_class_hash)) {
    const auto* c = static_cast<const conglomerate*>(e);
    // A missing bone gives a negative index, and the entity's own position then stands, without
    // the 0.5 lift.
    const int16_t head = c->find_member_index(compute_string_hash("BIP01 HEAD"));
    vector3d bone;
    if (head >= 0 && c->get_member_abs_position(head, bone)) {
      p = bone;
      p.y += 0.5f;
    }
  }
  vector4 v(p.x, p.y, p.z, 1.0f);
  v = vector4_transform(v, render_view_matrix());
  v = vector4_transform(v, render_projection_matrix());
  vector3d out(0.0f, 0.0f, 0.0f);
  // The perspective divide. With w at 0 there is no screen position, so the zero vector stays and
  // the result is (-15, 0, 0).
  if (v.w != 0.0f) out = vector3d(v.x / v.w, v.y / v.w, v.z / v.w);
  out.x -= 15.0f;
  return out;
}
