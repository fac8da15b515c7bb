#include "ai/framework/ai_job_types.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/fight_director.h"
#include "ai/slim/runtime/controllers.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_checker.h"
#include "core/jobs/job_queue.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/base/entity_interface.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/time_interface.h"
#include "win32/windows.h"

namespace {

// The scale each type's current batch stored; written by the AI thread
// before the batch's jobs are handed over, read by the jobs.
float pre_ai_core_scale = 0.0f;
float ai_core_scale = 0.0f;
float ai_inode_scale = 0.0f;
float post_ai_inode_scale = 0.0f;
// The pass the determiners choose for (the frame byte).
uint32_t determiner_pass = 0;

void pre_ai_core_job(jq_job* job);
void ai_core_job(jq_job* job);
void determiner_job(jq_job* job);
void ai_inode_job(jq_job* job);
void post_ai_inode_job(jq_job* job);

template <typename T>
T* payload(const jq_job* job, int word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(job->payload[word]));
}
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

float module_time_step(const info_node* module, float scale) {
  return ai_job_time_factor(module->get_owner()) * scale;
}

bool owner_awake(const info_node* module) {
  const ai_core* core = module->get_owner();
  return core == nullptr || !core->is_suspended();
}

// The hero is the mission-tracked actor the AI lists hold first.
ai_core* first_hero_core() {
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next)
      if (l->core->get_actor() != nullptr && l->core->get_actor()->is_hero()) return l->core;
  return nullptr;
}
ai_hero_core_lookup hero_core_lookup = first_hero_core;

}  // namespace

job_type ai_inode_determiner_job_type{"ai_inode_determiner_jqCallback", determiner_job};
job_type ai_inode_job_type{"ai_inode_jqCallback", ai_inode_job};
job_type post_ai_inode_job_type{"post_ai_inode_jqCallback", post_ai_inode_job};
job_type ai_core_job_type{"ai_core_jqCallback", ai_core_job};
job_type pre_ai_core_job_type{"pre_ai_core_jqCallback", pre_ai_core_job};

float ai_job_time_factor(const ai_core* core) {
  return entity_frame_time_factor(core != nullptr ? core->get_actor() : nullptr);
}

