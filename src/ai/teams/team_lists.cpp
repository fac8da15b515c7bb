#include "ai/teams/team_lists.h"

#include "ai/core/ai_core.h"
#include "ai/teams/ai_team_relations.h"

team_lists::team_lists() : lists(ai_team_count), actors(ai_team_count) {
  for (team_list& l : lists) l.reserve(initial_room);
  for (actor_list& l : actors) l.reserve(initial_room);
}

void team_lists::clear() {
  for (team_list& l : lists) l.clear();
  for (actor_list& l : actors) l.clear();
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
    for (size_t i = l.size(); i-- > 0;)
      if (l[i] == core) {
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
        a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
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

void team_lists::team_query::next_team() {
  const team_lists& all = ai_team_lists();
  for (++team; team < static_cast<int32_t>(ai_team_count); ++team) {
    const team_list& l = all.lists[team];
    if ((team_mask >> team & 1u) != 0 && !l.empty()) {
      position = 0;
      count = static_cast<uint32_t>(l.size());
      list = &l;
      return;
    }
  }
}

void team_lists::team_query::first() {
  team = -1;
  next_team();
}
