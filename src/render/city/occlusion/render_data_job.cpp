/*
 * Runs the visibility steps on a descriptor in a fixed order: occluders first, then the optional
 * lego step while the section lists are still whole, then the two thinning calls.
 */
#include <cstring>

#include "core/jobs/job_queue.h"
#include "render/city/occlusion/occlusion_markers.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/occlusion/occluder_selection.h"
#include "render/city/render_data/render_data_descriptor.h"

render_data_descriptor g_render_data_descriptor = {};
void (*render_data_lego_step)(render_data_descriptor& descriptor) = nullptr;

void render_data_job_run(render_data_descriptor& descriptor) {
  build_render_data_occluders(descriptor);
  if (render_data_lego_step != nullptr) render_data_lego_step(descriptor);
  occlude_region_sections(descriptor);
  occlude_lowlod_sections(descriptor);
}

// The payload carries the descriptor's address as an integer, so the descriptor must outlive the
// job.
void render_data_job(jq_job* job) {
  auto* shared = reinterpret_cast<render_data_descriptor*>(static_cast<uintptr_t>(job->payload[0]));
  if (shared == nullptr) return;
  // The steps work on a copy; the counts they rewrite show once the copy is
  // written back whole.
  render_data_descriptor copy;
  std::memcpy(&copy, shared, sizeof copy);
  render_data_job_run(copy);
  std::memcpy(shared, &copy, sizeof copy);
}
