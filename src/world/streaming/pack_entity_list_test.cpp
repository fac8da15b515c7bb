/*
 * Drives the entity lists through whole and partial unloads and checks what happened to each
 * entity by reading a log of strings. The fixture takes a fresh list from the pool before each
 * test and, if the test has not used it up, runs it to its end afterwards. Stack entities stand
 * for those in a pack's memory, heap ones for those the program made itself. The pool is shared by
 * all the tests, so each one has to leave the world's own list as it found it.
 */
#include "world/streaming/pack_entity_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/streaming/time_budget.h"
#include "resources/packs/streaming/pack_streaming.h"

namespace {

// Events in the order they happen. Stack entities add their "deleted" lines when the test body
// ends, after its checks, and SetUp clears them before the next test.
std::vector<std::string> g_log;
worldly_pack_slot* g_actor_slot = nullptr;

// An entity as a pack holds it: its memory is the pack's, so unloading only
// releases its members (it records the context it was released in).
class packed_entity : public entity {
 public:
  explicit packed_entity(const char* name, bool actor = false) : entity(string_hash(name), 0), tag(name), actor_(actor) {
    // With the flag cleared the step calls release_members and not delete, which would be wrong
    // for an object on the stack.
    flags2 &= ~flags2_constructed;
  }
  ~packed_entity() override { g_log.push_back("deleted " + tag); }
  void release_members() override {
    // The second condition keeps the suffix off when no actor slot is set and the current context
    // is null too, since the two would then compare equal.
    g_log.push_back("released " + tag + (resource_context_current() == g_actor_slot && g_actor_slot ? " in context" : ""));
  }
  bool is_actor() const override { return actor_; }
  std::string tag;
  bool actor_;
};

// Sets the constructed flag again after the base constructor cleared it, so the step deletes the
// object. It must therefore come from new.
class made_entity : public packed_entity {
 public:
  explicit made_entity(const char* name) : packed_entity(name) { flags2 |= flags2_constructed; }
};

class PackEntityList : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    g_log.clear();
    g_actor_slot = nullptr;
    {
      // Starts from a copy of the services in force, so only actor_context changes. The lambda
      // reads g_actor_slot when it is called, which lets a test set the slot after SetUp.
      world_game_services in_force = world_game();
      in_force.actor_context = [](entity_base*) -> resource_pack_slot* { return g_actor_slot; };
      world_game.install(in_force);
    }
    list = {progress_not_started, 0, pack_entity_list_take(nullptr)};
  }
  void TearDown() override {
    // Without a timer one call finishes the walk and gives the list back to the pool, which
    // outlives the fixture.
    if (list.list != nullptr) pack_entity_list_step(&list, nullptr, nullptr);
    world_game.reset(&world_game_services::actor_context);
    entity_handle_table_free();
  }
  pack_entity_vector& entities() { return *static_cast<pack_entity_vector*>(list.list); }
  pack_entity_list list;
};

TEST_F(PackEntityList, ListsComeFromTheWorldsPoolAfterItsOwnList) {
  EXPECT_GT(world_pack_entity_lists().find(&entities()), 0);
  void* second = pack_entity_list_take(nullptr);
  EXPECT_GT(world_pack_entity_lists().find(static_cast<pack_entity_vector*>(second)),
            world_pack_entity_lists().find(&entities()));
  pack_entity_list other = {progress_not_started, 0, second};
  // An empty list finishes on its first call and still leaves the pool.
  EXPECT_FALSE(pack_entity_list_step(&other, nullptr, nullptr));
  EXPECT_EQ(world_pack_entity_lists().find(static_cast<pack_entity_vector*>(second)), -1);
}

TEST_F(PackEntityList, DestroysOneEntryPerStepWhenTheBudgetIsSpent) {
  packed_entity a("a"), b("b");
  made_entity* c = new made_entity("c");
  pack_entity_list_add(list.list, &a);
  entities().push_back(nullptr);  // an entry already destroyed
  pack_entity_list_add(list.list, c);
  pack_entity_list_add(list.list, &b);
  // Kept because the last step clears list.list. After that step the vector is gone, and only its
  // address is compared.
  pack_entity_vector* held = &entities();
  time_budget spent(0.0f);  // every check finds the budget used up

  EXPECT_TRUE(pack_entity_list_step(&list, nullptr, &spent));
  EXPECT_EQ(list.state, progress_running);
  EXPECT_EQ(list.cursor, 1u);
  EXPECT_EQ((*held)[0], nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"released a"}));
  // An empty entry costs a whole call under a spent budget, because the budget is checked after
  // every entry, destroyed or not.
  EXPECT_TRUE(pack_entity_list_step(&list, nullptr, &spent));  // the empty entry
  EXPECT_TRUE(pack_entity_list_step(&list, nullptr, &spent));  // made by the program: deleted
  EXPECT_EQ(g_log.back(), "deleted c");
  EXPECT_TRUE(pack_entity_list_step(&list, nullptr, &spent));
  EXPECT_EQ(g_log.back(), "released b");
  // The call before destroyed the last entry but still answered true; this one finds the cursor at
  // the end and drops the list.
  EXPECT_FALSE(pack_entity_list_step(&list, nullptr, &spent));  // every entry done
  EXPECT_EQ(list.state, progress_finished);
  EXPECT_EQ(list.list, nullptr);
  EXPECT_EQ(world_pack_entity_lists().find(held), -1);
  EXPECT_FALSE(pack_entity_list_step(&list, nullptr, &spent));  // finished: at once
}

