/*
 * Drives the pair events with hand-fed contacts between two box-shaped props, or between a prop
 * and the world body. A callback on both props copies what it receives into a global list, which
 * the tests then read for the event's name, recipient, handles and vectors. A contact has to be
 * allocated and given a block before the raise, since a missing contact or an empty block gives no
 * event. The ragdoll event is filled and read directly, without the callback.
 */
#include "physics/game/props/rigid_body_event.h"

#include <gtest/gtest.h>

#include <vector>

#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/candidates/convex_test_support.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_bodies.h"
#include "physics/game/props/vehicle_wheels.h"
#include "physics/moved_entities_trajectory.h"

namespace {

class event_prop : public entity_base {
 public:
  event_prop() : entity_base(string_hash("event_prop"), 0) {}
  collision_geometry* get_colgeom() const override { return geometry; }
  bool is_vehicle() const override { return vehicle; }
  collision_geometry* geometry = nullptr;
  bool vehicle = false;
};

struct seen {
  uint32_t name, recipient, a, b;
  float position[3], normal[3], velocity_a[3];
};
// A global list, because the callback is a plain function and has no fixture to store into.
std::vector<seen> g_seen;
void keep(event* e, uint32_t recipient, uint32_t) {
  // The cast holds because the callback is registered just for the two pair events, which are
  // raised as rigid_body_event. The fields are copied since the event is gone once the raise
  // returns.
  auto* r = static_cast<rigid_body_event*>(e);
  seen s{r->name, recipient, r->handle_a, r->handle_b, {}, {}, {}};
  for (int i = 0; i < 3; ++i) {
    s.position[i] = r->position[i];
    s.normal[i] = r->normal[i];
    s.velocity_a[i] = r->velocity_a[i];
  }
  g_seen.push_back(s);
}

class PairEvents : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_phys_body_records.reset();
    g_seen.clear();
    // Made after the handle table exists, so they have handles.
    pa = std::make_unique<event_prop>();
    pb = std::make_unique<event_prop>();
    // Both props listen, so an event sent to the wrong one would be recorded with the wrong
    // recipient instead of going unnoticed.
    for (event_prop* e : {&a(), &b()}) {
      e->geometry = &hull.geometry;
      e->world_po->set_identity();
      e->add_callback(event_id::COLLIDE_PROP, keep, 0, false);
      e->add_callback(event_id::COLLIDE_VEHICLE, keep, 0, false);
    }
    // Moved before the bodies are created, so b's body starts at x = 3 and its world points are
    // offset by that.
    b().world_po->m[3][0] = 3.0f;
    ra = phys_body_create(&record, pa.get(), nullptr, 0.0f, nullptr);
    rb = phys_body_create(&record, pb.get(), nullptr, 0.0f, nullptr);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    for (phys_body_record* r : {ra, rb}) r->body->predicted = r->body->pose;
    ra->body->velocity = vector4(1, 2, 3, 0);
  }
  void TearDown() override {
    // The records go first, while the entities they point to still exist, and the entities go
    // before the base fixture is torn down.
    g_phys_body_records.reset();
    pa.reset();
    pb.reset();
    world_fixture::TearDown();
  }

  phys_test::scoped_world world;
  test_hull hull{test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f))};
  std::unique_ptr<event_prop> pa, pb;
  event_prop& a() { return *pa; }
  event_prop& b() { return *pb; }
  phys_entity_record record{};
  phys_body_record* ra = nullptr;
  phys_body_record* rb = nullptr;
};

