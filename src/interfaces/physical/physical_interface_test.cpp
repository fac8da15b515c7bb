/*
 * Drives the physical interface both directly and through the tables that other systems call. Some
 * cases build the interface alone on the stack and check defaults, stored vectors, reset and
 * gravity; others hand one to an actor, where attachment rewrites flags on both sides. Interfaces
 * also enter a shared registry, and the service tables are process-wide, so a case that leaves
 * either changed would disturb the next. The fixture therefore destroys its actors before the
 * world they were made in.
 */
#include "interfaces/physical/physical_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "physics/collision_geometry.h"

namespace {

// Stands in for real collision geometry by reporting whatever kind it was given, which lets the
// attachment case choose between mesh and capsule without building shapes.
struct kind_geometry : collision_geometry {
  explicit kind_geometry(uint32_t k) : kind(k) {}
  uint32_t get_geometry_kind() const override { return kind; }
  uint32_t kind;
};

class PhysicalInterface : public entity_test::world_fixture {
 protected:
  // The geometry pointers aim at locals of the test body, which are already gone here, so they are
  // nulled before the actor's destructor can follow them. The base teardown comes last because the
  // actors must die while the fixture's world still exists.
  void TearDown() override {
    for (auto& a : actors_) {
      a->colgeom = nullptr;
      // A case marks its owner static after construction; the entity made
      // its po as a movable one, and only a movable one frees it.
      a->flags &= ~entity_base::flag_static;
      a.reset();
    }
    entity_test::world_fixture::TearDown();
  }
  // The fixture keeps ownership. The raw pointer stays valid until TearDown even when the vector
  // grows, since growth moves the unique_ptrs and not the actors.
  actor* make_actor() {
    actors_.push_back(std::make_unique<actor>(string_hash("owner"), 0));
    return actors_.back().get();
  }
  // Attaches pi, or a default-built interface when pi is null, through the entity's interface
  // table. The creation lambda captures nothing, so the static carries the pointer to it and has
  // to be set before the table call.
  static physical_interface* give(entity_base* e, physical_interface* pi = nullptr) {
    static physical_interface* pending = nullptr;
    pending = pi != nullptr ? pi : new physical_interface();
    return static_cast<physical_interface*>(interface_table_get_or_create(
        e, interface_type_physical, [] { return static_cast<generic_interface*>(pending); }));
  }
  std::vector<std::unique_ptr<actor>> actors_;
};

TEST_F(PhysicalInterface, ANewInterfaceHasItsDefaultsByName) {
  physical_interface pi;
  const struct {
    const char* name;
    float value;
  } nums[] = {{"MASS", 0.0f},           {"SLIDE_FACTOR", 0.65f},  {"BOUNCE_FACTOR", 0.5f},
              {"STICKY_OFFSET", 0.025f}, {"GRAVITY_MULTIPLIER", 1.0f}, {"BLUR_SPEED_MIN", 40.0f},
              {"BLUR_SPEED_MAX", 95.0f}, {"ENABLED", 0.0f},     {"DRAG_COEFFICIENT_HORZ_SCALE", 1.0f},
              {"ALLOW_BIPED_PHYSICS", 1.0f}};
  for (const auto& n : nums) {
    // No row expects -7, so a getter that returns true without writing its output is caught.
    float out = -7.0f;
    EXPECT_TRUE(pi.get_num(string_hash(n.name), out, 0)) << n.name;
    EXPECT_FLOAT_EQ(out, n.value) << n.name;
  }
  vector3d g;
  ASSERT_TRUE(pi.get_vector(string_hash("GRAVITY_VECTOR"), g, 0));
  EXPECT_EQ(g.x, 0.0f);
  EXPECT_EQ(g.y, -1.0f);
  EXPECT_EQ(g.z, 0.0f);
  EXPECT_EQ(pi.driver, physical_interface_driver_basic::instance());
  EXPECT_EQ(pi.get_name(), std::string("physical"));
  EXPECT_EQ(pi.get_type_id(), 1u);
  EXPECT_EQ(pi.get_owner_level(), 3u);

  // Names each side does not answer leave the output alone.
  float out = -7.0f;
  for (const char* name : {"IMMOBILE", "IS_ENABLED", "NOT_A_NAME"}) {
    EXPECT_FALSE(pi.get_num(string_hash(name), out, 0)) << name;
  }
  EXPECT_EQ(out, -7.0f);
  for (const char* name : {"BLUR_SPEED_MIN", "HAS_BOUNCED", "IS_STUCK"})
    EXPECT_FALSE(pi.set_num(string_hash(name), 1.0f, 0)) << name;
  EXPECT_FALSE(pi.set_vector(string_hash("BOUNCE_POS"), vector3d(1, 2, 3), 0));
  // "IS_ENABLED" is a setter only, of the same bit; a NaN counts as true.
  EXPECT_TRUE(pi.set_num(string_hash("IS_ENABLED"), std::nanf(""), 0));
  // Reads the bit back under its other name: the 0 of a new interface has become 1.
  EXPECT_TRUE(pi.get_num(string_hash("ENABLED"), out, 0));
  EXPECT_EQ(out, 1.0f);
}

TEST_F(PhysicalInterface, VectorsAreStoredSafely) {
  physical_interface pi;
  // Gravity is kept as a direction: a vector of length 2 reads back with length 1, so y goes from
  // -2 to -1.
  pi.set_vector(string_hash("GRAVITY_VECTOR"), vector3d(0, -2, 0), 0);
  vector3d g;
  pi.get_vector(string_hash("GRAVITY_VECTOR"), g, 0);
  EXPECT_FLOAT_EQ(g.y, -1.0f);

  // Stores something nonzero first, so the zeros read below must come from the second call. One
  // component out of range clears all three: x = 1 is acceptable alone and still reads 0.
  pi.set_velocity(vector3d(1, 2, 3));
  pi.set_velocity(vector3d(1, 2e30f, 3));
  vector3d v;
  pi.get_vector(string_hash("VELOCITY"), v, 0);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  pi.set_velocity(vector3d(1, 2, std::nanf("")));
  pi.get_velocity(v);
  EXPECT_EQ(v.z, 0.0f) << "a NaN is not strictly inside the range";
}

TEST_F(PhysicalInterface, GravitySwitchResetsTheDelayOnlyOnAChange) {
  physical_interface pi;
  pi.set_num(string_hash("GRAVITY"), 1.0f, 0);
  // Planted by hand as a marker: it survives a repeated 1 and is cleared once the switch goes from
  // 1 to 0.
  pi.gravity_delay = 0.5f;
  pi.set_num(string_hash("GRAVITY"), 1.0f, 0);
  EXPECT_EQ(pi.gravity_delay, 0.5f) << "same value";
  pi.set_num(string_hash("GRAVITY"), 0.0f, 0);
  EXPECT_EQ(pi.gravity_delay, 0.0f) << "changed";

  pi.hold_gravity(false);
  EXPECT_EQ(pi.gravity_delay, 0.0f);
  pi.hold_gravity(true);
  EXPECT_FLOAT_EQ(pi.gravity_delay, 0.001f);
}

TEST_F(PhysicalInterface, BlurSpeedsRestoreTheirDefaultsForNegativeValues) {
  physical_interface pi;
  // The two arguments are judged separately: 50 is stored while -1 puts the maximum at 95. The
  // later call with -1 for both replaces the stored 50 with 40.
  pi.set_blur_speeds(50.0f, -1.0f);
  float lo = 0, hi = 0;
  pi.get_num(string_hash("BLUR_SPEED_MIN"), lo, 0);
  pi.get_num(string_hash("BLUR_SPEED_MAX"), hi, 0);
  EXPECT_EQ(lo, 50.0f);
  EXPECT_EQ(hi, 95.0f);
  pi.set_blur_speeds(-1.0f, -1.0f);
  pi.get_num(string_hash("BLUR_SPEED_MIN"), lo, 0);
  EXPECT_EQ(lo, 40.0f);
}

TEST_F(PhysicalInterface, ResetKeepingSettingsKeepsTheTunablesAndClearsTheRunState) {
  physical_interface pi;
  pi.mass = 3.0f;
  pi.slide_factor = 0.2f;
  // With all bits set beforehand, what is left after the reset is exactly the mask of kept bits.
  pi.flags = 0xFFFFFFFFu;
  pi.velocity = vector3d(1, 1, 1);
  pi.reset(true);
  EXPECT_EQ(pi.flags, physical_interface::kept_by_reset);
  // The line above would hold for any mask; this one pins that the mask itself leaves out the
  // ragdoll and stuck bits.
  EXPECT_EQ(pi.flags & (physical_interface::flag_biped_running | physical_interface::flag_is_stuck), 0u);
  EXPECT_EQ(pi.mass, 3.0f);
  EXPECT_EQ(pi.slide_factor, 0.2f);
  EXPECT_EQ(pi.velocity.x, 0.0f);
  EXPECT_EQ(pi.driver, physical_interface_driver_basic::instance());
  EXPECT_FLOAT_EQ(pi.ragdoll_anchor_factor, 0.051282052f);
  // Without keeping settings, the flags that survived the first reset and the mass of 3 go to zero
  // as well.
  pi.reset(false);
  EXPECT_EQ(pi.flags, 0u);
  EXPECT_EQ(pi.mass, 0.0f);
}

TEST_F(PhysicalInterface, AttachingToAnOwnerFollowsItsGeometryAndTheAutoPropRules) {
  kind_geometry mesh(colgeom_kind_mesh), capsule(colgeom_kind_capsule);
  const struct {
    const char* name;
    collision_geometry* geometry;
    bool auto_prop_asked;
    uint32_t owner_flags;
    bool gravity_after, auto_prop_after;
  } cases[] = {
      {"no geometry keeps gravity", nullptr, false, 0, true, false},
      {"a capsule keeps gravity", &capsule, false, 0, true, false},
      {"a mesh loses gravity", &mesh, false, 0, false, false},
      {"a mesh asked for auto prop keeps it on", &mesh, true, 0, true, true},
      {"a static mesh cannot be an auto prop", &mesh, true, entity_base::flag_static, false, false},
  };
  for (const auto& c : cases) {
    actor* a = make_actor();
    a->colgeom = c.geometry;
    // Owner flags, geometry and the auto prop request must all be in place before give(), because
    // attachment is what reads them.
    a->flags |= c.owner_flags;
    auto* pi = new physical_interface();
    // Switched on beforehand, so a case that ends without gravity lost it by attaching.
    pi->set_gravity_enabled(true);
    if (c.auto_prop_asked) pi->flags |= physical_interface::flag_auto_prop;
    give(a, pi);
    EXPECT_EQ(pi->get_owner(), a) << c.name;
    EXPECT_EQ((pi->flags & physical_interface::flag_gravity) != 0, c.gravity_after) << c.name;
    EXPECT_EQ(pi->is_auto_prop_physics(), c.auto_prop_after) << c.name;
    EXPECT_EQ((a->flags2 & entity_base::flags2_mesh_collision) != 0, c.auto_prop_after) << c.name;
    // Becoming an auto prop leaves the interface suspended and not enabled, with its gravity
    // multiplier raised from the default 1 to 2.
    if (c.auto_prop_after) {
      EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u) << c.name;
      EXPECT_NE(pi->flags & physical_interface::flag_suspended, 0u) << c.name;
      EXPECT_EQ(pi->gravity_multiplier, 2.0f) << c.name;
    }
  }
}

