/*
 * Folds a per-frame look at the demo's actors, the hero's orbs and the sound calls into file-wide
 * totals, from which most of the summary lines are printed. interface_report_sample handles the
 * orbs first, then finds the actors by name and hands them to interface_report_sample_actors,
 * which counts their interfaces and follows the damage path. Peaks are kept with max, so an actor
 * that unloads later does not lower them. Hits are remembered by an actor's place in the list, so
 * the order of the list must stay the same from one sample to the next.
 */
#include "app/demo/reports/actors/interface_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "app/demo/drives/demo_crate_drop.h"
#include "app/world_frame/world.h"
#include "audio/game_sound_objects.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/orbiters/tentacle_orbiter_manager.h"
#include "interfaces/player/master_script_watch.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/time_interface.h"

namespace {

interface_report_totals totals;
damage_path_totals damage_path;
orbiter_report_totals orbiters;

// What the damage line remembers of each followed actor, by its place in
// the sampled list.
struct followed_damage {
  // The counter is just the baseline for the next comparison, while hits adds up over the run and
  // survives each clearing of the counter.
  int32_t last_counter = 0;
  uint32_t hits = 0;
};
std::vector<followed_damage> followed;

bool has(const entity_base* e, uint32_t type) { return entity_get_interface(e, type) != nullptr; }

// The report runs every world frame: its names are hashed once.
const string_hash& hit_points_name() {
  static const string_hash name("HIT_POINTS");
  return name;
}
const string_hash& max_hit_points_name() {
  static const string_hash name("MAX_HIT_POINTS");
  return name;
}
const string_hash& script_value_name() {
  static const string_hash name(interface_report_script_name);
  return name;
}

uint32_t pending_count() {
  // The scope holds the damage lock until the function returns, so the list is both fetched and
  // walked under it.
  damage_lock_scope hold;
  const std::vector<damage_interface*>* pending = damage_interface_pending_list();
  if (pending == nullptr) return 0;
  uint32_t n = 0;
  // Null entries are passed over, so the result can be smaller than the list's length.
  for (const damage_interface* d : *pending) n += d != nullptr ? 1u : 0u;
  return n;
}

void sample_damage_path(entity_base* const* actors, size_t count) {
  // The list only grows, so a shorter sample later leaves the hits of the remaining slots in the
  // sum.
  if (followed.size() < count) followed.resize(count);
  uint32_t actors_hit = 0, died = 0, hidden = 0;
  bool hit_points_read = false;
  for (size_t i = 0; i < count; ++i) {
    followed_damage& f = followed[i];
    const damage_interface* d = actors[i] != nullptr ? damage_interface_of(actors[i]) : nullptr;
    // An actor that is not there keeps its slot as it was: its hits stay in the total, though it
    // adds nothing to this sample's actor counts.
    if (d == nullptr) continue;
    // A counter below the last sample was cleared since: what it holds now
    // are new hits.
    const int32_t counter = d->hit_counter;
    if (counter > f.last_counter)
      f.hits += static_cast<uint32_t>(counter - f.last_counter);
    else if (counter < f.last_counter && counter > 0)
      f.hits += static_cast<uint32_t>(counter);
    f.last_counter = counter;
    // An actor without a counted hit stops here, so one that is dead or hidden for another reason
    // does not show up as died or hidden.
    if (f.hits == 0) continue;
    ++actors_hit;
    // The first hit actor in list order supplies the hit points, and they are written anew at each
    // sample, so the line shows what the hits have left.
    if (!hit_points_read) {
      damage_path.hit_points = static_cast<float>(d->hit_points.current);
      damage_path.max_hit_points = static_cast<float>(d->hit_points.maximum);
      hit_points_read = true;
    }
    if (!d->is_alive()) {
      ++died;
      // Tested inside the death branch, so hidden can't exceed died within one sample.
      if ((actors[i]->flags & entity_base::flag_visible) == 0) ++hidden;
    }
  }
  // Summed afresh from all slots and then assigned, because each slot already holds its actor's
  // total for the run.
  uint32_t hits = 0;
  for (const followed_damage& f : followed) hits += f.hits;
  damage_path.hits = hits;
  damage_path.actors_hit = std::max(damage_path.actors_hit, actors_hit);
  damage_path.died = std::max(damage_path.died, died);
  damage_path.hidden = std::max(damage_path.hidden, hidden);
  damage_path.most_pending = std::max(damage_path.most_pending, pending_count());
}

}  // namespace

