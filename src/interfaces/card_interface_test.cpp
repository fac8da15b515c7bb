/*
 * Tests the card queue and registry through their public functions, with the platform's message
 * output redirected into a list so that overflow lines can be counted. The queue and registry
 * outlive a single test, so the fixture empties the queue on tear-down and the registry is
 * compared with an earlier count. The cards have no owner, so a render pass gives them materials
 * but draws nothing.
 */
#include "interfaces/card_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"

namespace {

// Global because the hook is set to the plain function capture, which has no fixture to write to.
std::vector<std::string> messages;
void capture(const char* text) { messages.emplace_back(text); }

class CardQueue : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    saved_ = platform_hooks;
    platform_hooks.message_output = capture;
    messages.clear();
  }
  void TearDown() override {
    // Runs before cards_.clear() so that the queue holds no pointers to cards about to be
    // destroyed, and clears the overflow flag for the next test.
    card_interface_render_queued();  // nothing may stay queued past the test
    cards_.clear();
    platform_hooks = saved_;
    world_fixture::TearDown();
  }
  platform_hook_table saved_;
  std::vector<std::unique_ptr<card_interface>> cards_;
};

TEST_F(CardQueue, PastCapacityTheFramesFurtherCardsAreRefusedWithOneLine) {
  // Five cards more than fit, so that several refusals meet the single expected message.
  for (uint32_t i = 0; i < card_interface::queue_capacity + 5; ++i) cards_.push_back(std::make_unique<card_interface>());
  for (uint32_t i = 0; i < card_interface::queue_capacity; ++i) ASSERT_TRUE(card_interface_queue(cards_[i].get()));
  for (uint32_t i = card_interface::queue_capacity; i < cards_.size(); ++i)
    EXPECT_FALSE(card_interface_queue(cards_[i].get()));
  EXPECT_EQ(card_interface_queued_count(), card_interface::queue_capacity);
  EXPECT_EQ(messages.size(), 1u);

  // The pass makes every queued card's render data and empties the queue;
  // the next frame takes cards again and may report again.
  card_interface_render_queued();
  EXPECT_EQ(card_interface_queued_count(), 0u);
  EXPECT_TRUE(cards_[0]->has_render_data());
  EXPECT_TRUE(cards_[card_interface::queue_capacity - 1]->has_render_data());
  // With a capacity of 377, index 376 is the last card accepted and index 377 the first refused,
  // which the pass never saw.
  EXPECT_FALSE(cards_[card_interface::queue_capacity]->has_render_data());
  EXPECT_TRUE(card_interface_queue(cards_.back().get()));
}

TEST_F(CardQueue, ACardThatGoesLeavesTheQueueAndTheRegistry) {
  const uint32_t before = card_interface_registry_count();
  auto kept = std::make_unique<card_interface>();
  auto gone = std::make_unique<card_interface>();
  EXPECT_EQ(card_interface_registry_count(), before + 2);
  // The card to be destroyed is queued first, so its removal has to move the kept one down.
  card_interface_queue(gone.get());
  card_interface_queue(kept.get());
  gone.reset();
  EXPECT_EQ(card_interface_queued_count(), 1u);
  EXPECT_EQ(card_interface_registry_count(), before + 1);
  card_interface_render_queued();  // would read the freed card if it stayed
  EXPECT_TRUE(kept->has_render_data());
}

TEST_F(CardQueue, SetUpAndStart) {
  card_interface c;
  // 0x71 is bit 0 plus the three texture bits; the fresh card below must not be touched by it.
  c.fields.flags = 0x71;
  EXPECT_EQ(c.fields.flags & 1, 1u);
  card_interface fresh;
  EXPECT_EQ(fresh.fields.flags, 0u);
  EXPECT_EQ(fresh.fields.size[1], 1.0f);
  EXPECT_EQ(fresh.fields.offset[2], 0.0f);
  ASSERT_NE(fresh.fields.image_names, nullptr);
  EXPECT_STREQ(fresh.fields.image_names[2].c_str(), "");
  EXPECT_EQ(fresh.get_type_id(), 15u);
  EXPECT_EQ(fresh.get_owner_level(), 2u);
  EXPECT_STREQ(fresh.get_name(), "card");
}

}  // namespace