TEST_F(PhysicalInterface, GravityOfTheTimedMultiplierAndOfARagdoll) {
  physical_interface pi;
  pi.gravity_multiplier = 0.5f;
  EXPECT_EQ(pi.get_gravity(), 0.5f);
  // While its timer is above zero the timed multiplier replaces the plain one: the result is 2,
  // not 0.5 * 2 = 1.
  pi.timed_gravity_multiplier = 2.0f;
  pi.timed_multiplier_timer = 0.1f;
  EXPECT_EQ(pi.get_gravity(), 2.0f);
  // With the timer at zero the plain 0.5 applies again, and the ragdoll bit lifts it to 3.75.
  pi.timed_multiplier_timer = 0.0f;
  pi.flags |= physical_interface::flag_biped_running;
  EXPECT_EQ(pi.get_gravity(), 3.75f) << "a ragdoll falls at least at the floor";
  // Cleared so that the destructor does not run on an interface still marked as a running ragdoll.
  pi.flags &= ~physical_interface::flag_biped_running;
}

TEST_F(PhysicalInterface, TheRegistryHoldsEveryLiveInterfaceInOrder) {
  // An interface left over from an earlier case would upset the exact lists compared below, so the
  // case stops here if there is one.
  ASSERT_EQ(physical_interface_registry(), nullptr);
  auto a = std::make_unique<physical_interface>();
  auto b = std::make_unique<physical_interface>();
  EXPECT_EQ(physical_interface_registry_copy(), (std::vector<physical_interface*>{a.get(), b.get()}));
  a->release_members();
  a->release_members();  // twice: nothing more
  EXPECT_EQ(physical_interface_registry_copy(), (std::vector<physical_interface*>{b.get()}));
  b.reset();
  EXPECT_EQ(physical_interface_registry(), nullptr) << "the last to leave frees the lists";
  // Destroyed after the registry is gone: it already left through release_members, so its
  // destructor must cope with having no list to leave.
  a.reset();
}

