#include "physics/collision_job_types.h"

#include "common/call_log.h"

jq_job_descriptor prop_collisions_jqCallback = {nullptr};
int32_t prop_collisions_job_type = -1;

void register_prop_collisions_job_type() {
  platform::call_log_record("engine", "register", "prop_collisions_jqCallback");
  prop_collisions_job_type = jq_register_job_type();
}

void unregister_prop_collisions_job_type() {
  platform::call_log_record("engine", "unregister", "prop_collisions_jqCallback");
  jq_unregister_job_type(prop_collisions_job_type);
  prop_collisions_job_type = -1;
}

jq_job_descriptor ragdoll_collisions_jqCallback = {nullptr};
int32_t ragdoll_collisions_job_type = -1;

void register_ragdoll_collisions_job_type() {
  platform::call_log_record("engine", "register", "ragdoll_collisions_jqCallback");
  ragdoll_collisions_job_type = jq_register_job_type();
}

void unregister_ragdoll_collisions_job_type() {
  platform::call_log_record("engine", "unregister", "ragdoll_collisions_jqCallback");
  jq_unregister_job_type(ragdoll_collisions_job_type);
  ragdoll_collisions_job_type = -1;
}
