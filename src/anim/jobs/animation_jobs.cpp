#include "anim/jobs/animation_jobs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "anim/jobs/animation_job_types.h"
#include "anim/als/machine/als_event_raise.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/animation_signals.h"
#include "anim/ik/crawl/crawl_ik.h"
#include "anim/jobs/animation_job_module.h"
#include "anim/jobs/animation_pose_step.h"
#include "anim/mocomp/motion_compensator.h"
#include "anim/nal/nal_pose_job.h"
#include "anim/nal/nal_data.h"
#include "core/base/process_flags.h"
#include "core/debug/debug.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"

namespace {

// A fixed list of the frame with its count and its overflow report.
template <class T>
struct work_list {
  T entries[animation_work_list_capacity];
  float dt[animation_work_list_capacity];
  uint32_t count;
  bool reported;
  const char* name;

  void add(T entry, float step) {
    if (count >= animation_work_list_capacity) {
      // Once a frame: a full list would otherwise report every entry.
      if (!reported)
        debug_printf("animation_manager: the %s list is full (%u entries); further entries are dropped this frame\n",
                     name, animation_work_list_capacity);
      reported = true;
      return;
    }
    entries[count] = entry;
    dt[count] = step;
    ++count;
  }
  void clear() {
    count = 0;
    reported = false;
  }
};

struct mocomp_entry {
  als::motion_compensator* mocomp;
  float dt;
  bool synchronised;  // marked when the step is submitted
};

struct work_lists {
  work_list<als::state_machine*> pre_events{{}, {}, 0, false, "pre-event machine"};
  work_list<animation_controller_handle*> controllers{{}, {}, 0, false, "controller"};
  work_list<controller_layer*> layers{{}, {}, 0, false, "controller layer"};
  work_list<als::state_machine*> events{{}, {}, 0, false, "event machine"};
  std::vector<mocomp_entry> mocomps;
};

work_lists& lists() {
  static work_lists l;
  return l;
}

recursive_lock& batch_lock() {
  static recursive_lock lock{};
  return lock;
}

alignas(animation_pose_arena_alignment) unsigned char pose_arena[animation_pose_arena_bytes];
uint32_t pose_passes = 0;

animation_job_module& module(job_type& type) { return *animation_job_module_of(type); }

bool usable(const animation_controller* c) { return c && !c->external_driver && !c->update_disabled; }

layer_anim_entry* newest_track(const controller_layer* layer) {
  if (!layer || layer->count == 0 || layer->count > 2) return nullptr;
  return layer->tracks[layer->count - 1];
}

// Queues the entries of one list: one job each up to the single-job limit,
// else multi_ jobs of animation_multi_job_size (the last takes the rest).
template <class T>
void queue_list(T* entries, uint32_t count, animation_job_module& single, animation_job_module& multi) {
  if (count > animation_single_job_limit) {
    const uint32_t per_job = animation_multi_job_size(count, jq_worker_count());
    for (uint32_t i = 0; i < count; i += per_job) {
      uint32_t n = count - i < per_job ? count - i : per_job;
      jq_job job{};
      job.payload[0] = reinterpret_cast<uintptr_t>(entries + i);
      job.payload[1] = n;
      job_module_submit(multi, job, 1);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      jq_job job{};
      job.payload[0] = reinterpret_cast<uintptr_t>(entries[i]);
      job_module_submit(single, job, 1);
    }
  }
}

// When each step's list pays for the workers. A batch on them costs the
// world thread about 10 us whatever its size (the capacity scene's
// animation step takes 70 us a frame inline and 250 to 400 us on three
// workers, over its six batches), and at four threads a list of W saves
// 3W/4: a list pays from about 20 us of work (see jq_spread_rule). By the
// capacity scene's inline job times and counts (58 controllers a frame):
// a pre-event or an event about 30 ns, a controller about 50 ns, a layer's
// signals about 10 ns, a pose about 220 ns, a motion compensator about
// 330 ns.
constexpr jq_spread_rule pre_event_rule{1024, 1};
constexpr jq_spread_rule controller_rule{512, 1};
constexpr jq_spread_rule signal_rule{2048, 1};
constexpr jq_spread_rule event_rule{1024, 1};
constexpr jq_spread_rule pose_rule{96, 1};
constexpr jq_spread_rule mocomp_rule{64, 1};

// One step over one list: a batch of its own when jobs may be used and the
// list pays for them, else inline. Only the module whose jobs go out opens
// it (a batch holds the job-queue lock).
template <class T>
void run_step(bool use_jobs, T* entries, uint32_t count, job_type& single_type, job_type& multi_type,
              const jq_spread_rule& rule) {
  animation_job_module& single = module(single_type);
  animation_job_module& multi = module(multi_type);
  animation_job_module& used = count > animation_single_job_limit ? multi : single;
  bool batch = use_jobs && jq_spread_pays(rule, count) && jobs_enabled && animation_no_batch_open();
  if (batch) job_module_open(used);
  queue_list(entries, count, single, multi);
  if (batch) job_module_end(used);
}

void signal_layer(controller_layer* layer) {
  layer_anim_entry* t = newest_track(layer);
  if (!t) return;
  scan_track_signals(t, t->controller ? t->controller->owner : nullptr);
}

actor* machine_owner(als::state_machine* machine, animation_controller_handle** handle_out) {
  animation_controller_handle* h = machine->controller_handle;
  *handle_out = h;
  return h ? h->get_owner() : nullptr;
}

uint32_t machine_layer(als::state_machine* machine) {
  const uint32_t layer = machine->get_layer_id();
  return layer < animation_controller_layer_count ? layer : 0u;
}

void pre_event(als::state_machine* machine) {
  if (!machine) return;
  animation_controller_handle* h = nullptr;
  actor* owner = machine_owner(machine, &h);
  uint32_t layer = machine_layer(machine);
  float from = h ? h->get_layer_phase(layer) : 0.0f;
  float to = h && h->controller ? h->predict_layer_phase(layer) : 0.0f;
  raise_animation_events(machine, to, from, owner, true);
}

void machine_event(als::state_machine* machine) {
  if (!machine) return;
  animation_controller_handle* h = nullptr;
  actor* owner = machine_owner(machine, &h);
  uint32_t layer = machine_layer(machine);
  float from = 0.0f;
  float to = 0.0f;
  if (h && h->controller) {
    if (layer_anim_entry* t = newest_track(&h->controller->layers[layer])) {
      from = t->previous_phase;
      to = t->phase;
    }
  }
  raise_animation_events(machine, to, from, owner, false);
}

// The pose job record of a controller from its played stretches.
void fill_pose_record(animation_controller* c, float* matrices) {
  nalPoseJobRecord& r = c->pose_job;
  std::memset(&r, 0, sizeof r);
  r.output = c->pose;
  uint32_t n = c->stretch_count < nal_pose_job_max_layers ? c->stretch_count : nal_pose_job_max_layers;
  for (uint32_t k = 0; k < n; ++k) {
    const played_stretch& s = c->stretches[k];
    layer_anim_entry* t = s.track;
    r.previous_time[k] = s.previous_phase;
    r.time[k] = s.phase;
    r.pose[k] = t ? t->pose : nullptr;
    if (t && t->slot.nal) {
      r.instance[k] = t->slot.nal;
    } else if (t && t->slot.meta) {
      animation_pose_meta_evaluate(t->slot.meta, s.previous_phase, s.phase, t->pose,
                                   c->skeleton ? nal_skeleton_bone_table(c->skeleton) : nullptr);
    }
    if (k > 0) r.weight[k] = t ? t->weight : 0.0f;
  }
  r.layer_count = n;
  r.trajectory = reinterpret_cast<nalTransform*>(c->root_transform);
  r.skip_matrices = 0;
  r.bone_matrices = matrices;
  r.skeleton = c->skeleton;
}

// The bytes of the pose memory a controller's bone matrices take, 16-aligned;
// false (reported) when they would fill the whole arena.
bool pose_fits(const animation_controller* c, uint32_t* need) {
  const uint32_t bones = animation_skeleton_bone_count(c->skeleton);
  *need = bones * animation_pose_bytes_per_bone;
  *need = (*need + animation_pose_arena_alignment - 1) & ~(animation_pose_arena_alignment - 1);
  if (*need < animation_pose_arena_bytes) return true;
  debug_printf("animation_submit_jobs: a skeleton of %u bones needs %u bytes of the %u-byte pose arena; "
               "its controller is not posed\n",
               bones, *need, animation_pose_arena_bytes);
  return false;
}

void after_pose(std::vector<animation_controller_handle*>& posed) {
  for (animation_controller_handle* h : posed) h->apply_pose(false);
  posed.clear();
}

void pose_step(bool use_jobs) {
  work_list<animation_controller_handle*>& l = lists().controllers;
  animation_job_module& m = module(animation_pose_job_type);
  // The rule weighs the poses there are: a listed controller that is driven
  // from outside or disabled is not posed, and costs the step nothing.
  uint32_t poses = 0;
  for (uint32_t i = 0; i < l.count; ++i) poses += l.entries[i] && usable(l.entries[i]->controller) ? 1 : 0;
  bool batch = use_jobs && jq_spread_pays(pose_rule, poses) && jobs_enabled && animation_no_batch_open();
  if (batch) job_module_open(m);
  std::vector<animation_controller_handle*> posed;
  uint32_t used = 0;
  pose_passes = 0;
  for (uint32_t i = 0; i < l.count; ++i) {
    animation_controller_handle* h = l.entries[i];
    animation_controller* c = h ? h->controller : nullptr;
    if (!usable(c)) continue;
    // A controller listed twice is posed once a pass: its record is in use.
    bool listed = false;
    for (animation_controller_handle* p : posed) listed |= p->controller == c;
    if (listed) continue;
    // One that could never fit is skipped: waiting for room would wait forever.
    uint32_t need = 0;
    if (!pose_fits(c, &need)) continue;
    if (used + need >= animation_pose_arena_bytes) {
      job_module_wait(m);
      after_pose(posed);
      used = 0;
    }
    if (posed.empty()) ++pose_passes;
    fill_pose_record(c, reinterpret_cast<float*>(pose_arena + used));
    used += need;
    posed.push_back(h);
    jq_job job{};
    job.payload[0] = reinterpret_cast<uintptr_t>(&c->pose_job);
    job_module_submit(m, job, 1);
  }
  if (batch)
    job_module_end(m);
  else
    job_module_wait(m);
  after_pose(posed);
}

}  // namespace

