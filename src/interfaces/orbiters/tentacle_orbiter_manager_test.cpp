/*
 * Drives the one orbiter manager through its public calls and then reads its records, strands and
 * tubes directly. A typical test copies the default parameter block, changes a few fields, creates
 * an orbiter, steps the frame pass by hand and checks counters or strand state. The manager is a
 * singleton, so the fixture makes a new strand pool before a test and destroys it afterwards.
 * Orbiters that are not persistent answer -1 instead of an index; tests therefore look at record
 * 0, which holds only while nothing else has been created since the pool was made or reset.
 */
#include "interfaces/orbiters/tentacle_orbiter_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "audio/game_sound_objects.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "entity/polytube/polytube.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/ai_data/orbiter_params_writer.h"
#include "interfaces/orbiters/orbiter_listener_ops.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/sound/sound_interface.h"

namespace {

// A reference, not a copy: assigning to g_hero writes the hero slot of the shared game state
// itself.
entity*& g_hero = g_game_state.hero;  // put back by the fixture's scope

// Owns the entities that strands point at by handle, and the saved game state. Both are released
// by hand in TearDown, because members would otherwise live until the fixture's destructor, after
// the base class has torn the world down.
class Orbiters : public entity_test::world_fixture {
 protected:
  // Order matters: the base world comes first, and the game state is saved before the hero is
  // cleared, so the value put back later is the earlier hero. The fixed seed makes the strands'
  // random draws repeatable, and without the pool creation would answer -2.
  void SetUp() override {
    world_fixture::SetUp();
    std::srand(1);
    game_.emplace(g_game_state);
    g_hero = nullptr;
    mgr().create_strand_pool(nullptr);
    target_ = make_entity(vector3d(0.0f, 0.0f, 10.0f));
  }
  // Undoes SetUp from the inside out: the pool goes while the entities its strands name still
  // exist, then the entities, then the saved game state, and the base world last. target_ dangles
  // once entities_ is cleared.
  void TearDown() override {
    mgr().destroy_strand_pool();
    entities_.clear();
    game_.reset();
    world_fixture::TearDown();
  }

  static tentacle_orbiter_manager& mgr() { return tentacle_orbiter_manager::instance(); }

  // The fixture keeps ownership. Growing the vector moves only the unique_ptrs, so a returned
  // pointer stays good until its own element is removed.
  entity* make_entity(const vector3d& at) {
    entities_.push_back(std::make_unique<entity>(string_hash("orbited"), 0u));
    entities_.back()->set_abs_position(at);
    return entities_.back().get();
  }

  // The defaults of the reward code's block.
  static Ise::ise_tentacle_orbiter_params params() { return Ise::default_tentacle_orbiter_params(); }

  // Frames of dt until every strand is back in the pool (at most `limit`).
  static int frames_until_done(float dt, int limit = 10000) {
    // Counts frame passes, not seconds, and waits for the whole pool rather than one orbiter. The
    // answer is 0 when nothing is live, and a result equal to the limit can mean that strands are
    // still running.
    int frames = 0;
    while (mgr().strands_in_use > 0 && frames < limit) {
      mgr().frame_advance(dt);
      ++frames;
    }
    return frames;
  }

