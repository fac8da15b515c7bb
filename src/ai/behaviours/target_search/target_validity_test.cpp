/*
 * Puts a small cast of actors and a plain entity through the target tests and the line-of-sight
 * answers, and compares each result with a written expectation. The fixture fixes which teams like
 * or hate each other and rebuilds the cast. The flag test walks a table whose rows prepare a
 * candidate only when their turn comes, then tear the cast down and set it up again so that no row
 * sees another's changes. The remaining tests cover the team argument, the handle form and sight,
 * where line results are filled in by hand or a real line crosses an empty world.
 */
#include "ai/behaviours/target_search/target_validity.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/teams/ai_team_relations.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_records.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/switch_obj_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace ai_target;

namespace {

// SetUp defines how the hero's team regards the other two. It writes no relation between enemies
// and civilians, so a test that needs another pair must set it itself.
constexpr uint32_t hero_team = 0;
constexpr uint32_t enemy_team = 6;
constexpr uint32_t civilian_team = 3;

// The suffix 2 marks bits that belong in flags2; shown belongs in flags. Mixing the words up would
// set an unrelated bit.
constexpr uint32_t shown = entity_base::flag_visible;
constexpr uint32_t hidden2 = entity_base::flags2_suspended;
constexpr uint32_t tracked2 = entity_base::flags2_hero;

class car : public entity {
 public:
  bool is_vehicle() const override { return true; }
};

// Registers the interface with the entity and points it back at its owner, then returns it so a
// row can set its fields in the same expression.
template <class T>
T* insert(entity_base& e, T* iface) {
  // The table is made only when the entity has none, so a second interface joins the first instead
  // of replacing the table.
  if (e.interfaces == nullptr) e.interfaces = new entity_interface_table();
  interface_table_insert(e.interfaces, iface);
  iface->owner = &e;
  return iface;
}

// Gives the entity a damage interface with a range of -100 to 100. That keeps 0 inside the range
// rather than at its lower end, so the rows with 0 hit points test death and not a clamped value.
damage_interface* add_damage(entity_base& e, int32_t hit_points) {
  auto* d = insert(e, new damage_interface());
  d->hit_points.minimum = -100;
  d->hit_points.maximum = 100;
  d->hit_points.current = hit_points;
  return d;
}

// Holds the cast shared by the tests. The hero is the usual attacker, and the others differ in
// team or in having AI. The fixture owns them, while the stun record and the carried object are
// members that are only lent out by pointer.
class TargetValidity : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ai_team_relations_init();
    // Each pair sets one relation and clears its opposite, so a team is never both liked and
    // hated. The hero's team comes first in these calls; the team-argument test adds the reverse
    // direction itself.
    ai_team_set_hates(hero_team, enemy_team);
    ai_team_clear_likes(hero_team, enemy_team);
    ai_team_set_likes(hero_team, civilian_team);
    ai_team_clear_hates(hero_team, civilian_team);

    hero = std::make_unique<ai_test::ai_actor>("hero", hero_team);
    hero->flags |= shown;
    // The switch row with flag_ignore_hero depends on this bit: it expects a refusal because the
    // attacker is mission tracked.
    hero->flags2 |= tracked2;
    enemy = std::make_unique<ai_test::ai_actor>("thug", enemy_team);
    enemy->flags |= shown;
    civilian = std::make_unique<ai_test::ai_actor>("walker", civilian_team);
    civilian->flags |= shown;
    // Has AI but no side, so both the enemy and the friend test must refuse it.
    teamless = std::make_unique<ai_test::ai_actor>("stray", ai_team_none);
    teamless->flags |= shown;
    // A plain entity rather than an actor: it stands in for candidates without AI, and rows add
    // switch, damage or manipulable interfaces to it.
    prop = std::make_unique<entity>();
    prop->flags |= shown;
  }
  void TearDown() override {
    // Must run before the entities go: the loop writes through pointers to their damage
    // interfaces, and it detaches the stun record, which is a member of the fixture and not
    // theirs.
    for (damage_interface* d : stunned) d->stun = nullptr;
    stunned.clear();
    hero.reset();
    enemy.reset();
    civilian.reset();
    teamless.reset();
    prop.reset();
    // Starts the relation table afresh, so relations set by a test do not carry over into the next
    // one.
    ai_team_relations_init();
    world_fixture::TearDown();
  }

  std::unique_ptr<ai_test::ai_actor> hero, enemy, civilian, teamless;
  std::unique_ptr<entity> prop;
  // Not owned. A row that lends out the stun record must add its interface here, or TearDown will
  // leave the pointer attached.
  std::vector<damage_interface*> stunned;
  stun_info stun{50, 60, 1.0f, 1.0f};
  manip_obj_interface carried;
};

