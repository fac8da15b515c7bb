#pragma once
// The parts of the moved-entity sweep around the collision library: the
// cache of sphere queries per moving entity, the candidates of a record's
// sweep (the other moving records of its group, then the cached static and
// entity candidates), the sweep step that builds each record's swept capsule,
// and the step that writes each resolved transform back to its entity.

#include <cstdint>
#include <unordered_map>

#include "core/base/service_table.h"
#include "physics/collision_geometry.h"
#include "physics/sweep/trajectory_records.h"

struct local_collision_result;

// A record's swept capsule: its start and end segments with their radii,
// and its candidates. When the proximity cache could not keep the query
// its candidates came from, the entry holds that result until the pass is
// done with the candidates (sweep_entry_release).
struct sweep_entry {
  motion_capsule start;
  motion_capsule end;
  motion_candidate* candidates;
  local_collision_result* uncached;
};

// The bounding sphere of a swept capsule: centred between the extremes of
// the four end points, reaching the farthest of them plus the larger radius.
void motion_bounding_sphere(const sweep_entry& entry, vector3d& centre, float& radius);

// ---- the sweep's sphere queries ----

// The sphere query around a moving entity (excluded, and the subject):
// static sphere-test filter, entity filter EXCLUDE_ENTITY, VALID_COLLISION_PAIR
// and SPHERE_TEST, query flags bits 2 to 5. Null when the heap has no room.
local_collision_result* motion_query_sphere(const vector3d& centre, float radius, entity_base* key);
// Gives back a result's own primitives (null: nothing happens). Every result
// draws on one pool, whose blocks go when the last result does.
void motion_release_result(local_collision_result* result);
// The candidate list of a result (null: none).
motion_candidate* motion_result_candidates(local_collision_result* result);
// Results made and not yet given back (0 after every pass; tests).
uint32_t motion_query_results_live();
// EXCLUDE_ENTITY and VALID_COLLISION_PAIR for `other` with `subject`; the
// conglomerate argument is `other` when it is a dynamic conglomerate clone.
bool motion_valid_pair(entity_base* other, entity_base* subject);

// A scratch arena for one pass: records of any size, 16-aligned, taken
// from blocks that it keeps for the next pass when reset.
struct scratch_arena {
  query_scratch scratch;  // take() serves from the arena
  struct block* blocks;
  uint32_t used;  // bytes used in the newest block
};
void scratch_arena_init(scratch_arena& arena);
// Everything taken is given back; the blocks stay.
void scratch_arena_reset(scratch_arena& arena);
void scratch_arena_free(scratch_arena& arena);

// ---- the proximity query cache ----

inline constexpr uint32_t proximity_cache_buckets = 256;
inline constexpr uint32_t proximity_cache_block_nodes = 128;
inline constexpr uint32_t proximity_cache_max_blocks = 10;
// A cached sphere still serves when the new one reaches at most this far
// beyond it.
inline constexpr float proximity_cache_slack = 0.01f;
// A new query asks this much farther than the sweep it is for. The later
// sub-steps of the frame sweep what is left of the move from where the
// contacts put the capsule, and a contact turns the move aside: without the
// room, nearly every sub-step after the first reached out of its first
// sphere and asked the world again.
inline constexpr float proximity_cache_reach = 0.15f;

// The cached query result for the key entity when its swept sphere lies
// within the cached sphere (plus 0.01), else the result of a new query of
// the swept sphere grown by proximity_cache_reach, cached with that sphere.
// A cached result may name more than the sweep reaches; what it reaches is
// named in the order a query of its own would give.
// With the node pool exhausted ("Out of pool memory limit") the new result
// is returned uncached: *kept is false and the caller owns it (release it
// with motion_release_result once its candidates are no longer used);
// otherwise *kept is true and the cache releases the result.
local_collision_result* proximity_cache_query(query_scratch* allocator, entity_base* key, const sweep_entry& entry,
                                              bool* kept);
// Releases every result into the allocator and empties the cache.
void proximity_cache_clear(query_scratch* allocator);
uint32_t proximity_cache_hits();
uint32_t proximity_cache_misses();
// Nodes taken from the pool (tests).
uint32_t proximity_cache_nodes_in_use();
// Frees the pool's blocks; the cache must be clear (shut-down, tests).
void proximity_cache_release_pool();

// ---- the sweep step ----

// The candidates of one record's sweep: each other record of the group whose
// entity has collision geometry, collisions on (flag 0x4000), bit 18 of its
// second flag word clear, passes the pair filter and whose sphere meets the
// entry's (marked moving, newest first); then the key entity's cached
// candidates, without the entities the cache names too. A result the cache
// could not keep goes to *out_uncached (else null there).
motion_candidate* gather_motion_candidates(const sweep_entry& entry, const trajectory_group& group,
                                           entity_base* e, query_scratch& scratch,
                                           local_collision_result** out_uncached);
// Gives back the uncached result an entry holds (none: nothing happens).
void sweep_entry_release(query_scratch* allocator, sweep_entry& entry);

// The entries of one sub-step by record: the pass's sweep tests and its
// groups' resolutions read a record's capsules and candidates from here.
using sweep_entry_map = std::unordered_map<const trajectory_record*, sweep_entry*>;

// A capsule-driven record's turn, settled once (in the first sub-step, while
// it keeps no capsule yet) against its entry's candidates.
void sweep_resolve_turn(trajectory_record* record, const sweep_entry_map& entries);
// A group's turns settled, then the sub-step's first contact searched over
// its records' capsule pairs (trajectory_contacts.h).
void sweep_resolve_group(trajectory_group* group, const sweep_entry_map& entries, query_scratch& scratch);

// For every record of every group: an entry (no candidates unless
// capsule-driven; else the start and end capsules in the world, candidates
// gathered with both radii 0.02 larger, the end segment moved back by the
// displacement of its first point), filed in `entries`; then every record's
// turn resolved. Holds the moved-entity lock.
void sweep_prepare_groups(trajectory_group* groups, query_scratch& scratch, sweep_entry_map& entries);
// The same entries, counted first (nothing taken for no records), each
// group's moving candidates bound to the records they name; then each group
// resolved. The frame's pass prepares every sub-step with it.
void sweep_prepare_groups_filtered(trajectory_group* groups, query_scratch& scratch, sweep_entry_map& entries);

// ---- writing the results back ----

// What writing a result back asks of the interfaces (the frame delta, the
// world factor, the physical interface's move_to and set_velocity) is
// phys_interface_services' (physics/game/physics_world.h), installed by the
// interfaces.

// Each record of the group in order: its contacts taken off when its entity
// has a physical interface (the nodes are the pass's scratch), then its
// result applied.
void release_contacts_and_apply(trajectory_record* first, float dt);
// The resolved transform to the entity: stored with the capsule as its
// previous-frame record, where the next frame's trajectory starts (a
// member's in its clone's table); a driven physics body is
// moved there, any other entity placed there, marked moved and given its
// velocity.
void motion_record_apply(trajectory_record* record, float dt);
