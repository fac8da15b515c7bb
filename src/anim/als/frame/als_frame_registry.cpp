#include "anim/als/frame/als_frame_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/animation_logic_system.h"
#include "anim/jobs/animation_frame.h"
#include "anim/jobs/animation_job_types.h"
#include "anim/jobs/animation_job_module.h"
#include "anim/jobs/animation_jobs.h"
#include "core/jobs/job_batch.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"

namespace als {

namespace {

// The second flag word's bit of a sync-linked owner.
constexpr uint32_t owner_sync_linked_bit = 1u << 17;

struct group_lists {
  std::vector<animation_logic_system*> current;
  std::vector<animation_logic_system*> refill;
};

struct registry {
  recursive_lock lock{};  // held by the pass for its whole run
  // Guards the lists and the queued changes; never held across a call out.
  std::mutex lists_mutex;
  group_lists groups[als_group_count];
  // The list the running pass walks (null entries are dead).
  std::vector<animation_logic_system*> walked;
  std::vector<animation_logic_system*> queued_adds;
  std::vector<animation_logic_system*> queued_refiles;
  std::atomic<bool> pass_running{false};
  float frame_scale = 0.0f;
  // The walked list's shares for the group's `als` jobs.
  animation_work_shares shares;
};

registry& the_registry() {
  static registry r;
  return r;
}

recursive_lock forced_update_lock{};

uint32_t group_of(const animation_logic_system* system) {
  return system->has_dependants() ? als_group_dependants : als_group_plain;
}

void erase_first(std::vector<animation_logic_system*>& list, const animation_logic_system* system) {
  auto it = std::find(list.begin(), list.end(), system);
  if (it != list.end()) list.erase(it);
}

void null_all(std::vector<animation_logic_system*>& list, const animation_logic_system* system) {
  for (auto& entry : list)
    if (entry == system) entry = nullptr;
}

// The walked list keeps its size for the whole of a group's walk (a removal
// only nulls entries), so its entries are read by the jobs and nulled by a
// removal on any thread without the lists mutex, each as one atomic word.
animation_logic_system* walked_entry(registry& r, size_t i) {
  return std::atomic_ref<animation_logic_system*>(r.walked[i]).load(std::memory_order_acquire);
}
void null_walked(registry& r, const animation_logic_system* system) {
  for (auto& entry : r.walked) {
    std::atomic_ref<animation_logic_system*> e(entry);
    if (e.load(std::memory_order_relaxed) == system) e.store(nullptr, std::memory_order_release);
  }
}

// Unlinks the system from every list (outside a pass; lists locked).
void unfile(registry& r, const animation_logic_system* system) {
  for (group_lists& g : r.groups) {
    erase_first(g.current, system);
    erase_first(g.refill, system);
  }
}

// The changes queued during the pass, with the dead entries dropped (lists
// locked).
void apply_queued(registry& r) {
  for (group_lists& g : r.groups)
    g.current.erase(std::remove(g.current.begin(), g.current.end(), nullptr), g.current.end());
  std::vector<animation_logic_system*> adds;
  std::vector<animation_logic_system*> refiles;
  adds.swap(r.queued_adds);
  refiles.swap(r.queued_refiles);
  for (animation_logic_system* s : refiles) {
    unfile(r, s);
    r.groups[group_of(s)].current.push_back(s);
  }
  for (animation_logic_system* s : adds) {
    unfile(r, s);
    r.groups[group_of(s)].current.push_back(s);
  }
}

bool owner_may_update(animation_logic_system* s) {
  if (s->is_suspended()) return false;
  actor* owner = s->get_owner();
  if (!als_ai_source().in_world(owner)) return false;
  if (owner && !als_ai_source().in_vehicle(owner) && als_owner().is_conglomerate(owner))
    update_animation_lod(s, !als_owner().not_rendered_last_frame(owner), (owner->flags2 & owner_sync_linked_bit) != 0);
  s->refresh_owner_position();
  return true;
}

}  // namespace

recursive_lock* als_registry_lock() { return &the_registry().lock; }

bool als_frame_pass_running() { return the_registry().pass_running.load(); }

void als_registry_add(animation_logic_system* system) {
  if (!system) return;
  registry& r = the_registry();
  if (r.pass_running.load()) {
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    r.queued_adds.push_back(system);
    return;
  }
  recursive_lock_guard guard(&r.lock);
  std::lock_guard<std::mutex> lists(r.lists_mutex);
  r.groups[group_of(system)].current.push_back(system);
}

void als_registry_remove(animation_logic_system* system) {
  if (!system) return;
  registry& r = the_registry();
  if (r.pass_running.load()) {
    // The entry is marked dead wherever it lies; the pass drops it when it
    // ends.
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    null_walked(r, system);
    for (group_lists& g : r.groups) {
      null_all(g.current, system);
      null_all(g.refill, system);
    }
    r.queued_adds.erase(std::remove(r.queued_adds.begin(), r.queued_adds.end(), system), r.queued_adds.end());
    r.queued_refiles.erase(std::remove(r.queued_refiles.begin(), r.queued_refiles.end(), system),
                           r.queued_refiles.end());
    return;
  }
  recursive_lock_guard guard(&r.lock);
  std::lock_guard<std::mutex> lists(r.lists_mutex);
  unfile(r, system);
}

void als_registry_refile(animation_logic_system* system) {
  if (!system) return;
  registry& r = the_registry();
  if (r.pass_running.load()) {
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    if (std::find(r.queued_refiles.begin(), r.queued_refiles.end(), system) == r.queued_refiles.end())
      r.queued_refiles.push_back(system);
    return;
  }
  recursive_lock_guard guard(&r.lock);
  std::lock_guard<std::mutex> lists(r.lists_mutex);
  bool filed = false;
  for (group_lists& g : r.groups)
    filed = filed || std::find(g.current.begin(), g.current.end(), system) != g.current.end();
  // Only a filed system is refiled: one being constructed or destroyed is
  // filed or unfiled by its constructor and destructor.
  if (!filed) return;
  unfile(r, system);
  r.groups[group_of(system)].current.push_back(system);
}

std::vector<animation_logic_system*> als_registry_members(uint32_t group) {
  registry& r = the_registry();
  std::lock_guard<std::mutex> guard(r.lists_mutex);
  std::vector<animation_logic_system*> out;
  if (group >= als_group_count) return out;
  for (animation_logic_system* s : r.groups[group].current)
    if (s) out.push_back(s);
  return out;
}

bool als_registry_contains(const animation_logic_system* system) {
  registry& r = the_registry();
  std::lock_guard<std::mutex> guard(r.lists_mutex);
  for (group_lists& g : r.groups)
    if (std::find(g.current.begin(), g.current.end(), system) != g.current.end()) return true;
  return std::find(r.queued_adds.begin(), r.queued_adds.end(), system) != r.queued_adds.end();
}

// ---- the pass ----

// The update of the walked entries [first, end): each live one whose owner
// may update, in order.
void update_walked(registry& r, uint32_t first, uint32_t end) {
  for (uint32_t i = first; i < end; ++i) {
    animation_logic_system* s = walked_entry(r, i);
    if (!s || !owner_may_update(s)) continue;  // removed since the walk began, or skipped
    float scale = std::max(als_owner().time_scale(s->get_owner()), 0.01f);
    s->frame_update(scale * r.frame_scale, false);
  }
}

// An instance's update is a fifth to a third of a microsecond (the
// capacity scene's 82 take 27 us a frame inline; the ALS frame pass
// bench's 300 take 58 us inline and 105 us on its workers), and handing
// the walk to the workers costs the world thread some tens of microseconds
// when they have to wake for it: only a group's walk well past those goes
// to them (see jq_spread_rule).
constexpr jq_spread_rule als_spread_rule{512, als_min_instances_per_job};

void als_frame_job(jq_job* job) {
  (void)job;
  registry& r = the_registry();
  // The job's animation work reaches the batch lists in one go.
  animation_frame_work_gather gather(r.walked.size() / std::max(r.shares.share_count(), 1u));
  r.shares.run([&r](uint32_t first, uint32_t end) { update_walked(r, first, end); });
}

void als_frame_pass_group(uint32_t group, float dt) {
  registry& r = the_registry();
  if (group >= als_group_count) return;
  {
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    group_lists& g = r.groups[group];
    if (g.current.empty()) return;
    // The former current list is walked; the current one is refilled from
    // it when the walk is over.
    g.current.swap(g.refill);
    r.walked.swap(g.refill);
    g.refill.clear();
    g.current.clear();
  }
  const uint32_t count = static_cast<uint32_t>(r.walked.size());
  animation_job_module* module = animation_job_module_of(als_job_type);
  bool job_mode = module && jobs_enabled && als_job_type.registered() && jq_spread_pays(als_spread_rule, count) &&
                  animation_no_batch_open();
  r.frame_scale = dt;
  if (job_mode) {
    // One job for each thread that runs them (fewer for a short list), each
    // taking its share of the walked list a few instances at a time.
    const uint32_t threads = static_cast<uint32_t>(std::max(jq_worker_count(), 0)) + 1;
    const uint32_t jobs = std::clamp((count + als_min_instances_per_job - 1) / als_min_instances_per_job, 1u, threads);
    r.shares.split(count, jobs, als_instances_per_chunk);
    jq_job job{};
    job.descriptor = &als_job_type.descriptor;
    job_module_open(*module);
    for (uint32_t i = 0; i < jobs; ++i) job_module_submit(*module, job);
    job_module_end(*module);
  } else {
    // Inline: the walk in order on this thread.
    animation_frame_work_gather gather(count);
    update_walked(r, 0, count);
  }
  {
    // Every entry still live goes back to the group's current list, in order.
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    group_lists& g = r.groups[group];
    for (size_t i = 0; i < r.walked.size(); ++i)
      if (animation_logic_system* s = walked_entry(r, i)) g.current.push_back(s);
  }
  animation_submit_jobs(true);
  std::lock_guard<std::mutex> guard(r.lists_mutex);
  r.walked.clear();
}

void als_frame_pass(float dt) {
  registry& r = the_registry();
  recursive_lock_guard guard(&r.lock);
  r.pass_running.store(true);
  // The workers stay awake from the first group's `als` jobs to the last
  // group's animation jobs: the steps between would otherwise let them fall
  // asleep and wake them again, each time.
  // Only when a group's walk goes to them: kept spinning through walks
  // that run here, they would only take processors from this thread and
  // from the game's others.
  bool walks_spread = false;
  {
    std::lock_guard<std::mutex> lists(r.lists_mutex);
    for (uint32_t group : {als_group_dependants, als_group_plain})
      walks_spread |= jq_spread_pays(als_spread_rule, static_cast<uint32_t>(r.groups[group].current.size()));
  }
  const bool keep_awake = jobs_enabled && jq_worker_count() > 0 && walks_spread;
  if (keep_awake) jq_keep_workers_awake();
  als_frame_pass_group(als_group_dependants, dt);
  als_frame_pass_group(als_group_plain, dt);
  if (keep_awake) jq_let_workers_sleep();
  r.pass_running.store(false);
  std::lock_guard<std::mutex> lists(r.lists_mutex);
  apply_queued(r);
}

bool als_force_update(animation_logic_system* system, float dt, bool force) {
  als_ai_source().force_update_asked(system, dt, force);
  if (!system) return false;
  if (!force && !animation_step_done) return false;
  recursive_lock_guard instance(system->get_lock());
  recursive_lock_guard forced(&forced_update_lock);
  // Its work is submitted below, even from inside an `als` job.
  animation_frame_work_direct direct;
  system->frame_update(dt, true);
  animation_submit_jobs(false);
  system->updated = 1;
  return true;
}

}  // namespace als
