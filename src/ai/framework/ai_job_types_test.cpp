#include "ai/framework/ai_job_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/framework/actor_core/module_kinds.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_frame.h"
#include "ai/framework/ai_frame_test_support.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_section.h"
#include "core/math/scalar/random.h"
#include "crt/crt.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/game_state.h"
#include "fixtures/crowd_kit/ai_trace_runner.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/time_interface.h"
#include "render/city/world_clock.h"

namespace {

using ai_frame_test::give_basic;
using ai_frame_test::recording_module;
using ai_frame_test::set_flag;

// The crowds here are far below the counts at which the AI's batches go to
// the workers in a game: with jobs on they go there all the same, so the
// threaded batches are what these tests compare with the inline ones.
class AiJobs : public ai_frame_test::frame_fixture {
 protected:
  void SetUp() override {
    ai_frame_test::frame_fixture::SetUp();
    jq_spread_rules_waived = true;
  }
  void TearDown() override {
    jq_spread_rules_waived = false;
    ai_frame_test::frame_fixture::TearDown();
  }
};

world_clock& slow_clock() {
  static world_clock clock;
  return clock;
}

TEST_F(AiJobs, EachJobsTimeStepIsItsActorsFactorTimesTheBatchScale) {
  crowd_kit_options o;
  o.count = 1;
  crowd_kit& c = make(o);
  ai_core* core = c.cores[0];
  // The frame pass's module and the core's own job (through its
  // path-location driver) record the steps they are given.
  auto* module = new recording_module("search_inode");
  core->add_inode(module);
  recording_module driver("path_location_inode");
  core->path_location = &driver;

  struct step_case {
    const char* what;
    float clock_factor;      // each of three world factors; 0 for no clock
    float interface_factor;  // the actor's own time interface; 0 for none
    float factor;
  };
  const step_case cases[] = {
      {"no clock, no interface", 0.0f, 0.0f, 1.0f},
      {"world at 0.5^3", 0.5f, 0.0f, 0.125f},
      // 0.1^3 = 0.001 is floored for the world's product only.
      {"world at 0.001", 0.1f, 0.0f, 0.01f},
      {"own interface below the floor", 0.1f, 0.005f, 0.005f},
  };
  time_interface* own = nullptr;
  scoped_game_state world(g_game_state);  // the world's clock of the cases goes with the test
  for (const step_case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.clock_factor > 0.0f) {
      slow_clock().factor_a = slow_clock().factor_c = slow_clock().factor_d = k.clock_factor;
      g_game_state.clock = &slow_clock();
    }
    if (k.interface_factor > 0.0f) {
      own = static_cast<time_interface*>(interface_table_get_or_create(
          c.actors[0], interface_type_time, []() -> generic_interface* { return new time_interface(); }));
      ASSERT_NE(own, nullptr);
      own->set_num(string_hash("TIME_MODE"), 1.0f, 0);
      own->dilation = k.interface_factor;
    }
    EXPECT_FLOAT_EQ(ai_job_time_factor(core), k.factor);
    ai_frame_advance(0.2f);
    EXPECT_FLOAT_EQ(module->last_dt, k.factor * 0.2f);
    EXPECT_FLOAT_EQ(module->last_post_dt, k.factor * 0.2f);
    EXPECT_FLOAT_EQ(driver.last_dt, k.factor * 0.2f);
  }
  core->path_location = nullptr;
}