namespace {

// The writes the cores' jobs leave for after their batch, with the place
// of the core that made each.
struct ordered_write {
  uint32_t order;
  std::function<void()> write;
};
std::mutex ordered_lock;
std::vector<ordered_write> ordered_writes;
// The place of the core whose job runs on this thread (-1: none).
thread_local int64_t t_core_order = -1;

void apply_ordered_writes() {
  std::vector<ordered_write> ready;
  {
    std::lock_guard<std::mutex> hold(ordered_lock);
    ready.swap(ordered_writes);
  }
  std::stable_sort(ready.begin(), ready.end(),
                   [](const ordered_write& a, const ordered_write& b) { return a.order < b.order; });
  for (ordered_write& w : ready) w.write();
}

void pre_frame_step(ai_core* core, uint32_t) {
  if (core->base_machine == nullptr) return;
  const float dt = ai_job_time_factor(core) * pre_ai_core_scale;
  core->advance_timers(dt);
  if (slim::slim_actor_controller* strategy = core->strategy_controller) {
    slim::copy_watched_bit(core->main_controller, strategy);
    strategy->step(dt, 0);
    strategy->frame_update(dt);
  }
}

void core_frame_step(ai_core* core, uint32_t) { core->frame_advance(ai_job_time_factor(core) * ai_core_scale); }

// A core's step, and each of its modules' steps, draws from the core's own
// generator: the thread that runs the job is any. A chosen list holds one
// module of a kind per core, so no two jobs of a pass draw from one core's
// at once. A step without a core draws from the thread's.
struct core_draws {
  explicit core_draws(ai_core* core) {
    if (core != nullptr) draws.emplace(core->rand_state);
  }
  std::optional<own_rand_draws> draws;
};

// Fighters near each other strike each other inside their frames: with
// jobs off the earlier in the batch's order runs its whole frame (its blow
// on the other included) before the later one's begins. On the workers two
// such frames would run side by side, and which blow got its
// attacker/victim pair first (the other being refused) would follow the
// threads. So for every two fighters within reach of each other the later
// one's frame begins only once the earlier one's has ended, whichever
// threads run them, and the frame comes out as with jobs off. Fighters
// farther apart run side by side as before.
struct frame_order {
  // The earlier places whose frames must end before a place's begins:
  // after[first_after[i], first_after[i + 1]) for place i; and the later
  // places waiting on it: next[first_next[i], first_next[i + 1]).
  std::vector<uint32_t> first_after, after, first_next, next;
  // Per place: whether a thread has taken its frame (to run it, or to leave
  // it to whichever thread ends the last frame it waits on).
  std::unique_ptr<std::atomic<uint32_t>[]> taken;
  // Per place: the earlier frames not yet ended, plus one while the thread
  // that took it is still running those it found not begun.
  std::unique_ptr<std::atomic<uint32_t>[]> waiting;
  uint32_t capacity = 0;
  bool active = false;
};
frame_order core_frame_order;

// How far apart two fighters may stand and still reach each other within
// one frame: a move's area test reaches 5 m by default, and both may step
// towards the other meanwhile.
constexpr float combat_order_reach = 8.0f;

bool fights(const ai_core* core) {
  const state_machine* machine = core->base_machine;
  const enhanced_state* state = machine != nullptr ? machine->get_current_state() : nullptr;
  return state != nullptr &&
         (state->is_a(combat_state::mash_class_hash) || state->is_a(attack_enabled_state::mash_class_hash));
}

// One side of the edges as lists by place: for edges sorted by `from`,
// list[first[i], first[i + 1]) holds the `to` of each edge from place i.
void list_by_place(const std::vector<std::pair<uint32_t, uint32_t>>& edges, uint32_t n,
                   std::vector<uint32_t>& first, std::vector<uint32_t>& list) {
  first.assign(n + 1, 0);
  list.clear();
  size_t e = 0;
  for (uint32_t i = 0; i < n; ++i) {
    first[i] = static_cast<uint32_t>(list.size());
    for (; e < edges.size() && edges[e].first == i; ++e) list.push_back(edges[e].second);
  }
  first[n] = static_cast<uint32_t>(list.size());
}

// Finds the fighters of the batch within reach of each other (a sweep
// along x over the fighters only) and makes the order the frames keep.
void order_near_fighters(ai_core* const* cores, uint32_t n) {
  frame_order& o = core_frame_order;
  o.active = false;
  struct fighter_at {
    float x, z;
    uint32_t place;
  };
  static std::vector<fighter_at> placed;
  placed.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const actor* a = cores[i]->get_actor();
    if (a == nullptr || !fights(cores[i])) continue;
    vector3d at;
    a->get_abs_position(at);
    placed.push_back({at.x, at.z, i});
  }
  if (placed.size() < 2) return;
  std::sort(placed.begin(), placed.end(), [](const fighter_at& a, const fighter_at& b) { return a.x < b.x; });
  static std::vector<std::pair<uint32_t, uint32_t>> edges;  // (later, earlier)
  edges.clear();
  constexpr float reach_squared = combat_order_reach * combat_order_reach;
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size() && placed[j].x - placed[i].x <= combat_order_reach; ++j) {
      const float dx = placed[j].x - placed[i].x, dz = placed[j].z - placed[i].z;
      if (dx * dx + dz * dz > reach_squared) continue;
      const uint32_t a = placed[i].place, b = placed[j].place;
      edges.emplace_back(std::max(a, b), std::min(a, b));
    }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end());
  list_by_place(edges, n, o.first_after, o.after);
  for (std::pair<uint32_t, uint32_t>& e : edges) std::swap(e.first, e.second);
  std::sort(edges.begin(), edges.end());
  list_by_place(edges, n, o.first_next, o.next);
  if (o.capacity < n) {
    o.taken = std::make_unique<std::atomic<uint32_t>[]>(n);
    o.waiting = std::make_unique<std::atomic<uint32_t>[]>(n);
    o.capacity = n;
  }
  for (uint32_t i = 0; i < n; ++i) {
    o.taken[i].store(0, std::memory_order_relaxed);
    o.waiting[i].store(o.first_after[i + 1] - o.first_after[i] + 1, std::memory_order_relaxed);
  }
  o.active = true;
}

void run_core_at(ai_core* const* cores, uint32_t place, ai_core_step step) {
  const int64_t was = t_core_order;
  t_core_order = place;
  {
    core_draws draws(cores[place]);
    step(cores[place], place);
  }
  t_core_order = was;
}

