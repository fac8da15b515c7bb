// The victim's side of a hit beside its damage: the push of a hit prop by
// reaction level, the counter chance of the hero's web-cast attack, the
// partial-body flinch hand-off and the last attacker.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/base/service_table.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/hits/damage_receive.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"

namespace {

// ---- the push of a hit prop ----

// One hull crate with its body started and standing still, and an attacker
// upright at the origin. The crate's damage interface stands beside it.
class PropPush : public ::testing::Test {
 protected:
  static prop_scene::desc one_crate() {
    prop_scene::desc d;
    d.crates = 1;
    // SetUp starts the body itself, with a zero vector, so the force and torque read later come
    // from the push alone.
    d.start = false;
    return d;
  }
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    crate = scene.crates[0];
    const vector4 still(0, 0, 0, 0);
    phys_entity_record* record = phys_entity_start(crate, 1, &still, 0.0f, nullptr);
    // The same chain push_hit_prop follows to the body. Had any link been null, the push would
    // return before applying a force and the tests would read zeros.
    ASSERT_TRUE(record != nullptr && record->first != nullptr && record->first->body != nullptr);
    body = record->first->body;
    victim.owner = crate;
  }
  // The binding was made by hand, so it is undone by hand: the interface then ends without an
  // owner while the scene, declared before it, still holds the crate.
  void TearDown() override { victim.owner = nullptr; }
  // The force and torque the push left on the body, from rest.
  void push(int32_t level, const float first[2], const float second[2], const vector3d& direction,
            const vector3d& at_offset = vector3d(0, 0, 2)) {
    // One body serves every row of a table test. Clearing what the previous push left makes each
    // reading the result of a single push, and a rest timer of 9 proof that this push reached its
    // last step.
    body->force = vector4(0, 0, 0, 0);
    body->torque = vector4(0, 0, 0, 0);
    body->rest_timer = 0.0f;
    // The level travels as an unsigned word and push_hit_prop casts it back, so -1 arrives as -1
    // and finds no row.
    quat3_record r(static_cast<uint32_t>(level), 0.0f);
    // Entry 0 gives r1, along the level direction, and entry 1 gives r2, along the attacker's up
    // axis. Element 0 is the base of the draw and element 1 its variance; a variance of 0 makes
    // the result exact.
    r.entries[0][0] = first[0];
    r.entries[0][1] = first[1];
    r.entries[1][0] = second[0];
    r.entries[1][1] = second[1];
    // Measured from the crate's own position, so that the offset alone decides on which side of
    // the centre the force acts, wherever the scene put the crate.
    vector3d centre;
    crate->get_abs_position(centre);
    victim.push_hit_prop(&attacker, vector3d_add(centre, at_offset), direction, r);
  }
  vector3d force() const { return vector3d(body->force.x, body->force.y, body->force.z); }

  prop_scene::scene scene{one_crate()};
  actor* crate = nullptr;
  rigid_body* body = nullptr;
  damage_interface victim;
  // A bare entity without a damage interface of its own, so the dealt scale stays out of the force
  // until a test creates one.
  entity attacker{string_hash("attacker"), 0u};
};

