/*
 * Compares each sample's occupied triggers and door state with those of the sample before, and
 * counts only the changes. The totals, the two handle lists and the door flag last from one sample
 * to the next until the reset clears them together. A second line reports engine counters that are
 * kept elsewhere.
 */
#include "app/demo/reports/city/world_objects_report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/kinds/door.h"
#include "entity/model/entity_base.h"
#include "interfaces/water_events.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "render/entity_draw/actors/clone_draw.h"
#include "render/materials/flicker.h"
#include "world/objects/triggers/trigger.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/weapons/frame/door_play.h"

namespace {

constexpr const char* demo_door_name = "demo_gate";

world_objects_totals totals;
std::vector<uint32_t> occupied_before;  // sorted trigger handles
std::vector<uint32_t> ever_entered;     // sorted
bool door_was_open = false;

bool contains(const std::vector<uint32_t>& sorted, uint32_t h) {
  return std::binary_search(sorted.begin(), sorted.end(), h);
}

// With 5 occupied before and 5 and 9 now, only 9 is a new entry. If 9 is left and entered again,
// the entries rise to 2 while the distinct triggers stay at 1.
void sample_triggers() {
  std::vector<uint32_t> now;
  if (g_trigger_manager != nullptr) {
    // The lock covers only the walk of the linked list; handles are copied out, so the counting
    // runs without it.
    recursive_lock_guard guard(&trigger_lock());
    for (const trigger* t = g_trigger_manager->occupied.head; t != nullptr; t = t->occupied_next)
      if ((t->flags & trigger::flag_occupied) != 0) now.push_back(t->handle);
  }
  // Sorting serves both unique, which drops only neighbouring duplicates, and the binary search of
  // this list at the next sample.
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());
  for (uint32_t h : now) {
    if (contains(occupied_before, h)) continue;
    ++totals.trigger_entries;
    // Inserting at the upper bound keeps the list sorted for contains.
    if (!contains(ever_entered, h)) ever_entered.insert(std::upper_bound(ever_entered.begin(), ever_entered.end(), h), h);
  }
  totals.triggers_entered = static_cast<uint32_t>(ever_entered.size());
  // Replaced last, since the loop above still compares against the old list.
  occupied_before = std::move(now);
}

void sample_door() {
  static const uint32_t door_id = compute_string_hash(demo_door_name);
  entity_base* e = find_entity_any_flavor(&door_id);
  if (e == nullptr || !e->is_door()) {
    // A missing gate counts as not open, so one that comes back already open adds an opening.
    door_was_open = false;
    return;
  }
  totals.door_seen = true;
  // Both bits count as open, so going from opening to open adds nothing.
  const bool open = (static_cast<const door*>(e)->door_flags & (door_bits::opening | door_bits::open)) != 0;
  if (open && !door_was_open) ++totals.door_openings;
  door_was_open = open;
}

}  // namespace

void world_objects_report_sample() {
  sample_triggers();
  sample_door();
}

world_objects_totals world_objects_report_get() { return totals; }

// With the previous state gone too, a trigger still occupied at the next sample counts as a new
// entry.
void world_objects_report_reset() {
  totals = {};
  occupied_before.clear();
  ever_entered.clear();
  door_was_open = false;
}

int world_objects_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  char door_part[96];
  if (totals.door_seen)
    std::snprintf(door_part, sizeof door_part, "door %s opened %u time%s", demo_door_name, totals.door_openings,
                  totals.door_openings == 1 ? "" : "s");
  else
    std::snprintf(door_part, sizeof door_part, "door %s never loaded", demo_door_name);
  const int n = std::snprintf(out, size, "world objects: %u trigger%s entered (%u of them), %s", totals.trigger_entries,
                              totals.trigger_entries == 1 ? "" : "s", totals.triggers_entered, door_part);
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}

// These figures do not come from totals, so world_objects_report_reset leaves them as they are.
int world_objects_engine_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const water_event_counts water = water_event_counts_get();
  const mesh_flicker_counts flicker = mesh_flicker_counts_get();
  const int n = std::snprintf(out, size,
                              "engine objects: clone members drawn %u (%u member mesh%s readied), water entered %u time%s (%u drowned), flicker "
                              "meshes drawn %u (%u in a region)",
                              conglomerate_clone_members_drawn(), conglomerate_clone_meshes_readied(),
                              conglomerate_clone_meshes_readied() == 1 ? "" : "es", water.volume_entries,
                              water.volume_entries == 1 ? "" : "s", water.drowned, flicker.drawn, flicker.in_region);
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}
