#pragma once
// The GJK pair query: whether two convex shapes are apart by more than a
// margin, and otherwise the closest points of their surfaces and the contact
// normal, also when they overlap. GJK runs on the shapes' cores (a simplex
// of up to four Minkowski points, Johnson's sub-algorithm with stored subset
// determinants) and adds the margins afterwards; a per-pair cache carries
// the last direction and simplex from one sub-step to the next; overlapping
// cores get an iterative search for the direction of least penetration.
//
// Everything runs in the first shape's frame. The query touches only its
// state, its pair and the pair's cache record, so pairs with states of their
// own may be queried on several threads at once.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "physics/engine/gjk/gjk_geom.h"

struct rigid_body;

// ---- the pair cache's GJK fields ----

inline constexpr uint32_t gjk_cache_used = 0x1;       // used in this frame
inline constexpr uint32_t gjk_cache_swapped = 0x2;    // the pair cache's own: held in the other order
inline constexpr uint32_t gjk_cache_direction = 0x4;  // the direction is valid
inline constexpr uint32_t gjk_cache_simplex = 0x8;    // the witness points are valid

// What a pair's cache record carries for the query, in the record's order:
// the last separating direction (world axes, from the second shape towards
// the first), up to three simplex point pairs (first shape's point in its
// frame, second shape's point in its frame) with their count, the record's
// key (two words the pair cache's tree keeps; the query never reads them)
// and the flags. The pair cache's record embeds this and adds its tree links.
struct gjk_pair_cache {
  vector4 direction;
  vector4 points_a[3];
  vector4 points_b[3];
  int32_t point_count;
  uint32_t key[2];
  uint32_t flags;
};
static_assert(offsetof(gjk_pair_cache, points_a) == 16);
static_assert(offsetof(gjk_pair_cache, points_b) == 64);
static_assert(offsetof(gjk_pair_cache, point_count) == 112);
static_assert(offsetof(gjk_pair_cache, flags) == 124);
static_assert(sizeof(gjk_pair_cache) == 128);

// ---- the query state ----

// The closest points of the two surfaces and the unit normal from the
// second shape towards the first, in the first shape's frame.
struct phys_gjk_result {
  vector4 point_a;
  vector4 point_b;
  vector4 normal;
};

inline constexpr uint32_t gjk_state_margin_mode = 0x1;       // stop once the cores are known apart beyond R
inline constexpr uint32_t gjk_state_penetration_only = 0x2;  // touch test only: no surface points

// One running query's working record; the caller keeps one per thread (or
// per pair) and reuses it.
struct alignas(16) phys_gjk_state {
  matrix4x4 relative;  // the second shape's pose in the first's frame
  phys_gjk_result result;
  uint32_t flags;
  uint32_t used;           // simplex slots in use (bits 0-3)
  uint32_t previous_used;  // the set before the last point was added
  int32_t iterations;
  vector4 a[4];        // first shape's support points
  vector4 b[4];        // second shape's support points, in the first's frame
  vector4 b_local[4];  // the same in the second shape's frame
  vector4 w[4];        // Minkowski points a - b + offset
  vector4 v;           // the closest vector of the used set
  vector4 offset;      // added to every w (the penetration search's shift)
  float v_length_squared;
  float delta;      // the best lower bound of the squared distance; -1 before any
  float radius;     // summed margins plus the query's margin
  float tolerance;  // on |v|^2
  float dots[4][4];
  float det[16][4];        // per subset, the determinant of each of its slots
  uint32_t subset_known;   // the subsets whose determinants are current
};

// ---- the collision pair ----

struct phys_collision_pair;

// Asked, when a pair touches, whether it goes on to contact building.
class phys_pair_filter {
 public:
  virtual bool accept(const phys_collision_pair& pair) = 0;

 protected:
  ~phys_pair_filter() = default;
};

struct phys_collision_pair {
  const phys_gjk_geom* shape_a;
  const phys_gjk_geom* shape_b;
  const matrix4x4* pose_a;
  const matrix4x4* pose_b;
  const matrix4x4* contact_pose_a;  // the two further poses of the manifold builder
  const matrix4x4* contact_pose_b;
  rigid_body* body_a;  // either may be null
  rigid_body* body_b;
  gjk_pair_cache* cache;  // null: no cache
  float material[2];
  uint32_t settings[3];
  phys_gjk_state* state;
  phys_gjk_result* result;  // set by the query: the state's result, or null in the touch test
  phys_pair_filter* filter;  // null: every touching pair is built
  void* contact_context;
  phys_collision_pair* next;
};

// ---- the query ----

enum phys_gjk_code : int32_t {
  phys_gjk_apart = 0,        // apart beyond the summed radii plus margin
  phys_gjk_closest = 1,      // closest points found
  phys_gjk_overlap = 2,      // the cores overlap (direction found, or touch test)
  phys_gjk_no_answer = 3,    // an empty shape, or no direction could be found
};

// True when the shapes touch or overlap within the margin; then (unless
// penetration_only) the state's result holds the points and the normal.
bool phys_gjk_query(phys_gjk_state& state, phys_collision_pair& pair, float margin, bool penetration_only);
// One pair's query as the collision step asks it, in the pair's own state:
// false at once when either pose is not finite, else the query with the
// step's margin (0.1). True when the pair touches and the state holds its
// result.
bool phys_collide_pair_query(phys_collision_pair& pair);
int32_t phys_gjk_distance(phys_gjk_state& state, phys_collision_pair& pair);
int32_t phys_gjk_run(phys_gjk_state& state, phys_collision_pair& pair, const vector4& initial_direction, bool retry);
// The direction of least penetration of two overlapping shapes, estimated
// from their Minkowski difference sampled along the twelve vertices of an
// icosahedron (the state's relative pose must be current).
vector4 phys_penetration_direction_search(phys_gjk_state& state, const phys_collision_pair& pair);

// Queries every pair of the list in order (margin 0.1) and builds the
// contact manifold of each touching pair its filter accepts. A pair with a
// non-finite pose is passed over.
void phys_collide_pairs(phys_collision_pair* first);

// The contact manifold of a touching pair, built by the contact builder its
// contact context points at (none: no contacts).
void phys_build_contact_manifold(phys_collision_pair& pair);

// The twelve unit directions of the penetration search (tests).
extern const vector4 phys_penetration_directions[12];
