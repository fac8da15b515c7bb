#include "physics/game/physics_substep_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "physics/game/props/rigid_body_event.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision_job_types.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/candidates/gjk_pair_cache.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_contacts.h"
#include "physics/game/props/prop_scene_test_support.h"

namespace {

using query_test::translation;

using prop_scene::body_state_hash;

// The test city, a game-sized world, and hull props over the centre
// district; every actor has dynamic collision.
class Stage : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    dynamic_ = std::make_unique<scoped_install<actor_physics_services>>(actor_physics,
                                                                     query_test::sphere_actor_physics(true));
    fresh_world();
    saved_jobs_ = jobs_enabled;
  }
  void TearDown() override {
    while (g_phys_entity_records.count() > 0) phys_entity_record_destroy(g_phys_entity_records.at(0));
    g_phys_body_records.reset();
    g_gjk_cache_records.reset();
    phys_actor_caches_reset();
    jobs_enabled = saved_jobs_;
    world_.reset();
    dynamic_.reset();
    for (actor* a : props_) ents_grid_remove(a);
    query_fixture::TearDown();
  }
  static void ents_grid_remove(actor* a) { entity_grid_remove(a); }
  // A new game-sized world with the stage as its sub-step callback, and
  // empty game-side pools.
  void fresh_world() {
    world_.reset();
    world_ = std::make_unique<phys_test::scoped_world>(phys_test::game_info());
    phys_world_set_substep_callback(&physics_substep_collide);
    g_phys_entity_records.reset();
    g_phys_body_records.reset();
    g_gjk_cache_records.reset();
    g_phys_entity_map_root = nullptr;
    phys_actor_caches_reset();
  }
  void threaded_matches_inline(bool walker);

  // Twelve crates in a pile over the roof of the centre district's first
  // building, and their first poses.
  std::vector<actor*> crate_pile(std::vector<matrix4x4>& poses) {
    const city_building& b = city->building(city->centre_region(), 0);
    const float roof = b.centre[1] * 2.0f;
    std::vector<actor*> crates;
    for (int i = 0; i < 12; ++i)
      crates.push_back(hull_prop(vector3d(b.centre[0] - 3.0f + 1.1f * (i % 4), roof + 1.0f + 1.1f * (i / 4),
                                          b.centre[2] + 0.3f * (i % 3))));
    poses.clear();
    for (actor* c : crates) poses.push_back(*c->world_po);
    return crates;
  }
  // A fresh world and pools each run (releases leave the pools' orders
  // permuted, and the pools' order is part of what runs compare), the
  // crates back at their first poses and falling.
  void drop_again(const std::vector<actor*>& crates, const std::vector<matrix4x4>& poses) {
    while (g_phys_entity_records.count() > 0) phys_entity_record_destroy(g_phys_entity_records.at(0));
    fresh_world();
    for (size_t i = 0; i < crates.size(); ++i) {
      *crates[i]->world_po = poses[i];
      entity_grid_update(crates[i]);
    }
    for (actor* c : crates) start(c, vector4(0, -1, 0, 0));
  }

  // A prop-able hull actor (a unit cube) at p, in the entity grid.
  actor* hull_prop(const vector3d& p) {
    auto hull = std::make_unique<test_hull>(test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f)));
    actor* a = ents->actor_at(p, &hull->geometry);
    a->flags |= entity_base::flag_visible;
    a->flags2 |= entity_base::flags2_mesh_collision;
    // In a region, or the write-back freezes its body (the physics reads no
    // more of the region than that there is one).
    a->regions[0] = reinterpret_cast<region*>(&region_token_);
    a->region_count = 1;
    entity_grid_update(a);
    hulls_.push_back(std::move(hull));
    props_.push_back(a);
    return a;
  }
  phys_entity_record* start(actor* a, const vector4& velocity) {
    phys_entity_record* r = phys_entity_start(a, 3, &velocity, 0.0f, nullptr);
    EXPECT_NE(r, nullptr);
    return r;
  }
  // The bodies' poses predicted for one sub-step, then the stage alone.
  static void collide(float h) {
    for (int32_t i = 0; i < g_phys_world->bodies.count; ++i)
      phys_pool_at<rigid_body>(g_phys_world->bodies, i)->predict(h);
    physics_substep_collide();
  }

  std::unique_ptr<scoped_install<actor_physics_services>> dynamic_;
  std::unique_ptr<phys_test::scoped_world> world_;
  std::vector<std::unique_ptr<test_hull>> hulls_;
  std::vector<actor*> props_;
  bool saved_jobs_ = false;
  // The fixture's scenes are far below the prop passes' spread rule: waived,
  // so that a run with jobs goes to the workers.
  jq_spread_rules_waiver on_workers_;
  uint32_t region_token_ = 0;
};