// One count off a place's wait: the thread that takes it to none runs the
// frame (all it waits on have ended).
void run_core_when_free(ai_core* const* cores, uint32_t place, ai_core_step step);
void count_down(ai_core* const* cores, uint32_t place, ai_core_step step) {
  frame_order& o = core_frame_order;
  jq_checker::happens_before(&o.waiting[place]);
  uint32_t left;
  {
    jq_checker::hidden_scope hidden;
    left = o.waiting[place].fetch_sub(1u, std::memory_order_acq_rel) - 1u;
  }
  if (left != 0) return;
  jq_checker::happens_after(&o.waiting[place]);
  run_core_when_free(cores, place, step);
}
void run_core_when_free(ai_core* const* cores, uint32_t place, ai_core_step step) {
  run_core_at(cores, place, step);
  const frame_order& o = core_frame_order;
  for (uint32_t k = o.first_next[place]; k < o.first_next[place + 1]; ++k) count_down(cores, o.next[k], step);
}

// Takes the frame at a place unless another thread has: first the earlier
// frames it waits on that nobody has taken, then its own once nothing it
// waits on runs elsewhere; else it is left to the thread that ends the last
// of those. No thread ever waits for another.
void run_core_in_order(ai_core* const* cores, uint32_t place, ai_core_step step) {
  frame_order& o = core_frame_order;
  {
    jq_checker::hidden_scope hidden;
    uint32_t free_state = 0;
    if (!o.taken[place].compare_exchange_strong(free_state, 1u, std::memory_order_acq_rel)) return;
  }
  for (uint32_t k = o.first_after[place]; k < o.first_after[place + 1]; ++k)
    run_core_in_order(cores, o.after[k], step);
  count_down(cores, place, step);
}

// A core job runs a run of consecutive cores of its batch's array, each as
// a job of its own would: words 0-3 hold the run's first core's place in
// the array, that place, the run's length and the step.
// The processor clock ticks the runs of the cores' frame batch now running
// have taken, summed over every thread that ran one (see core_frame_cost).
std::atomic<uint64_t> core_frame_run_ticks{0};

void run_cores_here(jq_job* job) {
  ai_core* const* cores = payload<ai_core*>(job, 0);
  const uint32_t first = job->payload[1];
  const uint32_t count = job->payload[2];
  const ai_core_step step = reinterpret_cast<ai_core_step>(static_cast<uintptr_t>(job->payload[3]));
  if (step == core_frame_step && core_frame_order.active) {
    ai_core* const* all = cores - first;
    for (uint32_t i = 0; i < count; ++i) run_core_in_order(all, first + i, step);
    return;
  }
  const int64_t was = t_core_order;
  for (uint32_t i = 0; i < count; ++i) {
    t_core_order = first + i;
    core_draws draws(cores[i]);
    step(cores[i], first + i);
  }
  t_core_order = was;
}

void run_cores(jq_job* job) {
  const ai_core_step step = reinterpret_cast<ai_core_step>(static_cast<uintptr_t>(job->payload[3]));
  if (step != core_frame_step) {
    run_cores_here(job);
    return;
  }
  const uint64_t start = __builtin_ia32_rdtsc();
  run_cores_here(job);
  core_frame_run_ticks.fetch_add(__builtin_ia32_rdtsc() - start, std::memory_order_relaxed);
}

void pre_ai_core_job(jq_job* job) { run_cores(job); }
void ai_core_job(jq_job* job) { run_cores(job); }

void determiner_job(jq_job* job) {
  const auto* list = payload<const module_kind_list>(job, 0);
  auto* out = payload<std::vector<info_node*>>(job, 1);
  const std::vector<info_node*>& modules = list->modules;
  if (modules.empty()) return;
  const uint32_t pass = determiner_pass;
  const bool all = modules.front()->all_want_frame(pass);
  // The output was reserved to the list's size: these never reallocate.
  for (info_node* m : modules)
    if (owner_awake(m) && (all || m->wants_frame(pass))) out->push_back(m);
}

// A module job runs a run of consecutive modules of one chosen list, each
// as a job of its own would: words 0-2 hold the run's first module in the
// list, its place there and the run's length.
void ai_inode_job(jq_job* job) {
  info_node* const* modules = payload<info_node*>(job, 0);
  for (uint32_t i = 0, n = job->payload[2]; i < n; ++i) {
    core_draws draws(modules[i]->get_owner());
    modules[i]->frame_advance(module_time_step(modules[i], ai_inode_scale));
  }
}

void post_ai_inode_job(jq_job* job) {
  info_node* const* modules = payload<info_node*>(job, 0);
  for (uint32_t i = 0, n = job->payload[2]; i < n; ++i) {
    core_draws draws(modules[i]->get_owner());
    modules[i]->post_frame_advance(module_time_step(modules[i], post_ai_inode_scale));
  }
}

