// The summary line of the demo actors' entity interfaces, from actors loaded
// out of the demo writers' images the way the demo's district packs carry
// them.

#include "app/demo/reports/actors/interface_report.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/demo_actor_writer.h"
#include "fixtures/interfaces/interface_writer_physical.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/params/param_values.h"
#include "resources/mash/mash_object.h"

namespace {

// The physical schema restates the class's layout; a load keeps what it
// writes only where the class keeps it.
namespace pl = physical_interface_layout;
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
static_assert(pl::flag_enabled == physical_interface::flag_enabled);
static_assert(pl::flag_gravity == physical_interface::flag_gravity);
static_assert(pl::flag_bouncy == physical_interface::flag_bouncy);

class InterfaceReport : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    bind_param_mash_classes();  // the script data values
    register_mash_classes();
    interface_report_reset();
  }
  void TearDown() override {
    for (size_t i = 0; i < actors.size(); ++i) actors[i]->release_members();
    actors.clear();
    buffers.clear();
    interface_report_reset();
    world_fixture::TearDown();
  }
  entity_base* load(const entity_image_contents& c) {
    buffers.emplace_back(std::make_unique<fixture_buffer>(entity_image_write(c)));
    fixture_buffer& image = *buffers.back();
    entity_base* e =
        create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0);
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
  EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u) << "the walk is root motion, not physics";
  ASSERT_NE(find_physical_interface(crate), nullptr);
  EXPECT_EQ(find_physical_interface(crate)->mass, 10.0f);

  entity_base* sampled[] = {nullptr, walker, crate};
  interface_report_sample_actors(sampled, 3);
  EXPECT_EQ(line(),
            "entity interfaces: 1 actors with damage (hit points 300/400), 1 with time (frame factor 1.00), 1 with "
            "script data (demo_greeting 7 through the entity), 2 physical, over 1 world frames");

  // The counts are the most seen at once; a frame with none loaded is not
  // counted, one with only the crate is.
  entity_base* crate_only[] = {nullptr, crate};
  interface_report_sample_actors(crate_only, 2);
  entity_base* none[] = {nullptr, nullptr};
  interface_report_sample_actors(none, 2);
  const interface_report_totals t = interface_report_totals_get();
  EXPECT_EQ(t.physical, 2u);
  EXPECT_EQ(t.damage, 1u);
  EXPECT_EQ(t.frames, 2u);
}

TEST_F(InterfaceReport, AnActorWithoutInterfacesReadsNothing) {
  entity_base* plain = load(actor_image(0x73));
  ASSERT_NE(plain, nullptr);
  entity_base* sampled[] = {plain};
  interface_report_sample_actors(sampled, 1);
  EXPECT_EQ(line(),
            "entity interfaces: 0 actors with damage (hit points 0/0), 0 with time (frame factor 0.00), 0 with "
            "script data, 0 physical, over 0 world frames");
}

