#include "physics/moved_entities_trajectory.h"

#include "core/base/stub_log.h"
#include "entity/model/entity_base.h"
#include "entity/searches/entity_query.h"
#include "physics/sweep/motion_support.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "physics/sweep/trajectory_grouping.h"

namespace {

constexpr trajectory_entity_services entity_defaults = [] {
  trajectory_entity_services s = answering_nothing<trajectory_entity_services>();
  s.combat_priority = [](entity_base*) -> int32_t { return -1; };
  return s;
}();

// The frame's scratch for the sweep entries and candidates.
scratch_arena& frame_scratch() {
  static scratch_arena arena = [] {
    scratch_arena a;
    scratch_arena_init(a);
    return a;
  }();
  return arena;
}

// TODO(physics): the collision library's record builder, first-contact
// search, sweep tests and resolver. No record is built yet, so nothing past
// the builder and the frame's finish is reached.
constexpr trajectory_collision_ops library_stand_in = {
    [] {},
    [] {},
    [](float, const moved_entities::trajectory_filter_t&) -> trajectory_record* { return nullptr; },
    [](trajectory_group* groups) { sweep_prepare_groups(groups, frame_scratch().scratch); },
    [](trajectory_record*, const trajectory_group&) {},
    [](trajectory_group*) {},
    [](trajectory_record*, trajectory_group*, const collision_trajectory_filter_t&) -> trajectory_hit* {
      return nullptr;
    },
    [](trajectory_record*, trajectory_hit*) {},
    [](trajectory_hit*) {},
    [](trajectory_record* records, float dt) { release_contacts_and_apply(records, dt); },
    [](trajectory_record*, float) -> trajectory_record* { return nullptr; },
    [](trajectory_record*) {},
    [](trajectory_record*) {},
    [] {
      proximity_cache_clear(&frame_scratch().scratch);
      scratch_arena_reset(frame_scratch());
    },
};

recursive_lock moved_lock{};

// Appends a list to the chain whose last link is *tail; returns the new
// last link.
trajectory_record** append(trajectory_record** tail, trajectory_record* list) {
  *tail = list;
  while (*tail != nullptr) tail = &(*tail)->next;
  return tail;
}

}  // namespace

constinit service_table<trajectory_entity_services> trajectory_entity{entity_defaults};

const trajectory_collision_ops& trajectory_collision_library() { return library_stand_in; }

recursive_lock* moved_entity_lock() { return &moved_lock; }

bool attached_body_prediction(const vector3d& displacement, const vector3d& acceleration, float dt,
                              vector3d& velocity, vector3d& predicted) {
  if (!(dt > trajectory_prediction_min_dt)) return false;
  float inv = 1.0f / dt;
  velocity = vector3d(displacement.x * inv, displacement.y * inv, displacement.z * inv);
  float half_dt2 = 0.5f * dt * dt;
  predicted = vector3d(displacement.x + acceleration.x * half_dt2, displacement.y + acceleration.y * half_dt2,
                       displacement.z + acceleration.z * half_dt2);
  return true;
}

trajectory_record* trajectory_sweep_records(trajectory_record* records, float dt, const trajectory_collision_ops& ops,
                                            uint32_t* substeps) {
  if (substeps != nullptr) *substeps = 0;
  if (records == nullptr) return nullptr;
  const collision_trajectory_filter_t filter{0};

  trajectory_group* working = trajectory_regroup(trajectory_group_all(records, dt));
  trajectory_group* finished = nullptr;
  trajectory_record* left = nullptr;
  trajectory_record** left_tail = &left;

  for (uint32_t sub = 0; sub < trajectory_max_substeps && working != nullptr; ++sub) {
    ops.prepare_groups(working);
    trajectory_groups_take_step(working);
    for (trajectory_group* g = working; g != nullptr; g = g->next)
      for (trajectory_record* r = g->first; r != nullptr; r = r->next) ops.update_sweep_bounds(r, *g);
    working = trajectory_regroup(working);

    for (trajectory_group* g = working; g != nullptr; g = g->next) {
      ops.set_time_window(g);
      left_tail = append(left_tail, trajectory_group_trim(g, trajectory_group_record_cap));
      for (trajectory_record* r = g->first; r != nullptr; r = r->next) {
        if (r->active == 0) continue;
        trajectory_hit* hits = trajectory_hits_sort(ops.sweep_test(r, g, filter));
        ops.resolve_hits(r, hits);
        ops.release_hits(hits);
      }
      ++g->iterations;
    }

    // Groups with no time left leave the working list.
    for (trajectory_group** link = &working; *link != nullptr;) {
      trajectory_group* g = *link;
      if (g->remaining <= 0.0f) {
        *link = g->next;
        g->next = finished;
        finished = g;
      } else {
        link = &g->next;
      }
    }
    if (substeps != nullptr) ++*substeps;
  }

  trajectory_record* all = nullptr;
  trajectory_record** tail = &all;
  for (trajectory_group* g = working; g != nullptr; g = g->next) tail = append(tail, g->first);
  for (trajectory_group* g = finished; g != nullptr; g = g->next) tail = append(tail, g->first);
  append(tail, left);
  trajectory_groups_return(working);
  trajectory_groups_return(finished);
  ops.post_process(all, dt);
  return all;
}

void trajectory_pass_run(float dt, const trajectory_collision_ops& ops) {
  ops.scratch_list_open();
  physics_lock_enter();
  uint32_t buffer = entity_query_buffer_acquire(true);
  recursive_lock_enter(&moved_lock);
  const float saved[2] = {trajectory_sweep_params[0], trajectory_sweep_params[1]};

  trajectory_record* records = ops.build_records(dt, moved_entities::trajectory_filter_t{0});
  for (trajectory_record* r = records; r != nullptr; r = r->next) {
    entity_base* e = r->entity;
    int32_t combat = e != nullptr ? trajectory_entity().combat_priority(e) : -1;
    bool tracked = e != nullptr && e->is_hero();
    uint32_t physical = e != nullptr ? trajectory_entity().physical_flags(e) : 0;
    r->priority = trajectory_record_priority(r->active != 0, combat, tracked, physical);
  }
  records = trajectory_sweep_records(records, dt, ops, nullptr);

  if (records != nullptr && dt > trajectory_prediction_min_dt) {
    trajectory_record* predictions = ops.build_predictions(records, dt);
    if (predictions != nullptr) {
      predictions = trajectory_sweep_records(predictions, dt, ops, nullptr);
      ops.release_predictions(predictions);
    }
  }

  ops.release_records(records);
  ops.finish_frame();
  trajectory_sweep_params[0] = saved[0];
  trajectory_sweep_params[1] = saved[1];
  recursive_lock_release(&moved_lock);
  physics_lock_leave();
  entity_query_buffer_release(buffer, true);
  ops.scratch_list_close();
}

void moved_entities_trajectory_pass(float dt) {
  frame_trace("moved_entities_trajectory_pass", dt);
  // The pass queues the props its movers touch; they start after it.
  phys_start_queue_clear();
  trajectory_pass_run(dt, trajectory_collision_library());
  phys_start_queued_props();
}