// The world's list and its delayed destroys must not keep an entity that
// its pack's unload has destroyed.
TEST_F(PackEntityList, AnEntityLeavesTheWorldsListAndDelayedDestroysAsItIsDestroyed) {
  world_entity_list world_list;
  scoped_game_state game({.world_entities = &world_list});
  packed_entity a("a"), kept("kept");
  made_entity* c = new made_entity("c");
  for (entity_base* e : {static_cast<entity_base*>(&a), static_cast<entity_base*>(c), static_cast<entity_base*>(&kept)})
    world_list.add(e);
  world_list.destroy_later(&a, 2.0f);
  world_list.destroy_later(c, 2.0f);
  pack_entity_list_add(list.list, &a);
  pack_entity_list_add(list.list, c);
  // One call covers both ways of destruction: a only releases its members and c is deleted, yet
  // both must leave the world's list and its delayed destroys.
  EXPECT_FALSE(pack_entity_list_step(&list, nullptr, nullptr));
  EXPECT_EQ(world_list.entities, (std::vector<entity_base*>{&kept}));
  EXPECT_TRUE(world_list.delayed.empty());
  // Taken out by hand, since no pack list holds it and it goes out of scope before the world's
  // list does.
  world_list.remove(&kept);
}

TEST_F(PackEntityList, WithoutBudgetOneCallDoesAll) {
  packed_entity a("a"), b("b");
  pack_entity_list_add(list.list, &a);
  pack_entity_list_add(list.list, &b);
  // Two entries do not use this budget up, so the same call that destroys them also finishes the
  // list.
  time_budget generous(100.0f);
  EXPECT_FALSE(pack_entity_list_step(&list, nullptr, &generous));
  EXPECT_EQ(g_log, (std::vector<std::string>{"released a", "released b"}));
}

TEST_F(PackEntityList, MembersAreLeftToTheirConglomerate) {
  packed_entity member("member");
  // The flag makes the step pass over the entry before it touches the entity, hence the empty log.
  member.flags |= entity_base::flag_member;
  pack_entity_list_add(list.list, &member);
  EXPECT_FALSE(pack_entity_list_step(&list, nullptr, nullptr));
  EXPECT_TRUE(g_log.empty());
  // Made as a plain entity with its own po before it was marked a member:
  // unmarked, its destruction frees that po.
  member.flags &= ~entity_base::flag_member;
}

TEST_F(PackEntityList, ActorsAreDestroyedInTheContextTheyKeep) {
  worldly_pack_slot actor_pack;
  g_actor_slot = &actor_pack;
  packed_entity actor("actor", true), plain("plain");
  pack_entity_list_add(list.list, &actor);
  pack_entity_list_add(list.list, &plain);
  EXPECT_FALSE(pack_entity_list_step(&list, nullptr, nullptr));
  EXPECT_EQ(g_log, (std::vector<std::string>{"released actor in context", "released plain"}));
  // The context and its lock are given back once the walk is over, not left held for the next
  // caller.
  EXPECT_EQ(resource_context_depth(), 0u);
  EXPECT_EQ(resource_system_lock.owner, 0u);
}

TEST_F(PackEntityList, TheWorldsOwnListIsNeverDestroyed) {
  packed_entity keep("keep");
  pack_entity_vector* own = world_pack_entity_lists().lists[0];
  own->push_back(&keep);
  // Hands the step the list at position 0: its entry is skipped, and the list is neither erased
  // nor deleted, though world_list's own pointer to it is cleared.
  pack_entity_list world_list = {progress_not_started, 0, own};
  EXPECT_FALSE(pack_entity_list_step(&world_list, nullptr, nullptr));
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(world_pack_entity_lists().lists[0], own);  // stays in the pool
  // The entity is on the stack, so its pointer must not stay in a list that later tests share.
  own->clear();
}

TEST_F(PackEntityList, PackSlotUnloadRunsTheStepFirst) {
  {
    pack_streaming_services lists = pack_streaming();
    lists.entity_list_step = pack_entity_list_step;
    lists.take_entity_list = pack_entity_list_take;
    // Installed before the slot is made and undone after the slot is destroyed, so the slot has
    // these services for its whole life.
    scoped_install world(pack_streaming, lists);
    worldly_pack_slot slot;
    void* slot_list = slot.get_entity_list();
    ASSERT_NE(slot_list, nullptr);
    packed_entity a("a"), b("b");
    pack_entity_list_add(slot_list, &a);
    pack_entity_list_add(slot_list, &b);
    time_budget spent(0.0f);
    // The spent budget reaches the entity step through the slot: one entity is released and the
    // unload reports more to do.
    EXPECT_TRUE(slot.unload_step(&spent));
    EXPECT_EQ(g_log, (std::vector<std::string>{"released a"}));
    while (slot.unload_step(nullptr)) {
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"released a", "released b"}));
    EXPECT_EQ(slot.entity_list->list, nullptr);
  }
}

}  // namespace
