// The best-entry searches over lists of interfaces and of AI cores.

#include "hero/player_interface/target_list_search.h"

#include <algorithm>

#include "ai/core/ai_core.h"
#include "ai/core/ai_framework_nodes.h"
#include "ai/locomotion/target_search.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"

namespace {

struct search_frame {
  vector3d position;
  vector3d facing;
  vector3d up;
};

vector3d world_row(const entity_base* e, int row, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  const float* r = e->world_po->m[row];
  return vector3d{r[0], r[1], r[2]};
}

search_frame frame_of(const entity_base* searcher, const target_list_search_args& a) {
  search_frame f{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  if (searcher != nullptr) {
    searcher->get_abs_position(f.position);
    f.facing = world_row(searcher, 2, f.facing);
    f.up = world_row(searcher, 1, f.up);
  }
  if (a.position != nullptr) f.position = *a.position;
  if (a.facing != nullptr) f.facing = *a.facing;
  if (a.up != nullptr) f.up = *a.up;
  return f;
}

bool excluded(const target_list_search_args& a, entity_handle h) {
  return a.exclusion != nullptr && std::find(a.exclusion->begin(), a.exclusion->end(), h) != a.exclusion->end();
}

// The distance the item filter is handed: the candidate's distance from the
// search position across the up axis, the distance the region's band tests.
float across_distance(const entity_base* candidate, const search_frame& f) {
  vector3d at;
  candidate->get_abs_position(at);
  const vector3d d{at.x - f.position.x, at.y - f.position.y, at.z - f.position.z};
  const float h = vector3d_dot(d, f.up);
  return vector3d{d.x - f.up.x * h, d.y - f.up.y * h, d.z - f.up.z * h}.length();
}

// One walk over candidates, in either of the two forms. `for_each` hands
// every entry to its visitor in list order; `entity_of` answers the entity
// to evaluate for an entry (null: skipped); `keep` is the item filter.
template <class Entry, class ForEach, class EntityOf, class Keep>
Entry best_of(entity_base* searcher, ForEach for_each, EntityOf entity_of, Keep keep,
              const target_list_search_args& a) {
  const search_frame f = frame_of(searcher, a);
  const bool collecting = (a.flags & target_list_collect_flags) != 0;
  const uint32_t flags = collecting ? a.flags & ~target_list_collect_flags : a.flags;
  const uint32_t last = static_cast<uint32_t>(a.last);

  Entry best{};
  target_hit_info best_hit{};
  float best_score = 0.0f;
  target_search_results results;
  std::vector<Entry> collected;  // beside the collector's entries, in the same order

  for_each([&](Entry e) {
    entity_base* candidate = e != Entry{} ? entity_of(e) : nullptr;
    if (candidate == nullptr || excluded(a, candidate->handle)) return;
    if (!keep(e, across_distance(candidate, f))) return;
    target_hit_info hit = target_hit_info_for(candidate->handle);
    const float s = target_search_results::collect(&hit, searcher, f.position, f.facing, f.up, a.min_distance,
                                                   a.max_distance, a.min_height, a.max_height, a.cone_cosine,
                                                   a.elevation_limit, flags, nullptr, nullptr, nullptr, last);
    if (collecting) {
      if (s <= 0.0f || results.entries.size() >= target_search_results::capacity) return;
      hit.value = s;
      hit.score = s;
      results.add(hit);
      collected.push_back(e);
    } else if (s > best_score) {
      best_score = s;
      best = e;
      best_hit = hit;
      best_hit.score = s;
    }
  });
  if (collecting) {
    const uint8_t chosen = results.best_index();
    if (chosen == target_search_results::none) return Entry{};
    best = collected[chosen];
    best_hit = results.entries[chosen];
  }
  if (best != Entry{} && a.out != nullptr) *a.out = best_hit;
  return best;
}

generic_interface* search_interfaces(entity_base* searcher, const interface_list_view& items,
                                     const target_list_search_args& a) {
  if (items.at == nullptr || items.count == 0) return nullptr;
  const auto for_each = [&items](auto&& visit) {
    for (uint32_t i = 0; i < items.count; ++i) visit(items.at(items.data, i));
  };
  const auto owner_of = [](generic_interface* gi) { return gi->get_owner(); };
  const auto keep = [&a](generic_interface* gi, float value) { return a.filter == nullptr || a.filter(gi, value); };
  return best_of<generic_interface*>(searcher, for_each, owner_of, keep, a);
}

}  // namespace

generic_interface* find_best_entity_in_list(entity_base* searcher, const interface_list_view& items,
                                            const target_list_search_args& args) {
  return search_interfaces(searcher, items, args);
}

generic_interface* find_best_interface_in_list(entity_base* searcher, const interface_list_view& items,
                                               const target_list_search_args& args) {
  return search_interfaces(searcher, items, args);
}

ai_core* find_best_ai_in_list(entity_base* searcher, uint32_t list, const target_list_search_args& args) {
  ai_core_list* cores = ai_core_lists(list);
  if (cores == nullptr) return nullptr;
  recursive_lock_guard hold(ai_global_lock());
  const auto for_each = [cores](auto&& visit) {
    for (ai_core_link* l = cores->head; l != nullptr; l = l->next) visit(l->core);
  };
  const auto actor_of = [](ai_core* c) -> entity_base* { return c->get_actor(); };
  // The item filter speaks of interfaces; a core has none to hand it.
  const auto keep = [](ai_core*, float) { return true; };
  return best_of<ai_core*>(searcher, for_each, actor_of, keep, args);
}

ai_core* find_best_target(entity_base* searcher, const target_list_search_args& args, best_target_filter filter,
                          const vector3d& position, const vector3d& direction, uint32_t team) {
  constexpr uint32_t any_team = 20;
  const vector3d world_up{0.0f, 1.0f, 0.0f};
  // The band and the cone are measured about the direction: the height
  // along the world's up made square to it, so that a search leaning up or
  // down looks where it points. A vertical direction keeps the world's up.
  const float lean = vector3d_dot(world_up, direction);
  vector3d up = vector3d_unit_or_zero(vector3d_add_scaled(world_up, direction, -lean), 1e-6f);
  if (vector3d_length_squared(up) == 0.0f) up = world_up;
  target_list_search_args a = args;
  a.position = &position;
  a.facing = &direction;
  a.up = &up;
  recursive_lock_guard hold(ai_global_lock());
  const auto for_each = [](auto&& visit) {
    for (ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next) visit(l->core);
  };
  const auto actor_of = [](ai_core* c) -> entity_base* { return c->get_actor(); };
  const auto keep = [searcher, filter, team, &a](ai_core* c, float across) {
    // Outside the distance band nothing scores (a negative near end takes
    // anything nearer than its size, which the evaluation decides): such an
    // actor is dropped before the team and the filter are asked.
    const bool maybe_close = a.min_distance < 0.0f && across < -a.min_distance;
    if (!maybe_close && (across > a.max_distance || across < a.min_distance)) return false;
    if (team != any_team && ai_core_get_team(c) != team) return false;
    return filter == nullptr || filter(searcher, c->get_actor());
  };
  return best_of<ai_core*>(searcher, for_each, actor_of, keep, a);
}

void install_target_list_search_services() {
  target_list_search_services s{};
  s.find_best_entity_in_list = [](entity_base* searcher, const interface_list_view& items,
                                  const target_list_search_args& args) {
    return find_best_entity_in_list(searcher, items, args);
  };
  target_list_searches.install(s);
}

void remove_target_list_search_services() { target_list_searches.reset(); }
