// The input challenges' detectors of button and stick patterns: a progress
// value that correct steps raise and idling lets decay, and the button
// glyphs that tell the player what to do (through the face-button system,
// interfaces/player/face_button_system.h).
//
// Eight kinds: swirling stick, bi-directional swirling stick, dual swirling
// stick, square/circle alternator, push away, button masher, pull back and
// wiggle stick. The user's order: stop a started detector, start it with the
// owner, configure it, create_prompts, then each frame update and
// update_prompts and the reads, at the end hide_prompts and stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"

class game_axis;
class generic_interface;
struct game_control;
struct mash_info;

// Where a stick points, as the detectors judge it.
enum pattern_sector : int32_t {
  sector_up = 0,
  sector_down = 1,
  sector_left = 2,
  sector_right = 3,
  sector_quit = 4,
  sector_centre = 5,
};

class controller_button_pattern_detector : public mash_virtual_base {
  MASH_CLASS(controller_button_pattern_detector, "controller_button_pattern_detector", mash_virtual_base)

 public:
  static constexpr float stick_threshold = 0.75f;
  static constexpr uint8_t axis_marker = 0xAF;
  // The owner's hero command controls the detectors' controls follow.
  static constexpr uint32_t command_interact = 71;
  static constexpr uint32_t command_strength_left = 82;
  static constexpr uint32_t command_strength_right = 83;
  static constexpr uint32_t command_strength_main = 84;
  static constexpr uint32_t command_strength_quit = 85;

  // The settings a detector starts with when made at run time, and its
  // four axes.
  controller_button_pattern_detector();
  ~controller_button_pattern_detector() override;
  // The loaded axes are fixed up, then the run-time part is reset keeping
  // the loaded settings; four fresh axes replace the loaded ones.
  void post_unmash() override;
  void release_members() override;
  // Each axis pointer is a marker byte, then (0xAF) an inline axis. An axis
  // of an unknown class, smaller than an axis or running past the section
  // refuses the whole load.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // Without keep_settings every field takes its default; with it only the
  // marks, the last step's hold time and the axes are renewed.
  void init_defaults(bool keep_settings);

  // Stores the owner and clears the marks; a started detector is stopped
  // first.
  virtual void start(generic_interface* new_owner);
  virtual void stop();
  bool is_started() const { return owner != nullptr; }

  // Each kind answers true for its own test.
  virtual bool is_swirling_stick() const { return false; }
  virtual bool is_bi_directional_swirling_stick() const { return false; }
  virtual bool is_dual_swirling_stick() const { return false; }
  virtual bool is_square_circle_alternator() const { return false; }
  virtual bool is_push_away() const { return false; }
  virtual bool is_button_masher() const { return false; }
  virtual bool is_pull_back() const { return false; }

  virtual void set_progress(float value, bool mark);
  virtual void set_max_progress(float value);
  virtual void set_progress_step(float v) { progress_step = v; }
  virtual void set_decay_base(float v) { decay_base = v; }
  virtual void set_decay_scale(float v) { decay_scale = v; }
  virtual void set_idle_time(float v) { idle_time = v; }
  virtual void set_idle_limit(float v) { idle_limit = v; }
  virtual void set_hold_time(float v) { hold_time = v; }
  virtual void set_hold_limit(float v) { hold_limit = v; }

  // The four axes' frame step; each kind adds its detection.
  virtual void update(float dt);

  virtual float get_progress() const { return progress; }
  float get_max_progress() const { return max_progress; }
  float get_progress_step() const { return progress_step; }
  float get_decay_base() const { return decay_base; }
  float get_decay_scale() const { return decay_scale; }
  virtual bool has_progressed() const { return progressed != 0; }
  virtual bool wants_to_quit() const { return quit_allowed != 0 && quit_pressed != 0; }
  virtual bool is_complete(float tolerance) const {
    return has_progressed() && get_progress() >= get_max_progress() - tolerance;
  }
  virtual bool set_progressed(bool on) {
    progressed = on;
    return on;
  }
  virtual void set_quit_allowed(const bool* on) { quit_allowed = *on; }
  virtual bool is_quit_allowed() const { return quit_allowed != 0; }
  virtual float get_idle_time() const { return idle_time; }
  float get_idle_limit() const { return idle_limit; }
  virtual float get_hold_time() const { return hold_time; }
  float get_hold_limit() const { return hold_limit; }
  float get_last_step_hold_time() const { return last_step_hold_time; }

  // Rebinds a control by role (1, 2 alternating buttons, 4 action, 5 quit).
  virtual void set_button(int32_t role, uint32_t control_id);
  virtual void create_prompts() {}
  // Removes the glyphs still shown and forgets both prompts; without the
  // face-button system nothing changes (the ids stay).
  virtual void hide_prompts();
  // A prompt whose animation has ended plays it again, looped.
  virtual void update_prompts(float dt);

  virtual void on_step();
  virtual void on_miss(float dt);
  void tick_idle(float dt);
  void tick_hold(float dt);
  int32_t classify_stick(const game_axis* axis, const game_control& quit) const;
  game_axis* get_axis(int32_t index) const;
  // The control reads the source id, is enabled and takes the delay.
  static void bind_control(game_control& control, uint32_t control_id, float delay);
  // Binds the control to the input of one of the owner's hero command
  // controls (its first child's binding and the command's delay); without
  // an owner's controls it is left unbound and disabled.
  void bind_to_command(game_control& control, uint32_t command) const;
  // Control id 0 and disabled, so a shared control stops reacting.
  static void unbind_control(game_control& control);
  // The control reads what the other reads: its slot, its half and the
  // given delay (children are not copied).
  static void copy_binding(game_control& control, const game_control& from, float delay);

  float progress_step;
  float decay_base;
  float decay_scale;
  uint8_t progressed;
  uint8_t quit_pressed;
  uint8_t quit_allowed;
  uint8_t pad_;
  float progress;
  float max_progress;
  generic_interface* owner;  // the player interface while started
  float idle_time;
  float idle_limit;
  float hold_time;
  float hold_limit;
  float last_step_hold_time;
  int32_t prompt_ids[2];
  float prompt_anim_speed;
  int32_t prompt_anims[2];
  game_axis* axes[4];

 protected:
  void clear_marks() {
    progressed = 0;
    quit_pressed = 0;
    quit_allowed = 0;
  }
  void delete_axes();
  void make_axes();

  static bool face_buttons_exist();
  // Shows a glyph of the type as prompt `slot` (0 or 1) with the animation
  // played looped, at the place, at prompt_anim_speed and scale 1; its id.
  int32_t show_prompt(int slot, int32_t glyph_type, int32_t anim, float x, float y);
  // The stick kinds' one glyph: left stick for axis 0, else right stick.
  void create_stick_prompt(const game_axis* stick, int32_t anim);
};
static_assert(sizeof(controller_button_pattern_detector) == 88);
static_assert(offsetof(controller_button_pattern_detector, progress) == 0x14);
static_assert(offsetof(controller_button_pattern_detector, owner) == 0x1C);
static_assert(offsetof(controller_button_pattern_detector, axes) == 0x48);

// The detector classes join the class registry.
void bind_challenge_mash_classes();
