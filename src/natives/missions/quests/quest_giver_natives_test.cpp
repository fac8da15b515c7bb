// The quest giver script functions: what they do to the quest manager's
// giver entities, and that nothing happens without one.

#include "natives/missions/quests/quest_giver_natives.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "world/missions/quests/quest_manager.h"

namespace {

constexpr const char* reg = "slf__register_quest_giver__entity__t";
constexpr const char* unreg = "slf__unregister_quest_giver__entity__t";
constexpr const char* attach = "slf__attach_quest_conversation__entity__str__t";

// Puts a manager of its own behind g_quest_manager for the length of a test, because the script
// functions reach the manager only through that global.
class QuestGiverNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    saved = g_quest_manager;
    g_quest_manager = &qm;
  }
  void TearDown() override {
    // The global is restored first, then the records are cleared while the world around the
    // entities still stands; world_fixture goes down last.
    g_quest_manager = saved;
    qm.talk.clear();
    world_fixture::TearDown();
  }
  // None of the three functions pushes an answer, so an empty result is expected of every call.
  void call(const char* name, std::initializer_list<uint32_t> args) {
    EXPECT_TRUE(call_listed_native(quest_giver_natives(), name, args).empty());
  }
  quest_manager qm;
  quest_manager* saved = nullptr;
};

TEST_F(QuestGiverNatives, ScriptsRegisterAttachAndUnregisterByHandle) {
  entity giver(string_hash("vendor"), 0);
  call(reg, {giver.handle});
  // The same record pointer is used again after the attach call, which fills in its conversation
  // field.
  quest_giver_entity_record* r = qm.talk.find_record(&giver);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->auto_accept, 0) << "a script's giver waits for the talk";
  EXPECT_NE(r->trigger, 0u);
  call(attach, {giver.handle, text_word("vendor_conversation")});
  ASSERT_NE(r->conversation, nullptr);
  EXPECT_EQ(r->conversation->caller_flag, 1);
  ASSERT_EQ(r->conversation->items.size(), 3u) << "no descriptor, no resource: greeting and goodbyes";
  EXPECT_EQ(r->conversation->items[0].line, "Default greeting; can't find questgiver info");
  call(unreg, {giver.handle});
  EXPECT_TRUE(qm.talk.giver_entities.empty());
}

TEST_F(QuestGiverNatives, AGoneEntityOrNoManagerDoesNothing) {
  auto gone = std::make_unique<entity>(string_hash("vendor"), 0);
  // The handle is copied out while the entity lives; after reset() it is a number that resolves to
  // nothing.
  const uint32_t handle = gone->handle;
  gone.reset();
  call(reg, {handle});
  call(attach, {handle, text_word("x")});
  EXPECT_TRUE(qm.talk.giver_entities.empty());
  // This entity is alive, so only the missing manager can be the reason that the next three calls
  // change nothing.
  entity giver(string_hash("vendor"), 0);
  g_quest_manager = nullptr;
  call(reg, {giver.handle});
  call(attach, {giver.handle, text_word("x")});
  call(unreg, {giver.handle});
  g_quest_manager = &qm;
  EXPECT_TRUE(qm.talk.giver_entities.empty());
}

}  // namespace
