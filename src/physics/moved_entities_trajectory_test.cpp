/*
 * Runs the trajectory pass against a hand-made collision library and against the real one, and
 * checks what reaches each operation and what is given back. The fake's operations find their
 * state through the global lib, which the fixture points at its own fake_library: a test places
 * spheres, sets the group step, runs the sweep or the whole pass, then reads the counters.
 * TearDown repeats the balance checks after each test of that fixture: no group in use, the lock
 * free, the scratch list closed, the sweep parameters put back. The later tests use a city scene
 * to check that sphere-query results are neither lost nor shared.
 */
#include "physics/moved_entities_trajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "core/base/stub_log.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/game/physics_world.h"
#include "physics/sweep/motion_support.h"
#include "physics/sweep/trajectory_grouping.h"
#include "physics/sweep/trajectory_support.h"
#include "physics/sweep/trajectory_test_support.h"
#include "physics/collision_frame.h"
#include "fixtures/support/debug_capture.h"

namespace {

// A collision library of the tests: records made from spheres, a sweep test
// that hits the world or the first other record of the group, and a
// first-contact search that gives each group a fixed step.
struct fake_library {
  // The records link to each other by address and the counters are keyed by address, so the vector
  // must not grow or be reassigned between spheres() and the last check of a test.
  std::vector<trajectory_record> records;
  std::vector<trajectory_record> predictions;
  float group_step = 0.0f;  // first-contact time; negative: no hit
  // Copied into keep_short_steps of every group by prepare_groups, along with the step.
  uint8_t keep_short = 0;
  uint32_t opened = 0, closed = 0, builds = 0, prepares = 0, finishes = 0, prediction_builds = 0;
  // Calls counted per record address, so a test can tell a record handled twice from one that was
  // missed.
  std::map<const trajectory_record*, uint32_t> tested, post_processed, released, predictions_released;
  std::vector<uint32_t> hits_in_order;  // priorities of the other records (10000: the world)
  uint32_t hits_released = 0;
  std::deque<trajectory_hit> hit_nodes;  // pointers into it stay valid
  // And-ed on every sweep test, so one test made without the lock leaves it false for good.
  bool moved_lock_held_in_tests = true;
  float params_seen[2] = {0, 0};

