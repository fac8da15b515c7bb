#include "app/demo/reports/engine/pool_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/civilian/wander/wander_module.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/states/generic_sync_states.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/params/param_values.h"

namespace {

std::string line_of(uint32_t pool) {
  char line[256];
  pool_report_line(pool, line, sizeof line);
  return line;
}

struct sample {
  uint32_t in_use, limit;
};

// The line keeps the most one sample held, with that sample's limit, and
// tells apart a pool that filled, one that never did and one never made.
TEST(PoolReport, EachLineGivesTheHighWaterMarkItsLimitAndWhetherItFilled) {
  struct row {
    std::vector<sample> samples;
    const char* line;
  };
  const row rows[] = {
      {{}, "pool effect instances: not in play"},
      {{{3, 512}, {40, 512}, {7, 512}}, "pool effect instances: at most 40 of 512 (never full)"},
      {{{512, 512}, {100, 512}, {512, 512}}, "pool effect instances: at most 512 of 512 (full in 2 frames)"},
      // A pool whose limit grows (the impostors' settings): full at the
      // small limit counts, and the mark keeps the limit it was taken at.
      {{{20, 20}, {30, 128}, {25, 128}}, "pool effect instances: at most 30 of 128 (full in 1 frames)"},
      {{{0, 0}}, "pool effect instances: at most 0 of 0 (never full)"},
  };
  for (const row& r : rows) {
    pool_report_reset();
    for (const sample& s : r.samples) pool_report_observe(3, s.in_use, s.limit);
    EXPECT_EQ(line_of(3), r.line);
  }
  pool_report_reset();
}

TEST(PoolReport, PoolsKeepTheirOwnTalliesAndABadIndexIsNamed) {
  pool_report_reset();
  pool_report_observe(1, 128, 128);
  pool_report_observe(2, 50, 2048);
  pool_report_observe(99, 1, 1);
  EXPECT_EQ(line_of(1), "pool impostors: at most 128 of 128 (full in 1 frames)");
  EXPECT_EQ(line_of(2), "pool traffic records: at most 50 of 2048 (never full)");
  EXPECT_EQ(line_of(0), "pool peds in play: not in play");
  EXPECT_EQ(line_of(99), "pool 99: no such pool");
  char tiny[8];
  EXPECT_EQ(pool_report_line(1, tiny, sizeof tiny), 7);
  EXPECT_EQ(std::string(tiny), "pool im");
  pool_report_reset();
}

std::string traffic_line() {
  char line[256];
  pool_report_traffic_line(line, sizeof line);
  return line;
}

// The traffic line counts the samples at the trim limit (the pool's own
// size is out of the records' reach) and gives the latest tallies.
TEST(PoolReport, TheTrafficLineCountsFramesAtTheTrimLimit) {
  struct row {
    std::vector<sample> samples;  // records, trim limit
    const char* line;
  };
  const row rows[] = {
      {{}, "traffic records: not in play"},
      {{{12, 180}, {147, 180}, {90, 180}},
       "traffic records: at most 147, under the trim limit of 180 (never at it), 3 lane changes, 2 signal stops"},
      {{{180, 180}, {179, 180}, {180, 180}},
       "traffic records: at the trim limit of 180 in 2 frames (the spawner keeps at most 180 of the pool's 2048, "
       "trimming the farthest), 3 lane changes, 2 signal stops"},
  };
  for (const row& r : rows) {
    pool_report_reset();
    uint32_t k = 0;
    for (const sample& s : r.samples) {
      ++k;
      pool_report_observe_traffic(s.in_use, s.limit, k, k - 1);
    }
    EXPECT_EQ(traffic_line(), r.line);
  }
  pool_report_reset();
  EXPECT_EQ(traffic_line(), "traffic records: not in play");
  char tiny[9];
  EXPECT_EQ(pool_report_traffic_line(tiny, sizeof tiny), 8);
  EXPECT_EQ(std::string(tiny), "traffic ");
}

// The voices keep the most one sampled sound frame started; before any
// sample the line says so rather than claim none played.
TEST(PoolReport, TheVoicesLineKeepsTheMostOneSoundFrameStarted) {
  pool_report_reset();
  char line[160];
  pool_report_voices_line(line, sizeof line);
  EXPECT_EQ(std::string(line), "sound voices: never sampled");
  for (uint32_t v : {3u, 0u, 17u, 9u}) pool_report_observe_voices(v);
  pool_report_voices_line(line, sizeof line);
  EXPECT_EQ(std::string(line).rfind("sound voices: at most 17 in one sound frame, ", 0), 0u) << line;
  EXPECT_NE(std::string(line).find(" in all (no limit)"), std::string::npos) << line;
  pool_report_reset();
  pool_report_observe_voices(0);
  pool_report_voices_line(line, sizeof line);
  EXPECT_EQ(std::string(line).rfind("sound voices: at most 0 in one", 0), 0u) << line;
  pool_report_reset();
}

// The line of the pool of that name, sampled over every pool's slot (the
// slots are the report's own order).
std::string line_named(const std::string& name) {
  for (uint32_t i = 0; i < pool_report_pool_count; ++i) {
    const std::string line = line_of(i);
    if (line.rfind("pool " + name + ":", 0) == 0) return line;
  }
  return "no pool " + name;
}

class PoolReportAi : public entity_test::world_fixture {};

// An AI actor is in combat while its base machine runs a combat state and
// on a path while its wander module wanders, on either core list; the
// hero's core and a suspended one count for neither.
TEST_F(PoolReportAi, CountsFightersByTheirBaseStateAndWalkersByTheirWanderNotTheHeroNorTheSuspended) {
  debug_capture capture;  // the attack state misses the modules these actors lack
  // The state graphs' handlers and the states' classes.
  bind_param_mash_classes();
  register_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
  bind_combat_brain_state_classes();
  hero_ground_test::graph_pack pack(">fight: class=cpu_combat_state always=fight\n");
  ASSERT_TRUE(pack.loaded);
  struct fighter {
    std::unique_ptr<ai_test::ai_actor> body;
    std::unique_ptr<state_machine> machine;
  };
  std::vector<fighter> fighters;
  for (const char* name : {"fighter_a", "fighter_b", "the_hero", "resting"}) {
    fighter f;
    f.body = std::make_unique<ai_test::ai_actor>(name);
    ai_core* core = f.body->core;
    core->owner = f.body.get();
    core->link_into_active_list();
    f.machine = std::make_unique<state_machine>(core, pack.graph(), pack.key());
    core->base_machine = f.machine.get();
    f.machine->tick(1.0f / 60.0f);
    ASSERT_NE(f.machine->get_current_state(), nullptr) << name << capture.text();
    fighters.push_back(std::move(f));
  }
  fighters[2].body->flags2 |= entity_base::flags2_hero;
  fighters[3].body->core->flags |= ai_core_flags::suspended;
  ai_test::ai_actor walker("walker"), standing("standing");
  ai_wander_inode* wander = nullptr;
  for (ai_test::ai_actor* a : {&walker, &standing}) {
    a->core->owner = a;
    wander = static_cast<ai_wander_inode*>(a->core->add_inode(new ai_wander_inode()));
    if (a == &walker) wander->set_bits(wander_flag::IN_WANDER_STATE);
    // The pooled peds think on the light list.
    if (a->core->link->list != nullptr) a->core->link->list->remove(a->core->link);
    ai_light_list.push_back(a->core->link);
  }

  pool_report_reset();
  pool_report_sample();
  EXPECT_EQ(line_named("AI actors in combat"), "pool AI actors in combat: at most 2 of 32 (never full)");
  EXPECT_EQ(line_named("AI actors on paths").substr(0, 36), "pool AI actors on paths: at most 1 o");
  pool_report_reset();

  for (fighter& f : fighters) {
    f.body->core->base_machine = nullptr;
    if (enhanced_state* s = f.machine->get_current_state()) s->deactivate(nullptr);
    f.machine.reset();
  }
}

}  // namespace
