#pragma once
// The sweep of the entities that moved this frame along their trajectories
// against the world and against each other, with the hits resolved: the
// records are ordered by priority, grouped so that only sweeps that can
// touch are tested together, and advanced in up to four sub-steps; then the
// physics bodies attached to moved entities are swept with their predicted
// motion. The whole pass holds the physics lock, the moved-entity lock and
// one shared entity-search buffer.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "physics/sweep/trajectory_records.h"

class entity_base;

// What the sweep asks of the collision library, which builds the records,
// tests the sweeps and resolves the hits. The pass of the frame runs with
// trajectory_collision_library(); tests run the pass with their own.
struct trajectory_collision_ops {
  void (*scratch_list_open)();
  void (*scratch_list_close)();
  // The frame's records, linked through next, or null.
  trajectory_record* (*build_records)(float dt, const moved_entities::trajectory_filter_t& filter);
  // The first-contact search of every group: sets each group's step, hit
  // marker and short-step byte.
  void (*prepare_groups)(trajectory_group* groups);
  // The record's sweep sphere for the group's coming step.
  void (*update_sweep_bounds)(trajectory_record* record, const trajectory_group& group);
  void (*set_time_window)(trajectory_group* group);
  // The hits of the record's sweep against the world and the group.
  trajectory_hit* (*sweep_test)(trajectory_record* record, trajectory_group* group,
                                const collision_trajectory_filter_t& filter);
  void (*resolve_hits)(trajectory_record* record, trajectory_hit* hits);
  void (*release_hits)(trajectory_hit* hits);
  void (*post_process)(trajectory_record* records, float dt);
  // The prediction records of the bodies attached to the records' entities.
  trajectory_record* (*build_predictions)(trajectory_record* records, float dt);
  void (*release_predictions)(trajectory_record* records);
  void (*release_records)(trajectory_record* records);
  void (*finish_frame)();
};
// The collision library's operations: trajectories from the moved-entity
// list, first contacts per group, contact response, write-back.
const trajectory_collision_ops& trajectory_collision_library();
// The sphere-query results of the collision library's side not yet given
// back (0 after every pass; tests).
uint32_t trajectory_query_results_live();

// The moved-entity lock, held by the sweep for its whole run.
recursive_lock* moved_entity_lock();

// Steps 3 to 6 of the pass on one list of records: one group, the grouping,
// at most four sub-steps, then every record collected (kept order: groups
// still working, finished groups, records that left a group) and
// post-processed. Returns the collected list. Sub-steps run in *substeps
// when given.
trajectory_record* trajectory_sweep_records(trajectory_record* records, float dt, const trajectory_collision_ops& ops,
                                            uint32_t* substeps);

// An attached body's predicted motion for the frame (the collision library's
// prediction builder uses it): its velocity is its displacement since the
// last frame over dt, its predicted displacement that displacement plus
// 0.5 * acceleration * dt^2. Made only when dt > 0.0001 (false otherwise).
bool attached_body_prediction(const vector3d& displacement, const vector3d& acceleration, float dt,
                              vector3d& velocity, vector3d& predicted);
inline constexpr float trajectory_prediction_min_dt = 0.0001f;

// What the last pass did: records made, groups the first grouping formed,
// sub-steps taken (of the moved entities, not the predictions).
struct trajectory_pass_statistics {
  uint32_t records;
  uint32_t groups;
  uint32_t substeps;
};
trajectory_pass_statistics trajectory_pass_last_statistics();

// The whole pass with the given collision operations.
void trajectory_pass_run(float dt, const trajectory_collision_ops& ops);

// The pass of the frame.
void moved_entities_trajectory_pass(float dt);

// A short process-wide list of entities, by handle, that are marked moved
// every frame whether or not they moved, so the systems that follow moved
// things keep them up to date. Whoever lists them writes the count; more
// than 40 counts as 40.
inline constexpr uint32_t listed_moved_entities_capacity = 40;
struct listed_moved_entities_list {
  uint32_t count;
  uint32_t handles[listed_moved_entities_capacity];
};
extern listed_moved_entities_list listed_moved_entities;
// entity_mark_moved on each listed handle (the renderer's visibility pass).
void mark_listed_entities_moved();