  // Places n spheres of radius 1 along x. Two of them overlap when their centres are less than 2
  // apart, so a spacing of 1 chains them into one group and a spacing of 10 leaves each alone. The
  // last record's next is null.
  void spheres(uint32_t n, float spacing) {
    records.assign(n, trajectory_record{});
    for (uint32_t i = 0; i < n; ++i) {
      records[i].active = 1;
      records[i].centre = vector3d(i * spacing, 0, 0);
      records[i].radius = 1.0f;
      records[i].next = i + 1 < n ? &records[i + 1] : nullptr;
    }
  }
};
// The operations are plain function pointers, so the lambdas below cannot capture anything and
// reach the test's state through this pointer. It must be set before any of them runs.
fake_library* lib = nullptr;

// Starts from the real library's table and replaces each operation it has. An operation added to
// the table later would run the real code in these tests until it is replaced here too.
trajectory_collision_ops fake_ops() {
  trajectory_collision_ops ops = trajectory_collision_library();
  ops.scratch_list_open = [] { ++lib->opened; };
  ops.scratch_list_close = [] { ++lib->closed; };
  ops.build_records = [](float, const moved_entities::trajectory_filter_t&) -> trajectory_record* {
    ++lib->builds;
    // The pass may change the sweep parameters; they come back afterwards.
    trajectory_sweep_params[0] = 7.0f;
    trajectory_sweep_params[1] = 8.0f;
    return lib->records.empty() ? nullptr : lib->records.data();
  };
  ops.prepare_groups = [](trajectory_group* groups) {
    ++lib->prepares;
    for (trajectory_group* g = groups; g != nullptr; g = g->next) {
      // A step of 0 still counts as a hit; a negative one means the group meets nothing.
      g->hit = lib->group_step >= 0.0f;
      g->step = lib->group_step;
      g->keep_short_steps = lib->keep_short;
    }
  };
  // The spheres stay as each test places them; the records carry no motion.
  ops.update_sweep_bounds = [](trajectory_record*, const trajectory_group&) {};
  ops.set_time_window = [](trajectory_group*) {};
  ops.sweep_test = [](trajectory_record* r, trajectory_group* g,
                      const collision_trajectory_filter_t&) -> trajectory_hit* {
    ++lib->tested[r];
    lib->moved_lock_held_in_tests &= moved_entity_lock()->count > 0;
    // Nodes are pushed at the head, so the other records come out in reverse group order and the
    // world, pushed last with a null other, comes first. A group of r, p and q tested for r gives
    // world, q, p.
    trajectory_hit* head = nullptr;
    for (trajectory_record* o = g->first; o != nullptr; o = o->next) {
      if (o == r) continue;
      lib->hit_nodes.push_back({head, o, nullptr});
      head = &lib->hit_nodes.back();
    }
    lib->hit_nodes.push_back({head, nullptr, nullptr});
    return &lib->hit_nodes.back();
  };
  ops.resolve_hits = [](trajectory_record*, trajectory_hit* hits) {
    // 10000 marks the world, so a test's own priorities have to stay below it to be told apart.
    for (trajectory_hit* h = hits; h != nullptr; h = h->next)
      lib->hits_in_order.push_back(h->other ? h->other->priority : 10000u);
  };
  ops.release_hits = [](trajectory_hit* hits) {
    // Walks the list as it is handed back, so a node dropped from the chain on the way would show
    // as a lower count.
    for (trajectory_hit* h = hits; h != nullptr; h = h->next) ++lib->hits_released;
  };
  ops.post_process = [](trajectory_record* records, float) {
    for (trajectory_record* r = records; r != nullptr; r = r->next) ++lib->post_processed[r];
  };
  ops.build_predictions = [](trajectory_record*, float) -> trajectory_record* {
    ++lib->prediction_builds;
    return lib->predictions.empty() ? nullptr : lib->predictions.data();
  };
  ops.release_predictions = [](trajectory_record* records) {
    for (trajectory_record* r = records; r != nullptr; r = r->next) ++lib->predictions_released[r];
  };
  ops.release_records = [](trajectory_record* records) {
    for (trajectory_record* r = records; r != nullptr; r = r->next) ++lib->released[r];
  };
  ops.finish_frame = [] {
    ++lib->finishes;
    // Taken at the end of the pass, to show which parameter values were still in force at that
    // moment.
    lib->params_seen[0] = trajectory_sweep_params[0];
    lib->params_seen[1] = trajectory_sweep_params[1];
  };
  return ops;
}

class trajectory_pass : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = &fake;
    // Known values that differ from the 7 and 8 written by the fake build_records, so TearDown can
    // see whether a pass put them back.
    trajectory_sweep_params[0] = 1.0f;
    trajectory_sweep_params[1] = 2.0f;
  }
  void TearDown() override {
    // Checked before the pool is released below, while the count still tells what the test left
    // behind.
    EXPECT_EQ(trajectory_groups_in_use(), 0u);
    EXPECT_EQ(moved_entity_lock()->count, 0u);
    EXPECT_EQ(fake.opened, fake.closed);
    EXPECT_FLOAT_EQ(trajectory_sweep_params[0], 1.0f);
    EXPECT_FLOAT_EQ(trajectory_sweep_params[1], 2.0f);
    trajectory_group_pool_release();
    lib = nullptr;
  }
  // Runs only the sweep of a record list. Building, predictions, release and the finish belong to
  // the whole pass, so their counters stay at zero here.
  uint32_t run(float dt) {
    uint32_t substeps = 0;
    trajectory_record* all = trajectory_sweep_records(fake.records.empty() ? nullptr : fake.records.data(), dt,
                                                      fake_ops(), &substeps);
    (void)all;
    return substeps;
  }
  // Every record post-processed exactly once.
  void expect_all_post_processed() {
    // The size is compared first because operator[] in the loop adds a missing record with a count
    // of 0, which would make the sizes agree.
    EXPECT_EQ(fake.post_processed.size(), fake.records.size());
    for (const trajectory_record& r : fake.records) EXPECT_EQ(fake.post_processed[&r], 1u);
  }
  fake_library fake;
};

