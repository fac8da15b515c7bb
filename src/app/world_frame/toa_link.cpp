/*
 * Two callbacks, one raising a named event on the hero and one polling a control, go into the
 * table that toa_game_answers is given. Both look up their global at each call, so the table may
 * be filled before a world or input manager exists.
 */
#include "app/world_frame/toa_link.h"

#include <cmath>

#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "hwospc/input/input_mgr.h"
#include "world/missions/cutscenes/toa_cutscene.h"

namespace {

// The level at which a control counts as down, the controls' own press
// threshold.
constexpr float down_level = 0.5f;

void raise_hero_event(const char* name) {
  if (name == nullptr || g_world == nullptr || g_world->hero == nullptr) return;
  raise_event(compute_string_hash(name), g_world->hero->handle);
}

bool control_down(uint32_t control_id) {
  if (g_input_mgr == nullptr) return false;
  const int slot = static_cast<int>(control_id);
  const float keyboard = g_input_mgr->get_control_value(slot, input_mgr::keyboard_device, false, false);
  const float pad = g_input_mgr->get_control_value(slot, input_mgr::pad_device, false, false);
  // Magnitudes count, so -1.0 is down and 0.4 is not; the devices are not summed, so 0.3 on both
  // stays up.
  return std::fabs(keyboard) >= down_level || std::fabs(pad) >= down_level;
}

}  // namespace

void toa_game_answers(mission_game_services& s) {
  s.raise_hero_event = raise_hero_event;
  s.control_down = control_down;
}
