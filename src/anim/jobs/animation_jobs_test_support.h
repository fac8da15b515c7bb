#pragma once
// A job queue with a number of workers (0: the jobs run inline) and every
// animation job type registered, for the animation jobs' tests and
// benchmark; put back as it was when it goes.

#include "anim/jobs/animation_job_module.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"

class animation_job_queue_scope {
 public:
  explicit animation_job_queue_scope(int workers) : saved_(jobs_enabled) {
    jq_init();
    jq_set_job_capacity(4096);
    jq_set_job_type_capacity(32);
    jq_set_worker_count(workers);
    jobs_enabled = true;
    animation_job_types_register_all();
  }
  ~animation_job_queue_scope() {
    animation_job_types_unregister_all();
    jq_stop();
    jq_shutdown();
    jobs_enabled = saved_;
  }
  animation_job_queue_scope(const animation_job_queue_scope&) = delete;
  animation_job_queue_scope& operator=(const animation_job_queue_scope&) = delete;

 private:
  bool saved_;
};