// n steps cut into at most a spread's room of runs of consecutive places.
// Run r falls to thread r mod the spread's threads, and each thread runs its
// runs in order, so the runs shorten toward the end: a thread done with its
// share takes over the last runs of the others, and the last thread to end
// holds the batch up by about the length of its last run, not by a whole
// even share's run. The lengths fall by rounds of `shaped_threads` runs (the
// frame's threads: the queue's three workers and the waiting one), so each
// of those threads' shares is the same length; every run holds at least one
// place. The split depends on n alone: the same items in the same order fall
// to the same runs, and so to the same threads, pass after pass, and every
// batch over the same items (the upkeep's readings and the cores' frames)
// cuts them alike.
struct run_split {
  static constexpr uint32_t shaped_threads = 4;
  uint32_t runs;
  // bounds[r]: the first place of run r; bounds[runs] = n.
  uint32_t bounds[job_batch::spread_capacity + 1];
  explicit run_split(uint32_t n, uint32_t most_runs = job_batch::spread_capacity)
      : runs(std::min({n, most_runs, static_cast<uint32_t>(job_batch::spread_capacity)})) {
    const uint32_t rounds = (runs + shaped_threads - 1) / shaped_threads;
    // Run r's weight: rounds - its round, so the last round weighs 1.
    uint32_t total = 0;
    for (uint32_t r = 0; r < runs; ++r) total += rounds - r / shaped_threads;
    // One place a run, then the rest by weight: bounds[r] = r + rest *
    // (the weight before r) / total, carried as a quotient and a remainder
    // with one division a round (a 64-bit one is a library call here).
    const uint32_t rest = n - runs;
    uint32_t quotient = 0, remainder = 0, step_quotient = 0, step_remainder = 0;
    for (uint32_t r = 0; r < runs; ++r) {
      if (r % shaped_threads == 0) {
        const uint64_t step = static_cast<uint64_t>(rest) * (rounds - r / shaped_threads);
        step_quotient = step <= UINT32_MAX ? static_cast<uint32_t>(step) / total : static_cast<uint32_t>(step / total);
        step_remainder = static_cast<uint32_t>(step - static_cast<uint64_t>(step_quotient) * total);
      }
      bounds[r] = r + quotient;
      quotient += step_quotient;
      remainder += step_remainder;
      if (remainder >= total) {
        remainder -= total;
        ++quotient;
      }
    }
    bounds[runs] = n;
  }
  // The first place of run r (r = runs: one past the last place).
  uint32_t first(uint32_t r) const { return bounds[r]; }
  // The run that holds a place.
  uint32_t run_of(uint32_t place) const {
    return static_cast<uint32_t>(std::upper_bound(bounds + 1, bounds + runs, place) - (bounds + 1));
  }
};

// Fills jobs[0, runs) with runs of consecutive places of an array of n
// (words 0-2: the run's first item, its first place, its length), as many
// runs as the spread has room for and no empty one; answers the count.
// Each run's length and place depend on n alone, so the same items in the
// same order fall to the same runs, and so to the same threads, pass after
// pass.
template <typename T>
uint32_t fill_runs(T* const* items, uint32_t n, jq_job* jobs, uint32_t most_runs = job_batch::spread_capacity) {
  const run_split split(n, most_runs);
  for (uint32_t r = 0; r < split.runs; ++r) {
    const uint32_t first = split.first(r);
    jobs[r] = jq_job{};
    jobs[r].payload[0] = word_of(items + first);
    jobs[r].payload[1] = first;
    jobs[r].payload[2] = split.first(r + 1) - first;
  }
  return split.runs;
}

// Stores the runs a batch made into the runs kept for its spread, only
// those that differ: the workers read the kept runs where they are, and the
// same runs come back frame after frame, so they stay in every processor's
// cache that ran them instead of being taken back by this thread's stores.
void keep_runs(jq_job* kept, const jq_job* made, uint32_t runs) {
  for (uint32_t r = 0; r < runs; ++r)
    if (std::memcmp(&kept[r], &made[r], sizeof(jq_job)) != 0) kept[r] = made[r];
}

// The runs of each of the two core batches, kept from frame to frame, and
// taken by one batch at a time (a batch that finds its own in use, or a
// batch of another type, spreads copies).
struct kept_core_runs {
  const job_type* type;
  uint32_t in_use;
  jq_job jobs[job_batch::spread_capacity];
};
kept_core_runs kept_runs_of[2] = {{&pre_ai_core_job_type, 0, {}}, {&ai_core_job_type, 0, {}}};

