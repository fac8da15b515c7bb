/*
 * Builds the cars that the vehicle tests run on. A member list and a set of fields are written
 * into an image in memory, an entity is created from it, and the fixture remembers both the buffer
 * and the vehicle. Teardown releases the cars' members before the world goes down, while the
 * buffers last until the fixture itself is destroyed.
 */
#pragma once
// A loaded test car (tools' vehicle image) in a world fixture with the
// interface classes bound, and the member lookups the vehicle tests share.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/entity_image.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/interfaces/interface_writer_vehicle.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "resources/classes/register_mash_classes.h"

namespace vehicle_test {

// A physics description row of `wheels` wheels on 0.25 of suspension, each
// driven, steerable, foot-braked or handbraked in turn (flag 1 << i % 4).
inline vehicle_physics_description physics_description(uint32_t wheels) {
  vehicle_physics_description row{};
  for (uint32_t i = 0; i < wheels; ++i) {
    vehicle_wheel_description w{};
    // The flag cycles with the index: wheels 0 to 3 get 1, 2, 4 and 8, and wheel 4 starts again at
    // 1.
    w.flags = 1u << (i % 4);
    w.suspension_length = 0.25f;
    w.radius = 0.35f;
    w.travel = 0.2f;
    w.shown_compression = 0.05f;
    w.spring[0] = 40.0f;
    w.spring[1] = 3.0f;
    w.friction[0] = 1.2f;
    w.friction[1] = 1.0f;
    row.wheels.push_back(w);
  }
  row.wheel_value = 0.1f;
  row.controller_value = 0.35f;
  row.body_value = 1;
  return row;
}

class car_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
  }
  void TearDown() override {
    // Must come before the base teardown, so the members are released while the world still
    // exists.
    for (vehicle* v : cars_) v->release_members();
    cars_.clear();
    world_fixture::TearDown();
  }
  vehicle* load_car(const vehicle_image_fields& fields = {}, uint32_t wheel_count = 4) {
    return load_car_with(vehicle_test_car_members(wheel_count), fields);
  }
  vehicle* load_car_with(const std::vector<vehicle_image_member>& members, const vehicle_image_fields& fields) {
    images_.push_back(std::make_unique<fixture_buffer>(conglomerate_image_write(vehicle_image(members, fields))));
    // The buffers are held by pointer, so this reference and the image stay in place when a later
    // load grows the list.
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    // An ASSERT cannot be used in a function that returns a value, so a failed load is recorded
    // here and returned as null for the caller to assert on.
    EXPECT_NE(e, nullptr);
    if (e == nullptr || !e->is_vehicle()) return nullptr;
    auto* v = static_cast<vehicle*>(e);
    cars_.push_back(v);
    return v;
  }
  static entity_base* member(vehicle* v, const char* name) {
    return v->get_member_entity(v->find_member_index(compute_string_hash(name)));
  }
  // Reads the entity's own flag only, so a member of a suspended car can still count as visible.
  static bool visible(const entity_base* e) { return (e->flags & entity_base::flag_visible) != 0; }

  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<vehicle*> cars_;
};

}  // namespace vehicle_test
