#include "app/demo/reports/engine/run_checksum.h"

#include <cstdio>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "app/demo/reports/city/city_view_report.h"
#include "app/game/game_render.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "interfaces/damage/damage_interface.h"
#include "physics/game/phys_records.h"
#include "world/effects/particles/efx_state.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/scripted_ped_lists.h"

namespace {

// FNV-1a, 32 bits: small, and every bit of every word counts.
struct fnv {
  uint32_t h = 2166136261u;
  void byte(uint8_t b) {
    h ^= b;
    h *= 16777619u;
  }
  void word(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void number(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    word(bits);
  }
  void number(double d) {
    uint64_t bits;
    memcpy(&bits, &d, sizeof(bits));
    word(static_cast<uint32_t>(bits));
    word(static_cast<uint32_t>(bits >> 32));
  }
  void point(const vector3d& p) {
    number(p.x);
    number(p.y);
    number(p.z);
  }
};

uint32_t g_checksum = 0;
uint32_t g_frames = 0;
FILE* g_log = nullptr;
bool g_log_failed = false;

}  // namespace

void run_checksum_frame(const world* w) {
  fnv f;
  f.word(g_checksum);
  vector3d at;
  if (w != nullptr && w->hero != nullptr) {
    w->hero->get_abs_position(at);
    f.point(at);
  } else {
    f.word(0);
  }
  // The scripted peds in their list's order, each with whether it is in play.
  for (uint32_t handle : ped_lists().peds) {
    entity_base* b = entity_base_from_handle(handle);
    if (b == nullptr || !b->is_entity()) {
      f.word(0);
      continue;
    }
    entity* e = static_cast<entity*>(b);
    e->get_abs_position(at);
    f.word(handle);
    f.word(e->is_visible_now() ? 1u : 0u);
    f.point(at);
  }
  // The impostor crowd's records in use, by index.
  for (int32_t i = 0; i < g_fake_peds.capacity; ++i) {
    const fake_ped& p = g_fake_peds.records[i];
    if (p.alpha == 0) continue;
    f.word(static_cast<uint32_t>(i));
    f.point(vector3d(p.transform.m[3][0], p.transform.m[3][1], p.transform.m[3][2]));
    f.point(p.target);
  }
  // The traffic records in use, by pool index.
  if (g_traffic_manager != nullptr && g_traffic_manager->records != nullptr) {
    const traffic_manager& m = *g_traffic_manager;
    for (uint32_t i = 0; i < traffic_pool_size; ++i) {
      if (!m.is_in_use(i)) continue;
      const traffic_vehicle& r = m.records[i];
      f.word(i);
      f.point(vector3d(r.transform.m[3][0], r.transform.m[3][1], r.transform.m[3][2]));
      f.word(static_cast<uint32_t>(r.lane));
      f.number(r.speed);
    }
  }
  // The particle runtime: each live instance by slot, where it is, and its
  // sprites in their list's order (the draw's kept order), with the pools'
  // counts.
  if (const efx_state* s = efx_get_state()) {
    f.word(static_cast<uint32_t>(s->particles_in_use));
    f.word(static_cast<uint32_t>(s->trails_in_use));
    f.word(static_cast<uint32_t>(s->trail_points_in_use));
    for (int32_t i = 0; i < efx_instance_capacity; ++i) {
      const FxInstance& instance = s->instances[i];
      if (instance.definition == nullptr) continue;
      f.word(static_cast<uint32_t>(i));
      f.point(vector3d(instance.transform.m[3][0], instance.transform.m[3][1], instance.transform.m[3][2]));
      uint16_t link = instance.sprite_list;
      for (int32_t n = 0; n < efx_particle_capacity && link != efx_no_link; ++n) {
        const FxParticle* p = efx_particle_at(const_cast<efx_state*>(s), link);
        f.point(vector3d(p->position[0], p->position[1], p->position[2]));
        f.word(static_cast<uint32_t>(p->birth_ms));
        link = p->next;
      }
    }
  }
  // The actors the AI runs on its active list (the fighters of a brawl,
  // whose blows on each other land from the frame's jobs), in the list's
  // order, each where it is with its hit points.
  for (const ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next) {
    actor* a = l->core != nullptr ? l->core->get_actor() : nullptr;
    if (a == nullptr || a->world_po == nullptr) {
      f.word(0);
      continue;
    }
    f.word(a->id);
    f.point(vector3d(a->world_po->m[3][0], a->world_po->m[3][1], a->world_po->m[3][2]));
    const damage_interface* d = damage_interface_of(a);
    f.word(d != nullptr ? static_cast<uint32_t>(d->hit_points.current) : 0u);
  }
  // The props with physics, in the pool's order, each where its entity is.
  for (int32_t i = 0; i < g_phys_entity_records.count(); ++i) {
    const entity_base* owner = g_phys_entity_records.at(i)->owner;
    if (owner == nullptr || owner->world_po == nullptr) {
      f.word(0);
      continue;
    }
    f.word(owner->id);
    f.point(vector3d(owner->world_po->m[3][0], owner->world_po->m[3][1], owner->world_po->m[3][2]));
  }
  // The counts the summary prints.
  f.word(frame_render_entity_draws());
  const city_view_totals city = city_view_totals_get();
  f.word(static_cast<uint32_t>(city.legos_drawn));
  f.word(static_cast<uint32_t>(city.entities_culled));
  const traffic_pool_tally& traffic = traffic_pool_tally_get();
  f.word(traffic.spawned);
  f.word(traffic.lane_changes);
  f.number(traffic.distance);
  g_checksum = f.h;
  ++g_frames;
  if (g_log != nullptr && fprintf(g_log, "%u 0x%08x\n", g_frames, g_checksum) < 0) g_log_failed = true;
}

uint32_t run_checksum_value() { return g_checksum; }
uint32_t run_checksum_frames() { return g_frames; }

int run_checksum_line(char* out, size_t size) {
  const int n = snprintf(out, size, "state checksum: 0x%08x over %u world frames", g_checksum, g_frames);
  return n < 0 ? 0 : n;
}

bool run_checksum_log_open(const char* path) {
  run_checksum_log_close();
  g_log = fopen(path, "w");
  g_log_failed = false;
  return g_log != nullptr;
}

bool run_checksum_log_close() {
  if (g_log == nullptr) return true;
  const bool written = fclose(g_log) == 0 && !g_log_failed;
  g_log = nullptr;
  g_log_failed = false;
  return written;
}

void run_checksum_reset() {
  g_checksum = 0;
  g_frames = 0;
  run_checksum_log_close();
}
