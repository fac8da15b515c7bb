/*
 * Connects the hero's meters, the summon controls and the world clock to two tables of function
 * pointers, and formats two report lines from running tallies. The answers look up the global
 * world, managers and player interface on every call, so the tables can be filled before those
 * exist and stay valid when they are replaced. A missing object gives zero or false, and a write
 * to it is dropped.
 */
#include "app/hero_links/progression/hero_meters_link.h"

#include <cstdio>

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/interface/hero_world.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/combo_move_tracker.h"
#include "hero/progression/meter_manager.h"
#include "hero/states/combat/hero_combat_services.h"
#include "interfaces/player/player_interface.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "world/peds/summon_manager.h"

namespace {

// The game clock is the world's clock: the reflexes slow the world down.
void set_game_time_scale(float scale) {
  // Without a world the scale is dropped, not kept for a world made later.
  if (g_world != nullptr) set_global_time_dilation(&g_world->clock, scale);
}

bool summon_manager_exists() { return g_summon_manager != nullptr; }

// ---- the summon manager's view of the hero ----

float meter_value(uint32_t type) { return g_meter_manager != nullptr ? g_meter_manager->get_meter_value(type) : 0.0f; }
// With no manager the value, minimum and maximum all read 0, so a caller that divides by the range
// must allow for an empty one.
float meter_min(uint32_t type) { return g_meter_manager != nullptr ? g_meter_manager->get_meter_min(type) : 0.0f; }
float meter_max(uint32_t type) { return g_meter_manager != nullptr ? g_meter_manager->get_meter_max(type) : 0.0f; }
void set_meter(uint32_t type, float v) {
  if (g_meter_manager != nullptr) g_meter_manager->set_meter_value(type, v);
}
void add_to_meter(uint32_t type, float v) {
  if (g_meter_manager != nullptr) g_meter_manager->add_to_meter(type, v);
}
void subtract_from_meter(uint32_t type, float v) {
  if (g_meter_manager != nullptr) g_meter_manager->subtract_from_meter(type, v);
}

// The summon controls, made on first use on their own slots and enabled;
// their value is the time held.
bool update_summon_control(int32_t id, float dt, float* value) {
  // The two arrays run in parallel and must keep the same order: id 21 matches at index 2, which
  // picks the control built on slot 21. The controls are static so that their state lasts from one
  // call to the next.
  static constexpr int32_t ids[4] = {24, 22, 21, 23};
  static game_control controls[4] = {game_control(24u), game_control(22u), game_control(21u), game_control(23u)};
  for (int i = 0; i < 4; ++i) {
    if (ids[i] != id) continue;
    game_control& c = controls[i];
    // Cleared before the update on each call, so the control is enabled whenever it is polled.
    c.flags = static_cast<uint16_t>(c.flags & ~game_control::flag_disabled);
    // Only the matching control is stepped; the other three keep the state of their own last
    // update.
    c.update(dt, false, false);
    *value = c.get_value(false);
    return c.is_down(false);
  }
  *value = 0.0f;
  // An id outside the four still writes the output, so the caller never reads a stale value.
  return false;
}

// The hero's traversal states: on a web, a pole, a wall or a grind.
bool hero_traversing() {
  const player_interface* pi = g_world != nullptr && g_world->hero != nullptr ? player_interface_of(g_world->hero) : nullptr;
  if (pi == nullptr) return false;
  switch (pi->get_state_id()) {
    case hero_state_crawl:
    case hero_state_swing:
    case hero_state_wall_grind:
    case hero_state_wall_sprint:
    case hero_state_pole_swinging:
    case hero_state_wall_plant:
    case hero_state_wall_evade:
    case hero_state_running_grind: return true;
    default: return false;
  }
}

// The pause menu is the front end's modal screen in play.
bool front_end_modal() { return IGO3DScrapbook::instance().is_active(); }

}  // namespace

void hero_meter_answers(hero_world_services& world) {
  world.set_game_time_scale = &set_game_time_scale;
  world.summon_manager_exists = &summon_manager_exists;
}

void summon_meter_answers(mission_game_services& summons) {
  summons.meter_value = &meter_value;
  summons.meter_min = &meter_min;
  summons.meter_max = &meter_max;
  summons.set_meter = &set_meter;
  summons.add_to_meter = &add_to_meter;
  summons.subtract_from_meter = &subtract_from_meter;
  summons.update_control = &update_summon_control;
  summons.hero_traversing = &hero_traversing;
  summons.front_end_modal = &front_end_modal;
}


int hero_meters_report_line(char* out, size_t size) {
  const hero_meters_tally& t = hero_meters_tally_get();
  const int n = snprintf(out, size, "hero meters: %u registered, advanced in %u frames with the hero", t.most_registered,
                         t.frames_with_owner);
  // The result is the length the whole line needs, not what was stored: a 70 character line in a
  // 64 byte buffer returns 70 with 63 characters kept. A formatting error becomes 0.
  return n < 0 ? 0 : n;
}

int combo_tracker_report_line(char* out, size_t size) {
  const combo_tracker_tally& t = combo_tracker_tally_get();
  const combo_combat_points_tally& points = combo_combat_points_tally_get();
  const hero_combat_meter_tally& meter = hero_combat_meter_tally_get();
  const int n = snprintf(out, size,
                         "combo tracker: %u tables found (%u moves, %u tricks), stepped %u frames with the hero; "
                         "%u combat moves noted worth %.1f points, %u meter rewards worth %.1f",
                         t.tables_found, t.moves, t.tricks, t.frames_with_hero, points.moves,
                         static_cast<double>(points.points), meter.gains, static_cast<double>(meter.gained));
  return n < 0 ? 0 : n;
}