TEST_F(Stage, WithNothingMovingTheStageRunsAndRaisesNothing) {
  physics_substep_collide();
  EXPECT_EQ(g_phys_stage_stats.pair_tests, 0);
  EXPECT_EQ(g_phys_stage_stats.events, 0);
  EXPECT_EQ(g_phys_stage_stats.batch_rounds, 0);
  EXPECT_EQ(g_phys_candidates.arena, nullptr);  // nothing of the sub-step is left
}

TEST_F(Stage, AMovingPropStartsTheEntityItTouchesAfterTheBatchAndItsBodyJoinsTheSubStep) {
  const vector3d spot = query_test::stand_ins::street_spot(*city, 0, 10);
  actor* mover = hull_prop(spot);
  actor* touched = hull_prop(vector3d(spot.x + 0.95f, spot.y, spot.z));
  start(mover, vector4(2, 0, 0, 0));
  ASSERT_FALSE(touched->flags2 & entity_flags2_has_body);
  jobs_enabled = false;
  collide(0.02f);
  EXPECT_TRUE(touched->flags2 & entity_flags2_has_body);
  EXPECT_EQ(g_phys_stage_stats.started, 1);
  EXPECT_EQ(g_phys_stage_stats.batch_rounds, 2);  // the new body's batch ran in the same sub-step
  EXPECT_EQ(g_phys_body_records.count(), 2);
  EXPECT_GT(g_phys_stage_stats.pair_tests, 0);
}

TEST_F(Stage, APropWhoseOwnRecordIsStableCollidesAsSolidAndWakesNothing) {
  const vector3d spot = query_test::stand_ins::street_spot(*city, 0, 10);
  actor* resting = hull_prop(spot);
  actor* touched = hull_prop(vector3d(spot.x + 0.95f, spot.y, spot.z));
  phys_entity_record* r = start(resting, vector4(2, 0, 0, 0));
  r->first->body->flags |= rigid_body_stable;
  ASSERT_TRUE(phys_entity_record_is_stable(r));
  jobs_enabled = false;
  collide(0.02f);
  EXPECT_FALSE(touched->flags2 & entity_flags2_has_body);
  EXPECT_EQ(g_phys_stage_stats.started, 0);
  EXPECT_GT(g_phys_stage_stats.pair_tests, 0);  // tested against it as solid geometry
}

TEST_F(Stage, AFastPropWhosePathCrossesAWallIsPutBackBeforeIt) {
  const city_building& b = city->building(city->centre_region(), 0);
  const float wall = b.centre[0] - b.half_extents[0];
  const vector3d from(wall - 1.0f, b.centre[1], b.centre[2]);
  actor* crate = hull_prop(from);
  phys_entity_record* r = start(crate, vector4(120, 0, 0, 0));  // 4 units in a sub-step
  r->first->reference = vector3d(r->first->body->pose.m[3][0], r->first->body->pose.m[3][1],
                                 r->first->body->pose.m[3][2]);
  jobs_enabled = false;
  collide(1.0f / 30);
  const rigid_body* body = r->first->body;
  EXPECT_NEAR(body->predicted.m[3][0], wall - 0.095f * 0.95f, 1e-4f);
  EXPECT_NEAR(body->predicted.m[3][1], from.y, 1e-4f);
  EXPECT_NEAR(r->first->reference.x, wall - 0.09025f, 1e-4f);  // the next sweep starts there
}

TEST_F(Stage, ACapsuleActorPushesAPropThroughItsFollower) {
  actor* walker = ents->capsule_actor;
  const vector3d at(walker->world_po->m[3][0], walker->world_po->m[3][1], walker->world_po->m[3][2]);
  actor* crate = hull_prop(vector3d(at.x + 0.9f, at.y + 1.0f, at.z));
  phys_entity_record* r = start(crate, vector4(0, 0, 0, 0));
  jobs_enabled = false;
  collide(1.0f / 30);  // the follower is made after the batch that met the actor
  collide(1.0f / 30);
  kinematic_follower* f = follower_of(walker);
  ASSERT_NE(f, nullptr);
  const rbc_contact* c = phys_world_find_contact(r->first->body, f->body);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->current, nullptr);
  EXPECT_GT(c->current->point_count, 0u);
}