// A module whose frame step adds a module to another core: the new one is
// registered at the close of the pass, never inside it.
TEST_F(AiJobs, AModuleAddedFromAPassCallbackJoinsAtThePassEnd) {
  for (bool with_jobs : {false, true}) {
    SCOPED_TRACE(with_jobs ? "jobs" : "inline");
    std::unique_ptr<ai_jobs_scope> jobs;
    if (with_jobs) jobs = std::make_unique<ai_jobs_scope>(3);
    crowd_kit_options o;
    o.count = 8;
    crowd_kit& c = make(o);
    std::vector<recording_module*> added(c.cores.size(), nullptr);
    for (size_t i = 0; i < c.cores.size(); ++i) {
      auto* adder = new recording_module("search_inode");
      adder->on_frame = [&, i](recording_module* self) {
        if (self->frames != 1) return;
        // Each adds to its own core a module of a kind no list holds yet,
        // which would grow the pass set under the walk.
        added[i] = new recording_module("voice_box_inode");
        c.cores[i]->add_inode(added[i]);
      };
      c.cores[i]->add_inode(adder);
    }
    {
      // A pass that waited on its own registrations would never return: end
      // the run with a message rather than hang.
      std::mutex m;
      std::condition_variable done;
      bool finished = false;
      std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
          std::fprintf(stderr, "the module pass did not finish within 20 s\n");
          std::_Exit(2);
        }
      });
      ai_module_pass(0.1f, module_frame_pass);
      {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
        done.notify_one();
      }
      watchdog.join();
    }
    EXPECT_EQ(module_pass_queued_count(), 0u);
    for (size_t i = 0; i < added.size(); ++i) {
      ASSERT_NE(added[i], nullptr);
      EXPECT_EQ(added[i]->frames, 0u) << i;  // not run in the pass it joined
      EXPECT_TRUE(module_pass_set_contains(module_frame_pass, added[i]));
    }
    ai_module_pass(0.1f, module_frame_pass);
    for (recording_module* m : added) EXPECT_EQ(m->frames, 1u);
    crowd.reset();
  }
}

// A pass of more kind lists, and longer lists, than one spread has room
// for: every module its determiner chooses steps once a pass with its own
// time step, on workers as in line, and no other does. Every core has
// modules of two kinds (lists of 60, some 40 of them chosen); two cores
// have one of every kind.
TEST_F(AiJobs, ModulePassesOfManyKindsStepEachChosenModuleOnceAsInline) {
  struct module_record {
    uint32_t frames, post_frames;
    float last_dt, last_post_dt;
    bool operator==(const module_record&) const = default;
  };
  std::vector<module_record> seen[2];
  uint32_t kinds_used = 0;
  long first_chosen = 0;
  for (bool with_jobs : {false, true}) {
    SCOPED_TRACE(with_jobs ? "jobs" : "inline");
    std::unique_ptr<ai_jobs_scope> jobs;
    if (with_jobs) jobs = std::make_unique<ai_jobs_scope>(3);
    crowd_kit_options o;
    o.count = 60;
    crowd_kit& c = make(o);
    std::vector<recording_module*> modules;
    std::vector<bool> expected;
    kinds_used = 0;
    for (uint32_t k = 0; k < module_kind_count; ++k) {
      const char* name = module_kind_class_name(k);
      // The basic module is the frame's own; 36 kinds are past the room.
      if (name == nullptr || std::string(name) == "ai_basic_inode" || kinds_used == 36) continue;
      const size_t owners = kinds_used < 2 ? c.cores.size() : 2;
      ++kinds_used;
      for (size_t i = 0; i < owners; ++i) {
        const bool wants = (i + k) % 5 != 0;
        auto* m = new recording_module(name, k % 9 != 4, wants);
        ASSERT_EQ(c.cores[i]->add_inode(m), m) << name;
        modules.push_back(m);
        expected.push_back(wants && i % 7 != 3);
      }
    }
    first_chosen = std::count(expected.begin(), expected.begin() + static_cast<long>(c.cores.size()), true);
    for (size_t i = 3; i < c.cores.size(); i += 7) c.cores[i]->suspend();
    ai_frame_test::callbacks_in_parallel = 0;
    for (int frame = 0; frame < 3; ++frame) {
      ai_module_pass(0.1f, module_frame_pass);
      ai_module_pass(0.2f, module_post_frame_pass);
    }
    if (with_jobs) {
      EXPECT_GT(ai_frame_test::callbacks_in_parallel.load(), 0u);
    }
    for (size_t j = 0; j < modules.size(); ++j) {
      const recording_module* m = modules[j];
      EXPECT_EQ(m->frames, expected[j] ? 3u : 0u) << j;
      EXPECT_EQ(m->post_frames, expected[j] ? 3u : 0u) << j;
      seen[with_jobs].push_back({m->frames, m->post_frames, m->last_dt, m->last_post_dt});
    }
    crowd.reset();
  }
  EXPECT_EQ(kinds_used, 36u);
  // The first list's chosen modules go as runs of more than one.
  EXPECT_GT(first_chosen, static_cast<long>(job_batch::spread_capacity));
  EXPECT_TRUE(seen[0] == seen[1]);
}

