#include "entity/frame/simple_rotators.h"

namespace {

void simple_rotators_job(jq_job* job) {
  // TODO(entity): turn the entity of the record in the job's payload.
  (void)job;
}

}  // namespace

jq_job_descriptor simple_rotators_jqCallback = {simple_rotators_job};
int32_t simple_rotators_job_type = -1;

void simple_rotators_register_job_type() {
  if (simple_rotators_job_type < 0) simple_rotators_job_type = jq_register_job_type();
}

void simple_rotators_unregister_job_type() {
  if (simple_rotators_job_type >= 0) jq_unregister_job_type(simple_rotators_job_type);
  simple_rotators_job_type = -1;
}

void simple_rotators_frame(float dt) { (void)dt; }