kept_core_runs* take_kept_runs(const job_type& type) {
  for (kept_core_runs& kept : kept_runs_of) {
    if (kept.type != &type) continue;
    jq_checker::hidden_scope hidden;
    return __atomic_exchange_n(&kept.in_use, 1u, __ATOMIC_ACQUIRE) == 0 ? &kept : nullptr;
  }
  return nullptr;
}
void give_back_kept_runs(kept_core_runs* kept) {
  jq_checker::hidden_scope hidden;
  __atomic_store_n(&kept->in_use, 0u, __ATOMIC_RELEASE);
}

// The awake cores of each batch (the pre-frame one's, the cores' frames'),
// in list order; kept from frame to frame, so that a batch allocates nothing
// once it has its size and stores only the places whose core changed.
std::vector<ai_core*> batch_cores[2];

// The cores a batch's step does something for: every awake one, or (the
// pre-frame step) those with a base machine, as the step does nothing for
// a core without one.
bool any_core(const ai_core*) { return true; }
bool has_base_machine(const ai_core* core) { return core->base_machine != nullptr; }

// When each core batch pays for the workers. A spread costs the world
// thread about 10 us whatever its size (the capacity scene's steps that
// spread little work take that much longer on 1 and on 3 workers than
// inline), and at four threads a pass of W saves 3W/4: a pass pays from
// about 20 us of inline work (see jq_spread_rule). The pre-frame step is
// about 50 ns a core (the capacity scene's 82 take 4 us a frame), so it
// pays from about 400.
constexpr jq_spread_rule pre_frame_rule{512, 1};

// A core's frame is no fixed cost: a fighter's takes several microseconds
// (the capacity scene's 32 runs of cores take 0.2 ms a frame inline), an
// idle or light one about one (the tour's 14 take 18 us, and spread they
// took the world thread's AI step from 31 to 40 us). So the frame batch is
// judged by what its cores cost: the ticks its runs took, over the cores,
// kept from batch to batch, times the cores there are now. Spread, a
// core's run costs a little more than inline (its data comes from another
// processor's cache), which only holds a batch that already pays on the
// workers. The estimate is what the threads measured, so the choice never
// changes what the cores do, only where they run.
// Processor clock ticks of inline work from which the batch pays (about
// 30 us at 2.6 GHz: the tour's 18 us cost the world thread 9 us more spread).
constexpr uint64_t core_frame_pays_ticks = 80000;
// Until a batch has been measured, a count stands in for its cost.
constexpr jq_spread_rule core_frame_rule{2, 1};

struct core_frame_cost {
  // Ticks a core, a running mean over the last batches; 0 until measured.
  uint64_t per_core = 0;

  bool pays(uint32_t cores) const {
    if (per_core == 0 || jq_spread_rules_waived) return jq_spread_pays(core_frame_rule, cores);
    return cores > 0 && per_core * cores >= core_frame_pays_ticks;
  }
  // A batch's reading moves the mean a quarter of the way to it, and counts
  // at most eight times the mean: a run whose thread lost its processor
  // part way (a reading of milliseconds) would otherwise hold light cores
  // on the workers for tens of frames, while a real rise in cost (a fight
  // begins) still grows the estimate almost threefold a batch.
  void note(uint64_t ticks, uint32_t cores) {
    if (cores == 0) return;
    uint64_t measured = ticks / cores + 1;
    if (per_core == 0) {
      per_core = measured;
      return;
    }
    if (measured > 8 * per_core) measured = 8 * per_core;
    per_core = (3 * per_core + measured) / 4;
  }
};
core_frame_cost core_frame_costs;

void submit_core_batch(job_type& type, std::vector<ai_core*>& cores, float& scale, float time_scale,
                       ai_core_step step, bool (*wanted)(const ai_core*)) {
  if (ai_active_list.count == 0 && ai_light_list.count == 0) return;
  size_t count = 0;
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next)
      if (!l->core->is_suspended() && wanted(l->core)) ai_keep_core_at(cores, count++, l->core);
  cores.resize(count);
  // Stored only when it changes, as every worker reads it in each step.
  if (scale != time_scale) scale = time_scale;
  if (step != core_frame_step) {
    ai_run_core_steps(type, cores.data(), static_cast<uint32_t>(count), step, pre_frame_rule);
  } else {
    order_near_fighters(cores.data(), static_cast<uint32_t>(count));
    const uint32_t n = static_cast<uint32_t>(count);
    // A rule that the batch's own count passes or fails as the cost says.
    const jq_spread_rule rule{core_frame_costs.pays(n) ? 1u : n + 1, 1};
    core_frame_run_ticks.store(0, std::memory_order_relaxed);
    ai_run_core_steps(type, cores.data(), n, step, rule);
    core_frame_costs.note(core_frame_run_ticks.load(std::memory_order_relaxed), n);
  }
  core_frame_order.active = false;
  apply_ordered_writes();
}

}  // namespace

