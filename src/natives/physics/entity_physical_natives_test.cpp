#include "natives/physics/entity_physical_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/kinds/vehicle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"

namespace {

// The body is an actor that owns a physical interface, reachable through p without a second
// lookup; bare is a plain entity that gets no interface. p is a borrowed pointer and is never
// deleted here, so it must not be used once body has been reset.
class EntityPhysicalNatives : public entity_test::world_fixture {
 protected:
  // The world is set up before the entities are made and torn down after they are gone, so both
  // register and release their handles while it exists.
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<actor>(string_hash("body"), 0u);
    bare = std::make_unique<entity>(string_hash("bare"), 0u);
    p = create_physical_interface_on_demand(body.get());
  }
  void TearDown() override {
    body.reset();
    bare.reset();
    world_fixture::TearDown();
  }
  // The words in args go in order, the handle first and numbers as float bit patterns. The result
  // holds whatever words the native left behind: none for a setter, one for a getter.
  std::vector<uint32_t> call(const char* name, const std::vector<uint32_t>& args) {
    return call_listed_native(entity_physical_natives(), name, std::span<const uint32_t>(args));
  }
  // The answer comes back as a raw word, so its bits are copied into a float. If the native leaves
  // anything but exactly one word, -99 is returned, which matches no expected value and so fails
  // the caller's comparison.
  float get(const char* name) {
    const std::vector<uint32_t> w = call(name, {body->handle});
    float f = -99;
    if (w.size() == 1) std::memcpy(&f, &w[0], 4);
    return f;
  }
  // Expecting an empty result also checks the native's stack use: a setter that pushed an answer,
  // or left an argument behind, would fail here under its own name.
  void set(const char* name, float value) { EXPECT_TRUE(call(name, {body->handle, float_word(value)}).empty()) << name; }

  std::unique_ptr<actor> body;
  std::unique_ptr<entity> bare;
  physical_interface* p = nullptr;
};

// Each flag switch against its bit: any value but 0 is on (a NaN too); the
// biped permission is the other way round, 0 forbidding.
TEST_F(EntityPhysicalNatives, FlagSwitches) {
  // NaN compares unequal to 0, so a switch that asks only whether the value differs from 0 takes
  // it as on; a greater-than test would take it as off.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* setter;
    uint32_t bit;
    float value;
    bool set;
  } rows[] = {
      {"slf__entity__set_bouncy__num__t", 0x10000000, 1, true},
      {"slf__entity__set_bouncy__num__t", 0x10000000, 0, false},
      {"slf__entity__set_sticky__num__t", 0x20000000, nan, true},
      {"slf__entity__set_sticky__num__t", 0x20000000, 0, false},
      {"slf__entity__set_physics_enabled__num__t", 0x1, -2, true},
      {"slf__entity__set_physics_enabled__num__t", 0x1, 0, false},
      {"slf__entity__set_physics_suspended__num__t", 0x2, 1, true},
      {"slf__entity__set_physics_suspended__num__t", 0x2, 0, false},
      {"slf__entity__set_gravity_enabled__num__t", 0x4, 1, true},
      {"slf__entity__set_gravity_enabled__num__t", 0x4, 0, false},
      {"slf__entity__set_immobile__num__t", 0x100, 1, true},
      {"slf__entity__set_immobile__num__t", 0x100, 0, false},
      {"slf__entity__set_allow_biped_physics__num__t", 0x40000, 0, true},
      {"slf__entity__set_allow_biped_physics__num__t", 0x40000, 1, false},
  };
  // The flag word is not reset between rows. Each setter's first row turns its bit on and its
  // second must turn the same bit off again, so the off rows start from a bit that is really set.
  for (const auto& r : rows) {
    // A snapshot of the remaining 31 bits, compared after the call, catches a setter that
    // overwrites the whole word instead of changing one bit.
    const uint32_t others = p->flags & ~r.bit;
    set(r.setter, r.value);
    EXPECT_EQ((p->flags & r.bit) != 0, r.set) << r.setter << " " << r.value;
    EXPECT_EQ(p->flags & ~r.bit, others) << r.setter << ": only its bit";
  }
  // The bits are written directly so that the getters are checked without relying on the setters:
  // enabled and biped running on, suspended off, giving the answers 1, 0 and 1.
  p->flags |= physical_interface::flag_enabled | physical_interface::flag_biped_running;
  p->flags &= ~physical_interface::flag_suspended;
  EXPECT_EQ(get("slf__entity__is_physics_enabled__t"), 1.0f);
  EXPECT_EQ(get("slf__entity__is_physics_suspended__t"), 0.0f);
  EXPECT_EQ(get("slf__entity__physical_ifc_is_biped_physics_running__t"), 1.0f);
}