  entity* target_ = nullptr;
  std::vector<std::unique_ptr<entity>> entities_;
  std::optional<scoped_game_state> game_;
};

// The writer's image, taken in place, is the block the orbiter code reads,
// and its defaults are the reward code's.
TEST_F(Orbiters, TheWrittenBlockReadsAsTheDefaults) {
  const std::vector<uint8_t> image = orbiter_params_image(orbiter_params_desc{});
  ASSERT_EQ(image.size(), sizeof(Ise::ise_tentacle_orbiter_params));
  const Ise::ise_tentacle_orbiter_params defaults = params();
  // The comparison covers all 464 bytes, so the unread words and the pad bytes must agree too, not
  // just the named fields.
  EXPECT_EQ(std::memcmp(image.data(), &defaults, image.size()), 0);
}

TEST_F(Orbiters, CreationAnswersTheIndexForPersistentMinusOneOtherwiseMinusTwoOnFailure) {
  Ise::ise_tentacle_orbiter_params p = params();
  // Takes record 0 although the caller gets no index back; that is why the persistent orbiter
  // below answers 1.
  const int32_t fire_and_forget = mgr().create_orbiter(0, target_->handle, 0, p, 0u);
  EXPECT_EQ(fire_and_forget, -1);
  EXPECT_EQ(mgr().strands_in_use, 1);

  p.persistent = 1;
  const int32_t kept = mgr().create_orbiter(0, target_->handle, 0, p, 0u);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(mgr().orbiters_in_use, 2);

  // A stale target, a stale source and no strands asked for: nothing runs,
  // and the record goes back at once.
  entity* gone = make_entity(vector3d(1, 0, 0));
  // The handle is read before pop_back destroys the entity; afterwards gone points at freed
  // memory.
  const uint32_t stale = gone->handle;
  entities_.pop_back();
  // p is still persistent here, so a successful creation would answer an index of 0 or more and
  // could not be mistaken for the failure code.
  EXPECT_EQ(mgr().create_orbiter(0, stale, 0, p, 0u), -2);
  EXPECT_EQ(mgr().create_orbiter(stale, target_->handle, 0, p, 0u), -2);
  p.strand_count = 0;
  EXPECT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -2);
  // Unchanged from before the three failures: a failed creation leaks neither a record nor a
  // strand.
  EXPECT_EQ(mgr().orbiters_in_use, 2);
  EXPECT_EQ(mgr().strands_in_use, 2);
}

TEST_F(Orbiters, AnOrbiterNeverHoldsATwentyFirstStrand) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.persistent = 1;
  p.strand_count = 15;
  const int32_t index = mgr().create_orbiter(0, target_->handle, 0, p, 0u);
  ASSERT_GE(index, 0);
  // 15 strands and 10 more would be 25, so only 5 are added. The call still answers the record
  // index, which means a caller has to read strand_count to learn how many it got.
  EXPECT_EQ(mgr().add_strands(index, 0, target_->handle, 0, 10, nullptr, 0u), index);
  EXPECT_EQ(mgr().orbiters[index].strand_count, 20u);
  EXPECT_EQ(mgr().strands_in_use, 20);
  // Full already: the record's own answer, nothing added.
  EXPECT_EQ(mgr().add_strands(index, 0, target_->handle, 0, 1, nullptr, 0u), index);
  EXPECT_EQ(mgr().strands_in_use, 20);
}

TEST_F(Orbiters, WithEveryStrandTakenANewOrbiterFailsAndKeepsNoRecord) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.persistent = 1;
  p.strand_count = 20;
  // Ten orbiters of 20 strands use up all 200 pool strands while 190 records are still free, so
  // the failure below can only come from the strands.
  for (int i = 0; i < 10; ++i) ASSERT_GE(mgr().create_orbiter(0, target_->handle, 0, p, 0u), 0);
  EXPECT_EQ(mgr().strands_in_use, 200);
  EXPECT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -2);
  EXPECT_EQ(mgr().orbiters_in_use, 10);
}

TEST_F(Orbiters, PointLimitsStayWithinTheTrail) {
  struct row {
    // Worked from the 0.7 scaling: a budget of 10 gives 7, 100 gives 70 and is held at 10, the
    // trail's length. Budget 2 with range 10 gives a base of trunc(1.4) = 1 and a random part from
    // 7, hence 1 to 7. Negative values must still leave one point.
    int32_t budget, range, low, high;
  } rows[] = {{10, 0, 7, 7}, {0, 0, 1, 1}, {100, 0, 10, 10}, {2, 10, 1, 7}, {-5, -5, 1, 1}};
  for (const row& r : rows) {
    Ise::ise_tentacle_orbiter_params p = params();
    p.point_budget = r.budget;
    p.point_budget_range = r.range;
    p.strand_count = 5;
    // Frees the previous row's strands and makes the next orbiter record 0 again, which the loop
    // below reads.
    mgr().reset();
    ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
    // Five strands mean five separate draws from the range, so the bounds are tested on more than
    // one random value.
    for (uint32_t i = 0; i < 5; ++i) {
      const int32_t limit = mgr().strands[mgr().orbiters[0].strand_index[i]].point_limit;
      EXPECT_GE(limit, r.low) << r.budget << " " << r.range;
      EXPECT_LE(limit, r.high) << r.budget << " " << r.range;
    }
  }
}

