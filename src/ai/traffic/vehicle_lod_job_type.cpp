#include "ai/traffic/vehicle_lod_job_type.h"

#include "common/call_log.h"

jq_job_descriptor vehicle_lod_jqCallback = {nullptr};
int32_t vehicle_lod_job_type = -1;

void register_vehicle_lod_job_type() {
  platform::call_log_record("engine", "register", "vehicle_lod_jqCallback");
  vehicle_lod_job_type = jq_register_job_type();
}

void unregister_vehicle_lod_job_type() {
  platform::call_log_record("engine", "unregister", "vehicle_lod_jqCallback");
  jq_unregister_job_type(vehicle_lod_job_type);
  vehicle_lod_job_type = -1;
}