void ai_write_in_core_order(std::function<void()> write) {
  if (t_core_order < 0) {
    write();
    return;
  }
  std::lock_guard<std::mutex> hold(ordered_lock);
  ordered_writes.push_back(ordered_write{static_cast<uint32_t>(t_core_order), std::move(write)});
}

void ai_run_core_steps(job_type& type, ai_core* const* cores, uint32_t n, ai_core_step step,
                       const jq_spread_rule& rule) {
  if (n == 0) return;
  job_batch batch(type, rule, n);
  // A core's step is about a microsecond: one queued job each costs the
  // threads about as much in hand-overs, and the workers come to the batch
  // after the waiting thread has done half of it. So the cores go as one
  // spread of runs of consecutive cores, as many runs as the spread has
  // room for (a few a thread, so that one late thread holds up little),
  // each thread's runs fixed by place and the workers woken at once. The
  // same cores in the same order fall to the same threads batch after
  // batch, where their data still is in cache.
  jq_job jobs[job_batch::spread_capacity];
  const uint32_t runs = fill_runs(cores, n, jobs);
  for (uint32_t r = 0; r < runs; ++r) jobs[r].payload[3] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(step));
  kept_core_runs* kept = take_kept_runs(type);
  if (kept != nullptr) {
    keep_runs(kept->jobs, jobs, runs);
    batch.submit_spread_kept(kept->jobs, static_cast<int32_t>(runs));
  } else {
    batch.submit_spread(jobs, static_cast<int32_t>(runs));
  }
  batch.finish();
  if (kept != nullptr) give_back_kept_runs(kept);
}

