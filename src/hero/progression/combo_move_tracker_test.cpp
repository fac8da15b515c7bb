#include "hero/progression/combo_move_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/jobs/job_queue.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "hero/interface/hero_hud.h"
#include "hero/progression/combo_move_test_support.h"
#include "hero/progression/combo_move_type_file.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/player/player_interface.h"

namespace {

using combo_test::loaded_table;
using W = combo_moves_writer;

uint32_t h(const char* s) { return compute_string_hash(s); }

struct hud_call {
  std::string what;
  uint32_t a;
  int32_t b;
  bool operator==(const hud_call&) const = default;
};
std::vector<hud_call>& hud_calls() {
  static std::vector<hud_call> calls;
  return calls;
}
hero_hud_services recording_hud() {
  hero_hud_services s = hero_hud();
  s.show_move_start = [](uint32_t name) { hud_calls().push_back({"start", name, 0}); };
  s.show_move = [](uint32_t name, int32_t points) { hud_calls().push_back({"move", name, points}); };
  s.show_combo_end = [](int32_t count, int32_t bonus) {
    hud_calls().push_back({"end", static_cast<uint32_t>(count), bonus});
  };
  return s;
}

// The moves the cases note: instant tricks 1-4, holdable tricks 10 and 11,
// combat 20, power 30, focus 40; in the wrong lists, a holdable trick 50
// among the moves and a combat move 51 among the tricks.
W table_writer() {
  W w;
  w.max_chain = 8;
  w.timeout_enabled = 1;
  w.chain_timeout = 2.0f;
  w.tricks = {W::instant(1, "A", 10.0f, 3.0f, 0.1f), W::instant(2, "B", 10.0f, 3.0f, 0.1f),
              W::instant(3, "C", 10.0f, 3.0f, 0.1f), W::instant(4, "D", 10.0f, 3.0f, 0.1f),
              W::holdable(10, "spin", 1.0f, 20.0f, 4.0f, 5.0f, 0.0f), W::holdable(11, "short", 1.0f, 6.0f, 4.0f, 5.0f, 0.0f),
              W::combat_move(51, "stray_combat", 1.0f, 1.0f)};
  w.moves = {W::combat_move(20, "punch", 2.0f, 8.0f), W::power_move(30, "power", 25.0f), W::focus_move(40, "focus"),
             W::holdable(50, "stray_hold", 1.0f, 20.0f, 4.0f, 5.0f, 0.0f)};
  return w;
}

class ComboMoveTracker : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    bind_combo_move_mash_classes();
    world_fixture::SetUp();
    body = std::make_unique<combo_test::test_hero>();
    hero = body->body;
    pi = body->pi;
    meter.min_value = 0.0f;
    meter.max_value = 100.0f;
    meter.value = 50.0f;
    // The tracker finds the quell meter through the process's meter manager.
    meters_file.meters.owns_elements = 0;
    meters_file.meters.push_back(&meter);
    previous_manager = g_meter_manager;
    g_meter_manager = &manager;
    manager.register_meters(&meters_file);
    hud_calls().clear();
    use(table_writer());
  }
  void TearDown() override {
    tracker.release_members();
    tracker.move_types = nullptr;
    table.reset();
    manager.clear_meters();
    g_meter_manager = previous_manager;
    body.reset();
    world_fixture::TearDown();
  }

  void use(const W& w) {
    tracker.release_members();
    table = std::make_unique<loaded_table>(w);
    ASSERT_NE(table->table, nullptr);
    tracker.move_types = table->table;
    tracker.set_owner(hero);
    // A fresh combo on the fresh table.
    tracker.flags = 0;
    tracker.chain_count = 0;
    tracker.consecutive_count = 0;
    tracker.combo_points = 0.0f;
    tracker.idle_time = 0.0f;
  }
  combo_move_track_info* trick(int32_t id) { return table->table->find_trick(id); }
  combo_move_track_info* move(int32_t id) { return table->table->find_move(id); }
  std::vector<int32_t> chain() const {
    std::vector<int32_t> ids;
    for (combo_chain_node* n = tracker.head; n != nullptr; n = n->older) ids.push_back(n->record->id);
    return ids;
  }

  std::unique_ptr<combo_test::test_hero> body;
  actor* hero = nullptr;
  combo_test::hero_interface* pi = nullptr;
  quell_meter meter;
  meter_data_file meters_file{};
  meter_manager manager;
  meter_manager* previous_manager = nullptr;
  std::unique_ptr<loaded_table> table;
  scoped_install<hero_hud_services> hud{hero_hud, recording_hud()};
  combo_move_tracker tracker;
};

