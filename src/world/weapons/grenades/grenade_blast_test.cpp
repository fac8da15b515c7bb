#include "interfaces/base/interfaces_world.h"
#include "world/interfaces_world_link.h"
#include "world/weapons/grenades/grenade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/query_test_support.h"
#include "script/calls/script_calls.h"
#include "script/vm/script_library.h"
#include "world/weapons/grenades/grenade_pool.h"
#include "world/weapons/grenades/guidance_system.h"
#include "world/weapons/weapon_interface.h"

namespace {

// Points at the running fixture's entity list between SetUp and TearDown and is null outside them.
world_entity_list* g_list = nullptr;

// A thrower, its thrown weapon (damage 50 in a radius of 6, direct hits
// x 2.5) and grenades detonating over the test city's centre district, among
// the query stand-ins; the stand-ins given damage interfaces are the
// victims the blast's radius query finds.
class GrenadeBlast : public query_test::query_fixture {
 protected:
  void SetUp() override {
    entity_test::world_start();
    g_list = &list;
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = g_list});
    physics_install_ =
        std::make_unique<scoped_install<actor_physics_services>>(actor_physics, query_test::shaped_actor_physics());
    // Emptied on both sides of a test, since the grid is global and an entry left from another
    // test could be found by the blast's query.
    the_entity_grid().clear();
    city = std::make_unique<query_test::city_world>();
    ents = std::make_unique<query_test::stand_ins>(*city);
    at = query_test::stand_ins::street_spot(*city, 0, 0);

    thrower = std::make_unique<entity>(string_hash("thrower"), 0u);
    weapon.set_owner(thrower.get());
    thrown_weapon_grenade_setup(&weapon);
    // Each test sets the flags it throws with (the owner set its run-time
    // bits).
    weapon.weapon->flags = 0;
    // These three numbers carry the expected damage throughout: 50 for a victim in the radius, 50
    // x 2.5 = 125 for the entity struck, nothing beyond 6.
    weapon.damage = 50;
    weapon.blast_radius = 6.0f;
    weapon.direct_hit_factor = 2.5f;
  }
  void TearDown() override {
    grenades.clear();
    weapon.submunition_item = 0;
    // Only the sub-munition tests create an item. Its weapon is torn down before the item, because
    // the item's interface table holds that weapon.
    if (item != nullptr) {
      thrown_weapon_grenade_teardown(item_weapon);
      item.reset();
    }
    thrown_weapon_grenade_teardown(&weapon);
    // This global list holds raw pointers, so it must not keep grenades of this test for the next
    // test's chain search.
    live_grenades().clear();
    thrower.reset();
    // Unregistered before the tables below are deleted, because deleting a table takes its damage
    // interface with it and the registry would keep a dangling pointer.
    for (damage_interface* d : registered) damage_interface_unregister(d);
    // The stand-ins go without their destructors: their tables go here, a
    // member's without the conglomerate's interface it only lends.
    for (entity_base* e : ents->all()) {
      if (e->interfaces == nullptr) continue;
      entity_interface_table* table = e->interfaces;
      e->interfaces = nullptr;
      // A count of zero makes the table forget the borrowed interface. Without it the
      // conglomerate's damage interface would be freed once through its own table and again
      // through each lending member's.
      if (lent_to(e)) table->interfaces.count = 0;
      delete table;
    }
    ents.reset();
    city.reset();
    the_entity_grid().clear();
    physics_install_.reset();
    // Taken back only now: the grenades' guidance goes with their interfaces
    // above, through these services.
    guidance_install_.reset();
    moved_entity_list_discard();
    world_record_.reset();
    world.reset();
    g_list = nullptr;
    entity_test::world_stop();
  }

  // Stays empty except in the rocket test, which needs real guidance. It is a member rather than a
  // local so that it outlives the test body and still serves while TearDown destroys the grenades.
  std::unique_ptr<scoped_install<interfaces_world_services>> guidance_install_;

  // True for the members whose table holds an interface belonging to their conglomerate.
  bool lent_to(const entity_base* e) const {
    for (const entity_base* m : lent)
      if (m == e) return true;
    return false;
  }

  // Registered and shown, so that the blast's radius query finds it.
  damage_interface* with_damage(entity_base* e, int32_t hp = 500) {
    damage_interface* d = create_damage_interface_on_demand(e);
    d->set_owner(e);
    // The default of 500 is the figure taken() subtracts from, so a caller passing another hp
    // cannot use taken() before resetting the points to 500.
    d->hit_points.reset(hp, 0, 1000);
    damage_interface_register(d);
    registered.push_back(d);
    // The blast queries with the shown flag, so an entity without this bit would not count as a
    // victim however close it stood.
    e->flags |= entity_base::flag_visible;
    return d;
  }
  // Damage since the last reset to 500: with 450 points left it answers 50. It holds only for
  // interfaces that were reset to 500.
  static int32_t taken(const damage_interface* d) { return 500 - d->hit_points.current; }

  // Overwrites the whole world matrix, so any earlier rotation is lost, and then refreshes the
  // grid. Without the refresh, spatial lookups would still go by the old position.
  void place(entity_base* e, const vector3d& p) {
    *e->world_po = query_test::translation(p);
    entity_grid_update(e);
  }
  // An offset from the usual blast point, so the offset's length is directly the victim's distance
  // to compare with the radius of 6.
  vector3d beside(float dx, float dy = 0.0f, float dz = 0.0f) const {
    return vector3d(at.x + dx, at.y + dy, at.z + dz);
  }

  // A grenade of the weapon in flight at p.
  grenade* thrown_at(const vector3d& p, thrown_weapon_interface* w = nullptr) {
    if (w == nullptr) w = &weapon;
    // The fixture owns the grenade until TearDown, even after it has detonated; the weapon's
    // in-flight list and the live list only point to it.
    grenades.push_back(std::make_unique<grenade>(string_hash("grenade"), 0x6060u));
    grenade* g = grenades.back().get();
    g->attach_to_weapon(w);
    g->set_rel_position(p);
    w->grenades_in_flight->push_back(g);
    // The chain search walks this list, so a grenade missing from it could never be set off by a
    // neighbour's blast.
    live_grenades().push_back(g);
    return g;
  }

  // A sub-munition item carrying its own thrown weapon, thrown along its z
  // axis, as the weapon's sub-munition.
  thrown_weapon_interface* with_submunition_item() {
    item = std::make_unique<entity>(string_hash("mirv_item"), 0u);
    weapon_interface* wi = create_weapon_interface_on_demand(item.get());
    wi->description_id = 77;
    item_weapon = new thrown_weapon_interface();
    // The blast reaches the item by its handle and looks up the thrown-weapon interface in this
    // table; if either is missing, no sub-munitions are thrown.
    interface_table_insert(item->interfaces, item_weapon);
    thrown_weapon_grenade_setup(item_weapon);
    item_weapon->set_owner(item.get());
    // The blast turns this direction by its fanned-out frame, so along z an untilted sub-munition
    // would fly straight down the frame's third axis.
    item_weapon->throw_direction = vector3d(0.0f, 0.0f, 1.0f);
    weapon.submunition_item = item->handle;
    return item_weapon;
  }

  world_entity_list list;
  // Optional, so that the services can be installed after the world has started and taken back at
  // a chosen point in TearDown instead of with the fixture's members.
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  // The street spot where most blasts go off and from which beside() measures.
  vector3d at{0, 0, 0};
  std::unique_ptr<entity> thrower;
  thrown_weapon_interface weapon;
  std::vector<std::unique_ptr<grenade>> grenades;
  std::vector<damage_interface*> registered;
  // Conglomerate members whose table borrows the conglomerate's damage interface; TearDown must
  // know them to avoid a double free.
  std::vector<entity_base*> lent;
  std::unique_ptr<entity> item;
  // Not owned here: the item's interface table holds it, so it is usable only while item is alive.
  thrown_weapon_interface* item_weapon = nullptr;
};