// ---- the work lists ----

void animation_manager_add_pre_event(als::state_machine* machine, float dt) {
  recursive_lock_guard guard(&batch_lock());
  lists().pre_events.add(machine, dt);
}

void animation_manager_add_controller(animation_controller_handle* handle, float dt) {
  recursive_lock_guard guard(&batch_lock());
  lists().controllers.add(handle, dt);
}

void animation_manager_add_layer(controller_layer* layer) {
  recursive_lock_guard guard(&batch_lock());
  lists().layers.add(layer, 0.0f);
}

void animation_manager_add_event(als::state_machine* machine) {
  recursive_lock_guard guard(&batch_lock());
  lists().events.add(machine, 0.0f);
}

void animation_manager_add_mocomp(als::motion_compensator* mocomp, float dt) {
  recursive_lock_guard guard(&batch_lock());
  lists().mocomps.push_back({mocomp, dt, false});
}

namespace {

// The gather open on this thread, if any.
thread_local animation_frame_work_gather* t_gather = nullptr;

// One system's work onto the lists (batch lock held).
void append_frame_work(work_lists& l, const animation_frame_work& work) {
  if (work.controller) l.controllers.add(work.controller, work.dt);
  if (work.mocomp) l.mocomps.push_back({work.mocomp, work.dt, false});
  for (uint32_t i = 0; i < work.event_count && i < animation_frame_work_machines; ++i) l.events.add(work.events[i], 0.0f);
  for (uint32_t i = 0; i < work.pre_event_count && i < animation_frame_work_machines; ++i)
    l.pre_events.add(work.pre_events[i], work.dt);
  for (uint32_t i = 0; i < work.layer_count && i < animation_frame_work_machines; ++i) l.layers.add(work.layers[i], 0.0f);
}

}  // namespace

