// Scenes of props on the test city, run through the whole physics frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/jobs/job_batch.h"
#include "physics/game/physics_substep_stage.h"
#include "physics/game/props/prop_scene_test_support.h"

namespace {

// The crate has come to rest lying on a face: one of its axes is upright.
bool lies_flat(const matrix4x4& m) {
  float upright = 0.0f;
  for (int k = 0; k < 3; ++k) upright = std::max(upright, std::fabs(m.m[k][1]));
  return upright > 0.999f;
}

int32_t bodies_in_use() { return g_phys_body_records.count(); }

// Steps until no crate has a body left (at most `frames`); the frames taken.
int run_until_released(int frames) {
  for (int f = 0; f < frames; ++f) {
    prop_scene::scene::step();
    if (bodies_in_use() == 0) return f + 1;
  }
  return frames;
}

TEST(PropScenes, CratesDroppedOnRoofsAndStreetsComeToRestAndAreReleasedThere) {
  struct mode_case {
    uint32_t mode;
    int32_t records_left;  // 0x2 destroys a record once its last body rests
  };
  for (const mode_case& c : {mode_case{0x3, 0}, mode_case{0x1, 20}}) {
    SCOPED_TRACE(c.mode);
    prop_scene::desc d;
    d.crates = 20;
    d.start_mode = c.mode;
    prop_scene::scene s(d);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(bodies_in_use(), 20);
    const int frames = run_until_released(600);
    EXPECT_LT(frames, 600) << "still moving: " << bodies_in_use();
    EXPECT_EQ(g_phys_entity_records.count(), c.records_left);
    for (size_t i = 0; i < s.crates.size(); ++i) {
      SCOPED_TRACE(i);
      const actor* crate = s.crates[i];
      EXPECT_FALSE(crate->flags2 & entity_flags2_has_body);
      const vector3d at = s.position(crate);
      const vector3d from(s.crate_poses[i].m[3][0], s.crate_poses[i].m[3][1], s.crate_poses[i].m[3][2]);
      // On the surface it was dropped over (the contact skin keeps it a
      // little above), near where it was dropped.
      EXPECT_GE(at.y, s.crate_ground[i] + prop_scene::crate_half);
      EXPECT_LT(at.y, s.crate_ground[i] + prop_scene::crate_half + 0.07f);
      EXPECT_LT(std::hypot(at.x - from.x, at.z - from.z), 1.0f);
      EXPECT_TRUE(lies_flat(*crate->world_po));
    }
  }
}

}  // namespace

namespace {

// A crate resting on the street at `dx` along the street strip of the city's
// first plot (z 5 units into the plot: clear of its building).
vector3d on_street(const prop_scene::scene& s, float dx) {
  const vector3d corner = s.plot_corner(s.layout.regions[0].buildings[0]);
  return vector3d(corner.x + dx, prop_scene::scene::resting_height(0.0f), corner.z + 5.0f);
}

prop_scene::desc empty_city() {
  prop_scene::desc d;
  d.crates = 0;
  return d;
}

TEST(PropScenes, ASlidingCrateStartsTheCrateItMeetsAndPushesIt) {
  prop_scene::scene s(empty_city());
  ASSERT_TRUE(s.ok());
  actor* mover = s.add_crate(on_street(s, 12.0f));
  actor* still = s.add_crate(on_street(s, 15.0f));
  const vector4 push(10, 0, 0, 0);
  ASSERT_NE(phys_entity_start(mover, 3, &push, 0.0f, nullptr), nullptr);
  int started_at = -1;
  for (int f = 0; f < 90; ++f) {
    prop_scene::scene::step();
    if (started_at < 0 && (still->flags2 & entity_flags2_has_body)) started_at = f;
  }
  EXPECT_GE(started_at, 0) << "never started";
  EXPECT_GT(s.position(still).x, on_street(s, 15.0f).x + 0.2f);  // pushed along the street
  EXPECT_LT(s.position(mover).x, s.position(still).x - 0.9f);    // never through it
}

TEST(PropScenes, AFastCrateHeadingThroughAThinWallEndsBeforeIt) {
  prop_scene::desc d = empty_city();
  auto s = std::make_unique<prop_scene::scene>(d);  // where the street is
  const vector3d from = on_street(*s, 20.0f);
  const float wall = from.x + 10.0f;
  d.extra_leaves.push_back(static_world_test::box_leaf(vector3d(wall, 0.0f, from.z - 5.0f),
                                                       vector3d(wall + 0.2f, 3.0f, from.z + 5.0f)));
  s.reset();
  s = std::make_unique<prop_scene::scene>(d);
  actor* crate = s->add_crate(from);
  const vector4 fast(120, 0, 0, 0);  // 4 units a frame: a wall 0.2 thick is passed between two frames
  phys_entity_record* r = phys_entity_start(crate, 0, &fast, 0.0f, nullptr);
  ASSERT_NE(r, nullptr);
  float furthest = from.x;
  for (int f = 0; f < 30; ++f) {
    prop_scene::scene::step();
    const float x = s->position(crate).x;
    furthest = std::max(furthest, x);
    ASSERT_LT(x, wall - 0.09025f + 1e-3f) << "frame " << f;
  }
  EXPECT_GT(furthest, wall - 0.6f);  // it got to the wall
}

TEST(PropScenes, ACapsuleActorWalkingIntoACratePushesItThroughItsFollower) {
  prop_scene::scene s(empty_city());
  actor* crate = s.add_crate(on_street(s, 12.0f));
  ASSERT_NE(phys_entity_start(crate, 0, nullptr, 0.0f, nullptr), nullptr);
  const vector3d start(on_street(s, 9.5f).x, 0.0f, on_street(s, 0).z);
  actor* walker = s.add_capsule(start);
  for (int f = 0; f < 45; ++f) {
    prop_scene::scene::move(walker, vector3d(start.x + 0.1f * f, 0.0f, start.z));
    prop_scene::scene::step();
  }
  EXPECT_NE(follower_of(walker), nullptr);
  const vector3d at = s.position(crate);
  const vector3d walker_at = s.position(walker);
  EXPECT_GT(at.x, 12.0f + s.plot_corner(s.layout.regions[0].buildings[0]).x + 1.0f);
  // Ahead of the walker, not inside it.
  EXPECT_GT(at.x - walker_at.x, prop_scene::capsule_radius + prop_scene::crate_half - 0.15f);
}

}  // namespace