TEST_F(Orbiters, NoTravelTimeMeansTheStrandHasArrived) {
  orbiter_strand s{};
  // Zero and negative travel times must both give 1; dividing by them would give no usable
  // progress.
  for (float travel : {0.0f, -1.0f}) {
    s.travel_time = travel;
    s.linger_time = 0.0f;
    s.time_left = 0.0f;
    EXPECT_EQ(s.progress(0.1f), 1.0f);
  }
  // Half a second left and a step of half a second: one of two seconds
  // travelled.
  s.travel_time = 2.0f;
  s.time_left = 0.5f;
  EXPECT_FLOAT_EQ(s.progress(0.5f), 0.5f);
  // With the full two seconds left nothing has been travelled, and taking the step off as well
  // would make progress negative.
  s.time_left = 2.0f;
  EXPECT_FLOAT_EQ(s.progress(0.5f), 0.0f);  // before the start: clamped
}

// The tube gets one head sample per update: the fixed step keeps the number
// of updates a strand lives independent of the frame rate.
TEST_F(Orbiters, AFixedStepStrandTakesAsManyUpdatesAtThirtyAsAtSixtyFramesASecond) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.fixed_step = 1;
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  // Both runs count calls of frame_advance. Equal counts mean the strand ignores the length of dt,
  // so at 60 frames a second it lasts half as long in real time.
  const int at_30 = frames_until_done(1.0f / 30.0f);
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  const int at_60 = frames_until_done(1.0f / 60.0f);
  EXPECT_EQ(at_30, at_60);
  EXPECT_GT(at_30, 30);  // a second of travel, then the trail shrinks away

  p.fixed_step = 0;
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  const int free_30 = frames_until_done(1.0f / 30.0f);
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  const int free_60 = frames_until_done(1.0f / 60.0f);
  // One second of travel takes about 30 passes at 1/30 and about 60 at 1/60, while the shrinking
  // costs one point a pass at either rate. The expected gap is therefore near 30, and 20 leaves
  // room for rounding.
  EXPECT_GT(free_60, free_30 + 20);
}

TEST_F(Orbiters, AFinishedStrandShrinksItsTrailAwayBeforeItIsFreed) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.fixed_step = 1;
  // A tenth of a second is only a few fixed steps, which leaves a short trail to shrink.
  p.travel_time = Ise::orbiter_range{0.1f, 0.0f};
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  // The reference outlives the strand's use, because freeing a strand only returns it to the pool.
  // It is fetched now, while record 0 still lists it.
  orbiter_strand& s = mgr().strands[mgr().orbiters[0].strand_index[0]];
  int steps = 0;
  while (!s.finishing && steps < 100) {
    mgr().frame_advance(1.0f / 30.0f);
    ++steps;
  }
  ASSERT_TRUE(s.finishing);
  EXPECT_TRUE(s.tube->is_visible_now());
  // Saved before the loop, since each pass lowers live_count.
  const int32_t live = s.live_count;
  ASSERT_GT(live, 0);
  // One point a step, and the step that takes it below zero frees it.
  for (int32_t i = 0; i <= live; ++i) {
    EXPECT_EQ(mgr().strands_in_use, 1) << i;
    mgr().frame_advance(1.0f / 30.0f);
  }
  EXPECT_EQ(mgr().strands_in_use, 0);
  EXPECT_EQ(mgr().orbiters_in_use, 0);  // not persistent: freed in the same pass
  EXPECT_FALSE(s.tube->is_visible_now());
}

