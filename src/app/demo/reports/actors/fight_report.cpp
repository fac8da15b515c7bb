/*
 * Compares the guard and the hero with what the previous sample saw and adds the differences to
 * file-wide totals, which the line function prints. The guard's hit counter and the state of each
 * of its AI machines are remembered between samples, and hits and reactions are worked out from
 * how those changed. Locked frames add up sample by sample, whereas the hits noted and the last
 * attacker are overwritten, so the line gives their latest values.
 */
#include "app/demo/reports/actors/fight_report.h"

#include <cstdio>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/data/state_graph.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_machine.h"
#include "ai/states/reactions/death_state.h"
#include "ai/states/reactions/wounded_state.h"
#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "hero/player/hero_hit_record.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

fight_report_totals totals;
int32_t last_guard_counter = 0;

// What a machine of the guard's AI ran at the last sample.
struct machine_seen {
  // The state pointer is kept just for comparison, but the node is read again at the next sample
  // for its class hash, so it must still exist then.
  const enhanced_state* state = nullptr;
  const state_graph_node* node = nullptr;
  float time_in_state = 0.0f;
};
std::vector<machine_seen> seen;

bool reaction_node(const state_graph_node* n) {
  return n != nullptr &&
         (n->class_hash == wounded_state::mash_class_hash || n->class_hash == death_state::mash_class_hash);
}

// The reactions the guard's machines entered since the last sample. Without
// an animation of its own a reaction may begin and end inside one AI frame:
// then the machine's previous node tells.
uint32_t reactions_since_last_sample(entity_base* e) {
  const ai_core* core = e != nullptr ? ai_core_of(e) : nullptr;
  if (core == nullptr) return 0;
  // Slots are matched to machines by index and the list only grows, so a machine keeps its memory
  // while its index stays the same.
  if (seen.size() < core->machines.size()) seen.resize(core->machines.size());
  uint32_t n = 0;
  for (size_t i = 0; i < core->machines.size(); ++i) {
    const state_machine* m = core->machines[i].machine;
    const enhanced_state* s = m != nullptr ? m->get_current_state() : nullptr;
    const state_graph_node* node = m != nullptr ? m->get_current_node() : nullptr;
    machine_seen& last = seen[i];
    // Entering the same state again leaves both pointers equal, and then only the clock going back
    // shows it: 1.5 s at the last sample and 0.02 s now is a new entry.
    const bool changed = s != last.state || node != last.node ||
                         (s != nullptr && s->get_time_in_state() < last.time_in_state);
    if (changed && m != nullptr) {
      // A current reaction node counts as one entry. Otherwise the previous node shows a reaction
      // that came and went between samples, and the test of last.node keeps one already counted
      // from counting again as it ends: wounded at the last sample and idle now adds nothing.
      if (reaction_node(node))
        ++n;
      else if (reaction_node(m->get_previous_node()) && !reaction_node(last.node))
        ++n;
    }
    last = {s, node, s != nullptr ? s->get_time_in_state() : 0.0f};
  }
  return n;
}

}  // namespace

void fight_report_sample() {
  static const uint32_t guard_id = compute_string_hash("demo_guard");
  entity_base* guard = find_entity_any_flavor(&guard_id);
  entity_base* hero = g_world != nullptr ? g_world->hero : nullptr;
  if (const quellan_dvx_player_interface* pi = hero != nullptr ? quellan_dvx_cast(player_interface_of(hero)) : nullptr;
      pi != nullptr && pi->current_target != 0) {
    ++totals.locked_frames;
    // This is a part of locked_frames, not a separate count: a lock on another target raises the
    // first figure alone.
    if (guard != nullptr && pi->current_target == guard->handle) ++totals.locked_on_guard;
  }
  if (const quellan_dvx_player_interface* pi = hero != nullptr ? quellan_dvx_cast(player_interface_of(hero)) : nullptr) {
    const entity_handle last = pi->get_last_attacker();
    // These two are set rather than added, so they keep their last values once the hero or his
    // interface is gone.
    totals.last_attacker_set = last != 0;
    totals.last_attacker_is_guard = guard != nullptr && last == guard->handle;
  }
  totals.hero_hits_noted = hero_hits_noted();
  if (const damage_interface* d = guard != nullptr ? damage_interface_of(guard) : nullptr) {
    // A counter that fell was cleared since: what it holds now is new.
    const int32_t counter = d->hit_counter;
    // A counter going from 2 to 5 gives 3 hits, from 5 to 1 gives 1, and from 5 to 0 gives none.
    uint32_t new_hits = 0;
    if (counter > last_guard_counter)
      new_hits = static_cast<uint32_t>(counter - last_guard_counter);
    else if (counter < last_guard_counter && counter > 0)
      new_hits = static_cast<uint32_t>(counter);
    // Stored after a fall too, so the next rise is measured from the cleared value and not from
    // the old peak.
    last_guard_counter = counter;
    // The guard's own grenades hit it too; the hero's are those whose
    // attacker the hit's record names. Two hits of one frame share the
    // record of the later.
    if (hero != nullptr && d->last_damage.attacker == hero->handle)
      totals.hero_hits += new_hits;
    else
      totals.other_hits += new_hits;
  }
  totals.reactions += reactions_since_last_sample(guard);
}

fight_report_totals fight_report_get() { return totals; }

int fight_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const int n = std::snprintf(out, size,
                              "hero fight: locked on for %u frames (%u on demo_guard), %u hit%s by the hero on the "
                              "guard, %u other hit%s on the guard, %u hit reaction%s of the guard, %u hit%s on the "
                              "hero noted (last by %s)",
                              totals.locked_frames, totals.locked_on_guard, totals.hero_hits,
                              totals.hero_hits == 1 ? "" : "s", totals.other_hits, totals.other_hits == 1 ? "" : "s",
                              totals.reactions, totals.reactions == 1 ? "" : "s", totals.hero_hits_noted,
                              totals.hero_hits_noted == 1 ? "" : "s",
                              totals.last_attacker_is_guard ? "demo_guard"
                              : totals.last_attacker_set    ? "another"
                                                            : "none");
  // snprintf returns the length the whole line needs, so a cut line is reported as size - 1: 300
  // characters into a buffer of 100 give 99.
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}