void interface_report_sample_actors(entity_base* const* actors, size_t count) {
  uint32_t damage = 0, time = 0, script_data = 0, physical = 0;
  bool hit_points_read = false, time_read = false, script_read = false;
  for (size_t i = 0; i < count; ++i) {
    entity_base* e = actors[i];
    if (e == nullptr) continue;
    if (has(e, interface_type_damage)) {
      ++damage;
      float hp = 0.0f, max_hp = 0.0f;
      // The flag in totals latches for the whole run, so later damage does not change these
      // figures. Both names must be read before either value is stored, otherwise the next actor
      // gets its turn.
      if (!hit_points_read && !totals.hit_points_read && e->get_num(hit_points_name(), hp, 0) &&
          e->get_num(max_hit_points_name(), max_hp, 0)) {
        totals.hit_points = hp;
        totals.max_hit_points = max_hp;
        hit_points_read = totals.hit_points_read = true;
      }
    }
    if (has(e, interface_type_time)) {
      ++time;
      // The first actor with a time interface is read in each sample, so the line gives the factor
      // of the latest one.
      if (!time_read) {
        totals.time_factor = entity_time_frame_delta(e);
        time_read = true;
      }
    }
    if (has(e, interface_type_script_data)) {
      ++script_data;
      float value = 0.0f;
      // An actor that has script data but not this name leaves the flag unset, and the next one is
      // tried. The value is refreshed each sample, unlike the hit points.
      if (!script_read && e->get_num(script_value_name(), value, 0)) {
        totals.script_value = value;
        totals.script_value_read = script_read = true;
      }
    }
    if (has(e, interface_type_physical)) ++physical;
  }
  totals.damage = std::max(totals.damage, damage);
  totals.time = std::max(totals.time, time);
  totals.script_data = std::max(totals.script_data, script_data);
  totals.physical = std::max(totals.physical, physical);
  // The sum just tells whether any interface was found, so a frame counts once however many actors
  // had one.
  if (damage + time + script_data + physical != 0) ++totals.frames;
  sample_damage_path(actors, count);
}

namespace {

void sample_orbiters() {
  if (ise_world_entity != nullptr) {
    // Once set, this and the container flag stay set until the reset, even if the entity goes
    // away.
    orbiters.world_entity = true;
    auto* effects = static_cast<ise_interface*>(entity_get_interface(ise_world_entity, interface_type_ise));
    if (effects != nullptr && effects->container != nullptr) orbiters.world_container = true;
  }
  const tentacle_orbiter_manager& m = tentacle_orbiter_manager::instance();
  // A count below zero is taken as zero, since the cast would turn it into a huge unsigned number.
  const uint32_t in_use = m.strands_in_use > 0 ? static_cast<uint32_t>(m.strands_in_use) : 0u;
  // Only a rise adds orbs: 0, 3, 1 and 2 in use at successive samples give 3 + 1 = 4.
  if (in_use > orbiters.in_flight) orbiters.orbs += in_use - orbiters.in_flight;
  orbiters.in_flight = in_use;
  orbiters.most_in_flight = std::max(orbiters.most_in_flight, in_use);
  entity_base* hero = g_world != nullptr ? g_world->hero : nullptr;
  if (auto* rpg = hero != nullptr ? dynamic_cast<rpg_interface*>(entity_get_interface(hero, interface_type_rpg))
                                  : nullptr)
    orbiters.hero_experience = rpg->experience_pool;
  // The sound calls made since the last sample, copied with their count in
  // one hold of the list's lock: the sound job on a worker may be adding to
  // the list now.
  uint32_t made = 0;
  const std::vector<sound_object_call> calls = sound_object_calls_since(orbiters.sound_calls_seen, &made);
  // Moved on before the return below, so calls made while the hero has no registered sound object
  // are passed over and not looked at again later.
  orbiters.sound_calls_seen = made;
  auto* sound = hero != nullptr ? dynamic_cast<sound_interface*>(entity_get_interface(hero, interface_type_sound))
                                : nullptr;
  if (sound == nullptr || !sound->registered) return;
  // The line function asks for the event name with the same argument 3, so the two must change
  // together.
  static const uint32_t event = compute_string_hash(orbiter_reward_event_name(3));
  static const uint32_t parameter = compute_string_hash(orbiter_reward_rtpc_name(3));
  for (const sound_object_call& c : calls) {
    if (c.object != sound->object_id) continue;
    if (c.kind == sound_object_call::post && c.name == event) ++orbiters.reward_sounds;
    // Each match overwrites the one before, so the last matching call in the list decides the
    // amount.
    if (c.kind == sound_object_call::rtpc && c.name == parameter) orbiters.reward_amount = c.value;
  }
}

}  // namespace