// The trace of a crowd whose regions, hidden bits, teams, hit points and
// tactics needs change by a seeded schedule, with modules that run as jobs
// and in line.
std::vector<std::string> crowd_trace(crowd_kit& c, bool with_jobs, region* home) {
  std::vector<recording_module*> modules;
  for (size_t i = 0; i < c.cores.size(); ++i) {
    give_basic(c.cores[i]);
    auto* as_job = new recording_module("search_inode", true, i % 3 != 0);
    auto* inline_module = new recording_module("voice_box_inode", false);
    c.cores[i]->add_inode(as_job);
    c.cores[i]->add_inode(inline_module);
    modules.push_back(as_job);
    modules.push_back(inline_module);
  }
  const uint32_t team = compute_string_hash("team");
  ai_trace_hooks hooks;
  hooks.before_frame = [&](uint32_t, seeded_word_noise& noise) {
    const uint32_t i = noise.below(static_cast<uint32_t>(c.actors.size()));
    actor* a = c.actors[i];
    switch (noise.below(6)) {
      case 0:
        if (a->get_primary_region() != nullptr)
          a->remove_region(home);
        else
          a->add_region(home);
        break;
      case 1: a->flags2 ^= entity_base::flags2_suspended; break;
      case 2: c.cores[i]->params.set_int(team, static_cast<int32_t>(noise.below(21))); break;
      case 3: {
        auto* d = static_cast<damage_interface*>(entity_get_interface(a, interface_type_damage));
        d->hit_points.set(d->hit_points.current > 0 ? 0 : 100);
        break;
      }
      case 4: set_flag(c.cores[i], "needs_tactics", noise.chance(2)); break;
      default: a->set_abs_position(vector3d(static_cast<float>(noise.below(200)), 0.0f, 5.0f)); break;
    }
  };
  hooks.describe = [&](std::string& line) {
    char buffer[48];
    for (size_t i = 0; i < c.cores.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, " %u/%u/%.6f/%d", modules[2 * i]->frames, modules[2 * i + 1]->post_frames,
                    modules[2 * i]->dt_sum, ai_frame_test::get_flag(c.cores[i], "allowed_to_tactics") ? 1 : 0);
      line += buffer;
    }
    for (uint32_t t = 0; t < ai_team_count; ++t) line += std::to_string(ai_team_lists().members(t).size());
  };
  ai_trace_options options;
  options.frames = 300;
  options.seed = 7;
  options.jobs = with_jobs;
  return ai_trace_run(c, options, hooks);
}

TEST_F(AiJobs, SerialAndParallelFramesLeaveTheSameTrace) {
  auto run = [&](bool with_jobs, bool section_open) {
    // Each run starts from nothing the last one left.
    ai_frame_test::flag_sets().clear();
    ai_frame_test::with_basic().clear();
    ai_tactics_queue().entries.clear();
    crowd_kit_options o;
    o.count = 24;
    o.teams = {1, 3, 6, 19};
    o.home = &home;
    o.spacing = 4.0f;
    crowd_kit& c = make(o);
    for (ai_core* core : c.cores)
      if (core->team == 3) core->flags |= ai_core_flags::civilian;
    if (section_open) jq_open_section();
    ai_frame_test::callbacks_in_parallel = 0;
    std::vector<std::string> trace = crowd_trace(c, with_jobs, &home);
    if (section_open) jq_close_section();
    crowd.reset();
    return trace;
  };
  const std::vector<std::string> serial = run(false, false);
  EXPECT_EQ(ai_frame_test::callbacks_in_parallel.load(), 0u);
  const std::vector<std::string> parallel = run(true, false);
  // The module jobs did run as parallel batches.
  EXPECT_GT(ai_frame_test::callbacks_in_parallel.load(), 0u);
  ASSERT_EQ(serial.size(), 300u);
  ASSERT_EQ(parallel.size(), serial.size());
  auto first_difference = [&](const std::vector<std::string>& other) {
    for (size_t f = 0; f < serial.size(); ++f)
      if (other[f] != serial[f]) return static_cast<int>(f);
    return -1;
  };
  EXPECT_EQ(first_difference(parallel), -1);
  // The schedule did change things: suspensions and light members showed.
  EXPECT_NE(serial.back(), serial.front());
  // With another parallel batch open every AI batch runs in line: the same
  // trace again.
  EXPECT_EQ(first_difference(run(true, true)), -1);
}

