#pragma once
// The surface distance field of the crawl IK and its cache, and the walk of
// a crawl surface frame over the surface.
//
// The field's value at a point is the distance to the nearest surface of the
// gathered collision geometry (nearest_surface_distance). It is sampled on a
// 0.1 grid and interpolated trilinearly between the eight corners of the cell
// around the point. Corner samples live in one process-wide cache: a fixed
// hash of 2048 buckets keyed by the corner, plus a list of the same samples
// ordered by last use (newest first), trimmed each frame to the 1500 most
// recently used.
//
// The cache has no lock of its own: every lookup, walk and trim runs with
// crawl_ik_lock (anim/ik/crawl/crawl_ik_lock.h) held. Its samples come from a
// fixed-size pool (at most 10 blocks of 1024) under the controller pools'
// shared lock; when the pool is exhausted a corner's fresh value is used
// without being cached.

#include <cstdint>

#include "anim/jobs/animation_runtime_services.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;

inline constexpr float surface_grid_scale = 10.0f;  // grid units per world unit (a 0.1 grid)
inline constexpr uint32_t surface_distance_bucket_count = 2048;
inline constexpr uint32_t surface_distance_keep_count = 1500;
inline constexpr uint32_t surface_distance_pool_block_limit = 10;
// A corner with no surface in reach (the largest float) counts as this far
// from any: far above any body height, and finite, so the interpolation and
// its gradient stay finite.
inline constexpr float surface_distance_far = 5.0f;

struct surface_distance_sample {
  vector3d position;  // the grid corner
  float w;            // 0
  float value;
  surface_distance_sample* chain_next;
  surface_distance_sample* next;      // toward the least recently used end
  surface_distance_sample* previous;  // toward the most recently used end
};
static_assert(sizeof(surface_distance_sample) == 32);

struct surface_distance_cache {
  surface_distance_sample* buckets[surface_distance_bucket_count];
  // Circular: the sentinel's next is the most recently used sample, its
  // previous the least recently used.
  surface_distance_sample use_list;
  uint32_t keep_count;
  uint32_t created;  // samples created since the last trim
  uint32_t hits;     // cache hits since the last trim
  bool verify;       // a hit samples the field again (the entry keeps its value)
};

// The process-wide cache.
surface_distance_cache& surface_distance_cache_instance();
// The number of samples on the use list (walks it).
uint32_t surface_distance_cache_size();

namespace tlFixedHash {
// Each coordinate times the grid scale, rounded to the nearer whole number
// (the lower one on a tie); (rz * 1348817 + ry * 75331 + rx) & (buckets - 1).
uint32_t compute_hash(const vector3d& p, uint32_t bucket_count);
// Unlinks the sample at p from its bucket: into out when given (the caller
// then owns it), else back to the pool. False when there is none.
bool remove(surface_distance_cache& cache, const vector3d& p, surface_distance_sample** out);
}  // namespace tlFixedHash

// The first sample of p's bucket within 1e-4 of p, or null.
surface_distance_sample* fixed_position_hash_find(const vector3d& p);

// The value of one grid corner: from the cache (the sample becomes the most
// recently used), else sampled and cached.
float surface_distance_corner(const vector3d& corner, const collision_object_list* query);

// The eight corner values of the cell around p, in the order (0,0,0),
// (0,0,.1), (0,.1,0), (0,.1,.1), (.1,0,0), (.1,0,.1), (.1,.1,0), (.1,.1,.1);
// returns p's position in the cell (each component in [0, 1)).
vector3d field_cell_samples(const vector3d& p, const collision_object_list* query, float values[8]);
// The trilinear value at fraction f of a cell with corner values v.
float field_interpolate(const vector3d& f, const float v[8]);
// The trilinear value at p.
float field_value(const vector3d& p, const collision_object_list* query);
// A point near start on the field's level set at `level`.
vector3d project_to_level(const vector3d& start, float level, const collision_object_list* query);
// Projects p onto level + offset: point = the projection, normal = unit(point
// - p), or a vector at right angles to fallback when the two coincide.
void surface_point_and_normal(const vector3d& p, float level, float offset, const collision_object_list* query,
                              const vector3d& fallback, vector3d* normal, vector3d* point);

// The walker is the crawl surface frame: position, up (the normal), forward
// (the tangent), body height (the level) and headroom (the offset), and the
// owner that the gathers leave out.

// forward = direction without its part along up, normalised; unchanged when
// that part is shorter than 0.0001.
void surface_walker_set_direction(crawl_surface_frame& walker, const vector3d& direction);
// One step of `distance` along the surface; out = the surface point under it.
void surface_walker_step(crawl_surface_frame& walker, float distance, const collision_object_list* query,
                         vector3d* out);
// Moves the frame |distance| along its forward over the surface (backwards,
// keeping the forward, for a negative distance), in steps of at most
// min(0.9 * height, 0.1) and at most 30 of them. Without a query it gathers
// the geometry within 1.5 for the walk. keep_heading holds the walk to the
// plane of the starting up and forward.
void surface_walk(crawl_surface_frame& walker, float distance, const collision_object_list* query,
                  bool keep_heading);
// Set by a step that moved more than 1.5 times its length and by a walk that
// used all its steps.
extern bool surface_walk_went_wrong;

// Keeps the 1500 most recently used samples and frees the rest (all of them
// with evict_all); zeroes the created and hit counters.
void surface_distance_cache_trim(bool evict_all);

// The crawl's collision gather (als_game_source().gather) asks with these flags.
inline constexpr uint32_t crawl_gather_query_flags = 0x30;
inline constexpr float crawl_gather_radius = 1.5f;