TEST_F(Orbiters, AChasingStrandIsFreedOnTheStepItReachesItsTarget) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.chase = 1;
  p.chase_start = 0.0f;
  // Capture is a squared distance, so this is a radius of 1000, far more than the target's 10
  // units from the origin.
  p.capture = 1.0e6f;  // anywhere counts as reached once the chase starts
  p.fixed_step = 1;
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  mgr().frame_advance(1.0f / 30.0f);
  // A single pass is enough: a caught strand skips the point-by-point shrinking that a strand at
  // the end of its travel goes through.
  EXPECT_EQ(mgr().strands_in_use, 0);
  EXPECT_EQ(mgr().orbiters_in_use, 0);
}

TEST_F(Orbiters, APersistentRecordStaysUntilReleasedThenItsStrandsRunOut) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.persistent = 1;
  p.endless = 1;
  p.strand_count = 3;
  const int32_t index = mgr().create_orbiter(0, target_->handle, 0, p, 0u);
  ASSERT_GE(index, 0);
  // 120 passes of 1/30 are four seconds, well beyond the one second of default travel, so only the
  // endless byte can be keeping the strands alive.
  for (int i = 0; i < 120; ++i) mgr().frame_advance(1.0f / 30.0f);
  EXPECT_EQ(mgr().strands_in_use, 3);  // endless: still orbiting
  mgr().release_orbiter(index);
  // A trail holds at most 10 points and loses one a pass, plus the pass that takes the count below
  // zero: 11 at most.
  EXPECT_LE(frames_until_done(1.0f / 30.0f), 11);
  EXPECT_EQ(mgr().orbiters_in_use, 0);
  EXPECT_EQ(mgr().orbiters[index].in_use, 0);
}

TEST_F(Orbiters, AStrandOfAHiddenOwnerIsDoneAtOnce) {
  Ise::ise_tentacle_orbiter_params p = params();
  // Endless rules out the end of travel as a reason for the strand to stop, leaving the owner's
  // flag as the cause.
  p.endless = 1;
  entity* owner = make_entity(vector3d(0, 0, 0));
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, owner->handle), -1);
  mgr().frame_advance(1.0f / 30.0f);
  // The control step: with the owner still showing, the strand survives a pass.
  EXPECT_EQ(mgr().strands_in_use, 1);
  owner->flags2 |= entity_base::flags2_suspended;
  mgr().frame_advance(1.0f / 30.0f);
  EXPECT_EQ(mgr().strands_in_use, 0);
}

TEST_F(Orbiters, AHeadOnItsTargetOrHeadingAwayKeepsAUnitDirection) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.endless = 1;
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  orbiter_strand& s = mgr().strands[mgr().orbiters[0].strand_index[0]];
  const orbiter_record& record = mgr().orbiters[0];
  const vector3d at(0.0f, 0.0f, 10.0f);
  // The two cases where the turn has no natural direction. On the target, the offset has zero
  // length and cannot be normalised; at z = 11 heading up, the target lies exactly behind, so the
  // cross product gives no axis to turn about.
  for (const vector3d& head : {at, vector3d(0.0f, 0.0f, 11.0f)}) {
    s.head = head;
    s.head_dir = vector3d(0.0f, 0.0f, 1.0f);
    // Called directly, without a frame pass, so head and head_dir are exactly the values set
    // above. Whether it arrived does not matter here.
    s.steer_head(1.0f / 30.0f, at, record);
    EXPECT_TRUE(std::isfinite(s.head.x) && std::isfinite(s.head.y) && std::isfinite(s.head.z));
    EXPECT_NEAR(vector3d_length_squared(s.head_dir), 1.0f, 1e-4f);
  }
}