TEST_F(PairEvents, PropAgainstPropRaisesOnTheFirstWithTheContactPoint) {
  phys_pair_event_raise(nullptr, ra, rb, nullptr, 0);
  EXPECT_TRUE(g_seen.empty());  // no contact
  rbc_contact* c = phys_pool_find_or_alloc_rbc_contact(ra->body, rb->body, false);
  ASSERT_NE(c, nullptr);
  // The contact now has a current block with a point count of zero, a different case from having
  // no contact at all.
  ASSERT_NE(phys_test::feed_contact(c, 0), nullptr);
  phys_pair_event_raise(nullptr, ra, rb, nullptr, 0);
  EXPECT_TRUE(g_seen.empty());  // no points

  phys_contact_block* block = phys_test::feed_contact(c, 1);
  block->normal = vector4(1, 0, 0, 0);
  // b stands at x = 3 without rotation, so the local point -0.5 becomes 2.5 in the world and y
  // stays 0.25.
  block->points_b[0] = vector4(-0.5f, 0.25f, 0, 0);
  phys_pair_event_raise(nullptr, ra, rb, nullptr, 0);
  ASSERT_EQ(g_seen.size(), 1u);
  const seen& s = g_seen[0];
  EXPECT_EQ(s.name, event_id::COLLIDE_PROP);
  EXPECT_EQ(s.recipient, a().handle);
  EXPECT_EQ(s.a, a().handle);
  EXPECT_EQ(s.b, b().handle);
  EXPECT_FLOAT_EQ(s.position[0], 2.5f);  // on b, through b's predicted pose
  EXPECT_FLOAT_EQ(s.position[1], 0.25f);
  EXPECT_FLOAT_EQ(s.normal[0], -1.0f);
  EXPECT_FLOAT_EQ(s.velocity_a[2], 3.0f);

  a().vehicle = true;
  phys_pair_event_raise(nullptr, ra, rb, nullptr, 0);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].name, event_id::COLLIDE_VEHICLE);

  // A vehicle whose record is in the driven mode collides as a prop; any
  // other mode, as without a record, as a vehicle.
  static int32_t mode = 0;
  phys_interface_services services = phys_interface_hooks();
  services.vehicle_mode = [](entity_base*) { return mode; };
  scoped_install<phys_interface_services> vehicles(phys_interface_hooks, services);
  for (int32_t m : {1, 2, 3}) {
    mode = m;
    g_seen.clear();
    phys_pair_event_raise(nullptr, ra, rb, nullptr, 0);
    ASSERT_EQ(g_seen.size(), 1u) << m;
    EXPECT_EQ(g_seen[0].name, m == 2 ? event_id::COLLIDE_PROP : event_id::COLLIDE_VEHICLE) << m;
  }
}

TEST_F(PairEvents, AgainstTheWorldTheBlockOfTheTouchedCandidateCounts) {
  rbc_contact* c = phys_pool_find_or_alloc_rbc_contact(ra->body, phys_world_body(), false);
  ASSERT_NE(c, nullptr);
  phys_contact_block* other = phys_test::feed_contact(c, 1);
  other->pair_word = 7;
  other->normal = vector4(0, 1, 0, 0);
  // Two blocks of one contact, told apart by pair_word. Asking for 9 must give this one, seen by
  // its z normal, and not the y normal of block 7.
  phys_contact_block* mine = phys_test::feed_contact(c, 1);
  mine->pair_word = 9;
  mine->normal = vector4(0, 0, 1, 0);
  event_prop wall;
  phys_pair_event_raise(nullptr, ra, nullptr, &wall, 9);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].b, wall.handle);
  EXPECT_FLOAT_EQ(g_seen[0].normal[2], -1.0f);
  // No block carries 5, so the call raises nothing and the count stays at one from the call
  // before.
  phys_pair_event_raise(nullptr, ra, nullptr, nullptr, 5);  // no block of it
  EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(PairEvents, VehicleAgainstACapsuleActorDropsTheContact) {
  a().vehicle = true;
  rbc_contact* c = phys_pool_find_or_alloc_rbc_contact(ra->body, phys_world_body(), false);
  ASSERT_NE(c, nullptr);
  phys_test::feed_contact(c, 1)->pair_word = 4;
  filter_test::capsule_geometry capsule;
  filter_test::stand_in walker;
  walker.colgeom = &capsule.capsule;
  phys_pair_event_raise(nullptr, ra, nullptr, &walker, 4);
  EXPECT_TRUE(g_seen.empty());
  // The raise does more than stay silent: it frees the contact, so a later look-up finds none for
  // this pair.
  EXPECT_EQ(phys_world_find_contact(ra->body, phys_world_body()), nullptr);
}

TEST_F(PairEvents, RagdollContactCarriesTheApproachSpeed) {
  rbc_contact* c = phys_pool_find_or_alloc_rbc_contact(ra->body, phys_world_body(), false);
  phys_contact_block* block = phys_test::feed_contact(c, 1);
  block->normal = vector4(0, 0, 1, 0);
  block->points_b[0] = vector4(4, 5, 6, 0);
  rigid_body_event ev;
  // With velocity (1, 2, 3) and normal (0, 0, 1) the closing speed is 3, while the event's normal
  // is the opposite, z = -1. The null other entity becomes handle 0.
  ragdoll_contact_event_init(ev, pa.get(), nullptr, ra->body, *block);
  EXPECT_EQ(ev.name, event_id::COLLIDE_RAGDOLL);
  EXPECT_FLOAT_EQ(ev.closing_speed, 3.0f);
  EXPECT_EQ(ev.handle_a, a().handle);
  EXPECT_EQ(ev.handle_b, 0u);
  EXPECT_FLOAT_EQ(ev.position[1], 5.0f);
  EXPECT_FLOAT_EQ(ev.normal[2], -1.0f);
  EXPECT_FLOAT_EQ(ev.velocity_b[0], 0.0f);
}

}  // namespace