void animation_manager_add_frame_work(const animation_frame_work& work) {
  if (t_gather) {
    t_gather->gathered_.push_back(work);
    return;
  }
  recursive_lock_guard guard(&batch_lock());
  append_frame_work(lists(), work);
}

namespace {
animation_frame_work_gather* open_gathers = nullptr;  // under the batch lock
}  // namespace

animation_frame_work_gather::animation_frame_work_gather(uint32_t expected)
    : outer_(t_gather), next_open_(nullptr), previous_open_(nullptr) {
  gathered_.reserve(expected);
  recursive_lock_guard guard(&batch_lock());
  next_open_ = open_gathers;
  if (open_gathers) open_gathers->previous_open_ = this;
  open_gathers = this;
  t_gather = this;
}

animation_frame_work_gather::~animation_frame_work_gather() {
  t_gather = outer_;
  recursive_lock_guard guard(&batch_lock());
  if (previous_open_)
    previous_open_->next_open_ = next_open_;
  else
    open_gathers = next_open_;
  if (next_open_) next_open_->previous_open_ = previous_open_;
  work_lists& l = lists();
  for (const animation_frame_work& work : gathered_) append_frame_work(l, work);
}

void animation_manager_forget(animation_controller_handle* handle, als::motion_compensator* mocomp,
                              als::state_machine* const* machines, uint32_t machine_count) {
  animation_controller* c = handle ? handle->controller : nullptr;
  auto is_machine = [&](als::state_machine* m) {
    if (!m) return false;
    for (uint32_t i = 0; i < machine_count; ++i)
      if (machines && machines[i] == m) return true;
    return false;
  };
  auto is_layer = [&](controller_layer* layer) {
    return c && layer >= &c->layers[0] && layer < &c->layers[0] + animation_controller_layer_count;
  };
  recursive_lock_guard guard(&batch_lock());
  work_lists& l = lists();
  for (uint32_t i = 0; i < l.controllers.count; ++i)
    if (handle && l.controllers.entries[i] == handle) l.controllers.entries[i] = nullptr;
  for (uint32_t i = 0; i < l.layers.count; ++i)
    if (is_layer(l.layers.entries[i])) l.layers.entries[i] = nullptr;
  for (uint32_t i = 0; i < l.events.count; ++i)
    if (is_machine(l.events.entries[i])) l.events.entries[i] = nullptr;
  for (uint32_t i = 0; i < l.pre_events.count; ++i)
    if (is_machine(l.pre_events.entries[i])) l.pre_events.entries[i] = nullptr;
  for (mocomp_entry& e : l.mocomps)
    if (mocomp && e.mocomp == mocomp) e.mocomp = nullptr;
  for (animation_frame_work_gather* g = open_gathers; g; g = g->next_open_) {
    for (animation_frame_work& w : g->gathered_) {
      if (handle && w.controller == handle) w.controller = nullptr;
      if (mocomp && w.mocomp == mocomp) w.mocomp = nullptr;
      for (uint32_t i = 0; i < w.event_count; ++i)
        if (is_machine(w.events[i])) w.events[i] = nullptr;
      for (uint32_t i = 0; i < w.pre_event_count; ++i)
        if (is_machine(w.pre_events[i])) w.pre_events[i] = nullptr;
      for (uint32_t i = 0; i < w.layer_count; ++i)
        if (is_layer(w.layers[i])) w.layers[i] = nullptr;
    }
  }
}

