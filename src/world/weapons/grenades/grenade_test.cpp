/*
 * Follows single grenades from the throw to their return to the idle list and checks the ways
 * there: a requested countdown, the life and rest fuses, leaving every region, a direct clear. The
 * fixture owns the grenades itself instead of taking them from a pool, attaches them to one weapon
 * and counts the events raised: EXPLODE and FADED_OUT on the grenade, DETONATE and ARMED on the
 * weapon's owner. Tests then set timers, flags or physical bits by hand and step frame_update. A
 * second fixture loads a small script object to check the callbacks and the script thread that a
 * clear ends.
 */
#include "world/weapons/grenades/grenade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_names.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "script/calls/script_calls.h"
#include "script/script_instance_shadow.h"
#include "script/vm/interpreter/vm_thread.h"
#include "script/vm/script_library.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "world/weapons/grenades/grenade_pool.h"
#include "world/weapons/weapon_interface.h"

namespace {

// The callbacks hold the addresses of these fields, so a test starts a new row by assigning {} to
// the same object, which keeps the addresses good.
struct event_counts {
  int explode = 0, detonate = 0, armed = 0, faded_out = 0;
};

void count_event(event*, uint32_t, uint32_t data) { ++*reinterpret_cast<int*>(data); }

void watch(uint32_t event, uint32_t recipient, int* counter) {
  add_event_callback(event, recipient, count_event, reinterpret_cast<uint32_t>(counter), false);
}

// The idle and the active list are both chained through next_grenade, so a grenade can be in only
// one of them at a time.
bool in_list(grenade* head, const grenade* g) {
  for (grenade* it = head; it != nullptr; it = it->next_grenade)
    if (it == g) return true;
  return false;
}

class Grenade : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    owner = std::make_unique<entity>(string_hash("thrower"), 0u);
    weapon.set_owner(owner.get());
    thrown_weapon_grenade_setup(&weapon);
    watch(event_id::DETONATE, owner->handle, &counts.detonate);
    watch(event_id::ARMED, owner->handle, &counts.armed);
  }
  void TearDown() override {
    // The grenades are destroyed first, with the weapon still standing; the tear-down after it
    // walks the in-flight array, so none of them may still be in there.
    grenades.clear();
    thrown_weapon_grenade_teardown(&weapon);
    live_grenades().clear();
    owner.reset();
    world_fixture::TearDown();
  }

  // A grenade in the test region, thrown as the throw leaves it: attached,
  // in the weapon's and the live array.
  grenade* thrown(bool in_region = true) {
    grenades.push_back(std::make_unique<grenade>(string_hash("grenade"), 0x6060u));
    grenade* g = grenades.back().get();
    if (in_region) entity_test::add_entity(&world_region, g);
    watch(event_id::EXPLODE, g->handle, &counts.explode);
    watch(event_id::FADED_OUT, g->handle, &counts.faded_out);
    // Attaching reads the propelled flag and the script names, so a test sets these on the weapon
    // before it calls thrown(). The grenade's own timers are set after the call.
    g->attach_to_weapon(&weapon);
    weapon.grenades_in_flight->push_back(g);
    live_grenades().push_back(g);
    return g;
  }
  // Sets only the physical bit; is_at_rest follows at the end of the next frame_update, so a test
  // needs one update before the grenade counts as resting.
  void set_resting(grenade* g, bool on) {
    physical_interface* pi = find_physical_interface(g);
    ASSERT_NE(pi, nullptr);
    pi->set_bit(physical_interface::flag_is_stuck, on);
  }
  bool in_flight_has(const grenade* g) const {
    const std::vector<grenade*>& v = *weapon.grenades_in_flight;
    return std::find(v.begin(), v.end(), g) != v.end();
  }

  test_district world_region;
  std::unique_ptr<entity> owner;
  thrown_weapon_interface weapon;
  std::vector<std::unique_ptr<grenade>> grenades;
  event_counts counts;
};

