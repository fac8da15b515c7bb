/*
 * Keeps one running tally that each sample updates from the spawn managers and that the summary
 * line is printed from. The serial set and the peak build up over the samples, while the live and
 * wanted figures are overwritten. Printing reads the tally alone, so it needs neither manager.
 */
#include "app/demo/reports/city/city_life_report.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

struct city_life_tally {
  std::set<uint32_t> started;
  uint32_t most_live = 0;
  uint32_t wanted = 0;
  uint32_t live = 0;
  std::string neighborhood = "none";
};

city_life_tally g_tally;

}  // namespace

void city_life_report_sample() {
  if (g_region_spawn_manager != nullptr) {
    const mString name = g_region_spawn_manager->get_neighborhood_name();
    // An empty name leaves the last neighbourhood in place.
    if (!name.empty()) g_tally.neighborhood = name.c_str();
  }
  // Without the manager the counts keep the previous sample's values.
  if (g_spawn_table_manager == nullptr) return;
  const spawn_table_selection& s = g_spawn_table_manager->selection;
  // The set ignores a serial it already holds, so an item sampled over many frames still counts
  // once.
  for (const auto* list : {&s.live_items, &s.new_items})
    for (const active_spawn_item* item : *list)
      if (item != nullptr) g_tally.started.insert(item->serial);
  g_tally.live = static_cast<uint32_t>(s.live_items.size() + s.new_items.size());
  if (g_tally.live > g_tally.most_live) g_tally.most_live = g_tally.live;
  g_tally.wanted = s.total_wanted;
}

void city_life_report_reset() { g_tally = city_life_tally{}; }

int city_life_report_line(char* out, size_t size) {
  const unsigned started = static_cast<unsigned>(g_tally.started.size());
  return std::snprintf(out, size,
                       "city life: neighbourhood %s, %u item%s started, at most %u live at once, %u wanted and %u live "
                       "at the end",
                       g_tally.neighborhood.c_str(), started, started == 1 ? "" : "s", g_tally.most_live,
                       g_tally.wanted, g_tally.live);
}
