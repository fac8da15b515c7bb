#pragma once
// Entity searches near a point (scripts, radius damage, anchor finding),
// the search mask scripts pass them, the collision filter of their line
// checks, and the small collision-pair and hit-list records beside them.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity;
class entity_base;
struct region;

// Search mask bits: an entity passes when every condition whose bit is set
// holds (bits 22 to 29 are options of the legacy radius search).
namespace search_mask {
inline constexpr uint32_t has_ai_core = 1u << 1;
inline constexpr uint32_t damage = 1u << 2;
inline constexpr uint32_t physical = 1u << 3;
inline constexpr uint32_t script_data = 1u << 4;
inline constexpr uint32_t special_target = 1u << 5;
inline constexpr uint32_t switch_obj = 1u << 6;
inline constexpr uint32_t grenade = 1u << 7;
inline constexpr uint32_t damage_root = 1u << 8;
inline constexpr uint32_t mesh_collision = 1u << 9;
inline constexpr uint32_t vehicle = 1u << 10;
inline constexpr uint32_t not_vehicle = 1u << 11;
inline constexpr uint32_t hates_hero_team = 1u << 12;
inline constexpr uint32_t civilian = 1u << 13;
inline constexpr uint32_t civilian_or_hostile = 1u << 14;
inline constexpr uint32_t friendly = 1u << 15;
inline constexpr uint32_t civilian_or_friendly = 1u << 16;
inline constexpr uint32_t visible_or_hero = 1u << 17;
inline constexpr uint32_t not_visible = 1u << 18;
inline constexpr uint32_t alive = 1u << 19;
inline constexpr uint32_t dead = 1u << 20;
inline constexpr uint32_t filter_not_capsule = 1u << 21;
inline constexpr uint32_t line_static_filter_b = 1u << 22;
inline constexpr uint32_t filter_test_2 = 1u << 23;
inline constexpr uint32_t filter_beamable = 1u << 24;
inline constexpr uint32_t filter_test_20 = 1u << 25;
inline constexpr uint32_t line_recheck = 1u << 26;
inline constexpr uint32_t use_render_centre = 1u << 27;
inline constexpr uint32_t use_visual_radius = 1u << 28;
inline constexpr uint32_t exact_collision = 1u << 29;
}  // namespace search_mask

bool entity_passes_search_mask(entity_base* e, uint32_t mask);

// The entity filter of the legacy search's line checks; the first option
// set decides.
struct find_entities_dynamic_collision_filter {
  static constexpr uint32_t not_capsule = 0x4000;
  static constexpr uint32_t test_2 = 2;
  static constexpr uint32_t beamable = 4;
  static constexpr uint32_t test_20 = 0x20;
  uint32_t options;
  bool accept(entity_base* e) const;
};

// What the searches ask of the collision area, which owns the spatial
// structures and the line checks (the entity grid walk, the line checks,
// geometry bounds and distances and the collision system's entity test), is
// asked of actor_physics (entity/actor/actor_services.h).

// What the region walk of the searches asks of the world's districts is
// asked of scene_entity_world (entity/scene_entity_container.h).

// The shared result list of the searches, emptied by each search.
entity** find_entities_results();
uint32_t find_entities_result_count();
void find_entities_results_free();

// Every entity in the subdivision boxes that the sphere touches that passes
// the mask (no exact distance test): the number of results.
uint32_t find_entities_in_sphere(const vector3d& centre, float radius, uint32_t mask);
// The region walk with distance and line-of-sight options (mask bits 21-29).
uint32_t find_entities_in_radius_legacy(uint32_t mask, const vector3d& centre, float radius, region* r);

// Pairs of entities that ignore each other's collisions for a time.
struct collision_ignore_pair {
  uint32_t a;
  uint32_t b;
  uint32_t flag;
  float seconds;
};
collision_ignore_pair* collision_ignore_pair_add(uint32_t a, uint32_t b, uint32_t flag, float seconds);
uint32_t collision_ignore_pair_count();
collision_ignore_pair* collision_ignore_pairs();
void collision_ignore_pairs_clear();

// Hits a weapon collects before applying them, one entry per damage root.
struct damage_hit {
  entity_base* root;
  uint32_t owner_word;
  vector3d position;
  vector3d direction;
  uint32_t hits;
  float amount;
  uint32_t extra;
};
struct damage_hit_list {
  uint32_t owner_word;
  damage_hit* items;
  uint32_t count;
  uint32_t capacity;

  void add_hit(entity_base* e, const vector3d& position, const vector3d& direction, float amount, uint32_t extra);
  void clear();
};