void interface_report_sample() {
  sample_orbiters();
  // Built once, on the first call. The order of guard, walker and crates ties each actor to its
  // damage slot and decides whose values are read first.
  static const std::array<uint32_t, 2 + demo_crate_count> ids = [] {
    std::array<uint32_t, 2 + demo_crate_count> out{};
    out[0] = compute_string_hash("demo_guard");
    out[1] = compute_string_hash("demo_walker");
    for (uint32_t i = 0; i < demo_crate_count; ++i) out[2 + i] = demo_crate_id(i);
    return out;
  }();
  entity_base* actors[2 + demo_crate_count];
  // Looked up again for each sample, so no entity pointer from this list is kept across frames.
  for (size_t i = 0; i < ids.size(); ++i) actors[i] = find_entity_any_flavor(&ids[i]);
  interface_report_sample_actors(actors, ids.size());
}

interface_report_totals interface_report_totals_get() { return totals; }

damage_path_totals interface_report_damage_path_get() { return damage_path; }

// The baselines go back to zero with the totals, so what still stands counts as new at the next
// sample: a hit counter of 3 gives 3 hits, and 2 orbs in flight give 2 orbs.
void interface_report_reset() {
  totals = {};
  damage_path = {};
  orbiters = {};
  followed.clear();
}

// The script text is put together first and stays empty if no value was read, so the line never
// shows a zero that no actor gave.
int interface_report_line(char* out, size_t size) {
  char script[96];
  if (totals.script_value_read)
    snprintf(script, sizeof script, " (%s %g through the entity)", interface_report_script_name, totals.script_value);
  else
    script[0] = '\0';
  int n = snprintf(out, size,
                   "entity interfaces: %u actors with damage (hit points %.0f/%.0f), %u with time (frame factor "
                   "%.2f), %u with script data%s, %u physical, over %u world frames",
                   totals.damage, totals.hit_points, totals.max_hit_points, totals.time, totals.time_factor,
                   totals.script_data, script, totals.physical, totals.frames);
  return n < 0 ? 0 : n;
}

int interface_report_damage_path_line(char* out, size_t size) {
  const damage_path_totals& t = damage_path;
  int n = snprintf(out, size,
                   "damage path: %u hits received by %u actors (hit points %.0f/%.0f), at most %u interfaces in the "
                   "per-frame update, %u died, %u hidden",
                   t.hits, t.actors_hit, t.hit_points, t.max_hit_points, t.most_pending, t.died, t.hidden);
  return n < 0 ? 0 : n;
}

orbiter_report_totals interface_report_orbiters_get() { return orbiters; }

int interface_report_orbiter_line(char* out, size_t size) {
  const orbiter_report_totals& t = orbiters;
  const uint32_t events = t.reward_sounds;
  const float amount = t.reward_amount;
  // Arrived is derived as orbs less those in flight, so 5 orbs with 2 flying give 3. The min keeps
  // the unsigned subtraction from wrapping.
  int n = snprintf(out, size,
                   "effects and orbiters: world entity %s, %u orbs flown to the hero (at most %u in flight), %u "
                   "arrived, hero experience %.0f, %u reward sound%s (%s %.0f)",
                   !t.world_entity ? "missing" : t.world_container ? "with its effect container" : "without a container",
                   t.orbs, t.most_in_flight, t.orbs - std::min(t.orbs, t.in_flight), t.hero_experience, events,
                   events == 1 ? "" : "s", orbiter_reward_event_name(3), amount);
  return n < 0 ? 0 : n;
}

// The figures come from master_script_tally_get and not from the totals here, so
// interface_report_reset leaves them as they are.
int interface_report_hero_script_line(char* out, size_t size) {
  const master_script_tally& t = master_script_tally_get();
  int n = snprintf(out, size, "hero's master script: %u object%s made, its frame run in %u frames", t.made,
                   t.made == 1 ? "" : "s", t.frames_run);
  return n < 0 ? 0 : n;
}
