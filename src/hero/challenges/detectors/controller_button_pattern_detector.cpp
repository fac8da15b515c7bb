/*
 * Holds what the button and stick pattern detectors share: loading from an image, axes, control
 * bindings, prompts, and the rules by which progress rises and decays. start takes an owner, a
 * kind's update refreshes the axes here and then reports a step, a miss or time passing, and stop
 * gives the owner up. A loaded detector goes through unmash and then post_unmash, which trades the
 * axes in the image for new ones. heap_made tells the axes a detector must delete from those that
 * belong to an image.
 */
#include "hero/challenges/detectors/controller_button_pattern_detector.h"

#include <cstring>

#include "core/debug/debug.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/detectors/bi_directional_swirling_stick_pattern_detector.h"
#include "hero/challenges/detectors/button_masher_pattern_detector.h"
#include "interfaces/player/face_button_system.h"
#include "hero/challenges/pad_control_ids.h"
#include "hero/challenges/detectors/pull_back_pattern_detector.h"
#include "hero/challenges/detectors/push_away_pattern_detector.h"
#include "hero/challenges/detectors/square_circle_alternator_pattern_detector.h"
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"
#include "hero/challenges/detectors/wiggle_stick_pattern_detector.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

constexpr uint32_t game_axis_hash = mash_name_hash("game_axis");
constexpr uint32_t axis_image_bytes = sizeof(game_axis);
// Each axis's control pair: vertical, horizontal (left stick, right stick,
// directional pad; the fourth axis is left unbound).
constexpr uint32_t axis_sources[3][2] = {{25, 26}, {27, 28}, {29, 30}};

// One inline axis behind its marker, checked before anything is written
// into the image: a known axis class, at least an axis's size, ending
// inside the section. Otherwise the walk is failed and the caller refuses
// the whole detector.
game_axis* read_inline_axis(mash_info& info, void* owner, uint32_t section) {
  // An absent axis gives null with no fault, so a caller must ask info.ok(), not the pointer,
  // whether the read failed.
  if (!info.read_presence()) return nullptr;
  info.skip_padding(section);
  if (!info.ok()) return nullptr;
  if (info.room(section) < 4) {
    debug_printf("button pattern detector: an axis marker with no axis behind it\n");
    info.fail(mash_fault_overrun);
    return nullptr;
  }
  uint32_t hash;
  std::memcpy(&hash, info.here(section), 4);
  const mash_class_entry* entry = mash_class_registry::find(hash);
  if (entry == nullptr || entry->vtable == nullptr) {
    debug_printf("button pattern detector: its axis is of an unknown class (hash %08x)\n", hash);
    info.fail(mash_fault_unknown_class);
    return nullptr;
  }
  if (entry->size < axis_image_bytes) {
    debug_printf("button pattern detector: its axis class is %u bytes, smaller than an axis\n", entry->size);
    info.fail(mash_fault_wrong_class);
    return nullptr;
  }
  if (entry->size > info.room(section)) {
    debug_printf("button pattern detector: its axis runs past the end of the section\n");
    info.fail(mash_fault_class_too_large);
    return nullptr;
  }
  // mash_read_object checks that the class derives from the axis.
  mash_virtual_base* object = mash_read_object(info, game_axis_hash, owner, section);
  if (object == nullptr || !info.ok()) return nullptr;
  // The axis classes derive from mash_virtual_base alone, so the object's
  // address is the axis's.
  return reinterpret_cast<game_axis*>(object);
}

}  // namespace

controller_button_pattern_detector::controller_button_pattern_detector() : axes{} { init_defaults(false); }

controller_button_pattern_detector::~controller_button_pattern_detector() { delete_axes(); }

void controller_button_pattern_detector::delete_axes() {
  for (auto*& axis : axes) {
    // A loaded axis lies in pack memory with the image.
    if (axis != nullptr && axis->heap_made) delete axis;
    // Lets a second call, as from the destructor after release_members, find nothing to delete.
    axis = nullptr;
  }
}

// Overwrites the slots without freeing them, so they must hold nothing to delete on entry: the
// constructor starts them null, and post_unmash clears the loaded ones.
void controller_button_pattern_detector::make_axes() {
  for (int i = 0; i < 4; ++i) {
    auto* axis = new game_axis();
    axis->heap_made = 1;
    axis->set_device(game_control::any_device);
    axis->set_dead_zone(0.3f);
    if (i < 3) axis->bind_controls(axis_sources[i][0], axis_sources[i][1]);
    axis->enabled = 1;
    axes[i] = axis;
  }
}