TEST_F(Grenade, AttachMovesItToTheActiveListAndClearReturnsItToThePool) {
  grenades.push_back(std::make_unique<grenade>(string_hash("grenade"), 0x6060u));
  grenade* idle = grenades.back().get();
  EXPECT_TRUE(idle->is_free);
  EXPECT_TRUE(in_list(grenade_idle_head(), idle));
  EXPECT_FALSE(in_list(grenade_active_head(), idle));
  ASSERT_NE(find_physical_interface(idle), nullptr);

  grenade* g = thrown();
  EXPECT_FALSE(g->is_free);
  EXPECT_EQ(g->weapon, &weapon);
  EXPECT_TRUE(in_list(grenade_active_head(), g));
  EXPECT_FALSE(in_list(grenade_idle_head(), g));
  const physical_interface* pi = find_physical_interface(g);
  EXPECT_NE(pi->flags & physical_interface::flag_enabled, 0u);
  EXPECT_EQ(pi->flags & physical_interface::flag_suspended, 0u);
  EXPECT_NE(pi->flags & physical_interface::flag_gravity, 0u) << "not propelled: it falls";

  g->spin_rate = 3.0f;
  // A clear without a blast raises FADED_OUT once and no EXPLODE. The physical interface stays
  // with the grenade, merely disabled, so pi can still be read afterwards.
  g->clear();
  EXPECT_TRUE(g->is_free);
  EXPECT_EQ(g->weapon, nullptr);
  EXPECT_EQ(g->spin_rate, 0.0f);
  EXPECT_EQ(counts.faded_out, 1);
  EXPECT_EQ(counts.explode, 0);
  EXPECT_TRUE(in_list(grenade_idle_head(), g));
  EXPECT_FALSE(in_list(grenade_active_head(), g));
  EXPECT_FALSE(in_flight_has(g));
  EXPECT_TRUE(live_grenades().empty());
  EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u);
  EXPECT_EQ(g->flags & entity_base::flag_visible, 0u);

  // Destroyed, it leaves every list.
  grenades.clear();
  // Both grenades were idle by now; a destructor that left either one linked would leave a head
  // pointing at freed memory.
  EXPECT_EQ(grenade_idle_head(), nullptr);
  EXPECT_EQ(grenade_active_head(), nullptr);
}

TEST_F(Grenade, APropelledWeaponsGrenadeFliesWithoutGravity) {
  // Set before the throw, because gravity is switched on or off as the grenade is attached.
  weapon.weapon->flags |= grenade_weapon_flag::propelled;
  grenade* g = thrown();
  EXPECT_TRUE(g->is_propelled());
  EXPECT_EQ(find_physical_interface(g)->flags & physical_interface::flag_gravity, 0u);
}

TEST_F(Grenade, ARequestedCountdownDetonatesWithReasonFiveOnTheUpdateItReaches) {
  struct row {
    int32_t frames;
    int updates_before;  // updates that pass without a detonation
  };
  // The count is the number of the update that detonates, with anything below 1 taken as 1: 3 lets
  // two updates pass and blows on the third, while 0, 1 and -4 blow on the first.
  for (const row r : {row{0, 0}, row{1, 0}, row{-4, 0}, row{2, 1}, row{3, 2}}) {
    counts = {};
    grenade* g = thrown();
    g->request_detonation(0, r.frames);
    g->request_detonation(0, 50);  // never replaces a pending countdown
    for (int i = 0; i < r.updates_before; ++i) {
      g->frame_update(0.01f);
      EXPECT_FALSE(g->is_detonated) << r.frames << " update " << i;
    }
    g->frame_update(0.01f);
    // The detonation has already cleared the grenade here, yet is_detonated and the reason stay
    // readable; the countdown goes back to -1, which means none is pending.
    EXPECT_TRUE(g->is_detonated) << r.frames;
    EXPECT_EQ(g->last_detonation_reason, grenade_reason_countdown) << r.frames;
    EXPECT_EQ(counts.explode, 1) << r.frames;
    EXPECT_EQ(counts.detonate, 1) << r.frames;
    EXPECT_TRUE(g->is_free) << "back in the pool: " << r.frames;
    EXPECT_EQ(g->detonation_countdown, -1);
  }
}

