/*
 * Runs the frame's collision pass over moved entities: it builds a record per mover, sweeps the
 * records in groups over a limited number of sub-steps, resolves their contacts and applies the
 * result. The sweep loop reaches the collision code only through a table of operations, and the
 * library table here is the one the frame uses. Scratch memory, the sub-step's entry map and the
 * statistics are shared statics, so the pass holds the physics lock and the moved-entity lock
 * while it works. The scratch is reset at the end of each pass, so nothing taken from it may be
 * kept longer.
 */
#include "physics/moved_entities_trajectory.h"

#include "core/base/stub_log.h"
#include "core/locks/visit_slots.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "entity/searches/entity_query.h"
#include "physics/sweep/motion_support.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "physics/sweep/trajectory_grouping.h"
#include "physics/sweep/trajectory_contacts.h"
#include "physics/sweep/trajectory_support.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision_frame.h"
#include "core/memory/heap.h"

#include <algorithm>

namespace {

// The frame's scratch for the sweep entries, candidates and hits.
scratch_arena& frame_scratch() {
  static scratch_arena arena = [] {
    scratch_arena a;
    scratch_arena_init(a);
    return a;
  }();
  return arena;
}

// Each record's entry of the sub-step (its capsule pair).
sweep_entry_map& entries() {
  static sweep_entry_map map;
  return map;
}

// The entries of the last sub-step are done with: the results the proximity
// cache could not keep go back with them.
void release_entries() {
  for (auto& [record, entry] : entries()) sweep_entry_release(&frame_scratch().scratch, *entry);
  entries().clear();
}

// The previous sub-step's entries go back first, so the map holds only records prepared for the
// current sub-step.
void library_prepare_groups(trajectory_group* groups) {
  release_entries();
  sweep_prepare_groups_filtered(groups, frame_scratch().scratch, entries());
}

void library_update_bounds(trajectory_record* r, const trajectory_group&) {
  float sphere[4];
  trajectory_bounding_sphere(r, sphere);
  r->centre = vector3d(sphere[0], sphere[1], sphere[2]);
  r->radius = sphere[3];
}

// Turns the contacts gathered around the record's start capsule into a list of hits. Each hit
// takes ownership of one contact, which library_release_hits frees; the hit itself is scratch
// memory and goes with the arena reset. A record without an entry or a start capsule yields no
// hits.
trajectory_hit* library_sweep_test(trajectory_record* r, trajectory_group*, const collision_trajectory_filter_t&) {
  auto it = entries().find(r);
  motion_capsule start;
  if (it == entries().end() || !trajectory_world_start_capsule(r, start)) return nullptr;
  query_scratch& scratch = frame_scratch().scratch;
  closest_points_pair_t* contacts =
      local_collision_gather_capsule_contacts(it->second->candidates, start.a, start.b, start.radius, 0.0f);
  trajectory_hit* hits = nullptr;
  while (contacts != nullptr) {
    closest_points_pair_t* c = contacts;
    contacts = c->next;
    // The contact is cut from the gathered list so that it can later be freed or relinked on its
    // own.
    c->next = nullptr;
    auto* h = static_cast<trajectory_hit*>(scratch.take(&scratch, sizeof(trajectory_hit)));
    // With the scratch exhausted the contact is freed here, since no hit will own it, and the loop
    // goes on so the rest are freed too.
    if (h == nullptr) {
      closest_points_pair_free(c);
      continue;
    }
    // The spare field carries the address of the primitive that was touched. Only an entity
    // primitive names another record; for other kinds the hit's other side stays null.
    const auto* p = reinterpret_cast<const local_collision_primitive*>(static_cast<uintptr_t>(c->spare));
    h->other = p != nullptr && p->kind == local_collision_primitive::kind_entity
                   ? static_cast<trajectory_record*>(p->trajectory)
                   : nullptr;
    h->contact = c;
    // Hits are put in front, so contacts A, B, C become hits C, B, A; the sweep loop sorts them
    // before they are resolved.
    h->next = hits;
    hits = h;
  }
  return hits;
}

void library_resolve_hits(trajectory_record* r, trajectory_hit* hits) {
  if (hits == nullptr) return;
  // Chains the contacts in the order of the sorted hits, because the resolver takes a contact
  // list: for hits H1 and H2, H1's contact points to H2's and H2's ends the chain.
  for (trajectory_hit* h = hits; h != nullptr; h = h->next) h->contact->next = h->next ? h->next->contact : nullptr;
  motion_capsule start;
  if (!trajectory_world_start_capsule(r, start)) return;
  trajectory_resolve_contacts(r, hits->contact, start);
  // The chain is taken apart again, so each hit is back to owning a single contact when the hits
  // are released.
  for (trajectory_hit* h = hits; h != nullptr; h = h->next) h->contact->next = nullptr;
}

void library_release_hits(trajectory_hit* hits) {
  for (trajectory_hit* h = hits; h != nullptr; h = h->next) closest_points_pair_free(h->contact);
}

void library_release_records(trajectory_record* records) {
  while (records != nullptr) {
    // The link is read before the record that holds it is freed.
    trajectory_record* next = records->next;
    intraframe_collision_normals_free(records->normals);
    intraframe_trajectory_free(records);
    records = next;
  }
}

// Entries are matched to the table's fields by position. Several share a signature, such as the
// two that take a group list, so swapping them would still compile.
constexpr trajectory_collision_ops library_ops = {
    // Nothing to open: the scratch and the proximity cache are cleared
    // at the end of the frame.
    [] {},
    [] {},
    moved_entities_build_trajectories,
    library_prepare_groups,
    library_update_bounds,
    // The sub-step opens: each record moves to the cluster's first contact
    // and its end to the end of the cluster's remaining time.
    [](trajectory_group* g) { trajectory_list_set_substep(g->first, g->step, g->remaining); },
    library_sweep_test,
    library_resolve_hits,
    library_release_hits,
    [](trajectory_record* records, float dt) {
      trajectory_list_finish_step(records);
      release_contacts_and_apply(records, dt);
    },
    // TODO(physics): the prediction records of the bodies attached to the
    // moved entities: what fills a physical interface's list of attached
    // bodies, and where it keeps its current acceleration, are not known.
    [](trajectory_record*, float) -> trajectory_record* { return nullptr; },
    library_release_records,
    library_release_records,
    [] {
      // Entries are released into the scratch they came from, so this has to come before the arena
      // is reset.
      release_entries();
      proximity_cache_clear(&frame_scratch().scratch);
      scratch_arena_reset(frame_scratch());
    },
};

recursive_lock moved_lock{};
trajectory_pass_statistics last_statistics{};
// Counts the groups of the latest sweep after its first regrouping; later regrouping does not
// change it, and a sweep without records leaves the old value.
uint32_t groups_formed = 0;

// Appends a list to the chain whose last link is *tail; returns the new
// last link.
trajectory_record** append(trajectory_record** tail, trajectory_record* list) {
  *tail = list;
  while (*tail != nullptr) tail = &(*tail)->next;
  return tail;
}

}  // namespace