// Widths along the tube: (tip, taper, live, limit) and the widths of points
// 0 to 11; -1 marks a point the pass leaves alone.
TEST_F(Orbiters, WidthsFollowTheTrailAndTheTaper) {
  struct row {
    uint8_t tip, taper;
    int32_t live, limit;
    float want[12];  // points 0 .. 11
  } rows[] = {
      // Plain: points 8 to 6 (i = 2 .. live - 1); the point next to the head
      // and the tip are left alone.
      {0, 0, 5, 10, {-1, 0, 0, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0, -1, -1}},
      // Tip and taper from 0.1 to 0: five steps of -0.02.
      {1, 1, 4, 4, {-1, 0, 0, 0, 0, 0, 0, 0.02f, 0.04f, 0.06f, 0.08f, -1}},
  };
  Ise::ise_tentacle_orbiter_params p = params();
  p.endless = 1;
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  orbiter_strand& s = mgr().strands[mgr().orbiters[0].strand_index[0]];
  orbiter_record& record = mgr().orbiters[0];
  for (const row& r : rows) {
    // Written into the record's own copy of the parameters, because apply_widths reads the record
    // and later changes to p would not reach it.
    record.params.tip = r.tip;
    record.params.taper = r.taper;
    record.params.layer_width_scale = 2.0f;
    s.start_width = 0.1f;
    s.end_width = 0.0f;
    s.live_count = r.live;
    s.point_limit = r.limit;
    // Fills the points with a width no pass would produce, so a point that was skipped can be told
    // from one that was set to 0.
    for (uint32_t k = 0; k < 12; ++k) s.set_point_width(k, -1.0f, 1.0f);
    s.apply_widths(record);
    const polytube_strand& layer = *s.tube->strand_ptrs[0];
    for (uint32_t k = 0; k < 12; ++k) {
      EXPECT_NEAR(layer.widths[k].a, r.want[k], 1e-6f) << "tip " << int(r.tip) << " point " << k;
      // A skipped point still holds the fill's -1 in both values, as the fill used a layer scale
      // of 1, so the factor of 2 applies only to points the pass wrote.
      if (r.want[k] >= 0.0f) {
        EXPECT_NEAR(layer.widths[k].b, 2.0f * r.want[k], 1e-6f) << k;
      }
    }
  }
}

