#include "app/demo/reports/engine/pool_report.h"

#include <cstdio>

#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/states/state_machine.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "entity/actor/actor.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/phys_records.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "world/effects/particles/efx_state.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_settings.h"

namespace {

enum : uint32_t {
  pool_peds,
  pool_impostors,
  pool_traffic,
  pool_effect_instances,
  pool_particles,
  pool_trails,
  pool_trail_points,
  pool_entity_trackers,
  pool_physics_entities,
  pool_physics_bodies,
  pool_engine_sounds,
  pool_ai_in_combat,
  pool_ai_on_paths,
  pool_full_vehicles,
};

const char* const pool_names[pool_report_pool_count] = {
    "peds in play",    "impostors",     "traffic records", "effect instances", "particles",
    "trails",          "trail points",  "entity trackers", "physics entities", "physics bodies",
    "engine sounds",   "AI actors in combat", "AI actors on paths", "full vehicles",
};

pool_report_entry g_pools[pool_report_pool_count];
bool g_voices_seen = false;
uint32_t g_voices_most = 0;

struct traffic_trim_entry {
  bool seen = false;
  uint32_t most = 0, trim_limit = 0, trim_frames = 0, lane_changes = 0, signal_stops = 0;
};
traffic_trim_entry g_traffic_trim;

int written(int n, size_t size) {
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}

uint32_t count_of(int32_t n) { return n > 0 ? static_cast<uint32_t>(n) : 0u; }

// The AI actors fighting (their base machine in a combat state) and those
// walking on paths (their wander module in its wander state), over both
// core lists: the pooled peds think on the light one. The hero's core runs
// combat states too; he is no AI actor.
void sample_ai_actors(uint32_t& in_combat, uint32_t& on_paths) {
  static const uint32_t wander_kind = kind_from_class_hash(ai_wander_inode::mash_class_hash);
  in_combat = on_paths = 0;
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list})
    for (const ai_core_link* l = list->head; l != nullptr; l = l->next) {
      const ai_core* core = l->core;
      if (core == nullptr || core->is_suspended()) continue;
      if (core->owner != nullptr && static_cast<const entity_base*>(core->owner)->is_hero()) continue;
      const enhanced_state* s = core->base_machine != nullptr ? core->base_machine->get_current_state() : nullptr;
      if (s != nullptr && s->is_a(combat_state::mash_class_hash)) ++in_combat;
      const info_node* w = core->get_inode(wander_kind);
      if (w != nullptr && static_cast<const ai_wander_inode*>(w)->has(wander_flag::IN_WANDER_STATE)) ++on_paths;
    }
}

}  // namespace

void pool_report_reset() {
  g_voices_seen = false;
  g_voices_most = 0;
  for (uint32_t i = 0; i < pool_report_pool_count; ++i) {
    g_pools[i] = pool_report_entry{};
    g_pools[i].name = pool_names[i];
  }
  g_traffic_trim = traffic_trim_entry{};
}

void pool_report_observe(uint32_t pool, uint32_t in_use, uint32_t limit) {
  if (pool >= pool_report_pool_count) return;
  pool_report_entry& p = g_pools[pool];
  if (p.name == nullptr) p.name = pool_names[pool];
  if (!p.seen || in_use > p.most) {
    p.most = in_use;
    p.limit = limit;
  } else if (in_use == p.most) {
    p.limit = limit;
  }
  p.seen = true;
  if (limit != 0 && in_use >= limit) ++p.full_frames;
}

const pool_report_entry& pool_report_get(uint32_t pool) {
  static const pool_report_entry none{};
  if (pool >= pool_report_pool_count) return none;
  if (g_pools[pool].name == nullptr) g_pools[pool].name = pool_names[pool];
  return g_pools[pool];
}