animation_frame_work_direct::animation_frame_work_direct() : outer_(t_gather) { t_gather = nullptr; }

animation_frame_work_direct::~animation_frame_work_direct() { t_gather = outer_; }

uint32_t animation_manager_controller_count() { return lists().controllers.count; }

void animation_manager_forget_controller(animation_controller_handle* handle) {
  if (handle) animation_manager_forget(handle, nullptr, nullptr, 0);
}

void animation_manager_forget_machine(als::state_machine* machine) {
  if (machine) animation_manager_forget(nullptr, nullptr, &machine, 1);
}

void animation_manager_forget_mocomp(als::motion_compensator* mocomp) {
  if (mocomp) animation_manager_forget(nullptr, mocomp, nullptr, 0);
}

void animation_manager_clear() {
  recursive_lock_guard guard(&batch_lock());
  work_lists& l = lists();
  l.pre_events.clear();
  l.controllers.clear();
  l.layers.clear();
  l.events.clear();
  l.mocomps.clear();
}

uint32_t animation_pose_passes_last_frame() { return pose_passes; }

// ---- the job callbacks ----

void animation_signal_job(jq_job* job) { signal_layer(reinterpret_cast<controller_layer*>(job->payload[0])); }

void multi_animation_signal_job(jq_job* job) {
  auto** layers = reinterpret_cast<controller_layer**>(job->payload[0]);
  for (uint32_t i = 0; layers && i < job->payload[1]; ++i)
    if (layers[i]) signal_layer(layers[i]);
}

