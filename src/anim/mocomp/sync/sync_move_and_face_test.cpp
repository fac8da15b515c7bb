/*
 * Drives two-actor alignment through a small world of `side` objects and checks where both actors
 * end up. Most tests build A and B with `make`, set parameters on their states, call `start` so
 * that the compensators are created from those states, then step `frame` and read positions, axes
 * and the slave instance's fields. The last part replaces the job types' callbacks with recording
 * wrappers and compares a run through the job step with an inline run of the same scene. `sides`
 * owns the actors, so a test that clears it must call `make` again before it uses `a` or `b`.
 */
#include "anim/mocomp/sync/sync_move_and_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "anim/jobs/animation_job_types.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "anim/mocomp/sync/sync_momentum.h"
#include "anim/mocomp/sync/sync_pair.h"
#include "anim/mocomp/sync/sync_pair_test_support.h"
#include "resources/params/param_list.h"

namespace sync_test {
namespace {

using als::sync_move_and_face;
constexpr uint32_t sync_class = sync_move_and_face::mash_class_hash;
constexpr uint32_t plain_class = als::use_anim_only::mash_class_hash;

// The value goes into the parameter list of that side's own state, so A and B can carry different
// values under one name.
void set_int(side& s, const char* name, int32_t v) { s.params().set_int(h(name), v); }
void set_float(side& s, const char* name, float v) { s.params().set_float(h(name), v); }
void set_vector(side& s, const char* name, const vector3d& v) { s.params().set_vector3d(h(name), v); }

// Measured from +z toward +x: (0,0,1) gives 0, (1,0,0) gives 90 and (0,0,-1) gives 180.
float heading_degrees(const vector3d& forward) { return std::atan2(forward.x, forward.z) * 57.29578f; }

class SyncPair : public pair_world {
 protected:
  // A, the master, at the origin facing +z; B, its slave, at `b_at` facing
  // `b_facing`; both run `a_class` and `b_class`.
  void make(uint32_t a_class = sync_class, uint32_t b_class = sync_class, vector3d b_at = {4.0f, 0.0f, 0.0f},
            vector3d b_facing = {0.0f, 0.0f, 1.0f}) {
    // The order of the `add` calls is the update order within a frame, so A's compensator updates
    // before B's. The sides are held by pointer, so `a` stays valid when `sides` grows for B.
    a = &add(a_class);
    b = &add(b_class);
    a->place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    b->place(b_at, b_facing);
    // This link is what makes `find_sync_pair` return (A, B) for B's compensator.
    b->follow(*a);
  }
  void start() {
    ASSERT_NE(a->start(), nullptr);
    ASSERT_NE(b->start(), nullptr);
  }
  side* a = nullptr;
  side* b = nullptr;
};

// With the built-in 0.5 s tween, 0.25 s gives a blend of 0.5. Two free sides share the correction,
// so each moves 4 x 0.5 / 2 = 1. In the second frame each covers half of the remaining 2, which
// takes a full blend and brings both to x = 2.
TEST_F(SyncPair, NeitherLockedEachClosesAQuarterAtAQuarterOfTheTweenAndTheyMeetInTheMiddle) {
  make();
  start();
  frame(0.25f);
  EXPECT_FLOAT_EQ(b->as<sync_move_and_face>()->position_blend, 0.5f);
  expect_near(a->position(), vector3d(1.0f, 0.0f, 0.0f));
  expect_near(b->position(), vector3d(3.0f, 0.0f, 0.0f));
  frame(0.25f);
  expect_near(a->position(), vector3d(2.0f, 0.0f, 0.0f));
  expect_near(b->position(), vector3d(2.0f, 0.0f, 0.0f));
  // The master's own instance finds no pair: the slave's works on it once.
  EXPECT_EQ(a->as<sync_move_and_face>()->position_blend, 0.0f);
}

TEST_F(SyncPair, TweenTimesFromEitherSideWithBsValueWinningAndTheShortestCountingAsATenth) {
  struct row {
    const char* what;
    const char* side_name;  // "a" or "b"
    const char* param;
    float value;
    float position_blend;     // after one frame of 0.05 s
    float orientation_blend;
  };
  // A first frame of 0.05 s gives 0.05 divided by the tween time: 0.1 for the built-in 0.5 s, 0.2
  // for 0.25 s, and 0.5 once 0.05 is raised to 0.1. A time of 0 gives 1 at once. The "none" row
  // sets an unrelated name, so the built-in times show.
  const row rows[] = {
      {"built in", "a", "none", 0.0f, 0.1f, 0.1f},
      {"position 0 on A snaps", "a", "sync_tween_time_pos", 0.0f, 1.0f, 0.1f},
      {"position 0 on B snaps", "b", "sync_tween_time_pos", 0.0f, 1.0f, 0.1f},
      {"0.05 counts as 0.1", "b", "sync_tween_time", 0.05f, 0.5f, 0.5f},
      {"orientation alone", "a", "sync_tween_time_orient", 0.25f, 0.1f, 0.2f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row needs new compensators, because blends and locks live in the instance and would
    // carry over from the row before.
    sides.clear();
    make();
    set_float(std::string(r.side_name) == "a" ? *a : *b, r.param, r.value);
    start();
    frame(0.05f);
    EXPECT_NEAR(b->as<sync_move_and_face>()->position_blend, r.position_blend, 1e-5f);
    EXPECT_NEAR(b->as<sync_move_and_face>()->orientation_blend, r.orientation_blend, 1e-5f);
  }
  // B's value wins over A's.
  sides.clear();
  make();
  set_float(*a, "sync_tween_time", 1.0f);
  // The two values are told apart by the result: A's 1.0 s would give a blend of 0.05, B's 0.25 s
  // gives 0.2.
  set_float(*b, "sync_tween_time", 0.25f);
  start();
  frame(0.05f);
  EXPECT_NEAR(b->as<sync_move_and_face>()->position_blend, 0.2f, 1e-5f);
}

// A slave is paired with its master whatever class the master runs, so B still finds A. The locks
// on A come from its compensator not being synchronised, as no lock parameter is set. B therefore
// covers the whole distance and the whole 90 degree turn itself.
TEST_F(SyncPair, APartnerOnANonSynchronisedMocompIsLockedAndOnlyTheOwnerMovesTheWholeWay) {
  make(plain_class, sync_class, vector3d(4.0f, 0.0f, 2.0f), vector3d(1.0f, 0.0f, 0.0f));
  start();
  for (int i = 0; i < 10; ++i) frame(0.05f);  // the 0.5 s tween
  expect_near(a->position(), vector3d(0.0f, 0.0f, 0.0f));
  expect_near(b->position(), vector3d(0.0f, 0.0f, 0.0f));
  expect_near(b->axis(2), vector3d(0.0f, 0.0f, 1.0f), 1e-3f);
  expect_near(a->axis(2), vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(b->as<sync_move_and_face>()->lock_position_a);
  EXPECT_TRUE(b->as<sync_move_and_face>()->lock_orientation_a);
}

TEST_F(SyncPair, LocksPerSide) {
  struct row {
    const char* what;
    const char* a_param;
    const char* b_param;
    vector3d a_end, b_end;
    float a_heading, b_heading;  // degrees, B starts facing +x (90)
  };
  // A lock on one side sends the other the whole way, while a quantity that neither side locks is
  // split evenly. Locking only A's position brings B to x = 0 but leaves the 90 degrees between
  // them shared, so both end at 45. Locking only B's orientation turns A to 90 while the positions
  // meet at x = 2.
  const row rows[] = {
      // Position locked on A: B moves all the way, both turn half way.
      {"sync_lock_pos on A", "sync_lock_pos", "", {0, 0, 0}, {0, 0, 0}, 45.0f, 45.0f},
      {"sync_lock on A", "sync_lock", "", {0, 0, 0}, {0, 0, 0}, 0.0f, 0.0f},
      {"sync_lock on B", "", "sync_lock", {4, 0, 0}, {4, 0, 0}, 90.0f, 90.0f},
      {"sync_lock_orient on B", "", "sync_lock_orient", {2, 0, 0}, {2, 0, 0}, 90.0f, 90.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sides.clear();
    make(sync_class, sync_class, vector3d(4.0f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f));
    if (*r.a_param) set_int(*a, r.a_param, 1);
    if (*r.b_param) set_int(*b, r.b_param, 1);
    // The general tween time covers position and orientation together, so at 0 both reach their
    // end values in the single frame below.
    set_float(*b, "sync_tween_time", 0.0f);  // one frame
    start();
    frame(0.05f);
    expect_near(a->position(), r.a_end, 1e-3f);
    expect_near(b->position(), r.b_end, 1e-3f);
    EXPECT_NEAR(heading_degrees(a->axis(2)), r.a_heading, 0.05f);
    EXPECT_NEAR(heading_degrees(b->axis(2)), r.b_heading, 0.05f);
  }
}

TEST_F(SyncPair, RotateAngleAxisSlideAndThePullToVertical) {
  // "sync_rotate_angle" 180 on B's state: B ends facing the other way.
  make();
  // A is fully locked, so whatever changes is B's doing and A's frame stays a fixed reference.
  set_int(*a, "sync_lock", 1);
  set_int(*b, "sync_rotate_angle", 180);
  set_float(*b, "sync_tween_time", 0.0f);
  start();
  frame(0.05f);
  expect_near(b->axis(2), vector3d(0.0f, 0.0f, -1.0f), 1e-3f);
  expect_near(b->position(), vector3d(0.0f, 0.0f, 0.0f), 1e-3f);

  // An axis slide keeps B's first offset from A within the box, none
  // vertically, whatever the tween does.
  sides.clear();
  // A stands unrotated at the origin, so B's offset is simply its position (3, 2, 0.5). The box
  // allows -1 to 1 in x and z and nothing in y, which clamps the target to (1, 0, 0.5). The stored
  // offset stays unclamped, as the last check of this case shows.
  make(sync_class, sync_class, vector3d(3.0f, 2.0f, 0.5f));
  set_int(*a, "sync_lock", 1);
  set_int(*b, "sync_allow_axis_slide", 1);
  set_vector(*b, "sync_rel_slide_min", vector3d(-1.0f, 0.0f, -1.0f));
  set_vector(*b, "sync_rel_slide_max", vector3d(1.0f, 0.0f, 1.0f));
  start();
  // Twelve frames make 0.6 s, past the 0.5 s tween, so B has settled on its target.
  for (int i = 0; i < 12; ++i) frame(0.05f);
  expect_near(b->position(), vector3d(1.0f, 0.0f, 0.5f), 1e-3f);
  expect_near(b->as<sync_move_and_face>()->slide_offset_b, vector3d(3.0f, 2.0f, 0.5f));

  // A's up axis halves its angle to the world up every frame at 0.5.
  sides.clear();
  make(sync_class, sync_class, vector3d(0.0f, 0.0f, 0.0f));
  const float tilt = 60.0f / 57.29578f;
  // The up axis leans 60 degrees toward +x, which is perpendicular to the facing, so the two
  // vectors form a valid frame.
  a->place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(std::sin(tilt), std::cos(tilt), 0.0f));
  set_float(*a, "reorient_to_vertical_speed", 0.5f);
  // Both sides are locked so that the alignment leaves the axes alone and only the pull to the
  // vertical changes A's tilt.
  set_int(*a, "sync_lock", 1);
  set_int(*b, "sync_lock", 1);
  start();
  float expected = 60.0f;
  for (int i = 0; i < 3; ++i) {
    frame(0.05f);
    // Averaging two unit vectors with equal weight gives their bisector, so the angle goes 60, 30,
    // 15, 7.5.
    expected *= 0.5f;
    // Rounding can push the y component just above 1, where `acos` would return NaN; the `min`
    // prevents that.
    EXPECT_NEAR(std::acos(std::min(1.0f, a->axis(1).y)) * 57.29578f, expected, 0.3f) << i;
  }
  EXPECT_NEAR(b->axis(1).y, 1.0f, 1e-6f) << "1.0 (absent) leaves B alone";
}

TEST_F(SyncPair, StandingAndPhysicsAllowancesFollowEachSynchronisedSide) {
  struct row {
    int standing;   // -1: absent
    int physics;
    bool standing_on, physics_on;
  };
  // The physics flag is expected when standing is allowed or when physics is explicitly 1. So {1,
  // 0} still has physics on, {0, 1} has physics alone, and {0, -1} has neither, because an absent
  // physics value adds nothing to a refused standing.
  const row rows[] = {
      {-1, -1, true, true}, {1, 0, true, true}, {0, 1, false, true}, {0, -1, false, false}, {0, 0, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.standing << " " << r.physics);
    sides.clear();
    make();
    for (side* s : {a, b}) {
      interfaces.give_standing(s->owner, 0);
      interfaces.give_physical(s->owner, vector3d(0.0f, 0.0f, 0.0f));
      // A negative entry leaves the parameter out of the list altogether, which is a different
      // case from setting it to 0.
      if (r.standing >= 0) set_int(*s, "sync_allow_standing", r.standing);
      if (r.physics >= 0) set_int(*s, "sync_allow_physics", r.physics);
    }
    start();
    frame(0.05f);
    for (side* s : {a, b}) {
      EXPECT_EQ((interfaces.of(s->owner).standing_flags & standing_flag_while_synchronised) != 0, r.standing_on);
      EXPECT_EQ((interfaces.of(s->owner).physical_flags & physical_flag_while_synchronised) != 0, r.physics_on);
    }
  }
}

TEST_F(SyncPair, InitializeRaisesTheOwnersFlagsAndCollisionsAndDeactivateClearsThem) {
  make();
  interfaces.give_standing(b->owner, 0);
  interfaces.give_physical(b->owner, vector3d(0.0f, 0.0f, 0.0f));
  set_int(*b, "sync_disable_collision", 1);
  // The flag has to be up beforehand, or neither its clearing at the start nor its return at the
  // end could be seen.
  b->owner->flags |= entity_base::flag_collisions;
  // Only B is started and no frame runs, so the flags checked here come from B's own initialize
  // and not from an update of the pair.
  ASSERT_NE(b->start(), nullptr);
  EXPECT_EQ(b->mocomp()->is_synchronised(), true);
  EXPECT_EQ(interfaces.of(b->owner).standing_flags, standing_flag_while_synchronised);
  EXPECT_EQ(interfaces.of(b->owner).physical_flags, physical_flag_while_synchronised);
  EXPECT_EQ(b->owner->flags & entity_base::flag_collisions, 0u);
  b->system.destroy_motion_compensator();
  EXPECT_EQ(interfaces.of(b->owner).standing_flags, 0u);
  EXPECT_EQ(interfaces.of(b->owner).physical_flags, 0u);
  EXPECT_NE(b->owner->flags & entity_base::flag_collisions, 0u);
}

TEST_F(SyncPair, PassedTranslateEndStopsTheAlignmentButNotTheRootMotion) {
  make();
  set_int(*b, "obey_move_and_face_signals", 1);
  // The duration must be set before `add_signal`, which divides by it to turn seconds into a frame
  // number.
  b->anim.duration = 1.0f;
  b->add_signal("TRANSLATE_END", 0.3f);
  b->play();
  start();
  b->set_time(0.3f);
  // The root step of 0.5 along z is what separates the two effects: B ends at z = 0.5 with its x
  // still 4, so it moved by its animation but not toward A.
  b->step(0.0f, 0.0f, 0.5f);
  frame(0.25f);
  expect_near(a->position(), vector3d(0.0f, 0.0f, 0.0f));
  expect_near(b->position(), vector3d(4.0f, 0.0f, 0.5f));
}

// Without `follow` neither side has a master or slaves, so the first frame falls through every
// source and nobody moves. Once B has a pending target the pair is (A, B), and with no locks and a
// tween time of 0 both jump to the midpoint x = 2.
TEST_F(SyncPair, NoPairWithoutASyncLinkAndAPendingTargetMakesOne) {
  a = &add(sync_class);
  b = &add(sync_class);
  b->place(vector3d(4.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  set_float(*b, "sync_tween_time", 0.0f);
  start();
  frame(0.05f);
  expect_near(b->position(), vector3d(4.0f, 0.0f, 0.0f));
  // The hero's pending target: the pair (target, hero).
  interfaces.of(b->owner).player = true;
  interfaces.of(b->owner).pending_target = a->owner;
  frame(0.05f);
  expect_near(a->position(), vector3d(2.0f, 0.0f, 0.0f));
  expect_near(b->position(), vector3d(2.0f, 0.0f, 0.0f));
}

// A frame of no time moves nobody and writes nothing that is not finite.
TEST_F(SyncPair, AFrameOfNoTimeMovesNeitherActorForEverySynchronisedClass) {
  for (uint32_t cls : {sync_class, als::momentum_sync_move_and_face::mash_class_hash,
                       als::sturn_sync_move_and_face::mash_class_hash}) {
    SCOPED_TRACE(cls);
    sides.clear();
    make(cls, cls, vector3d(4.0f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f));
    // The slide and turn parameters are set for every class, so that those which read them also go
    // through that work with a time step of zero.
    for (side* s : {a, b}) {
      set_int(*s, "apply_slide", 1);
      set_int(*s, "apply_turn", 1);
      set_float(*s, "slide_speed_max", 10.0f);
    }
    start();
    frame(0.0f);
    // The tolerance is zero: the position must be exactly unchanged, not merely close.
    expect_near(a->position(), vector3d(0.0f, 0.0f, 0.0f), 0.0f);
    expect_near(b->position(), vector3d(4.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(heading_degrees(a->axis(2)), 0.0f);
    EXPECT_FLOAT_EQ(heading_degrees(b->axis(2)), 90.0f);
    // The checks above read only position and facing, while a division by the zero time step could
    // leave NaN in any element.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(b->owner->world_po->m[r][c]));
  }
}

// ---- the als_mocomp step ----

// Each job of the motion compensator step as it ran: its thread, whether it
// was the synchronised compensators' job, its run of the frame's list, its
// frame, and its start and end in the order of every start and end.
struct job_run {
  std::thread::id thread;
  bool synchronised;
  uint32_t count;
  int frame;
  int started;
  int ended;
};
// `clock` numbers starts and ends in one sequence, so comparing two numbers orders events across
// threads. The mutex guards it and `runs`, because jobs may record from several threads.
struct job_log {
  std::mutex mutex;
  std::vector<job_run> runs;
  int frame = 0;
  int clock = 0;
};
// The callbacks are lambdas without captures and cannot carry a log, so the log and the real
// callbacks are kept in globals. Only one recording can therefore be active at a time.
job_log* g_log = nullptr;
jq_callback real_single_mocomp = nullptr;
jq_callback real_multi_mocomp = nullptr;

// The entry is found again by index, since another job's `push_back` may move the vector's storage
// meanwhile. The mutex is released while the real callback runs, so jobs can still overlap and the
// recorded order is the true one. `ended` stays -1 until the job returns.
void record_job(jq_job* job, jq_callback real, bool multi) {
  size_t index;
  {
    std::lock_guard<std::mutex> g(g_log->mutex);
    index = g_log->runs.size();
    g_log->runs.push_back({std::this_thread::get_id(), multi && job->payload[2] != 0, multi ? job->payload[1] : 1u,
                           g_log->frame, g_log->clock++, -1});
  }
  real(job);
  std::lock_guard<std::mutex> g(g_log->mutex);
  g_log->runs[index].ended = g_log->clock++;
}

// Records the motion compensator step's jobs while it lives, running each.
struct mocomp_job_recording {
  // The log and the real callbacks are stored before the wrappers go in, because a wrapper uses
  // both as soon as it runs.
  explicit mocomp_job_recording(job_log* log) {
    g_log = log;
    real_single_mocomp = als_mocomp_job_type.descriptor.callback;
    real_multi_mocomp = multi_als_mocomp_job_type.descriptor.callback;
    als_mocomp_job_type.descriptor.callback = [](jq_job* j) { record_job(j, real_single_mocomp, false); };
    multi_als_mocomp_job_type.descriptor.callback = [](jq_job* j) { record_job(j, real_multi_mocomp, true); };
  }
  // The real callbacks return first, so no new job can enter a wrapper once `g_log` is null.
  ~mocomp_job_recording() {
    als_mocomp_job_type.descriptor.callback = real_single_mocomp;
    multi_als_mocomp_job_type.descriptor.callback = real_multi_mocomp;
    g_log = nullptr;
  }
  mocomp_job_recording(const mocomp_job_recording&) = delete;
  mocomp_job_recording& operator=(const mocomp_job_recording&) = delete;
};

// The parameter is passed to the job queue scope; at 0 no queue is made.
class SyncPairJobs : public SyncPair, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(InlineAndJobs, SyncPairJobs, testing::Values(0, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("inline") : std::string("jobs");
                         });

TEST_P(SyncPairJobs, PairsSteppedThroughTheMocompStepMatchTheInlineRunAndRunInOneJobInListOrder) {
  // Three pairs and plain walkers between them, more than the single-job
  // limit so that the plain ones go out as runs.
  constexpr int frames = 16;
  std::vector<side*> masters, slaves, plain;
  auto build = [&] {
    sides.clear();
    masters.clear();
    slaves.clear();
    plain.clear();
    // Each group adds a master, eight plain walkers and a slave, so the list holds 30 sides and
    // each pair's members are nine places apart.
    for (int k = 0; k < 3; ++k) {
      side& m = add(sync_class);
      for (int j = 0; j < 8; ++j) {
        side& p = add(plain_class);
        p.place(vector3d(10.0f * k, 0.0f, static_cast<float>(j)), vector3d(0.0f, 0.0f, 1.0f));
        p.step(0.0f, 0.0f, 0.1f);
        plain.push_back(&p);
      }
      // In the middle group the classes differ, so `find_sync_pair` returns the pair for the
      // master as well as for the slave. Both instances then work on the same two actors, and the
      // result depends on their order.
      side& s = add(k == 1 ? als::momentum_sync_move_and_face::mash_class_hash : sync_class);
      m.place(vector3d(10.0f * k, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
      s.place(vector3d(10.0f * k + 3.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f));
      set_int(m, "sync_lock_pos", k == 2 ? 1 : 0);
      set_vector(s, "sync_rel_slide_max", vector3d(0.5f, 0.0f, 0.5f));
      set_int(s, "sync_allow_axis_slide", k == 0 ? 1 : 0);
      s.follow(m);
      masters.push_back(&m);
      slaves.push_back(&s);
    }
    for (auto& s : sides) ASSERT_NE(s->start(), nullptr);
  };
  build();
  std::vector<vector3d> inline_run;
  // Sixteen frames of 1/30 s make about 0.53 s, just past the built-in 0.5 s tween. The results
  // are copied out before the next `build`, which destroys these sides.
  for (int i = 0; i < frames; ++i) frame(1.0f / 30.0f, false);
  for (auto& s : sides) {
    inline_run.push_back(s->position());
    inline_run.push_back(s->axis(2));
  }

  std::optional<animation_job_queue_scope> queue;
  if (GetParam() > 0) queue.emplace(GetParam());
  job_log log;
  std::vector<vector3d> jobs_run;
  {
    // The scene is rebuilt from the same start values, so any difference from the inline run comes
    // from how the updates were scheduled.
    mocomp_job_recording recording(&log);
    build();
    for (int i = 0; i < frames; ++i) {
      log.frame = i;
      frame(1.0f / 30.0f, true);
    }
    for (auto& s : sides) {
      jobs_run.push_back(s->position());
      jobs_run.push_back(s->axis(2));
    }
  }
  ASSERT_EQ(jobs_run.size(), inline_run.size());
  for (size_t i = 0; i < jobs_run.size(); ++i) {
    SCOPED_TRACE(i);
    expect_near(jobs_run[i], inline_run[i], 1e-5f);
  }
  // Each frame the synchronised ones ran in one job (on one thread, in list
  // order), over the whole list, and the other jobs covered the list once.
  size_t synchronised = 0;
  // Three masters and three slaves; the momentum class counts as synchronised too.
  for (auto& side_ptr : sides) synchronised += side_ptr->mocomp()->is_synchronised() ? 1 : 0;
  ASSERT_EQ(synchronised, 6u);
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    std::vector<const job_run*> sync_jobs, other_jobs;
    for (const job_run& r : log.runs)
      if (r.frame == f) (r.synchronised ? sync_jobs : other_jobs).push_back(&r);
    ASSERT_EQ(sync_jobs.size(), 1u);
    EXPECT_EQ(sync_jobs[0]->count, sides.size());
    uint32_t covered = 0;
    for (const job_run* r : other_jobs) {
      covered += r->count;
      // They ran before any other compensator of the frame started: a
      // pair's job writes the partner, whose own compensator runs after it.
      EXPECT_GT(r->started, sync_jobs[0]->ended);
    }
    // The synchronised job and the other jobs each add up to all 30 entries, so `count` measures
    // the stretch of list a job walks, not how many compensators it updates.
    EXPECT_EQ(covered, sides.size());
  }
  // The pair whose master is position-locked closed on it.
  EXPECT_LT(v3_sub(slaves[2]->position(), masters[2]->position()).length(), 1e-3f);
  // The first walker starts at z = 0 and takes 16 steps of 0.1.
  expect_near(plain[0]->position(), vector3d(0.0f, 0.0f, 1.6f), 1e-4f);
}

}  // namespace
}  // namespace sync_test