// All three stand on one line along z, so the capsule actor is between the blast and the hull
// actor. The hull actor still takes its full 50, because characters with capsules do not shield
// those behind them.
TEST_F(GrenadeBlast, EveryVictimInTheRadiusTakesTheSameDamageAndTheEntityStruckTakesTheDirectMultiple) {
  struct row {
    const char* what;
    entity_base* victim;
    float distance;
    int32_t flat;    // taken from a blast that struck nobody
    int32_t direct;  // taken from a blast that struck the capsule actor
  };
  const row rows[] = {
      {"close by", ents->capsule_actor, 1.0f, 50, 125},
      {"near the edge", ents->hull_actor, 5.5f, 50, 50},
      {"outside the radius", ents->mesh_actor, 7.5f, 0, 0},
  };
  std::vector<damage_interface*> d;
  for (const row& r : rows) {
    d.push_back(with_damage(r.victim));
    place(r.victim, beside(0.0f, 0.0f, r.distance));
  }
  thrown_at(at)->detonate(grenade_reason_fuse, nullptr);
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(taken(d[i]), rows[i].flat) << rows[i].what;

  // Refilled so that the second blast is measured alone.
  for (damage_interface* x : d) x->hit_points.reset(500, 0, 1000);
  thrown_at(at)->detonate(grenade_reason_impact, ents->capsule_actor);
  // The struck actor also stands inside the radius, yet takes 125 and not 125 + 50 = 175, because
  // the radius pass leaves out the entity struck. The hull actor's 50 shows that the multiple
  // stays with the struck one.
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(taken(d[i]), rows[i].direct) << rows[i].what << ", struck";
  EXPECT_FLOAT_EQ(weapon.last_explosion_position.x, at.x);
  EXPECT_FLOAT_EQ(weapon.last_explosion_position.y, at.y);
}

