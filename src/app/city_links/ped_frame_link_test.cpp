// Scripted peds as the game installs their services: a ped handed over
// without a card interface comes out with an empty one, and one that has a
// card keeps it.

#include "app/city_links/ped_frame_link.h"

#include <gtest/gtest.h>

#include <optional>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/card_interface.h"
#include "world/peds/crowd/scripted_ped_lists.h"

namespace {

class ped_frame_link : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ped_lists().clear();
    world_game_services s = world_game();
    scripted_ped_answers(s);
    links.emplace(world_game, s);
  }
  void TearDown() override {
    links.reset();
    ped_lists().clear();
    world_fixture::TearDown();
  }
  std::optional<scoped_install<world_game_services>> links;
};

TEST_F(ped_frame_link, AHandedPedWithoutACardGetsAnEmptyOne) {
  entity ped(string_hash("scripted_ped_a"), 0);
  ASSERT_EQ(entity_card_interface(&ped), nullptr);
  peds_add_ped_entity(ped.handle, 0.0f);
  card_interface* card = entity_card_interface(&ped);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->get_owner_entity(), &ped);
  EXPECT_FALSE(card->has_render_data());
  EXPECT_EQ(card->fields.flags & 1u, 0u);
}

// The card a ped brings is the one it keeps; a vendor gets none.
TEST_F(ped_frame_link, AnExistingCardStaysAndVendorsGetNone) {
  entity carded(string_hash("scripted_ped_b"), 0), vendor(string_hash("scripted_vendor"), 0);
  card_interface* own = create_card_interface_on_demand(&carded);
  ASSERT_NE(own, nullptr);
  own->fields.size[0] = 3.0f;
  peds_add_ped_entity(carded.handle, 1.0f);
  EXPECT_EQ(entity_card_interface(&carded), own);
  EXPECT_EQ(own->fields.size[0], 3.0f);
  peds_add_vendor_entity(vendor.handle);
  EXPECT_EQ(entity_card_interface(&vendor), nullptr);
}

}  // namespace