TEST_F(ComboMoveTracker, TheChainKeepsMaxChainEntriesAndCountsEveryMove) {
  W w = table_writer();
  w.max_chain = 3;
  use(w);
  for (int32_t id : {1, 2, 3, 4}) {
    tracker.note_instant_trick(id, 0.0f);
    tracker.frame_advance(0.1f);
  }
  EXPECT_EQ(chain(), (std::vector<int32_t>{4, 3, 2}));
  EXPECT_EQ(tracker.chain_length, 3u);
  EXPECT_EQ(tracker.chain_count, 4u);
  EXPECT_EQ(tracker.chain_tail(), trick(2));
  EXPECT_EQ(trick(1)->use_count, 0);
  EXPECT_EQ(trick(4)->use_count, 1);
  // One instant trick a frame: a second in the same frame is not chained.
  tracker.note_instant_trick(1, 0.0f);
  tracker.note_instant_trick(2, 0.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{1, 4, 3}));
  EXPECT_EQ(tracker.chain_count, 5u);
}

TEST_F(ComboMoveTracker, RepeatsDecayByTheRunBeforeEachMove) {
  struct row {
    const char* what;
    uint8_t per_move;
    float decay;
    float bonus;
    float a1, a2, b;  // points of A, A, B
  } rows[] = {
      // The run's length before the move: 0, 1, then 2 for B.
      {"by run", 0, 0.1f, 0.0f, 10.0f, 9.0f, 8.0f},
      // 10 - 2 x 0.45 x 10 would be 1: held at the minimum 3.
      {"by run, held at the minimum", 0, 0.45f, 0.0f, 10.0f, 5.5f, 3.0f},
      // The bonus scales v before the penalty: v = 20.
      {"by run with a bonus", 0, 0.1f, 1.0f, 20.0f, 18.0f, 16.0f},
      // Each move's own use count: B has none yet.
      {"per move", 1, 0.1f, 0.0f, 10.0f, 9.0f, 10.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    W w = table_writer();
    w.decay_enabled = 1;
    w.decay_per_move = r.per_move;
    for (W::record& t : w.tricks)
      if (t.kind == W::instant_trick) t.fields[2] = r.decay;
    use(w);
    const int32_t ids[] = {1, 1, 2};
    const float expected[] = {r.a1, r.a2, r.b};
    float total = 0.0f;
    for (int i = 0; i < 3; ++i) {
      tracker.note_instant_trick(ids[i], r.bonus);
      EXPECT_FLOAT_EQ(trick(ids[i])->points, expected[i]) << i;
      total += expected[i];
      tracker.frame_advance(0.1f);
    }
    EXPECT_FLOAT_EQ(tracker.combo_points, total);
    // Per move, the run is not kept.
    EXPECT_EQ(tracker.consecutive_count, r.per_move ? 0u : 1u);
  }
}

TEST_F(ComboMoveTracker, AHeldTrickGrowsWhileNotedAndShowsItsPointsWhenLetGo) {
  struct row {
    int32_t id;
    float bonus;
    float start;
    std::vector<float> after;  // points after frames 2 and 3
  } rows[] = {
      {10, 0.0f, 5.0f, {5.4f, 5.8f}},
      // The bonus raises the start (5 x 2) and the top (6 + 5 x 1 = 11).
      {11, 1.0f, 10.0f, {10.4f, 10.8f}},
      // Top 6, not yet reached on frame 3.
      {11, 0.0f, 5.0f, {5.4f, 5.8f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    use(table_writer());
    hud_calls().clear();
    tracker.note_holdable_trick(r.id, r.bonus);  // frame 1
    EXPECT_EQ(tracker.flags, combo_move_tracker::flag_holdable_trick_noted);
    EXPECT_FLOAT_EQ(trick(r.id)->points, r.start);
    tracker.frame_advance(0.1f);
    EXPECT_EQ(tracker.flags, combo_move_tracker::flag_hold_running);
    for (float expected : r.after) {  // frames 2 and 3
      tracker.note_holdable_trick(r.id, r.bonus);
      tracker.frame_advance(0.1f);
      EXPECT_NEAR(trick(r.id)->points, expected, 1e-5f);
    }
    EXPECT_EQ(chain(), (std::vector<int32_t>{r.id}));
    EXPECT_EQ(tracker.chain_count, 1u);
    tracker.frame_advance(0.1f);  // frame 4: not noted
    EXPECT_EQ(tracker.flags, 0u);
    const int32_t whole = static_cast<int32_t>(trick(r.id)->points);
    EXPECT_EQ(hud_calls(), (std::vector<hud_call>{{"start", h(r.id == 10 ? "spin" : "short"), 0},
                                                 {"move", h(r.id == 10 ? "spin" : "short"), whole}}));
    EXPECT_NEAR(tracker.combo_points, r.after.back(), 1e-5f);
  }
  // Growth stops at the top of the range.
  use(table_writer());
  tracker.note_holdable_trick(11, 0.0f);
  tracker.frame_advance(0.1f);
  for (int f = 0; f < 5; ++f) {
    tracker.note_holdable_trick(11, 0.0f);
    tracker.frame_advance(0.1f);
  }
  auto* held = combo_move_as<holdable_trick_move_track_info>(trick(11));
  EXPECT_FLOAT_EQ(held->hold_value, 6.0f);
  EXPECT_FLOAT_EQ(held->points, 6.0f);
}

TEST_F(ComboMoveTracker, APowerMoveTakesTheMeterAtExactlyItsCost) {
  struct row {
    float value;
    bool taken;
  } rows[] = {{25.0f, true}, {std::nextafter(25.0f, 0.0f), false}, {60.0f, true}, {0.0f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    use(table_writer());
    meter.value = r.value;
    tracker.note_move(30, 0.0f);
    EXPECT_EQ(chain(), r.taken ? std::vector<int32_t>{30} : std::vector<int32_t>{});
    EXPECT_FLOAT_EQ(meter.value, r.taken ? r.value - 25.0f : r.value);
    EXPECT_FLOAT_EQ(move(30)->points, 0.0f);
  }
  // Without a quell meter nothing is chained.
  use(table_writer());
  manager.clear_meters();
  tracker.note_move(30, 0.0f);
  tracker.note_move(40, 0.0f);
  EXPECT_TRUE(chain().empty());
}

TEST_F(ComboMoveTracker, CombatAndFocusMovesByTheTable) {
  // Flat points: one combat move a frame.
  tracker.note_move(20, 3.0f);
  tracker.note_move(20, 3.0f);
  EXPECT_FLOAT_EQ(move(20)->points, 2.0f);
  EXPECT_FLOAT_EQ(tracker.combo_points, 2.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{20}));
  tracker.frame_advance(0.1f);
  // Per second: every note adds points_per_second x amount to the one entry.
  W w = table_writer();
  w.combat_per_second = 1;
  use(w);
  tracker.note_move(20, 0.5f);
  tracker.note_move(20, 0.25f);
  EXPECT_FLOAT_EQ(move(20)->points, 6.0f);
  EXPECT_FLOAT_EQ(tracker.combo_points, 6.0f);
  EXPECT_EQ(tracker.chain_length, 1u);
  tracker.frame_advance(0.1f);
  // A focus move wants a meter above empty.
  meter.value = 0.0f;
  tracker.note_move(40, 0.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{20}));
  meter.value = 1.0f;
  tracker.note_move(40, 0.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{40, 20}));
  EXPECT_FLOAT_EQ(meter.value, 1.0f);
}

TEST_F(ComboMoveTracker, WithReflexesOnMovesChainButScoreNothing) {
  pi->reflexes = true;
  tracker.note_instant_trick(1, 0.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{1}));
  EXPECT_EQ(trick(1)->use_count, 1);
  EXPECT_FLOAT_EQ(trick(1)->points, 0.0f);
  tracker.frame_advance(0.1f);
  tracker.note_holdable_trick(10, 0.0f);
  tracker.frame_advance(0.1f);
  tracker.note_holdable_trick(10, 0.0f);
  tracker.frame_advance(0.1f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{10, 1}));
  EXPECT_FLOAT_EQ(trick(10)->points, 0.0f);
  // Combat and power moves are not even chained.
  tracker.flags = 0;
  tracker.note_move(20, 1.0f);
  tracker.note_move(30, 0.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{10, 1}));
  EXPECT_FLOAT_EQ(meter.value, 50.0f);
  EXPECT_FLOAT_EQ(tracker.combo_points, 0.0f);
}

