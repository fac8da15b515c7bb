#pragma once
// The swing anchor finder: where the web of a swing (or a zip to a point)
// attaches. From the hero's position, facing and velocity it works out an
// ideal point ahead of and above him, collects the usable points near it
// (static geometry corners and edges, placed anchor markers and line
// anchors), ranks them by distance to the ideal point and answers the best
// one that passes the validity tests: inside the cone, strictly between the
// minimum and maximum distance, high enough above the ground, in sight. A
// fast hero with nothing near the ideal point gets a second search to the
// left and right of it.
//
// A finder is made on the stack for one search with the caller's tunables;
// it holds no heap state. The blockers that stopped the last search's lines
// of sight are remembered (by identity only) and tried first next time.

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/traversal/anchor_queries.h"

class entity_base;
struct anchor_candidate;

inline constexpr float anchor_search_max_half_extent = 28.0f;
inline constexpr float anchor_search_sphere_limit = 28.867514f;  // 100 / sqrt(12)

// One search's query (10 floats).
struct anchor_query {
  vector3d origin;       // the hero's position
  vector3d direction;    // unit vector from origin to ideal_point
  vector3d ideal_point;
  float cone_cos;
};

// A search's answer (13 words).
struct anchor_result {
  static constexpr uint32_t point_set = 0x1, normal_set = 0x2, second_point_set = 0x4, entity_set = 0x8,
                            score_set = 0x10, found = 0x20;

  vector3d point{0, 0, 0};
  vector3d normal{0, 0, 0};
  vector3d second_point{0, 0, 0};
  entity_base* entity = nullptr;  // null for geometry and for anchors held by a conglomerate clone
  float score = 0.0f;
  float measure = -1.0f;          // the validation's squared distance or ground clearance
  uint32_t flags = 0;
};

// Line-of-sight blockers of one search.
struct anchor_blocker_list {
  static constexpr uint32_t capacity = 256;
  anchor_blocker items[capacity];
  uint32_t count = 0;
};

class swing_anchor_finder {
 public:
  swing_anchor_finder(float forward_distance, float height, float reach_scale, float min_distance_sq,
                      float max_distance_sq, float cone_cos);
  virtual ~swing_anchor_finder() = default;

  // Searches around the query's ideal point; velocity and offset are not read.
  virtual bool find(entity_base* hero, const vector3d& velocity, const vector3d& offset, anchor_result& result,
                    bool restricted, const anchor_query& query);
  // Builds the query from the hero's pose with this finder's cone, then find.
  virtual bool find_from_entity(entity_base* hero, const vector3d& velocity, const vector3d& offset,
                                anchor_result& result, bool restricted);
  // find_from_entity, then (for a wide cone) the search to the left and right.
  virtual bool find_with_side_search(entity_base* hero, const vector3d& velocity, const vector3d& offset,
                                     anchor_result& result, bool restricted);
  // The unrestricted validation (distance band, ground rules, line of sight).
  virtual bool validate_candidate(const anchor_candidate& c, const anchor_query& q, float& limit, float& measure,
                                  float ground, anchor_blocker_list& blockers, uint32_t& blocker);

  // The restricted validation (distance band and line of sight only).
  bool validate_basic(const anchor_candidate& c, const anchor_query& q, float& limit, float& measure,
                      anchor_blocker_list& blockers, uint32_t& blocker);
  // The query for a hero at position with forward axis, velocity and offset.
  static void build_query(anchor_query& out, const swing_anchor_finder& finder, const vector3d& position,
                          const vector3d& forward, const vector3d& velocity, const vector3d& offset, float cone);
  // The hero's ideal point without searching (a crawling or wall-sprinting
  // hero on a wall looks along his up axis).
  static vector3d& ideal_point_for(const swing_anchor_finder& finder, entity_base* hero, const vector3d& velocity,
                                   const vector3d& offset, vector3d& out);
  // find_with_side_search with a zero offset.
  bool find_with_side_search_no_offset(entity_base* hero, const vector3d& velocity, anchor_result& result,
                                       bool restricted);

  float forward_distance;
  float height;
  float reach_scale;
  float min_distance_sq;
  float max_distance_sq;
  float min_distance;
  float max_distance;
  float cone_cos;
  float clearance_limit;
  vector3d last_ideal_point;
};

// True when the unit vector from the query's origin to the point lies
// strictly inside the query's cone.
bool anchor_query_in_cone(const anchor_query& q, const vector3d& point);
// The segment from origin (moved 0.01 towards point) to point against each
// blocker in order; true when clear, else the first blocker hit is reported.
bool anchor_line_of_sight(const anchor_blocker_list& blockers, uint32_t& blocker, const vector3d& origin,
                          const vector3d& point);

// The blockers remembered from the last search (identities only); a
// district's unload forgets them all, since their memory may go with it.
uint32_t swing_anchor_remembered_blocker_count();
void swing_anchor_forget_blockers();

// Pole records: the ends of the line anchor (through the owner's transform
// when the owner resolves), whether it resolves, its angle above the
// horizontal and its entity.
vector3d pole_get_point_a(const pole_record& pole);
vector3d pole_get_point_b(const pole_record& pole);
bool pole_is_valid(const pole_record& pole);
float pole_get_inclination(const pole_record& pole);
entity_base* pole_get_entity(const pole_record& pole);