void expect_near(const vector3d& got, const vector3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Draws without variance: r1 = 0.5, r2 = 0.4. A hit along (3, 4, 0) pushes
// level along S = (1, 0, 0), the attacker's up axis being y.
TEST_F(PropPush, EachReactionLevelPushesByItsRowOfTheTable) {
  const float r1[2] = {0.5f, 0.0f}, r2[2] = {0.4f, 0.0f};
  // Expected forces are the row's multiples times the draws. Level 4 has multiples 10 and 3: 10 x
  // 0.5 = 5 along x and 3 x 0.4 = 1.2 along y. Level 14 has 0 and -3, which leaves only -1.2 along
  // y. Levels 9 and -1 have no row and keep the plain unit direction, so their force is 1 whatever
  // the draws were.
  struct row {
    int32_t level;
    vector3d force;
  } rows[] = {
      {0, {0.5f, 0.12f, 0}},  {1, {2.5f, 0.12f, 0}},  {2, {2.5f, 0.12f, 0}},  {7, {2.5f, 0.12f, 0}},
      {3, {0.5f, 1.2f, 0}},   {5, {0.5f, 1.2f, 0}},   {16, {0.5f, 1.2f, 0}},  {18, {0.5f, 1.2f, 0}},
      {4, {5.0f, 1.2f, 0}},   {15, {5.0f, 1.2f, 0}},  {17, {5.0f, 1.2f, 0}},  {6, {5.0f, 0.12f, 0}},
      {19, {5.0f, 0.12f, 0}}, {14, {0, -1.2f, 0}},    {9, {1.0f, 0, 0}},      {-1, {1.0f, 0, 0}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.level);
    // The y part of (3, 4, 0) lies along the attacker's up axis and is projected away; the
    // remaining (3, 0, 0) is brought to length 1. The strength of the hit vector therefore has no
    // influence on the force.
    push(c.level, r1, r2, vector3d(3, 4, 0));
    expect_near(force(), c.force, "force");
    EXPECT_EQ(body->rest_timer, 9.0f) << "the pushed prop is kept awake";
  }
}

// An entry's draw is kept to [-1, 1]; the level without a row ignores the
// entries altogether.
TEST_F(PropPush, DrawsAreClampedAndTheForceActsFiveUnitsTowardTheHit) {
  const float big[2] = {2.0f, 0.0f}, low[2] = {-3.0f, 0.0f};
  // Level 1 multiplies by 5 and 0.3. The bases 2 and -3 are cut to 1 and -1, which gives 5 along
  // the unit direction (0, 0, -1) and -0.3 along y. Without the clamp the result would be (0,
  // -0.9, -10).
  push(1, big, low, vector3d(0, 0, -2));
  expect_near(force(), vector3d(0, -0.3f, -5.0f), "r1 = 1, r2 = -1");

  // The force (f, 0, 0) acts at the centre + 5 toward the hit (0, 0, 5 from
  // the centre): torque = (0, 0, 5) x (f, 0, 0) scaled by 0.75.
  const float one[2] = {1.0f, 0.0f}, none[2] = {0.0f, 0.0f};
  push(9, one, none, vector3d(1, 0, 0), vector3d(0, 0, 2));
  expect_near(force(), vector3d(1, 0, 0), "level 9");
  expect_near(vector3d(body->torque.x, body->torque.y, body->torque.z), vector3d(0, 3.75f, 0), "torque");
}

TEST_F(PropPush, PushScalesOfBothSidesMultiplyTheForce) {
  const float one[2] = {1.0f, 0.0f}, none[2] = {0.0f, 0.0f};
  // push_hit_prop looks the attacker's interface up itself, so it has to exist on the entity; a
  // loose one like the victim's would not be found.
  damage_interface* by = create_damage_interface_on_demand(&attacker);
  ASSERT_NE(by, nullptr);
  by->push_scale_dealt = 2.0f;
  victim.push_scale_taken = 3.0f;
  push(9, one, none, vector3d(1, 0, 0));
  expect_near(force(), vector3d(6, 0, 0), "dealt 2 x taken 3");
}

TEST_F(PropPush, NothingHappensWithoutABodyOrAnAttacker) {
  const float one[2] = {1.0f, 0.0f};
  quat3_record r(0, 0.0f);
  r.entries[0][0] = one[0];
  // Returns before the body is looked up, which the untouched rest timer shows.
  victim.push_hit_prop(nullptr, vector3d(0, 0, 0), vector3d(1, 0, 0), r);
  EXPECT_EQ(body->rest_timer, 0.0f) << "no attacker: no push";
  damage_interface loose;
  entity nobody(string_hash("loose"), 0u);
  loose.owner = &nobody;
  // This one gets further than the call without an attacker: the force is worked out in full and
  // the call ends where the owner turns out to have no body.
  loose.push_hit_prop(&attacker, vector3d(0, 0, 0), vector3d(1, 0, 0), r);  // no body: nothing breaks
  loose.owner = nullptr;
}

// ---- the counter chance, the flinch hand-off and the last attacker ----

struct animation_view {
  bool present = false;  // the owner's AI has an animation-logic module
  damage_animation_state state;
};
animation_view* g_view = nullptr;

// Starts from the services already installed and replaces a single entry. The replacement captures
// nothing, so it reaches the running test's view through g_view.
interfaces_ai_services viewing_services() {
  interfaces_ai_services s = interfaces_ai();
  s.ai_animation_state = [](entity_base*, damage_animation_state* out) {
    // False stands for an owner whose animation cannot be read; the chance then comes from the
    // record alone and no scale is applied.
    if (g_view == nullptr || !g_view->present) return false;
    *out = g_view->state;
    return true;
  };
  return s;
}

struct flinch_log {
  int calls = 0;
  vector3d direction;
};
flinch_log* g_flinch = nullptr;

class VictimSide : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    g_view = &view;
    services.emplace(interfaces_ai, viewing_services());
    a = std::make_unique<actor>(string_hash("victim"), 0);
    d = create_damage_interface_on_demand(a.get());
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    // The actor goes first, while the services and the world it was created under are still in
    // place; the rest is undone in the reverse order of SetUp.
    a.reset();
    services.reset();
    g_view = nullptr;
    world_fixture::TearDown();
  }
  // The test of the zero chance never calls this, as it covers an interface for which no record
  // was asked.
  webcast_settings& record() { return *d->get_webcast_settings(); }

  animation_view view;
  std::optional<scoped_install<interfaces_ai_services>> services;
  std::unique_ptr<actor> a;
  damage_interface* d = nullptr;
};