TEST_F(ComboMoveTracker, EndingPaysAQuarterIntoTheMeterAndClearsTheCounters) {
  tracker.note_instant_trick(1, 0.0f);
  tracker.frame_advance(0.1f);
  EXPECT_FLOAT_EQ(tracker.combo_points, 10.0f);
  hud_calls().clear();
  tracker.end_combo();
  EXPECT_FLOAT_EQ(meter.value, 52.5f);
  EXPECT_EQ(hud_calls(), (std::vector<hud_call>{{"end", 1, 2}}));
  EXPECT_TRUE(chain().empty());
  EXPECT_EQ(tracker.chain_count, 0u);
  EXPECT_EQ(tracker.consecutive_count, 0u);
  EXPECT_FLOAT_EQ(tracker.combo_points, 0.0f);
  EXPECT_EQ(trick(1)->use_count, 0);
  EXPECT_FLOAT_EQ(trick(1)->points, 0.0f);
  // The time-out ends a combo on the frame its idle time reaches the table's.
  tracker.note_instant_trick(2, 0.0f);
  tracker.frame_advance(0.1f);
  tracker.frame_advance(1.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{2}));
  tracker.frame_advance(1.0f);
  EXPECT_TRUE(chain().empty());
  EXPECT_FLOAT_EQ(meter.value, 55.0f);
  // Without a table, nothing times out.
  tracker.note_instant_trick(3, 0.0f);
  tracker.frame_advance(0.1f);
  tracker.move_types = nullptr;
  tracker.frame_advance(10.0f);
  EXPECT_EQ(chain(), (std::vector<int32_t>{3}));
}