TEST_F(GrenadeBlast, AnythingSolidBetweenBlocksTheBlastButAPartOfTheVictimsOwnConglomerateDoesNot) {
  const city_building& house = city->building(city->centre_region(), 0);
  // The building stands on the ground, so its roof is twice the height of its centre: a centre at
  // 10 puts the roof at 20.
  const float roof = 2.0f * house.centre[1];
  struct row {
    const char* what;
    int32_t taken;
  };
  for (const row r : {row{"clear line", 50}, row{"a roof between", 0}, row{"another entity between", 0},
                      row{"its own member between", 50}}) {
    SCOPED_TRACE(r.what);
    const std::string what = r.what;
    entity_base* victim = ents->capsule_actor;
    vector3d from = at;
    if (what == "clear line") {
      place(victim, beside(4.0f));
    } else if (what == "a roof between") {
      // The blast is 1 above the roof and the victim 2 below it. At a distance of 3 the victim is
      // well inside the radius, so only the roof can account for the missing damage.
      from = vector3d(house.centre[0], roof + 1.0f, house.centre[2]);
      place(victim, vector3d(from.x, roof - 2.0f, from.z));
    } else if (what == "another entity between") {
      place(victim, beside(4.0f));
      // Halfway along the line to the victim. The hull actor has no damage interface, so it acts
      // purely as an obstacle here.
      place(ents->hull_actor, beside(2.0f));
    } else {
      // The hull member stands 2 beside the conglomerate, on the line to it.
      victim = ents->congl;
      vector3d c;
      victim->get_abs_position(c);
      // The victim is 4.5 away, inside the radius, and the line meets the hull member first. The
      // hit still counts as reaching the victim because the member's conglomerate owner is that
      // victim.
      from = vector3d(c.x + 4.5f, c.y, c.z);
    }
    // The capsule actor is the victim in three rows, so its interface is made and registered just
    // once and then reused.
    damage_interface* d = damage_interface_of(victim) != nullptr ? damage_interface_of(victim) : with_damage(victim);
    d->hit_points.reset(500, 0, 1000);
    thrown_at(from)->detonate(grenade_reason_fuse, nullptr);
    EXPECT_EQ(taken(d), r.taken);
    // Moved far off, so that the obstacle of one row cannot stand in the line of the next.
    place(ents->hull_actor, beside(30.0f, 0.0f, 30.0f));
  }
}

// Kept as the blast finds its victims: a conglomerate whose members all
// lead to its damage interface is hit once for each of them.
TEST_F(GrenadeBlast, AConglomerateReachedThroughTwoMembersIsDamagedTwice) {
  conglomerate* c = ents->congl;
  // The conglomerate is the owner of this interface. Whichever member leads the query to it, the
  // blast sees the conglomerate as the candidate.
  damage_interface* d = with_damage(c);
  for (entity_base* m : {static_cast<entity_base*>(ents->member_capsule), static_cast<entity_base*>(ents->member_hull)}) {
    m->interfaces = new entity_interface_table();
    // One interface now sits in three tables, the conglomerate's and both members', which is why
    // each member is noted in lent below.
    interface_table_insert(m->interfaces, d);
    m->flags |= entity_base::flag_visible;
    lent.push_back(m);
    entity_grid_update(m);
  }
  // Only the members lead the query to it.
  entity_grid_remove(c);
  vector3d centre;
  c->get_abs_position(centre);
  thrown_at(vector3d(centre.x, centre.y, centre.z + 3.0f))->detonate(grenade_reason_fuse, nullptr);
  // Two members lead to the same owner, and the victim list is not thinned of duplicates, so the
  // hit lands twice: 2 x 50 = 100.
  EXPECT_EQ(taken(d), 100);
}

TEST_F(GrenadeBlast, ANearbyChainDetonatableGrenadeGoesOffOnItsNextUpdateWithReasonFive) {
  struct row {
    const char* what;
    bool chain_flag;
    float distance;
    bool goes_off;
  };
  for (const row r : {row{"chain-detonatable, 3 away", true, 3.0f, true},
                      row{"not chain-detonatable", false, 3.0f, false},
                      row{"beyond the radius", true, 6.5f, false}}) {
    SCOPED_TRACE(r.what);
    // Both grenades share the fixture's weapon, so this one flag decides for the second grenade as
    // well.
    if (r.chain_flag)
      weapon.weapon->flags |= grenade_weapon_flag::chain_detonatable;
    else
      weapon.weapon->flags &= ~grenade_weapon_flag::chain_detonatable;
    grenade* first = thrown_at(at);
    grenade* second = thrown_at(beside(r.distance));
    first->detonate(grenade_reason_fuse, nullptr);
    EXPECT_FALSE(second->is_detonated) << "not inside the first blast";
    second->frame_update(0.0f);
    // -1 is the value of a grenade that has not gone off, so it also shows that the update alone
    // does not detonate one.
    EXPECT_EQ(second->last_detonation_reason, r.goes_off ? grenade_reason_countdown : -1);
    // Where a row leaves the second grenade undetonated, it would otherwise remain a chain
    // candidate for the following row's blast.
    second->clear();
  }
}

