#include "anim/jobs/ikcrawl_job_type.h"

#include "anim/ik/crawl/crawl_ik.h"
#include "anim/ik/crawl/crawl_ik_pass.h"
#include "anim/ik/crawl/crawl_ik_state.h"
#include "core/base/stub_log.h"

namespace {

// What a job of the type would run: the pass under the crawl's lock (the
// pass releases it).
void ikcrawl_job(jq_job* job) {
  (void)job;
  spin_lock_acquire(&crawl_ik.crawl_ik_lock);
  crawl_ik_job();
}

}  // namespace

job_type ikcrawl_job_type{"ikcrawl_jqCallback", ikcrawl_job};

void crawl_ik_register_job() {
  ikcrawl_job_type.register_type();
  crawl_ik.job_type = ikcrawl_job_type.id;
}

void crawl_ik_unregister_job() {
  ikcrawl_job_type.unregister_type();
  crawl_ik.job_type = -1;
}

void ikcrawl_finish() {
  frame_trace("ikcrawl_finish");
  crawl_ik_apply_results();
}