// A table can hold any float: points past the integers are shown as the
// nearest end, not converted with undefined behaviour.
TEST_F(ComboMoveTracker, PointsPastTheIntegersShowAsTheNearestEnd) {
  W w = table_writer();
  w.tricks[0] = W::instant(1, "A", -3.0e32f, -3.0e32f, 0.1f);
  use(w);
  tracker.note_instant_trick(1, 0.0f);
  tracker.frame_advance(0.1f);
  hud_calls().clear();
  tracker.end_combo();
  ASSERT_EQ(hud_calls().size(), 1u);
  EXPECT_EQ(hud_calls()[0].what, "end");
  EXPECT_EQ(hud_calls()[0].b, std::numeric_limits<int32_t>::min());
}

TEST_F(ComboMoveTracker, ARecordOfAnotherKindIsIgnoredLikeAnUnknownId) {
  tracker.note_holdable_trick(1, 0.0f);   // an instant trick
  tracker.note_instant_trick(10, 0.0f);   // a holdable one
  tracker.note_instant_trick(51, 0.0f);   // a combat move among the tricks
  tracker.note_holdable_trick(51, 0.0f);
  tracker.note_move(50, 1.0f);            // a holdable trick among the moves
  tracker.note_move(99, 1.0f);            // no such id
  tracker.note_instant_trick(99, 1.0f);
  EXPECT_TRUE(chain().empty());
  EXPECT_EQ(tracker.flags, 0u);
  EXPECT_EQ(tracker.chain_count, 0u);
  EXPECT_TRUE(hud_calls().empty());
  // A held trick whose head is taken by an instant trick: the hold step
  // leaves the instant record (44 bytes) and what follows it alone.
  tracker.note_holdable_trick(10, 0.0f);
  tracker.frame_advance(0.1f);
  tracker.note_holdable_trick(10, 0.0f);
  tracker.note_instant_trick(1, 0.0f);
  const uint8_t* instant = reinterpret_cast<const uint8_t*>(trick(1));
  const std::vector<uint8_t> before(instant, instant + 96);
  tracker.frame_advance(0.1f);
  EXPECT_EQ(std::vector<uint8_t>(instant, instant + 96), before);
  EXPECT_EQ(chain(), (std::vector<int32_t>{1, 10}));
}

