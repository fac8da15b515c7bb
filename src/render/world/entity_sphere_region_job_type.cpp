#include "render/world/entity_sphere_region_job_type.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

jq_job_descriptor entity_sphere_region_helper_jqCallback = {nullptr};
int32_t entity_sphere_region_helper_job_type = -1;

void register_entity_sphere_region_helper_job_type() {
  platform::call_log_record("engine", "register", "entity_sphere_region_helper_jqCallback");
  entity_sphere_region_helper_job_type = jq_register_job_type();
}

void unregister_entity_sphere_region_helper_job_type() {
  platform::call_log_record("engine", "unregister", "entity_sphere_region_helper_jqCallback");
  jq_unregister_job_type(entity_sphere_region_helper_job_type);
  entity_sphere_region_helper_job_type = -1;
}

void entity_sphere_regions_update(float dt) { stub_call("entity_sphere_regions_update", dt); }