// A polytube attach is one of its ends: a strand leaves from the first point
// and heads for the last, the other way round when the record's reverse
// byte and the tube's own reversed byte differ.
TEST_F(Orbiters, APolytubeAttachIsTheEndItsDirectionSays) {
  polytube tube(string_hash("web_line"), 0u);
  // The tube sits at y = 2 while its points are at y = 0 in its own frame; the head's y of 2 below
  // shows that the ends are taken in world space.
  tube.set_abs_position(vector3d(0.0f, 2.0f, 0.0f));
  for (float x : {1.0f, 2.0f, 3.0f}) tube.add_control_pt(vector3d(x, 0.0f, 0.0f));
  struct row {
    uint8_t reverse, reversed;
    float source_x, target_x;
  } rows[] = {{0, 0, 1.0f, 3.0f}, {1, 0, 3.0f, 1.0f}, {1, 1, 1.0f, 3.0f}, {0, 1, 3.0f, 1.0f}};
  for (const row& r : rows) {
    mgr().reset();
    Ise::ise_tentacle_orbiter_params p = params();
    p.reverse = r.reverse;
    p.endless = 1;
    tube.reversed = r.reversed;
    // The same tube is both source and target, so one strand shows both ends: it starts at one and
    // heads for the other.
    ASSERT_EQ(mgr().create_orbiter(tube.handle, tube.handle, 0, p, 0u), -1);
    orbiter_strand& s = mgr().strands[mgr().orbiters[0].strand_index[0]];
    EXPECT_FLOAT_EQ(s.head.x, r.source_x) << int(r.reverse) << int(r.reversed);
    EXPECT_FLOAT_EQ(s.head.y, 2.0f);
    // last_target is filled in by the frame pass, so it can be checked only after one.
    mgr().frame_advance(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(s.last_target.x, r.target_x) << int(r.reverse) << int(r.reversed);
  }
}

TEST_F(Orbiters, StrandLayersAreSetUpFromTheLayerBlock) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.layer_count = 2;
  // No random range, so the tube radius is exactly 0.04 and a layer width of 0.5 comes out as 0.02
  // at each point before the tip.
  p.start_width = Ise::orbiter_range{0.04f, 0.0f};
  p.layer.width = 0.5f;
  p.layer.width_range = 0.0f;
  p.layer.scale = 1.0f;
  // Only the second flag byte is changed. It shows up as v_window_back, while v_flip stays 0.
  p.layer_flags[1] = 1;
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  const orbiter_strand& s = mgr().strands[mgr().orbiters[0].strand_index[0]];
  EXPECT_FLOAT_EQ(s.tube->tube_radius, 0.04f);
  EXPECT_EQ(s.tube->render_kind_a, 3u);
  EXPECT_EQ(s.tube->render_kind_b, 1u);
  EXPECT_EQ(s.tube->strands_animated, 1);
  ASSERT_EQ(s.tube->strands_used, 2);
  for (int l = 0; l < 2; ++l) {
    const polytube_strand& layer = *s.tube->strand_ptrs[l];
    ASSERT_EQ(layer.animated.size(), 12u);
    for (uint32_t k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(layer.animated[k].a, 0.02f) << k;  // 0.5 of the radius
    EXPECT_EQ(layer.animated[10].a, 0.0f);  // the pointed tip
    EXPECT_EQ(layer.animated[11].b, 0.0f);
    EXPECT_EQ(layer.taper_end, 1);
    EXPECT_FLOAT_EQ(layer.base_a, 0.5f);
    EXPECT_FLOAT_EQ(layer.width_scale_a, 1.0f);
    EXPECT_EQ(layer.animated_flag, 1);  // the first flag byte's default
    EXPECT_EQ(layer.v_window_back, 1);
    EXPECT_EQ(layer.v_flip, 0);
    EXPECT_FLOAT_EQ(layer.layer_value, p.layer.width_range);
    EXPECT_FLOAT_EQ(layer.widths[10].a, 0.0f) << "no tip byte: the point widths start at 0";
  }
  // The layer's second random word is never a multiple of 23.
  bool replaced = false;
  // Roughly one random word in 23 is a multiple of 23, so 300 seeds should meet about 13 of them.
  // The reset in each round keeps the pool from running out.
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::srand(seed);
    mgr().reset();
    ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
    const polytube_strand& layer = *mgr().strands[mgr().orbiters[0].strand_index[0]].tube->strand_ptrs[0];
    EXPECT_NE(layer.seed_b % 23u, 0u) << seed;
    // 7919 leaves 7 when divided by 23, so it passes the rule itself. Seeing it at least once
    // shows that the replacement really happens.
    replaced = replaced || layer.seed_b == 7919u;
  }
  EXPECT_TRUE(replaced);
}

// Colours blend group A into group B with the progress, and the minimum into
// the maximum with the trail's length.
TEST_F(Orbiters, ColoursFollowProgressAndTrailLength) {
  Ise::ise_tentacle_orbiter_params p = params();
  p.fixed_step = 1;
  // Group A runs from 0 to 0.7 with an intensity of 0 to 7, and group B is 1 throughout. Any share
  // of B in the result would therefore lift colour_start above 0.
  const float colours[16] = {0, 0, 0, 0, 0.7f, 0.7f, 0.7f, 7.0f, 1, 1, 1, 1, 1, 1, 1, 1};
  std::copy(std::begin(colours), std::end(colours), p.colour_ranges);
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, 0u), -1);
  const orbiter_strand& s = mgr().strands[mgr().orbiters[0].strand_index[0]];
  // The expected colours below depend on this divisor, so the test stops here if the limit is not
  // 7.
  ASSERT_EQ(s.point_limit, 7);
  mgr().frame_advance(1.0f / 30.0f);  // progress 0, one sample of seven
  const polytube_strand& layer = *s.tube->strand_ptrs[0];
  EXPECT_FLOAT_EQ(layer.colour_start.r, 0.0f);
  // One sample of seven is a seventh of the way from minimum to maximum: 0.7 / 7 = 0.1 for red,
  // and 7 / 7 = 1 for the intensity.
  EXPECT_FLOAT_EQ(layer.colour_end.r, 0.1f);
  EXPECT_FLOAT_EQ(layer.colour_end.alpha, 1.0f);
}