// The victim is 3 away along x while the grenade flies along z, so the two possible push
// directions cannot be confused. A rocket pushes along z unless the push rides in the hit; then it
// pushes away from the blast like a hand grenade.
TEST_F(GrenadeBlast, AHandGrenadePushesAwayFromTheBlastAndARocketAlongItsFlightUnlessThePushRidesInTheHit) {
  damage_interface* d = with_damage(ents->capsule_actor);
  place(ents->capsule_actor, beside(3.0f));
  weapon.push_force = 8.0f;
  struct row {
    const char* what;
    uint32_t flags;
    vector3d direction;
    vector3d push_in_hit;
    int32_t hit_kind;
  };
  const uint32_t rocket = grenade_weapon_flag::propelled;
  for (const row& r : {row{"hand grenade", 0, vector3d(1, 0, 0), vector3d(0, 0, 0), 3},
                       row{"rocket", rocket, vector3d(0, 0, 1), vector3d(0, 0, 0), 3},
                       row{"rocket pushing in the hit", rocket | grenade_weapon_flag::push_in_damage, vector3d(1, 0, 0),
                           vector3d(8, 0, 0), 4}}) {
    SCOPED_TRACE(r.what);
    weapon.weapon->flags = r.flags;
    grenade* g = thrown_at(at);
    // The hand grenade gets the same velocity, which shows that its flight has no say in the push.
    find_physical_interface(g)->set_velocity(vector3d(0.0f, 0.0f, 20.0f));
    g->detonate(grenade_reason_touch, nullptr);
    EXPECT_NEAR(d->last_damage.direction.x, r.direction.x, 1e-5f);
    EXPECT_NEAR(d->last_damage.direction.y, r.direction.y, 1e-5f);
    EXPECT_NEAR(d->last_damage.direction.z, r.direction.z, 1e-5f);
    // The push carried by the hit is direction times force, (1, 0, 0) x 8 = (8, 0, 0). In the
    // other two rows it is zero, because the push is applied separately after the damage.
    EXPECT_NEAR(d->last_damage.third_vector.x, r.push_in_hit.x, 1e-5f);
    EXPECT_NEAR(d->last_damage.third_vector.z, r.push_in_hit.z, 1e-5f);
    EXPECT_EQ(d->last_damage.damage_kind, r.hit_kind);
    EXPECT_EQ(d->last_damage.zone, 10);
  }
}

// Calls the push directly, without a blast. The lift needs both a standing victim and a body whose
// y axis still points mostly up, with a y component above 0.7.
TEST_F(GrenadeBlast, AStandingUprightVictimIsAlwaysPushedUpAtLeastFive) {
  test_district r;
  auto victim = std::make_unique<entity>(string_hash("victim"), 0u);
  entity_test::add_entity(&r, victim.get());
  physical_interface* pi = create_physical_interface_on_demand(victim.get());
  // With a mass of 1 the force and the resulting velocity change have the same number, so a force
  // of 10 reads back as 10.
  pi->mass = 1.0f;
  standing_interface* st = create_standing_interface_on_demand(victim.get());
  // A quarter turn about z that lays the body on its side: its y axis has a world y of 0, below
  // the 0.7 limit, so the victim gets no lift even with the standing flag set.
  matrix4x4 tipped;
  tipped.set_identity();
  tipped.m[1][0] = 1.0f, tipped.m[1][1] = 0.0f;  // y axis along world x
  tipped.m[0][0] = 0.0f, tipped.m[0][1] = -1.0f;
  struct row {
    const char* what;
    bool standing;
    bool upright;
    vector3d u;
    float force;
    vector3d pushed;
  };
  // The lift is a minimum and not an addition. Pushed down with 3 the y part is max(-3, 5) = 5,
  // and pushed up with 8 it stays 8. A force of 0 returns early and leaves the rest timer alone
  // too.
  for (const row& c : {row{"not standing", false, true, vector3d(1, 0, 0), 10.0f, vector3d(10, 0, 0)},
                       row{"standing", true, true, vector3d(1, 0, 0), 10.0f, vector3d(10, 5, 0)},
                       row{"standing, pushed down", true, true, vector3d(0, -1, 0), 3.0f, vector3d(0, 5, 0)},
                       row{"standing, pushed higher", true, true, vector3d(0, 1, 0), 8.0f, vector3d(0, 8, 0)},
                       row{"standing but tipped over", true, false, vector3d(1, 0, 0), 10.0f, vector3d(10, 0, 0)},
                       row{"no force", true, true, vector3d(1, 0, 0), 0.0f, vector3d(0, 0, 0)}}) {
    SCOPED_TRACE(c.what);
    if (c.upright) {
      matrix4x4 upright;
      upright.set_identity();
      victim->set_rel_po(upright);
    } else {
      victim->set_rel_po(tipped);
    }
    st->set_bit(standing_interface::flag_standing, c.standing);
    // Pushes would otherwise add up over the rows, and the timer would still hold the second set
    // by the row before.
    pi->pending_velocity_change = vector3d(0, 0, 0);
    pi->rest_timer = 0.0f;
    grenade_push_victim(victim.get(), c.u, c.force);
    EXPECT_NEAR(pi->pending_velocity_change.x, c.pushed.x, 1e-5f);
    EXPECT_NEAR(pi->pending_velocity_change.y, c.pushed.y, 1e-5f);
    EXPECT_NEAR(pi->pending_velocity_change.z, c.pushed.z, 1e-5f);
    EXPECT_FLOAT_EQ(pi->rest_timer, c.force > 0.0f ? 1.0f : 0.0f) << "a second of fall time after a push";
  }
  // Taken out while both still exist, so the district is not left pointing at a destroyed victim.
  entity_test::remove_entity(&r, victim.get());
}