namespace {

// Repeats of the threaded run: RUVADE_STRESS_REPEATS when set (a longer
// soak), else three.
int stress_repeats() {
  const char* text = std::getenv("RUVADE_STRESS_REPEATS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 3;
}

// Crates dropped over every roof and street of the city while capsule actors
// walk from the street corners into the crates' strips: with three workers
// every frame's body states are those of the inline run.
void threaded_stress_matches_inline(uint32_t walkers) {
  prop_scene::desc d;
  d.crates = 144;
  d.capsule_actors = walkers;
  prop_scene::scene s(d);
  ASSERT_TRUE(s.ok());
  constexpr int frames = 240;
  int32_t most_followers = 0, most_bodies = 0;
  // The scene is below the prop passes' spread rule: waived, so that the
  // threaded run goes to the workers.
  jq_spread_rules_waiver on_workers;
  auto run = [&](bool jobs) {
    s.restart();
    jobs_enabled = jobs;
    std::vector<uint64_t> hashes;
    for (int f = 0; f < frames; ++f) {
      for (size_t i = 0; i < s.capsules.size(); ++i) {
        const vector3d& from = s.capsule_feet[i];
        s.move_capsule(i, vector3d(from.x + 0.08f * f, from.y, from.z));
      }
      prop_scene::scene::step();
      hashes.push_back(prop_scene::body_state_hash());
      most_followers = std::max(most_followers, follower_count());
      most_bodies = std::max(most_bodies, g_phys_body_records.count());
    }
    return hashes;
  };
  const std::vector<uint64_t> inline_run = run(false);
  // The run means something: crates fell and met the city and each other,
  // and the walkers met them.
  EXPECT_NE(inline_run.front(), inline_run.back());
  EXPECT_GT(most_followers, 0);
  EXPECT_GE(most_bodies, 144);

  prop_scene::workers three;
  ASSERT_TRUE(three.ok());
  const int repeats = stress_repeats();
  for (int r = 0; r < repeats; ++r) {
    const std::vector<uint64_t> threaded = run(true);
    ASSERT_EQ(threaded.size(), inline_run.size());
    for (size_t f = 0; f < threaded.size(); ++f)
      ASSERT_EQ(threaded[f], inline_run[f]) << "run " << r << ", first difference in frame " << f;
  }
}

TEST(PropScenes, AThreadedStressRunMatchesTheInlineRunFrameByFrame) { threaded_stress_matches_inline(36); }

// By the stage's own rules, with nothing waived: the crates' pair tests are
// many enough for the workers, their bodies' passes are not, and what the
// workers find is what the inline run finds.
TEST(PropScenes, ACratePilesPairQueriesGoToTheWorkersByTheirOwnRule) {
  prop_scene::desc d;
  d.crates = 144;
  prop_scene::scene s(d);
  ASSERT_TRUE(s.ok());
  constexpr int frames = 60;
  int32_t most_pairs = 0, built_by_jobs = 0;
  auto run = [&](bool jobs) {
    s.restart();
    jobs_enabled = jobs;
    std::vector<uint64_t> hashes;
    for (int f = 0; f < frames; ++f) {
      prop_scene::scene::step();
      hashes.push_back(prop_scene::body_state_hash());
      most_pairs = std::max(most_pairs, g_phys_stage_stats.pair_tests);
      built_by_jobs += g_phys_stage_stats.manifolds_built_by_jobs;
    }
    return hashes;
  };
  const std::vector<uint64_t> inline_run = run(false);
  EXPECT_EQ(built_by_jobs, 0) << "inline, every contact is built on this thread";
  EXPECT_GE(most_pairs, 48) << "the pile is crowded enough for the workers";
  EXPECT_LT(g_phys_body_records.count(), 256) << "and its bodies too few";

  prop_scene::workers three;
  ASSERT_TRUE(three.ok());
  const std::vector<uint64_t> threaded = run(true);
  // Contacts whose points a worker found: the pair queries went to them.
  EXPECT_GT(built_by_jobs, 0);
  ASSERT_EQ(threaded.size(), inline_run.size());
  for (size_t f = 0; f < threaded.size(); ++f) ASSERT_EQ(threaded[f], inline_run[f]) << "first difference in frame " << f;
}

}  // namespace
