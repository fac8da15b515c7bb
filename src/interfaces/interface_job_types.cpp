/*
 * Obtains a job type id from the job queue for each of three interface kinds and gives it back on
 * request. Each register function logs the step and keeps the id in a global, which the matching
 * unregister function hands to the queue. The calls have to alternate for a kind, since its global
 * has room for one id.
 */
#include "interfaces/interface_job_types.h"

#include "common/call_log.h"

jq_job_descriptor standing_jqCallback = {nullptr};
int32_t standing_job_type = -1;

void register_standing_job_type() {
  platform::call_log_record("engine", "register", "standing_jqCallback");
  standing_job_type = jq_register_job_type();
}

void unregister_standing_job_type() {
  platform::call_log_record("engine", "unregister", "standing_jqCallback");
  // The queue needs the id, so the global goes back to -1 only after this call.
  jq_unregister_job_type(standing_job_type);
  standing_job_type = -1;
}

jq_job_descriptor damage_interface_jqCallback = {nullptr};
int32_t damage_interface_job_type = -1;

void register_damage_interface_job_type() {
  platform::call_log_record("engine", "register", "damage_interface_jqCallback");
  damage_interface_job_type = jq_register_job_type();
}

void unregister_damage_interface_job_type() {
  platform::call_log_record("engine", "unregister", "damage_interface_jqCallback");
  jq_unregister_job_type(damage_interface_job_type);
  damage_interface_job_type = -1;
}

jq_job_descriptor physical_interface_jqCallback = {nullptr};
int32_t physical_interface_job_type = -1;

void register_physical_interface_job_type() {
  platform::call_log_record("engine", "register", "physical_interface_jqCallback");
  physical_interface_job_type = jq_register_job_type();
}

void unregister_physical_interface_job_type() {
  platform::call_log_record("engine", "unregister", "physical_interface_jqCallback");
  jq_unregister_job_type(physical_interface_job_type);
  physical_interface_job_type = -1;
}