// Crates dropped on a roof (and, with a walker, a capsule actor walking
// among them, pushing through its follower): frame by frame the same with
// three workers as inline.
void Stage::threaded_matches_inline(bool walker) {
  const city_building& b = city->building(city->centre_region(), 0);
  const float roof = b.centre[1] * 2.0f;
  std::vector<matrix4x4> start_poses;
  const std::vector<actor*> crates = crate_pile(start_poses);
  // Two walkers on either side of the pile: their followers are made in the
  // same sub-step by different jobs.
  actor* person = ents->capsule_actor;
  actor* other = walker ? ents->actor_at(vector3d(0, 0, 0), ents->capsule_geometry(0.5f)) : nullptr;
  if (other != nullptr) entity_grid_update(other);
  const vector3d walk_from(b.centre[0] - 4.5f, roof, b.centre[2] + 0.3f);
  const vector3d other_from(b.centre[0] + 1.8f, roof, b.centre[2] + 0.3f);

  int32_t pair_tests = 0;
  int32_t queried_by_jobs = 0;
  int32_t built_by_jobs = 0;
  auto run = [&](bool jobs) {
    drop_again(crates, start_poses);
    jobs_enabled = jobs;
    std::vector<uint64_t> hashes;
    pair_tests = 0;
    queried_by_jobs = 0;
    built_by_jobs = 0;
    for (int frame = 0; frame < 40; ++frame) {
      if (walker) {
        ents->move(person, vector3d(walk_from.x + 0.1f * frame, walk_from.y, walk_from.z));
        ents->move(other, vector3d(other_from.x - 0.1f * frame, other_from.y, other_from.z));
      }
      physics_world_step(1.0f / 30);
      pair_tests += g_phys_stage_stats.pair_tests;
      queried_by_jobs += g_phys_stage_stats.pair_tests_queried_by_jobs;
      built_by_jobs += g_phys_stage_stats.manifolds_built_by_jobs;
      hashes.push_back(body_state_hash());
    }
    return hashes;
  };
  const std::vector<uint64_t> inline_run = run(false);
  EXPECT_EQ(built_by_jobs, 0);  // off the workers every manifold is built in the list's order
  // The run means something: the crates fell, met the roof and each other.
  EXPECT_NE(inline_run.front(), inline_run.back());
  EXPECT_GT(pair_tests, 12 * 40);
  if (walker) {
    EXPECT_NE(follower_of(person), nullptr);
    EXPECT_NE(follower_of(other), nullptr);
  }
  for (actor* c : crates) EXPECT_GT(c->world_po->m[3][1], roof);

  jq_init();
  jq_set_job_capacity(256);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(3);  // starts them
  prop_collisions_job_type.register_type();
  ragdoll_collisions_job_type.register_type();
  ASSERT_TRUE(prop_collisions_job_type.registered());
  // Several runs: a dependence on thread timing shows in some of them.
  for (int repeat = 0; repeat < 4; ++repeat) {
    const std::vector<uint64_t> threaded = run(true);
    EXPECT_EQ(threaded, inline_run) << "run " << repeat;
    // Most sub-steps' pair queries ran on the jobs, their contacts built
    // afterwards in the list's order.
    EXPECT_GT(queried_by_jobs, pair_tests / 2) << "run " << repeat;
    // and the jobs found the points of touching pairs' manifolds too.
    EXPECT_GT(built_by_jobs, 0) << "run " << repeat;
  }
  prop_collisions_job_type.unregister_type();
  ragdoll_collisions_job_type.unregister_type();
  jq_stop();
  jq_shutdown();
  if (walker) ents->move(person, query_test::stand_ins::street_spot(*city, -30, -30));
}

TEST_F(Stage, ThreeWorkersGiveTheInlineRunFrameByFrame) { threaded_matches_inline(false); }

TEST_F(Stage, ThreeWorkersGiveTheInlineRunWithACapsuleActorAmongTheProps) { threaded_matches_inline(true); }