TEST_F(Grenade, AFreeOrDetonatedGrenadeTakesNoRequest) {
  grenades.push_back(std::make_unique<grenade>(string_hash("grenade"), 0x6060u));
  grenade* idle = grenades.back().get();
  idle->request_detonation(0, 1);
  EXPECT_EQ(idle->detonation_countdown, -1);
  grenade* g = thrown();
  g->detonate(grenade_reason_impact, nullptr);
  g->request_detonation(0, 1);
  EXPECT_EQ(g->detonation_countdown, -1);
  g->detonate(grenade_reason_touch, nullptr);  // a detonated grenade does nothing more
  EXPECT_EQ(counts.explode, 1);
  EXPECT_EQ(g->last_detonation_reason, grenade_reason_impact);
}

TEST_F(Grenade, OutsideEveryRegionItClearsOnTheFourthUpdateWithoutDetonating) {
  weapon.blast_radius = 5.0f;
  grenade* g = thrown(false);
  // The count reads 1, 2 and 3 after these updates; the fourth clears the grenade and sets it back
  // to 0.
  for (int i = 0; i < 3; ++i) {
    g->frame_update(0.1f);
    EXPECT_FALSE(g->is_free) << i;
    EXPECT_EQ(g->frames_outside_region, static_cast<uint32_t>(i + 1));
  }
  g->frame_update(0.1f);
  EXPECT_TRUE(g->is_free);
  EXPECT_FALSE(g->is_detonated);
  EXPECT_EQ(counts.explode, 0);
  EXPECT_EQ(counts.faded_out, 1);
  EXPECT_EQ(g->frames_outside_region, 0u);
}

TEST_F(Grenade, ARegionResetsTheOutsideCount) {
  grenade* g = thrown(false);
  g->frame_update(0.1f);
  g->frame_update(0.1f);
  // The count stands at 2 here. One update inside a region sets it to 0 instead of pausing it, so
  // short gaps do not add up.
  entity_test::add_entity(&world_region, g);
  g->frame_update(0.1f);
  EXPECT_EQ(g->frames_outside_region, 0u);
}

TEST_F(Grenade, ArmingRaisesArmedOnTheWeaponsOwnerOnce) {
  grenade* g = thrown();
  // 0.25 - 0.2 leaves 0.05; the next step would go to -0.15, but the timer stops at 0 and the
  // grenade arms. The third update finds it armed and raises nothing.
  g->arming_timer = 0.25f;
  g->frame_update(0.2f);
  EXPECT_FALSE(g->is_armed);
  EXPECT_NEAR(g->arming_timer, 0.05f, 1e-6f);
  g->frame_update(0.2f);
  EXPECT_TRUE(g->is_armed);
  EXPECT_EQ(g->arming_timer, 0.0f);
  g->frame_update(0.2f);
  EXPECT_EQ(counts.armed, 1);
}

TEST_F(Grenade, TheLifeFuseDetonatesWithABlastRadiusAndClearsWithout) {
  // Only a radius above zero has a blast to make; 0 and -1 take the clearing branch. The timer
  // runs from 0.3 to 0.1 and then below zero on the second update.
  for (const float radius : {4.0f, 0.0f, -1.0f}) {
    counts = {};
    weapon.blast_radius = radius;
    weapon.weapon->flags = grenade_weapon_flag::life_timer;
    grenade* g = thrown();
    g->life_timer = 0.3f;
    g->frame_update(0.2f);  // arms (no delay) and runs the life timer
    EXPECT_FALSE(g->is_free) << radius;
    EXPECT_NEAR(g->life_timer, 0.1f, 1e-6f);
    g->frame_update(0.2f);
    EXPECT_TRUE(g->is_free) << radius;
    EXPECT_EQ(g->is_detonated, radius > 0.0f) << radius;
    EXPECT_EQ(counts.explode, radius > 0.0f ? 1 : 0) << radius;
    if (radius > 0.0f) {
      EXPECT_EQ(g->last_detonation_reason, grenade_reason_fuse);
    }
    // Once in either case, since a detonation ends in a clear too.
    EXPECT_EQ(counts.faded_out, 1) << radius;
  }
}