// With keep_settings the values read from an image stand, progress and clocks included; the marks,
// the last step's hold time and the axes are set anew either way.
void controller_button_pattern_detector::init_defaults(bool keep_settings) {
  if (!keep_settings) {
    progress_step = 0.05f;
    decay_base = 0.008f;
    decay_scale = 0.02f;
    pad_ = 0;
    progress = 0.0f;
    max_progress = 1.0f;
    owner = nullptr;
    idle_time = 0.0f;
    idle_limit = 0.4f;
    hold_time = 0.0f;
    hold_limit = 0.4f;
    prompt_ids[0] = prompt_ids[1] = -1;
    prompt_anim_speed = 6.0f;
    prompt_anims[0] = prompt_anims[1] = -1;
  }
  clear_marks();
  last_step_hold_time = -1.0f;
  make_axes();
}

void controller_button_pattern_detector::post_unmash() {
  // The owner word is a pointer of the run that wrote the image.
  owner = nullptr;
  // Runs while the loaded axes can still be reached, before their pointers are dropped.
  for (auto* axis : axes)
    if (axis != nullptr) reinterpret_cast<mash_virtual_base*>(axis)->post_unmash();
  // Fresh axes replace the loaded ones, which stay with the image.
  for (auto*& axis : axes) axis = nullptr;
  init_defaults(true);
}

void controller_button_pattern_detector::release_members() { delete_axes(); }

void controller_button_pattern_detector::unmash(mash_info& info, void* /*owner*/, uint32_t section) {
  for (auto*& axis : axes) axis = read_inline_axis(info, this, section);
  // One failed axis refuses them all: those already read are forgotten too, so no pointer into the
  // refused image is left for later calls.
  if (!info.ok()) {
    debug_printf("button pattern detector: its image cannot be read (fault %u); not loaded\n", info.fault);
    for (auto*& axis : axes) axis = nullptr;
  }
}

// stop is virtual, so the kind's own bindings are undone as well; a kind must therefore call this
// before it binds anything. A null owner counts as not started, and the next start then makes no
// stop.
void controller_button_pattern_detector::start(generic_interface* new_owner) {
  // A started detector keeps bindings on shared controls: a second start
  // without a stop would leave them reacting for the old user.
  if (owner != nullptr) stop();
  owner = new_owner;
  clear_marks();
}

void controller_button_pattern_detector::stop() {
  hide_prompts();
  owner = nullptr;
  clear_marks();
}

// The mark compares with the old progress, so it must be set before the store; an equal or lower
// value clears it. The value is not held to max_progress here.
void controller_button_pattern_detector::set_progress(float value, bool mark) {
  if (mark) progressed = value > progress;
  progress = value;
}

// Lowering the maximum to 0.5 pulls a progress of 0.8 down to 0.5. on_miss divides by this value,
// so it must not be zero.
void controller_button_pattern_detector::set_max_progress(float value) {
  max_progress = value;
  if (progress > value) progress = value;
}

// A kind calls this before classify_stick, so that the sector comes from this frame's stick.
void controller_button_pattern_detector::update(float dt) {
  for (auto* axis : axes)
    if (axis != nullptr) axis->update(dt, false);
}

void controller_button_pattern_detector::set_button(int32_t, uint32_t) {}

bool controller_button_pattern_detector::face_buttons_exist() { return interfaces_ui().face_buttons_exist(); }

void controller_button_pattern_detector::hide_prompts() {
  if (!face_buttons_exist()) return;
  const interfaces_ui_services& fb = interfaces_ui();
  for (int i = 0; i < 2; ++i) {
    // A prompt may already be gone, for instance through remove_all_game_buttons, so it is asked
    // about first. The slot is freed either way.
    if (prompt_ids[i] >= 0 && fb.is_game_button_shown(prompt_ids[i])) fb.remove_game_button(prompt_ids[i]);
    prompt_ids[i] = -1;
    prompt_anims[i] = -1;
  }
}

void controller_button_pattern_detector::update_prompts(float) {
  for (int i = 0; i < 2; ++i) {
    if (prompt_ids[i] < 0 || !face_buttons_exist()) continue;
    const interfaces_ui_services& fb = interfaces_ui();
    // Keeps the prompt moving: an animation that is no longer playing is started again from the
    // number show_prompt stored.
    if (!fb.is_game_button_anim_playing(prompt_ids[i])) fb.play_game_button_anim(prompt_ids[i], prompt_anims[i], true, 0);
  }
}

// Callers check that face buttons exist and remove old prompts first; a prompt still in the slot
// would lose its id here and could no longer be hidden.
int32_t controller_button_pattern_detector::show_prompt(int slot, int32_t glyph_type, int32_t anim, float x, float y) {
  const interfaces_ui_services& fb = interfaces_ui();
  const int32_t id = fb.show_game_button(glyph_type, -1.0f, 0.0f);
  prompt_ids[slot] = id;
  prompt_anims[slot] = anim;
  fb.play_game_button_anim(id, anim, true, 0);
  fb.set_game_button_pos(id, x, y);
  fb.set_game_button_anim_speed(id, prompt_anim_speed);
  fb.set_game_button_scale(id, 1.0f);
  return id;
}