TEST_F(VictimSide, WithoutARecordOrAnimationTheCounterChanceIsZero) {
  EXPECT_EQ(d->get_webcast_counter_chance(), 0.0f);
  // The state now exists, but neither of its has_ flags is set, so it supplies no chance and no
  // scale and the starting 0 stands.
  view.present = true;
  EXPECT_EQ(d->get_webcast_counter_chance(), 0.0f) << "an animation state with nothing named";
}

// The record's entries in their order of precedence, each one negative
// when not given.
TEST_F(VictimSide, TheCounterChanceTakesTheFirstEntryThatApplies) {
  enum standing { none, bit1, bit3 };
  // Each row leaves a lower-ranking entry in place where it can, so a wrong order shows as a wrong
  // number. In the row of the two scales the state's 2 must beat the record's 3: 0.25 x 2 = 0.5,
  // not 0.75. The clamped row reaches 0.8 x 2 = 1.6 before it is cut to 1.
  struct row {
    const char* what;
    float override_chance, default_chance, stunned_chance, combat_chance, wounded_chance;
    float scale;
    bool animation;
    bool state_chance;  // the state names a chance of 0.25
    bool state_scale;   // the state names a scale of 2
    uint32_t state;
    bool stunned;
    standing stand;
    float want;
  } rows[] = {
      {"the override wins", 0.4f, 0.3f, 0.6f, -1, -1, -1, true, true, false, 0, true, none, 0.4f},
      {"a negative override is ignored", -0.5f, 0.3f, -1, -1, -1, -1, false, false, false, 0, false, none, 0.3f},
      {"stunned", -1, 0.3f, 0.6f, -1, -1, -1, true, true, false, 0, true, none, 0.6f},
      {"a stun still running is not stunned", -1, 0.3f, 0.6f, -1, -1, -1, false, false, false, 0, false, none, 0.3f},
      {"the state's chance", -1, 0.3f, -1, -1, -1, -1, true, true, false, 0, false, none, 0.25f},
      {"the state's chance times the record's scale", -1, 0.3f, -1, -1, -1, 2.0f, true, true, false, 0, false, none,
       0.5f},
      {"0.8 at scale 2 is clamped to 1", -1, 0.8f, -1, -1, -1, 2.0f, true, false, false, 0, false, none, 1.0f},
      {"the state's scale over the record's", -1, 0.3f, -1, -1, -1, 3.0f, true, true, true, 0, false, none, 0.5f},
      {"Combat", -1, 0.3f, -1, 0.7f, 0.2f, -1, true, false, false, mash_name_hash("Combat"), false, none, 0.7f},
      {"Wounded", -1, 0.3f, -1, 0.7f, 0.2f, -1, true, false, false, mash_name_hash("Wounded"), false, none, 0.2f},
      {"another state: the default", -1, 0.3f, -1, 0.7f, 0.2f, -1, true, false, false, mash_name_hash("Idle"), false,
       none, 0.3f},
      {"standing bit 3", -1, -1, -1, -1, -1, -1, false, false, false, 0, false, bit3, 0.13f},
      {"standing bit 1", -1, -1, -1, -1, -1, -1, false, false, false, 0, false, bit1, 0.11f},
      {"airborne", -1, -1, -1, -1, -1, -1, false, false, false, 0, false, none, 0.1f},
  };
  standing_interface* s = create_standing_interface_on_demand(a.get());
  ASSERT_NE(s, nullptr);
  // Without a stun block the stunned entry is never considered. The test allocates this one, so it
  // also deletes it and clears the pointer at the end.
  d->stun = new stun_info{0, 0, 1.0f, 0.0f};
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    webcast_settings& r = record();
    // Resets what the previous row wrote, so that rows do not depend on their order.
    r.set_defaults();
    r.counter_chance_2 = c.override_chance;
    r.counter_chance_1 = c.default_chance;
    r.counter_scale = c.scale;
    // The three standing entries differ from one another, so the result tells which was read: 0
    // for neither bit, 1 for bit 1, 3 for bit 3.
    r.further[0] = 0.1f;
    r.further[1] = 0.11f;
    r.further[2] = c.stunned_chance;
    r.further[3] = 0.13f;
    r.further[4] = c.wounded_chance;
    r.further[5] = c.combat_chance;
    // The stunned entry applies once the timer has run down to 0; half a second left keeps it out.
    d->stun->stun_timer = c.stunned ? 0.0f : 0.5f;
    // The bit 3 case sets bit 1 as well, so it passes only if bit 3 is tested first.
    s->flags = c.stand == bit3 ? (1u << 3) | (1u << 1) : (c.stand == bit1 ? 1u << 1 : 0u);
    view.present = c.animation;
    view.state = damage_animation_state{};
    view.state.name = c.state;
    view.state.has_counter_chance = c.state_chance;
    // The values are filled in for every row; the has_ flags alone decide whether they count.
    view.state.counter_chance = 0.25f;
    view.state.has_counter_scale = c.state_scale;
    view.state.counter_scale = 2.0f;
    EXPECT_NEAR(d->get_webcast_counter_chance(), c.want, 1e-6f);
  }
  delete d->stun;
  d->stun = nullptr;
}