TEST_F(EntityPhysicalNatives, Values) {
  set("slf__entity__set_mass__num__t", 75);
  set("slf__entity__set_slide_factor__num__t", 0.3f);
  set("slf__entity__set_bounce_factor__num__t", 0.6f);
  set("slf__entity__set_gravity_multiplier__num__t", 2.5f);
  EXPECT_EQ(p->mass, 75.0f);
  EXPECT_EQ(p->slide_factor, 0.3f);
  EXPECT_EQ(p->bounce_factor, 0.6f);
  EXPECT_EQ(get("slf__entity__get_gravity_multiplier__t"), 2.5f);
  EXPECT_TRUE(call("slf__entity__set_angular_velocity__vector3d__t",
                   {body->handle, float_word(1), float_word(2), float_word(3)})
                  .empty());
  // The middle component alone tells whether the vector's words are read from the right place: an
  // offset wrong by one word would give 1 or 3 here.
  EXPECT_EQ(p->angular_velocity.y, 2.0f);

  // A velocity with three nonzero components is given first, so that a cancel which missed an axis
  // would leave a length above 0.
  p->set_velocity(vector3d{4, 5, 6});
  EXPECT_TRUE(call("slf__entity__physical_ifc_cancel_all_velocity__t", {body->handle}).empty());
  vector3d left;
  p->get_velocity(left);
  EXPECT_EQ(left.length(), 0.0f) << "the whole velocity removed";
}

TEST_F(EntityPhysicalNatives, StandingSwitchesAndTest) {
  // The standing interface is separate from the physical one and is made here on the same actor,
  // so the natives find one to write to.
  standing_interface* st = create_standing_interface_on_demand(body.get());
  ASSERT_NE(st, nullptr);
  // Starting from an empty word allows comparisons with the whole word. After manage on, swimming
  // on and manage off, exactly 0x200 must remain, which shows that neither switch disturbs the
  // other's bit.
  st->flags = 0;
  set("slf__entity__set_allow_manage_standing__num__t", 1);
  EXPECT_EQ(st->flags, standing_interface::flag_allow_manage);
  set("slf__entity__set_allow_swimming__num__t", 1);
  EXPECT_NE(st->flags & 0x200u, 0u);
  set("slf__entity__set_allow_manage_standing__num__t", 0);
  EXPECT_EQ(st->flags, 0x200u);
  EXPECT_EQ(get("slf__entity__physical_ifc_is_effectively_standing__t"), 0.0f);
  // Only the standing bit is added before the second question, so it alone turns the answer from 0
  // to 1; the swimming bit was already set when the answer was 0.
  st->flags |= standing_interface::flag_standing;
  EXPECT_EQ(get("slf__entity__physical_ifc_is_effectively_standing__t"), 1.0f);
}

