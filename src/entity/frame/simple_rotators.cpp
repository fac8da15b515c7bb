#include "entity/frame/simple_rotators.h"

namespace {

void simple_rotators_job(jq_job* job) {
  // TODO(entity): turn the entity of the record in the job's payload.
  (void)job;
}

}  // namespace

job_type simple_rotators_job_type{"simple_rotators_jqCallback", simple_rotators_job};

void simple_rotators_frame(float dt) { (void)dt; }
