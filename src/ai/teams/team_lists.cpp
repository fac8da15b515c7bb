/*
 * Keeps three parallel arrays for each AI team: its cores, their actors, and the addresses those
 * actors' positions are read from. A rebuild refills the first two and marks the third stale;
 * member_positions resolves it again on demand, one caller at a time, and gives the others null.
 * Queries walk the core lists of the teams in a mask.
 */
#include "ai/teams/team_lists.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/actor/actor.h"
#include "entity/model/position_source.h"

team_lists::team_lists()
    : lists(ai_team_count), actors(ai_team_count), positions(new position_places[ai_team_count]) {
  for (team_list& l : lists) l.reserve(initial_room);
  for (actor_list& l : actors) l.reserve(initial_room);
  for (uint32_t t = 0; t < ai_team_count; ++t) positions[t].places.reserve(initial_room);
}

void team_lists::drop_positions(uint32_t team) { positions[team].resolved.store(false, std::memory_order_release); }

void team_lists::clear() {
  for (team_list& l : lists) l.clear();
  for (actor_list& l : actors) l.clear();
  for (uint32_t t = 0; t < ai_team_count; ++t) drop_positions(t);
}

void team_lists::rebuild() {
  clear();
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next) {
      ai_core* core = l->core;
      if (core->team < ai_team_count && !core->is_suspended()) {
        lists[core->team].push_back(core);
        actors[core->team].push_back(core->get_actor());
      }
    }
}

void team_lists::forget(const ai_core* core) {
  for (uint32_t t = 0; t < ai_team_count; ++t) {
    team_list& l = lists[t];
    actor_list& a = actors[t];
    // Runs backwards so that an erase does not shift the entries still to be looked at. Both lists
    // lose the same index, which keeps them in step.
    for (size_t i = l.size(); i-- > 0;)
      if (l[i] == core) {
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
        a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
        drop_positions(t);
      }
  }
}

// The places are written in place, word by word, so that a caller still
// reading the previous ones sees each entry old or new; the list's length
// only changes while no AI job runs.
bool team_lists::resolve_positions(uint32_t team) const {
  position_places& p = positions[team];
  // A second caller does not wait: it gets false, and member_positions then returns null.
  if (p.resolving.test_and_set(std::memory_order_acquire)) return false;
  // Taken before any place is read. If a position pointer changes during the loop, the stored
  // count is already old, so the last comparison fails and a later ask resolves again.
  const uint32_t at = position_sources_now();
  const actor_list& a = actors[team];
  if (!p.resolved.load(std::memory_order_acquire)) {
    p.places.resize(a.size());
  }
  if (p.places.size() == a.size()) {
    for (size_t i = 0; i < a.size(); ++i) {
      const float* place = a[i] != nullptr ? a[i]->abs_position_storage() : nullptr;
      __atomic_store_n(&p.places[i], place, __ATOMIC_RELAXED);
    }
    // Stored before resolved is set, so a reader that sees resolved as true also sees this count
    // and the places.
    p.resolved_at.store(at, std::memory_order_release);
    p.resolved.store(true, std::memory_order_release);
  }
  p.resolving.clear(std::memory_order_release);
  return p.resolved.load(std::memory_order_relaxed) && at == position_sources_now();
}

const float* const* team_lists::member_positions(uint32_t team) const {
  const position_places& p = positions[team];
  if (!p.resolved.load(std::memory_order_acquire) ||
      p.resolved_at.load(std::memory_order_acquire) != position_sources_now()) {
    if (!resolve_positions(team)) return nullptr;
  }
  return p.places.data();
}

team_lists& ai_team_lists() {
  static team_lists lists;
  return lists;
}

team_lists::team_query::team_query() = default;

team_lists::team_query::team_query(uint32_t mask) : team_mask(mask) { first(); }

team_lists::team_query::team_query(const ai_core* core, bool liked) {
  const uint32_t t = ai_core_get_team(core);
  team_mask = liked ? ai_team_like_mask(t) : ai_team_hate_mask(t);
  first();
}

void team_lists::team_query::first() {
  team = -1;
  teams = ai_team_lists().lists.data();
  next_team();
}