// The collision switches are an actor's: a plain entity is left alone.
TEST_F(EntityPhysicalNatives, CollisionSwitches) {
  // The bit is set beforehand so that switching off has something to clear, whatever a new actor
  // starts with.
  body->flags |= entity_base::flag_collisions;
  set("slf__entity__enable_collisions__num__t", 0);
  EXPECT_EQ(body->flags & entity_base::flag_collisions, 0u);
  EXPECT_EQ(get("slf__entity__collisions_enabled__t"), 0.0f);
  set("slf__entity__enable_collisions__num__t", 1);
  EXPECT_EQ(get("slf__entity__collisions_enabled__t"), 1.0f);

  set("slf__entity__enable_character_collisions__num__t", 0);
  EXPECT_EQ(body->flags & entity_base::flag_character_collisions, 0u);
  EXPECT_EQ(get("slf__entity__character_collisions_enabled__t"), 0.0f);
  set("slf__entity__enable_character_collisions__num__t", 1);
  EXPECT_NE(body->flags & entity_base::flag_character_collisions, 0u);

  // The plain entity carries the bit too, and the call asks to clear it. That the bit survives
  // shows that the native checks the entity's kind and not merely whether the handle is live.
  bare->flags |= entity_base::flag_collisions;
  call("slf__entity__enable_collisions__num__t", {bare->handle, float_word(0)});
  EXPECT_NE(bare->flags & entity_base::flag_collisions, 0u) << "not an actor";
}

// Without a physical interface the entity's physics-driven mark answers
// whether a prop runs.
TEST_F(EntityPhysicalNatives, PropPhysicsRunningWithoutInterface) {
  // The raw word is compared: 0.0 has all bits clear, so 0u stands for it, while the on answer
  // must be the bit pattern of 1.0 and not the integer 1.
  EXPECT_EQ(call("slf__entity__physical_ifc_is_prop_physics_running__t", {bare->handle}).at(0), 0u);
  bare->flags2 |= 0x100u;
  EXPECT_EQ(call("slf__entity__physical_ifc_is_prop_physics_running__t", {bare->handle}).at(0), float_word(1));
  bare->flags2 &= ~0x100u;
  // The body has an interface, so the mark used for the bare entity does not decide here; with no
  // prop ever started on it the answer is 0.
  EXPECT_EQ(get("slf__entity__physical_ifc_is_prop_physics_running__t"), 0.0f) << "no prop record";
}

// A prop started on an actor without the interface makes one disabled,
// suspended, with gravity on and doubled; one it had keeps its settings.
TEST_F(EntityPhysicalNatives, StartPropPhysicsPreparesAMadeInterface) {
  // A separate actor is needed because the fixture's body already has an interface. The call takes
  // five words: the handle, three for the vector and one number.
  auto fresh = std::make_unique<actor>(string_hash("fresh"), 0u);
  EXPECT_TRUE(call("slf__entity__physical_ifc_start_prop_physics__vector3d__num__t",
                   {fresh->handle, float_word(0), float_word(1), float_word(0), float_word(0)})
                  .empty());
  ASSERT_TRUE(interface_table_has_physical(fresh.get()));
  auto* made = static_cast<physical_interface*>(entity_get_interface(fresh.get(), interface_type_physical));
  // The mask includes the enabled bit although the expected value does not, so the comparison
  // proves that enabled is clear as well as that the other two are set.
  EXPECT_EQ(made->flags & (physical_interface::flag_enabled | physical_interface::flag_suspended |
                           physical_interface::flag_gravity),
            physical_interface::flag_suspended | physical_interface::flag_gravity);
  EXPECT_EQ(made->gravity_multiplier, 2.0f);

  // 1.0 is chosen because a newly made interface would be given 2.0. Finding 1.0 after the longer
  // form, a vector and four numbers, shows that the preparation was skipped for an interface that
  // already existed.
  p->gravity_multiplier = 1.0f;
  call("slf__entity__physical_ifc_start_prop_physics__vector3d__num__num__num__num__t",
       {body->handle, float_word(0), float_word(1), float_word(0), float_word(0), float_word(1), float_word(0),
        float_word(0)});
  EXPECT_EQ(p->gravity_multiplier, 1.0f) << "kept";
  call("slf__entity__physical_ifc_start_prop_physics__vector3d__num__t",
       {bare->handle, float_word(0), float_word(1), float_word(0), float_word(0)});
  EXPECT_FALSE(interface_table_has_physical(bare.get())) << "actors only";
}

