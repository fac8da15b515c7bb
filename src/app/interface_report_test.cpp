// The summary line of the demo actors' entity interfaces, from actors loaded
// out of the demo writers' images the way the demo's district packs carry
// them.

#include "app/interface_report.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "entity/images/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/byte_writer.h"
#include "fixtures/demo_actor_writer.h"
#include "fixtures/interface_writer_physical.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/params/param_values.h"
#include "resources/mash/mash_object.h"

namespace {

// The physical schema restates the class's layout; a load keeps what it
// writes only where the class keeps it.
namespace pl = physical_interface_layout;
// A field moved in the class but not in the schema stops the build here, before a test could load
// bytes into the wrong member.
static_assert(pl::size == sizeof(physical_interface));
static_assert(pl::flags == offsetof(physical_interface, flags));
static_assert(pl::mass == offsetof(physical_interface, mass));
static_assert(pl::gravity_direction == offsetof(physical_interface, gravity_direction));
static_assert(pl::slide == offsetof(physical_interface, slide_factor));
static_assert(pl::bounce == offsetof(physical_interface, bounce_factor));
static_assert(pl::sticky_offset == offsetof(physical_interface, sticky_offset));
static_assert(pl::gravity_multiplier == offsetof(physical_interface, gravity_multiplier));
static_assert(pl::drag_coefficient == offsetof(physical_interface, drag_coefficient));
static_assert(pl::drag_min_speed == offsetof(physical_interface, drag_min_speed));
static_assert(pl::drag_horz_scale == offsetof(physical_interface, drag_horz_scale));
static_assert(pl::drag_up_scale == offsetof(physical_interface, drag_up_scale));
static_assert(pl::drag_down_scale == offsetof(physical_interface, drag_down_scale));
// Offsets alone are not enough: the flag bits must match too, or a written switch would be read as
// another.
static_assert(pl::flag_enabled == physical_interface::flag_enabled);
static_assert(pl::flag_gravity == physical_interface::flag_gravity);
static_assert(pl::flag_bouncy == physical_interface::flag_bouncy);

// Holds the images and entities a test loads until tear-down. The report's record is shared by the
// whole process, so it is reset both before and after each test.
class InterfaceReport : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The classes are bound and registered before a test can load an image.
    bind_interface_mash_classes();
    bind_param_mash_classes();  // the script data values
    register_mash_classes();
    interface_report_reset();
  }
  void TearDown() override {
    // Members are released while the image buffers and the base fixture's world still exist;
    // clearing the buffers first would take away the bytes the entities were created from.
    for (size_t i = 0; i < actors.size(); ++i) actors[i]->release_members();
    actors.clear();
    buffers.clear();
    interface_report_reset();
    world_fixture::TearDown();
  }
  entity_base* load(const entity_image_contents& c) {
    // Held by pointer, so a later load that grows the vector does not move the bytes an earlier
    // entity was created from.
    buffers.emplace_back(std::make_unique<fixture_buffer>(entity_image_write(c)));
    fixture_buffer& image = *buffers.back();
    entity_base* e =
        create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0);
    // A failed load goes back to the caller as null and is not kept, so tear-down can call through
    // every entry.
    if (e != nullptr) actors.push_back(e);
    return e;
  }
  static entity_image_contents actor_image(uint32_t id) {
    entity_image_contents c;
    c.class_name = "actor";
    c.id = id;
    return c;
  }
  std::string line() {
    // Room for the longest line expected here, under 200 characters; a longer one would be cut and
    // fail the comparison.
    char out[256];
    interface_report_line(out, sizeof out);
    return out;
  }
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  std::vector<entity_base*> actors;
};

TEST_F(InterfaceReport, TheWalkersLoadedInterfacesAnswerThroughTheEntity) {
  entity_image_contents walker_image = actor_image(0x71);
  give_demo_walker_interfaces(walker_image);
  entity_image_contents crate_image = actor_image(0x72);
  give_demo_crate_interfaces(crate_image);
  entity_base* walker = load(walker_image);
  entity_base* crate = load(crate_image);
  ASSERT_NE(walker, nullptr);
  ASSERT_NE(crate, nullptr);
  physical_interface* pi = find_physical_interface(walker);
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->owner, walker);
  EXPECT_EQ(pi->mass, 70.0f);
  // The walker still counts as physical below: the report asks whether the interface is there, not
  // whether it is enabled.
  EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u) << "the walk is root motion, not physics";
  ASSERT_NE(find_physical_interface(crate), nullptr);
  EXPECT_EQ(find_physical_interface(crate)->mass, 10.0f);

  // The leading null stands for an actor not loaded and must be skipped without ending the loop.
  entity_base* sampled[] = {nullptr, walker, crate};
  interface_report_sample_actors(sampled, 3);
  EXPECT_EQ(line(),
            "entity interfaces: 1 actors with damage (hit points 300/400), 1 with time (frame factor 1.00), 1 with "
            "script data (demo_greeting 7 through the entity), 2 physical, over 1 world frames");

  // The counts are the most seen at once; a frame with none loaded is not
  // counted, one with only the crate is.
  entity_base* crate_only[] = {nullptr, crate};
  // This sample finds 1 physical, below the peak of 2, so only the frame count moves, from 1 to 2.
  interface_report_sample_actors(crate_only, 2);
  entity_base* none[] = {nullptr, nullptr};
  // All four counts are 0 here, so the frame count stays at 2.
  interface_report_sample_actors(none, 2);
  const interface_report_totals t = interface_report_totals_get();
  EXPECT_EQ(t.physical, 2u);
  EXPECT_EQ(t.damage, 1u);
  EXPECT_EQ(t.frames, 2u);
}

// A loaded actor with none of the four interfaces must leave the record at its defaults: the
// script clause is dropped and the frame is not counted.
TEST_F(InterfaceReport, AnActorWithoutInterfacesReadsNothing) {
  entity_base* plain = load(actor_image(0x73));
  ASSERT_NE(plain, nullptr);
  entity_base* sampled[] = {plain};
  interface_report_sample_actors(sampled, 1);
  EXPECT_EQ(line(),
            "entity interfaces: 0 actors with damage (hit points 0/0), 0 with time (frame factor 0.00), 0 with "
            "script data, 0 physical, over 0 world frames");
}

}  // namespace