// With no weapon flags the fan starts from an unrotated frame at the blast point, whose third axis
// is world z. Five sub-munitions give steps of 360 / 5 = 72 degrees.
TEST_F(GrenadeBlast, AClusterChargeThrowsItsSubmunitionsAroundTheConeAxisExceptAfterAChainOrImpact) {
  thrown_weapon_interface* w2 = with_submunition_item();
  weapon.submunition_count = 5;
  weapon.submunition_spread = 1.5707964f;
  struct row {
    int32_t reason;
    size_t thrown;
  };
  // Four reasons release the sub-munitions; countdown, impact and being stuck in geometry release
  // none, although the blast itself still happens.
  for (const row r : {row{grenade_reason_fuse, 5}, row{grenade_reason_touch, 5}, row{3, 5},
                      row{grenade_reason_remote, 5}, row{grenade_reason_countdown, 0}, row{grenade_reason_impact, 0},
                      row{grenade_reason_stuck_in_geometry, 0}}) {
    SCOPED_TRACE(r.reason);
    // Walks a copy, because clearing a grenade takes it off the weapon's in-flight list. The
    // emptied list then makes the size below count this row's sub-munitions alone.
    for (grenade* old : std::vector<grenade*>(*w2->grenades_in_flight)) old->clear();
    thrown_at(at)->detonate(r.reason, nullptr);
    const std::vector<grenade*>& out = *w2->grenades_in_flight;
    ASSERT_EQ(out.size(), r.thrown);
    std::vector<vector3d> d;
    for (grenade* g : out) {
      vector3d p;
      g->get_abs_position(p);
      EXPECT_NEAR(vector3d_distance(p, at), 0.0f, 1e-4f) << "from the blast point";
      // No physics update has run since the launch, so the throw still waits in the pending change
      // and has not reached the velocity.
      vector3d v = find_physical_interface(g)->pending_velocity_change;
      EXPECT_NEAR(v.length(), w2->throw_speed, 1e-3f);
      v.normalize();
      d.push_back(v);
    }
    for (size_t i = 0; i < d.size(); ++i) {
      // Tilted a quarter turn off the cone axis (world z), then 72 degrees
      // on from the one before.
      EXPECT_NEAR(d[i].z, 0.0f, 1e-5f) << i;
      if (i > 0) {
        // 1.2566371 is 72 degrees in radians, so neighbouring unit directions have a dot product
        // of about 0.309.
        EXPECT_NEAR(vector3d_dot(d[i], d[i - 1]), std::cos(1.2566371f), 1e-5f) << i;
      }
    }
  }
}