TEST_F(Orbiters, RewardStrandsFinishingTogetherAreAnnouncedOncePerKind) {
  entity* hero = make_entity(vector3d(0, 0, 0));
  interface_table_get_or_create(hero, interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); });
  ASSERT_NE(create_sound_interface_on_demand(hero), nullptr);
  g_hero = hero;
  // Cleared after the hero's interfaces are made, so that only calls caused by the strands are
  // counted.
  sound_object_calls_clear();

  EXPECT_TRUE(spawn_reward_orbs(20.0f, 5, vector3d(5, 0, 0), target_->handle));
  EXPECT_TRUE(spawn_reward_orbs(7.5f, 5, vector3d(-5, 0, 0), target_->handle));
  EXPECT_TRUE(spawn_reward_orbs(3.0f, 6, vector3d(0, 5, 0), target_->handle));
  // Experience kinds 0 to 2 make no sound.
  EXPECT_TRUE(spawn_reward_orbs(4.0f, 1, vector3d(0, 5, 0), target_->handle));
  int frames = 0;
  // Leaves the loop at the first pass that frees any strand. The assertion after it then proves
  // that all four ended in that same pass, which the summing per kind relies on.
  while (mgr().strands_in_use == 4 && frames < 1000) {
    mgr().frame_advance(1.0f / 30.0f);
    ++frames;
  }
  ASSERT_EQ(mgr().strands_in_use, 0) << "the same travel: they finish in one pass";

  std::vector<std::pair<uint32_t, float>> rtpcs;
  std::vector<uint32_t> posts;
  for (const sound_object_call& c : sound_object_calls()) {
    if (c.kind == sound_object_call::rtpc) rtpcs.push_back({c.name, c.value});
    if (c.kind == sound_object_call::post) posts.push_back(c.name);
  }
  ASSERT_EQ(rtpcs.size(), 2u);
  EXPECT_EQ(rtpcs[0].first, string_hash("orb_xp_air_award_amount").value);
  // The two orbs of kind 5 are added into one announcement: 20 + 7.5 = 27.5. The lone orb of kind
  // 6 keeps its 3.
  EXPECT_FLOAT_EQ(rtpcs[0].second, 27.5f);
  EXPECT_EQ(rtpcs[1].first, string_hash("orb_xp_ground_award_amount").value);
  EXPECT_FLOAT_EQ(rtpcs[1].second, 3.0f);
  EXPECT_EQ(posts, (std::vector<uint32_t>{string_hash("orb_xp_air").value, string_hash("orb_xp_ground").value}));
  // The game state lets go of the hero before its interfaces are deleted. The hero itself stays in
  // entities_ until TearDown, so its pointer is cleared too.
  g_hero = nullptr;
  delete hero->interfaces;
  hero->interfaces = nullptr;
}

TEST_F(Orbiters, RewardColoursFollowTheKind) {
  Ise::ise_tentacle_orbiter_params p;
  orbiter_start_block start;
  reward_orb_params(12.0f, 6, p, start);
  // The minimum is a quarter of the maximum in each channel: 0.25 of (1, 0.1, 0.1, 3). Groups A
  // and B are the same, so the blend with progress leaves a reward orb's colour alone.
  const float group[8] = {0.25f, 0.025f, 0.025f, 0.75f, 1.0f, 0.1f, 0.1f, 3.0f};
  for (int k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(start.colour_ranges[k], group[k]) << k;
    EXPECT_FLOAT_EQ(start.colour_ranges[8 + k], group[k]) << k;
  }
  EXPECT_FLOAT_EQ(start.start_width, 0.025f);
  EXPECT_FLOAT_EQ(start.reward_amount, 12.0f);
  EXPECT_EQ(start.reward_kind, 6);
  // The record takes the block's colours in place of the parameters'.
  ASSERT_EQ(mgr().create_orbiter(0, target_->handle, 0, p, start), -1);
  // Index 3 is the intensity of group A's minimum.
  EXPECT_FLOAT_EQ(mgr().orbiters[0].params.colour_ranges[3], 0.75f);
}