// The demo's blows on the walker as its image loads it: each goes through
// the damage path and into the per-frame update; the line counts every blow
// from the hit counter (two in a row as two, one after a clear as one), the
// hit points they left, the update's pending list and the death the last
// blow brings, with the hiding that follows it.
TEST_F(InterfaceReport, TheDamageLineFollowsTheBlowsToTheWalkersDeath) {
  entity_image_contents walker_image = actor_image(0x74);
  give_demo_walker_interfaces(walker_image);
  entity_base* walker = load(walker_image);
  ASSERT_NE(walker, nullptr);
  walker->flags |= entity_base::flag_visible;
  damage_interface* d = damage_interface_of(walker);
  ASSERT_NE(d, nullptr);
  entity_base* sampled[] = {nullptr, walker};
  const auto blow = [&](int32_t damage) {
    uint8_t received = 0;
    d->apply_damage(nullptr, nullptr, damage, 8, 3, nullptr, nullptr, vector3d(0, 0, 0), vector3d(0, 0, 1), 0,
                    string_hash(), vector3d(0, 0, 0), damage_zone_none, 0, &received, 0);
    EXPECT_EQ(received, 1);
  };
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      interface_report_sample_actors(sampled, 2);
      damage_interface_frame_advance(0.25f);
    }
  };
  frames(2);
  EXPECT_EQ(interface_report_damage_path_get().hits, 0u);
  EXPECT_EQ(interface_report_damage_path_get().actors_hit, 0u) << "an actor not hit is not counted";

  blow(50);
  frames(1);
  blow(50);
  frames(6);
  // The update leaves an actor without AI two frames after its hit, its
  // counter still at 2; one kept in the update has it cleared after a
  // second, and the next hit counts from 0 again.
  EXPECT_EQ(d->hit_counter, 2);
  d->hit_counter = 0;
  d->hit_counter_timer = 0.0f;
  blow(100);
  frames(1);
  damage_path_totals t = interface_report_damage_path_get();
  EXPECT_EQ(t.hits, 3u);
  EXPECT_EQ(t.hit_points, 100.0f);
  EXPECT_EQ(t.died, 0u);
  EXPECT_EQ(t.most_pending, 1u);

  blow(100);
  frames(2);
  EXPECT_NE(line().find("1 actors with damage (hit points 300/400)"), std::string::npos) << "as loaded: " << line();
  char out[256];
  interface_report_damage_path_line(out, sizeof out);
  EXPECT_STREQ(out,
               "damage path: 4 hits received by 1 actors (hit points 0/400), at most 1 interfaces in the per-frame "
               "update, 1 died, 1 hidden");
  frames(8);
  EXPECT_EQ(interface_report_damage_path_get().hits, 4u) << "a cleared counter adds nothing";
}

// A physical interface image laid out by hand: the header {0, root 16, end
// of M 288, 0}, then the object: its class word, the common words, flags
// (bouncy, gravity), mass 5 and the tunables at their offsets; M padded to
// 16 bytes, an empty C. The writer gives the same bytes; a load keeps the settings and tunables, drops a
// stale velocity, and leaves physics off.
TEST_F(InterfaceReport, APhysicalImageByHandPinsTheSchemaAndLoads) {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(288);
  b.u32(0);
  const size_t object = b.u32(mash_name_hash("physical_interface"));
  b.zeros(pl::size - 4);
  b.zeros(8);  // M to 16 bytes
  b.patch_u32(object + 12, 0x10000004u);  // flags: bouncy, gravity
  b.patch_f32(object + 16, 5.0f);
  b.patch_f32(object + 60, -1.0f); // gravity direction y
  b.patch_f32(object + 104, 0.25f);
  b.patch_f32(object + 108, 0.75f);
  b.patch_f32(object + 112, 0.125f);
  b.patch_f32(object + 172, 1.5f);
  b.patch_f32(object + 196, 0.5f);
  b.patch_f32(object + 200, 2.0f);
  b.patch_f32(object + 204, 1.0f);
  b.patch_f32(object + 208, 1.0f);
  b.patch_f32(object + 212, 4.0f);

  physical_interface_desc d;
  d.flags = pl::flag_bouncy | pl::flag_gravity;
  d.mass = 5.0f;
  d.slide = 0.25f;
  d.bounce = 0.75f;
  d.sticky_offset = 0.125f;
  d.gravity_multiplier = 1.5f;
  d.drag_coefficient = 0.5f;
  d.drag_min_speed = 2.0f;
  d.drag_down_scale = 4.0f;
  EXPECT_EQ(physical_interface_schema(d).image(), b.bytes) << "nothing follows the object";

  b.patch_f32(object + 24, 3.0f);  // velocity y: stale in an image
  fixture_buffer image(b.bytes);
  physical_interface* pi = mash_fixup_resource<physical_interface>(&image[0], static_cast<uint32_t>(image.size()));
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->mass, 5.0f);
  EXPECT_EQ(pi->slide_factor, 0.25f);
  EXPECT_EQ(pi->bounce_factor, 0.75f);
  EXPECT_EQ(pi->gravity_multiplier, 1.5f);
  EXPECT_EQ(pi->drag_down_scale, 4.0f);
  EXPECT_EQ(pi->gravity_direction.y, -1.0f);
  EXPECT_NE(pi->flags & physical_interface::flag_bouncy, 0u);
  EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u);
  EXPECT_EQ(pi->velocity.y, 0.0f) << "a loaded velocity is stale";
  pi->release_members();
}

}  // namespace