TEST_F(Grenade, ARemoteGrenadeWaitsThroughItsLifeTimer) {
  weapon.blast_radius = 4.0f;
  weapon.weapon->flags = grenade_weapon_flag::life_timer | grenade_weapon_flag::remote;
  grenade* g = thrown();
  // 2.5 seconds in all. The remote bit holds off the fuse even with the life_timer bit set and a
  // blast radius to use.
  for (int i = 0; i < 5; ++i) g->frame_update(0.5f);
  EXPECT_FALSE(g->is_free);
  EXPECT_FALSE(g->is_detonated);
}

TEST_F(Grenade, TheRestFuseCountsTimeAtRest) {
  // With detonate_at_rest the fuse ends in a blast; without it the grenade
  // lying there is cleared.
  for (const bool at_rest_blast : {true, false}) {
    counts = {};
    weapon.blast_radius = 4.0f;
    weapon.rest_fuse = 2.0f;
    weapon.weapon->flags = grenade_weapon_flag::rest_fuse | grenade_weapon_flag::life_timer |
                           (at_rest_blast ? grenade_weapon_flag::detonate_at_rest : 0u);
    grenade* g = thrown();
    // Far beyond the 2.5 seconds each pass runs, so the life fuse, whose bit is also set, cannot
    // end the grenade first.
    g->life_timer = 100.0f;
    set_resting(g, true);
    g->frame_update(0.5f);  // in flight; takes the rest bit at its end
    ASSERT_TRUE(g->is_at_rest);
    // Resting time counts from here: 0.5, 1.0, 1.5, and then 2.0 in the update after the loop,
    // where meeting the limit exactly is enough.
    for (int i = 0; i < 3; ++i) g->frame_update(0.5f);
    EXPECT_NEAR(g->time_at_rest, 1.5f, 1e-6f);
    EXPECT_FALSE(g->is_free) << at_rest_blast;
    g->frame_update(0.5f);
    EXPECT_TRUE(g->is_free) << at_rest_blast;
    EXPECT_EQ(counts.explode, at_rest_blast ? 1 : 0) << at_rest_blast;
    EXPECT_EQ(g->time_at_rest, 0.0f);
  }
}

TEST_F(Grenade, WithoutAWeaponItAgesButNeverFuses) {
  grenade* g = thrown();
  grenade_remove_from_weapon(g);
  EXPECT_EQ(g->weapon, nullptr);
  EXPECT_TRUE(weapon.grenades_in_flight->empty());
  // With a weapon a spent life timer could end the grenade; without one no fuse acts on it. Of the
  // four updates the first takes the rest bit, so three count: 1.5 seconds.
  g->life_timer = 0.0f;
  set_resting(g, true);
  for (int i = 0; i < 4; ++i) g->frame_update(0.5f);
  EXPECT_FALSE(g->is_free);
  EXPECT_TRUE(g->is_armed);
  EXPECT_NEAR(g->time_at_rest, 1.5f, 1e-6f);
}

TEST_F(Grenade, ItSpinsInFlightOnly) {
  grenade* g = thrown();
  g->spin_axis = vector3d(0.0f, 1.0f, 0.0f);
  g->spin_rate = 3.14159265f;  // half a turn a second
  g->set_rel_position(vector3d(1.0f, 2.0f, 3.0f));
  g->frame_update(0.5f);  // a quarter turn about y
  // Pi a second for half a second is a quarter turn: cosine 0 in m[0][0], sine 1 in m[0][2]. The
  // sign depends on the turning sense, which the test leaves open.
  EXPECT_NEAR(std::fabs(g->local_po->m[0][2]), 1.0f, 1e-5f);
  EXPECT_NEAR(g->local_po->m[0][0], 0.0f, 1e-5f);
  EXPECT_NEAR(g->local_po->m[3][0], 1.0f, 1e-6f);
  EXPECT_NEAR(g->local_po->m[3][2], 3.0f, 1e-6f);
  set_resting(g, true);
  g->frame_update(0.0f);  // takes the rest bit
  const matrix4x4 resting = *g->local_po;
  g->frame_update(0.5f);
  EXPECT_EQ(g->local_po->m[0][0], resting.m[0][0]);
  EXPECT_EQ(g->local_po->m[0][2], resting.m[0][2]);
}

