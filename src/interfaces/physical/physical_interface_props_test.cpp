/*
 * Checks props, ragdolls, pushes and the frame step of the physical interface. Prop tests run on a
 * small real physics scene, most ragdoll and push tests on plain actors whose running state is set
 * by hand, and the last fixture runs a real mannequin ragdoll from start to stop. The service
 * tables, hooks and hit lists are shared by the whole process, so tests save and restore them or
 * clear them before use. Rows of a table often share one fixture, and the loops reset the state
 * that an earlier row would leave behind.
 */
#include "interfaces/physical/physical_interface_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_test_support.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "core/base/process_flags.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/standing_interface.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/physics_substep_stage.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"
#include "physics/game/props/rigid_body_event.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "physics/game/ragdoll/ragdoll_test_support.h"
#include "resources/classes/register_mash_classes.h"

namespace {

// ---- props on the real physics world ----

// One hull crate over a roof and one capsule actor in a street, nothing
// started; the crate's interface stands beside it (the scene takes its
// entities apart without their destructors).
class PropPhysics : public ::testing::Test {
 protected:
  static prop_scene::desc one_crate() {
    prop_scene::desc d;
    d.crates = 1;
    d.capsule_actors = 1;
    d.start = false;
    return d;
  }
  void SetUp() override {
    // Nothing below can run without the scene, and the crate is read from it only after this
    // check.
    ASSERT_TRUE(scene.ok());
    crate = scene.crates[0];
    pi.set_owner(crate);
  }
  prop_scene::scene scene{one_crate()};
  actor* crate = nullptr;
  physical_interface pi;
};

TEST_F(PropPhysics, StartTwiceReusesTheRecordAndStopLeavesItDisabledAndStill) {
  // The switch to the prop driver hands the interface's velocity to the
  // body, over the start's own.
  pi.set_velocity(vector3d(2, 0, 0));
  // The start's own velocity of 9 upward must lose to the interface's 2 along x, which the
  // velocity read below confirms.
  pi.start_prop_physics(vector3d(0, 9, 0), 0.0f, false, true, true, 0);
  phys_entity_record* record = pi.prop_record;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(phys_entity_map_find(crate), record);
  EXPECT_EQ(record->mode, 1u) << "option b alone, option c on: release at rest";
  EXPECT_EQ(pi.driver, physical_interface_driver_prop::instance());
  EXPECT_TRUE(pi.flags & physical_interface::flag_enabled);
  EXPECT_TRUE(pi.flags & physical_interface::flag_prop_started);
  EXPECT_TRUE(pi.flags & physical_interface::flag_gravity);
  vector3d v;
  pi.get_velocity(v);
  EXPECT_FLOAT_EQ(v.x, 2.0f) << "the first body moves on as the interface did";
  EXPECT_FLOAT_EQ(v.y, 0.0f);

  // The second start is the physics world's record again, its mode the new
  // options; the driver is not switched (its velocity hand-over would reset
  // the body's velocity).
  rigid_body* body = record->first->body;
  // Written straight to the body: if the second start touched the velocity, the 7 would not
  // survive.
  body->velocity = vector4(0, 7, 0, 0);
  pi.start_prop_physics(vector3d(0, 0, 0), 0.0f, true, true, false, 0);
  EXPECT_EQ(pi.prop_record, record);
  // 12 and 1 for the two options plus 16 for the missing third: the mode becomes 29.
  EXPECT_EQ(record->mode, 13u | 16u) << "options a and b, option c off";
  pi.get_velocity(v);
  EXPECT_FLOAT_EQ(v.y, 7.0f);

  // Without keep_state the stop also clears the enabled flag and the velocity, so the 7 set above
  // must be gone.
  pi.stop_prop_physics(false);
  EXPECT_EQ(pi.prop_record, nullptr);
  EXPECT_EQ(phys_entity_map_find(crate), nullptr);
  EXPECT_EQ(pi.driver, physical_interface_driver_basic::instance());
  EXPECT_FALSE(pi.flags & physical_interface::flag_enabled);
  EXPECT_FALSE(pi.flags & physical_interface::flag_prop_started);
  pi.get_velocity(v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
}

// An actor torn down with a physical interface asks the interfaces to stop
// its prop physics: its bodies read its collision data, which may leave
// with its pack, so they must go with it, also when they were started on the
// entity directly rather than through the interface.
TEST_F(PropPhysics, TheActorServicesStopTheBodiesOfADyingProp) {
  // The table is global, so the earlier one is put back at the end for the tests that follow.
  const entity_interface_services saved = entity_interfaces();
  physical_interface_install_actor_services();
  const vector4 still(0, 0, 0, 0);
  // Started past the interface, so pi.prop_record stays null and the bodies are known only through
  // the physics world's map.
  ASSERT_NE(phys_entity_start(crate, phys_mode_release_at_rest, &still, 0.0f, nullptr), nullptr);
  ASSERT_NE(phys_entity_map_find(crate), nullptr);
  entity_interfaces().stop_prop_physics(crate);
  EXPECT_EQ(phys_entity_map_find(crate), nullptr);
  entity_interfaces.install(saved);
}

TEST_F(PropPhysics, OptionsComposeTheModeWord) {
  // The last row has option c on and still expects 16, because flag_prop_options adds it together
  // with 32 and 64: the mode is 113.
  const struct {
    bool a, b, c, prop_options;
    uint32_t mode;
  } cases[] = {
      {false, false, true, false, 0u},   {true, false, true, false, 12u},      {false, true, true, false, 1u},
      {true, true, true, false, 13u},    {false, false, false, false, 16u},    {false, true, true, true, 1u | 16u | 32u | 64u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    pi.set_bit(physical_interface::flag_prop_options, c.prop_options);
    pi.start_prop_physics(vector3d(0, 0, 0), 0.0f, c.a, c.b, c.c, 0);
    ASSERT_NE(pi.prop_record, nullptr);
    EXPECT_EQ(pi.prop_record->mode, c.mode);
    // The stop gives the next row a first start with a fresh record instead of a reused one.
    // Keeping the state is enough, as only the mode is compared.
    pi.stop_prop_physics(true);
  }
}

TEST_F(PropPhysics, OwnersThatCannotBecomePropsAreLeftAlone) {
  // A capsule actor that is no conglomerate.
  physical_interface capsule_pi;
  capsule_pi.set_owner(scene.capsules[0]);
  // The whole flag word is compared later, so a refusal that came after enabling the interface or
  // its gravity would show.
  const uint32_t before = capsule_pi.flags;
  capsule_pi.start_prop_physics(vector3d(1, 0, 0), 0.0f, false, true, true, 0);
  EXPECT_EQ(capsule_pi.prop_record, nullptr);
  EXPECT_EQ(phys_entity_map_find(scene.capsules[0]), nullptr);
  EXPECT_EQ(capsule_pi.flags, before);
  EXPECT_EQ(capsule_pi.driver, physical_interface_driver_basic::instance());

  // Automatic props blocked (bit 22).
  pi.flags |= physical_interface::flag_auto_prop_blocked;
  // Taken after the blocking bit is set, so that bit does not count as a change.
  const uint32_t crate_before = pi.flags;
  pi.start_prop_physics(vector3d(1, 0, 0), 0.0f, false, true, true, 0);
  EXPECT_EQ(pi.prop_record, nullptr);
  EXPECT_EQ(phys_entity_map_find(crate), nullptr);
  EXPECT_EQ(pi.flags, crate_before);
}

TEST_F(PropPhysics, StopWithoutStartDestroysThePhysicsWorldsRecordAndKeepsTheDriver) {
  const vector4 still(0, 0, 0, 0);
  // The record belongs to the physics world alone; the interface neither holds it nor has the prop
  // driver.
  ASSERT_NE(phys_entity_start(crate, 3, &still, 0.0f, nullptr), nullptr);
  // The stop finds the record through the owner's map entry. As the interface never held it, the
  // driver is not switched.
  pi.stop_prop_physics(true);
  EXPECT_EQ(phys_entity_map_find(crate), nullptr);
  EXPECT_EQ(g_phys_entity_records.count(), 0);
  EXPECT_EQ(pi.driver, physical_interface_driver_basic::instance());
  // And with nothing anywhere it does nothing at all.
  pi.stop_prop_physics(true);
  EXPECT_EQ(pi.prop_record, nullptr);
}

TEST_F(PropPhysics, TheHolderTests) {
  // The has-body flag is still clear here, and that alone makes the owner settled.
  EXPECT_TRUE(physics_holder_is_settled(crate, nullptr)) << "no body: settled";
  const vector4 moving(0, -3, 0, 0);
  // Starts a body falling at 3, which sets the owner's has-body flag and so brings the record into
  // the answer.
  phys_entity_record* record = phys_entity_start(crate, 1, &moving, 0.0f, nullptr);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(crate->flags2 & entity_flags2_has_body);
  EXPECT_FALSE(physics_holder_is_settled(crate, record)) << "a falling body is not at rest";
  EXPECT_FALSE(physics_holder_is_settled(crate, nullptr)) << "a body of no interface's";
  EXPECT_FALSE(physics_holder_is_usable(crate, record));
  // The stable flag is set by hand instead of stepping the world until the crate rests; the holder
  // tests only read it.
  record->first->body->flags |= rigid_body_stable;
  EXPECT_TRUE(physics_holder_is_settled(crate, record));
  EXPECT_TRUE(physics_holder_is_usable(crate, record));
  crate->flags2 |= entity_base::flags2_suspended;
  EXPECT_FALSE(physics_holder_is_usable(crate, record)) << "suspended";
  // Cleared again so that the crate leaves the test as it came.
  crate->flags2 &= ~entity_base::flags2_suspended;
  phys_entity_record_destroy(record);
}

// ---- ragdolls, forces and the body step (no skeletons: a start is refused
// by the physics, as for any owner it cannot build) ----

class PhysicalProps : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    owner = add_actor();
    pi = create_physical_interface_on_demand(owner);
    pi->mass = 1.0f;  // the basic driver takes velocity changes of bodies with mass
  }
  void TearDown() override {
    // Actors leave the district before they are destroyed, so that it is not left pointing at
    // them.
    for (auto& a : actors) entity_test::remove_entity(&place, a.get());
    actors.clear();
    world_fixture::TearDown();
  }
  actor* add_actor() {
    actors.push_back(std::make_unique<actor>(string_hash("body"), 0));
    actor* a = actors.back().get();
    // A hidden owner with a nonzero region state would be stopped by the frame step, so actors
    // start out visible.
    a->flags |= entity_base::flag_visible;
    entity_test::add_entity(&place, a);
    return a;
  }
  // An interface counted as running a ragdoll.
  physical_interface* running_ragdoll(bool protect) {
    // There is no ragdoll object behind it. The limit check reads only the list and the protection
    // flag, so the flag and the list entry are enough.
    physical_interface* p = create_physical_interface_on_demand(add_actor());
    p->flags |= physical_interface::flag_biped_running;
    physical_interface_registry_add_ragdoll(p);
    if (protect) p->flags |= physical_interface::flag_ragdoll_protected;
    return p;
  }
  test_district place;
  std::vector<std::unique_ptr<actor>> actors;
  actor* owner = nullptr;
  physical_interface* pi = nullptr;
};

TEST_F(PhysicalProps, ASeventeenthRagdollEvictsTheFirstUnprotectedOne) {
  std::vector<physical_interface*> running;
  // The first two are protected, which makes the third, running[2], the one to be evicted.
  for (int i = 0; i < 16; ++i) running.push_back(running_ragdoll(i < 2));
  ASSERT_EQ(physical_interface_registry()->ragdolls.size(), 16u);
  pi->set_velocity(vector3d(1, 2, 3));
  pi->start_biped_physics();
  // A reference to the registry's own list, so the later checks see its current content.
  const auto& list = physical_interface_registry()->ragdolls;
  EXPECT_EQ(list.size(), 15u) << "the third stopped; this owner is no skeleton, so none started";
  EXPECT_FALSE(running[2]->flags & physical_interface::flag_biped_running);
  EXPECT_EQ(std::find(list.begin(), list.end(), running[2]), list.end());
  // Samples the protected pair, the neighbour after the evicted one and the last: one eviction
  // makes room, so none of them may stop.
  for (int i : {0, 1, 3, 15}) EXPECT_TRUE(running[i]->flags & physical_interface::flag_biped_running) << i;
  // The start still sets a biped driver (the velocity goes to it).
  EXPECT_TRUE(pi->driver->owns_velocity());

  // All sixteen protected: nothing is evicted.
  running[2]->flags |= physical_interface::flag_biped_running;
  // Puts the evicted one back, so the list is full again at sixteen before all are protected.
  physical_interface_registry_add_ragdoll(running[2]);
  for (physical_interface* p : running) p->flags |= physical_interface::flag_ragdoll_protected;
  physical_interface* late = create_physical_interface_on_demand(add_actor());
  // With no room left the start must not even try to build a ragdoll, and the list stays at
  // sixteen.
  late->start_biped_physics();
  EXPECT_EQ(list.size(), 16u);
  for (physical_interface* p : running) EXPECT_TRUE(p->flags & physical_interface::flag_biped_running);

  // Removal from the list clears the protection; a second add does nothing.
  physical_interface_registry_add_ragdoll(running[0]);
  EXPECT_EQ(list.size(), 16u);
  physical_interface_registry_remove_ragdoll(running[0]);
  EXPECT_FALSE(running[0]->flags & physical_interface::flag_ragdoll_protected);
  // running[0] has left the list but its flag is still set, so it is stopped with the others.
  for (physical_interface* p : running) p->stop_biped_physics(true);
  // This interface had no ragdoll, only the biped driver of its refused start; the stop's early
  // branch puts the basic driver back.
  pi->stop_biped_physics(true);
  late->stop_biped_physics(true);
  EXPECT_EQ(pi->driver, physical_interface_driver_basic::instance());
}

TEST_F(PhysicalProps, BipedPhysicsNotAllowedIsIgnored) {
  // The ban is checked before the driver step, so unlike a skeleton that cannot be built it leaves
  // the basic driver in place.
  pi->set_allow_biped_physics(false);
  EXPECT_FALSE(pi->start_biped_physics());
  EXPECT_EQ(pi->driver, physical_interface_driver_basic::instance());
}

// ---- what a ragdoll hits ----

using damage_test::heard_hits;
using damage_test::listen_for_hits;

// "COLLIDE_RAGDOLL" of the ragdoll a against b.
void ragdoll_hits(entity_base* a, uint32_t b, const vector3d& v, const vector3d& n) {
  rigid_body_event e;
  // The second body gets velocity zero, so v is also the relative velocity that the handler works
  // out.
  rigid_body_event_init(e, event_id::COLLIDE_RAGDOLL, a->handle, b, vector4(0, 0, 0, 1), vector4(n.x, n.y, n.z, 0),
                        vector4(v.x, v.y, v.z, 0), vector4(0, 0, 0, 0));
  ragdoll_on_collide(&e, a->handle, 0);
}

class RagdollHits : public PhysicalProps {
 protected:
  void SetUp() override {
    PhysicalProps::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    // The list of hits is shared between tests, so earlier ones are dropped here.
    heard_hits().clear();
    // The ragdoll's owner sits at the origin and the victims at z 2, which makes the expected hit
    // direction (0, 0, 1).
    po_set_position(*owner->world_po, vector3d(0, 0, 0));
  }
  actor* victim(const vector3d& at) {
    actor* a = add_actor();
    po_set_position(*a->world_po, at);
    // Without a damage interface the handler returns early, and a missing hit would prove nothing.
    create_damage_interface_on_demand(a)->hit_points.reset(100, 0, 100);
    listen_for_hits(a);
    return a;
  }
};

TEST_F(RagdollHits, AHitHarderThanFiveHurtsWithTheRagdollsOwnDamage) {
  // The rows cover both ways of measuring a hit. A moving contact counts its speed less the unit
  // velocity's product with the normal, so the length of a perpendicular normal does not matter; a
  // still one counts the normal's length.
  const struct {
    const char* what;
    vector3d velocity;
    vector3d normal;
    bool hurts;
  } rows[] = {
      {"speed 10 into the normal: 11", {10, 0, 0}, {-1, 0, 0}, true},
      {"speed 4 along the surface: 4", {4, 0, 0}, {0, 1, 0}, false},
      {"speed 5.5 away from the normal: 4.5", {5.5f, 0, 0}, {1, 0, 0}, false},
      {"speed 5.5 across a long normal: 5.5", {0, 0, 5.5f}, {3, 0, 0}, true},
      {"still: the normal's length 6", {0, 0, 0}, {0, 6, 0}, true},
      {"still: the normal's length 5 is not above 5", {0, 0, 0}, {0, 5, 0}, false},
  };
  actor* b = victim(vector3d(0, 0, 2));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The victim is shared by all rows, so the hits of the row before must not be counted again.
    heard_hits().clear();
    ragdoll_hits(owner, b->handle, r.velocity, r.normal);
    ASSERT_EQ(heard_hits().size(), r.hurts ? 1u : 0u);
    if (!r.hurts) continue;
    EXPECT_EQ(heard_hits()[0].victim, b->handle);
    EXPECT_EQ(heard_hits()[0].attacker, owner->handle);
    // The same amount for the impact of 11 as for the one of 5.5: damage does not grow with the
    // hit.
    EXPECT_EQ(heard_hits()[0].damage, 1);
    EXPECT_EQ(heard_hits()[0].kind, 2);
    EXPECT_FLOAT_EQ(heard_hits()[0].direction.z, 1.0f) << "from the ragdoll to what it hit";
  }
  // Nothing without both entities, or for another kind of event.
  heard_hits().clear();
  // Handle 0 names no entity. The impact would be 11, so only the missing entity can stop this
  // hit.
  ragdoll_hits(owner, 0, vector3d(10, 0, 0), vector3d(-1, 0, 0));
  // A plain event fails the class check and must not be read as a contact.
  event plain;
  ragdoll_on_collide(&plain, owner->handle, 0);
  ragdoll_on_collide(nullptr, owner->handle, 0);
  EXPECT_TRUE(heard_hits().empty());
}

