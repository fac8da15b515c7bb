#pragma once
// What the scripts of live spawn items and missions ask of the population:
// their own live item (spawn position, flag sets, entities, named points,
// the wall point data of their spawn point, forced despawns), city-life
// categories and their important entities, entity types registered with
// the spawn manager, and the spot in front of the nearest quest giver that
// the mission manager's restart path uses. Every operation does nothing,
// and answers its default, without the spawn table manager or a live item
// for the caller.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vector3d.h"

class active_spawn_item;
class entity_base;
class script_instance;

// The first running live item whose script is the caller's (a starting one
// is not yet the caller's).
active_spawn_item* population_live_item_of(const script_instance* caller);

// ---- the caller's live item ----
vector3d population_spawn_position(const script_instance* caller);
vector3d population_neighborhood_center(const script_instance* caller, bool meta);
// Every live item of the caller adds its flag sets.
void population_current_flag_sets(const script_instance* caller, std::vector<std::string>& out);
void population_get_entities(const script_instance* caller, uint32_t count, const char* name,
                             std::vector<entity_base*>& out);
void population_update_point_of_interest(const script_instance* caller, const char* name, const vector3d& at);
// The three vectors of a wall point the caller's item was spawned at.
bool population_spawn_point_wall_data(const script_instance* caller, vector3d out[3]);
void population_force_despawn(const script_instance* caller);
void population_flag_always_on_for_despawn(const script_instance* caller);

// ---- city life and mission categories ----
bool population_is_valid_spawn(uint32_t serial);
void population_categories_of(uint32_t serial, std::vector<std::string>& out);
// The serials of the live items listing the category, then the ids of the
// mission categories of that name.
void population_city_life_of_category(const char* category, std::vector<uint32_t>& out);
void population_create_mission_category(const script_instance* caller, const char* name);
void population_register_important_entity(const script_instance* caller, const char* name, uint32_t handle);
uint32_t population_important_entity(uint32_t id, const char* name);

// ---- cross-neighbourhood items ----
// Whether the selection holds any, ordinary or the quests'.
bool population_cross_spawn_active();

// ---- safe-zone walls: the stages of the caller's cross-neighbourhood item ----
// The current stage := the index; nothing for a caller that runs no such item.
void population_set_safe_zone_wall_index(const script_instance* caller, uint32_t index);
// The current stage, or -1.
int32_t population_safe_zone_wall_index(const script_instance* caller);
// The timers := the fractions of the stage time left, one per point.
void population_save_safe_zone_wall_percentages(const script_instance* caller, const std::vector<float>& fractions);
// The fraction of the stage time each timer has left (0 with no stage time).
void population_safe_zone_wall_percentages(const script_instance* caller, std::vector<float>& out);

// ---- entity types registered with the spawn manager ----
void population_register_entity(const char* item_name, const char* flag_collection);
void population_unregister_entity(const char* item_name);

// The spot 3 units in front of the nearest present quest giver (x-z
// distance), facing it; false when no giver qualifies.
bool find_nearest_quest_giver_spot(vector3d& position, vector3d& facing);
