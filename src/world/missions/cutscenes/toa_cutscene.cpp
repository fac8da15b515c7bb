/*
 * Drives a chain of cut scenes with timed button prompts. start copies the script's lists into
 * per-stage tables and plays the first scene; update, called once a frame, then matches pad
 * presses to the prompts, decides the stage and plays the next scene. Stage s plays names[2s], or
 * names[2s + 1] once it has failed. Timing is read from g_cut_scene_player, while the HUD widget
 * and hero events go out through mission_ui and mission_game. prompt_visible is worked out at the
 * end of one update and used by the next, so the order of steps in update matters.
 */
#include "world/missions/cutscenes/toa_cutscene.h"

#include <algorithm>
#include <cmath>

#include "audio/game_sound.h"
#include "entity/model/services/game_state.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager_hooks.h"

namespace {

// Indexed by button number; the value is the input control id. The ids are not in order: button 3
// is control 15 and button 2 is control 16.
constexpr uint32_t button_ids[toa_cutscene::button_count] = {13, 14, 16, 15, 17, 18, 20, 19, 1, 3, 2, 4, 8, 5, 9, 6};
constexpr uint16_t control_disabled = 0x10;
// Includes the control_disabled bit, so either 0x10 or 0x800 makes control_pressed ignore a
// control.
constexpr uint16_t control_inactive = 0x810;


// Script numbers truncate toward zero; what is not a number is 0.
int32_t whole(float v) {
  // Only NaN differs from itself. NaN and out-of-range values are handled before the cast, because
  // converting them to int32_t is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

void raise(const char* name) { mission_game().raise_hero_event(name); }
void sound(const char* name) { sound_post_event(name); }

bool player_busy() { return g_game_state.cut_scene_playing; }

}  // namespace


toa_cutscene* toa_cutscene::instance() {
  // Destroyed at exit; it holds no resource that outlives the packs.
  static toa_cutscene runner;
  return &runner;
}

uint32_t toa_cutscene::button_control_id(int32_t button) {
  return button >= 0 && button < button_count ? button_ids[button] : 1u;
}

uint32_t toa_cutscene::control_glyph(uint32_t control_id) {
  for (int32_t b = 0; b < button_count; ++b)
    if (button_ids[b] == control_id) return static_cast<uint32_t>(b);
  return 8;
}

// ---- the stage's numbers ----

int32_t toa_cutscene::stage_prompts() const {
  return stage >= 0 && stage < static_cast<int32_t>(counts.size()) ? counts[stage] : 0;
}

// The buttons of all stages lie in one flat list, so the index is the counts of the earlier stages
// plus prompt_index. With counts {1, 2}, stage 1 at prompt 1 reads buttons[2]. Past the end the
// result is 0, a control that update_controls keeps unpressed.
uint32_t toa_cutscene::expected_button() const {
  size_t at = static_cast<size_t>(prompt_index);
  for (int32_t s = 0; s < stage && s < static_cast<int32_t>(counts.size()); ++s) at += static_cast<size_t>(counts[s]);
  return at < buttons.size() ? buttons[at] : 0u;
}

float toa_cutscene::window_start() const {
  return stage >= 0 && stage < static_cast<int32_t>(window_starts.size()) ? window_starts[stage] : -1.0f;
}

float toa_cutscene::window_end() const {
  return stage >= 0 && stage < static_cast<int32_t>(window_ends.size()) ? window_ends[stage] : -1.0f;
}

// Zero once the player has stopped or the scene is gone, which puts any window with negative times
// behind us.
float toa_cutscene::time_left() const {
  // What is left of the current shot's animation and of the shots after it.
  if (!player_busy() || scene == nullptr) return 0.0f;
  return g_cut_scene_player->time_to_scene_end() - g_cut_scene_player->scene_time();
}

// Window times are negative offsets from the scene's end. For a 3 s scene with window -2 to -1, at
// 1.5 s there is 1.5 s left: 1.5 - 2 <= 0, so it has opened, and 1.5 - 1 > 0, so it is not over.
bool toa_cutscene::window_opened() const { return time_left() + window_start() <= 0.0f; }
bool toa_cutscene::window_not_over() const { return time_left() + window_end() > 0.0f; }

bool toa_cutscene::window_over() const {
  if (scene_started || stage_succeeded) return false;
  // Such a scene ignores its window end and counts as missed only in its last tenth of a second,
  // while there is still animation left to hold.
  if (scene != nullptr && scene->prompt_to_end) return time_left() < 0.1f;
  return time_left() + window_end() <= 0.0f;
}

// Tests the opening of the window but not its close; update pairs this with prompt_visible and
// window_over for that.
bool toa_cutscene::prompt_allowed() const {
  const bool to_end = scene != nullptr && scene->prompt_to_end;
  return window_opened() && (!mission_ui().has_prompt_widget() || to_end || mission_ui().widget_ready()) && !failed &&
         !scene_started && !stage_succeeded;
}

bool toa_cutscene::prompt_visible_test() const {
  if (scene_started) return false;
  // After a success the prompt stays visible only as long as the widget is still showing.
  if (stage_succeeded && !mission_ui().widget_showing()) return false;
  if (!window_opened()) return false;
  const bool to_end = scene != nullptr && scene->prompt_to_end;
  return to_end || window_not_over();
}

bool toa_cutscene::control_pressed(uint32_t id) const {
  if (id >= static_cast<uint32_t>(control_count)) return false;
  const control& c = controls[id];
  return c.pressed && (c.flags & control_inactive) == 0;
}

// The button cleared last is exempt, so tapping it again does no harm. At a stage's start
// last_pressed is 0, which is no button's id, so nothing is exempt.
bool toa_cutscene::wrong_button() const {
  if (!prompts_left()) return false;
  const uint32_t expected = expected_button();
  for (uint32_t id : button_ids)
    if (id != expected && id != last_pressed && control_pressed(id)) return true;
  return false;
}

void toa_cutscene::reset_controls() {
  for (int32_t i = 0; i < control_count; ++i) controls[i] = control{};
  controls[0].flags = control_disabled;
}

// Turns held state into presses: pressed is set only on the frame a control goes down, so it must
// be computed before down is overwritten. A button already held when the chain starts reads as
// pressed on the first update, where prompt_visible is still 0.
void toa_cutscene::update_controls() {
  controls[0].down = controls[0].pressed = 0;
  for (uint32_t i = 1; i < static_cast<uint32_t>(control_count); ++i) {
    const bool down = mission_game().control_down(i);
    controls[i].pressed = down && !controls[i].down;
    controls[i].down = down;
  }
}

// ---- scenes ----

cut_scene* toa_cutscene::load_scene(int32_t index, bool main) {
  cut_scene* s = index >= 0 && index < static_cast<int32_t>(names.size()) ? cut_scene_find(names[index].c_str())
                                                                            : nullptr;
  if (s == nullptr) {
    running = 0;
    return nullptr;
  }
  // A main scene keeps its fades only in the last stage; an alternative may keep them in any
  // stage, since the chain ends with it. Both branches below write the flag, so its earlier value
  // does not matter.
  const bool keep_fades = main ? (stage == stage_count() - 1 && end_fades) : end_fades != 0;
  if (keep_fades)
    s->flags &= ~cut_scene::flag_no_fades;
  else
    s->flags |= cut_scene::flag_no_fades;
  return s;
}

void toa_cutscene::play(cut_scene* s) {
  s->flags &= ~cut_scene::flag_hide_hud;
  scene = s;
  if (g_cut_scene_player != nullptr) {
    // The player takes the chain's letterbox flags before the scene starts.
    constexpr uint32_t letterbox_flags = player_letterbox_at_first | player_keep_letterbox | player_no_first_letterbox;
    g_cut_scene_player->flags = (g_cut_scene_player->flags & ~letterbox_flags) | (player_flags & letterbox_flags);
    g_cut_scene_player->play(s);
  }
  // Keeps window and prompt tests off until the end of the next update, or of the current one when
  // update itself started the scene.
  scene_started = 1;
}

void toa_cutscene::hold_animation(bool held) {
  if (g_cut_scene_player != nullptr && g_cut_scene_player->anim_instance >= 0)
    mission_game().anim_hold(g_cut_scene_player->anim_instance, held);
  animation_held = held ? 1 : 0;
}

void toa_cutscene::show_prompt() {
  const int32_t n = stage_prompts();
  mission_ui().widget_show_prompt(control_glyph(expected_button()));
  // The window is shared out evenly: -2 to -1 with two prompts gives 0.5 s each. No prompts gives
  // 0 rather than a division by zero.
  mission_ui().widget_set_time_per_prompt(n > 0 ? (window_end() - window_start()) / static_cast<float>(n) : 0.0f);
  mission_ui().widget_set_prompt_to_end(scene != nullptr && scene->prompt_to_end);
}

// ---- the chain ----

bool toa_cutscene::start(const std::vector<std::string>& scene_names, const std::vector<float>& prompt_counts,
                         const std::vector<float>& prompt_buttons, const std::vector<float>& starts,
                         const std::vector<float>& ends, bool keep_end_fades) {
  end_fades = keep_end_fades ? 1 : 0;
  reset_controls();
  names = scene_names;
  buttons.clear();
  for (float b : prompt_buttons) buttons.push_back(button_control_id(whole(b)));
  // Each stage prompts for no more buttons than are left after the stages
  // before it: a count past the array would read prompts that do not exist.
  counts.assign(static_cast<size_t>(stage_count()), 0);
  size_t left = buttons.size();
  for (size_t s = 0; s < counts.size(); ++s) {
    const int32_t asked = s < prompt_counts.size() ? std::max(whole(prompt_counts[s]), 0) : 0;
    // With counts {1, 5} and two buttons, stage 0 takes one and stage 1 is cut to the one left.
    counts[s] = static_cast<int32_t>(std::min(static_cast<size_t>(asked), left));
    left -= static_cast<size_t>(counts[s]);
  }
  window_starts = starts;
  window_ends = ends;
  mission_ui().remove_all_face_buttons();

  // stage, running and end_fades must be set before load_scene, which reads the stage and
  // end_fades for the fades and clears running when the lookup fails.
  stage = 0;
  running = 1;
  cut_scene* first = load_scene(0, true);
  scene_index = 0;
  if (first == nullptr) return false;
  player_flags = (player_flags & ~(player_letterbox_at_first | player_no_first_letterbox)) | player_keep_letterbox;
  play(first);
  mission_ui().widget_hide();
  last_pressed = 0;
  prompt_index = 0;
  failed = stage_succeeded = prompt_visible = animation_held = 0;
  running = 1;
  raise("CUT_SCENE_TOA_BEGIN");
  return true;
}

void toa_cutscene::update(float dt) {
  (void)dt;  // TODO(world): the controls' held times, once they are game controls (see controls)
  if (!running) return;
  // The scene is looked up again each frame: its pack may have gone since
  // the last one, and a scene no longer loaded is none.
  if (scene != nullptr && cut_scene_find_live(scene) == nullptr) scene = nullptr;
  update_controls();
  const int32_t stages = stage_count();

  // Reached after the last success or after an alternative scene was started; failed tells which.
  // The outcome waits until the player has stopped.
  if (stage >= stages) {
    if (!player_busy()) {
      raise(failed ? "CUT_SCENE_TOA_FAILURE" : "CUT_SCENE_TOA_SUCCESS");
      running = 0;
    }
  } else {
    // a. Prompts pressed in turn; a different next button may be pressed in
    // the same frame.
    while (prompt_visible && prompt_allowed() && prompts_left() && control_pressed(expected_button())) {
      last_pressed = expected_button();
      ++prompt_index;
      if (!prompts_left()) break;
      show_prompt();
      if (expected_button() == last_pressed) break;
    }
    // b. A missed window or a wrong button.
    if (window_over() || (prompt_visible && prompt_allowed() && wrong_button())) {
      if (scene == nullptr || !scene->prompt_to_end) {
        if (!failed) sound("TOA_FAILURE");
        failed = 1;
      } else if (!animation_held) {
        hold_animation(true);
      }
    }
    // c. The stage's success, then the next stage once its scene has ended.
    if (!failed || player_busy()) {
      if (!stage_succeeded || player_busy()) {
        // A stage with no prompts passes here as soon as its prompt becomes visible, since 0 == 0.
        // Once stage_succeeded is set prompt_allowed is false, so the success is reported once.
        if (prompt_visible && prompt_allowed() && prompt_index == stage_prompts()) {
          if (animation_held) hold_animation(false);
          stage_succeeded = 1;
          raise("CUT_SCENE_TOA_HIT_BUTTON_SUCCESS");
          sound("TOA_SUCCESS");
          mission_ui().widget_success();
        }
      } else {
        ++stage;
        last_pressed = 0;
        prompt_index = 0;
        // After the last stage nothing more plays: the next frame reports.
        if (stage < stages) {
          cut_scene* next = load_scene(2 * stage, true);
          // load_scene has already cleared running, so the chain ends without an outcome event.
          if (next == nullptr) return;
          scene_index = 2 * stage;
          if (stage + 1 < stages)
            player_flags = (player_flags & ~(player_keep_letterbox | player_no_first_letterbox)) |
                           player_letterbox_at_first;
          else
            player_flags = (player_flags & ~(player_letterbox_at_first | player_keep_letterbox)) |
                           player_no_first_letterbox;
          play(next);
        }
        stage_succeeded = 0;
      }
    }
    // d. A failed stage plays its alternative scene, and the chain ends
    // after it.
    if (failed && !player_busy() && stage < stages) {
      cut_scene* alt = load_scene(2 * stage + 1, false);
      if (alt == nullptr) return;
      scene_index = 2 * stage + 1;
      player_flags = (player_flags & ~(player_letterbox_at_first | player_keep_letterbox)) | player_no_first_letterbox;
      play(alt);
      // Sends the following updates to the reporting branch above. It must come after the scene
      // index is taken from stage.
      stage = stages;
    }
  }

  // 4. The prompt display.
  if (prompt_visible && stage < stages) {
    if (failed || (scene != nullptr && scene->prompt_to_end)) {
      if (!mission_ui().widget_in_no_prompt_state()) mission_ui().widget_no_prompt_state();
    } else if (!mission_ui().widget_shows_prompt() && prompts_left()) {
      show_prompt();
      sound("TOA_START");
    }
  } else {
    mission_ui().widget_hide();
  }
  // 5. One of the two every frame.
  raise(prompt_allowed() && stage < stages && !failed && !scene_started ? "CUT_SCENE_TOA_BUTTON_SHOWN"
                                                                         : "CUT_SCENE_TOA_BUTTON_NOT_SHOWN");
  // 6.
  scene_started = 0;
  prompt_visible = prompt_visible_test() ? 1 : 0;
}

// Raises no outcome event and does not stop the player; only the runner's own state and the widget
// are cleared.
void toa_cutscene::reset() {
  names.clear();
  counts.clear();
  buttons.clear();
  window_starts.clear();
  window_ends.clear();
  mission_ui().widget_hide();
  mission_ui().widget_set_prompt_to_end(false);
  running = 0;
  scene = nullptr;
}