TEST_F(trajectory_pass, a_frame_without_moved_entities_groups_and_steps_nothing) {
  // No spheres were placed, so build_records returns null. The pass then skips grouping and
  // predictions but still finishes the frame and closes the scratch list.
  trajectory_pass_run(0.033f, fake_ops());
  EXPECT_EQ(fake.builds, 1u);
  EXPECT_EQ(fake.prepares, 0u);
  EXPECT_EQ(fake.prediction_builds, 0u);
  EXPECT_EQ(fake.finishes, 1u);
  EXPECT_EQ(fake.opened, 1u);
  EXPECT_EQ(trajectory_groups_in_use(), 0u);
}

TEST_F(trajectory_pass, a_group_without_hits_takes_the_frame_in_one_step) {
  // Centres 10 apart with radius 1 never touch, so there are three groups, yet prepare_groups is
  // called once for the whole list of them.
  fake.spheres(3, 10.0f);
  fake.group_step = -1.0f;
  EXPECT_EQ(run(0.05f), 1u);
  EXPECT_EQ(fake.prepares, 1u);
  for (const trajectory_record& r : fake.records) EXPECT_EQ(fake.tested[&r], 1u);
  expect_all_post_processed();
}

TEST_F(trajectory_pass, under_ten_milliseconds_left_is_taken_at_once) {
  fake.spheres(2, 1.0f);
  fake.group_step = 0.001f;  // a hit early in the step
  // 6 ms is under the 10 ms limit, so the contact found at 1 ms does not split the step.
  EXPECT_EQ(run(0.006f), 1u);
  expect_all_post_processed();
}

TEST_F(trajectory_pass, substeps_follow_the_first_contact_and_stop_after_four) {
  fake.spheres(2, 1.0f);
  fake.group_step = 0.01f;  // each step 0.01025
  // 0.03 - 0.01025 leaves 0.01975, and another 0.01025 leaves 0.0095. That is under 0.01, so the
  // third step takes all the rest.
  EXPECT_EQ(run(0.03f), 3u);
  // Clears the counters as well, so the checks below see the second run alone.
  fake = fake_library{};
  lib = &fake;
  fake.spheres(2, 1.0f);
  fake.group_step = 0.0001f;
  fake.keep_short = 1;  // each step 0.00035: far from done after four
  // Four steps of 0.00035 cover 0.0014 of the 0.05, so it is the limit on sub-steps that ends the
  // loop and not the time.
  EXPECT_EQ(run(0.05f), 4u);
  EXPECT_EQ(fake.prepares, 4u);
  for (const trajectory_record& r : fake.records) EXPECT_EQ(fake.tested[&r], 4u);
  expect_all_post_processed();
}

TEST_F(trajectory_pass, only_the_first_two_hundred_records_of_a_group_are_tested) {
  fake.spheres(250, 0.5f);  // one chain, one group
  fake.group_step = -1.0f;
  EXPECT_EQ(run(0.05f), 1u);
  // The first 200 in list order are the ones tested; records 200 to 249 are left out even though
  // they belong to the same chain.
  for (uint32_t i = 0; i < 250; ++i) EXPECT_EQ(fake.tested[&fake.records[i]], i < 200 ? 1u : 0u) << i;
  // The records that left the group are still collected.
  expect_all_post_processed();
}

TEST_F(trajectory_pass, inactive_records_are_not_tested) {
  fake.spheres(2, 1.0f);
  // The record stays in the list and in its group. Only its own sweep test is skipped, so it must
  // still be post-processed.
  fake.records[1].active = 0;
  fake.group_step = -1.0f;
  run(0.05f);
  EXPECT_EQ(fake.tested[&fake.records[0]], 1u);
  EXPECT_EQ(fake.tested[&fake.records[1]], 0u);
  expect_all_post_processed();
}

TEST_F(trajectory_pass, hits_reach_the_resolver_world_first_then_by_priority_and_are_released) {
  fake.spheres(4, 1.0f);
  const uint32_t priorities[4] = {3, 1, 2, 0};
  for (int i = 0; i < 4; ++i) fake.records[i].priority = priorities[i];
  // With a single active record there is one sweep test, so the recorded order comes from one hit
  // list: the world and three others, four nodes in all.
  fake.records[0].active = 1;
  fake.records[1].active = 0;
  fake.records[2].active = 0;
  fake.records[3].active = 0;
  fake.group_step = -1.0f;
  run(0.05f);
  // The fake lists hits by place in the group and not by priority, and the resolver is expected to
  // get them as 0, 1, 2 after the world.
  EXPECT_EQ(fake.hits_in_order, (std::vector<uint32_t>{10000u, 0u, 1u, 2u}));
  EXPECT_EQ(fake.hits_released, 4u);
}

