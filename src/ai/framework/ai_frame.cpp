#include "ai/framework/ai_frame.h"

#include <algorithm>
#include <vector>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/combat/targets/combat_pie.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_job_types.h"
#include "ai/framework/ai_schedulers.h"
#include "ai/framework/fight_director.h"
#include "ai/slim/slim_system.h"
#include "ai/data/core_ai_resource.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/base/stub_log.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_section.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "resources/params/param_values.h"

namespace {

const uint32_t team_name = compute_string_hash("team");

// The team named by the core's "team" parameter: a number (20 and above
// mean none) or a team's bare name. A core whose parameters name no team
// keeps the one it has (cores made in code are given theirs directly).
uint32_t reread_team(const ai_core* core) {
  switch (core->params.get_kind(team_name)) {
    case PARAM_INT: {
      const int32_t number = core->params.get_int(team_name, 0, nullptr);
      return number >= 0 && number < static_cast<int32_t>(ai_team_count) ? static_cast<uint32_t>(number)
                                                                         : ai_team_none;
    }
    case PARAM_HASH: {
      uint32_t hash = 0;
      core->params.get_hash(&hash, team_name, 0, nullptr);
      return ai_team_from_name(string_hash(hash));
    }
    case PARAM_ABSENT:
      return core->team;
    default:
      return ai_team_none;
  }
}

// The damage interface a reading last found on an actor's table, kept with
// the table and its generation: while both stand the table holds the same
// interfaces, so the interface is the same. Asking the table again reads
// its interface array, a small block of its own that is cold again by the
// next frame's reading once the frames run on several threads.
struct damage_seen {
  const entity_interface_table* table = nullptr;
  uint32_t generation = 0;
  damage_interface* damage = nullptr;  // null: none, or not a damage interface
};

uint8_t alive_by(const damage_seen& seen) {
  return seen.damage == nullptr || seen.damage->hit_points.current > 0 ? 1 : 0;
}

uint8_t alive_byte(const ai_core* core, damage_seen& seen) {
  actor* a = core->get_actor();
  if (a == nullptr || a->interfaces == nullptr) return 1;
  entity_interface_table* table = a->interfaces;
  // While the table still carries the generation the interface was found
  // under, the interface found then is the table's (as every look-up kept
  // across frames takes it): the table's lock is taken only to look again.
  // Taken every frame, it was the reading's dearest step once the frames
  // run on several threads, where the first locked write of a frame to a
  // line costs several hundred cycles.
  if (seen.table == table && interface_table_generation(table) == seen.generation) return alive_by(seen);
  recursive_lock_guard hold(&table->lock);
  const uint32_t generation = interface_table_generation(table);
  if (seen.table != table || seen.generation != generation) {
    generic_interface* g = entity_get_interface(a, interface_type_damage);
    seen.table = table;
    seen.generation = generation;
    seen.damage = g != nullptr && g->is_a(damage_interface::mash_class_hash) ? static_cast<damage_interface*>(g)
                                                                             : nullptr;
  }
  return alive_by(seen);
}

// What the upkeep reads of one core's actor and parameters, with what the
// reading found of the actor's interfaces (kept in its place from frame to
// frame; a place is read by one thread at a time).
struct core_reading {
  ai_core* core;
  uint32_t team;
  bool lacks_region;
  uint8_t alive;
  damage_seen seen;
};

// The AI thread's walk of the lists reads each reading right after the
// thread that made it, and a reading stays the same frame after frame: each
// field is stored only when it changes, so the line stays in both
// processors' caches instead of going back and forth twice every frame.
void read_core(ai_core* core, core_reading& r) {
  const uint32_t team = reread_team(core);
  const bool lacks_region = ai_core_actor_lacks_region(core);
  const uint8_t alive = alive_byte(core, r.seen);
  if (r.core != core) r.core = core;
  if (r.team != team) r.team = team;
  if (r.lacks_region != lacks_region) r.lacks_region = lacks_region;
  if (r.alive != alive) r.alive = alive;
}

// The upkeep's cores (the active list's, then the light list's) and their
// readings, in the same places; kept from frame to frame. The workers look
// up the readings' vector at every reading while the walk clears and fills
// the moved readings' one, so the two are kept off one line.
std::vector<ai_core*> upkeep_cores;
alignas(64) std::vector<core_reading> readings;
// The readings of the cores moved to the light list, in the order moved.
alignas(64) std::vector<const core_reading*> moved_readings;

void read_core_at(ai_core* core, uint32_t place) { read_core(core, readings[place]); }

void keep_one(ai_core* core, const core_reading& r) {
  if (r.lacks_region && !core->is_suspended())
    core->suspend();
  else if (!r.lacks_region && core->is_suspended())
    core->resume();
  // Stored only when changed: the core's own job, on a worker, reads the
  // same lines right after, and an unchanged store would still take them
  // from that processor.
  if (core->team != r.team) core->team = r.team;
  if (core->alive != r.alive) core->alive = r.alive;
}

// The reading meant for the core, or a fresh one should the walk and the
// readings ever part.
const core_reading& reading_for(ai_core* core, const core_reading* r, core_reading& fresh) {
  if (r != nullptr && r->core == core) return *r;
  fresh = core_reading{};
  read_core(core, fresh);
  return fresh;
}

// The chosen modules of each kind list, kept from frame to frame so that a
// pass allocates nothing once the lists have their size.
std::vector<std::vector<info_node*>> chosen_lists[2];

}  // namespace

