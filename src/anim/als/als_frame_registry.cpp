/*
 * Keeps the animation logic systems filed in two groups and updates them once per frame pass, the
 * group with dependants first. A pass moves a group's list aside, walks it by index, updates each
 * eligible system directly or through a job, and refills the group as it goes. Adds and refiles
 * that arrive during a pass are queued and applied at its end, while removals null the entries in
 * place. The registry lock covers the whole pass; a separate mutex guards the lists and is held
 * only briefly. Forced updates of a single system bypass the lists.
 */
#include "anim/als/als_frame_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "anim/als/als_frame_services.h"
#include "anim/als/animation_logic_system.h"
#include "anim/animation_frame.h"
#include "anim/animation_job_types.h"
#include "anim/jobs/animation_job_module.h"
#include "anim/jobs/animation_jobs.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"

namespace als {

namespace {

// The second flag word's bit of a sync-linked owner.
constexpr uint32_t owner_sync_linked_bit = 1u << 17;

// Outside a pass current holds the filed systems and refill is empty. Refill serves as the spare
// buffer for the swap at the start of a group's walk.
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
  // The pass's time step, stored before any job of the group is submitted because als_frame_job
  // reads it.
  float frame_scale = 0.0f;
};

registry& the_registry() {
  static registry r;
  return r;
}

// Shared by all systems, so forced updates run one at a time even for different systems.
recursive_lock forced_update_lock{};

uint32_t group_of(const animation_logic_system* system) {
  return system->has_dependants() ? als_group_dependants : als_group_plain;
}

void erase_first(std::vector<animation_logic_system*>& list, const animation_logic_system* system) {
  auto it = std::find(list.begin(), list.end(), system);
  if (it != list.end()) list.erase(it);
}

// Nulls entries instead of erasing them, which keeps the indexes held by the walk and its jobs
// valid.
void null_all(std::vector<animation_logic_system*>& list, const animation_logic_system* system) {
  for (auto& entry : list)
    if (entry == system) entry = nullptr;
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
  // Swapping into locals leaves both queues empty for the next pass.
  adds.swap(r.queued_adds);
  refiles.swap(r.queued_refiles);
  // The group is worked out now, not when the change was queued, so the latest dependants count.
  // Unfiling before each push keeps a system that is in both queues from being filed twice.
  for (animation_logic_system* s : refiles) {
    unfile(r, s);
    r.groups[group_of(s)].current.push_back(s);
  }
  for (animation_logic_system* s : adds) {
    unfile(r, s);
    r.groups[group_of(s)].current.push_back(s);
  }
}

// A false answer skips this frame's update only; the pass still keeps the system filed. The level
// of detail is refreshed only for a conglomerate owner outside a vehicle, and before the position.
bool owner_may_update(animation_logic_system* s) {
  if (s->is_suspended()) return false;
  actor* owner = s->get_owner();
  if (!als_owner().in_world(owner)) return false;
  if (owner && !als_owner().in_vehicle(owner) && als_owner().is_conglomerate(owner))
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
  // The pass holds the registry lock for its whole run, so another thread that took the lock here
  // would wait for the pass to end. Queuing needs only the short list mutex.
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
    null_all(r.walked, system);
    for (group_lists& g : r.groups) {
      null_all(g.current, system);
      null_all(g.refill, system);
    }
    // Without this a system added or refiled and then removed in the same pass would be filed
    // again by apply_queued, leaving a pointer to a removed system.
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
    // Several refiles in one pass need one entry, since the group is read only when the queue is
    // applied.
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

// During a pass the group being walked lists only the systems already passed, and queued adds are
// left out. Dead entries are skipped.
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
  // A system added during a pass counts as registered at once, though it is filed only when the
  // pass ends.
  return std::find(r.queued_adds.begin(), r.queued_adds.end(), system) != r.queued_adds.end();
}

// ---- the pass ----

void als_frame_job(jq_job* job) {
  registry& r = the_registry();
  animation_logic_system* s = nullptr;
  {
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    // The payload carries an index into walked and not a pointer, so a removal made before the job
    // starts is seen here as null.
    uint32_t index = job->payload[0];
    if (index < r.walked.size()) s = r.walked[index];
  }
  if (!s) return;  // removed since it was queued
  // The floor keeps a stopped owner's step above zero: a time scale of 0 with a frame step of 0.03
  // gives 0.0003.
  float scale = std::max(als_owner().time_scale(s->get_owner()), 0.01f);
  s->frame_update(scale * r.frame_scale, false);
}

void als_frame_pass_group(uint32_t group, float dt) {
  registry& r = the_registry();
  if (group >= als_group_count) return;
  {
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    group_lists& g = r.groups[group];
    if (g.current.empty()) return;
    // The former current list is walked; the other is refilled as the walk
    // goes.
    g.current.swap(g.refill);
    r.walked.swap(g.refill);
    g.refill.clear();
    g.current.clear();
  }
  animation_job_module* module = animation_job_module_of(als_job_type);
  // Jobs need the module, the global switch, a registered job type and no open batch. If one is
  // lacking, each update runs inline on this thread through the same job function.
  bool job_mode = module && jobs_enabled && als_job_type.registered() && animation_no_batch_open();
  r.frame_scale = dt;
  if (job_mode) job_module_open(*module);
  size_t count;
  {
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    // One count serves the whole walk: adds are queued and removals only null entries, so walked
    // keeps its size until it is cleared below.
    count = r.walked.size();
  }
  for (size_t i = 0; i < count; ++i) {
    animation_logic_system* s;
    {
      // Locked for each entry and released before the update, which may itself add, remove or
      // refile systems and so take this mutex.
      std::lock_guard<std::mutex> guard(r.lists_mutex);
      s = r.walked[i];
    }
    if (!s) continue;  // removed during the pass
    if (owner_may_update(s)) {
      jq_job job{};
      job.payload[0] = static_cast<uint32_t>(i);
      job.descriptor = &als_job_type.descriptor;
      if (job_mode)
        job_module_submit(*module, job);
      else
        als_frame_job(&job);
    }
    std::lock_guard<std::mutex> guard(r.lists_mutex);
    // The entry is read again because the update may have removed the system; s would still hold
    // the old pointer. Systems that were not allowed to update are kept too.
    if (r.walked[i]) r.groups[group].current.push_back(r.walked[i]);
  }
  if (job_mode) job_module_end(*module);
  animation_submit_jobs(true);
  std::lock_guard<std::mutex> guard(r.lists_mutex);
  // Cleared only after the batch is ended and the jobs are submitted, because a job finds its
  // system through this list and does nothing when its index is out of range.
  r.walked.clear();
}

void als_frame_pass(float dt) {
  registry& r = the_registry();
  recursive_lock_guard guard(&r.lock);
  r.pass_running.store(true);
  als_frame_pass_group(als_group_dependants, dt);
  als_frame_pass_group(als_group_plain, dt);
  // The registry lock is still held here, so another thread that sees the flag cleared waits until
  // the queued changes are filed.
  r.pass_running.store(false);
  std::lock_guard<std::mutex> lists(r.lists_mutex);
  apply_queued(r);
}

// Updates one system at once with dt as given, without the owner's time scale or the floor used in
// the pass. Unless force is set it refuses while animation_step_done is false. False means that
// nothing was updated.
bool als_force_update(animation_logic_system* system, float dt, bool force) {
  if (!system) return false;
  if (!force && !animation_step_done) return false;
  // The system's own lock comes before the shared one; code that takes both must keep this order
  // to avoid a deadlock.
  recursive_lock_guard instance(system->get_lock());
  recursive_lock_guard forced(&forced_update_lock);
  system->frame_update(dt, true);
  animation_submit_jobs(false);
  system->updated = 1;
  return true;
}

}  // namespace als
