/*
 * Drives health rings in two ways: by calling update on a ring directly, and through the
 * owner-keyed rings that attach and follow_target create. The checks read what reaches the ring
 * entity: visibility, place, parent, colour, size and meter. The fixture supplies one plain ring
 * entity and one owner. Rings and target records refer to entities by handle and live outside the
 * fixture, so each test must leave them empty for the next. The last test runs updates on a second
 * thread while the main thread replaces rings and target records.
 */
#include "ui/hud/meters/health_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "entity/actor/actor.h"
#include "core/strings/string_hash.h"
#include "interfaces/damage/damage_interface.h"
#include "entity/model/entity.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "interfaces/base/interfaces_ui.h"
#include "ui/interfaces_ui_link.h"
#include "interfaces/occupant_interface.h"
#include "ui/hud/hud_test_support.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"

namespace {

// A ring entity that keeps its colour and scale.
class ring_entity : public entity {
 public:
  ring_entity() : entity(string_hash("health_ring"), 0u) {}
  void set_render_color(uint32_t c) override { colour = c; }
  uint32_t get_render_color() const override { return colour; }
  void set_render_scale(const vector3d& s) override {
    scale = s;
    ++scalings;
  }
  uint32_t colour = 0;
  vector3d scale{1.0f, 1.0f, 1.0f};
  // Counts calls rather than distinct sizes, so a test can tell a skipped call from one that
  // repeats the same scale.
  int scalings = 0;
};

// The targets a ring compares are actors.
class owner_entity : public actor {
 public:
  explicit owner_entity(bool vehicle = false) : actor(string_hash("ring_owner"), 0u), vehicle(vehicle) {}
  bool is_vehicle() const override { return vehicle; }
  bool vehicle;
};

// Alpha sits in the top byte: argb(200, 0, 0, 255) is 0xC80000FF. Nothing is masked, so an
// argument above 255 would spill into the channel above it.
constexpr uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr uint32_t plain_white = argb(255, 255, 255, 255);
constexpr uint32_t target_blue = argb(200, 0, 0, 255);
constexpr uint32_t state_red = argb(200, 200, 0, 0);

class HealthRing : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    ring_ptr = std::make_unique<ring_entity>();
    owner_ptr = std::make_unique<owner_entity>();
    // A different value on each axis, so swapped coordinates show up in the placement test.
    owner().set_abs_position(vector3d(4.0f, 1.0f, -2.0f));
  }
  void TearDown() override {
    // The rings and target records hold handles to the two entities, so they are emptied first;
    // the entities in turn go before the base fixture takes down what they were built on.
    health_ring_clear();
    combat_target_list::instance().clear();
    ring_ptr.reset();
    owner_ptr.reset();
    hud_fixture::TearDown();
  }
  // Leaves second_target and pulse_clock at 0, so the pulse is sampled where its cosine is 1 and
  // the expected sizes are fixed numbers.
  health_ring_view targeting(entity_handle target, entity_handle state_target = 0) {
    health_ring_view v;
    v.targeting = true;
    v.target = target;
    v.state_target = state_target;
    return v;
  }
  std::unique_ptr<ring_entity> ring_ptr;
  std::unique_ptr<owner_entity> owner_ptr;
  // Made once the fixture has started the handle table.
  ring_entity& ring() { return *ring_ptr; }
  owner_entity& owner() { return *owner_ptr; }
};