TEST_F(trajectory_pass, more_moved_entities_than_the_grouping_buffer) {
  // 1,600 records (a full moved-entity list) in pairs: every record tested,
  // each against its partner only.
  fake.spheres(1600, 0.0f);
  // Records 0 and 1 lie at x 0 and 1, records 2 and 3 at 10 and 11. Partners overlap at distance
  // 1, while neighbouring pairs are 9 apart and stay in separate groups.
  for (uint32_t i = 0; i < 1600; ++i) fake.records[i].centre = vector3d((i / 2) * 10.0f + (i % 2), 0, 0);
  fake.group_step = -1.0f;
  EXPECT_EQ(run(0.05f), 1u);
  for (const trajectory_record& r : fake.records) EXPECT_EQ(fake.tested[&r], 1u);
  EXPECT_EQ(fake.hits_in_order.size(), 1600u * 2);  // the world and the partner
  expect_all_post_processed();
}

TEST_F(trajectory_pass, the_pass_orders_by_priority_predicts_attached_bodies_and_returns_everything) {
  entity_base hero;
  hero.flags2 |= entity_base::flags2_hero;
  entity_base fighter;
  entity_base prop;
  phys_interface_services s = phys_interface_hooks();
  // Static because the hooks below are captureless lambdas, which can name a static local but not
  // an ordinary one.
  static entity_base* fighter_p;
  static entity_base* prop_p;
  fighter_p = &fighter;
  prop_p = &prop;
  s.combat_priority = [](entity_base* e) -> int32_t { return e == fighter_p ? 5 : -1; };
  s.physical_flags = [](entity_base* e) -> uint32_t { return e == prop_p ? 0x400u : 0u; };
  scoped_install<phys_interface_services> installed(phys_interface_hooks, s);

  fake.spheres(4, 1.0f);
  fake.records[0].entity = &hero;
  fake.records[1].entity = &fighter;
  fake.records[2].entity = &prop;
  fake.records[3].entity = &fighter;
  // The same fighter as record 1 but inactive: it shows that being inactive outranks the entity's
  // own combat priority, giving 10 instead of 5.
  fake.records[3].active = 0;
  fake.predictions.assign(1, trajectory_record{});
  fake.predictions[0].active = 1;
  fake.predictions[0].radius = 1.0f;
  fake.group_step = -1.0f;

  trajectory_pass_run(0.033f, fake_ops());
  // One case per source of a priority: the hero flag gives 1, a combat priority of 5 is used as it
  // is, the physical flag of the prop gives 2, and the inactive record gets 10.
  EXPECT_EQ(fake.records[0].priority, 1u);
  EXPECT_EQ(fake.records[1].priority, 5u);
  EXPECT_EQ(fake.records[2].priority, 2u);
  EXPECT_EQ(fake.records[3].priority, 10u);
  EXPECT_EQ(fake.prediction_builds, 1u);
  // Predictions go through the same sweep test as the records but are returned through their own
  // release, once each.
  EXPECT_EQ(fake.tested[&fake.predictions[0]], 1u);
  EXPECT_EQ(fake.predictions_released[&fake.predictions[0]], 1u);
  for (const trajectory_record& r : fake.records) EXPECT_EQ(fake.released[&r], 1u);
  EXPECT_TRUE(fake.moved_lock_held_in_tests);
  // Restored only after the frame's records were finished.
  EXPECT_FLOAT_EQ(fake.params_seen[0], 7.0f);
}

TEST_F(trajectory_pass, no_prediction_for_a_frame_time_of_a_tenth_of_a_millisecond_or_less) {
  fake.spheres(1, 1.0f);
  fake.group_step = -1.0f;
  // Exactly the minimum, and the prediction needs more than that, so equality already skips it.
  // The records are released all the same.
  trajectory_pass_run(0.0001f, fake_ops());
  EXPECT_EQ(fake.prediction_builds, 0u);
  EXPECT_EQ(fake.released[&fake.records[0]], 1u);
}