void controller_button_pattern_detector::create_stick_prompt(const game_axis* stick, int32_t anim) {
  if (!face_buttons_exist()) return;
  interfaces_ui().remove_all_game_buttons();
  // Any stick but axes[0], null included, is drawn as the right one.
  show_prompt(0, stick == axes[0] ? glyph_left_stick : glyph_right_stick, anim, prompt_x, prompt_y);
}

void controller_button_pattern_detector::on_step() {
  // Saved before the reset below, or the length of the hold would be lost.
  last_step_hold_time = hold_time;
  idle_time = 0.0f;
  hold_time = 0.0f;
  progress += progress_step;
  if (progress > max_progress) progress = max_progress;
  progressed = 1;
}

void controller_button_pattern_detector::on_miss(float dt) {
  // With the default rates and maximum, one second of missing at 0.5 takes 0.5 * 0.02 + 0.008 =
  // 0.018 and leaves about 0.482; at -0.4 the two terms cancel.
  last_step_hold_time = -1.0f;
  // No lower bound in the base kind: below zero the rate shrinks, so an
  // idle detector settles at -decay_base / decay_scale of the maximum.
  progress -= (progress / max_progress * decay_scale + decay_base) * dt;
  progressed = 0;
}

// A miss does not reset the clock, so once over the limit further idle frames keep decaying until
// a step clears it.
void controller_button_pattern_detector::tick_idle(float dt) {
  idle_time += dt;
  if (idle_time > idle_limit) on_miss(dt);
}

void controller_button_pattern_detector::tick_hold(float dt) {
  hold_time += dt;
  if (hold_time > hold_limit) on_miss(dt);
}

int32_t controller_button_pattern_detector::classify_stick(const game_axis* axis, const game_control& quit) const {
  constexpr uint16_t disabled = game_control::flag_disabled | game_control::flag_disabled_2;
  // Tested before the axis, so a quit is seen even with no axis and wins over a stick movement in
  // the same frame.
  if (quit_allowed && (quit.flags & disabled) == 0 && (quit.flags & game_control::flag_pressed) != 0)
    return sector_quit;
  if (axis == nullptr) return sector_centre;
  const float x = axis->stick[0];
  const float y = axis->stick[1];
  // The horizontal tests come first, so corners count as left or right.
  if (x > stick_threshold) return sector_right;
  if (x < -stick_threshold) return sector_left;
  if (y > stick_threshold) return sector_down;
  if (y < -stick_threshold) return sector_up;
  return sector_centre;
}

// Slots 2 and 3 hold axes too, but give null here like an index out of range.
game_axis* controller_button_pattern_detector::get_axis(int32_t index) const {
  return index == 0 || index == 1 ? axes[index] : nullptr;
}

void controller_button_pattern_detector::bind_control(game_control& control, uint32_t control_id, float delay) {
  control.set_source(control_id);
  control.flags &= static_cast<uint16_t>(~game_control::flag_disabled);
  control.press_delay = delay;
}

void controller_button_pattern_detector::bind_to_command(game_control& control, uint32_t command) const {
  const player_interface* pi = player_interface_cast(owner);
  // Without a usable command the control is unbound, so no earlier binding lives on.
  if (pi == nullptr || pi->logical_controls == nullptr || command >= player_logical_controls) {
    unbind_control(control);
    return;
  }
  const game_control& cmd = pi->logical_controls[command];
  // The slot comes from the command's child where it has one, but the delay from the command
  // itself: a child on slot 1 under a command with delay 0.05 gives slot 1 and 0.05.
  copy_binding(control, cmd.child_a != nullptr ? *cmd.child_a : cmd, cmd.press_delay);
}

void controller_button_pattern_detector::copy_binding(game_control& control, const game_control& from, float delay) {
  // The same slot and half as the other's input, so an id's inverted half
  // stays inverted.
  const uint32_t source = from.source;
  const uint16_t half = static_cast<uint16_t>(from.flags & (game_control::flag_inverted | game_control::flag_full_range));
  // source and flags are copied out first, so this works even when from is control itself or one
  // of its children.
  control.release_children();
  control.reset();
  control.source = source;
  // The other flags are not carried over, so the copy is enabled even if the other control was
  // disabled.
  control.flags = half;
  control.press_delay = delay;
}

void controller_button_pattern_detector::unbind_control(game_control& control) {
  control.set_source(0);
  control.flags |= game_control::flag_disabled;
}

// Covers the base kind and its derived kinds; the axis classes, which read_inline_axis looks up,
// are not bound here.
void bind_challenge_mash_classes() {
  mash_bind_class<controller_button_pattern_detector>();
  mash_bind_class<swirling_stick_pattern_detector>();
  mash_bind_class<dual_swirling_stick_pattern_detector>();
  mash_bind_class<button_masher_pattern_detector>();
  mash_bind_class<bi_directional_swirling_stick_pattern_detector>();
  mash_bind_class<square_circle_alternator_pattern_detector>();
  mash_bind_class<push_away_pattern_detector>();
  mash_bind_class<pull_back_pattern_detector>();
  mash_bind_class<wiggle_stick_pattern_detector>();
}
