#include "world/peds/ped_job_types.h"

namespace {
// TODO(world): the spawn searches' job bodies (a free position near the
// camera, a free quad of the ped zones).
void ped_spawn_pos_search_job(jq_job* job) { (void)job; }
void ped_spawn_quad_search_job(jq_job* job) { (void)job; }
}  // namespace

job_type ped_job_type{"ped_jqCallback", nullptr};
job_type vendor_job_type{"vendor_jqCallback", nullptr};
job_type fake_ped_job_type{"fake_ped_jqCallback", nullptr};
job_type ped_spawn_pos_search_job_type{"ped_spawn_pos_search_jqCallback", ped_spawn_pos_search_job};
job_type ped_spawn_quad_search_job_type{"ped_spawn_quad_search_jqCallback", ped_spawn_quad_search_job};