TEST_F(Orbiters, AListenerOrbitsItsOwnerAndReleasesThroughTheRecord) {
  entity* owner = make_entity(vector3d(0, 0, 0));
  Ise::ise_tentacle_orbiter_params p = params();
  p.persistent = 1;
  p.endless = 1;
  p.strand_count = 2;
  // With the conglomerate flag false the two member names play no part: the owner serves as both
  // source and target.
  const int32_t handle = orbiter_listener_add(owner, false, p, 0, 0);
  ASSERT_GE(handle, 0);
  const orbiter_strand& s = mgr().strands[mgr().orbiters[handle].strand_index[0]];
  EXPECT_EQ(s.source, owner->handle);
  EXPECT_EQ(s.target, owner->handle);
  EXPECT_EQ(s.owner, owner->handle);
  // Asks for the block's strand_count again, so 2 and 2 make the 4 checked below, all in the same
  // record.
  orbiter_listener_add_strands(owner, false, handle, p, 0, 0);
  EXPECT_EQ(mgr().orbiters[handle].strand_count, 4u);
  orbiter_listener_release(handle);
  // The limit of 50 keeps the test short if the release has no effect, since endless strands would
  // otherwise run on. The record count on the next line is the real check.
  frames_until_done(1.0f / 30.0f, 50);
  EXPECT_EQ(mgr().orbiters_in_use, 0);
  // A conglomerate listener whose members are missing has no target.
  EXPECT_EQ(orbiter_listener_add(owner, true, p, string_hash("a").value, string_hash("b").value), -2);
}

// A conglomerate listener flies from one named member to another; the
// third member "entity_is_parent" is the conglomerate itself.
TEST_F(Orbiters, AConglomerateListenerResolvesItsMembersByName) {
  conglomerate_image_contents c;
  c.base.id = 5000;
  c.base.flags = entity_base::flag_visible;
  for (uint32_t id : {150u, 250u}) {
    conglomerate_image_member m;
    m.contents.id = id;
    m.contents.flags = entity_base::flag_visible;
    m.local_index = id == 150 ? 0 : 1;
    c.members.push_back(m);
  }
  // Matrices are matched to members by position: member 150 has local index 0 and stands at x =
  // -3, member 250 has index 1 and stands at x = 4.
  c.member_world = {image_matrix_at(-3, 0, 0), image_matrix_at(4, 0, 0)};
  c.member_local = {image_matrix_at(-3, 0, 0), image_matrix_at(4, 0, 0)};
  fixture_buffer image(conglomerate_image_write(c));
  conglomerate* body =
      as_conglomerate(create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(body, nullptr);

  Ise::ise_tentacle_orbiter_params p = params();
  p.third_member = string_hash("entity_is_parent");
  // The members are named by id here, but the strand stores the handles they resolve to. The block
  // is not persistent, so success is -1.
  ASSERT_EQ(orbiter_listener_add(body, true, p, 150, 250), -1);
  const orbiter_strand& s = mgr().strands[mgr().orbiters[0].strand_index[0]];
  EXPECT_EQ(s.source, body->get_member(0)->handle);
  EXPECT_EQ(s.target, body->get_member(1)->handle);
  EXPECT_EQ(s.third, body->handle);
  EXPECT_EQ(s.owner, body->handle);
  EXPECT_FLOAT_EQ(s.head.x, -3.0f);  // leaves from member 150
  EXPECT_EQ(orbiter_listener_add(body, true, p, 150, 999), -2) << "no member of that name";
  // Frees the strand while the members it refers to still exist; only then are they released.
  mgr().reset();
  body->release_members();
}

}  // namespace
