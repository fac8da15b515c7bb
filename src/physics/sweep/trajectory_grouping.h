#pragma once
// The moved-entity sweep's bookkeeping over its records and groups: the
// group pool, the sweep-and-prune grouping along x, then y, then z, the
// sub-step times, the priority order inside a group and the order of a
// record's hits. None of it tests geometry; that is the collision library's.

#include <cstdint>

#include "physics/sweep/trajectory_records.h"

// The grouping sorts this many intervals in its own buffer; more than that
// (more moved records than the buffer holds) are sorted in a buffer taken
// from the heap for that grouping, so every record is grouped the same way
// whatever the count.
inline constexpr uint32_t trajectory_grouping_buffer_size = 1024;
// Each sphere's interval is widened by this on every axis, so records that
// just touch share a group.
inline constexpr float trajectory_interval_margin = 0.0001f;
// Records tested per group and sub-step; the rest leave the group.
inline constexpr uint32_t trajectory_group_record_cap = 200;
inline constexpr uint32_t trajectory_max_substeps = 4;
inline constexpr float trajectory_min_step = 0.01f;
inline constexpr float trajectory_step_margin = 0.00025f;

// ---- priority ----

// Physical interface flags that raise a record's priority value.
inline constexpr uint32_t trajectory_physical_flag_plus_4 = 0x100;
inline constexpr uint32_t trajectory_physical_flag_plus_2 = 0x400;

// 10 for an inactive record; else the AI core's combat priority when it is 0
// or more, else 1 for the hero and 0 for others; plus 4 and 2 for the two
// physical interface flags. Lower values are handled first.
uint32_t trajectory_record_priority(bool active, int32_t combat_priority, bool mission_tracked,
                                    uint32_t physical_flags);

// ---- groups ----

// A cleared group from the pool. The pool grows by blocks when it runs dry
// and keeps what it made for later frames.
trajectory_group* trajectory_group_take();
// Returns a list of groups (linked through next) to the pool.
void trajectory_groups_return(trajectory_group* groups);
// Frees the pool's blocks (shut-down, tests). No group may be out.
void trajectory_group_pool_release();
// Groups taken and not yet returned.
uint32_t trajectory_groups_in_use();

// One group holding the whole list, with step and remaining time dt.
trajectory_group* trajectory_group_all(trajectory_record* records, float dt);

// Regroups the members of every group of the list: intervals on x sorted by
// their start and merged while they overlap the extent of the group being
// built; each group of more than one member split again the same way on y,
// then on z. A new group keeps the larger remaining time, the smaller step
// and the larger iteration count of the groups its members came from, its
// members in the order of the last sort. The old groups go back to the pool;
// returns the new list (null for no members).
trajectory_group* trajectory_regroup(trajectory_group* groups);

// The times of one sub-step for each group: a negative step becomes 0; a
// group without a hit takes its whole remaining time; the step grows by
// 0.00025; under 0.01 it becomes 0.01 unless the group keeps short steps;
// it is at most the remaining time, which drops by it.
void trajectory_groups_take_step(trajectory_group* groups);

// Keeps the group's first `cap` records (in list order), sorted by ascending
// priority (equal priorities keep their order); returns the records that
// left the group, in their order, or null.
trajectory_record* trajectory_group_trim(trajectory_group* group, uint32_t cap);

// A record's hits in the order the resolver takes them: hits on the world
// first, then by the other record's priority, ascending (a stable order, so
// equal keys keep the order the sweep test gave). Sorted in place as a list,
// so any number of hits is ordered the same way.
trajectory_hit* trajectory_hits_sort(trajectory_hit* hits);
