#include "app/demo/reports/actors/weapon_report.h"

#include <cstdio>
#include <map>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "app/world_frame/world.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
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

// How far the entity stands from the hero; negative without either.
float distance_to_hero(entity_base* e) {
  entity_base* hero = g_world != nullptr ? g_world->hero : nullptr;
  if (e == nullptr || hero == nullptr) return -1.0f;
  vector3d a, b;
  e->get_abs_position(a);
  hero->get_abs_position(b);
  return vector3d_distance(a, b);
}

void note_fire(entity_base* from) {
  const float d = distance_to_hero(from);
  if (d > totals.farthest_fire) totals.farthest_fire = d;
}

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
  it->second = g->shots_fired;
  note_fire(weapon);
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
      if (thrown && !seen.thrown) {
        ++totals.grenades;
        note_fire(e);
      }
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

// The hits a victim took since the last sample, told apart by the weapon
// that dealt the last of them: a gun's are shot hits, a thrown weapon's
// blast hits; a blast whose hit names its thrower as the source counts in
// the frame it went off. Other hits (blows) are not the weapons'.
void sample_victim(entity_base* victim, bool blast) {
  const damage_interface* d = victim != nullptr ? damage_interface_of(victim) : nullptr;
  if (d == nullptr) return;
  auto [it, added] = hit_counters.try_emplace(victim->handle, d->hit_counter);
  const int32_t before = it->second;
  it->second = d->hit_counter;
  // A counter that fell was cleared since: what it holds now is new.
  const int32_t now = d->hit_counter;
  const int32_t fresh = now > before ? now - before : now < before ? now : 0;
  if (added || fresh <= 0) return;
  entity_base* source = entity_of(d->last_damage.source);
  uint32_t* tally = nullptr;
  if (source != nullptr && interface_table_has(source, interface_type_gun_weapon))
    tally = &totals.shot_hits;
  else if (blast || (source != nullptr && interface_table_has(source, interface_type_thrown_weapon)))
    tally = &totals.blast_hits;
  if (tally == nullptr) return;
  *tally += static_cast<uint32_t>(fresh);
  if (victim->is_hero()) totals.hero_hits += static_cast<uint32_t>(fresh);
}

}  // namespace

void weapon_report_sample() {
  const bool blast = sample_grenades();
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next) {
      ai_core* core = l->core;
      if (core == nullptr) continue;
      if (ai_weapon_inode* m = ai_weapon_inode_of(core)) {
        sample_module(m);
        const float d = distance_to_hero(core->owner != nullptr ? static_cast<entity_base*>(core->owner) : nullptr);
        if (d > totals.farthest_armed) totals.farthest_armed = d;
      }
      sample_victim(core->owner != nullptr ? static_cast<entity_base*>(core->owner) : nullptr, blast);
    }
  sample_victim(g_world != nullptr ? g_world->hero : nullptr, blast);
}

void weapon_report_reset() {
  totals = weapon_report_totals{};
  gun_shots.clear();
  grenades.clear();
  hit_counters.clear();
}

weapon_report_totals weapon_report_get() { return totals; }

int weapon_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const weapon_report_totals& t = totals;
  const int n = snprintf(out, size,
                         "weapons: %u shot%s fired, %u hit, %u grenade%s thrown, %u blast%s (%u hit), %u hit%s on the "
                         "hero, fired at most %.1f m from the hero (who went %.1f m from the armed)",
                         t.shots, t.shots == 1 ? "" : "s", t.shot_hits, t.grenades, t.grenades == 1 ? "" : "s",
                         t.blasts, t.blasts == 1 ? "" : "s", t.blast_hits, t.hero_hits, t.hero_hits == 1 ? "" : "s",
                         t.farthest_fire, t.farthest_armed);
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}
