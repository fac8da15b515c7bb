#include "render/world/entity_sphere_region_job_type.h"

#include "core/base/stub_log.h"

job_type entity_sphere_region_helper_job_type{"entity_sphere_region_helper_jqCallback", nullptr};

void entity_sphere_regions_update(float dt) { frame_trace("entity_sphere_regions_update", dt); }
