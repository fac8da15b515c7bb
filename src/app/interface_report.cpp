/*
 * Keeps one file-wide record of which interfaces a fixed set of actors hold. Each sample finds the
 * actors by id, counts the holders of four interface kinds, reads a few values through them and
 * folds the results into the record. The getter and the line formatter only read it, and it grows
 * from sample to sample until a reset.
 */
#include "app/interface_report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/demo_crate_drop.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/time/time_interface.h"

namespace {

interface_report_totals totals;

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

}  // namespace

void interface_report_sample_actors(entity_base* const* actors, size_t count) {
  uint32_t damage = 0, time = 0, script_data = 0, physical = 0;
  // These flags are local, so every sample takes fresh values from the first actor that gives
  // them; when none does, totals keeps the earlier ones.
  bool hit_points_read = false, time_read = false, script_read = false;
  for (size_t i = 0; i < count; ++i) {
    entity_base* e = actors[i];
    if (e == nullptr) continue;
    if (has(e, interface_type_damage)) {
      ++damage;
      float hp = 0.0f, max_hp = 0.0f;
      // Both reads must succeed before either is stored, so the pair comes from one actor.
      if (!hit_points_read && e->get_num(hit_points_name(), hp, 0) &&
          e->get_num(max_hit_points_name(), max_hp, 0)) {
        totals.hit_points = hp;
        totals.max_hit_points = max_hp;
        hit_points_read = true;
      }
    }
    if (has(e, interface_type_time)) {
      ++time;
      if (!time_read) {
        totals.time_factor = entity_time_frame_delta(e);
        time_read = true;
      }
    }
    if (has(e, interface_type_script_data)) {
      ++script_data;
      float value = 0.0f;
      if (!script_read && e->get_num(script_value_name(), value, 0)) {
        totals.script_value = value;
        // The flag in totals stays set until a reset, so the line still gives the last value once
        // the actor is gone.
        totals.script_value_read = script_read = true;
      }
    }
    if (has(e, interface_type_physical)) ++physical;
  }
  // Each peak stands alone and may come from a different frame: 2 physical, then 1, leaves 2.
  totals.damage = std::max(totals.damage, damage);
  totals.time = std::max(totals.time, time);
  totals.script_data = std::max(totals.script_data, script_data);
  totals.physical = std::max(totals.physical, physical);
  if (damage + time + script_data + physical != 0) ++totals.frames;
}

void interface_report_sample() {
  // Built on the first call. The order decides whose values are read: guard, then walker, then
  // crates.
  static const std::array<uint32_t, 2 + demo_crate_count> ids = [] {
    std::array<uint32_t, 2 + demo_crate_count> out{};
    out[0] = compute_string_hash("demo_guard");
    out[1] = compute_string_hash("demo_walker");
    for (uint32_t i = 0; i < demo_crate_count; ++i) out[2 + i] = demo_crate_id(i);
    return out;
  }();
  entity_base* actors[2 + demo_crate_count];
  // Looked up anew each sample, so no entity pointer is held between frames.
  for (size_t i = 0; i < ids.size(); ++i) actors[i] = find_entity_any_flavor(&ids[i]);
  interface_report_sample_actors(actors, ids.size());
}

interface_report_totals interface_report_totals_get() { return totals; }

void interface_report_reset() { totals = {}; }

int interface_report_line(char* out, size_t size) {
  char script[96];
  if (totals.script_value_read)
    snprintf(script, sizeof script, " (%s %g through the entity)", interface_report_script_name, totals.script_value);
  else
    script[0] = '\0';
  // snprintf returns the whole line's length even when size cuts it short; a negative result
  // becomes 0.
  int n = snprintf(out, size,
                   "entity interfaces: %u actors with damage (hit points %.0f/%.0f), %u with time (frame factor "
                   "%.2f), %u with script data%s, %u physical, over %u world frames",
                   totals.damage, totals.hit_points, totals.max_hit_points, totals.time, totals.time_factor,
                   totals.script_data, script, totals.physical, totals.frames);
  return n < 0 ? 0 : n;
}