TEST_F(HealthRing, ShownOnlyWhileHurtButAliveWithTheMeterAtItsShare) {
  struct row {
    int32_t current, low, high;
    bool shown;
    int32_t meter;
  };
  // The share is taken within the bounds: 30 between 10 and 50 is 20 of 40, so 50 percent. The row
  // 7, 5, 5 has an empty range, which must give a hidden ring at 0 rather than a division by zero.
  // 99 of 100 already counts as hurt.
  const row rows[] = {{100, 0, 100, false, 100}, {0, 0, 100, false, 0}, {50, 0, 100, true, 50},
                      {30, 10, 50, true, 50},    {7, 5, 5, false, 0},   {99, 0, 100, true, 99}};
  for (const row& r : rows) {
    health_ring h(ring().handle, owner().handle);
    // Starts from the opposite of the expected visibility, so an update that changes nothing fails
    // the row.
    ring().set_visible(!r.shown, false);
    // The empty view matters: a targeted owner's ring shows even at full health, which would break
    // the first row.
    h.update(r.current, r.low, r.high, health_ring_view{});
    EXPECT_EQ(ring().is_visible_now(), r.shown) << r.current << "/" << r.high;
    EXPECT_EQ(h.meter_value, r.meter) << r.current << "/" << r.high;
  }
}

TEST_F(HealthRing, StandsOnItsOwnerOrRidesAVehicle) {
  health_ring h(ring().handle, owner().handle);
  h.update(50, 0, 100, health_ring_view{});
  vector3d at;
  ring().get_abs_position(at);
  EXPECT_FLOAT_EQ(at.x, 4.0f);
  EXPECT_FLOAT_EQ(at.z, -2.0f);

  owner_entity car(true);
  health_ring on_car(ring().handle, car.handle);
  // Targeting must be on for the ring to be resized, while handle 0 names no target; what remains
  // is the plain size for a vehicle.
  on_car.update(50, 0, 100, targeting(0));
  EXPECT_EQ(ring().parent, &car);
  EXPECT_FLOAT_EQ(on_car.scale, 2.5f) << "a vehicle's plain ring is larger";
  // The car is a local and dies at the end of this test, before the fixture's ring, so the ring
  // must not keep it as parent.
  ring().set_parent(nullptr);
}

TEST_F(HealthRing, TheTargetsChooseColourAndPulseTheFirstTargetWinning) {
  owner_entity other;
  health_ring h(ring().handle, owner().handle);
  // Not targeting: neither colours nor the scale change.
  ring().colour = 0x12345678u;
  h.update(50, 0, 100, health_ring_view{});
  // The marker value differs from each colour the tests expect, so any write to the colour would
  // be noticed.
  EXPECT_EQ(ring().colour, 0x12345678u);
  EXPECT_EQ(ring().scalings, 0);

  // The owner is both the current target and the state target: the first
  // target's colours and pulse, (cos 0 + 1) x 0.5 x 0.6 + 1.1 for an owner
  // without AI, and the ring shows even at full health.
  h.update(100, 0, 100, targeting(owner().handle, owner().handle));
  EXPECT_EQ(ring().colour, target_blue);
  EXPECT_FLOAT_EQ(h.scale, 1.7f);
  EXPECT_TRUE(ring().is_visible_now());
  EXPECT_EQ(ring().scalings, 1);
  EXPECT_FLOAT_EQ(ring().scale.x, 1.7f);

  // The current target is now someone else, so the owner's role as state target decides the
  // colour. The clock is still 0, the size is again 1.7, and no second size call is made.
  h.update(50, 0, 100, targeting(other.handle, owner().handle));
  EXPECT_EQ(ring().colour, state_red);
  EXPECT_EQ(ring().scalings, 1) << "the same scale is not set again";

  // The owner is now neither target, so the size falls from 1.7 to 1.0, which accounts for the
  // second size call.
  h.update(50, 0, 100, targeting(other.handle));
  EXPECT_EQ(ring().colour, plain_white);
  EXPECT_FLOAT_EQ(h.scale, 1.0f);
  EXPECT_EQ(ring().scalings, 2);
}