// Checks the flags mostly one at a time, with a passing and a failing candidate where the setup
// allows. Combined flags show which test wins or ends the check early.
TEST_F(TargetValidity, EachFlagAppliesItsTest) {
  struct row {
    const char* what;
    uint32_t flags;
    uint32_t dvx;
    // Prepares the candidate and answers it (the attacker is the hero).
    std::function<entity_base*()> candidate;
    bool valid;
  };
  // The lambdas capture these two by reference, so the loop can point them at the new actors after
  // each rebuild. Captured by value, they would dangle from the second row on.
  auto* self = hero.get();
  auto* foe = enemy.get();
  const row rows[] = {
      {"flags 0: even the attacker itself", 0, 0, [&] { return self; }, true},
      {"any flag: the attacker itself is refused", TARGET_LOS, 0, [&] { return self; }, false},
      {"any flag: no candidate", TARGET_LOS, 0, [&] { return nullptr; }, false},
      {"the scan's own bits test nothing here",
       TARGET_LOS | TARGET_BEAM_LOS | TARGET_USE_ABS_POSITION_FOR_LOS | TARGET_USE_CLOSEST_POINT_ON_COLGEOM |
           TARGET_FULL_COMPUTE,
       0, [&] { return foe; }, true},
      {"ENEMY: a hated team", TARGET_AI_ENEMY, 0, [&] { return foe; }, true},
      {"ENEMY: a liked team", TARGET_AI_ENEMY, 0, [&] { return civilian.get(); }, false},
      {"ENEMY: a candidate of team 20", TARGET_AI_ENEMY, 0, [&] { return teamless.get(); }, false},
      {"FRIEND: a liked team", TARGET_AI_FRIEND, 0, [&] { return civilian.get(); }, true},
      {"FRIEND: a hated team", TARGET_AI_FRIEND, 0, [&] { return foe; }, false},
      {"FRIEND: a candidate of team 20", TARGET_AI_FRIEND, 0, [&] { return teamless.get(); }, false},
      {"ENEMY: a candidate without AI", TARGET_AI_ENEMY, 0, [&] { return prop.get(); }, false},
      {"ENEMY with ALLOW_SPECIAL_TARGET: a special target without AI",
       TARGET_AI_ENEMY | TARGET_ALLOW_SPECIAL_TARGET, 0,
       [&] {
         // Bit 0x1000 marks a special target. Without it the same prop fails the enemy test in the
         // row above, having no AI.
         prop->flags |= 0x1000u;
         return prop.get();
       },
       true},
      {"DAMAGEABLE: no damage interface", TARGET_DAMAGEABLE, 0, [&] { return foe; }, false},
      {"DAMAGEABLE: a damage interface at 0 hit points", TARGET_DAMAGEABLE, 0,
       [&] {
         // Having the interface is enough here; the same 0 hit points fail the ALIVE row that
         // follows.
         add_damage(*foe, 0);
         return foe;
       },
       true},
      {"ALIVE: 0 hit points", TARGET_ALIVE, 0,
       [&] {
         add_damage(*foe, 0);
         return foe;
       },
       false},
      {"ALIVE: 1 hit point", TARGET_ALIVE, 0,
       [&] {
         // With the row above this pins the boundary: 0 is dead, 1 is alive.
         add_damage(*foe, 1);
         return foe;
       },
       true},
      {"ALIVE with ALLOW_DEAD: 0 hit points", TARGET_ALIVE | TARGET_ALLOW_DEAD_TARGET, 0,
       [&] {
         add_damage(*foe, 0);
         return foe;
       },
       true},
      {"ALIVE and DAZED: stunned at 0 hit points is still dead", TARGET_ALIVE | TARGET_DAZED, 0,
       [&] {
         // Both signs of a stun are set, the record and the flag, so the refusal can only come
         // from the hit points.
         damage_interface* d = add_damage(*foe, 0);
         d->stun = &stun;
         d->flags |= damage_interface::flag_stunned;
         stunned.push_back(d);
         return foe;
       },
       false},
      {"DAZED: stunned", TARGET_DAZED, 0,
       [&] {
         // Dazed is expected with flag_stunned left clear: the stun record and 40 hit points are
         // all this row sets.
         damage_interface* d = add_damage(*foe, 40);
         d->stun = &stun;
         stunned.push_back(d);
         return foe;
       },
       true},
      {"DAZED: not stunned", TARGET_DAZED, 0,
       [&] {
         add_damage(*foe, 80);
         return foe;
       },
       false},
      {"VISIBLE: a shown entity", TARGET_VISIBLE, 0, [&] { return prop.get(); }, true},
      {"VISIBLE: hidden", TARGET_VISIBLE, 0,
       [&] {
         // The shown bit from SetUp stays set, so this proves that the suspended bit overrides it.
         prop->flags2 |= hidden2;
         return prop.get();
       },
       false},
      {"VISIBLE: not shown", TARGET_VISIBLE, 0,
       [&] {
         prop->flags &= ~shown;
         return prop.get();
       },
       false},
      {"VISIBLE: hidden but mission tracked", TARGET_VISIBLE, 0,
       [&] {
         // The same hidden state as two rows up, but the tracked bit outweighs it.
         prop->flags2 |= hidden2 | tracked2;
         return prop.get();
       },
       true},
      {"VISIBLE: a shown actor faded out", TARGET_VISIBLE, 0,
       [&] {
         // The shown bit is still set; zero alpha alone makes the actor count as unseen.
         foe->set_render_alpha(0.0f);
         return foe;
       },
       false},
      {"VISIBLE: a shown actor", TARGET_VISIBLE, 0, [&] { return foe; }, true},
      {"PROP_PHYS: a live prop shown now", TARGET_PROP_PHYS, 0,
       [&] {
         add_damage(*prop, 10);
         return prop.get();
       },
       true},
      {"PROP_PHYS: a dead prop without physics", TARGET_PROP_PHYS, 0,
       [&] {
         add_damage(*prop, 0);
         return prop.get();
       },
       false},
      {"PROP_PHYS: a prop not shown now", TARGET_PROP_PHYS, 0,
       [&] {
         add_damage(*prop, 10);
         prop->flags &= ~shown;
         return prop.get();
       },
       false},
      {"PROP_PHYS: an actor is no prop", TARGET_PROP_PHYS, 0,
       [&] {
         // Shown and with the same 10 hit points as the accepted prop, so only being an actor can
         // refuse it.
         add_damage(*foe, 10);
         return foe;
       },
       false},
      {"SPECIAL_TARGET: marked special", TARGET_SPECIAL_TARGET, 0,
       [&] {
         foe->flags |= 0x1000u;
         return foe;
       },
       true},
      {"SPECIAL_TARGET: a live shown prop", TARGET_SPECIAL_TARGET, 0,
       [&] {
         // No 0x1000 mark here: a prop that is alive and shown qualifies by itself. The next row
         // keeps the 5 hit points and adds one damage flag to turn the answer round.
         add_damage(*prop, 5);
         return prop.get();
       },
       true},
      {"SPECIAL_TARGET: a prop the hero may not destroy", TARGET_SPECIAL_TARGET, 0,
       [&] {
         add_damage(*prop, 5)->flags |= damage_interface::flag_hero_may_not_destroy;
         return prop.get();
       },
       false},
      {"SPECIAL_TARGET: a plain enemy without ENEMY", TARGET_SPECIAL_TARGET, 0, [&] { return foe; }, false},
      {"SPECIAL_TARGET: a plain enemy with ENEMY goes on", TARGET_SPECIAL_TARGET | TARGET_AI_ENEMY, 0,
       [&] { return foe; }, true},
      {"ALLOW_LOCKON: marked for lock-on is valid at once", TARGET_ALLOW_LOCKON | TARGET_AI_FRIEND, 0,
       [&] {
         // The enemy is on a hated team, so TARGET_AI_FRIEND would refuse it. A true answer
         // therefore shows that the lock-on mark ends the check before the team test is reached.
         foe->flags |= 0x20000000u;
         return foe;
       },
       true},
      {"ALLOW_LOCKON: unmarked without ENEMY", TARGET_ALLOW_LOCKON, 0, [&] { return foe; }, false},
      {"ALLOW_LOCKON: unmarked with ENEMY goes on", TARGET_ALLOW_LOCKON | TARGET_AI_ENEMY, 0, [&] { return foe; },
       true},
      {"ACTIVE_SWITCH: an enabled switch", TARGET_ACTIVE_SWITCH, 0,
       [&] {
         // The switch rows assign the whole flag word instead of adding bits, so whatever a new
         // switch starts with cannot affect the result.
         create_switch_obj_interface_on_demand(prop.get())->switch_flags = switch_obj_interface::flag_enabled;
         return prop.get();
       },
       true},
      {"ACTIVE_SWITCH: a used single-use switch", TARGET_ACTIVE_SWITCH, 0,
       [&] {
         // Still enabled, so the refusal comes from the single-use and no-use bits together.
         create_switch_obj_interface_on_demand(prop.get())->switch_flags =
             switch_obj_interface::flag_enabled | switch_obj_interface::flag_single_use |
             switch_obj_interface::flag_no_use;
         return prop.get();
       },
       false},
      {"ACTIVE_SWITCH: a switch that ignores the mission-tracked attacker", TARGET_ACTIVE_SWITCH, 0,
       [&] {
         create_switch_obj_interface_on_demand(prop.get())->switch_flags =
             switch_obj_interface::flag_enabled | switch_obj_interface::flag_ignore_hero;
         return prop.get();
       },
       false},
      {"ACTIVE_SWITCH: no switch", TARGET_ACTIVE_SWITCH, 0, [&] { return prop.get(); }, false},
      {"WEB_SWITCH: web targetable", TARGET_WEB_SWITCH, 0,
       [&] {
         create_switch_obj_interface_on_demand(prop.get())->switch_flags = switch_obj_interface::flag_web_targetable;
         return prop.get();
       },
       true},
      {"WEB_SWITCH: not web targetable", TARGET_WEB_SWITCH, 0,
       [&] {
         // A switch is present but carries a different bit, which shows that merely having a
         // switch is not enough.
         create_switch_obj_interface_on_demand(prop.get())->switch_flags = switch_obj_interface::flag_alarm;
         return prop.get();
       },
       false},
      {"ALARM_SWITCH: an alarm", TARGET_ALARM_SWITCH, 0,
       [&] {
         create_switch_obj_interface_on_demand(prop.get())->switch_flags = switch_obj_interface::flag_alarm;
         return prop.get();
       },
       true},
      {"ALARM_SWITCH: no alarm", TARGET_ALARM_SWITCH, 0,
       [&] {
         create_switch_obj_interface_on_demand(prop.get())->switch_flags = switch_obj_interface::flag_enabled;
         return prop.get();
       },
       false},
      {"ACTIVE_MANIP_OBJ: a plain manipulable object", TARGET_ACTIVE_MANIP_OBJ, 0,
       [&] {
         insert(*prop, new manip_obj_interface());
         return prop.get();
       },
       true},
      {"ACTIVE_MANIP_OBJ: no manipulable object", TARGET_ACTIVE_MANIP_OBJ, 0, [&] { return prop.get(); }, false},
      {"WEBBABLE_MANIP_OBJ: bit 10", TARGET_WEBBABLE_MANIP_OBJ, 0,
       [&] {
         // 0x400 is bit 10 and 0x1000 is bit 12. The webbable and auto-pickup rows swap the two
         // values, so each flag is shown to refuse the other's bit.
         insert(*prop, new manip_obj_interface())->manip_flags = 0x400u;
         return prop.get();
       },
       true},
      {"WEBBABLE_MANIP_OBJ: without bit 10", TARGET_WEBBABLE_MANIP_OBJ, 0,
       [&] {
         insert(*prop, new manip_obj_interface())->manip_flags = 0x1000u;
         return prop.get();
       },
       false},
      {"AUTO_PICKUP_MANIP_OBJ: bit 12", TARGET_AUTO_PICKUP_MANIP_OBJ, 0,
       [&] {
         insert(*prop, new manip_obj_interface())->manip_flags = 0x1000u;
         return prop.get();
       },
       true},
      {"AUTO_PICKUP_MANIP_OBJ: without bit 12", TARGET_AUTO_PICKUP_MANIP_OBJ, 0,
       [&] {
         insert(*prop, new manip_obj_interface())->manip_flags = 0x400u;
         return prop.get();
       },
       false},
      {"NON_AI: an entity without AI", TARGET_NON_AI, 0, [&] { return prop.get(); }, true},
      {"NON_AI: an AI actor", TARGET_NON_AI, 0, [&] { return foe; }, false},
      {"AI_TARGETABLE: an AI actor", TARGET_AI_TARGETABLE, 0, [&] { return foe; }, true},
      {"AI_TARGETABLE: no AI and not mission tracked", TARGET_AI_TARGETABLE, 0, [&] { return prop.get(); }, false},
      {"CAPTURE_ALLOWED: an AI actor, free", TARGET_CAPTURE_ALLOWED, 0, [&] { return foe; }, true},
      {"CAPTURE_ALLOWED: a mission-tracked actor", TARGET_CAPTURE_ALLOWED, 0,
       [&] {
         foe->flags2 |= tracked2;
         return foe;
       },
       false},
      {"CAPTURE_ALLOWED: carrying something", TARGET_CAPTURE_ALLOWED, 0,
       [&] {
         // The carrier's list receives the address of a fixture member. The loop empties that list
         // before teardown, so the actor is not destroyed while still holding it.
         auto* carrier = static_cast<std_carry_inode*>(enemy->core->add_inode(new std_carry_inode()));
         carrier->carried_objects.push_back(&carried);
         return foe;
       },
       false},
      {"AI_CARRY: no carry module", TARGET_AI_CARRY, 0, [&] { return foe; }, false},
      {"IN_VEHICLE: no actor sits in a car", TARGET_IN_VEHICLE, 0, [&] { return foe; }, false},
      {"NOT_IN_VEHICLE: an actor on foot", TARGET_NOT_IN_VEHICLE, 0, [&] { return foe; }, true},
      {"NON_PUPPET_AI: no puppet module", TARGET_NON_PUPPET_AI, 0, [&] { return foe; }, true},
      {"NON_PUPPET_AI: a puppet in service", TARGET_NON_PUPPET_AI, 0,
       [&] {
         // The module alone is not what this row relies on; it also sets the in-service parameter
         // to 1, found by the hash of its name.
         info_node* p = enemy->core->add_inode(new std_puppet_inode());
         p->params().set_int(compute_string_hash("puppet_generic_in_service"), 1);
         return foe;
       },
       false},
      {"AI_CIVILIAN: no civilian module", TARGET_AI_CIVILIAN, 0, [&] { return civilian.get(); }, false},
      {"DVX pod: no script data", 0, DVX_TARGET_AVAILABLE_POD, [&] { return prop.get(); }, false},
  };
  // Each pass prepares one candidate, asks once and rebuilds the fixture. A failure prints the
  // row's text and the loop goes on to the next row.
  for (const row& r : rows) {
    self = hero.get();
    foe = enemy.get();
    entity_base* c = r.candidate();
    // Passing ai_team_none makes the team tests use the hero's own team, so the rows' liked and
    // hated teams are those set in SetUp.
    EXPECT_EQ(is_valid_target(hero.get(), c, r.flags, r.dvx, ai_team_none), r.valid) << r.what;
    // Module 15 is read as the carry module and is null in rows that added none. This must precede
    // TearDown, which destroys the actor.
    if (auto* carry = static_cast<std_carry_inode*>(enemy->core->get_inode(15))) carry->carried_objects.clear();
    // Every row starts from fresh actors.
    TearDown();
    // Leaves the fixture set up after the last row too, which balances the TearDown that the test
    // framework runs at the end.
    SetUp();
  }
}

