#include "world/peds/ped_job_types.h"

#include "world/peds/fake_peds.h"
#include "world/peds/ped_activity.h"

namespace {
// One pooled ped: word 0 the ped, word 1 the frame's view. TODO(world): what
// the job does with the step's answer is the ped manager's.
void ped_job(jq_job* job) {
  auto* p = reinterpret_cast<ped*>(job->payload[0]);
  const auto* view = reinterpret_cast<const ped_activity_view*>(job->payload[1]);
  if (p != nullptr && view != nullptr) ped_activity_step(p, *view, ped_activity_ped_ops());
}
}  // namespace

job_type ped_job_type{"ped_jqCallback", ped_job};
job_type fake_ped_job_type{"fake_ped_jqCallback", fake_peds_job};
