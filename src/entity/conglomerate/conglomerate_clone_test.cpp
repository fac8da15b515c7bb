/*
 * Loads clones from written images and checks the hidden source they share, what a dynamic clone
 * keeps by member slot, and a clone whose template can't be found. The fixture writes one template
 * conglomerate, installs a lookup that hands it out by name and a world list to look for the
 * source in. Each test then loads a clone, works through its record and calls release_members
 * itself before the installs come down.
 */
#include "entity/conglomerate/conglomerate_clone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"

namespace {

namespace layout = conglomerate_image_layout;
// The written images are loaded as these types, so a size that differs would put the fields after
// the difference at wrong offsets.
static_assert(layout::clone_size == sizeof(conglomerate_clone));
static_assert(layout::dynamic_clone_size == sizeof(dynamic_conglomerate_clone));
static_assert(layout::clone_record_size == sizeof(clone_record));

constexpr uint32_t template_name = 0x7E3A;

// The lookup lambda in SetUp captures nothing and so reaches the template through this pointer;
// SetUp points it at the current fixture's buffer before a clone is loaded.
fixture_buffer* g_template = nullptr;
world_entity_list* g_world_list = nullptr;

// A template conglomerate of three members (ids 1, 2, 3).
std::vector<uint8_t> template_image() {
  conglomerate_image_contents c;
  c.base.id = template_name;
  for (uint32_t id = 1; id <= 3; ++id) {
    conglomerate_image_member m;
    m.contents.id = id;
    m.contents.flags = entity_base::flag_visible;
    c.members.push_back(m);
    c.member_world.push_back(image_matrix_at(0, 0, 0));
  }
  c.member_local = {image_matrix_at(0, 0, 0)};
  return conglomerate_image_write(c);
}

class ConglomerateClone : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    template_ = std::make_unique<fixture_buffer>(template_image());
    g_template = template_.get();
    g_world_list = &list_;
    entity_world_services s = entity_test::world_services();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != template_name) return false;
      *image = &(*g_template)[0];
      *size = g_template->size();
      *slot = nullptr;
      return true;
    };
    world_.emplace(entity_world, s);
    scene_entity_world_services w = {};
    scene_world_.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = g_world_list});
  }
  // The installs come off in the reverse of the order SetUp put them on, before the base fixture's
  // own tear-down.
  void TearDown() override {
    world_record_.reset();
    scene_world_.reset();
    world_.reset();
    world_fixture::TearDown();
  }

  conglomerate_clone* load(const clone_image_contents& c) {
    // Each buffer has its own heap pointer, so its address holds when images_ grows, and it lives
    // as long as the fixture, past the test body that uses the clone.
    images_.push_back(std::make_unique<fixture_buffer>(clone_image_write(c)));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    return e != nullptr && e->is_conglomerate_clone() ? static_cast<conglomerate_clone*>(e) : nullptr;
  }

  static clone_image_contents clone_of(bool dynamic, std::vector<uint32_t> colors = {}) {
    clone_image_contents c;
    c.base.id = 0x51;
    c.base.flags = entity_base::flag_visible;
    c.dynamic = dynamic;
    c.template_name = template_name;
    c.member_colors = std::move(colors);
    return c;
  }

  std::unique_ptr<fixture_buffer> template_;
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  world_entity_list list_;
  std::optional<scoped_install<entity_world_services>> world_;
  std::optional<scoped_install<scene_entity_world_services>> scene_world_;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

TEST_F(ConglomerateClone, TheFirstCloneMakesItsSourceHiddenAndOutOfTheWorldAndTheLastTakesItAway) {
  conglomerate_clone* clone = load(clone_of(false));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->get_flavor(), 10u);
  conglomerate* source = clone->source();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(list_.contains(source));
  EXPECT_EQ(source->flags & entity_base::flag_visible, 0u);
  EXPECT_NE(source->conglomerate_flags & conglomerate::cflag_not_in_world, 0u);
  EXPECT_EQ(source->region_count, 0u);
  // Slots follow the member order; the colour test below relies on this when it takes
  // members.data[2] for slot 2.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(source->members.data[i]->member_slot, i);
  EXPECT_EQ(clone->record->users, 1u);
  EXPECT_GE(clone->record->density, 0.1f);
  EXPECT_LE(clone->record->density, 1.0f);
  EXPECT_TRUE(clone->is_shown());
  const uint32_t source_handle = source->handle;
  // This clone is the record's one user, so its release takes the count from 1 to 0 and the source
  // goes with it.
  clone->release_members();
  EXPECT_EQ(entity_from_handle(source_handle), nullptr);
  EXPECT_FALSE(list_.contains(source));
}

TEST_F(ConglomerateClone, AMemberWithoutASlotInTheTablesHasNoColourAndNoPlacement) {
  // Two colours for three members: slots 0 and 1 have an entry and slot 2 lies past the table.
  auto* clone = static_cast<dynamic_conglomerate_clone*>(load(clone_of(true, {0x11111111u, 0x22222222u})));
  ASSERT_NE(clone, nullptr);
  ASSERT_TRUE(clone->is_dynamic_conglomerate_clone());
  conglomerate* source = clone->source();
  ASSERT_NE(source, nullptr);
  entity_base* in_table = source->members.data[1];
  entity_base* past_table = source->members.data[2];  // slot 2 of a table of 2
  EXPECT_EQ(clone->get_member_color(in_table), 0x22222222u);
  clone->set_member_color(in_table, 0x33333333u);
  EXPECT_EQ(clone->get_member_color(in_table), 0x33333333u);
  clone->set_member_color(past_table, 0x44444444u);
  EXPECT_EQ(clone->get_member_color(past_table), 0xFFFFFFFFu);
  EXPECT_EQ(clone->member_placement(past_table), nullptr);
  EXPECT_EQ(clone->get_member_color(nullptr), 0xFFFFFFFFu);
  // With the slot set to 0xFF, the colour just stored under slot 1 is out of reach until the slot
  // is put back.
  in_table->member_slot = 0xFF;
  EXPECT_EQ(clone->get_member_color(in_table), 0xFFFFFFFFu);
  EXPECT_EQ(clone->member_placement(in_table), nullptr);
  in_table->member_slot = 1;
  actor_collision_placement* p = clone->member_placement(in_table);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->stamp, -1);
  EXPECT_EQ(clone->member_placement(in_table), p);
  clone->place_member(in_table, *source->world_po, vector3d(0, 0, 0), vector3d(0, 1, 0), 0.5f);
  EXPECT_EQ(p->radius, 0.5f);
  // Without a source nothing is coloured or placed.
  const uint32_t saved = clone->record->source;
  clone->record->source = 0;
  // Slot 0 does have a colour, 0x11111111, so this answer comes from the missing source and not
  // from the table.
  EXPECT_EQ(clone->get_member_color(source->members.data[0]), 0xFFFFFFFFu);
  EXPECT_FALSE(clone->is_shown());
  // The handle goes back before the release, which needs it to find the source and destroy it.
  clone->record->source = saved;
  clone->release_members();
}

TEST_F(ConglomerateClone, WithoutATemplateThereIsNoSourceAndNothingToShow) {
  clone_image_contents c = clone_of(false);
  c.template_name = 0xBAD;
  debug_capture capture;
  conglomerate_clone* clone = load(c);
  // The failed lookup does not fail the load: the clone exists with no source, and its release
  // must cope with that too.
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->source(), nullptr);
  EXPECT_FALSE(clone->is_shown());
  clone->release_members();
}

}  // namespace