void pool_report_sample() {
  pool_report_observe(pool_peds, count_of(g_peds_in_play_count), count_of(max_peds()));
  // Alpha 0 marks a free impostor record; the records below the capacity
  // are the ones the crowd's settings ask for.
  uint32_t impostors = 0;
  for (int32_t i = 0; i < g_fake_peds.capacity; ++i)
    if (g_fake_peds.records[i].alpha != 0) ++impostors;
  pool_report_observe(pool_impostors, impostors, count_of(g_fake_peds.capacity));
  if (g_traffic_manager != nullptr && g_traffic_manager->records != nullptr) {
    uint32_t records = 0;
    for (uint32_t i = 0; i < traffic_pool_size; ++i)
      if (g_traffic_manager->is_in_use(i)) ++records;
    pool_report_observe(pool_traffic, records, traffic_pool_size);
    const traffic_pool_tally& t = traffic_pool_tally_get();
    pool_report_observe_traffic(records, static_cast<uint32_t>(traffic_trim_limit), t.lane_changes, t.signal_stops);
    // The sound voices with a limit: the near records' engine sounds.
    pool_report_observe(pool_engine_sounds, traffic_engine_sounds_in_use(), traffic_engine_sound_capacity);
    // The vehicles in the world, the near records promoted among them,
    // against the most the traffic lets live before it makes room.
    pool_report_observe(pool_full_vehicles, static_cast<uint32_t>(g_live_vehicle_list.size()),
                        count_of(g_traffic.full_vehicle_limit));
  }
  if (const efx_state* s = efx_get_state()) {
    // The ring's live range is the instances published and not yet collected.
    const uint32_t live = s->ring_published - s->ring_tail;
    pool_report_observe(pool_effect_instances, live, efx_instance_capacity);
    pool_report_observe(pool_particles, count_of(s->particles_in_use), efx_particle_capacity);
    pool_report_observe(pool_trails, count_of(s->trails_in_use), efx_trail_capacity);
    pool_report_observe(pool_trail_points, count_of(s->trail_points_in_use), efx_trail_point_capacity);
  }
  // The props' physics: the entities with a physics record and their bodies.
  pool_report_observe(pool_physics_entities, count_of(g_phys_entity_records.count()),
                      static_cast<uint32_t>(g_phys_entity_records.capacity));
  pool_report_observe(pool_physics_bodies, count_of(g_phys_body_records.count()),
                      static_cast<uint32_t>(g_phys_body_records.capacity));
  // No pool holds AI cores: fighters are bounded by the moving-actor body
  // pool (past it an actor collides through the world body), walkers on
  // the sidewalks by the ped cap.
  uint32_t in_combat = 0, on_paths = 0;
  sample_ai_actors(in_combat, on_paths);
  pool_report_observe(pool_ai_in_combat, in_combat, count_of(moving_actor_body_capacity));
  pool_report_observe(pool_ai_on_paths, on_paths, count_of(max_peds()));
  if (UIFrontEnd* ui = fe_ui_root(); ui != nullptr && ui->entity_trackers != nullptr)
    pool_report_observe(pool_entity_trackers, count_of(ui->entity_trackers->count()), entity_tracker_table::capacity);
  // The last sound frame waited for (on this thread, before the world
  // frame), so a worker's sound job running now does not move it.
  pool_report_observe_voices(sound_frame_voices());
}

void pool_report_observe_voices(uint32_t frame_voices) {
  if (!g_voices_seen || frame_voices > g_voices_most) g_voices_most = frame_voices;
  g_voices_seen = true;
}

int pool_report_voices_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const int n = g_voices_seen ? std::snprintf(out, size, "sound voices: at most %u in one sound frame, %u in all (no limit)",
                                              g_voices_most, sound_voices_started())
                              : std::snprintf(out, size, "sound voices: never sampled");
  return written(n, size);
}

int pool_report_line(uint32_t pool, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const pool_report_entry& p = pool_report_get(pool);
  int n = 0;
  if (p.name == nullptr) {
    n = std::snprintf(out, size, "pool %u: no such pool", pool);
  } else if (!p.seen) {
    n = std::snprintf(out, size, "pool %s: not in play", p.name);
  } else if (p.full_frames != 0) {
    n = std::snprintf(out, size, "pool %s: at most %u of %u (full in %u frames)", p.name, p.most, p.limit,
                      p.full_frames);
  } else {
    n = std::snprintf(out, size, "pool %s: at most %u of %u (never full)", p.name, p.most, p.limit);
  }
  return written(n, size);
}

void pool_report_observe_traffic(uint32_t in_use, uint32_t trim_limit, uint32_t lane_changes, uint32_t signal_stops) {
  traffic_trim_entry& t = g_traffic_trim;
  t.seen = true;
  t.most = in_use > t.most ? in_use : t.most;
  t.trim_limit = trim_limit;
  if (in_use >= trim_limit) ++t.trim_frames;
  t.lane_changes = lane_changes;
  t.signal_stops = signal_stops;
}

int pool_report_traffic_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const traffic_trim_entry& t = g_traffic_trim;
  int n = 0;
  if (!t.seen) {
    n = std::snprintf(out, size, "traffic records: not in play");
  } else if (t.trim_frames != 0) {
    n = std::snprintf(out, size,
                      "traffic records: at the trim limit of %u in %u frames (the spawner keeps at most %u of the "
                      "pool's %u, trimming the farthest), %u lane changes, %u signal stops",
                      t.trim_limit, t.trim_frames, t.trim_limit, traffic_pool_size, t.lane_changes, t.signal_stops);
  } else {
    n = std::snprintf(out, size,
                      "traffic records: at most %u, under the trim limit of %u (never at it), %u lane changes, "
                      "%u signal stops",
                      t.most, t.trim_limit, t.lane_changes, t.signal_stops);
  }
  return written(n, size);
}
