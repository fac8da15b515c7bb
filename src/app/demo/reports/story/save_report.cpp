#include "app/demo/reports/story/save_report.h"

#include <cstdio>

#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/world_frame/world.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/rpg_interface.h"
#include "world/missions/quests/quest_manager.h"

namespace {

struct tally {
  // The game's own counts as last sampled: the summary is written after the
  // game has gone.
  game_data::tally counts;
  uint32_t written_seen = 0;
  uint32_t loaded_seen = 0;
  bool load_to_sample = false;
  bool have_saved = false;
  bool have_loaded = false;
  bool have_now = false;
  save_report_state saved, loaded, now;
};
tally& state() {
  static tally t;
  return t;
}

// The state a save carries, as the game holds it now; false until the
// hero is in the world (his experience is part of it).
bool game_state_now(save_report_state* out) {
  entity_base* hero = g_world != nullptr ? g_world->hero : nullptr;
  if (hero == nullptr || g_quest_manager == nullptr) return false;
  save_report_state s;
  const quest_manager& q = *g_quest_manager;
  s.collected = q.collected_count > 0 ? static_cast<uint32_t>(q.collected_count) : 0u;
  s.collectibles = q.collectible_count();
  for (const quest_manager::quest_record& r : q.quests)
    if (r.progress == quest_manager::quest_completed) ++s.quests_completed;
  if (auto* rpg = dynamic_cast<rpg_interface*>(entity_get_interface(hero, interface_type_rpg)))
    s.experience = rpg->experience_pool;
  *out = s;
  return true;
}

}  // namespace

std::string save_report_state_text(const save_report_state& s) {
  char text[160];
  std::snprintf(text, sizeof text, "%u of %u collectibles, %u quests completed, experience %.0f", s.collected,
                s.collectibles, s.quests_completed, s.experience);
  return text;
}

void save_report_sample() {
  tally& t = state();
  const game_data* d = g_game != nullptr ? g_game->storage : nullptr;
  t.have_now = game_state_now(&t.now) || t.have_now;
  if (d == nullptr) return;
  t.counts = d->counts;
  if (d->counts.written != t.written_seen) {
    t.written_seen = d->counts.written;
    t.have_saved = game_state_now(&t.saved) || t.have_saved;
  }
  if (d->counts.loaded != t.loaded_seen) {
    t.loaded_seen = d->counts.loaded;
    t.load_to_sample = true;
  }
  // A save loaded from the front end applies before the world has its
  // hero: the state is read once he is there.
  if (t.load_to_sample && game_state_now(&t.loaded)) {
    t.load_to_sample = false;
    t.have_loaded = true;
  }
}

int save_report_line(char* out, size_t size) {
  const tally& t = state();
  const game_data::tally& counts = t.counts;
  std::string line = "saves: " + std::to_string(counts.written) + " written, " + std::to_string(counts.loaded) +
                     " loaded, " + std::to_string(counts.refused) + " refused";
  if (t.have_now)
    line += "; " + std::to_string(t.now.collected) + " of " + std::to_string(t.now.collectibles) +
            " collectibles picked up";
  if (t.have_saved) line += "; saved state: " + save_report_state_text(t.saved);
  if (t.have_loaded) line += "; loaded state: " + save_report_state_text(t.loaded);
  return std::snprintf(out, size, "%s", line.c_str());
}