// A vehicle locked on as a target stands for its driver: the ring of the
// car's first occupant takes the target's colours, the car's own does not.
TEST_F(HealthRing, AVehicleTargetNamesItsFirstOccupant) {
  owner_entity car(true);
  occupant_interface* seats = create_occupant_interface_on_demand(&car);
  ASSERT_NE(seats, nullptr);
  seats->seats[0] = owner().handle;
  ASSERT_NE(combat_target_list_get_or_create(car.handle, combat_target_kind::vehicle, true), nullptr);
  health_ring driver(ring().handle, owner().handle);
  driver.update(50, 0, 100, targeting(car.handle));
  EXPECT_EQ(ring().colour, target_blue);
  // The car gets a ring entity of its own, so its white does not overwrite the blue just checked
  // on the driver's.
  ring_entity car_ring;
  health_ring on_car(car_ring.handle, car.handle);
  on_car.update(50, 0, 100, targeting(car.handle));
  EXPECT_EQ(car_ring.colour, plain_white);
  // The car stays the current target here; only the seat changes, so the return to white must come
  // from the occupant lookup.
  seats->seats[0] = 0;
  driver.update(50, 0, 100, targeting(car.handle));
  EXPECT_EQ(ring().colour, plain_white) << "an empty driver's seat names nobody";
  car_ring.set_parent(nullptr);
  // Removed while the car still exists, since the record was made for the handle of a local
  // entity.
  combat_target_list_remove(combat_target_list_find(car.handle));
}

// The enemy the hero is engaged with gets a ring made from the world's
// "health_ring" model, once, when he has a damage interface; the ring's
// meter is the render value of the model's members, and the ring goes with
// its owner.
TEST_F(HealthRing, TheEngagedEnemyGetsARingThatGoesWithHim) {
  // The handles are placeholders: the class has no default constructor, and health_ring_find
  // overwrites the whole object on success.
  health_ring h(0, 0);
  health_ring_follow_target(owner().handle);
  EXPECT_FALSE(health_ring_find(owner().handle, &h)) << "no damage interface: no ring";
  ASSERT_NE(create_damage_interface_on_demand(&owner()), nullptr);
  health_ring_follow_target(owner().handle);
  ASSERT_TRUE(health_ring_find(owner().handle, &h));
  const entity_handle made = h.ring_entity;
  keld_base* k = entity_from_handle(made);
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(static_cast<entity_base*>(k)->is_conglomerate());
  health_ring_follow_target(owner().handle);
  ASSERT_TRUE(health_ring_find(owner().handle, &h));
  EXPECT_EQ(h.ring_entity, made) << "one ring per owner";

  // The counter runs from start-up and other tests add to it, so only the difference is
  // meaningful.
  const uint32_t frames = health_ring_frames();
  health_ring_update_owner(&owner(), 30, 0, 100, health_ring_view{});
  EXPECT_EQ(health_ring_frames(), frames + 1);

  // Destroying the owner does not itself touch the ring. The next follow_target call finds the
  // owner gone and removes ring and entity, and handle 0 keeps that call from making a new one.
  owner_ptr.reset();
  health_ring_follow_target(0);
  EXPECT_EQ(entity_from_handle(made), nullptr) << "the ring's entity went with its owner";
  // The steps below and the owner() accessor dereference this pointer, so it cannot stay empty.
  owner_ptr = std::make_unique<owner_entity>();

  // The display's own rings go on request; attached ones stay.
  owner_entity other;
  ASSERT_NE(create_damage_interface_on_demand(&other), nullptr);
  health_ring_follow_target(other.handle);
  ASSERT_TRUE(health_ring_find(other.handle, &h));
  const entity_handle second = h.ring_entity;
  // An attached ring is not marked as made, which is what lets it survive the release that
  // destroys the other ring's entity.
  health_ring_attach(owner().handle, ring().handle);
  health_ring_release_made();
  EXPECT_FALSE(health_ring_find(other.handle, &h));
  EXPECT_EQ(entity_from_handle(second), nullptr);
  EXPECT_TRUE(health_ring_find(owner().handle, &h));
}

// The meter's share is the render value of a ring that is an actor.
TEST_F(HealthRing, TheMeterIsTheRingsRenderValue) {
  owner_entity ring_actor;
  health_ring h(ring_actor.handle, owner().handle);
  h.update(30, 0, 100, health_ring_view{});
  EXPECT_EQ(ring_actor.render_variant, 30u);
  // No hit points hide the ring, yet the meter is still written, so the earlier 30 does not
  // linger.
  h.update(0, 0, 100, health_ring_view{});
  EXPECT_EQ(ring_actor.render_variant, 0u);
}