// The weapon switch takes one to three arguments after the count; a count
// out of range faults the thread and touches nothing.
TEST_F(EntityPhysicalNatives, BipedWeaponOptionalRadii) {
  // The native is built by hand because the test needs to look at the stack after the call, below
  // the arguments as well. The entry's make returns a new object, which the unique_ptr takes over.
  std::unique_ptr<script_library_function> native;
  for (const script_core_native& e : entity_physical_natives())
    if (std::string(e.name) == "slf__entity__physical_ifc_set_biped_physics_is_weapon__num__t") native.reset(e.make(nullptr));
  ASSERT_NE(native, nullptr);
  // The marker 0x5A5A5A5A lies below the arguments. With a count of 2 the stack holds marker,
  // handle, 1.0, 1.0, 2.0, and the call must take off the last four; taking one word too many or
  // too few would lose the marker or leave something above it.
  for (float count : {1.0f, 2.0f, 3.0f}) {
    native_test_thread t;
    t.word(0x5A5A5A5A);
    t.word(body->handle);
    for (int i = 0; i < static_cast<int>(count); ++i) t.num(1.0f);
    t.num(count);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << count;
  }
  // Here a count of 4 stands above a single number. The four words, marker, handle, number and
  // count, must all still be there, since a count that cannot be trusted gives no way to know how
  // many words to take off.
  native_test_thread t;
  t.word(0x5A5A5A5A);
  t.word(body->handle);
  t.num(1.0f);
  t.num(4.0f);
  t.call(native.get());
  EXPECT_EQ(t.words().size(), 4u) << "a bad count leaves the stack as it was";
}

// Without a physical interface, or for a gone handle, nothing is changed
// and the getters answer 0, each native taking exactly its arguments.
TEST_F(EntityPhysicalNatives, WithoutInterface) {
  // The handle is kept after its actor has been destroyed at the end of the inner scope, so it was
  // once valid and no longer resolves. That actor had an interface, so only the dead handle can
  // explain a call that does nothing.
  uint32_t dead = 0;
  {
    actor gone(string_hash("gone"), 0u);
    create_physical_interface_on_demand(&gone);
    dead = gone.handle;
  }
  for (const script_core_native& native : entity_physical_natives()) {
    const std::string name = native.name;
    // The counted forms.
    if (name == "slf__entity__physical_ifc_set_biped_physics_is_weapon__num__t") continue;
    // Both skipped natives expect a count word after their arguments, which cannot be derived from
    // the name. The weapon setter would also pass for a getter below, because its name contains
    // "_is_".
    if (name == "slf__entity__physical_ifc_apply_force_at_pos__vector3d__num__vector3d__t") continue;
    for (uint32_t who : {bare->handle, dead}) {
      std::vector<uint32_t> args{who};
      // The arguments are built from the name's own signature. The prefix "slf__entity__" is 13
      // characters long, so the search starts behind it; each "__num" adds one word and each
      // "__vector3d" three. For start_prop_physics__vector3d__num that makes five words with the
      // handle, and the closing "__t" adds nothing. A new native with another argument type in its
      // name needs a branch here.
      for (size_t at = name.find("__", 13); at != std::string::npos; at = name.find("__", at + 2)) {
        if (name.compare(at, 5, "__num") == 0) args.push_back(float_word(1));
        if (name.compare(at, 10, "__vector3d") == 0) args.insert(args.end(), {float_word(1), float_word(1), float_word(1)});
      }
      const std::vector<uint32_t> w = call(native.name, args);
      // Getters are told apart by name alone: "_is_", "__get_" or an ending in "enabled__t". A
      // setter such as set_physics_enabled__num__t does not match, because its argument stands
      // between "enabled" and the end. A getter named differently would be judged as a setter and
      // fail on its answer.
      const bool getter = name.find("_is_") != std::string::npos || name.find("__get_") != std::string::npos ||
                          name.ends_with("enabled__t");
      if (getter) {
        ASSERT_EQ(w.size(), 1u) << name;
        EXPECT_EQ(w[0], 0u) << name;
      } else {
        EXPECT_TRUE(w.empty()) << name;
      }
    }
  }
}

