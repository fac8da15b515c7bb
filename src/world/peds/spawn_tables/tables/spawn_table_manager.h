#pragma once
// The spawn table manager: which spawn items the city brings to life and
// when. The region spawn manager makes it and reaches it through a
// process-wide pointer; the scripts' zone functions go through it and do
// nothing while it does not exist.
//
// Once a frame it paces city life (build-up, pressure, rest), despawns the
// live items that fell behind the hero, and fills the quotas from the pools
// the neighbourhood's tables put together.

#include <vector>

class active_spawn_item;
class script_instance;
class static_spawn_item;
struct spawn_pacing_table;

#include "core/base/stub_log.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_table_selection.h"

class spawn_table_manager {
 public:
  spawn_table_selection selection;
  // The region spawn manager sets it to 80 as it makes the manager; nothing
  // here reads it, nor the street percent figures or the distance override
  // (which nothing turns on).
  int32_t pacing = 0;
  uint8_t street_percent_override = 0;
  float street_percent = 0.2f;
  float default_street_percent = 0.2f;
  float distance_override = 0.0f;
  uint8_t distance_override_enabled = 0;
  // Stars mode only, which nothing turns on.
  uint8_t stars_damage_enabled = 0;
  // Set by the region pack manager while live items wait for their packs
  // to leave, cleared when its unload pass has emptied; no quota round
  // spawns while it is set.
  uint8_t quota_blocked = 0;

  // Reserved positions the manager made (and frees on release) and those
  // that belong to spawn point data (only unlisted on release).
  std::vector<reserved_spawn_position*> owned_positions;
  std::vector<reserved_spawn_position*> borrowed_positions;

  // The distances the population keeps to the hero: new items appear in the
  // ring of the minimum and maximum about a point the lookahead ahead of
  // the hero, and go beyond the despawn distance.
  float spawn_min_distance = 90.0f;
  float spawn_max_distance = 200.0f;
  float despawn_distance = 300.0f;
  float lookahead_distance = 24.0f;

  // The level's spawn tables, chosen for the neighbourhood later.
  void load(const char* level_name, void* level_pack) { selection.load_tables(); }
  // Set by the scripts: the collectible orbs stay hidden and nothing is
  // collected while it is non-zero.
  uint8_t collectibles_disabled = 0;

  // Its frame: the collectible orbs, then (between missions, or while a
  // script populates the mission) the pacing, the despawn pass, the quota
  // fill and the promotion of the items that started. The nearest quest
  // giver is chosen first, outside the gate.
  void frame_advance(float dt);

  // ---- the frame's steps ----
  void update_pacing(float dt);
  void despawn_far_items();
  void fill_quotas(float dt);
  void update_respawn_records(float dt);
  void spawn_standing_items(float dt);
  void promote_started_items();
  // A random item of the pool spawned where it finds room; its live item
  // joins new_items.
  active_spawn_item* spawn_random_from(const std::vector<static_spawn_item*>& pool);

  // ---- live items ----
  // Out of the list: its saved state dropped, released with its packs, out
  // of the pack manager's records, its quota class counted down; the
  // position after it. The caller destroys it.
  std::vector<active_spawn_item*>::iterator remove_live_item(std::vector<active_spawn_item*>& list,
                                                             active_spawn_item* item, bool count_as_quest);
  // Out of new_items and live_items; counted down only from live_items.
  void unlist_live_item(active_spawn_item* item);
  // Every live item removed and destroyed; the active counts go to 0.
  void despawn_all();
  // The live item running the instance has succeeded: it despawns without a
  // respawn, and the pacing counts a completion.
  void record_city_life_success(const script_instance* instance);
  // A mission's start or clean-up, or a restart of play: every live item
  // gone, the pools and zones emptied, the placement figures back to 90,
  // 200, 300 and 24, the collectibles shown and the pacing override gone.
  void reset();
  // An owned position loses its claim, its spawn data and its memory; a
  // borrowed one is only unlisted; one in neither list is left as it is.
  void release_position(reserved_spawn_position* at);
  // A respawn record's position: one still listed is released as any; one
  // the record took out of its list is freed when the manager made it and
  // left alone when it belongs to spawn point data.
  void release_respawn_position(reserved_spawn_position* at, bool borrowed);
  // No other held position, owned or borrowed, lies within 90 units of it
  // in the ground plane.
  bool is_position_clear(const reserved_spawn_position* at) const;
  // The position searches about the hero (spawn_position_search.h); both
  // fail without a hero.
  bool find_free_position(reserved_spawn_position** out, uint32_t type);
  bool find_position_in_list(const char* name, reserved_spawn_position** out, bool is_always_on, bool is_friendly,
                             bool uses_default_despawn_distance);
};

extern spawn_table_manager* g_spawn_table_manager;