// A rocket's sub-munitions fly on at what its guidance aimed at: each one's
// own rocket takes the charge's target and aim point. A charge that is not
// propelled hands on no target.
TEST_F(GrenadeBlast, ARocketsSubmunitionsTakeItsTargetAndAimPoint) {
  // Reinstalls the current services over themselves to have them restored later; the call below
  // then overwrites them with the real ones for the rest of the test.
  guidance_install_ =
      std::make_unique<scoped_install<interfaces_world_services>>(interfaces_world, interfaces_world());
  interfaces_world_install();
  thrown_weapon_interface* w2 = with_submunition_item();
  // The sub-munitions must be rockets themselves, or they would have no guidance to receive a
  // target.
  w2->weapon->flags = grenade_weapon_flag::propelled;
  weapon.submunition_count = 3;
  const vector3d aimed = beside(30.0f, 2.0f, -4.0f);
  struct row {
    const char* what;
    uint32_t charge_flags;
    bool handed_on;
  };
  for (const row& r : {row{"a rocket", grenade_weapon_flag::propelled, true}, row{"a thrown charge", 0u, false}}) {
    SCOPED_TRACE(r.what);
    for (grenade* old : std::vector<grenade*>(*w2->grenades_in_flight)) old->clear();
    weapon.weapon->flags = r.charge_flags;
    grenade* g = thrown_at(at);
    // The thrown charge has this guidance too and is given the same target. What keeps it from
    // handing the target on is that the blast reads the guidance of a propelled grenade only.
    rocket_guidance_sys* charge = static_cast<rocket_guidance_sys*>(find_physical_interface(g)->get_guidance(1));
    ASSERT_NE(charge, nullptr);
    charge->target = thrower->handle;
    charge->aim_point = aimed;
    g->detonate(grenade_reason_fuse, nullptr);
    ASSERT_EQ(w2->grenades_in_flight->size(), 3u);
    for (grenade* sub : *w2->grenades_in_flight) {
      const rocket_guidance_sys* rocket = grenade_rocket_guidance(sub);
      ASSERT_NE(rocket, nullptr);
      EXPECT_EQ(rocket->target, r.handed_on ? thrower->handle : 0u);
      const vector3d expected = r.handed_on ? aimed : vector3d(0.0f, 0.0f, 0.0f);
      EXPECT_NEAR(vector3d_distance(rocket->aim_point, expected), 0.0f, 1e-5f);
    }
  }
}

// The cone axis comes from the first usable source: the velocity, then the way moved since the
// last update, then the grenade's own z axis. A vertical direction is replaced by world z, since
// it cannot be paired with the up vector to make a frame.
TEST_F(GrenadeBlast, SubmunitionsThatFollowTheFlightFanOutAboutTheWayTheChargeWasGoing) {
  thrown_weapon_interface* w2 = with_submunition_item();
  weapon.submunition_count = 5;
  weapon.submunition_spread = 1.5707964f;
  weapon.weapon->flags = grenade_weapon_flag::submunitions_follow_flight;
  struct row {
    const char* what;
    vector3d velocity;
    vector3d came_from;  // the position the update before
    vector3d cone_axis;  // every sub-munition flies square to it
  };
  for (const row& r : {row{"flying along x", vector3d(20, 0, 0), vector3d(0, 0, 0), vector3d(1, 0, 0)},
                       row{"at rest, having moved along x", vector3d(0, 0, 0), vector3d(-1, 0, 0), vector3d(1, 0, 0)},
                       row{"falling straight down", vector3d(0, -20, 0), vector3d(0, 0, 0), vector3d(0, 0, 1)}}) {
    SCOPED_TRACE(r.what);
    for (grenade* old : std::vector<grenade*>(*w2->grenades_in_flight)) old->clear();
    grenade* g = thrown_at(at);
    find_physical_interface(g)->set_velocity(r.velocity);
    // For the second row this is 1 behind along x, so the blast point minus it gives (1, 0, 0). In
    // the other rows it equals the blast point and the velocity decides.
    g->previous_position = vector3d_add(at, r.came_from);
    g->detonate(grenade_reason_fuse, nullptr);
    ASSERT_EQ(w2->grenades_in_flight->size(), 5u);
    for (grenade* s : *w2->grenades_in_flight) {
      vector3d v = find_physical_interface(s)->pending_velocity_change;
      v.normalize();
      // The spread is a quarter turn, so a sub-munition circling the right axis has no part along
      // it and the dot product is 0.
      EXPECT_NEAR(vector3d_dot(v, r.cone_axis), 0.0f, 1e-5f);
    }
  }
}

// A grenade a guard throws at the hero: its blast hurts the hero beside it,
// each hit naming the guard as the attacker and the thrown weapon as the
// source, and the guard himself only when he stands in the radius too.
TEST_F(GrenadeBlast, TheBlastHurtsTheHeroBesideItAndItsThrowerOnlyInsideTheRadius) {
  entity_base* hero = ents->capsule_actor;
  entity_base* guard = ents->hull_actor;
  hero->flags2 |= entity_base::flags2_hero;
  // The holder counts as the attacker ahead of the weapon's owner. The owner remains the thrower
  // entity, which is why the source checked below is the thrower and not the guard.
  weapon.weapon->holder = guard->handle;
  damage_interface* hero_damage = with_damage(hero);
  damage_interface* guard_damage = with_damage(guard);
  place(hero, beside(0.0f, 0.0f, 1.0f));
  struct row {
    const char* what;
    float guard_distance;
    bool guard_hit;
  };
  for (const row r : {row{"the guard inside the radius", 3.0f, true}, row{"the guard outside it", 8.0f, false}}) {
    SCOPED_TRACE(r.what);
    // On the far side of the blast from the hero, so the guard cannot stand in the line to him.
    place(guard, beside(0.0f, 0.0f, -r.guard_distance));
    for (damage_interface* d : {hero_damage, guard_damage}) {
      d->hit_points.reset(500, 0, 1000);
      // Zeroed so that a count of 1 means exactly one hit from this row's blast.
      d->hit_counter = 0;
    }
    thrown_at(at)->detonate(grenade_reason_fuse, nullptr);
    EXPECT_EQ(taken(hero_damage), 50);
    EXPECT_EQ(hero_damage->hit_counter, 1);
    EXPECT_EQ(hero_damage->last_damage.attacker, guard->handle);
    EXPECT_EQ(hero_damage->last_damage.source, thrower->handle);
    EXPECT_EQ(guard_damage->hit_counter, r.guard_hit ? 1 : 0);
    // Only asks whether the guard was hurt and not how much, as a hit with no hero on either side
    // is halved.
    EXPECT_EQ(taken(guard_damage) > 0, r.guard_hit);
  }
  hero->flags2 &= ~entity_base::flags2_hero;
}