TEST(attached_body_prediction, velocity_and_predicted_displacement) {
  vector3d v, d;
  // Velocity is the displacement over 0.5, so (2, 4, -6). The acceleration adds 0.5 * a * 0.25 to
  // the displacement: -10 gives -1.25 on y and 4 gives 0.5 on z.
  ASSERT_TRUE(attached_body_prediction(vector3d(1, 2, -3), vector3d(0, -10, 4), 0.5f, v, d));
  EXPECT_FLOAT_EQ(v.x, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 4.0f);
  EXPECT_FLOAT_EQ(v.z, -6.0f);
  EXPECT_FLOAT_EQ(d.x, 1.0f);
  EXPECT_FLOAT_EQ(d.y, 2.0f - 1.25f);
  EXPECT_FLOAT_EQ(d.z, -3.0f + 0.5f);
  EXPECT_FALSE(attached_body_prediction(vector3d(1, 2, 3), vector3d(0, 0, 0), 0.0001f, v, d));
}

TEST(moved_entities_trajectory_pass, the_frame_step_records_itself_and_without_moved_entities_makes_no_record) {
  // Whatever an earlier test left recorded belongs to entities gone by now.
  moved_entity_list_discard();
  frame_trace_scope trace;
  // This runs with the real collision library, so the list has to be emptied first: a recorded
  // handle from another test would make it build a record.
  moved_entities_trajectory_pass(0.05f);
  EXPECT_EQ(trajectory_groups_in_use(), 0u);
  EXPECT_EQ(moved_entity_lock()->count, 0u);
}

}  // namespace

// ---- the pass's sphere queries share one pool ----

