#pragma once
// The runner of the scripted TOA cut scenes: a chain of cut scenes in which
// the player presses the buttons shown while each stage's scene plays. Every
// stage plays one scene and, in a window before its end, prompts for a
// series of buttons; pressing them all in time moves on to the next stage's
// scene, a missed window or a wrong button plays the stage's alternative
// scene and ends the chain as a failure. Scripts wait on the whole chain and
// hear the outcome through events raised on the hero. One runner exists for
// the process, made on first use; the save flow asks it whether a chain runs
// before it opens the pause menu over the game.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "world/missions/mission_manager_hooks.h"

struct cut_scene;

// The button-prompt widget of the HUD is mission_ui's to answer, the hero's
// events and the pad mission_game's (world/missions/mission_manager_hooks.h).

class toa_cutscene {
 public:
  static constexpr int32_t control_count = 25;
  static constexpr int32_t button_count = 16;
  // The player's letterbox flags the runner sets and clears.
  static constexpr uint32_t player_letterbox_at_first = 0x2000;
  static constexpr uint32_t player_keep_letterbox = 0x4000;
  static constexpr uint32_t player_no_first_letterbox = 0x8000;

  static toa_cutscene* instance();

  // A script's button number (0 to 15) as an input control id (any other
  // number: 1), and a control id as the prompt glyph (the button number;
  // any other id: 8).
  static uint32_t button_control_id(int32_t button);
  static uint32_t control_glyph(uint32_t control_id);

  bool is_running() const { return running != 0; }

  // Starts the chain: two scene names a stage (its scene, then its
  // alternative), the prompt count of each stage, every prompt's button
  // number stage after stage, and each stage's window start and end
  // (seconds, counted back from the scene's end: negative). Counts that are
  // missing, negative or not numbers are 0, and no stage prompts past the
  // buttons given. False when stage 0's scene is not loaded.
  bool start(const std::vector<std::string>& scene_names, const std::vector<float>& counts,
             const std::vector<float>& buttons, const std::vector<float>& starts, const std::vector<float>& ends,
             bool end_fades);
  // One frame of the chain, given the frame time.
  void update(float dt);
  // Forgets the chain (the script's wait ends, or a mission is torn down).
  void reset();

  // The state, for the player and the tests.
  std::vector<std::string> names;
  int32_t stage = 0;
  int32_t scene_index = 0;
  std::vector<int32_t> counts;
  std::vector<uint32_t> buttons;  // control ids
  uint32_t last_pressed = 0;
  int32_t prompt_index = 0;
  std::vector<float> window_starts;
  std::vector<float> window_ends;
  // TODO(world): the 25 game controls bound to ids 0 to 24 on any device.
  // As game controls, ids 17 and 18, 19 and 20, 23 and 24 read the two
  // halves of one full-range axis slot (27, 28, 30) and both go down with
  // either half, so a press of one of those prompt buttons would fail the
  // stage as the other: how the two are kept apart is not known. Until then
  // each keeps its down state and flags (0x10 disabled, 0x800 off) from the
  // input manager's slot of its own number.
  struct control {
    uint8_t down = 0;
    uint8_t pressed = 0;
    uint16_t flags = 0;
  };
  control controls[control_count];
  uint8_t failed = 0;
  uint8_t running = 0;
  uint8_t scene_started = 0;
  uint8_t stage_succeeded = 0;
  uint8_t prompt_visible = 0;
  uint8_t end_fades = 0;
  uint8_t animation_held = 0;
  // The scene that plays now, and the letterbox flags handed to the player.
  cut_scene* scene = nullptr;
  uint32_t player_flags = 0;

 private:
  int32_t stage_count() const { return static_cast<int32_t>(names.size() / 2); }
  int32_t stage_prompts() const;
  bool prompts_left() const { return prompt_index < stage_prompts(); }
  uint32_t expected_button() const;
  float window_start() const;
  float window_end() const;
  float time_left() const;
  bool window_opened() const;
  bool window_not_over() const;
  bool window_over() const;
  bool prompt_allowed() const;
  bool prompt_visible_test() const;
  bool wrong_button() const;
  bool control_pressed(uint32_t id) const;
  void reset_controls();
  void update_controls();
  // Looks the scene up and gives it its fade flag; null (running cleared)
  // when it is not loaded.
  cut_scene* load_scene(int32_t index, bool main);
  void play(cut_scene* s);
  // Holds the player's shot animation at its frame, or lets it run again.
  void hold_animation(bool held);
  void show_prompt();
};
