/*
 * Gives a detector made at run time its starting settings, with no owner or axes yet and -1
 * marking the prompts and last step's hold time as unset.
 */
#include "hero/challenges/controller_button_pattern_detector.h"

controller_button_pattern_detector::controller_button_pattern_detector()
    : progress_step(0.05f),
      decay_base(0.008f),
      decay_scale(0.02f),
      progressed(0),
      quit_pressed(0),
      quit_allowed(0),
      pad_(0),
      progress(0.0f),
      max_progress(1.0f),
      owner(nullptr),
      idle_time(0.0f),
      idle_limit(0.4f),
      hold_time(0.0f),
      hold_limit(0.4f),
      last_step_hold_time(-1.0f),
      prompt_ids{-1, -1},
      prompt_anim_speed(6.0f),
      prompt_anims{-1, -1},
      axes{} {}