bool ai_core_actor_lacks_region(const ai_core* core) {
  actor* a = core->get_actor();
  if (a == nullptr) return false;
  const bool hidden = (a->flags2 & entity_base::flags2_suspended) != 0;
  return hidden || ((core->flags & ai_core_flags::region_exempt) == 0 && a->lacks_region());
}

bool ai_core_belongs_in_light_list(const ai_core* core) {
  if ((core->flags & ai_core_flags::light_exempt) != 0) return false;
  const actor* a = core->get_actor();
  if (a != nullptr && a->is_hero()) return false;
  return (core->resource != nullptr && core->resource->light != 0) || core->team == ai_team::TEAM_TRUE_NEUTRAL ||
         (core->is_civilian() && core->team == ai_team::TEAM_CIVILIAN);
}

namespace {

// Keeps the active list's cores and then the light list's by the readings
// made for them, moving cores between the lists; `ready(place)` is called
// before the reading at a place is used.
template <typename Ready>
void keep_the_lists(size_t active_count, Ready&& ready) {
  moved_readings.clear();
  core_reading fresh{};
  size_t place = 0;
  for (ai_core_link* l = ai_active_list.head; l != nullptr; ++place) {
    ai_core_link* next = l->next;
    const core_reading* mine = nullptr;
    if (place < active_count) {
      ready(place);
      mine = &readings[place];
    }
    const core_reading& r = reading_for(l->core, mine, fresh);
    keep_one(l->core, r);
    if (ai_core_belongs_in_light_list(l->core)) {
      ai_active_list.remove(l);
      ai_light_list.push_back(l);
      moved_readings.push_back(&r == &fresh ? nullptr : &r);
    }
    l = next;
  }
  // The light list: its own cores, then those just moved to it, each kept
  // again by the same reading.
  const size_t light_count = readings.size() - std::min(active_count, readings.size());
  place = 0;
  for (ai_core_link* l = ai_light_list.head; l != nullptr; ++place) {
    ai_core_link* next = l->next;
    const core_reading* r = nullptr;
    if (place < light_count) {
      ready(active_count + place);
      r = &readings[active_count + place];
    } else if (place - light_count < moved_readings.size()) {
      r = moved_readings[place - light_count];
    }
    keep_one(l->core, reading_for(l->core, r, fresh));
    if (!ai_core_belongs_in_light_list(l->core)) {
      ai_light_list.remove(l);
      ai_active_list.push_back(l);
    }
    l = next;
  }
}

}  // namespace

// The readings go to the workers only past this many cores. A reading is
// a few hundred cycles and its run's lines then come back to this thread's
// walk from the processor that read them: the spread lost at every size
// measured, 82 cores (the capacity scene's, by 30 us a frame at 1 worker
// and 10 us at 3) to 4,000 (the AI frame bench's, by 5 us at 3 workers),
// so the lists are read here up to well beyond that.
constexpr jq_spread_rule upkeep_rule{8192, 1};