// Writes the cores' jobs leave for after their batch land in the batch's
// order of cores, each core's own in the order it made them, on any number
// of workers; made outside a core's job a write is applied at once.
TEST_F(AiJobs, WritesLeftInCoreOrderLandInTheBatchsOrderOfCores) {
  crowd_kit_options o;
  o.count = 12;
  crowd_kit& c = make(o);
  std::vector<std::unique_ptr<recording_module>> drivers;
  std::vector<int> log;
  std::vector<int> expected;
  std::atomic<int> on_workers{0};
  for (const ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next)
    for (size_t i = 0; i < c.cores.size(); ++i)
      if (c.cores[i] == l->core) {
        expected.push_back(static_cast<int>(2 * i));
        expected.push_back(static_cast<int>(2 * i + 1));
      }
  ASSERT_EQ(expected.size(), 2 * c.cores.size());
  for (size_t i = 0; i < c.cores.size(); ++i) {
    drivers.push_back(std::make_unique<recording_module>("path_location_inode"));
    const int first = static_cast<int>(2 * i);
    // The earlier a core, the longer its job: on workers the later ones
    // would write first.
    const auto busy = std::chrono::microseconds(50 * (c.cores.size() - i));
    drivers.back()->on_frame = [&log, &on_workers, first, busy](recording_module*) {
      if (jq_on_worker_thread()) ++on_workers;
      const auto until = std::chrono::steady_clock::now() + busy;
      while (std::chrono::steady_clock::now() < until) {
      }
      ai_write_in_core_order([&log, first] { log.push_back(first); });
      ai_write_in_core_order([&log, first] { log.push_back(first + 1); });
    };
    c.cores[i]->path_location = drivers.back().get();
  }
  for (int32_t workers : {0, 1, 4}) {
    SCOPED_TRACE(workers);
    std::unique_ptr<ai_jobs_scope> jobs;
    if (workers > 0) jobs = std::make_unique<ai_jobs_scope>(workers);
    // On a starved machine (or under the thread checker) the frame's thread
    // can take every run of a frame itself before a worker starts: the last
    // configuration goes on until workers have run some, so the order is
    // checked with jobs finishing on other threads.
    const int frames = workers == 4 ? 500 : 20;
    for (int frame = 0; frame < frames && (frame < 20 || on_workers.load() == 0); ++frame) {
      log.clear();
      ai_frame_advance(0.1f);
      ASSERT_EQ(log, expected) << "frame " << frame;
    }
  }
  EXPECT_GT(on_workers.load(), 0) << "the jobs did run on workers";
  log.clear();
  ai_write_in_core_order([&log] { log.push_back(-1); });
  EXPECT_EQ(log, std::vector<int>{-1});
  for (ai_core* core : c.cores) core->path_location = nullptr;
}

