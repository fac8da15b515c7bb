#include "render/world/entity_sphere_region_job_type.h"

#include <algorithm>
#include <vector>

#include "core/base/stub_log.h"
#include "core/math/vector3d.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"

namespace {

constexpr uint32_t entities_per_job = 20;

constexpr entity_sphere_region_services defaults = [] {
  entity_sphere_region_services s = answering_nothing<entity_sphere_region_services>();
  s.regions_for_sphere = [](const vector3d&, float, region**, uint32_t) -> int32_t { return -1; };
  return s;
}();

// One moved entity's answer, filled by a job and applied on the world's
// thread afterwards.
struct sphere_regions {
  entity* e;
  int32_t count;
  region* list[entity_sphere_region_max];
};

void find_regions(sphere_regions& item) {
  vector3d centre;
  item.e->get_visual_centre(centre);
  float radius = item.e->get_visual_radius();
  item.count = entity_sphere_regions().regions_for_sphere(centre, radius, item.list, entity_sphere_region_max);
}

void helper_job(jq_job* job) {
  auto* first = reinterpret_cast<sphere_regions*>(static_cast<uintptr_t>(job->payload[0]));
  uint32_t count = job->payload[1];
  for (uint32_t i = 0; i < count; ++i) find_regions(first[i]);
}

}  // namespace

constinit service_table<entity_sphere_region_services> entity_sphere_regions{defaults};

job_type entity_sphere_region_helper_job_type{"entity_sphere_region_helper_jqCallback", helper_job};

void entity_sphere_regions_update(float dt) {
  frame_trace("entity_sphere_regions_update", dt);
  uint32_t moved = moved_entity_list_count();
  if (moved == 0) return;
  // The items live until the wait below; the jobs only read them. The
  // buffer is the world thread's and keeps its room from frame to frame.
  static std::vector<sphere_regions> items;
  items.clear();
  for (uint32_t i = 0; i < moved; ++i) {
    keld_base* object = entity_from_handle(moved_entity_list[i]);
    if (object == nullptr || !object->is_entity()) continue;
    auto* e = static_cast<entity*>(object);
    // Entities whose regions their owner sets keep them.
    if ((e->flags & entity_base::flag_manual_regions) != 0) continue;
    items.push_back(sphere_regions{e, -1, {}});
  }
  for (uint32_t start = 0; start < items.size(); start += entities_per_job) {
    jq_job job = {};
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&items[start]));
    job.payload[1] = std::min<uint32_t>(entities_per_job, static_cast<uint32_t>(items.size()) - start);
    entity_sphere_region_helper_job_type.submit(job);
  }
  entity_sphere_region_helper_job_type.wait();
  for (sphere_regions& item : items)
    if (item.count >= 0) item.e->set_regions(item.list, static_cast<uint32_t>(item.count));
}