TEST_F(Grenade, TheVisualEntityFollowsUntilTheClearTakesItOutOfTheRegions) {
  entity visual(string_hash("grenade_visual"), 0u);
  visual.set_visible(true, false);
  grenade* g = thrown();
  g->visual_handle = visual.handle;
  EXPECT_EQ(g->get_visual_entity(), &visual);
  g->set_rel_position(vector3d(4.0f, 5.0f, 6.0f));
  g->frame_update(0.1f);
  vector3d at;
  visual.get_abs_position(at);
  EXPECT_EQ(at.x, 4.0f);
  EXPECT_EQ(at.z, 6.0f);
  ASSERT_EQ(visual.region_count, 1u);
  EXPECT_EQ(visual.regions[0], &world_region);
  g->clear();
  EXPECT_EQ(visual.region_count, 0u);
  EXPECT_EQ(std::count(world_region.members.begin(), world_region.members.end(), &visual), 0)
      << "the region lets go of it too";
  EXPECT_EQ(visual.flags & entity_base::flag_visible, 0u);
  g->visual_handle = 0x12345678u;  // stale: reads as none
  EXPECT_EQ(g->get_visual_entity(), nullptr);
  g->visual_handle = 0;
}

TEST_F(Grenade, WithoutABoundScriptObjectTheCallbacksRunNothing) {
  weapon.script_object_name = "no_such_object";
  grenade* g = thrown();
  // An attach fills one entry for each callback even when the script object is not found, so
  // run_callback can be asked for any of them; an unbound entry makes it return false.
  ASSERT_EQ(g->callbacks.refs.size(), static_cast<size_t>(grenade_callback_count));
  for (uint32_t i = 0; i < grenade_callback_count; ++i)
    EXPECT_FALSE(g->run_callback(static_cast<grenade_callback>(i), nullptr)) << grenade_callback_signatures[i];
  g->frame_update(0.1f);
  g->clear();
  EXPECT_TRUE(g->callbacks.refs.empty()) << "unbound by clear";
}

TEST_F(Grenade, TheJobAdvancesEveryActiveGrenadeThoughOneLeavesInItsUpdate) {
  grenade* a = thrown(false);
  grenade* b = thrown(false);
  grenade* c = thrown();
  // One update short of the limit, so a and b clear themselves inside the job's walk. A clear
  // moves the grenade to the idle list through the same next_grenade link, so the job must not
  // follow that link after the update.
  a->frames_outside_region = 3;
  b->frames_outside_region = 3;
  c->arming_timer = 1.0f;
  grenades_frame_update(0.25f);
  EXPECT_TRUE(a->is_free);
  EXPECT_TRUE(b->is_free);
  EXPECT_FALSE(c->is_free);
  EXPECT_NEAR(c->arming_timer, 0.75f, 1e-6f) << "one step at the full time scale";
  EXPECT_EQ(grenade_active_head(), c);
  EXPECT_EQ(c->next_grenade, nullptr);
}