// The upkeep reads every core's actor and parameters before it changes any
// core; with workers those readings are made on several threads at once. A
// crowd whose actors leave and regain their regions, hide, change teams
// (moving between the lists both ways) and die must come out of each frame
// with the same lists, in the same order, as with jobs off.
TEST_F(AiJobs, UpkeepOnWorkersKeepsTheListsAsInline) {
  const uint32_t team = compute_string_hash("team");
  std::vector<std::vector<int>> seen[2];
  for (bool with_jobs : {false, true}) {
    SCOPED_TRACE(with_jobs ? "jobs" : "inline");
    std::unique_ptr<ai_jobs_scope> jobs;
    if (with_jobs) jobs = std::make_unique<ai_jobs_scope>(3);
    // 48 cores are far below the readings' rule: waived, so that they are
    // read on the workers.
    std::optional<jq_spread_rules_waiver> on_workers;
    if (with_jobs) on_workers.emplace();
    crowd_kit_options o;
    o.count = 48;
    o.teams = {1, 3, 6};
    o.home = &home;
    crowd_kit& c = make(o);
    std::map<const ai_core*, int> place;
    for (size_t i = 0; i < c.cores.size(); ++i) {
      place[c.cores[i]] = static_cast<int>(i);
      if (i % 4 == 0) c.cores[i]->flags |= ai_core_flags::civilian;
    }
    for (int frame = 0; frame < 6; ++frame) {
      for (size_t i = 0; i < c.cores.size(); ++i) {
        ai_core* core = c.cores[i];
        actor* a = c.actors[i];
        if (frame == 1 && i % 7 == 0) a->remove_region(&home);
        if (frame == 3 && i % 7 == 0) a->add_region(&home);
        if (frame == 1 && i % 5 == 1) a->flags2 |= entity_base::flags2_suspended;
        if (frame == 4 && i % 5 == 1) a->flags2 &= ~entity_base::flags2_suspended;
        // Civilians of the civilian team go light, and back when policed.
        if (frame == 2 && i % 4 == 0) core->params.set_int(team, ai_team::TEAM_CIVILIAN);
        if (frame == 3 && i % 8 == 0) core->params.set_int(team, ai_team::TEAM_POLICE);
        if (frame == 2 && i % 6 == 2) core->params.set_hash(team, compute_string_hash("GANG_C"));
        if (frame == 4 && i % 6 == 2) core->params.set_int(team, 25);
        if (frame == 3 && i % 9 == 3) {
          auto* damage = static_cast<damage_interface*>(entity_get_interface(a, interface_type_damage));
          ASSERT_NE(damage, nullptr);
          damage->hit_points.set(0);
        }
      }
      ai_frame_advance(0.1f);
      std::vector<int> state;
      for (const ai_core_list* list : {&ai_active_list, &ai_light_list}) {
        for (const ai_core_link* l = list->head; l != nullptr; l = l->next) {
          state.push_back(place.at(l->core));
          state.push_back(static_cast<int>(l->core->team));
          state.push_back(l->core->alive);
          state.push_back(l->core->is_suspended());
        }
        state.push_back(-1);
      }
      seen[with_jobs].push_back(state);
    }
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  for (size_t frame = 0; frame < seen[0].size(); ++frame) EXPECT_EQ(seen[0][frame], seen[1][frame]) << "frame " << frame;
  // The script did move cores both ways and suspend some.
  EXPECT_NE(seen[0][1], seen[0][2]);
  EXPECT_NE(seen[0][2], seen[0][3]);
}

// The readings keep what they found of each actor's damage interface from
// frame to frame and look again only when the table changed: on workers
// as inline, an interface replaced, removed or brought back is read anew,
// in the first, a middle and the last run of the readings.
TEST_F(AiJobs, ReadingsOnWorkersFollowADamageInterfaceReplacedOrRemovedAsInline) {
  std::vector<std::vector<int>> seen[2];
  for (bool with_jobs : {false, true}) {
    SCOPED_TRACE(with_jobs ? "jobs" : "inline");
    std::unique_ptr<ai_jobs_scope> jobs;
    if (with_jobs) jobs = std::make_unique<ai_jobs_scope>(3);
    // 48 cores are far below the readings' rule: waived, so that they are
    // read on the workers.
    std::optional<jq_spread_rules_waiver> on_workers;
    if (with_jobs) on_workers.emplace();
    crowd_kit_options o;
    o.count = 48;
    o.teams = {1, 6};
    o.home = &home;
    crowd_kit& c = make(o);
    auto make_damage = []() -> generic_interface* { return new damage_interface(); };
    const size_t watched[] = {0, 21, 47};
    for (int frame = 0; frame < 7; ++frame) {
      for (size_t i : watched) {
        actor* a = c.actors[i];
        auto* damage = static_cast<damage_interface*>(entity_get_interface(a, interface_type_damage));
        if (frame == 1 && damage != nullptr) {
          // Replaced by one with no hit points left.
          interface_table_remove(a->interfaces, damage);
          auto* fresh =
              static_cast<damage_interface*>(interface_table_get_or_create(a, interface_type_damage, make_damage));
          ASSERT_NE(fresh, nullptr);
          fresh->hit_points.reset(0, 0, 100);
        }
        if (frame == 3 && damage != nullptr) interface_table_remove(a->interfaces, damage);
        if (frame == 5) {
          auto* back =
              static_cast<damage_interface*>(interface_table_get_or_create(a, interface_type_damage, make_damage));
          ASSERT_NE(back, nullptr);
          back->hit_points.reset(0, 0, 100);
        }
      }
      ai_frame_advance(0.1f);
      std::vector<int> state;
      for (const ai_core* core : c.cores) state.push_back(core->alive);
      seen[with_jobs].push_back(state);
    }
    for (size_t i : watched) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[with_jobs][0][i], 1);
      EXPECT_EQ(seen[with_jobs][1][i], 0);  // replaced, no hit points
      EXPECT_EQ(seen[with_jobs][2][i], 0);
      EXPECT_EQ(seen[with_jobs][3][i], 1);  // none: alive
      EXPECT_EQ(seen[with_jobs][5][i], 0);  // back, no hit points
      EXPECT_EQ(seen[with_jobs][6][i], 0);
    }
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  for (size_t frame = 0; frame < seen[0].size(); ++frame) EXPECT_EQ(seen[0][frame], seen[1][frame]) << "frame " << frame;
}

