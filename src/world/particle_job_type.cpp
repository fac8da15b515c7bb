/*
 * Takes a job type from the job queue and later hands it back, each step logged first; the stored
 * number is -1 while no type is held.
 */
#include "world/particle_job_type.h"

#include "common/call_log.h"

jq_job_descriptor particle_frame_advance_jqCallback = {nullptr};
int32_t particle_frame_advance_job_type = -1;

void register_particle_frame_advance_job_type() {
  platform::call_log_record("engine", "register", "particle_frame_advance_jqCallback");
  particle_frame_advance_job_type = jq_register_job_type();
}

void unregister_particle_frame_advance_job_type() {
  platform::call_log_record("engine", "unregister", "particle_frame_advance_jqCallback");
  // Handed back before the reset, which loses the number.
  jq_unregister_job_type(particle_frame_advance_job_type);
  particle_frame_advance_job_type = -1;
}