// ---- forces ----

std::vector<uint32_t> vec_words(const vector3d& p) { return {float_word(p.x), float_word(p.y), float_word(p.z)}; }

// A body with an interface takes the force as a velocity change: the unit
// direction times the magnitude (a zero direction pushes nothing); the
// positional form takes its factor, 1.0 when the script leaves it out.
TEST_F(EntityPhysicalNatives, AForceGoesToThePhysicalInterface) {
  test_district place;
  entity_test::add_entity(&place, body.get());  // only an entity in a region is pushed unforced
  // With a mass of 1 the velocity change equals the force, so the rows can state their results
  // without a division.
  p->mass = 1.0f;
  // The direction's length must not count. (3, 4, 0) has length 5, so its unit is (0.6, 0.8, 0),
  // and times 10 this gives (6, 8, 0). (0, 0, 2) with magnitude 3 gives 3 and not 6. The zero row
  // guards the division by a length of 0.
  const struct {
    vector3d direction;
    float magnitude;
    vector3d change;
  } rows[] = {{{0, 0, 2}, 3, {0, 0, 3}}, {{3, 4, 0}, 10, {6, 8, 0}}, {{0, 0, 0}, 5, {0, 0, 0}}};
  for (const auto& r : rows) {
    // Cleared for each row so that the value read afterwards comes from this push alone.
    p->pending_velocity_change = vector3d(0, 0, 0);
    std::vector<uint32_t> args{body->handle};
    for (uint32_t w : vec_words(r.direction)) args.push_back(w);
    args.push_back(float_word(r.magnitude));
    EXPECT_TRUE(call("slf__entity__physical_ifc_apply_force__vector3d__num__t", args).empty());
    EXPECT_FLOAT_EQ(p->pending_velocity_change.x, r.change.x);
    EXPECT_FLOAT_EQ(p->pending_velocity_change.y, r.change.y);
    EXPECT_FLOAT_EQ(p->pending_velocity_change.z, r.change.z);
  }
  p->pending_velocity_change = vector3d(0, 0, 0);
  // The order is handle, direction, magnitude, position, count. The count is in script arguments
  // and not in words: direction, magnitude and position are three arguments over seven words.
  std::vector<uint32_t> at_pos{body->handle, float_word(0), float_word(1), float_word(0), float_word(2)};
  for (uint32_t w : vec_words({5, 5, 5})) at_pos.push_back(w);
  at_pos.push_back(float_word(3));  // three arguments given: the factor defaults
  EXPECT_TRUE(call("slf__entity__physical_ifc_apply_force_at_pos__vector3d__num__vector3d__t", at_pos).empty());
  EXPECT_FLOAT_EQ(p->pending_velocity_change.y, 2.0f);
  // The region is a local and goes away before the fixture destroys the body, so the body has to
  // leave it first.
  entity_test::remove_entity(&place, body.get());
}