const trajectory_collision_ops& trajectory_collision_library() { return library_ops; }

uint32_t trajectory_query_results_live() { return motion_query_results_live(); }

// The pass holds this lock from before the records are built until the frame is finished, so a
// thread that owns it keeps the pass out of that stretch.
recursive_lock* moved_entity_lock() { return &moved_lock; }

trajectory_pass_statistics trajectory_pass_last_statistics() { return last_statistics; }

// Velocity is displacement over dt, and the predicted offset adds half the acceleration times dt
// squared. With displacement 2, acceleration 8 and dt 0.5, velocity is 4 and the offset is 2 + 8 *
// 0.125 = 3. A dt at or below the minimum, or a NaN, returns false and leaves both outputs
// untouched.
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

// Sweeps a record list and returns the same records as one list, usually in another order, so the
// caller must go on with the returned head. Each sub-step prepares the groups, takes a step,
// regroups by the new bounds, then sweeps and resolves record by record.
trajectory_record* trajectory_sweep_records(trajectory_record* records, float dt, const trajectory_collision_ops& ops,
                                            uint32_t* substeps) {
  if (substeps != nullptr) *substeps = 0;
  if (records == nullptr) return nullptr;
  const collision_trajectory_filter_t filter{0};

  trajectory_group* working = trajectory_regroup(trajectory_group_all(records, dt));
  groups_formed = 0;
  for (trajectory_group* g = working; g != nullptr; g = g->next) ++groups_formed;
  trajectory_group* finished = nullptr;
  trajectory_record* left = nullptr;
  trajectory_record** left_tail = &left;

  for (uint32_t sub = 0; sub < trajectory_max_substeps && working != nullptr; ++sub) {
    ops.prepare_groups(working);
    trajectory_groups_take_step(working);
    for (trajectory_group* g = working; g != nullptr; g = g->next)
      for (trajectory_record* r = g->first; r != nullptr; r = r->next) ops.update_sweep_bounds(r, *g);
    // The bounds have just changed, so groups are formed again before the sweep. Entries are
    // looked up by record and not by group, so they still fit.
    working = trajectory_regroup(working);

    for (trajectory_group* g = working; g != nullptr; g = g->next) {
      ops.set_time_window(g);
      // Records trimmed from a group over the cap take no part in later sub-steps, but they are
      // kept aside for the returned list and so still reach post-processing and release.
      left_tail = append(left_tail, trajectory_group_trim(g, trajectory_group_record_cap));
      for (trajectory_record* r = g->first; r != nullptr; r = r->next) {
        // Inactive records are not swept themselves, though they stay in their group.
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
        // The group's link is reused for the finished list, so the working list must already have
        // been joined past it.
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
  // Groups that ran out of sub-steps come first, then the finished ones, then the trimmed records.
  // The groups are returned only after their record lists have been taken.
  for (trajectory_group* g = working; g != nullptr; g = g->next) tail = append(tail, g->first);
  for (trajectory_group* g = finished; g != nullptr; g = g->next) tail = append(tail, g->first);
  append(tail, left);
  trajectory_groups_return(working);
  trajectory_groups_return(finished);
  ops.post_process(all, dt);
  return all;
}

void trajectory_pass_run(float dt, const trajectory_collision_ops& ops) {
  // Every sweep of every sub-step asks a sphere query, each of which walks
  // the entity and static slot sets: inside a keep the thread takes its own
  // slot back for the next walk instead of choosing one under the sets'
  // selection locks each time.
  const visit_slots_keep_scope keep;
  ops.scratch_list_open();
  physics_lock_enter();
  uint32_t buffer = entity_query_buffer_acquire(true);
  trajectory_query_slot = buffer;
  recursive_lock_enter(&moved_lock);
  // The sweep parameters are put back at the end, so changes made during the pass do not reach
  // later users.
  const float saved[2] = {trajectory_sweep_params[0], trajectory_sweep_params[1]};

  const collision_trajectory_filter_t build_filter{0};
  trajectory_record* records = ops.build_records(dt, build_filter);
  for (trajectory_record* r = records; r != nullptr; r = r->next) {
    entity_base* e = r->entity;
    // A record without an entity gets -1, untracked and no flags.
    int32_t combat = e != nullptr ? phys_interface_hooks().combat_priority(e) : -1;
    bool tracked = e != nullptr && e->is_hero();
    uint32_t physical = e != nullptr ? phys_interface_hooks().physical_flags(e) : 0;
    r->priority = trajectory_record_priority(r->active != 0, combat, tracked, physical);
  }
  last_statistics = trajectory_pass_statistics{};
  for (trajectory_record* r = records; r != nullptr; r = r->next) ++last_statistics.records;
  records = trajectory_sweep_records(records, dt, ops, &last_statistics.substeps);
  // Read before the prediction sweep overwrites the counter. The test for null keeps an empty
  // frame from reporting the previous frame's count.
  last_statistics.groups = records != nullptr ? groups_formed : 0;

  if (records != nullptr && dt > trajectory_prediction_min_dt) {
    trajectory_record* predictions = ops.build_predictions(records, dt);
    if (predictions != nullptr) {
      // Null keeps the statistics on the main sweep's sub-steps.
      predictions = trajectory_sweep_records(predictions, dt, ops, nullptr);
      ops.release_predictions(predictions);
    }
  }

  // Records are released before the frame is finished, because finishing resets the scratch.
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

listed_moved_entities_list listed_moved_entities{};

void mark_listed_entities_moved() {
  // The count is clamped, so a count above the capacity never reads past the handle array. The
  // list is not emptied here.
  const uint32_t n = std::min(listed_moved_entities.count, listed_moved_entities_capacity);
  for (uint32_t i = 0; i < n; ++i) entity_mark_moved(listed_moved_entities.handles[i]);
}