void ai_list_upkeep() {
  // Each core's actor and parameters are read first: a reading is the
  // core's own (its actor's region, hidden bit and hit points, its team
  // parameter), which no other core's suspend or resume touches, so reading
  // them ahead answers as reading each in its turn. With jobs on they are
  // read on the workers, each run of cores on the thread that ran the same
  // run the frame before, where its data is, while this thread keeps the
  // lists by the runs already read and reads its own share of the runs as
  // it waits for the others'. A reading is a few hundred cycles, and
  // handing a spread over costs more than a spread's room of them does, so
  // a list no longer than that (one core a run), or short of the rule, is
  // read here.
  size_t listed = 0;
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next) ai_keep_core_at(upkeep_cores, listed++, l->core);
  upkeep_cores.resize(listed);
  const size_t active_count = ai_active_list.count;
  readings.resize(upkeep_cores.size());
  const uint32_t count = static_cast<uint32_t>(upkeep_cores.size());
  if (count <= job_batch::spread_capacity || !jq_spread_pays(upkeep_rule, count)) {
    for (uint32_t i = 0; i < count; ++i) read_core_at(upkeep_cores[i], i);
    keep_the_lists(active_count, [](size_t) {});
    return;
  }
  // The lines the walk reads of each core come from the processor that
  // read the core, one at a time as the walk follows the list: they are
  // asked for a whole run at once, as soon as the run is read.
  uint32_t ready_to = 0;
  ai_run_core_steps_beside(pre_ai_core_job_type, upkeep_cores.data(), count, read_core_at,
                           [&](ai_core_steps_in_hand& hand) {
                             keep_the_lists(active_count, [&](size_t place) {
                               if (place < ready_to) return;
                               const uint32_t from = static_cast<uint32_t>(place);
                               ready_to = hand.ready(from);
                               for (uint32_t q = from; q < ready_to; ++q) {
                                 const ai_core* core = upkeep_cores[q];
                                 __builtin_prefetch(&core->flags);
                                 __builtin_prefetch(&core->resource);
                               }
                             });
                           });
}

void ai_module_pass(float dt, uint32_t pass) {
  if (pass > module_post_frame_pass) return;
  module_pass_scope open(pass);
  module_pass_set* set = module_pass_sets[pass];
  if (set == nullptr) return;
  // Each kind list chooses its modules first, then the chosen run list by
  // list, so a module one list runs cannot change which of another's run.
  std::vector<std::vector<info_node*>>& chosen = chosen_lists[pass];
  module_pass_callbacks_begin();
  submit_determiner_jobs(pass, *set, chosen);
  for (size_t i = 0; i < set->size(); ++i) {
    const std::vector<info_node*>& run = chosen[i];
    if (run.empty()) continue;
    if (run.front()->may_run_as_job()) {
      submit_module_jobs(pass, dt, run);
      continue;
    }
    for (info_node* m : run) {
      const float step = ai_job_time_factor(m->get_owner()) * dt;
      if (pass == module_frame_pass)
        m->frame_advance(step);
      else
        m->post_frame_advance(step);
    }
  }
  module_pass_callbacks_end();
}

namespace {

// The frame's batches follow one another with short serial steps between
// them, and a worker asleep since the last frame takes longer to wake than
// many of those batches take to run. So when the batches are to run on the
// workers, the workers are woken as the frame opens, while its first serial
// steps run, and kept from sleeping until it closes.
struct frame_workers_scope {
  frame_workers_scope() : keeping(jobs_enabled && ai_core_job_type.registered() && jq_no_section_open()) {
    if (!keeping) return;
    jq_keep_workers_awake();
    if (ai_core_batch_may_spread()) jq_expect_jobs();
  }
  ~frame_workers_scope() {
    if (keeping) jq_let_workers_sleep();
  }
  frame_workers_scope(const frame_workers_scope&) = delete;
  frame_workers_scope& operator=(const frame_workers_scope&) = delete;
  bool keeping;
};

}  // namespace

void ai_frame_advance(float dt) {
  frame_workers_scope workers;
  // The whole frame holds the global AI lock; what other threads ask of the
  // lists meanwhile waits for the close.
  ai_frame_open();
  frame_trace("ai_frame_advance", dt);
  ai_list_upkeep();
  ai_team_lists().rebuild();
  // Combat bookkeeping, in this order. TODO(ai): the reset of the hero's
  // combat-target module's per-frame record; that record is not known.
  update_all_pies(dt);
  ai_team_ramps_update(dt);
  update_distance_vulnerability();
  update_fight_group_controllers(g_fight_director, dt);
  slim_system_frame(dt);
  ai_module_pass(dt, module_frame_pass);
  // Weapons the modules' jobs asked to spawn or destroy.
  ai_weapons_run_queued();
  ai_strategy_pass();
  submit_pre_ai_core_jobs(dt);
  // TODO(ai): the hero's combat-target module's post-strategy step is not
  // known.
  ai_tactics_pass();
  // The behaviour machines add this frame's engagers to emptied lists; the
  // lists are ordered and engaged once they have all run.
  combat_targets_clear_engagement();
  submit_ai_core_jobs(dt);
  combat_targets_update_engagement();
  ai_module_pass(dt, module_post_frame_pass);
  // Rope tubes the frame's jobs asked to make or destroy.
  rappel_tubes_run_queued();
  // Carry prompts' glyphs and web lines the frame's jobs asked for.
  carry_run_queued();
  ai_frame_close();
}