TEST_F(RagdollHits, AHeldOrMovingObjectTakesTheHitAsItsOwnImpact) {
  // The ragdoll's owner can be hurt too, so the damage that an object's own impact does to it is
  // heard.
  create_damage_interface_on_demand(owner)->hit_points.reset(100, 0, 100);
  listen_for_hits(owner);
  const struct {
    const char* what;
    uint32_t holder;
    bool resting;
    bool object_is_hit;  // else the ragdoll is, by the object's impact
  } rows[] = {
      {"resting and free: the ragdoll's own damage", 0, true, true},
      {"held", 7, true, false},
      {"moving", 0, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    heard_hits().clear();
    // Each row gets a new object, so flags and contacts from the row before do not carry over.
    actor* b = victim(vector3d(0, 0, 2));
    auto* m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
        b, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
    // The 7 stands for no entity; the collision callback only asks whether the holder is nonzero.
    m->holder = r.holder;
    // A new object starts with its resting bit set, as the first row relies on; clearing it makes
    // the object count as moving.
    if (!r.resting) m->manip_flags &= ~1u;
    ragdoll_hits(owner, b->handle, vector3d(10, 0, 0), vector3d(-1, 0, 0));
    ASSERT_EQ(heard_hits().size(), 1u);
    // One hit is heard in every row. What tells the paths apart is the victim: the object in the
    // direct case, the ragdoll's owner when the object handles the impact.
    EXPECT_EQ(heard_hits()[0].victim, r.object_is_hit ? b->handle : owner->handle);
    if (!r.object_is_hit) {
      ASSERT_NE(m->contacts, nullptr);
      EXPECT_EQ(m->contacts->front().handle, owner->handle) << "its contact";
    }
    m->holder = 0;
  }
}

class RagdollHitsCar : public vehicle_test::car_fixture {};

// The car has a damage interface and the impact is 30 + 1 = 31, far above 5, so the vehicle check
// is the only thing that can keep it from being hurt.
TEST_F(RagdollHitsCar, AVehicleIsNeverHurtByARagdoll) {
  heard_hits().clear();
  vehicle_image_fields fields;
  fields.position[2] = 2.0f;
  vehicle* car = load_car(fields);
  ASSERT_NE(car, nullptr);
  create_damage_interface_on_demand(car)->hit_points.reset(100, 0, 100);
  listen_for_hits(car);
  actor body(string_hash("body"), 0);
  body.flags |= entity_base::flag_visible;
  ragdoll_hits(&body, car->handle, vector3d(30, 0, 0), vector3d(-1, 0, 0));
  EXPECT_TRUE(heard_hits().empty());
}

// The weapon trigger as the world makes it: a counted entity.
struct trigger_world {
  // Static because the service lambdas below capture nothing; the test resets the counts before it
  // uses them.
  static inline int made = 0;
  static inline int deleted = 0;
  static inline std::vector<std::unique_ptr<entity>> triggers;
};

TEST_F(PhysicalProps, TheWeaponTriggerIsMadeOnceAndGoesWithTheRagdoll) {
  trigger_world::made = trigger_world::deleted = 0;
  // The remaining services stay empty, as this test calls just the two for making and deleting a
  // trigger.
  interfaces_game_services s{};
  s.create_weapon_trigger = [](entity_base*, float inner, float outer) -> uint32_t {
    EXPECT_EQ(inner, 1.5f);
    EXPECT_EQ(outer, 3.0f);
    ++trigger_world::made;
    trigger_world::triggers.push_back(std::make_unique<entity>(string_hash("double_sphere_trigger"), 0));
    return trigger_world::triggers.back()->handle;
  };
  s.delete_weapon_trigger = [](uint32_t handle) {
    ++trigger_world::deleted;
    // The slot stays in the vector as a null pointer, which is why the loop checks the pointer
    // before the handle.
    for (auto& t : trigger_world::triggers)
      if (t && t->handle == handle) t.reset();
  };
  scoped_install<interfaces_game_services> fake(interfaces_game, s);
  pi->set_biped_physics_is_weapon(true, 1.5f, 3.0f);
  // The second call finds the live trigger and returns, so the count stays at 1.
  pi->set_biped_physics_is_weapon(true, 1.5f, 3.0f);
  EXPECT_EQ(trigger_world::made, 1);
  EXPECT_NE(pi->weapon_trigger, 0u);
  EXPECT_NE(pi->weapon_trigger_callback.callback_id, 0u);

  // Stopping the ragdoll removes it.
  pi->flags |= physical_interface::flag_biped_running;
  physical_interface_registry_add_ragdoll(pi);
  pi->stop_biped_physics(false);
  EXPECT_EQ(trigger_world::deleted, 1);
  EXPECT_EQ(pi->weapon_trigger, 0u);
  EXPECT_EQ(pi->weapon_trigger_callback.callback_id, 0u);

  // A stale handle counts as no trigger: a new one is made.
  pi->set_biped_physics_is_weapon(true, 1.5f, 3.0f);
  // Destroys the trigger behind the interface's back: the interface keeps its handle, but that no
  // longer resolves.
  trigger_world::triggers.clear();
  pi->set_biped_physics_is_weapon(true, 1.5f, 3.0f);
  // One from the first switch, one after the stop and one in place of the stale handle.
  EXPECT_EQ(trigger_world::made, 3);
  pi->set_biped_physics_is_weapon(false, 0.0f, 0.0f);
  trigger_world::triggers.clear();
}

// ---- pushes ----

TEST_F(PhysicalProps, AnUpwardPushCarriesThePlatformAndReleasesStanding) {
  // The platform moves at (3, 1, 4), and the 1 must not show up in the jumper's pending change.
  actor* platform = add_actor();
  physical_interface* platform_pi = create_physical_interface_on_demand(platform);
  platform_pi->set_velocity(vector3d(3, 1, 4));
  standing_interface* stand = create_standing_interface_on_demand(owner);
  interfaces_ai_services ai = answering_nothing<interfaces_ai_services>();
  ai.ai_core_region_state = [](const entity_base*) { return 1u; };
  scoped_install<interfaces_ai_services> with_ai(interfaces_ai, ai);

  // Only the first push has a negative product with gravity. The sideways one gives exactly 0,
  // which is not enough to leave the platform.
  const struct {
    const char* name;
    vector3d push;
    vector3d pending;
    bool released;
  } cases[] = {
      {"up: the platform's x and z come along", vector3d(0, 5, 0), vector3d(3, 5, 4), true},
      {"down: still standing", vector3d(0, -5, 0), vector3d(0, -5, 0), false},
      {"sideways: still standing", vector3d(2, 0, 0), vector3d(2, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Standing is set up again for each row, since the upward row releases it.
    stand->set_standing_parent(platform);
    stand->flags |= standing_interface::flag_standing;
    pi->pending_velocity_change = vector3d(0, 0, 0);
    // Starts above zero so that the reset is visible; each of these pushes must bring it to 0,
    // also those that keep the owner standing.
    pi->rest_timer = 1.0f;
    pi->apply_force(c.push, false);
    EXPECT_FLOAT_EQ(pi->pending_velocity_change.x, c.pending.x);
    EXPECT_FLOAT_EQ(pi->pending_velocity_change.y, c.pending.y);
    EXPECT_FLOAT_EQ(pi->pending_velocity_change.z, c.pending.z);
    EXPECT_EQ(stand->get_standing_parent() == nullptr, c.released);
    EXPECT_EQ(stand->is_standing(), !c.released);
    EXPECT_EQ(pi->rest_timer, 0.0f);
  }
  // The last row leaves the owner standing, so the link to the platform is cut before the actors
  // are destroyed.
  stand->set_standing_parent(nullptr);
}

TEST_F(PhysicalProps, TheStandingInterfaceIsReleasedByAnUpwardPush) {
  interfaces_ai_services ai = answering_nothing<interfaces_ai_services>();
  ai.ai_core_region_state = [](const entity_base*) { return 1u; };
  scoped_install<interfaces_ai_services> with_ai(interfaces_ai, ai);
  actor* platform = add_actor();
  standing_interface* si = create_standing_interface_on_demand(owner);
  si->set_standing_parent(platform);
  si->flags |= standing_interface::flag_standing;
  // A push along gravity must leave both the standing flag and the parent alone; the upward one
  // that follows clears both.
  pi->apply_force(vector3d(0, -1, 0), false);
  EXPECT_EQ(si->get_standing_parent(), platform) << "a downward push keeps it";
  pi->apply_force(vector3d(0, 4, 0), false);
  EXPECT_FALSE(si->is_standing());
  EXPECT_EQ(si->get_standing_parent(), nullptr);
}

TEST_F(PhysicalProps, APushOutsideEveryRegionNeedsForce) {
  // Taken out of the district, the owner has no primary region, and an unforced push is dropped.
  entity_test::remove_entity(&place, owner);
  pi->apply_force(vector3d(0, 0, 2), false);
  EXPECT_EQ(pi->pending_velocity_change.z, 0.0f);
  pi->apply_force(vector3d(0, 0, 2), true);
  EXPECT_EQ(pi->pending_velocity_change.z, 2.0f);
  entity_test::add_entity(&place, owner);
  // The region is back, so limbo alone must block the push. The pending 2 is left from the forced
  // push; had this one counted, it would be 4.
  owner->flags |= entity_base::flag_in_limbo;
  pi->apply_force(vector3d(0, 0, 2), false);
  EXPECT_EQ(pi->pending_velocity_change.z, 2.0f) << "inactive owner";
  owner->flags &= ~entity_base::flag_in_limbo;
}

TEST_F(PhysicalProps, CancelVelocity) {
  // The row with (0, 10, 0) shows that the direction's length does not matter: just the 3 along it
  // goes, not ten times that. In the last row 0.009 squared is 0.000081, below the limit of
  // 0.0001, so it stops everything even unforced.
  const struct {
    const char* name;
    vector3d v, pending, d;
    bool forced;
    vector3d v_out, pending_out;
  } cases[] = {
      {"moving up, cancelled downward: kept", vector3d(1, 3, 0), vector3d(0, 2, 0), vector3d(0, -1, 0), false,
       vector3d(1, 3, 0), vector3d(0, 2, 0)},
      {"forced: the upward part goes", vector3d(1, 3, 0), vector3d(0, 2, 0), vector3d(0, -1, 0), true,
       vector3d(1, 0, 0), vector3d(0, 0, 0)},
      {"moving along: removed", vector3d(1, 3, 0), vector3d(0, 2, 0), vector3d(0, 10, 0), false, vector3d(1, 0, 0),
       vector3d(0, 0, 0)},
      {"the zero vector stops everything", vector3d(1, 3, 0), vector3d(0, 2, 0), vector3d(0, 0, 0), false,
       vector3d(0, 0, 0), vector3d(0, 0, 0)},
      {"shorter than 0.01 stops everything", vector3d(1, 3, 0), vector3d(0, 2, 0), vector3d(0.009f, 0, 0), false,
       vector3d(0, 0, 0), vector3d(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pi->set_velocity(c.v);
    pi->pending_velocity_change = c.pending;
    // Set anew for each row, because every cancel clears the spin, including the one that keeps
    // the velocity.
    pi->angular_velocity = vector3d(1, 1, 1);
    pi->cancel_velocity(c.d, c.forced);
    vector3d v;
    pi->get_velocity(v);
    // Compared with a tolerance, as the direction is normalised before the part along it is taken
    // out.
    EXPECT_NEAR(v.x, c.v_out.x, 1e-6f);
    EXPECT_NEAR(v.y, c.v_out.y, 1e-6f);
    EXPECT_NEAR(v.z, c.v_out.z, 1e-6f);
    EXPECT_NEAR(pi->pending_velocity_change.y, c.pending_out.y, 1e-6f);
    EXPECT_EQ(pi->angular_velocity.x, 0.0f) << "the spin always stops";
  }
}

// ---- the body step ----

TEST_F(PhysicalProps, ImpactValuesAreHeldThenHalvedEveryHalfLife) {
  // Puts the owner at height 0, so the out-of-world check does not end the step.
  owner->world_po->set_identity();
  pi->impact_value = 1.0f;
  pi->impact_hold_time = 0.25f;
  pi->impact_half_life = 0.5f;
  // This step uses up the hold exactly and does not decay the value; the full halving comes with
  // the next step of 0.5.
  pi->update_body_physics(0.25f);
  EXPECT_FLOAT_EQ(pi->impact_value, 1.0f) << "held";
  pi->update_body_physics(0.5f);
  EXPECT_NEAR(pi->impact_value, 0.5f, 1e-6f);
  pi->update_body_physics(0.5f);
  EXPECT_NEAR(pi->impact_value, 0.25f, 1e-6f);
  // Halving 0.25 gives 0.125, which is under 0.2 and so becomes exactly 0.
  pi->update_body_physics(0.5f);
  EXPECT_EQ(pi->impact_value, 0.0f) << "below 0.2 it is gone";
  // A half-life of 0 ends it at once (no 0/0).
  pi->impact_value = 1.0f;
  pi->impact_half_life = 0.0f;
  pi->update_body_physics(0.0f);
  EXPECT_EQ(pi->impact_value, 0.0f);
}

TEST_F(PhysicalProps, AnOwnerBelowTheWorldIsHeldAtMinus999AndStopped) {
  // One unit below the limit of -1000; x and z are set to other values to show that only the
  // height is changed.
  po_set_position(*owner->world_po, vector3d(4, -1001, 5));
  pi->set_physics_enabled(true);
  pi->set_velocity(vector3d(0, -30, 0));
  pi->update_body_physics(0.1f);
  const vector3d p = po_position(*owner->world_po);
  EXPECT_EQ(p.x, 4.0f);
  EXPECT_EQ(p.y, -999.0f);
  EXPECT_EQ(p.z, 5.0f);
  vector3d v;
  pi->get_velocity(v);
  EXPECT_EQ(v.y, 0.0f);
  // The step reads the velocity before it cancels it, so the fall speed stays available
  // afterwards.
  EXPECT_FLOAT_EQ(pi->last_velocity.y, -30.0f) << "the last velocity is the frame's first read";
}

TEST_F(PhysicalProps, SimulationStopsForAnimationDrivenOwnersUnlessAllowed) {
  po_set_position(*owner->world_po, vector3d(0, 0, 0));
  pi->set_physics_enabled(true);
  // Serves as a marker: the step clears it only after the stop and out-of-world checks have let it
  // through.
  pi->flags |= physical_interface::flag_has_bounced;
  owner->flags2 |= entity_base::flags2_animation_driven;
  pi->set_velocity(vector3d(0, 5, 0));
  pi->update_body_physics(0.1f);
  vector3d v;
  pi->get_velocity(v);
  EXPECT_EQ(v.y, 0.0f) << "cancelled";
  EXPECT_TRUE(pi->flags & physical_interface::flag_has_bounced) << "nothing else ran";

  // The owner is still animation driven; this flag alone lets the step run.
  pi->flags |= physical_interface::flag_run_when_animation_driven;
  pi->set_velocity(vector3d(0, 5, 0));
  pi->update_body_physics(0.1f);
  pi->get_velocity(v);
  EXPECT_EQ(v.y, 5.0f);
  EXPECT_FALSE(pi->flags & physical_interface::flag_has_bounced) << "the driver's frame clears it";
  owner->flags2 &= ~entity_base::flags2_animation_driven;
}

// ---- a real ragdoll: the mannequin in a game-sized physics world ----

class RagdollStart : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The job switch and the physics hooks are global, so their values are kept for TearDown to
    // restore.
    saved_jobs_ = jobs_enabled;
    jobs_enabled = false;
    saved_services_ = phys_interface_hooks();
    phys_interface_hooks.install(physical_interface_physics_services());
    ragdolls_reset();
    world_ = std::make_unique<phys_test::scoped_world>(phys_test::game_info());
    phys_world_set_substep_callback(&physics_substep_collide);
    // Loaded only once the physics world exists; the ragdoll itself is not built before the test
    // starts it.
    body_ = man_.load({}, {0, 5, 0});
    ASSERT_NE(body_, nullptr);
    pi = create_physical_interface_on_demand(body_);
  }
  void TearDown() override {
    // The ragdoll goes first, then the world, then the mannequin it was built from. The pointer is
    // null if SetUp gave up before creating the interface.
    if (pi != nullptr) pi->stop_biped_physics(true);
    ragdolls_reset();
    world_.reset();
    man_.release();
    phys_interface_hooks.install(saved_services_);
    jobs_enabled = saved_jobs_;
    world_fixture::TearDown();
  }
  ragdoll_test::mannequin man_;
  std::unique_ptr<phys_test::scoped_world> world_;
  conglomerate* body_ = nullptr;
  physical_interface* pi = nullptr;
  bool saved_jobs_ = false;
  phys_interface_services saved_services_{};
};

TEST_F(RagdollStart, StartsOnThePhysicsWorldAndStopsWithBodyZerosVelocity) {
  // Switched off first, so the gravity flag seen later can only come from the start.
  pi->set_gravity_enabled(false);
  ASSERT_TRUE(pi->start_biped_physics());
  ragdoll* r = pi->get_biped_physics();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(g_ragdolls.count(), 1);
  EXPECT_TRUE(pi->flags & physical_interface::flag_gravity) << "gravity switched on";
  EXPECT_TRUE(pi->driver->owns_velocity()) << "a biped driver";
  const auto& list = physical_interface_registry()->ragdolls;
  EXPECT_EQ(std::count(list.begin(), list.end(), pi), 1);
  EXPECT_NE(pi->ragdoll_callback.callback_id, 0u) << "the COLLIDE_RAGDOLL callback is held";

  // A second start builds no second ragdoll.
  EXPECT_TRUE(pi->start_biped_physics());
  EXPECT_EQ(pi->get_biped_physics(), r);
  EXPECT_EQ(g_ragdolls.count(), 1);

  ASSERT_GT(r->physics.bodies.count, 0);
  // Set directly on the first body, and the world is not stepped before the stop, so exactly these
  // numbers must come back from the interface.
  r->physics.bodies[0]->velocity = vector4(1, 2, 3, 0);
  pi->stop_biped_physics(false);
  EXPECT_EQ(pi->get_biped_physics(), nullptr);
  EXPECT_EQ(g_ragdolls.count(), 0) << "the ragdoll went back to the pool";
  EXPECT_EQ(pi->driver, physical_interface_driver_basic::instance());
  vector3d v;
  pi->get_velocity(v);
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 2.0f);
  EXPECT_FLOAT_EQ(v.z, 3.0f);
  EXPECT_EQ(std::count(list.begin(), list.end(), pi), 0);
  // The collision callback must go with the ragdoll, or the owner would go on reacting to hits
  // without one.
  EXPECT_EQ(pi->ragdoll_callback.callback_id, 0u);
}

}  // namespace