// A core's step may run a batch of its own (inline, since a batch is open
// on every thread): the runs of the batch it runs in, which the threads
// read where they are kept from frame to frame, stay as they were, and
// every step of both batches runs once each time.
std::vector<std::atomic<int>> outer_calls;
std::vector<std::atomic<int>> inner_calls;
std::vector<ai_core*> inner_cores;
void inner_step(ai_core*, uint32_t place) { inner_calls[place].fetch_add(1); }
void outer_step(ai_core*, uint32_t place) {
  outer_calls[place].fetch_add(1);
  if (place % 16 == 0)
    ai_run_core_steps(ai_core_job_type, inner_cores.data(), static_cast<uint32_t>(inner_cores.size()), inner_step);
}

TEST_F(AiJobs, ABatchRunFromACoresStepLeavesTheRunsOfTheBatchItRunsIn) {
  constexpr uint32_t outer = 100;
  constexpr uint32_t inner = 40;
  constexpr int frames = 3;
  for (bool with_jobs : {false, true}) {
    SCOPED_TRACE(with_jobs ? "jobs" : "inline");
    std::unique_ptr<ai_jobs_scope> jobs;
    if (with_jobs) jobs = std::make_unique<ai_jobs_scope>(3);
    const std::vector<ai_core*> cores(outer, nullptr);
    inner_cores.assign(inner, nullptr);
    outer_calls = std::vector<std::atomic<int>>(outer);
    inner_calls = std::vector<std::atomic<int>>(inner);
    for (int frame = 0; frame < frames; ++frame) ai_run_core_steps(ai_core_job_type, cores.data(), outer, outer_step);
    for (uint32_t p = 0; p < outer; ++p) EXPECT_EQ(outer_calls[p].load(), frames) << "outer place " << p;
    const int batches_inside = frames * static_cast<int>((outer + 15) / 16);
    for (uint32_t p = 0; p < inner; ++p) EXPECT_EQ(inner_calls[p].load(), batches_inside) << "inner place " << p;
  }
}