// The pair queries handed to the jobs, their contacts built afterwards in
// the list's order, give what the engine's serial collision step gives.
TEST_F(Stage, PairQueriesRunAsJobsGiveTheSerialCollisionStep) {
  std::vector<matrix4x4> start_poses;
  const std::vector<actor*> crates = crate_pile(start_poses);
  jobs_enabled = false;
  const int32_t saved_least = phys_stage_pair_jobs_least;
  auto run = [&](int32_t least, int32_t& queried_by_jobs) {
    drop_again(crates, start_poses);
    phys_stage_pair_jobs_least = least;
    queried_by_jobs = 0;
    std::vector<uint64_t> hashes;
    for (int frame = 0; frame < 40; ++frame) {
      physics_world_step(1.0f / 30);
      queried_by_jobs += g_phys_stage_stats.pair_tests_queried_by_jobs;
      hashes.push_back(body_state_hash());
    }
    return hashes;
  };
  int32_t serial_jobs = 0, jobs = 0;
  const std::vector<uint64_t> serial = run(INT32_MAX, serial_jobs);
  const std::vector<uint64_t> by_jobs = run(8, jobs);
  phys_stage_pair_jobs_least = saved_least;
  EXPECT_EQ(serial_jobs, 0);
  EXPECT_GT(jobs, 0);
  EXPECT_NE(serial.front(), serial.back());
  EXPECT_EQ(by_jobs, serial);
}

// The sweep finds exactly the pairs a test of every pair finds, in the same
// order: boxes that touch at a face or an edge overlap (closed bounds),
// boxes with a NaN bound overlap nothing, and an inverted box is judged as
// the pair test judges it.
TEST(PropPairSweep, FindsThePairsATestOfEveryPairFindsInItsOrder) {
  std::mt19937 random(176);
  std::uniform_real_distribution<float> at(0.0f, 20.0f), size(0.0f, 3.0f);
  for (int round = 0; round < 50; ++round) {
    std::vector<phys_pair_box> boxes;
    for (int32_t i = 0; i < 120; ++i) {
      const vector3d lo(std::floor(at(random)), std::floor(at(random) / 4.0f), std::floor(at(random)));
      const vector3d hi(lo.x + std::floor(size(random)), lo.y + std::floor(size(random)), lo.z + std::floor(size(random)));
      boxes.push_back({lo, hi, i});  // whole numbers: many boxes just touch
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    boxes[7].min.x = nan;
    boxes[8].max.y = nan;
    std::swap(boxes[9].min.x, boxes[9].max.x);
    boxes[9].min.x += 1.0f;  // inverted on x
    std::vector<std::pair<int32_t, int32_t>> every;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j)
        if (phys_bounds_overlap(boxes[i].min, boxes[i].max, boxes[j].min, boxes[j].max))
          every.emplace_back(boxes[i].index, boxes[j].index);
    std::vector<std::pair<int32_t, int32_t>> swept;
    std::vector<phys_pair_box> copy = boxes;
    phys_overlapping_pairs(copy.data(), static_cast<int32_t>(copy.size()), swept);
    ASSERT_GT(every.size(), 20u);
    EXPECT_EQ(swept, every) << "round " << round;
  }
}

struct seen_event {
  uint32_t name;
  uint32_t recipient;
  uint32_t other;
  vector3d normal;
  vector3d position;
};
std::vector<seen_event> g_seen;
void note_event(event* e, uint32_t recipient, uint32_t data) {
  auto* r = static_cast<rigid_body_event*>(e);
  g_seen.push_back({data, recipient, r->handle_b, vector3d(r->normal[0], r->normal[1], r->normal[2]),
                    vector3d(r->position[0], r->position[1], r->position[2])});
}

