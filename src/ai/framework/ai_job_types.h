#pragma once
// The AI's five job types and their callbacks. Each AI batch follows the job
// queue's batch protocol (core/jobs/job_batch.h): parallel only while jobs
// are enabled, the type is registered and no other parallel batch is open
// anywhere; otherwise every callback runs at once on the AI thread in list
// order, so a serial frame does exactly the work of a parallel one.
//
// Every job's time step is its actor's time factor times the scale its
// batch stored: the actor's own time interface's factor when it has one,
// else the product of the world's five time factors floored at 0.01 (the
// floor applies to that product only).

#include <cstdint>
#include <functional>
#include <vector>

#include "core/jobs/job_batch.h"
#include "core/jobs/job_type.h"

struct ai_core;
class info_node;
class fight_director;

extern job_type ai_inode_determiner_job_type;
extern job_type ai_inode_job_type;
extern job_type post_ai_inode_job_type;
extern job_type ai_core_job_type;
extern job_type pre_ai_core_job_type;

// The time factor of the core's actor (1 scaled by the world without one).
float ai_job_time_factor(const ai_core* core);

// Puts `core` at `place` of a list of cores rebuilt each frame, storing only
// when the place holds another core. The workers read these lists in their
// runs, and a store of the same pointer would still take the line from
// every processor that read it; `place` is at most the list's length.
inline void ai_keep_core_at(std::vector<ai_core*>& list, size_t place, ai_core* core) {
  if (place == list.size())
    list.push_back(core);
  else if (list[place] != core)
    list[place] = core;
}

// One pre_ai_core batch and one ai_core batch over every core of the active
// list and then of the light list, skipping suspended ones (and, for the
// pre-frame batch, cores without a base machine, whose pre-frame step does
// nothing); each returns when its jobs have finished. The scale is the
// frame's time step. In the ai_core batch two fighters (cores in a combat
// or attack-enabled state) within reach of each other never run their
// frames side by side: the later in the batch's order begins once the
// earlier has ended, as with jobs off, so their blows on each other land
// alike on any number of workers.
void submit_pre_ai_core_jobs(float time_scale);
void submit_ai_core_jobs(float time_scale);
// Whether the cores' batch of this frame is likely to go to the workers by
// its rule, from the cores on the lists now (suspended ones included): the
// frame announces its batches to the workers only then, as waking them for
// a batch that runs inline costs the world thread a kernel call for nothing.
bool ai_core_batch_may_spread();
// What the cores' frame batch is judged by: the processor clock ticks a
// core's step took, a running mean over the batches run so far (0 before
// the first), and the ticks of inline work from which a batch goes to the
// workers.
uint64_t ai_core_frame_ticks_per_core();
extern const uint64_t ai_core_frame_pays_ticks;

// One batch of the type (the core batches' own, or the pre-frame type for
// other per-core work before the cores' jobs) that calls step(core, place)
// for each of cores[0, n), place its index; the cores' array stays as it
// is until the batch returns. The cores go in runs of consecutive places,
// spread over the threads as job_batch::submit_spread does (each thread's
// runs fixed by place); with jobs off each step runs here in place order.
// A core's step must touch only that core's own data, or go through
// ai_write_in_core_order.
// Below the rule's count of cores (jq_spread_rule) the steps run inline,
// as with jobs off.
using ai_core_step = void (*)(ai_core* core, uint32_t place);
void ai_run_core_steps(job_type& type, ai_core* const* cores, uint32_t n, ai_core_step step,
                       const jq_spread_rule& rule = jq_spread_rule{0, 1});

// As ai_run_core_steps, but the calling thread does not wait for the whole
// batch before it goes on: `use` is called while the batch runs, and before
// it takes what the step left for the core at a place it asks for that
// place with `ready`, which returns once the place's run has ended (running
// the run here if no thread has begun it). So work that must follow each
// step in place order but not the whole batch runs beside the steps. The
// batch has ended when the call returns. One such batch at a time: `use`
// must not start another, and a batch it opens runs inline (a job section
// is open).
class ai_core_steps_in_hand {
 public:
  // Answers the end of the run that holds `place` (one past its last
  // place): every place of that run is ready.
  virtual uint32_t ready(uint32_t place) = 0;

 protected:
  ~ai_core_steps_in_hand() = default;
};
void ai_run_core_steps_beside(job_type& type, ai_core* const* cores, uint32_t n, ai_core_step step,
                              const std::function<void(ai_core_steps_in_hand&)>& use);

// A write that the cores' jobs make to something several of them share
// (the hero's camera hints, which every fighter attacking him sets): made
// in a core's job it waits until the batch has finished and is then applied
// in the order of the cores in the batch (a core's own writes in the order
// it made them), so the last core in the frame's order has the last word
// whichever thread ran which job, as with jobs off. Outside a core's job it
// is applied at once.
void ai_write_in_core_order(std::function<void()> write);

// The determiner batch of one module pass: one job per kind list, each
// filling its own output list (reserved to the kind list's size beforehand,
// so a job never grows or throws) with the modules that run this pass:
// all whose owner is awake when the list's first module speaks for them,
// else each that wants the pass and whose owner is awake.
struct module_kind_list;
void submit_determiner_jobs(uint32_t pass, const std::vector<module_kind_list*>& kinds,
                            std::vector<std::vector<info_node*>>& chosen);
// One module job per chosen module of one list (pass 0: frame_advance,
// pass 1: post_frame_advance), waited for before returning.
void submit_module_jobs(uint32_t pass, float time_scale, const std::vector<info_node*>& modules);

// The hero's distance vulnerability: with the hero's core and its
// combat-target module, every candidate (an actor of the active list that
// its handle still names, not mission-tracked, alive, with a damage
// interface) within the far distance becomes vulnerable as soon as one is
// within the near distance; otherwise every candidate is made invulnerable
// by distance.
void update_distance_vulnerability();
inline constexpr float ai_vulnerability_near_default = 100.0f;
inline constexpr float ai_vulnerability_far_default = 200.0f;
// The distance-invulnerable bit of the damage interface's second flag word.
inline constexpr uint32_t ai_distance_invulnerable_flag = 1u << 4;

// Every fight group in use and not paused: its dead or vanished members
// dropped ("ALL_GUYS_DEAD" raised on the group when that emptied it), then
// its behaviour controller stepped.
void update_fight_group_controllers(fight_director* director, float dt);

// The hero's core: by default the core of the first hero-flagged actor of
// the lists; tests install their own (null puts the default back).
using ai_hero_core_lookup = ai_core* (*)();
void ai_set_hero_core_lookup(ai_hero_core_lookup lookup);
ai_core* ai_hero_core();