// A core's step draws from the core's own generator, on whichever thread
// runs it: each core draws the inline run's numbers with workers too, and
// the thread that runs the batch keeps its own sequence as it was.
std::vector<std::vector<int>> drawn;
void drawing_step(ai_core*, uint32_t place) {
  for (int k = 0; k < 3; ++k) drawn[place].push_back(rand());
}

TEST_F(AiJobs, EachCoreDrawsItsOwnNumbersOnWorkersAsInline) {
  constexpr uint32_t n = 48;
  std::vector<std::vector<int>> runs[2];
  for (bool with_jobs : {false, true}) {
    SCOPED_TRACE(with_jobs ? "jobs" : "inline");
    std::unique_ptr<ai_jobs_scope> jobs;
    if (with_jobs) jobs = std::make_unique<ai_jobs_scope>(3);
    crowd_kit_options o;
    o.count = n;
    crowd_kit& c = make(o);
    ASSERT_EQ(c.cores.size(), n);
    for (uint32_t i = 0; i < n; ++i) c.cores[i]->rand_state = own_rand_seed(i);
    drawn.assign(n, {});
    const uint32_t thread_state = crt_rand_state();
    for (int frame = 0; frame < 4; ++frame) ai_run_core_steps(ai_core_job_type, c.cores.data(), n, drawing_step);
    EXPECT_EQ(crt_rand_state(), thread_state) << "the batch's thread keeps its own draws";
    runs[with_jobs ? 1 : 0] = drawn;
  }
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_NE(runs[0][0], runs[0][1]) << "two cores draw different numbers";
}

// Steps whose results the caller takes run by run while the batch goes on:
// each place's step runs once, and every place before the end `ready`
// answers has its result when `ready` returns, with workers as inline; the
// runs' ends are the same either way. A caller that asks for no place, or
// for a later place first, still finds every step run once.
std::vector<std::atomic<int>> beside_calls;
std::vector<uint32_t> beside_results;
void beside_step(ai_core*, uint32_t place) {
  beside_results[place] = 7 * place + 1;
  beside_calls[place].fetch_add(1);
}

TEST_F(AiJobs, StepsTakenBesideTheBatchAreEachReadyWhenAskedFor) {
  std::vector<uint32_t> ends[2];
  for (bool with_jobs : {false, true}) {
    SCOPED_TRACE(with_jobs ? "jobs" : "inline");
    std::unique_ptr<ai_jobs_scope> jobs;
    if (with_jobs) jobs = std::make_unique<ai_jobs_scope>(3);
    for (uint32_t n : {5u, 33u, 100u}) {
      for (int asks : {0, 1, 2}) {  // every place; none; the last place, then every other
        SCOPED_TRACE(testing::Message() << n << " cores, asks " << asks);
        const std::vector<ai_core*> cores(n, nullptr);
        beside_calls = std::vector<std::atomic<int>>(n);
        beside_results.assign(n, 0);
        std::vector<uint32_t> taken;
        ai_run_core_steps_beside(pre_ai_core_job_type, cores.data(), n, beside_step,
                                 [&](ai_core_steps_in_hand& hand) {
                                   auto check = [&](uint32_t place) -> uint32_t {
                                     const uint32_t end = hand.ready(place);
                                     EXPECT_GT(end, place);
                                     EXPECT_LE(end, n);
                                     for (uint32_t q = place; q < end && q < n; ++q)
                                       EXPECT_EQ(beside_results[q], 7 * q + 1) << "place " << q;
                                     return end;
                                   };
                                   if (asks == 0)
                                     for (uint32_t p = 0; p < n; ++p) taken.push_back(check(p));
                                   if (asks == 2) {
                                     check(n - 1);
                                     for (uint32_t p = 0; p < n; p += 2) check(p);
                                   }
                                 });
        for (uint32_t p = 0; p < n; ++p) EXPECT_EQ(beside_calls[p].load(), 1) << "place " << p;
        ends[with_jobs].insert(ends[with_jobs].end(), taken.begin(), taken.end());
      }
    }
  }
  EXPECT_EQ(ends[0], ends[1]);
}

