#include "world/peds/crowd/ped_job_types.h"

#include <optional>

#include "ai/framework/actor_core/ai_core.h"
#include "core/math/scalar/random.h"
#include "entity/actor/actor.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_activity.h"

namespace {
// One pooled ped: word 0 the ped, word 1 the frame's view. TODO(world): the
// step answers a value the job returns, but what reads it is not known; the
// job drops it.
void ped_job(jq_job* job) {
  auto* p = reinterpret_cast<ped*>(job->payload[0]);
  const auto* view = reinterpret_cast<const ped_activity_view*>(job->payload[1]);
  if (p == nullptr || view == nullptr) return;
  // The ped draws from its AI core's generator, so that it draws the same on
  // whichever thread runs the job (a ped without a core, from the thread's).
  entity* e = reinterpret_cast<entity*>(p);
  ai_core* core = e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
  std::optional<own_rand_draws> draws;
  if (core != nullptr) draws.emplace(core->rand_state);
  ped_activity_step(p, *view, ped_activity_ped_ops());
}
}  // namespace

job_type ped_job_type{"ped_jqCallback", ped_job};
job_type fake_ped_job_type{"fake_ped_jqCallback", fake_peds_job};
