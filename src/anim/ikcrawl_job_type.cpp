/*
 * Defines the crawl job type; its finish step only traces.
 */
#include "anim/ikcrawl_job_type.h"

#include "core/base/stub_log.h"

job_type ikcrawl_job_type{"ikcrawl_jqCallback", nullptr};

void ikcrawl_finish() { frame_trace("ikcrawl_finish"); }