// A friend of the holder's team is spared only by a weapon that deals its
// push in the hit; the AI hears of the blast either way.
struct heard {
  entity_base* victim;
  entity_base* attacker;
  entity_base* weapon_owner;
  bool propelled;
};
// The service hooks are lambdas without captures, so what they hear and what they answer has to go
// through globals.
std::vector<heard> g_heard;
entity_base* g_liked = nullptr;

TEST_F(GrenadeBlast, ALikedTeamIsSparedOnlyWithThePushInTheHitAndEveryVictimWithAIHearsOfIt) {
  // Starts from the services in force and replaces three of them; the scoped install puts the old
  // ones back when the test ends.
  world_game_services fake = world_game();
  fake.has_ai = [](entity_base*) { return true; };
  fake.team_likes = [](entity_base*, entity_base* v) { return v == g_liked; };
  fake.incoming_attack = [](entity_base* v, entity_base* a, entity_base* o, thrown_weapon_interface*, bool p) {
    g_heard.push_back({v, a, o, p});
  };
  scoped_install<world_game_services> hooks(world_game, fake);
  entity_base* holder = ents->hull_actor;
  // The team is judged from the holder's side, so without a holder nobody would be spared.
  weapon.weapon->holder = holder->handle;
  damage_interface* d = with_damage(ents->capsule_actor);
  place(ents->capsule_actor, beside(3.0f));
  struct row {
    const char* what;
    bool push_in_damage;
    bool liked;
    int32_t taken;
  };
  // The damage path halves a hit in which neither side is the hero.
  for (const row r : {row{"liked, push in the hit", true, true, 0}, row{"liked, pushed after", false, true, 25},
                      row{"not liked", true, false, 25}}) {
    SCOPED_TRACE(r.what);
    g_heard.clear();
    g_liked = r.liked ? ents->capsule_actor : nullptr;
    weapon.weapon->flags = r.push_in_damage ? grenade_weapon_flag::push_in_damage : 0;
    d->hit_points.reset(500, 0, 1000);
    thrown_at(at)->detonate(grenade_reason_fuse, nullptr);
    EXPECT_EQ(taken(d), r.taken);
    // One notice per blast, including the row in which the victim is spared.
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].victim, ents->capsule_actor);
    EXPECT_EQ(g_heard[0].attacker, holder);
    EXPECT_EQ(g_heard[0].weapon_owner, thrower.get());
  }
  g_liked = nullptr;
}

// Every victim is offered a dodge, only a player a block; an entity the
// grenade ignores is offered neither.
int g_dodges = 0;
int g_blocks = 0;
// What the hooks below answer. The dodge is offered first, and a yes ends the hit before a block
// is offered.
bool g_dodge_answer = false;
bool g_block_answer = false;

TEST_F(GrenadeBlast, AVictimMayDodgeAPlayerMayBlockAndAnIgnoredOneIsLeftAlone) {
  interfaces_ai_services fake = interfaces_ai();
  fake.try_dodge = [](entity_base*, entity_base*, int32_t, const combo_move_data*, int32_t, int32_t, int32_t) {
    ++g_dodges;
    return g_dodge_answer;
  };
  fake.try_block = [](entity_base*, entity_base*, int32_t, const combo_move_data*, const quat3_record*, int32_t,
                      int32_t, int32_t) {
    ++g_blocks;
    return g_block_answer;
  };
  scoped_install<interfaces_ai_services> defence(interfaces_ai, fake);
  entity_base* victim = ents->capsule_actor;
  damage_interface* d = with_damage(victim);
  place(victim, beside(3.0f));
  struct row {
    const char* what;
    bool dodges, blocks, player, ignored;
    int32_t taken;
    int dodges_asked, blocks_asked;
  };
  // The order matters: a victim made a player stays one, so the rows without a player must come
  // first. The ignored row would both dodge and block, but is asked neither because the ignore
  // list is checked before the offers.
  for (const row r : {row{"takes it", false, false, false, false, 50, 1, 0},
                      row{"dodges", true, false, false, false, 0, 1, 0},
                      row{"would block but is no player", false, true, false, false, 50, 1, 0},
                      row{"a player who blocks", false, true, true, false, 0, 1, 1},
                      row{"ignored by the grenade", true, true, true, true, 0, 0, 0}}) {
    SCOPED_TRACE(r.what);
    g_dodges = g_blocks = 0;
    g_dodge_answer = r.dodges;
    g_block_answer = r.blocks;
    // Inserted once at most, as the last two rows share the victim and its table keeps the
    // interface.
    if (r.player && !interface_table_has_player(victim)) interface_table_insert(victim->interfaces, new player_interface());
    d->hit_points.reset(500, 0, 1000);
    grenade* g = thrown_at(at);
    if (r.ignored) g->ignore_list.push_back({victim->handle, 5.0f, 0.0f});
    g->detonate(grenade_reason_fuse, nullptr);
    EXPECT_EQ(taken(d), r.taken);
    EXPECT_EQ(g_dodges, r.dodges_asked);
    EXPECT_EQ(g_blocks, r.blocks_asked);
  }
}

