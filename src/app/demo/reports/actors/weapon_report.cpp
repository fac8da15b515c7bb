#include "app/demo/reports/actors/weapon_report.h"

#include <cstdio>
#include <map>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/locks/recursive_lock.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/grenades/grenade_pool.h"
#include "world/weapons/weapon_interface.h"

namespace {

weapon_report_totals totals;

// What a gun, a grenade or a damage interface showed at the last sample,
// by entity handle.
std::map<uint32_t, uint32_t> gun_shots;
struct grenade_seen {
  bool thrown = false;
  bool detonated = false;
};
std::map<uint32_t, grenade_seen> grenades;
std::map<uint32_t, int32_t> hit_counters;

entity_base* entity_of(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

// The shots of one gun since the last sample.
void sample_gun(entity_base* weapon) {
  const gun_weapon_interface* g = gun_weapon_of(weapon);
  if (g == nullptr) return;
  auto [it, added] = gun_shots.try_emplace(weapon->handle, g->shots_fired);
  if (added || g->shots_fired <= it->second) {
    it->second = g->shots_fired;
    return;
  }
  totals.shots += g->shots_fired - it->second;
  // The gun keeps whether its last shot met an entity.
  if (g->shot_hit != 0) ++totals.shot_hits;
  it->second = g->shots_fired;
}

void sample_module(ai_weapon_inode* m) {
  recursive_lock_guard hold(&m->weapon_lock);
  for (uint32_t h = 0; m->hands != nullptr && h < ai_weapon_hand_count; ++h)
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c)
      for (const ai_weapon_entry* e : m->list(h, c))
        if (e != nullptr) sample_gun(entity_of(e->entity));
}

// The grenades that left their pool and those that went off since the last
// sample; true when one went off.
bool sample_grenades() {
  bool blast = false;
  recursive_lock_guard list_guard(&grenade_pool_list_lock());
  const std::vector<grenade_pool*>* pools = grenade_pools();
  if (pools == nullptr) return false;
  for (grenade_pool* pool : *pools) {
    recursive_lock_guard guard(&pool->lock);
    for (uint32_t handle : pool->handles) {
      entity_base* e = entity_of(handle);
      if (e == nullptr || !e->is_grenade()) continue;
      const grenade* g = static_cast<const grenade*>(e);
      grenade_seen& seen = grenades[handle];
      const bool thrown = !g->is_free;
      if (thrown && !seen.thrown) ++totals.grenades;
      if (g->is_detonated && !seen.detonated) {
        ++totals.blasts;
        blast = true;
      }
      seen.thrown = thrown;
      seen.detonated = g->is_detonated;
    }
  }
  return blast;
}

}  // namespace

void weapon_report_reset() {
  totals = weapon_report_totals{};
  gun_shots.clear();
  grenades.clear();
  hit_counters.clear();
}

void weapon_report_sample() {
  const bool blast = sample_grenades();
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next) {
      ai_core* core = l->core;
      if (core == nullptr) continue;
      if (ai_weapon_inode* m = ai_weapon_inode_of(core)) sample_module(m);
      // The AI actors' hits: those in a frame with a blast are the blast's.
      entity_base* owner = core->owner != nullptr ? static_cast<entity_base*>(core->owner) : nullptr;
      const damage_interface* d = owner != nullptr ? damage_interface_of(owner) : nullptr;
      if (d == nullptr) continue;
      auto [it, added] = hit_counters.try_emplace(owner->handle, d->hit_counter);
      if (!added && blast && d->hit_counter > it->second) ++totals.blast_hits;
      it->second = d->hit_counter;
    }
}

weapon_report_totals weapon_report_get() { return totals; }

int weapon_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const weapon_report_totals& t = totals;
  const int n = snprintf(out, size, "weapons: %u shot%s fired, %u hit, %u grenade%s thrown, %u blast%s (%u hit)",
                         t.shots, t.shots == 1 ? "" : "s", t.shot_hits, t.grenades, t.grenades == 1 ? "" : "s",
                         t.blasts, t.blasts == 1 ? "" : "s", t.blast_hits);
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}
