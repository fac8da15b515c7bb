/*
 * Runs the activity step on fake peds and checks its answer, the calls it makes through the ops
 * table and the shared counts it leaves. Each ped pointer handed to the step really points at a
 * fake_ped, whose fields supply the answers and record the requests. The counts and tunables are
 * globals, so the fixture clears the counts and restores the tunables around each test. A test
 * that needs a given active count must write it after ped_activity_frame_begin, which zeroes it.
 */
#include "world/peds/crowd/ped_activity.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "crt/crt.h"

namespace {

// The defaults describe an active, placed ped at the origin that may be culled, so each test sets
// just what differs.
struct fake_ped {
  bool active = true;
  // With the placed bit set the step has no reason to call place. Tests that want a placement
  // start from 0 instead.
  uint32_t wander = ped_wander_placed;
  bool attachment = false;
  bool in_car = false;
  vector3d at{0, 0, 0};
  bool place_ok = true;
  bool may_cull = true;
  bool linked = false;
  bool has_interface_15 = true;
  uint32_t interface_15 = 0;
  // What the step did.
  int places = 0;
  bool placed_anew = false;
  int resets = 0;
  int collision_calls = 0;
  bool collisions = false, avoidance = false;
  int animation_calls = 0;
  bool detail = false, update = false;
};

// ped is only declared here, so the pointer serves as an opaque handle: it must be cast back to
// fake_ped before anything is read through it.
fake_ped* as_fake(ped* p) { return reinterpret_cast<fake_ped*>(p); }
ped* as_ped(fake_ped* f) { return reinterpret_cast<ped*>(f); }

// The table holds plain function pointers, so the lambdas cannot capture. All state has to travel
// through the ped argument.
ped_activity_ops fake_ops() {
  ped_activity_ops ops{};
  ops.is_active = [](ped* p) { return as_fake(p)->active; };
  ops.wander_flags = [](ped* p) { return &as_fake(p)->wander; };
  ops.attachment_forces_full_detail = [](ped* p) { return as_fake(p)->attachment; };
  ops.in_car = [](ped* p) { return as_fake(p)->in_car; };
  ops.position = [](ped* p, vector3d& out) { out = as_fake(p)->at; };
  ops.place = [](ped* p, const vector3d&, const vector3d&, bool anew, bool check) {
    fake_ped* f = as_fake(p);
    ++f->places;
    // The step uses two forms of place: both flags true to bring a dormant ped back, both false to
    // place an active one where it stands. A mixed pair fails here, whichever test is running.
    EXPECT_EQ(anew, check);
    f->placed_anew = anew;
    return f->place_ok;
  };
  ops.reset = [](ped* p) { ++as_fake(p)->resets; };
  ops.may_be_culled = [](ped* p) { return as_fake(p)->may_cull; };
  ops.set_collisions = [](ped* p, bool on, bool avoidance) {
    fake_ped* f = as_fake(p);
    ++f->collision_calls;
    f->collisions = on;
    f->avoidance = avoidance;
  };
  ops.set_animation_detail = [](ped* p, bool detail, bool update) {
    fake_ped* f = as_fake(p);
    ++f->animation_calls;
    f->detail = detail;
    f->update = update;
  };
  ops.interface_15_flags = [](ped* p) {
    fake_ped* f = as_fake(p);
    return f->has_interface_15 ? &f->interface_15 : nullptr;
  };
  ops.link_test = [](ped* p) { return as_fake(p)->linked; };
  return ops;
}

class ped_activity : public ::testing::Test {
 protected:
  void SetUp() override {
    // ped_activity_frame_begin writes far_scale into the global tunables. Without this copy, a
    // test ending with the camera below 0 would leave 0.5 to the next one.
    saved_ = g_ped_activity_tunables;
    g_ped_activity_counts = {0, 0, 0};
  }
  void TearDown() override {
    g_ped_activity_tunables = saved_;
    g_ped_activity_counts = {0, 0, 0};
  }
  ped_activity_tunables saved_;
};

// Just culled and locked change which checks run. The other three name the expected band, which
// the row's collision and animation fields pin down.
enum class outcome { full, near_band, reduced, culled, locked };

struct active_case {
  const char* name;
  vector3d camera, focus, at;
  uint32_t wander;  // beside the placed bit
  LONG active_before;
  bool may_cull, linked, attachment;
  bool answer;
  outcome what;
  // Culled rows stop at the outcome. The fields from here on are then value-initialised to false
  // and never compared, because the loop moves on first.
  bool collisions, avoidance;  // the last collision call (when one is made)
  bool detail, update;         // the last animation call
  bool kept_mark;              // bit 21 and interface 15's bit 0
};

TEST_F(ped_activity, active_peds_by_distance_band_and_cap) {
  const vector3d o(0, 0, 0);
  const vector3d below(0, -1, 0);
  const uint32_t wants = ped_wander_collisions_at_reduced;
  const uint32_t reduced_anim = ped_wander_animation_reduced;
  // Rows sit close to either side of a limit. A count of 1999 still admits a ped, making 2000,
  // while a count of 2000 culls it. The ped at {50, 100, 0} is about 112 from both camera and
  // focus but 50 horizontally, so it is kept. The one at {41, 51.5, 0} is within the halved far
  // distance of 50, yet 52.5 above the camera, so height alone culls it.
  const active_case cases[] = {
      // Beyond 40 of both: reduced detail while under the cap and within 100.
      {"41 from both, 500 active", o, o, {41, 0, 0}, 0, 500, true, false, false, false, outcome::reduced, false,
       false, true, true, true},
      {"41, collisions wanted at reduced", o, o, {0, 0, 41}, wants, 500, true, false, false, false, outcome::reduced,
       true, true, true, true, true},
      {"41, reduced animation", o, o, {41, 0, 0}, reduced_anim, 500, true, false, false, false, outcome::reduced,
       false, false, false, false, true},
      {"101 horizontally, may be culled", o, o, {101, 0, 0}, 0, 500, true, false, false, true, outcome::culled},
      {"101 horizontally, may not be culled", o, o, {101, 0, 0}, 0, 500, false, false, false, false, outcome::reduced,
       false, false, true, true, true},
      // Height alone does not count horizontally: 41 from the focus above.
      {"above, within 100 horizontally", o, {0, 200, 0}, {50, 100, 0}, 0, 500, true, false, false, false,
       outcome::reduced, false, false, true, true, true},
      {"over the cap of 2000", o, o, {41, 0, 0}, 0, 2000, true, false, false, true, outcome::culled},
      {"at the cap of 2000", o, o, {41, 0, 0}, 0, 1999, true, false, false, false, outcome::reduced, false, false,
       true, true, true},
      // Camera below ground: far distance 50, and more than 50 above or below is culled.
      {"camera below 0, 45 away", below, below, {45, -1, 0}, 0, 500, true, false, false, false, outcome::reduced,
       false, false, true, true, true},
      {"camera below 0, 51 away", below, below, {51, -1, 0}, 0, 500, true, false, false, true, outcome::culled},
      {"camera below 0, 52 above", below, below, {41, 51.5f, 0}, 0, 500, true, false, false, true, outcome::culled},
      // Near bands.
      {"35 from both, animation as asked", o, o, {35, 0, 0}, reduced_anim, 500, true, false, false, false,
       outcome::near_band, false, false, false, true, false},
      {"35 from both, full animation", o, o, {35, 0, 0}, wants, 500, true, false, false, false, outcome::near_band,
       true, true, true, true, false},
      {"20 from both", o, o, {20, 0, 0}, reduced_anim, 500, true, false, false, false, outcome::near_band, false,
       false, true, true, false},
      {"within 15 of the focus", o, {30, 0, 0}, {35, 0, 0}, 0, 500, true, false, false, false, outcome::full, true,
       true, true, true, false},
      {"within 15 of the camera, no close avoidance", o, {100, 0, 0}, {10, 0, 0}, ped_wander_no_close_avoidance, 500,
       true, false, false, false, outcome::full, true, false, true, true, false},
      // Linked entities: the far rule with the cap 1995 and no mark.
      {"linked, 20 away, 500 active", o, o, {20, 0, 0}, 0, 500, true, true, false, false, outcome::reduced, false,
       false, true, true, false},
      {"linked, 20 away, over 1995", o, o, {20, 0, 0}, 0, 1995, true, true, false, true, outcome::culled},
      // Locked at full detail, or an attachment that asks for it.
      {"locked at full detail, far", o, o, {500, 0, 0}, ped_wander_locked_full, 500, true, false, false, false,
       outcome::locked, false, false, true, true, false},
      {"attachment forces full detail", o, o, {500, 0, 0}, 0, 500, true, false, true, false, outcome::full, true, true,
       true, true, false},
  };
  for (const active_case& c : cases) {
    SCOPED_TRACE(c.name);
    // This must come before the count is set: it zeroes the counts, and it picks the far scale
    // from this row's camera, replacing the previous row's.
    ped_activity_frame_begin(c.camera);
    g_ped_activity_counts.active = c.active_before;
    fake_ped f;
    // Both marks start set, here and in interface 15, so a row that expects none proves that the
    // step clears them rather than merely leaving them unset.
    f.wander = ped_wander_placed | ped_wander_kept_reduced | c.wander;
    f.interface_15 = 1;
    f.at = c.at;
    f.may_cull = c.may_cull;
    f.linked = c.linked;
    f.attachment = c.attachment;
    ped_activity_view view{c.focus, c.camera, {0, 0, 1}};

    EXPECT_EQ(ped_activity_step(as_ped(&f), view, fake_ops()), c.answer);
    EXPECT_EQ(f.places, 0);
    if (c.what == outcome::culled) {
      EXPECT_EQ(f.resets, 1);
      // A culled ped must leave no trace in the count, or later peds of the frame would meet the
      // cap too early.
      EXPECT_EQ(g_ped_activity_counts.active, c.active_before);
      continue;
    }
    EXPECT_EQ(f.resets, 0);
    EXPECT_EQ(g_ped_activity_counts.active, c.active_before + 1);
    EXPECT_EQ(f.animation_calls, 1);
    EXPECT_EQ(f.detail, c.detail);
    EXPECT_EQ(f.update, c.update);
    if (c.what == outcome::locked) {
      // A locked ped still gets its animation call, but its collision state is left as it was.
      EXPECT_EQ(f.collision_calls, 0);
    } else {
      EXPECT_EQ(f.collision_calls, 1);
      EXPECT_EQ(f.collisions, c.collisions);
      EXPECT_EQ(f.avoidance, c.avoidance);
    }
    // The wander bit and interface 15's bit 0 have to agree after the step.
    EXPECT_EQ((f.wander & ped_wander_kept_reduced) != 0, c.kept_mark);
    EXPECT_EQ(f.interface_15 & 1u, c.kept_mark ? 1u : 0u);
  }
}

// Placement does not replace the rest of the step: the ped gains the placed bit and is counted in
// the same call, and the answer stays false as for other kept peds.
TEST_F(ped_activity, an_active_ped_not_yet_placed_is_placed_where_it_stands_and_counted) {
  ped_activity_frame_begin(vector3d(0, 0, 0));
  fake_ped f;
  f.wander = 0;
  f.at = vector3d(5, 0, 0);
  ped_activity_view view{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  EXPECT_FALSE(ped_activity_step(as_ped(&f), view, fake_ops()));
  EXPECT_EQ(f.places, 1);
  EXPECT_FALSE(f.placed_anew);
  EXPECT_NE(f.wander & ped_wander_placed, 0u);
  EXPECT_EQ(g_ped_activity_counts.active, 1);

  fake_ped car;
  car.in_car = true;
  // The fake now answers null for interface 15, so the step has to cope without that flag word.
  car.has_interface_15 = false;
  EXPECT_FALSE(ped_activity_step(as_ped(&car), view, fake_ops()));
  // Still 1 from the first ped: a ped in a car goes to in_cars and takes no place in the active
  // count.
  EXPECT_EQ(g_ped_activity_counts.active, 1);
  EXPECT_EQ(g_ped_activity_counts.in_cars, 1);
  ped_activity_frame_begin(vector3d(0, 0, 0));
  EXPECT_EQ(g_ped_activity_counts.active, 0);
  EXPECT_EQ(g_ped_activity_counts.in_cars, 0);
}

// The comparison is strict: height 0 itself keeps 1.0, and -0.01 already gives 0.5.
TEST_F(ped_activity, the_far_scale_follows_the_camera_height) {
  ped_activity_frame_begin(vector3d(0, 0, 0));
  EXPECT_FLOAT_EQ(g_ped_activity_tunables.far_scale, 1.0f);
  ped_activity_frame_begin(vector3d(0, -0.01f, 0));
  EXPECT_FLOAT_EQ(g_ped_activity_tunables.far_scale, 0.5f);
}

// A dormant ped that still has the placed bit is reset and answers false, unless it is locked at
// full detail, in which case it is left alone and answers true. Neither path may bring it back in
// the same call.
TEST_F(ped_activity, a_dormant_placed_ped) {
  ped_activity_view view{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  fake_ped locked;
  locked.active = false;
  locked.wander = ped_wander_placed | ped_wander_locked_full;
  EXPECT_TRUE(ped_activity_step(as_ped(&locked), view, fake_ops()));
  EXPECT_EQ(locked.resets, 0);
  fake_ped placed;
  placed.active = false;
  EXPECT_FALSE(ped_activity_step(as_ped(&placed), view, fake_ops()));
  EXPECT_EQ(placed.resets, 1);
  EXPECT_EQ(placed.places, 0);
}

TEST_F(ped_activity, a_dormant_ped_returns_in_about_one_job_of_four_and_never_near_the_cap) {
  ped_activity_view view{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  srand(1);
  fake_ped f;
  f.active = false;
  f.wander = 0;
  int returned = 0;
  for (int i = 0; i < 4000; ++i) {
    int before = f.places;
    // Zeroed on each pass so that the cap never interferes and a return leaves exactly 1. The
    // brought-back count is left to add up and must match the tally at the end. No op changes the
    // fake's active field, so the same ped can be offered again and again.
    g_ped_activity_counts.active = 0;
    EXPECT_TRUE(ped_activity_step(as_ped(&f), view, fake_ops()));
    if (f.places != before) {
      ++returned;
      EXPECT_TRUE(f.placed_anew);
      EXPECT_EQ(g_ped_activity_counts.active, 1);
    }
  }
  // One in four of 4000 is 1000 expected returns. The standard deviation is about 27, so 150
  // either way leaves room for another rand sequence but not for another rate.
  EXPECT_GT(returned, 850);
  EXPECT_LT(returned, 1150);
  EXPECT_EQ(g_ped_activity_counts.brought_back, returned);

  f.places = 0;
  for (int i = 0; i < 400; ++i) {
    // 1990 is below the cap of 2000 that active peds are held to, so returns must stop some way
    // short of it. At one chance in four, 400 passes without a single placement cannot be luck.
    g_ped_activity_counts.active = 1990;
    EXPECT_TRUE(ped_activity_step(as_ped(&f), view, fake_ops()));
  }
  EXPECT_EQ(f.places, 0);
  EXPECT_EQ(g_ped_activity_counts.active, 1990);
}

// The counts are not cleared between passes, so a single failed return that kept its increment
// would show in the final zeros.
TEST_F(ped_activity, a_failed_return_gives_the_counts_back) {
  ped_activity_view view{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}};
  fake_ped f;
  f.active = false;
  f.wander = 0;
  f.place_ok = false;
  srand(1);
  int offered = 0;
  for (int i = 0; i < 40; ++i) {
    int before = f.places;
    // With nobody brought back the answer is false after a failed return.
    bool answer = ped_activity_step(as_ped(&f), view, fake_ops());
    if (f.places != before) {
      ++offered;
      EXPECT_FALSE(answer);
    }
  }
  // Guards against an empty pass: if no draw had offered a return, the checks on the answer and
  // the counts would prove nothing.
  EXPECT_GT(offered, 0);
  EXPECT_EQ(g_ped_activity_counts.active, 0);
  EXPECT_EQ(g_ped_activity_counts.brought_back, 0);
  ped_activity_mode_changed();
  EXPECT_EQ(g_ped_activity_counts.brought_back, 1);
}

}  // namespace
