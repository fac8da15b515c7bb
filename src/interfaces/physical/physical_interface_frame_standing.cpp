// The standing half of the per-frame jobs: one job per standing interface
// that the frame job wants, after the physics step.
#include <vector>

#include "core/jobs/job_batch.h"
#include "entity/frame/moved_entity_list.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/runtime/interface_job_types.h"
#include "interfaces/physical/physical_interface_frame.h"
#include "interfaces/standing_interface.h"

namespace {
// The frame time the jobs read; written before the first job is submitted.
float g_standing_seconds = 0.0f;
// The parallel batch's jobs in their places of the spread, kept across
// frames (written by the world thread alone, before the batch's jobs).
std::vector<jq_job> g_spread_jobs;
// The registry and thread count they were laid out for.
std::vector<standing_interface*> g_spread_registry;
int32_t g_spread_threads = 0;
}  // namespace

void standing_jqCallback(jq_job* job) {
  standing_interface* si = reinterpret_cast<standing_interface*>(static_cast<uintptr_t>(job->payload[0]));
  // A job of the parallel pass asks for itself whether the frame job wants
  // its interface: the owners' lines are then read on the thread that runs
  // them, not all of them first on the world thread.
  if (job->payload[1] != 0 && !si->wanted_by_frame_job()) return;
  moved_entity_run moved;
  si->frame_update(g_standing_seconds);
}

void standing_interface_frame_update(float s) {
  recursive_lock_guard registry_lock(&standing_interface_registry_lock());
  std::vector<standing_interface*>* registry = standing_interface_registry();
  if (registry == nullptr || registry->empty()) return;
  g_standing_seconds = s;
  // A standing test is a few nanoseconds (the capacity scene's take 1 us
  // a frame inline) against the 10 us or so a spread costs the world
  // thread: only a registry of thousands pays for the workers.
  constexpr jq_spread_rule spread_rule{4096, 1};
  job_batch batch(standing_job_type, spread_rule, static_cast<uint32_t>(registry->size()));
  auto job_of = [](standing_interface* si) {
    jq_job job{};
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(si));
    return job;
  };
  if (!batch.parallel) {
    for (standing_interface* si : *registry)
      if (si->wanted_by_frame_job()) batch.submit(job_of(si));
    return;
  }
  // The whole pass as one spread of a job per registered interface, each
  // thread's interfaces one block of the registry, the same from frame to
  // frame; each job tests its own interface.
  // Laid out again only when the registry or the threads changed.
  const int32_t threads = jq_thread_count();
  if (threads != g_spread_threads || *registry != g_spread_registry) {
    jq_spread_in_blocks(registry->size(), threads, g_spread_jobs, [&](uint32_t j) {
      jq_job job = job_of((*registry)[j]);
      job.payload[1] = 1;
      return job;
    });
    g_spread_registry = *registry;
    g_spread_threads = threads;
  }
  batch.submit_spread_kept(g_spread_jobs.data(), static_cast<int32_t>(g_spread_jobs.size()));
}