class StageEvents : public Stage {
 protected:
  void SetUp() override {
    Stage::SetUp();
    event_registry_setup();
    g_seen.clear();
  }
  void TearDown() override {
    for (phys_ragdoll_collision* r : ragdolls_) phys_ragdoll_unregister(r);
    event_registry_shutdown();
    Stage::TearDown();
  }
  // A hand-built ragdoll of two capsule parts lying side by side at p.
  phys_ragdoll_collision* ragdoll_at(actor* owner, const vector3d& p) {
    auto rd = std::make_unique<phys_ragdoll_collision>();
    std::memset(static_cast<void*>(rd.get()), 0, sizeof(phys_ragdoll_collision));
    rd->entity = owner;
    rd->part_count = 2;
    rd->pair_count = 1;
    rd->pairs[0][0] = 0;
    rd->pairs[0][1] = 1;
    for (int k = 0; k < 2; ++k) {
      phys_ragdoll_part& part = rd->parts[k];
      static const float shape_block[7] = {-0.4f, 0, 0, 0.4f, 0, 0, 0.2f};
      shapes_.push_back(std::make_unique<phys_gjk_geom_capsule>(shape_block));
      part.shape = shapes_.back().get();
      part.body = phys_pool_alloc_rigid_body(false);
      matrix4x4 pose = translation(vector3d(p.x, p.y, p.z + 0.6f * k));
      const vector4 zero(0, 0, 0, 0);
      part.body->init(4.0f, vector4(1, 1, 1, 0), pose, vector4(0, -3, 0, 0), zero, 0.5f, 10);
      part.body->gravity_direction = vector4(0, -9.8f, 0, 0);
      part.bounding_centre = vector3d(0, 0, 0);
      part.bounding_radius = 0.6f;
      part.radius = 0.2f;
      part.last_centre = vector3d(p.x, p.y, p.z + 0.6f * k);
      part.part_index = k;
    }
    EXPECT_TRUE(phys_ragdoll_register(rd.get()));
    ragdolls_.push_back(rd.get());
    owned_.push_back(std::move(rd));
    return ragdolls_.back();
  }
  std::vector<std::unique_ptr<phys_gjk_geom_capsule>> shapes_;
  std::vector<std::unique_ptr<phys_ragdoll_collision>> owned_;
  std::vector<phys_ragdoll_collision*> ragdolls_;
};

TEST_F(StageEvents, AFallingPropRaisesCollidePropWithItsStrongestContact) {
  const city_building& b = city->building(city->centre_region(), 0);
  const float roof = b.centre[1] * 2.0f;
  actor* crate = hull_prop(vector3d(b.centre[0], roof + 0.6f, b.centre[2]));
  crate->add_callback(event_id::COLLIDE_PROP, note_event, event_id::COLLIDE_PROP, false);
  start(crate, vector4(0, -4, 0, 0));
  jobs_enabled = false;
  for (int frame = 0; frame < 5 && g_seen.empty(); ++frame) phys_world_step(1.0f / 30);
  ASSERT_FALSE(g_seen.empty());
  const seen_event& e = g_seen.front();
  EXPECT_EQ(e.name, uint32_t(event_id::COLLIDE_PROP));
  EXPECT_EQ(e.recipient, crate->handle);
  EXPECT_NEAR(std::fabs(e.normal.y), 1.0f, 1e-3f);  // the roof's normal
  EXPECT_NEAR(e.position.y, roof, 0.1f);
}

TEST_F(StageEvents, ARagdollOnARoofRaisesOneCollideRagdollForTheWorldAndIsMarkedHit) {
  const city_building& b = city->building(city->centre_region(), 0);
  const float roof = b.centre[1] * 2.0f;
  actor* owner = hull_prop(vector3d(b.centre[0] + 5.0f, roof + 5.0f, b.centre[2]));
  owner->add_callback(event_id::COLLIDE_RAGDOLL, note_event, event_id::COLLIDE_RAGDOLL, false);
  phys_ragdoll_collision* rd = ragdoll_at(owner, vector3d(b.centre[0], roof + 0.25f, b.centre[2]));
  jobs_enabled = false;
  for (int frame = 0; frame < 5 && g_seen.empty(); ++frame) {
    for (int32_t i = 0; i < g_phys_world->bodies.count; ++i) {
      rigid_body* body = phys_pool_at<rigid_body>(g_phys_world->bodies, i);
      body->force = vector4(0, -9.8f / body->inv_mass, 0, 0);
    }
    phys_world_step(1.0f / 30);
  }
  ASSERT_FALSE(g_seen.empty());
  // Both parts touch the bare world: one event, keyed by the world (no entity).
  EXPECT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].recipient, owner->handle);
  EXPECT_EQ(g_seen[0].other, 0u);
  EXPECT_TRUE(rd->was_hit);
  EXPECT_NEAR(std::fabs(rd->hit_normal.y), 1.0f, 1e-3f);
  // The ragdoll's box holds both parts, grown by 0.1.
  EXPECT_LE(rd->bounds_min.x, b.centre[0] - 0.6f - 0.1f + 1e-3f);
}

}  // namespace
