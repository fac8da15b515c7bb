#pragma once
// The hero's target searches: the focus, lock and side targets of the
// lock-on, and the air targets (the enemy above, the landing target and the
// jump assist's web target). They are operations of the hero interface
// (hero/player/quellan_dvx_player_interface.h); their bodies and numbers are
// in hero_target_searches.cpp. Every search that asks the best-target query
// (hero/player_interface/searches/target_list_search.h) holds the AI list's lock
// from before its first query to after its last, and lets go of it on every
// path out, a throw included.
//
// What the hero's searches ask of the world they search (hero_search_world):
// the AI's registered entities and poles beside the AI list (the defaults
// find nothing), the anchor searches' line checks, play area, entity walk,
// static geometry and sight blockers (hero/traversal/anchor_queries.h), and
// the common damageable-entity search. The app installs what the game's
// world answers, in one install (hero_search_link.cpp).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
struct anchor_blocker;
struct anchor_geometry_query;
struct damageable_search_limits;
struct subdivision_visitor;

struct hero_search_services {
  // The nearest live registered entity closer than the radius to the
  // position, or null; takes the registry's own lock inside. TODO(ai): which
  // entities enter the list of registered entities, and how one says it is
  // unavailable, is not known, so the default finds none.
  entity_base* (*find_nearest_registered_entity)(const vector3d& position, float radius);
  // The registered entity that the best-target scoring (team 20) puts first
  // from the searcher along the direction, or 0. The six numbers are the
  // near and far distance, the lower and upper height, the cone's cosine and
  // the elevation limit. TODO(ai): no list of registered entities, as above.
  entity_handle (*find_best_registered_entity)(entity_base* searcher, const float numbers[6], uint32_t flags,
                                               const vector3d& direction);
  // The pole search round a point: true with the midpoint of the two end
  // points of a live pole within the radius.
  bool (*find_pole_midpoint)(entity_base* hero, const vector3d& point, float radius, vector3d* midpoint);

  // ---- the anchor searches' world ----
  // The world is reached through these so the searches run the same over
  // the live city and over a small hand-placed set.
  // A line check with the two standard filters; true on a hit, with its point.
  bool (*line_check)(const vector3d& from, const vector3d& to, vector3d* hit_point);
  // True when the point lies in the world's play area (or there is none):
  // the glass house's walls, selected by its level.
  bool (*play_area_contains)(const vector3d& point);
  // The play area selection word and whether the play area list is empty.
  int32_t (*play_area_selection)();
  bool (*play_area_list_empty)();
  // Hands every entity of the subdivision nodes overlapping the sphere to
  // the visitor (an entity may come more than once).
  void (*visit_entities)(const vector3d& centre, float radius, subdivision_visitor& visitor);
  // The anchor points the static geometry in the box offers near the ideal
  // point (each piece's closest features to the ideal point as seen from the
  // hero); emit(context, point, normal) once each.
  void (*geometry_points)(const anchor_geometry_query& query,
                          void (*emit)(void* context, const vector3d& point, const vector3d& normal),
                          void* context);
  // The pieces in the box that block the AI's line of sight; at most
  // `capacity`, the count returned.
  uint32_t (*gather_blockers)(const vector3d& min, const vector3d& max, anchor_blocker* out, uint32_t capacity);
  // Whether the segment hits the piece.
  bool (*blocker_hits)(const anchor_blocker& blocker, const vector3d& from, const vector3d& to);

  // ---- the damageable search ----
  // The common damageable-entity search (searching entity or none, position,
  // reference direction, a further vector, limits) -> the best entity or none.
  // The app installs the AI's search; without it nothing is found.
  entity_base* (*find_damageable)(entity_base* searcher, const vector3d& position, const vector3d& reference,
                                  const vector3d& further, const damageable_search_limits& limits);
};
extern service_table<hero_search_services> hero_search_world;

// The flag words of the best-target queries.
inline constexpr uint32_t hero_air_target_flags = 0x10011;
inline constexpr uint32_t hero_jump_assist_flags = 0x50051;
inline constexpr uint32_t hero_lock_on_flags = 0x11500d1;
inline constexpr uint32_t hero_side_target_flags = 0x50011;
// While the attack has this much of timer b left, the side-target search
// keeps the lock target it has.
inline constexpr float hero_lock_keep_attack_time = 0.003f;
