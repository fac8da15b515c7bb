#include "render/city/entity_sphere_region_job_type.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/base/process_flags.h"
#include "core/base/stub_log.h"
#include "core/jobs/job_batch.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "physics/collision_frame.h"
#include "physics/collision_geometry.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

// One moved entity: its sphere is filled by the batch that holds it, its
// regions after.
struct region_set {
  region* regions[entity_sphere_region_max];
  uint32_t count;
  void add(region* r) {
    if (r == nullptr || count == entity_sphere_region_max) return;
    for (uint32_t i = 0; i < count; ++i)
      if (regions[i] == r) return;
    regions[count++] = r;
  }
};

struct moved_item {
  entity* e;
  vector3d centre;
  float radius;
  bool found;  // false: the world has no region table
  region_set set;
};

// The run's array; batches index into it. Kept by the world's thread from
// frame to frame (a moved-entity list holds at most 1599 entries).
moved_item items[moved_entity_list_capacity];

// Runs that use jobs, nested: a run inside another one (a job-using update
// that starts from within a job) does its work inline.
std::atomic<int32_t> job_run_nesting{0};

// The home region (the entity's home_region_index; 0xFFFF none),
// then the regions the sphere touches. False without a region table.
bool gather_regions(const entity* e, const vector3d& centre, float radius, region_set& set) {
  set.count = 0;
  if (e->home_region_index != entity_no_home_region) set.add(region_records().region_at_index(e->home_region_index));
  region* found[entity_sphere_region_max];
  int32_t n = region_records().regions_for_sphere(centre, radius, found, entity_sphere_region_max);
  if (n < 0) return false;
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(entity_sphere_region_max); ++i) set.add(found[i]);
  return true;
}

}  // namespace

job_type entity_sphere_region_helper_job_type{"entity_sphere_region_helper_jqCallback", entity_region_job_body};

void entity_bounding_sphere(entity* e, vector3d& centre, float& radius) {
  vector3d a;
  e->get_visual_centre(a);
  const float r1 = e->get_visual_radius();
  const collision_geometry* geometry = e->is_actor() ? e->get_colgeom() : nullptr;
  if (geometry == nullptr || e->world_po == nullptr) {
    centre = a;
    radius = r1;
    return;
  }
  // The actor's collision bounds, in the world.
  const vector3d b = po_transform_point(*e->world_po, geometry->get_centre());
  const float r2 = geometry->get_radius();
  centre = vector3d((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
  const float dx = a.x - centre.x;
  const float dy = a.y - centre.y;
  const float dz = a.z - centre.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  radius = std::max(d + r1, d + r2) + 0.0001f;
}

bool entity_update_regions(entity* e) {
  if (e == nullptr) return false;
  vector3d centre;
  float radius;
  entity_bounding_sphere(e, centre, radius);
  region_set set;
  if (!gather_regions(e, centre, radius, set)) return false;
  e->set_regions(set.regions, set.count);
  return true;
}

uint32_t entity_region_batches(uint32_t count, entity_region_batch* out, uint32_t max) {
  uint32_t n = 0;
  uint32_t start = 0;
  for (; count - start >= entity_region_batch_size && n < max; start += entity_region_batch_size)
    out[n++] = entity_region_batch{start, entity_region_batch_size};
  if (start < count && n < max) out[n++] = entity_region_batch{start, count - start};
  return n;
}

void entity_region_job_body(jq_job* job) {
  const uint32_t first = job->payload[0];
  const uint32_t count = job->payload[1];
  // The spheres first, then the regions: a batch writes only its own items.
  for (uint32_t i = first; i < first + count; ++i) entity_bounding_sphere(items[i].e, items[i].centre, items[i].radius);
  for (uint32_t i = first; i < first + count; ++i)
    items[i].found = gather_regions(items[i].e, items[i].centre, items[i].radius, items[i].set);
}

void entity_sphere_regions_update(float dt) {
  frame_trace("entity_sphere_regions_update", dt);
  // Entities listed as moving every frame join this frame's moved list.
  always_moving_list_purge();
  always_moving_list_mark_moved();
  const uint32_t moved = std::min<uint32_t>(moved_entity_list_count(), moved_entity_list_capacity - 1);
  uint32_t count = 0;
  for (uint32_t i = 0; i < moved; ++i) {
    keld_base* object = entity_from_handle(moved_entity_list[i]);
    if (object == nullptr || !object->is_entity()) continue;
    auto* e = static_cast<entity*>(object);
    // Entities whose regions their owner sets keep them.
    if ((e->flags & entity_base::flag_manual_regions) != 0) continue;
    items[count].e = e;
    items[count].found = false;
    ++count;
  }
  if (count == 0) return;

  // An entity's regions take about 60 ns to gather (the capacity scene's
  // moved entities take 14 us a frame inline, and the step 66 us inline
  // against 89 to 182 us on 1 and 3 workers): the entities go to the
  // workers only from about 20 us of them (see jq_spread_rule).
  constexpr jq_spread_rule spread_rule{384, entity_region_batch_size};
  const bool use_jobs = job_run_nesting.load() <= 0 && jobs_enabled && jq_spread_pays(spread_rule, count);
  if (use_jobs) ++job_run_nesting;
  entity_region_batch batches[moved_entity_list_capacity / entity_region_batch_size + 1];
  const uint32_t batch_count = entity_region_batches(count, batches, sizeof(batches) / sizeof(batches[0]));
  for (uint32_t b = 0; b < batch_count; ++b) {
    jq_job job = {};
    job.payload[0] = batches[b].first;
    job.payload[1] = batches[b].count;
    if (use_jobs)
      entity_sphere_region_helper_job_type.submit(job, jq_priority_normal);
    else
      entity_region_job_body(&job);
  }
  if (use_jobs) {
    entity_sphere_region_helper_job_type.wait();
    --job_run_nesting;
  }
  // The region lists and the entities' limbo state change on the world's
  // thread only, in the order of the moved list.
  for (uint32_t i = 0; i < count; ++i)
    if (items[i].found) items[i].e->set_regions(items[i].set.regions, items[i].set.count);
  for (uint32_t i = 0; i < count; ++i) items[i].e->refresh_region_entries(nullptr);
}