TEST_F(TargetValidity, TheTeamArgumentStandsForTheSearcherAndWithoutAttackerOnlyTheTeamIsTested) {
  // Team 3 likes the hero's team only when the table says so; the civilian
  // searching as an enemy team sees the hero side as hated.
  ai_team_set_hates(enemy_team, hero_team);
  // The civilian's own team is 3, yet the hero counts as an enemy because team 6 is passed and was
  // just made to hate team 0. In the next call the civilian's own team is used, and it has no such
  // hatred.
  EXPECT_TRUE(is_valid_target(civilian.get(), hero.get(), TARGET_AI_ENEMY, 0, enemy_team));
  EXPECT_FALSE(is_valid_target(civilian.get(), hero.get(), TARGET_AI_ENEMY, 0, ai_team_none));
  // No attacker and team 20: the answer is whether the candidate has AI.
  EXPECT_TRUE(is_valid_target(nullptr, enemy.get(), TARGET_AI_ENEMY, 0, ai_team_none));
  EXPECT_FALSE(is_valid_target(nullptr, prop.get(), TARGET_AI_ENEMY, 0, ai_team_none));
  // No attacker with a team: the relation decides.
  EXPECT_TRUE(is_valid_target(nullptr, enemy.get(), TARGET_AI_ENEMY, 0, hero_team));
  // The hero's team is 0, so this also shows that 0 is a real team and not a way of leaving the
  // team out.
  EXPECT_FALSE(is_valid_target(nullptr, civilian.get(), TARGET_AI_ENEMY, 0, hero_team));
}