TEST_F(PhysicalInterface, TheEntityModelReadsMassFlagsAndVelocityThroughItsServices) {
  scoped_install<entity_interface_services> keep(entity_interfaces, entity_interfaces());
  physical_interface_install_actor_services();
  actor* a = make_actor();
  physical_interface* pi = give(a);
  pi->mass = 4.0f;
  pi->set_velocity(vector3d(1, 2, 3));
  pi->angular_velocity = vector3d(0, 1, 0);
  EXPECT_EQ(entity_interfaces().physical_mass(a), 4.0f);
  EXPECT_EQ(entity_interfaces().physical_flag_word(a), pi->flags);
  vector3d v(0, 0, 0);
  // Asks the actor and not the interface, so the value has to travel through the installed
  // services.
  a->get_abs_velocity(v);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.z, 3.0f);
  // A placement's flag reaches the interface.
  physical_interface_set_owner_flag(a, physical_interface::flag_auto_prop, true);
  EXPECT_NE(pi->flags & physical_interface::flag_auto_prop, 0u);
  // A null owner is accepted and ignored; the check is that the call returns.
  physical_interface_set_owner_flag(nullptr, physical_interface::flag_auto_prop, true);
}

TEST_F(PhysicalInterface, TheMotionCompensatorsReachTheInterfaceOrHearNo) {
  // Starts from a copy of the current answers, lets the physical interface fill in its own, and
  // installs the result for this scope.
  als_owner_services answers = als_owner();
  physical_interface_mocomp_answers(answers);
  scoped_install<als_owner_services> keep(als_owner, answers);
  actor* bare = make_actor();
  actor* a = make_actor();
  physical_interface* pi = give(a);
  vector3d v(9, 9, 9);
  bool on = true;
  uint32_t flags = 7;
  // An actor with no physical interface gets false from these calls, and v still holds its 9
  // afterwards.
  EXPECT_FALSE(als_owner().get_velocity(bare, &v));
  EXPECT_FALSE(als_owner().set_velocity(bare, vector3d(1, 1, 1)));
  EXPECT_FALSE(als_owner().get_physics_enabled(bare, &on));
  EXPECT_FALSE(als_owner().get_physical_flags(bare, &flags));
  EXPECT_EQ(v.x, 9.0f);

  // Returns true although one component is too large: the result tells that an interface took the
  // call, not that the vector was stored as given.
  EXPECT_TRUE(als_owner().set_velocity(a, vector3d(1, 2e31f, 1)));
  EXPECT_TRUE(als_owner().get_velocity(a, &v));
  EXPECT_EQ(v.x, 0.0f) << "a huge component stores zero";
  EXPECT_TRUE(als_owner().set_physics_enabled(a, true));
  EXPECT_TRUE(als_owner().get_physics_enabled(a, &on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(als_owner().set_physical_flags(a, physical_interface::flag_run_when_animation_driven, true));
  EXPECT_TRUE(als_owner().get_physical_flags(a, &flags));
  EXPECT_EQ(flags, pi->flags);
  EXPECT_NE(flags & physical_interface::flag_run_when_animation_driven, 0u);
}

// A loaded interface: built in place over its image bytes (written here by
// hand: the flag word at 12, the tunables after it), then brought up by
// post_unmash. Its kept bits and tunables survive, the run-time state and
// the stale pointers of the image do not.
TEST_F(PhysicalInterface, ALoadedInterfaceKeepsItsSettingsAndStartsAtRest) {
  alignas(8) unsigned char image[sizeof(physical_interface)];
  // A nonzero fill makes a run-time field that the bring-up forgets to set show up as garbage
  // instead of passing as zero.
  std::memset(image, 0xA1, sizeof(image));
  auto put_u32 = [&](size_t at, uint32_t v) { std::memcpy(image + at, &v, 4); };
  auto put_f32 = [&](size_t at, float v) { std::memcpy(image + at, &v, 4); };
  put_u32(4, 0);           // constructed byte and padding
  put_u32(8, 0x12345678);  // the owner word of the saved pack
  put_u32(12, 0xFFFFFFFFu);
  put_f32(16, 3.0f);    // mass
  put_f32(104, 0.2f);   // slide factor
  put_f32(172, 1.5f);   // gravity multiplier
  // A pointer from the saved image means nothing in this process, so it has to be dropped without
  // being followed or freed.
  put_u32(260, 0xDEADBEEFu);  // the limb values' pointer word

  // The object lives in the stack buffer and no destructor runs for it, so release_members at the
  // end must take it out of the registry before the buffer goes.
  auto* pi = new (image) physical_interface(mash_in_place);
  pi->post_unmash();
  EXPECT_EQ(pi->constructed, 0);
  EXPECT_EQ(pi->get_owner(), nullptr);
  EXPECT_EQ(pi->flags, physical_interface::kept_by_reset) << "bits 3-7, 9-11, 13, 16, 17, 19 and 31 cleared";
  EXPECT_EQ(pi->mass, 3.0f);
  EXPECT_EQ(pi->slide_factor, 0.2f);
  EXPECT_EQ(pi->gravity_multiplier, 1.5f);
  EXPECT_EQ(pi->limb_values, nullptr);
  EXPECT_EQ(pi->pendulums, nullptr);
  EXPECT_EQ(pi->driver, physical_interface_driver_basic::instance());
  EXPECT_EQ(pi->velocity.x, 0.0f);
  // The image held fill bytes here, so 95 was written during bring-up: the blur limits are not
  // among the settings taken from the image.
  EXPECT_EQ(pi->blur_max, 95.0f);
  EXPECT_EQ(physical_interface_registry_copy(), (std::vector<physical_interface*>{pi}));
  pi->release_members();
  EXPECT_EQ(physical_interface_registry(), nullptr);
}

}  // namespace