TEST_F(HealthRing, AGoneRingEntityIsLeftAlone) {
  // The handle resolves to no entity, so update must stop before changing the ring's own fields:
  // 50 of 100 on a targeted owner would otherwise leave 50 and 1.7 here.
  health_ring h(0x7fffffffu, owner().handle);
  h.update(50, 0, 100, targeting(owner().handle));
  EXPECT_EQ(h.meter_value, 0);
  EXPECT_FLOAT_EQ(h.scale, 1.0f);
}

TEST_F(HealthRing, TheDamageInterfacesCallReachesTheOwnersRingOnly) {
  interfaces_ui_install();
  owner_entity stranger;
  health_ring_attach(owner().handle, ring().handle);
  // Hidden at the start, so the ring can only become visible through the call made for its own
  // owner.
  ring().set_visible(false, false);
  interfaces_ui().health_ring_update(&stranger, 50, 0, 100);
  EXPECT_FALSE(ring().is_visible_now()) << "no ring for that entity";
  interfaces_ui().health_ring_update(&owner(), 50, 0, 100);
  EXPECT_TRUE(ring().is_visible_now());
  health_ring h(0, 0);
  // Find hands out a copy, so it has to be fetched after the update to contain the new meter
  // value.
  ASSERT_TRUE(health_ring_find(owner().handle, &h));
  EXPECT_EQ(h.meter_value, 50);
  health_ring_detach(owner().handle);
  EXPECT_FALSE(health_ring_find(owner().handle, &h));
  interfaces_ui_reset();
}

// The damage jobs update rings on a worker while the main thread makes and
// destroys the trackers and lock-on records of the very target they read.
TEST_F(HealthRing, AJobThreadUpdatesRingsWhileTrackersComeAndGo) {
  entity_tracker_table table;
  owner_entity target;
  target.set_abs_position(vector3d(9.0f, 0.0f, 9.0f));
  std::vector<std::unique_ptr<owner_entity>> owners;
  std::vector<std::unique_ptr<ring_entity>> ring_entities;
  for (int i = 0; i < 8; ++i) {
    owners.push_back(std::make_unique<owner_entity>());
    ring_entities.push_back(std::make_unique<ring_entity>());
    health_ring_attach(owners.back()->handle, ring_entities.back()->handle);
  }
  std::atomic<bool> done{false};
  std::atomic<int> updates{0};
  std::thread job([&] {
    // The view is built once on the job thread and keeps naming the same target, whose records the
    // main thread creates and removes meanwhile.
    health_ring_view v = targeting(target.handle);
    while (!done.load()) {
      for (auto& o : owners) health_ring_update_owner(o.get(), 40, 0, 100, v);
      updates.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const uint32_t h = table.create_tracker(target.handle, nullptr);
    combat_target_list_get_or_create(target.handle, combat_target_kind::other, true);
    // Every third pass replaces a ring the job may be about to update. As 3 and 8 share no factor,
    // all eight owners get their turn.
    if (i % 3 == 0) health_ring_attach(owners[i % 8]->handle, ring_entities[i % 8]->handle);
    table.remove_tracker(h);
    combat_target_list_remove(combat_target_list_find(target.handle));
  }
  while (updates.load() < 50) std::this_thread::yield();
  // At least fifty full passes have run by now, even if the thread started late. It must be joined
  // before the checks below and before the locals it captured by reference are destroyed.
  done.store(true);
  job.join();
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(combat_target_list_find(target.handle), nullptr);
  // The colour starts at 0, so white also proves that the job reached each ring.
  for (auto& r : ring_entities) EXPECT_EQ(r->colour, plain_white) << "the target is no owner: every ring plain";
}

}  // namespace