TEST_F(Grenade, TheIgnoreListDropsSpentGoneAndFarRecordsAndKeepsTheRestInOrder) {
  grenade* g = thrown();
  g->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
  // Plain entities reach 1.0 + 0.5 + 0.5 = 2.0 plus the record's extra radius.
  std::vector<std::unique_ptr<entity>> others;
  auto at = [&](float x) {
    others.push_back(std::make_unique<entity>(string_hash("bystander"), 0u));
    others.back()->set_abs_position(vector3d(x, 0.0f, 0.0f));
    return others.back()->handle;
  };
  // at() runs in the order written, which makes others[3] the owner of gone. Reach is 2.0: 1.9
  // stays, 2.1 goes, and 2.1 with 0.5 extra is measured against 2.5 and stays.
  const uint32_t near = at(1.9f), far = at(2.1f), far_but_wide = at(2.1f), gone = at(0.0f), short_lived = at(0.0f);
  others[3].reset();
  g->ignore_list = {{near, 5.0f, 0.0f},
                    {far, 5.0f, 0.0f},
                    {far_but_wide, 5.0f, 0.5f},
                    {gone, 5.0f, 0.0f},
                    {short_lived, 0.1f, 0.0f}};
  g->frame_update(0.25f);
  ASSERT_EQ(g->ignore_list.size(), 2u);
  EXPECT_EQ(g->ignore_list[0].entity_handle, near);
  EXPECT_FLOAT_EQ(g->ignore_list[0].seconds_left, 4.75f);
  EXPECT_EQ(g->ignore_list[1].entity_handle, far_but_wide);

  // With the proximity bit the proximity radius takes the place of the 0.5.
  weapon.weapon->flags |= grenade_weapon_flag::proximity;
  weapon.proximity_radius = 3.0f;
  // Reach is now 1.0 + 0.5 + 3.0 = 4.5, which lies between the two.
  const uint32_t in_reach = at(4.4f), out_of_reach = at(4.6f);
  g->ignore_list = {{in_reach, 5.0f, 0.0f}, {out_of_reach, 5.0f, 0.0f}};
  g->frame_update(0.25f);
  ASSERT_EQ(g->ignore_list.size(), 1u);
  EXPECT_EQ(g->ignore_list[0].entity_handle, in_reach);
}

TEST_F(Grenade, AWeaponThatAlignsToTheVelocityTurnsTheFlyingGrenadeToFaceIt) {
  struct row {
    const char* what;
    bool aligns;
    vector3d velocity;
    vector3d y, z;  // the axes after the update
  };
  const vector3d x_axis(1.0f, 0.0f, 0.0f), y_axis(0.0f, 1.0f, 0.0f), z_axis(0.0f, 0.0f, 1.0f);
  // z becomes the flight direction and y the y axis made square to it. For (3, 4, 0) z is (0.6,
  // 0.8, 0); (0, 1, 0) less its part along z is (-0.48, 0.36, 0), which scales to (-0.8, 0.6, 0).
  // Flight along y leaves no such remainder, so there the up has to come from the z axis.
  for (const row& r : {row{"faces its flight", true, vector3d(10.0f, 0.0f, 0.0f), y_axis, x_axis},
                       row{"climbing along y takes the turned z as up", true, vector3d(0.0f, 5.0f, 0.0f),
                           vector3d(0.0f, 0.0f, -1.0f), y_axis},
                       row{"falling along y takes z as up", true, vector3d(0.0f, -5.0f, 0.0f), z_axis,
                           vector3d(0.0f, -1.0f, 0.0f)},
                       row{"a climb turns z to the flight and y square to it", true, vector3d(3.0f, 4.0f, 0.0f),
                           vector3d(-0.8f, 0.6f, 0.0f), vector3d(0.6f, 0.8f, 0.0f)},
                       row{"too slow to turn", true, vector3d(0.005f, 0.0f, 0.0f), y_axis, z_axis},
                       row{"a weapon that does not align", false, vector3d(10.0f, 0.0f, 0.0f), y_axis, z_axis}}) {
    grenade* g = thrown();
    weapon.align_to_velocity = r.aligns ? 1 : 0;
    matrix4x4 start;
    start.set_identity();
    start.m[3][0] = 1.0f;
    start.m[3][1] = 2.0f;
    start.m[3][2] = 3.0f;
    g->set_abs_po(start);
    find_physical_interface(g)->set_velocity(r.velocity);
    // A zero step is enough, since the turn depends on the velocity and not on time; it also keeps
    // the position at (1, 2, 3).
    g->frame_update(0.0f);
    const matrix4x4& po = *g->world_po;
    // Rows 1 and 2 are the y and z axes, row 3 the position.
    const vector3d expected[3] = {r.y, r.z, vector3d(1.0f, 2.0f, 3.0f)};
    for (int row_index = 1; row_index <= 3; ++row_index) {
      const vector3d& e = expected[row_index - 1];
      const float want[3] = {e.x, e.y, e.z};
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(po.m[row_index][c], want[c], 1e-5f) << r.what << " row " << row_index;
    }
  }
}