TEST_F(VictimSide, AFlinchHitHandsTheDirectionToTheWeaponsOnce) {
  flinch_log log;
  g_flinch = &log;
  interfaces_game_services r{};
  r.partial_body_hit = [](entity_base*, const vector3d& direction) {
    ++g_flinch->calls;
    g_flinch->direction = direction;
  };
  scoped_install<interfaces_game_services> weapons(interfaces_game, r);
  // Level -2 is the one receive_damage turns into a partial-body flinch. The plain reaction goes
  // first, so a count of 1 after both hits also shows that it caused no call.
  quat3_record flinch(static_cast<uint32_t>(-2), 0.0f), plain(3, 0.0f);
  const string_hash type;
  for (const quat3_record* reaction : {&plain, &flinch}) {
    d->receive_damage(nullptr, nullptr, 1, 0.0f, 0, 2, reaction, nullptr, vector3d(0, 0, 0), vector3d(0, 0, -1), 0,
                      type, vector3d(0, 0, 0), damage_zone_none, 0, nullptr, 0);
  }
  EXPECT_EQ(log.calls, 1) << "only the flinch level";
  EXPECT_EQ(log.direction.z, -1.0f);
  d->play_partial_body_hit(nullptr);
  EXPECT_EQ(log.calls, 1) << "no direction, no flinch";
  g_flinch = nullptr;
}

TEST_F(VictimSide, TheLastAttackerIsTheLiveEntityOfTheHandle) {
  // Nothing has hit this victim yet, so the kept attacker handle is 0 and is not looked up.
  EXPECT_EQ(d->get_last_attacker(), nullptr);
  auto attacker = std::make_unique<actor>(string_hash("attacker"), 0);
  const string_hash type;
  quat3_record plain(3, 0.0f);
  // The hit stores the attacker's handle in last_damage, not a pointer, which is what lets the
  // last check below run after the actor is gone.
  d->receive_damage(attacker.get(), nullptr, 1, 0.0f, 0, 2, &plain, nullptr, vector3d(0, 0, 0), vector3d(0, 0, 1), 0,
                    type, vector3d(0, 0, 0), damage_zone_none, 0, nullptr, 0);
  EXPECT_EQ(d->get_last_attacker(), attacker.get());
  attacker.reset();
  EXPECT_EQ(d->get_last_attacker(), nullptr) << "a stale handle resolves to nothing";
}

}  // namespace