// Crates of the prop scene: actors with hull geometry that physics can
// drive. Without an interface a force lands on the rigid body's
// accumulator: the running body of a physics-driven crate, a body started
// for an automatic prop, nothing for a plain one.
TEST(EntityPhysicalForces, VehiclesAndPropsWithoutAnInterfaceTakeTheForceOnTheirRigidBody) {
  prop_scene::desc d;
  d.crates = 3;
  // The scene leaves the crates unstarted, so each one can be put into its own state below.
  d.start = false;
  prop_scene::scene scene(d);
  ASSERT_TRUE(scene.ok());
  actor* driven = scene.crates[0];
  actor* automatic = scene.crates[1];
  actor* plain = scene.crates[2];
  const vector4 still(0, 0, 0, 0);
  // The driven crate gets its rigid body here and the 0x100 mark by hand on the next line, so the
  // push finds a body that is already running.
  ASSERT_NE(phys_entity_start(driven, 3, &still, 0.0f, nullptr), nullptr);
  driven->flags2 |= 0x100;
  automatic->flags2 |= entity_base::flags2_mesh_collision;
  // Both marks are cleared explicitly, because the plain case holds only if neither the driven
  // path nor the automatic one applies.
  plain->flags2 &= ~(0x100u | entity_base::flags2_mesh_collision);
  auto push = [](actor* a) {
    std::vector<uint32_t> args{a->handle};
    for (uint32_t w : vec_words({0, 1, 0})) args.push_back(w);
    args.push_back(float_word(7));
    call_listed_native(entity_physical_natives(), "slf__entity__physical_ifc_apply_force__vector3d__num__t",
                       std::span<const uint32_t>(args));
  };
  // Goes from the entity's physics record to its first element and on to the rigid body. Null
  // means that physics has no record or no body for the crate, which is also the state of an
  // unstarted prop.
  auto body_of = [](actor* a) -> rigid_body* {
    const phys_entity_record* r = phys_entity_map_find(a);
    return r != nullptr && r->first != nullptr ? r->first->body : nullptr;
  };
  // A running body may already carry some force, so only the difference is compared with 7. The
  // automatic crate needs no such baseline, as its body is created by the push itself.
  const float before = body_of(driven)->force.y;
  push(driven);
  EXPECT_FLOAT_EQ(body_of(driven)->force.y - before, 7.0f);
  push(automatic);
  ASSERT_NE(body_of(automatic), nullptr) << "started as a prop";
  EXPECT_FLOAT_EQ(body_of(automatic)->force.y, 7.0f);
  push(plain);
  EXPECT_EQ(phys_entity_map_find(plain), nullptr) << "a crate physics may not drive is left alone";

  // A vehicle's own interface never takes the force (its rigid body does;
  // this one has none yet, so nothing moves).
  vehicle* car = query_test::make_in_place<vehicle>();
  test_district place;
  entity_test::add_entity(&place, car);  // in a region: an interface would take the push
  // The car gets an interface, a mass and a region, which is all the earlier test needed for an
  // actor to take a push. A pending change of 0 therefore comes from its being a vehicle and not
  // from an unmet condition.
  physical_interface* car_pi = create_physical_interface_on_demand(car);
  car_pi->mass = 1.0f;
  push(car);
  EXPECT_FLOAT_EQ(car_pi->pending_velocity_change.y, 0.0f);
  // The order matters: the car leaves the region while it still exists, then its interfaces are
  // deleted and the pointer cleared, and only then is it dropped. The region outlives the car and
  // would otherwise keep hold of it.
  entity_test::remove_entity(&place, car);
  delete car->interfaces;
  car->interfaces = nullptr;
  query_test::drop_in_place(car);
}

// ---- the automatic prop ----

// The mark goes on only for mesh or hull geometry outside a conglomerate;
// it is the one bit the collision filters, the physics and the physical
// interface read, so an interface made afterwards starts as an automatic
// prop.
class AutoPropNatives : public query_test::query_fixture {
 protected:
  // The stand-ins go without their destructors: the interfaces made here
  // go first.
  void TearDown() override {
    for (actor* a : {ents->hull_actor, ents->mesh_actor}) {
      delete a->interfaces;
      a->interfaces = nullptr;
    }
    query_fixture::TearDown();
  }
  void set(const entity_base* a, float value) {
    call_listed_native(entity_physical_natives(), "slf__entity__set_auto_prop_physics_activate__num__t",
                       {a->handle, float_word(value)});
  }
  static bool marked(const entity_base* a) { return (a->flags2 & 0x800) != 0; }
};

