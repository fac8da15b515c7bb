#include "app/hero_links/progression/hero_meters_link.h"

#include <cstdio>

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/meter_manager.h"
#include "world/peds/summon_manager.h"

namespace {

// The game clock is the world's clock: the reflexes slow the world down.
void set_game_time_scale(float scale) {
  if (g_world != nullptr) set_global_time_dilation(&g_world->clock, scale);
}

bool summon_manager_exists() { return g_summon_manager != nullptr; }

}  // namespace

void install_hero_meter_services() {
  hero_reflexes_services reflexes{};
  reflexes.set_game_time_scale = &set_game_time_scale;
  hero_reflexes.install(reflexes);
  meter_behavior_services behaviors{};
  behaviors.summon_manager_exists = &summon_manager_exists;
  meter_behavior_hooks.install(behaviors);
}

void remove_hero_meter_services() {
  hero_reflexes.reset();
  meter_behavior_hooks.reset();
}

int hero_meters_report_line(char* out, size_t size) {
  const hero_meters_tally& t = hero_meters_tally_get();
  const int n = snprintf(out, size, "hero meters: %u registered, advanced in %u frames with the hero", t.most_registered,
                         t.frames_with_owner);
  return n < 0 ? 0 : n;
}

int combo_tracker_report_line(char* out, size_t size) {
  const combo_tracker_tally& t = combo_tracker_tally_get();
  const int n = snprintf(out, size, "combo tracker: %u tables found (%u moves, %u tricks), stepped %u frames with the hero",
                         t.tables_found, t.moves, t.tricks, t.frames_with_hero);
  return n < 0 ? 0 : n;
}