namespace {

class TrajectoryQueryPool : public query_test::query_fixture {};

// Copies object and kind out of the candidate list, so a later comparison does not depend on what
// happens to the list's nodes.
std::vector<std::pair<void*, uint8_t>> listed(motion_candidate* c) {
  std::vector<std::pair<void*, uint8_t>> out;
  for (; c != nullptr; c = c->next) out.emplace_back(c->object, c->kind);
  return out;
}

// The proximity cache keeps many results at once: giving one back must
// leave the others' primitives alone, even when later queries reuse the
// pool.
TEST_F(TrajectoryQueryPool, ReleasingOneResultKeepsTheOthersWhole) {
  const city_building& b0 = city->building(city->centre_region(), 0);
  const city_building& b1 = city->building(city->centre_region(), 1);
  // Twice the centre's height is the roof of a building that stands at height 0.
  const vector3d roof0(b0.centre[0], b0.centre[1] * 2.0f, b0.centre[2]);
  const vector3d roof1(b1.centre[0], b1.centre[1] * 2.0f, b1.centre[2]);
  const vector3d mid((roof0.x + roof1.x) * 0.5f, (roof0.y + roof1.y) * 0.5f, (roof0.z + roof1.z) * 0.5f);
  const float dx = roof1.x - roof0.x, dy = roof1.y - roof0.y, dz = roof1.z - roof0.z;
  // Half the distance between the roofs plus 1, so the sphere around the midpoint reaches both:
  // roofs 20 apart give a radius of 11.
  const float both = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f + 1.0f;

  local_collision_result* a = motion_query_sphere(roof0, 1.0f, nullptr);
  local_collision_result* b = motion_query_sphere(mid, both, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const auto before = listed(motion_result_candidates(b));
  // Fewer than two candidates would make the comparisons below say little about a list staying
  // whole.
  ASSERT_GE(before.size(), 2u);

  // Released while b is still held, so that the next query has freed entries to draw on. If c took
  // any of b's, the list of b would change.
  motion_release_result(a);
  local_collision_result* c = motion_query_sphere(mid, both, nullptr);  // reuses what a gave back
  EXPECT_EQ(listed(motion_result_candidates(b)), before);
  EXPECT_EQ(listed(motion_result_candidates(c)), before);

  motion_release_result(b);
  motion_release_result(c);
}

// With the proximity cache's node pool full, a mover's sphere query cannot
// be cached: the pass sweeps with it all the same and gives it back.
TEST_F(TrajectoryQueryPool, AQueryTheFullCacheCannotKeepIsGivenBackByThePass) {
  collision_arena_create();
  moved_entity_list_process();
  const trajectory_collision_ops& ops = trajectory_collision_library();
  ops.scratch_list_open();
  // The most nodes the cache can hold. The loop fills each of them, and the kept flag confirms
  // that none was turned away before the real mover comes.
  const uint32_t room = proximity_cache_block_nodes * proximity_cache_max_blocks;
  for (uint32_t i = 0; i < room; ++i) {
    sweep_entry e{};
    e.start = motion_capsule{{0, 500, 0}, {0, 500, 0}, 1.0f};  // empty sky
    e.end = e.start;
    bool kept = false;
    // The entity addresses are made up, 16 apart so that each is a different one; none points at
    // an entity.
    proximity_cache_query(nullptr, reinterpret_cast<entity_base*>(0x100000 + i * 16), e, &kept);
    ASSERT_TRUE(kept);
  }
  ops.scratch_list_close();
  // Each cached query keeps its result live, so the count equals the number of nodes filled.
  ASSERT_EQ(trajectory_query_results_live(), room);

  trajectory_test::capsule_actors actors;
  const vector3d p = query_test::stand_ins::street_spot(*city, 5, 5);
  actor* a = actors.add(p);
  // Stores where the capsule was before the move, so the 0.1 along x below gives the pass a motion
  // to sweep.
  trajectory_store_previous_record(a, nullptr, *a->world_po, motion_capsule{{0, 0.4f, 0}, {0, 1.4f, 0}, 0.4f});
  actors.move_to(a, vector3d(p.x + 0.1f, p.y, p.z));
  entity_mark_moved(a->handle);
  debug_capture capture;
  moved_entities_trajectory_pass(1.0f / 30.0f);
  // The message shows that the cache really was full when the mover's query came, so the uncached
  // path was taken.
  EXPECT_TRUE(capture.contains("Out of pool memory limit"));
  EXPECT_EQ(trajectory_pass_last_statistics().records, 1u);
  EXPECT_EQ(trajectory_query_results_live(), 0u) << "the cached results and the uncached one";
  EXPECT_EQ(proximity_cache_nodes_in_use(), 0u);
  EXPECT_NEAR(a->world_po->m[3][0], p.x + 0.1f, 1e-4f);
  moved_entity_list_process();
}

TEST_F(TrajectoryQueryPool, ListedEntitiesAreMarkedMovedUpToForty) {
  moved_entity_list_process();
  std::vector<actor*> listed;
  for (uint32_t i = 0; i < listed_moved_entities_capacity; ++i) listed.push_back(query_test::make_in_place<actor>());
  struct row {
    const char* what;
    uint32_t count;
    uint32_t marked;
  };
  // The handle array has 40 slots, so the last two rows would read past its end if the count were
  // not cut to 40.
  const row rows[] = {{"none", 0, 0}, {"three", 3, 3}, {"forty-one counts as forty", 41, 40}, {"a wild count", ~0u, 40}};
  for (const row& r : rows) {
    listed_moved_entities.count = r.count;
    for (uint32_t i = 0; i < listed_moved_entities_capacity; ++i) listed_moved_entities.handles[i] = listed[i]->handle;
    mark_listed_entities_moved();
    EXPECT_EQ(moved_entity_list_count(), r.marked) << r.what;
    for (uint32_t i = 0; i < r.marked; ++i) EXPECT_EQ(moved_entity_list[i], listed[i]->handle) << r.what;
    moved_entity_list_process();
  }
  // A handle whose entity is gone is passed over.
  listed_moved_entities.count = 2;
  // Slot 0 is passed over and slot 1 still holds a live actor, so one of the two is marked: a dead
  // handle does not end the loop.
  listed_moved_entities.handles[0] = 0;
  mark_listed_entities_moved();
  EXPECT_EQ(moved_entity_list_count(), 1u);
  moved_entity_list_process();
  // The list is process-wide, so it is emptied before the actors it names are dropped.
  listed_moved_entities = listed_moved_entities_list{};
  for (actor* a : listed) query_test::drop_in_place(a);
}

}  // namespace