TEST_F(GrenadeBlast, AGrenadeWhoseWeaponWentOnlyExplodesAndGoesBackToThePool) {
  damage_interface* d = with_damage(ents->capsule_actor);
  place(ents->capsule_actor, beside(1.0f));
  grenade* g = thrown_at(at);
  grenade_remove_from_weapon(g);
  g->detonate(grenade_reason_fuse, nullptr);
  EXPECT_EQ(taken(d), 0);
  EXPECT_TRUE(g->is_free);
  // Without a weapon the blast returns before it records its position, so the weapon keeps its
  // initial 0. The same early return leaves the victim 1 away unhurt.
  EXPECT_FLOAT_EQ(weapon.last_explosion_position.x, 0.0f);
}

// The weapon's script objects: one refuses every target, one spares every
// victim from the damage, one deals 7 instead.
const char* const veto_source = R"asm(
executable blasts
object refuse size=4
function allow_target(vector3d,entity) args=20
  push.1 num 0
  return
object spare size=4
function apply_damage(vector3d,entity,num) args=24
  push.1 num -1
  return
object seven size=4
function apply_damage(vector3d,entity,num) args=24
  push.1 num 7
  return
)asm";

TEST_F(GrenadeBlast, TheScriptMayRefuseAVictimOrChangeOrSpareItsDamage) {
  // Cleared here and again at the end, so that neither scripts of an earlier test nor these three
  // objects leak into another.
  destroy_script_library();
  auto machine = std::make_unique<script_machine>();
  ASSERT_TRUE(register_script_test_natives());
  machine->load_master_vars();
  std::string error;
  ASSERT_NE(machine->load_source(veto_source, &error), nullptr) << error;
  std::vector<script_instance*> instances;
  for (const char* name : {"refuse", "spare", "seven"}) {
    script_object* object = script_find_object(compute_string_hash(name), "blasts");
    ASSERT_NE(object, nullptr) << name;
    vm_thread* constructor = nullptr;
    // An instance of each object is made up front, before the rows name one as the weapon's script
    // object.
    instances.push_back(script_object_create_instance(name, object, &constructor, 0, 1));
    ASSERT_NE(instances.back(), nullptr) << name;
  }
  // Static, so that the lambda below can set it without a capture.
  static bool g_was_heard;
  world_game_services fake = world_game();
  fake.has_ai = [](entity_base*) { return true; };
  fake.incoming_attack = [](entity_base*, entity_base*, entity_base*, thrown_weapon_interface*, bool) {
    g_was_heard = true;
  };
  scoped_install<world_game_services> hooks(world_game, fake);
  damage_interface* d = with_damage(ents->capsule_actor);
  place(ents->capsule_actor, beside(3.0f));
  weapon.script_executable_name = "blasts";
  struct row {
    const char* object;
    int32_t taken;
    bool heard;
  };
  // Refusing ends the hit before anything else, so the AI hears nothing. A negative damage answer
  // spares the victim but still lets the notice through, and 7 replaces the weapon's 50 outright.
  for (const row r : {row{"refuse", 0, false}, row{"spare", 0, true}, row{"seven", 7, true}, row{"", 50, true}}) {
    SCOPED_TRACE(r.object);
    // Set before the grenade is thrown, so that the new grenade picks up this row's script object.
    weapon.script_object_name = r.object;
    d->hit_points.reset(500, 0, 1000);
    g_was_heard = false;
    thrown_at(at)->detonate(grenade_reason_fuse, nullptr);
    EXPECT_EQ(taken(d), r.taken);
    EXPECT_EQ(g_was_heard, r.heard);
  }
  // The grenades hold script callbacks, so they go before the machine, and the machine before the
  // library. The fixture's own clear then finds an empty list.
  grenades.clear();
  machine.reset();
  destroy_script_library();
}

}  // namespace
