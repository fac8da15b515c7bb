#include "world/effects/particle_job_type.h"

#include "common/call_log.h"
#include "core/base/process_flags.h"
#include "core/base/stub_log.h"

namespace {
bool jobs_submitted = false;
void particle_job(jq_job* job) { (void)job; }
}  // namespace

jq_job_descriptor particle_frame_advance_jqCallback = {particle_job};
int32_t particle_frame_advance_job_type = -1;

void register_particle_frame_advance_job_type() {
  platform::call_log_record("engine", "register", "particle_frame_advance_jqCallback");
  particle_frame_advance_job_type = jq_register_job_type();
}

void unregister_particle_frame_advance_job_type() {
  platform::call_log_record("engine", "unregister", "particle_frame_advance_jqCallback");
  jq_unregister_job_type(particle_frame_advance_job_type);
  particle_frame_advance_job_type = -1;
}

void particles_frame_advance(float dt) { stub_call("particles_frame_advance", dt); }

void particles_submit(const jq_job& job) {
  jq_job copy = job;
  if (copy.descriptor == nullptr) copy.descriptor = &particle_frame_advance_jqCallback;
  copy.type_id = particle_frame_advance_job_type;
  if (!jobs_enabled || copy.type_id < 0) {
    copy.descriptor->callback(&copy);
    return;
  }
  jq_submit(copy, jq_priority_normal);
  jobs_submitted = true;
}

void particle_wait_jobs_once(int set_work_event, int set_second_event) {
  stub_call("particle_wait_jobs_once");
  if (!jobs_submitted) return;
  jobs_submitted = false;
  jq_wait(particle_frame_advance_job_type, set_work_event != 0, set_second_event != 0);
}
