// The mission log's Select over 200 listed quests (the display order, the
// scroll and the four lines filled with their progress and XP texts)
// against one plain pass over the same quests that collects the listed
// ones, the series last, and formats the four visible lines' texts.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/missions/quest_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "ui/pause/pages/mission_log_page.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"

namespace {

constexpr int quest_count = 200;

// 200 quests in the log's states and kinds: a third active, a third
// awaiting their turn-in, a sixth failed, the rest completed (not listed),
// every seventh a series quest; objectives of kinds 3 and 6.
struct bench_quests {
  bench_quests() {
    bind_quest_mash_classes();
    register_mash_classes();
    std::vector<quest_desc> quests;
    for (int i = 0; i < quest_count; ++i) {
      quest_desc q;
      q.name = q.title = "quest " + std::to_string(i);
      q.kind = i % 7 == 0 ? 8 : 0;
      q.rpg_reward = static_cast<float>(10 * i);
      quest_objective_desc o;
      o.kind = i % 5 == 0 ? 6 : 3;
      o.target = 4;
      o.text = o.name = "objective " + std::to_string(i);
      q.objectives[0] = o;
      quests.push_back(q);
    }
    image = quest_descriptions_image(0, quests);
    group = mash_fixup_resource<quest_descriptions>(image.data(), static_cast<uint32_t>(image.size()));
    static constexpr uint32_t states[6] = {0x4, 0x8, 0x4, 0x8, 0x20, 0x10};
    for (int i = 0; i < quest_count; ++i) {
      quest_manager::quest_record r;
      r.name = quests[static_cast<size_t>(i)].name;
      r.desc = group->quests.data[i];
      r.progress = states[i % 6];
      r.counter[0] = i % 5;
      manager.quests.push_back(r);
    }
    g_quest_manager = &manager;
  }
  ~bench_quests() {
    g_quest_manager = nullptr;
    manager.quests.clear();
    if (group != nullptr) group->release_members();
  }
  std::vector<uint8_t> image;
  quest_descriptions* group = nullptr;
  quest_manager manager;
};

bench_quests& quests() {
  static bench_quests q;
  return q;
}

void BM_ours(benchmark::State& state) {
  quests();
  IGO3DScrapbook_MissionLog log;
  log.Activate();
  int32_t index = 0;
  for (auto _ : state) {
    log.Select(index);
    index = (index + 37) % quest_count;
    benchmark::DoNotOptimize(log.selected);
  }
}

// The floor: the same work in one plain pass and four lines of snprintf.
void BM_floor(benchmark::State& state) {
  const quest_manager& qm = quests().manager;
  std::vector<const quest_manager::quest_record*> order, series;
  order.reserve(quest_count);
  series.reserve(quest_count);
  char text[4][3][96];
  int32_t index = 0;
  int32_t first = 0;
  for (auto _ : state) {
    order.clear();
    series.clear();
    for (size_t i = qm.quests.size(); i-- > 0;) {
      const quest_manager::quest_record& q = qm.quests[i];
      if ((q.progress & 0x2Cu) == 0 || quest_kind_is_silent(q.desc->kind)) continue;
      (quest_kind_is_series(q.desc->kind) ? series : order).push_back(&q);
    }
    order.insert(order.end(), series.begin(), series.end());
    const int32_t n = static_cast<int32_t>(order.size());
    const int32_t selected = index < n ? index : n - 1;
    if (selected < first) first = selected;
    if (selected >= first + 3) first = selected - 3;
    for (int32_t l = 0; l < 4 && first + l < n; ++l) {
      const quest_manager::quest_record& q = *order[static_cast<size_t>(first + l)];
      const quest_objective& o = *q.desc->objectives[0];
      std::snprintf(text[l][0], sizeof text[l][0], "%s", q.desc->title.c_str());
      std::snprintf(text[l][1], sizeof text[l][1], "%s %d/%d\n", o.text.c_str(), q.counter[0], o.target);
      std::snprintf(text[l][2], sizeof text[l][2], "%d XP", static_cast<int32_t>(q.desc->rpg_reward));
    }
    index = (index + 37) % quest_count;
    benchmark::DoNotOptimize(text);
  }
}

}  // namespace

BENCHMARK(BM_ours)->Name("mission_log_select/ruvade/200_quests")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_floor)->Name("mission_log_select/floor/200_quests")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
