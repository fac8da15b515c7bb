#include "ai/locomotion/ai_avoidance.h"

#include "core/base/stub_log.h"

namespace {

void avoidance_job(jq_job* job) {
  // TODO(ai): steer the actor of the job away from its neighbours.
  (void)job;
}

}  // namespace

job_type ai_avoidance_job_type{"ai_avoidance_jqCallback", avoidance_job};

void ai_avoidance_wait_jobs_once(int set_work_event, int set_second_event) {
  ai_avoidance_job_type.wait(set_work_event != 0, set_second_event != 0);
}

void ai_avoidance_frame_advance() {
  frame_trace("ai_avoidance_frame_advance");
  ai_avoidance_wait_jobs_once(0, 0);
}

void avoidance_inode::avoid(const vector3d&, float, float, float, const vector3d&, bool, bool, bool, float, float, float,
                            bool) {
  // TODO(ai): the probe pass and its results. Nothing is probed yet, so the
  // answer stays as it stands: no steer and no detour unless one was set.
}