TEST_F(AutoPropNatives, TheMarkNeedsAMeshOrHullOfItsOwn) {
  const struct {
    const char* what;
    actor* query_test::stand_ins::*who;
    float value;
    bool marked;
  } rows[] = {
      {"hull", &query_test::stand_ins::hull_actor, 1, true},
      {"hull at the threshold", &query_test::stand_ins::hull_actor, 0.0001f, false},
      {"mesh", &query_test::stand_ins::mesh_actor, 1, true},
      {"capsule", &query_test::stand_ins::capsule_actor, 1, false},
      {"a member's hull", &query_test::stand_ins::member_hull, 1, false},
  };
  for (const auto& r : rows) {
    actor* a = (*ents).*(r.who);
    // The mark is put on before every call, so the rows that expect false show that the native
    // removes it, not merely that it declines to add it. The threshold is exclusive: exactly
    // 0.0001 counts as off.
    a->flags2 |= 0x800;
    set(a, r.value);
    EXPECT_EQ(marked(a), r.marked) << r.what;
  }
}

TEST_F(AutoPropNatives, AnInterfaceTakesTheSwitchAndTheMarkItselfStartsOne) {
  actor* hull = ents->hull_actor;
  physical_interface* pi = create_physical_interface_on_demand(hull);
  // Physics is enabled first so that the later check on the enabled bit can tell that the switch
  // turned it off.
  pi->set_physics_enabled(true);
  set(hull, 1);
  EXPECT_TRUE(pi->is_auto_prop_physics());
  EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u) << "disabled until it is hit";
  EXPECT_FLOAT_EQ(pi->gravity_multiplier, 2.0f);
  EXPECT_TRUE(marked(hull));
  set(hull, 0);
  EXPECT_FALSE(pi->is_auto_prop_physics());
  EXPECT_FALSE(marked(hull));

  // The mesh actor is marked while it has no interface, so the switch can only leave its trace on
  // the entity. The interface made on the next step has to pick it up from there.
  actor* mesh = ents->mesh_actor;
  set(mesh, 1);
  physical_interface* later = create_physical_interface_on_demand(mesh);
  EXPECT_TRUE(later->is_auto_prop_physics()) << "the interface reads the script's mark when it takes its owner";
}

// ---- the really immobile actor ----

TEST_F(EntityPhysicalNatives, ReallyImmobileIsTheAnimationHoldersValue) {
  set("slf__entity__set_really_immobile__num__t", 1);  // no holder: nothing to write
  // The holder is a local that the extension only points to. It is zeroed, and the extension is
  // made on demand because a fresh actor may not have one.
  als_holder holder{};
  body->ensure_extension()->als = &holder;
  // On stores 10 and off stores 0. Unlike the flag switches, where -2 counts as on, this one needs
  // a value above 0.0001, so -1 is off. On and off alternate, so a call that wrote nothing would
  // leave the previous row's value and fail.
  const struct {
    float value;
    uint32_t held;
  } rows[] = {{1, 10}, {0.0001f, 0}, {0.5f, 10}, {-1, 0}};
  for (const auto& r : rows) {
    set("slf__entity__set_really_immobile__num__t", r.value);
    EXPECT_EQ(holder.reserved, r.held) << r.value;
  }
  // The body lives on until TearDown while the holder ends with this test, so the pointer is taken
  // back first.
  body->extension->als = nullptr;
}

// ---- the rows, through the script machine ----