TEST_F(ComboMoveTracker, OnlyTheHerosMovesCount) {
  pi->quellan = 0;
  tracker.note_instant_trick(1, 0.0f);
  tracker.note_holdable_trick(10, 0.0f);
  tracker.note_move(20, 1.0f);
  EXPECT_TRUE(chain().empty());
  pi->quellan = 1;
  tracker.set_owner(nullptr);
  tracker.note_instant_trick(1, 0.0f);
  EXPECT_TRUE(chain().empty());
  tracker.set_owner(hero);
  tracker.move_types = nullptr;
  tracker.note_instant_trick(1, 0.0f);
  tracker.note_move(20, 1.0f);
  EXPECT_TRUE(chain().empty());
}

// A note from a job worker waits for the tracker's next frame on the main
// thread.
struct note_job {
  static void run(jq_job* job) {
    auto* self = reinterpret_cast<note_job*>(job->payload[0]);
    EXPECT_TRUE(jq_on_worker_thread());
    self->tracker->note_instant_trick(1, 0.0f);
    self->tracker->note_move(20, 1.0f);
    self->done.store(true);
  }
  combo_move_tracker* tracker;
  std::atomic<bool> done{false};
};
jq_job_descriptor note_job_descriptor{&note_job::run};

TEST_F(ComboMoveTracker, NotesOffTheMainThreadAreAppliedAtTheNextFrame) {
  jq_init();
  jq_set_job_capacity(64);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(1);
  note_job work;
  work.tracker = &tracker;
  jq_job job{};
  job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&work));
  job.descriptor = &note_job_descriptor;
  job.type_id = -1;
  jq_submit(job, jq_priority_high);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!work.done.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  jq_stop();
  jq_shutdown();
  ASSERT_TRUE(work.done.load());
  EXPECT_TRUE(chain().empty());
  EXPECT_FLOAT_EQ(tracker.combo_points, 0.0f);
  tracker.frame_advance(0.1f);
  // Applied in the order noted, before the frame's own step (which shows
  // the head and clears the frame's bits).
  EXPECT_EQ(chain(), (std::vector<int32_t>{20, 1}));
  EXPECT_FLOAT_EQ(tracker.combo_points, 12.0f);
  EXPECT_EQ(tracker.flags, 0u);
  EXPECT_EQ(hud_calls(), (std::vector<hud_call>{{"move", h("punch"), 2}}));
}

}  // namespace