void pre_animation_event_signal_job(jq_job* job) { pre_event(reinterpret_cast<als::state_machine*>(job->payload[0])); }

void multi_pre_animation_event_signal_job(jq_job* job) {
  auto** machines = reinterpret_cast<als::state_machine**>(job->payload[0]);
  for (uint32_t i = 0; machines && i < job->payload[1]; ++i) pre_event(machines[i]);
}

void animation_event_signal_job(jq_job* job) { machine_event(reinterpret_cast<als::state_machine*>(job->payload[0])); }

void multi_animation_event_signal_job(jq_job* job) {
  auto** machines = reinterpret_cast<als::state_machine**>(job->payload[0]);
  for (uint32_t i = 0; machines && i < job->payload[1]; ++i) machine_event(machines[i]);
}

void als_mocomp_job(jq_job* job) {
  std::vector<mocomp_entry>& l = lists().mocomps;
  uint32_t i = job->payload[0];
  if (i < l.size() && l[i].mocomp && !l[i].synchronised) l[i].mocomp->update(l[i].dt);
}

void multi_als_mocomp_job(jq_job* job) {
  std::vector<mocomp_entry>& l = lists().mocomps;
  const bool synchronised = job->payload[2] != 0;
  const size_t end = std::min<size_t>(size_t{job->payload[0]} + job->payload[1], l.size());
  for (size_t i = job->payload[0]; i < end; ++i)
    if (l[i].mocomp && l[i].synchronised == synchronised) l[i].mocomp->update(l[i].dt);
}

void animation_work_shares::split(uint32_t count, uint32_t shares, uint32_t chunk) {
  if (shares < 1) shares = 1;
  if (shares > max_shares) shares = max_shares;
  if (chunk < 1) chunk = 1;
  shares_ = shares;
  chunk_ = chunk;
  const uint32_t each = count / shares;
  const uint32_t extra = count % shares;
  uint32_t first = 0;
  for (uint32_t i = 0; i < shares; ++i) {
    const uint32_t n = each + (i < extra ? 1 : 0);
    share_[i].next.store(first, std::memory_order_relaxed);
    share_[i].end = first + n;
    first += n;
  }
}

uint32_t animation_work_shares::animation_thread_index() {
  static std::atomic<uint32_t> next_index{0};
  thread_local uint32_t index = next_index.fetch_add(1, std::memory_order_relaxed);
  return index;
}

uint32_t animation_multi_job_size(uint32_t count, int32_t workers) {
  const uint32_t threads = static_cast<uint32_t>(workers > 0 ? workers : 0) + 1;
  const uint32_t jobs = std::max(threads * animation_multi_jobs_per_thread, animation_multi_min_jobs);
  const uint32_t even = (count + jobs - 1) / jobs;
  return even > animation_multi_job_entries ? even : animation_multi_job_entries;
}

// ---- submission ----

void submit_layer_signal(animation_controller_handle* handle, uint32_t layer, bool immediate) {
  if (!handle || !usable(handle->controller) || layer >= animation_controller_layer_count) return;
  controller_layer* l = &handle->controller->layers[layer];
  if (!newest_track(l)) return;
  animation_job_module& m = module(animation_signal_job_type);
  jq_job job{};
  job.payload[0] = reinterpret_cast<uintptr_t>(l);
  if (immediate) {
    // A batch of its own, closed: the callback runs here and now.
    animation_signal_job(&job);
    return;
  }
  job_module_submit(m, job, 1);
}

void animation_controller_update_synchronously(animation_controller_handle* handle, jq_job& update_job) {
  recursive_lock_guard guard(&batch_lock());
  // Submitted while no batch of the module is open, each job runs here.
  job_module_submit(module(animation_controller_job_type), update_job, 1);
  animation_controller* c = handle->controller;
  if (!usable(c)) return;
  uint32_t need = 0;
  if (!pose_fits(c, &need)) return;
  // The frame's pose step fills the arena only inside animation_submit_jobs
  // on the world thread, which this lock does not cover: the pose here takes
  // a scratch block of its own.
  alignas(animation_pose_arena_alignment) static unsigned char scratch[animation_pose_arena_bytes];
  fill_pose_record(c, reinterpret_cast<float*>(scratch));
  jq_job pose{};
  pose.payload[0] = reinterpret_cast<uintptr_t>(&c->pose_job);
  job_module_submit(module(animation_pose_job_type), pose, 1);
}