// The weapon's script object defines two of the seven callbacks: each
// records a number (the time step, and 9 for clear).
const char* const frag_source = R"asm(
executable grenades
native wait_runs 0 0
native record 0 2
object frag size=4
function frame_advance(num) args=8
  push.1 local -4
  call_native native record
  return
function clear() args=4
  push.1 num 9
  call_native native record
  return
)asm";

class GrenadeScript : public Grenade {
 protected:
  void SetUp() override {
    Grenade::SetUp();
    destroy_script_library();
    machine = std::make_unique<script_machine>();
    ASSERT_TRUE(register_script_test_natives());
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->load_source(frag_source, &error), nullptr) << error;
    script_object* frag = script_find_object(compute_string_hash("frag"), "grenades");
    ASSERT_NE(frag, nullptr);
    vm_thread* constructor = nullptr;
    instance = script_object_create_instance("frag", frag, &constructor, 0, 1);
    ASSERT_NE(instance, nullptr);
    weapon.script_executable_name = "grenades";
    weapon.script_object_name = "frag";
  }
  void TearDown() override {
    // A grenade holds callbacks and perhaps a thread in the script instance, so the grenades go
    // while the machine still stands; the base tear-down then finds the vector empty.
    grenades.clear();
    machine.reset();
    destroy_script_library();
    Grenade::TearDown();
  }
  std::unique_ptr<script_machine> machine;
  script_instance* instance = nullptr;
};

TEST_F(GrenadeScript, TheDefinedCallbacksRunAndTheOthersAreSkipped) {
  grenade* g = thrown();
  ASSERT_EQ(g->callbacks.refs.size(), static_cast<size_t>(grenade_callback_count));
  EXPECT_GE(g->callbacks.refs[grenade_callback_frame_advance].function_index, 0);
  EXPECT_GE(g->callbacks.refs[grenade_callback_clear].function_index, 0);
  for (grenade_callback absent : {grenade_callback_launch, grenade_callback_detonate, grenade_callback_allow_target,
                                  grenade_callback_apply_damage, grenade_callback_bounce})
    EXPECT_FALSE(g->run_callback(absent, nullptr)) << grenade_callback_signatures[absent];
  g->frame_update(0.25f);
  g->request_detonation(0, 0);
  g->frame_update(0.5f);  // detonates: no frame_advance, and clear runs its callback
  // 0.25 is the step of the first update and 9 the clear's mark; 0.5 is missing because the
  // detonation comes before frame_advance would run.
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{0.25f, 9.0f}));
  g->frame_update(0.5f);  // free: nothing runs
  EXPECT_EQ(script_test_recorded_numbers().size(), 2u);
}

TEST_F(GrenadeScript, ClearKillsTheScriptThreadAttachedToTheGrenade) {
  grenade* g = thrown();
  vm_thread* thread = script_thread_spawn_by_signature(compute_string_hash("frame_advance(num)"), instance, 0);
  ASSERT_NE(thread, nullptr);
  const uint32_t id = thread->id;
  // The two words name a thread together: the instance's handle, then the thread's id.
  g->script_thread[0] = script_instance_get_handle(instance);
  g->script_thread[1] = id;
  ASSERT_TRUE(vm_thread_is_alive(instance, id));
  g->clear();
  EXPECT_FALSE(vm_thread_is_alive(instance, id));
  EXPECT_EQ(g->script_thread[0], 0u);
  EXPECT_EQ(g->script_thread[1], 0u);

  // Words gone stale (a finished thread, a dead instance) are only dropped.
  grenade* other = thrown();
  // Here the instance still resolves but the thread has ended; 0xDEAD further down already fails
  // at the instance. The clear has to cope with either.
  other->script_thread[0] = script_instance_get_handle(instance);
  other->script_thread[1] = id;
  other->clear();
  other = thrown();
  other->script_thread[0] = 0xDEADu;
  other->script_thread[1] = 7u;
  other->clear();
  EXPECT_EQ(other->script_thread[0], 0u);
  EXPECT_EQ(other->script_thread[1], 0u);
}

}  // namespace