TEST_F(TargetValidity, TheHandleFormRefusesMissingCandidatesAndTheAttacker) {
  EXPECT_FALSE(is_valid_target_handle(0, hero.get(), 0));
  // The entity form answers true for the attacker when both flag words are 0, as the first table
  // row shows; the handle form refuses the attacker even then.
  EXPECT_FALSE(is_valid_target_handle(hero->handle, hero.get(), 0)) << "unlike flags 0 on the entity";
  EXPECT_TRUE(is_valid_target_handle(enemy->handle, hero.get(), TARGET_AI_ENEMY));
  // Copied before the reset, since prop is null afterwards. The entity is gone by then, so its old
  // handle must resolve to nothing.
  const uint32_t gone = prop->handle;
  prop.reset();
  EXPECT_FALSE(is_valid_target_handle(gone, hero.get(), 0));
}

TEST_F(TargetValidity, ALineHittingAnotherEntityNearTheTargetStillSeesIt) {
  prop->set_abs_position(vector3d{0, 0, 10});
  // Not attached to the target in any way here, so only the distance of the hit decides. The limit
  // of 0.5 is squared, which is about 0.707 in plain distance, between the 0.6 and 0.8 rows.
  entity blocker;
  struct row {
    const char* what;
    float offset;  // of the hit from the target
    uint32_t hit;  // 0 static geometry, 1 the blocker, 2 the target
    bool visible;
  };
  const row rows[] = {
      {"another loose entity 0.6 away (0.36 < 0.5)", 0.6f, 1, true},
      {"another loose entity 0.8 away (0.64)", 0.8f, 1, false},
      {"static geometry right at the target", 0.0f, 0, false},
      {"the target itself far from its position", 3.0f, 2, true},
  };
  for (const row& r : rows) {
    line_info line(vector3d{0, 0, 0}, vector3d{0, 0, 10});
    // Handle 0 stands for a hit that belongs to no entity, which is how static geometry is told
    // apart.
    const uint32_t handle = r.hit == 0 ? 0u : r.hit == 1 ? blocker.handle : prop->handle;
    // The target is at (0, 0, 10) and the hit moves only along x, so the offset is exactly its
    // distance from the target.
    line.set_hit(vector3d{r.offset, 0, 10}, vector3d{0, 0, -1}, handle);
    EXPECT_EQ(line_of_sight_result_visible(line, prop.get()), r.visible) << r.what;
  }
  // No hit is filled in, so the line keeps its initial state and counts as clear.
  line_info clear(vector3d{0, 0, 0}, vector3d{0, 0, 10});
  EXPECT_TRUE(line_of_sight_result_visible(clear, prop.get())) << "no hit";
}

TEST_F(TargetValidity, WithoutASightFlagEverythingIsInSight) {
  // The eye and both points coincide at the origin, which gives no usable direction; with both
  // sight flags off that must not matter.
  EXPECT_TRUE(has_line_of_sight(vector3d{0, 0, 0}, hero.get(), prop.get(), vector3d{0, 0, 0}, false, false, false,
                                false));
  // With a sight flag and nothing in the world between the two, the line is clear.
  prop->set_abs_position(vector3d{0, 0, 5});
  // use_q is off, so the first point is ignored and the aim is the prop's position: the line runs
  // from (0, 1, 0) to (0, 0, 5).
  EXPECT_TRUE(
      has_line_of_sight(vector3d{0, 0, 0}, hero.get(), prop.get(), vector3d{0, 1, 0}, true, false, false, true));
}

}  // namespace