void animation_submit_jobs(bool use_jobs) {
  work_lists& l = lists();

  // 1. Pre-events: the controllers take their frame time first.
  for (uint32_t i = 0; i < l.pre_events.count; ++i) {
    als::state_machine* machine = l.pre_events.entries[i];
    animation_controller_handle* h = machine ? machine->controller_handle : nullptr;
    if (!h || !h->controller) continue;
    if (usable(h->controller))
      h->controller->frame_time = l.pre_events.dt[i];
    else
      h->controller->handle_back = nullptr;
  }
  run_step(use_jobs, l.pre_events.entries, l.pre_events.count, pre_animation_event_signal_job_type,
           multi_pre_animation_event_signal_job_type, pre_event_rule);

  // 2. Controllers.
  for (uint32_t i = 0; i < l.controllers.count; ++i) {
    animation_controller_handle* h = l.controllers.entries[i];
    animation_controller* c = h ? h->controller : nullptr;
    if (!c) continue;
    if (usable(c)) {
      c->handle_back = h;
      c->update_mode = c->lod_reduced;
      c->frame_time = l.controllers.dt[i];
      c->stretch_count = 0;
    } else {
      c->handle_back = nullptr;
    }
  }
  run_step(use_jobs, l.controllers.entries, l.controllers.count, animation_controller_job_type,
           multi_animation_controller_job_type, controller_rule);

  // 3. Signals; 4. events.
  run_step(use_jobs, l.layers.entries, l.layers.count, animation_signal_job_type, multi_animation_signal_job_type,
           signal_rule);
  run_step(use_jobs, l.events.entries, l.events.count, animation_event_signal_job_type,
           multi_animation_event_signal_job_type, event_rule);

  // 5. Poses, in passes through the arena.
  pose_step(use_jobs);

  // 6. Motion compensators: by index into their list, one job each or
  // multi_ jobs of runs of them, as the other steps; the synchronised ones
  // all in one multi_ job of their own, run to its end before the others
  // start: a pair's job writes both actors, and the partner's own
  // compensator (of another class) must not run beside it.
  {
    const uint32_t count = static_cast<uint32_t>(l.mocomps.size());
    uint32_t synchronised = 0;
    // The rule weighs the compensators that move someone: one without an
    // owner has no one to move, and a list of those costs less than waking
    // the workers for it.
    uint32_t moving = 0;
    for (mocomp_entry& e : l.mocomps) {
      e.synchronised = e.mocomp && e.mocomp->is_synchronised();
      synchronised += e.synchronised ? 1 : 0;
      moving += e.mocomp && e.mocomp->owner ? 1 : 0;
    }
    animation_job_module& single = module(als_mocomp_job_type);
    animation_job_module& multi = module(multi_als_mocomp_job_type);
    const bool runs = count > animation_single_job_limit || synchronised > 0;
    animation_job_module& used = runs ? multi : single;
    bool batch = use_jobs && jq_spread_pays(mocomp_rule, moving) && jobs_enabled && animation_no_batch_open();
    if (batch) job_module_open(used);
    if (synchronised > 0) {
      jq_job job{};
      job.payload[0] = 0;
      job.payload[1] = count;
      job.payload[2] = 1;
      job_module_submit(multi, job, 1);
      if (batch && synchronised < count) job_module_wait(multi);
    }
    if (synchronised == count) {
      // nothing else to run
    } else if (runs) {
      const uint32_t per_job = animation_multi_job_size(count, jq_worker_count());
      for (uint32_t i = 0; i < count; i += per_job) {
        jq_job job{};
        job.payload[0] = i;
        job.payload[1] = count - i < per_job ? count - i : per_job;
        job_module_submit(multi, job, 1);
      }
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        jq_job job{};
        job.payload[0] = i;
        job_module_submit(single, job, 1);
      }
    }
    if (batch) job_module_end(used);
  }

  // 7. The lists start afresh.
  animation_manager_clear();
  // 8. Every job of the batch has run: the crawl IK pass a move requested.
  crawl_ik_run_pending();
}