// The runs a batch is cut into shorten toward the end of each thread's
// share (runs t, t + 4, ... of the frame's four threads), so the thread
// that ends last holds the others up by a short run; the shares stay even
// and every run holds a place.
TEST_F(AiJobs, EachThreadsRunsShortenTowardItsSharesEnd) {
  for (uint32_t n : {5u, 33u, 100u, 256u, 1000u}) {
    SCOPED_TRACE(testing::Message() << n << " cores");
    const std::vector<ai_core*> cores(n, nullptr);
    beside_calls = std::vector<std::atomic<int>>(n);
    beside_results.assign(n, 0);
    std::vector<uint32_t> lengths;
    ai_run_core_steps_beside(pre_ai_core_job_type, cores.data(), n, beside_step, [&](ai_core_steps_in_hand& hand) {
      for (uint32_t p = 0; p < n;) {
        const uint32_t end = hand.ready(p);
        ASSERT_GT(end, p);
        lengths.push_back(end - p);
        p = end;
      }
    });
    ASSERT_EQ(lengths.size(), std::min<size_t>(n, 32));
    if (n < 4 * lengths.size()) continue;
    for (size_t t = 0; t < 4; ++t) {
      uint32_t share = 0;
      for (size_t r = t; r < lengths.size(); r += 4) {
        share += lengths[r];
        if (r >= 4) {
          EXPECT_LE(lengths[r], lengths[r - 4]) << "run " << r;
        }
      }
      EXPECT_LE(lengths[lengths.size() - 4 + t] * 4, lengths[t]) << "share " << t;
      EXPECT_NEAR(share, n / 4.0, 8.0) << "share " << t;
    }
  }
}

// The cores' frame batch goes to the workers by what its cores cost, not by
// how many there are: two cores whose frame takes 50 us go to the workers,
// two idle ones cost a small part of that and go by the same rule (inline
// in an optimised build: each spread costs the world thread more than it
// saves). The rule reads the ticks the cores' runs took.
TEST_F(AiJobs, TheCoresFrameBatchSpreadsByWhatItsCoresCost) {
  jq_spread_rules_waived = false;
  ai_jobs_scope jobs(3);
  uint64_t idle_cost = 0;
  for (bool heavy : {false, true}) {
    SCOPED_TRACE(heavy ? "cores of 50 us" : "idle cores");
    crowd_kit_options o;
    o.count = 2;
    crowd_kit& c = make(o);
    ASSERT_EQ(c.cores.size(), 2u);
    std::vector<std::unique_ptr<recording_module>> drivers;
    for (ai_core* core : c.cores) {
      drivers.push_back(std::make_unique<recording_module>("path_location_inode"));
      if (heavy)
        drivers.back()->on_frame = [](recording_module*) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
          while (std::chrono::steady_clock::now() < until) {
          }
        };
      core->path_location = drivers.back().get();
    }
    // Past the first batches, which take the estimate from wherever the
    // last batch left it.
    int spread = 0, by_rule = 0;
    for (int frame = 0; frame < 16; ++frame) {
      submit_ai_core_jobs(1.0f);
      if (frame < 8) continue;
      const bool pays = ai_core_frame_ticks_per_core() * 2 >= ai_core_frame_pays_ticks;
      if (ai_core_batch_may_spread()) ++spread;
      if (ai_core_batch_may_spread() == pays) ++by_rule;
    }
    for (const auto& d : drivers) EXPECT_EQ(d->frames, 16u);
    EXPECT_EQ(by_rule, 8) << "the batch goes by its measured cost";
    if (heavy) {
      EXPECT_EQ(spread, 8);
      EXPECT_GT(ai_core_frame_ticks_per_core(), 3 * idle_cost) << "the busy cores cost several times the idle ones";
    } else {
      idle_cost = ai_core_frame_ticks_per_core();
      EXPECT_GT(idle_cost, 0u);
    }
    for (ai_core* core : c.cores) core->path_location = nullptr;
  }
}

}  // namespace
