#pragma once
// What the combo and rpg interfaces need of the areas above them: the HUD's
// texts, message display and debug panel, the front end's screen-point
// effects, the quest manager, achievements, the mission state and the orb
// effect. Each default records its call in the call log ("engine" channel)
// and answers nothing, so tests can read the order.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;

struct reward_services {
  // TODO(world): achievement_tracker::award.
  void (*award_achievement)(int32_t id);
  // (The quests' game events go through quest_event_sink,
  // interfaces/base/quest_event_sink.h.)
  // TODO(world): quest_manager::experience_pools; false when the victim has
  // none (23 and 17 are used then).
  bool (*quest_experience_pools)(entity_base* victim, float pools[2]);
  // The mission state's experience block byte (the world's mission manager
  // keeps it).
  bool (*mission_blocks_experience)();
  // TODO(ui): the localised text of a global text by its index; null when
  // there is none.
  const char* (*global_text_by_index)(int32_t index);
  // TODO(ui): find_global_text_index; -1 when the key has no global text.
  int32_t (*find_global_text_index)(uint32_t name_hash);
  // The HUD message display: whether it exists, and showing a text for a
  // number of seconds.
  bool (*hud_message_display_exists)();
  void (*hud_show_message)(const char* text, float seconds);
  // The game's debug text panel; the game shows none.
  bool (*debug_panel_exists)();
  void (*debug_panel_clear_line)(int32_t line);
  void (*debug_panel_set_line)(int32_t line, const char* text);
  // TODO(ui): a named effect at a point in front of the current camera.
  void (*play_screen_point_effect)(uint32_t effect_name_hash, float x, float y, float depth);
  // TODO(ui): the world point behind a screen point at a depth; false (and
  // the zero vector) without a camera.
  bool (*screen_point_to_world)(float x, float y, float depth, vector3d* out);
  // The hero's combat pulse and its black suit (his player interface).
  bool (*hero_combat_pulse_on)(entity_base* hero);
  bool (*hero_in_black_mode)(entity_base* hero);
  // TODO(effects): one experience orb carrying an amount of a kind from a
  // start point to a target member of the owner; false when refused.
  bool (*spawn_reward_orb)(entity_base* owner, float amount, int32_t kind, const vector3d& start, uint32_t target);
};
extern service_table<reward_services> rewards;