namespace {

// The runs of a batch whose caller takes each run's results as it ends:
// each run is taken by one thread alone (the job's, or the caller's when it
// comes to the run first) and marked ended, each on a line of its own, as
// the caller polls them while the threads take and end the others.
struct alignas(64) run_mark {
  // 0 free, 1 taken, 2 ended.
  uint32_t state;
};
run_mark run_marks[job_batch::spread_capacity];
jq_job beside_runs[job_batch::spread_capacity];

bool take_and_run(uint32_t r) {
  run_mark& mark = run_marks[r];
  {
    jq_checker::hidden_scope hidden;
    uint32_t free_state = 0;
    if (!__atomic_compare_exchange_n(&mark.state, &free_state, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      return false;
  }
  jq_job job = beside_runs[r];
  run_cores(&job);
  jq_checker::happens_before(&mark);
  jq_checker::hidden_scope hidden;
  __atomic_store_n(&mark.state, 2u, __ATOMIC_RELEASE);
  return true;
}

// A spread's job: words 0-3 as run_cores's, word 4 the run's index.
void beside_job(jq_job* job) { take_and_run(job->payload[4]); }
jq_job_descriptor beside_descriptor{beside_job};

class runs_in_hand final : public ai_core_steps_in_hand {
 public:
  // `threads`: the spread's, whose thread 0 (this one) has the runs
  // 0, threads, 2 threads ... as its share.
  runs_in_hand(uint32_t n, uint32_t threads)
      : split(n), threads(threads), back(split.runs == 0 ? 0 : (split.runs - 1) / threads * threads + threads) {}
  uint32_t ready(uint32_t place) override {
    if (split.runs == 0) return place + 1;
    const uint32_t r = split.run_of(place);
    const uint32_t end = split.first(r + 1);
    if (r == last_ready) return end;
    // Another thread's run is left to it (its cores' data is in that
    // processor's cache, where the cores' own jobs will run them again);
    // meanwhile this thread reads its own share's runs, from the last.
    if (r % threads != 0 || !take_and_run(r)) {
      for (int idle = 0; !ended(r);) {
        if (back > r + threads) {
          back -= threads;
          if (take_and_run(back)) idle = 0;
        } else if (++idle < 64) {
          __builtin_ia32_pause();
        } else if (take_and_run(r)) {
          // Not begun after all this time: its thread is late.
          break;
        } else {
          SwitchToThread();
        }
      }
    }
    jq_checker::happens_after(&run_marks[r]);
    last_ready = r;
    return end;
  }

 private:
  static bool ended(uint32_t r) {
    jq_checker::hidden_scope hidden;
    return __atomic_load_n(&run_marks[r].state, __ATOMIC_ACQUIRE) == 2u;
  }
  run_split split;
  uint32_t threads;
  // This thread's share from here on has been taken (by some thread).
  uint32_t back;
  uint32_t last_ready = ~0u;
};

}  // namespace

void ai_run_core_steps_beside(job_type& type, ai_core* const* cores, uint32_t n, ai_core_step step,
                              const std::function<void(ai_core_steps_in_hand&)>& use) {
  if (n == 0) {
    runs_in_hand none(0, 1);
    use(none);
    return;
  }
  job_batch batch(type);
  jq_job made[job_batch::spread_capacity];
  const uint32_t runs = fill_runs(cores, n, made);
  for (uint32_t r = 0; r < runs; ++r) {
    made[r].payload[3] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(step));
    made[r].payload[4] = r;
    made[r].descriptor = &beside_descriptor;
  }
  keep_runs(beside_runs, made, runs);
  {
    // The last batch's runs have all ended: its batch waited for each job.
    jq_checker::hidden_scope hidden;
    for (uint32_t r = 0; r < runs; ++r) __atomic_store_n(&run_marks[r].state, 0u, __ATOMIC_RELAXED);
  }
  // Serial: every run has ended here, in place order.
  batch.submit_spread_kept(beside_runs, static_cast<int32_t>(runs));
  const int32_t threads = std::min<int32_t>(jq_thread_count(), job_batch::spread_threads);
  runs_in_hand hand(n, static_cast<uint32_t>(std::max<int32_t>(threads, 1)));
  use(hand);
  // The runs nobody asked for, then the wait for the others' jobs.
  batch.finish();
}

void submit_pre_ai_core_jobs(float time_scale) {
  submit_core_batch(pre_ai_core_job_type, batch_cores[0], pre_ai_core_scale, time_scale, pre_frame_step,
                    has_base_machine);
}
const uint64_t ai_core_frame_pays_ticks = core_frame_pays_ticks;
uint64_t ai_core_frame_ticks_per_core() { return core_frame_costs.per_core; }

bool ai_core_batch_may_spread() {
  return core_frame_costs.pays(static_cast<uint32_t>(ai_active_list.count + ai_light_list.count));
}

void submit_ai_core_jobs(float time_scale) {
  submit_core_batch(ai_core_job_type, batch_cores[1], ai_core_scale, time_scale, core_frame_step, any_core);
}

namespace {
// A determiner walks its list at a few nanoseconds a module (the capacity
// scene's lists take 2 us a frame inline; the car action pass bench's two
// lists of 200 modules well under 1 us): the lists go to the workers only
// past about 20 us of walks, as the core batches' rule says.
constexpr jq_spread_rule determiner_rule{4096, 1};
// A module's step is from tens of nanoseconds to a microsecond or so: the
// car action pass bench's 400 modules take 17 us inline with every step
// (10 us of it the modules' own work) and 115 us on three workers, about
// 35 us a spread for its three; the capacity scene's 128 runs a frame take
// 21 us inline in all. A list pays past about 20 us of steps: 512 modules
// at their usual cost, in runs of at least 8.
constexpr jq_spread_rule module_rule{512, 8};
}  // namespace

void submit_determiner_jobs(uint32_t pass, const std::vector<module_kind_list*>& kinds,
                            std::vector<std::vector<info_node*>>& chosen) {
  if (chosen.size() < kinds.size()) chosen.resize(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    chosen[i].clear();
    chosen[i].reserve(kinds[i]->modules.size());
  }
  if (determiner_pass != pass) determiner_pass = pass;
  // A pass has a few kind lists and a determiner is a short walk of one: the
  // lists go as one spread (a job a list, each thread's fixed by place)
  // rather than through the queue one by one, whose hand-overs cost more
  // than the walks. Lists past the spread's room are queued after it.
  size_t modules = 0;
  for (const module_kind_list* kind : kinds) modules += kind->modules.size();
  job_batch batch(ai_inode_determiner_job_type, determiner_rule,
                  static_cast<uint32_t>(std::min<size_t>(modules, UINT32_MAX)));
  auto job_for = [&](size_t i) {
    jq_job job{};
    job.payload[0] = word_of(kinds[i]);
    job.payload[1] = word_of(&chosen[i]);
    return job;
  };
  jq_job jobs[job_batch::spread_capacity];
  int32_t count = 0;
  size_t i = 0;
  for (; i < kinds.size() && count < job_batch::spread_capacity; ++i)
    if (!kinds[i]->modules.empty()) jobs[count++] = job_for(i);
  batch.submit_spread(jobs, count);
  for (; i < kinds.size(); ++i)
    if (!kinds[i]->modules.empty()) batch.submit(job_for(i));
  batch.finish();
}

void submit_module_jobs(uint32_t pass, float time_scale, const std::vector<info_node*>& modules) {
  if (modules.empty()) return;
  job_type& type = pass == module_frame_pass ? ai_inode_job_type : post_ai_inode_job_type;
  float& scale = pass == module_frame_pass ? ai_inode_scale : post_ai_inode_scale;
  if (scale != time_scale) scale = time_scale;
  // A module's step is often well under a microsecond: the list goes as one
  // spread of runs of consecutive modules, as the cores' batches do, and
  // each thread's runs are the same list after list and frame after frame.
  const uint32_t n = static_cast<uint32_t>(modules.size());
  job_batch batch(type, module_rule, n);
  jq_job jobs[job_batch::spread_capacity];
  const uint32_t runs =
      fill_runs(modules.data(), n, jobs, jq_spread_job_count(module_rule, n, job_batch::spread_capacity));
  batch.submit_spread(jobs, static_cast<int32_t>(runs));
  batch.finish();
}

void ai_set_hero_core_lookup(ai_hero_core_lookup lookup) {
  hero_core_lookup = lookup != nullptr ? lookup : first_hero_core;
}
ai_core* ai_hero_core() { return hero_core_lookup(); }

namespace {

const uint32_t near_name = compute_string_hash("vulnerabilty_distance_near");
const uint32_t far_name = compute_string_hash("vulnerabilty_distance_far");
constexpr uint32_t combat_target_kind = 30;

float squared_distance(const vector3d& a, const vector3d& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

damage_interface* damage_of(actor* a) {
  generic_interface* g = entity_get_interface(a, interface_type_damage);
  return g != nullptr && g->is_a(damage_interface::mash_class_hash) ? static_cast<damage_interface*>(g) : nullptr;
}

}  // namespace

void update_distance_vulnerability() {
  ai_core* hero = ai_hero_core();
  if (hero == nullptr || hero->get_actor() == nullptr) return;
  info_node* combat_target = hero->get_inode(combat_target_kind);
  if (combat_target == nullptr) return;
  const float near = combat_target->params().get_float(near_name, ai_vulnerability_near_default, nullptr);
  const float far = combat_target->params().get_float(far_name, ai_vulnerability_far_default, nullptr);
  vector3d hero_at;
  hero->get_actor()->get_abs_position(hero_at);

  struct candidate {
    damage_interface* damage;
    float d2;
  };
  static std::vector<candidate> candidates;
  candidates.clear();
  for (const ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next) {
    actor* a = l->core->get_actor();
    if (a == nullptr || entity_from_handle(a->handle) != a) continue;
    if (a->is_hero() || !a->is_alive() || !a->is_actor()) continue;
    damage_interface* d = damage_of(a);
    if (d == nullptr) continue;
    vector3d at;
    a->get_abs_position(at);
    candidates.push_back({d, squared_distance(at, hero_at)});
  }
  const bool someone_near =
      std::any_of(candidates.begin(), candidates.end(), [&](const candidate& c) { return c.d2 <= near * near; });
  for (const candidate& c : candidates) {
    if (someone_near && c.d2 <= far * far)
      c.damage->flags2 &= ~ai_distance_invulnerable_flag;
    else
      c.damage->flags2 |= ai_distance_invulnerable_flag;
  }
}

void update_fight_group_controllers(fight_director* director, float dt) {
  // What job threads asked of the groups since the last frame comes first.
  fight_groups_run_queued();
  if (director == nullptr) return;
  static const uint32_t all_guys_dead = compute_string_hash("ALL_GUYS_DEAD");
  for (fight_group& group : director->groups) {
    if ((group.flags & fight_group::flag_in_use) == 0 || (group.flags & fight_group::flag_paused) != 0) continue;
    if (group.prune_members()) raise_event(all_guys_dead, group.handle);
    // The group's module has no actor and no place in the module passes:
    // its frame runs here, before the controller it serves.
    if (group.module != nullptr) group.module->frame_advance(dt);
    if (group.controller != nullptr) {
      group.controller->step(dt, 0);
      group.controller->frame_update(dt);
    }
  }
}