// Switches of the mannequin's physical interface against its flag word (0
// on a fresh interface), and every native on a gone entity: the neutral
// answer and the word untouched.
constexpr const char* physical_rows = R"(
entity__set_bouncy__num                  | actor0 num 1      | mannequin | none  | pflags=0x10000000 | 1
entity__set_sticky__num                  | actor0 num 1      | mannequin | none  | pflags=0x20000000 | 1
entity__set_physics_suspended__num       | actor0 num 1      | mannequin | none  | pflags=0x2 | 1
entity__set_allow_biped_physics__num     | actor0 num 0      | mannequin | none  | pflags=0x40000 | 1
entity__set_immobile__num                | actor0 num 1      | mannequin | none  | pflags=0x100 | 1
entity__is_physics_enabled               | actor0            | mannequin | num 0 | -        | 1
entity__get_gravity_multiplier           | actor0            | mannequin | num 1 | -        | 1
entity__physical_ifc_is_prop_physics_running | actor0        | mannequin | num 0 | -        | 1
entity__physical_ifc_set_biped_physics_is_weapon__num | actor0 num 1 count 1 | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_set_biped_physics_is_weapon__num | actor0 num 1 rawcount 4 | mannequin | fault | pflags=0x0 | 1
entity__physical_ifc_apply_force_at_pos__vector3d__num__vector3d | actor0 vec 0 1 0 num 1 vec 0 0 0 num 2 count 4 | mannequin | none | - | 1
entity__physical_ifc_apply_force_at_pos__vector3d__num__vector3d | actor0 vec 0 1 0 num 1 count 2 | mannequin | none | - | 1
entity__set_auto_prop_physics_activate__num | actor0 num 1     | mannequin | none  | pflags=0x0 | 1
entity__set_mass__num                                                    | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_slide_factor__num                                            | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_bounce_factor__num                                           | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_bouncy__num                                                  | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_sticky__num                                                  | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__is_physics_enabled                                               | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__set_physics_enabled__num                                         | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__is_physics_suspended                                             | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__set_physics_suspended__num                                       | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_gravity_enabled__num                                         | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__get_gravity_multiplier                                           | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__set_gravity_multiplier__num                                      | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_allow_biped_physics__num                                     | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_angular_velocity__vector3d                                   | dead vec 0 0 0               | mannequin | none | pflags=0x0 | 1
entity__set_immobile__num                                                | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_cancel_all_velocity                                 | dead                         | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_is_biped_physics_running                            | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__physical_ifc_start_prop_physics__vector3d__num                   | dead vec 0 0 0 num 0         | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_start_prop_physics__vector3d__num__num__num__num    | dead vec 0 0 0 num 0 num 0 num 0 num 0 | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_stop_prop_physics                                   | dead                         | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_is_prop_physics_running                             | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__physical_ifc_is_prop_physics_stable__num                         | dead num 0                   | mannequin | num 0 | pflags=0x0 | 1
entity__physical_ifc_stop_biped_physics                                  | dead                         | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_set_biped_physics_is_weapon__num                    | dead num 0 count 1           | mannequin | none | pflags=0x0 | 1
entity__get_num_of_active_pendulums                                      | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__physical_ifc_set_ballistic_target__vector3d                      | dead vec 0 0 0               | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_apply_force__vector3d__num                          | dead vec 0 0 0 num 0         | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_apply_force_at_pos__vector3d__num__vector3d         | dead vec 0 0 0 num 0 vec 0 0 0 count 3 | mannequin | none | pflags=0x0 | 1
entity__set_auto_prop_physics_activate__num                              | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_really_immobile__num                                         | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_allow_manage_standing__num                                   | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__set_allow_swimming__num                                          | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__physical_ifc_is_effectively_standing                             | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__physical_ifc_manage_standing__num                                | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__enable_collisions__num                                           | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__collisions_enabled                                               | dead                         | mannequin | num 0 | pflags=0x0 | 1
entity__enable_character_collisions__num                                 | dead num 0                   | mannequin | none | pflags=0x0 | 1
entity__character_collisions_enabled                                     | dead                         | mannequin | num 0 | pflags=0x0 | 1
)";

// In the rows the names lack the "slf__" prefix and the "__t" ending. The count is again in
// arguments: a vector, a number, a vector and a number make 4, though they fill eight words. A
// native added to the list should get a dead row here, with num 0 as the answer if it is a getter.
TEST(EntityPhysicalNativeRows, LiveAndDeadCalls) { native_case_run_table(physical_rows, entity_physical_natives()); }

}  // namespace
