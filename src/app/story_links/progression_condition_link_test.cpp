// The progression messages' condition trees as the game reads and tests
// them: the tree comes in with the list, holds or fails on the world's
// state, and its strings go with the list.

#include "app/story_links/progression_condition_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/game/game_test_support.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/spawn/condition_writer.h"
#include "fixtures/entities/meters_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "hero/progression/progression_messages.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "world/missions/mission_manager.h"

namespace {

struct loaded_messages {
  fixture_buffer buffer;
  resource_entry entry{};
  progression_messages* object = nullptr;

  explicit loaded_messages(const std::vector<uint8_t>& bytes) : buffer(bytes) {
    entry.name = compute_string_hash("global");
    entry.type = progression_messages_type;
    entry.size = static_cast<uint32_t>(buffer.size());
    entry.data = buffer.data();
    entry.object = buffer.data() + 16;
    object = unmash_resource<progression_messages>(&entry);
  }
  ~loaded_messages() {
    if (object != nullptr) release_resource<progression_messages>(&entry);
  }
};

class ProgressionConditions : public game_test::app_fixture {};

TEST_F(ProgressionConditions, AMessagesTreeLoadsWithTheListAndHoldsOnTheWorldsState) {
  ASSERT_NE(g_mission_manager, nullptr);
  // "From the third act on", or else a named flag (which reads 0 here).
  condition_desc third_act = condition_of("act", "3", ">=");
  third_act.or_next = condition_node("gv_flag_never_set", "1", "=");
  const uint32_t live = mString::live_count();
  {
    loaded_messages list(progression_messages_image({"welcome", "third act"}, {nullptr, &third_act}));
    ASSERT_NE(list.object, nullptr);
    ASSERT_EQ(list.object->count, 2u);
    EXPECT_EQ(list.object->data[0]->condition, nullptr);
    const void* tree = list.object->data[1]->condition;
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(list.object->data[1]->name.c_str(), "third act") << "the record behind the tree reads right";
    const hero_world_services& hooks = hero_world();
    g_mission_manager->current_act = 0;
    EXPECT_FALSE(hooks.condition_holds(tree));
    g_mission_manager->current_act = 2;
    EXPECT_TRUE(hooks.condition_holds(tree));
    EXPECT_TRUE(hooks.condition_holds(nullptr)) << "no condition always holds";
    EXPECT_GT(mString::live_count(), live);
  }
  EXPECT_EQ(mString::live_count(), live) << "the names and the trees' strings go with the list";
}

// A tree cut short is reported and the list refused, not read on past it.
TEST_F(ProgressionConditions, ATreeCutShortRefusesTheList) {
  const condition_desc third_act = condition_of("act", "3", ">=");
  std::vector<uint8_t> bytes = progression_messages_image({"only"}, {&third_act});
  bytes.resize(bytes.size() - 8);
  debug_capture capture;
  loaded_messages list(bytes);
  EXPECT_EQ(list.object, nullptr);
  EXPECT_FALSE(capture.text().empty());
}

}  // namespace
