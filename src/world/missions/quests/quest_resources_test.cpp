/*
 * Builds quest lists and quest description groups as byte images, turns them into objects in place
 * and checks fields, addresses and refusals. The first tests hand a single image straight to
 * mash_fixup_resource; the fixture further down sends the kit's resources through a pack slot's
 * load and unload steps, so that handlers and lookups between resources take part too. Class
 * registration is shared by the process and has to come before an image with giver locations is
 * read. Tests that load and release take the count of live mString objects beforehand and expect
 * the same count afterwards.
 */
#include "world/missions/quests/quest_resources.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/strings/string_hash.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/missions/quests/quest_giver_location.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// Turns pointers of different types into plain numbers, so an object's place can be compared with
// an offset into the image's bytes.
uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The static's initializer runs at its first use only, so every test that needs the classes can
// call this, in whatever order or selection the tests run.
void quest_classes_ready() {
  static const bool ready = [] {
    bind_quest_mash_classes();
    register_mash_classes();
    return true;
  }();
  (void)ready;
}

// The images below are the ones the writer's tests pin against hand-laid
// bytes; here they are read at those offsets.
TEST(QuestResources, AQuestLiesAtItsOffsetsWithOnlyThePresentObjective) {
  quest_desc q;
  q.name = "q";
  q.kind = 1;
  q.act = 1;
  // Slot 1 is filled while slot 0 stays empty: the objective must come back in slot 1, not be
  // moved up to the first free one.
  q.objectives[1] = quest_objective_desc{5, "PUNCH", 2, ""};
  // The quest itself says act 1, so a group act of 2 must replace it with 2, and a group act of 0
  // must leave 1.
  struct act_case {
    int32_t group_act;
    int32_t expected;
  } cases[] = {{2, 2}, {0, 1}};
  for (const act_case& c : cases) {
    SCOPED_TRACE(c.group_act);
    fixture_buffer buf(quest_descriptions_image(c.group_act, {q}));
    // Counted once the image is built, so the difference seen later comes from the fix-up alone.
    const int live = mString::live_count();
    auto* group = mash_fixup_resource<quest_descriptions>(buf.data(), buf.size());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->quests.count, 1u);
    const quest_descriptor* quest = group->quests.data[0];
    EXPECT_EQ(addr(quest), addr(buf.data() + 48));
    EXPECT_STREQ(quest->name.c_str(), "q");
    // The text "q" and its terminator fill bytes 324 and 325; the objective then starts at 328,
    // the next multiple of four.
    EXPECT_EQ(addr(quest->name.c_str()), addr(buf.data() + 324));
    EXPECT_EQ(quest->kind, 1);
    EXPECT_EQ(quest->reminder_interval, -1.0f);
    EXPECT_EQ(quest->act, c.expected) << "a group act of 0 leaves the quest's own";
    EXPECT_EQ(quest->objectives[0], nullptr);
    ASSERT_EQ(addr(quest->objectives[1]), addr(buf.data() + 328));
    EXPECT_EQ(quest->objectives[1]->kind, 5);
    EXPECT_STREQ(quest->objectives[1]->name.c_str(), "PUNCH");
    EXPECT_EQ(quest->objectives[1]->target, 2);
    EXPECT_EQ(quest->objectives[2], nullptr);
    EXPECT_EQ(quest->objectives[3], nullptr);
    EXPECT_EQ(quest->condition, nullptr);
    // Ten texts of the quest and the objective's two.
    EXPECT_EQ(mString::live_count(), live + 12);
    // The release empties the objects but does not free their memory, which belongs to buf; that
    // is why the count can still be read below.
    group->release_members();
    EXPECT_EQ(mString::live_count(), live);
    EXPECT_EQ(group->quests.count, 0u);
  }
}

TEST(QuestResources, TheGiversFollowTheTwentyByteGroupSlot) {
  quest_classes_ready();
  quest_list_desc list;
  list.groups = {"g"};
  // A recognisable non-zero value: it must come back from groups_tail unchanged, which a group
  // slot read at the wrong size would upset.
  list.groups_tail = 0x77;
  quest_giver_desc g;
  g.name = "g1";
  g.special = 1;
  quest_location_desc away;
  away.kind = quest_location_kind::away;
  away.move_flag = 1;
  g.locations = {away};
  list.givers = {g};
  fixture_buffer buf(quest_list_image(list));
  const int live = mString::live_count();
  auto* l = mash_fixup_resource<quest_list>(buf.data(), buf.size());
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->groups.count, 1u);
  EXPECT_EQ(addr(l->groups.data), addr(buf.data() + 116));
  // The entry keeps the hash of the group's name even when no descriptions are found for it.
  // TheKitLoadsWhole covers an entry whose group is present.
  EXPECT_EQ(l->groups.data[0].name_hash, compute_string_hash("g"));
  EXPECT_EQ(l->groups.data[0].descriptions, nullptr) << "no pack holds the group";
  EXPECT_EQ(l->groups_tail, 0x77u);
  ASSERT_EQ(l->givers.count, 1u);
  quest_giver_descriptor* giver = l->givers.data[0];
  EXPECT_EQ(addr(giver), addr(buf.data() + 128));
  EXPECT_STREQ(giver->name.c_str(), "g1");
  EXPECT_EQ(giver->special, 1);
  ASSERT_EQ(giver->locations.count, 1u);
  EXPECT_EQ(addr(giver->locations.data[0]), addr(buf.data() + 288));
  EXPECT_EQ(giver->locations.data[0]->get_class_hash(), despawn_quest_giver_location::mash_class_hash);
  EXPECT_EQ(giver->locations.data[0]->move_flag, 1);
  EXPECT_EQ(giver->record, nullptr);
  EXPECT_EQ(l->collectibles.count, 0u);
  EXPECT_EQ(l->combat_rewards.count, 0u);
  l->release_members();
  EXPECT_EQ(mString::live_count(), live);
  EXPECT_EQ(l->givers.count, 0u);
  EXPECT_EQ(l->groups.data, nullptr);
}

// A location class the registry holds, but whose objects claim fewer bytes
// than the location base: its base fields would be fixed up over the next
// object.
class undersized_location : public quest_giver_location_item {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("quest_test_undersized_location");
  undersized_location() {}
  uint32_t get_class_hash() const override { return mash_class_hash; }
  // Claims the location base as an ancestor, so that what sets this class apart from a usable
  // location is its size.
  bool derives_from(uint32_t hash) const override { return mash_chain_has<quest_giver_location_item>(hash); }
  // Less than the 36 bytes that the refusal expected in the test below names for a location.
  uint32_t get_size() const override { return 8; }
};

void undersized_location_registered() {
  // The prototype and the hash are both static, so the addresses handed to the registry stay valid
  // for the rest of the process.
  static undersized_location prototype;
  static const bool ready = [] {
    static const uint32_t hash = undersized_location::mash_class_hash;
    return mash_class_registry::register_class(&hash, &prototype);
  }();
  // googletest's ASSERT macros need a function returning void, and a failure leaves this helper
  // only, not the test that called it.
  ASSERT_TRUE(ready);
}

TEST(QuestResources, EachLocationClassLoadsOrIsRefused) {
  quest_classes_ready();
  undersized_location_registered();
  quest_location_desc still;
  still.kind = quest_location_kind::still;
  still.position = {1, 2, 3};
  quest_location_desc patrol;
  patrol.kind = quest_location_kind::patrol;
  patrol.points = {{1, 0, 0}, {2, 0, 0}};
  // Differs from the good patrol in its points alone, so the refusal can only be due to the empty
  // route.
  quest_location_desc empty_patrol = patrol;
  empty_patrol.points.clear();
  quest_location_desc away;
  away.kind = quest_location_kind::away;
  away.condition = condition_node("act", "2", ">=");
  // This and the undersized case copy the away location and change just the class hash, so the
  // rest of the image is as loadable as the despawn case.
  quest_location_desc unknown = away;
  unknown.class_hash = 0x13572468u;
  quest_location_desc undersized = away;
  undersized.class_hash = undersized_location::mash_class_hash;
  struct location_case {
    const char* what;
    quest_location_desc location;
    uint32_t class_hash;  // 0: refused
    const char* report;
  } cases[] = {
      {"static", still, static_quest_giver_location::mash_class_hash, nullptr},
      {"patrol", patrol, patrol_quest_giver_location::mash_class_hash, nullptr},
      {"despawn", away, despawn_quest_giver_location::mash_class_hash, nullptr},
      {"patrol without points", empty_patrol, 0, "a route without points"},
      {"unknown class", unknown, 0, "0x13572468 is not a registered class"},
      {"undersized class", undersized, 0, "below the location's 36"},
  };
  for (const location_case& c : cases) {
    SCOPED_TRACE(c.what);
    quest_list_desc list;
    quest_giver_desc g;
    g.name = "g";
    g.locations = {c.location};
    list.givers = {g};
    list.collectibles = {{1, 2, 3}};
    // A new capture for each case, opened before the fix-up, keeps one case's report from
    // satisfying or spoiling the next.
    debug_capture capture;
    fixture_buffer buf(quest_list_image(list));
    const int live = mString::live_count();
    auto* l = mash_fixup_resource<quest_list>(buf.data(), buf.size());
    // A single bad location refuses the whole list: the result is null, not a list lacking that
    // location or its giver.
    if (c.class_hash == 0) {
      EXPECT_EQ(l, nullptr);
      EXPECT_TRUE(capture.contains(c.report)) << capture.text();
      continue;
    }
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(capture.count(), 0u) << capture.text();
    ASSERT_EQ(l->givers.count, 1u);
    quest_giver_location_item* loc = l->givers.data[0]->locations.data[0];
    EXPECT_EQ(loc->get_class_hash(), c.class_hash);
    EXPECT_EQ(loc->condition != nullptr, c.location.condition != nullptr);
    ASSERT_EQ(l->collectibles.count, 1u) << "the containers after the givers are read";
    EXPECT_EQ(l->collectibles.data[0].z, 3.0f);
    // Starts at -1, a value no case expects, so an untouched position would show. The static
    // location gives x = 1 from {1, 2, 3}, the patrol gives 1 from its first point and not 2 from
    // its second, and the despawn location gives 0.
    vector3d at(-1, -1, -1);
    loc->location_position(at);
    EXPECT_EQ(at.x, c.location.kind == quest_location_kind::away ? 0.0f : 1.0f);
    l->release_members();
    // loc was fetched before the release, which empties the containers leading to it; the object
    // itself still lies in buf.
    EXPECT_EQ(loc->condition, nullptr);
    EXPECT_EQ(mString::live_count(), live);
  }
}

// The kit's pack loaded through the pack loader with the quest handlers
// installed, and unloaded again.
class QuestKitPack : public ::testing::Test {
 protected:
  void SetUp() override {
    quest_classes_ready();
    install_quest_resource_handlers();
  }
  // The order matters: the scope refers to the pack's slot and goes first, the slot is unloaded
  // while the pack exists, and the handlers are reset last so that they are still installed during
  // the unload. The loaded flag skips the step when a test has already called unload.
  void TearDown() override {
    scope.reset();
    if (pack != nullptr && loaded) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
  }
  // Packs the resources in the order given and loads them with the pack's slot as the resource
  // context. A second scope is then kept open for the lookups a test makes through find.
  void load(const std::vector<quest_kit_resource>& resources) {
    pack_writer w;
    for (const quest_kit_resource& r : resources) w.add(r.name, r.type, r.bytes);
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope loading(&pack->slot);
      // A slot without a directory never reaches load_step; otherwise an answer of false counts as
      // loaded.
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
  }
  // Leaves the pack object alive, so a test can still look at the emptied resources. Clearing
  // loaded keeps TearDown from unloading a second time.
  void unload() {
    scope.reset();
    if (pack != nullptr && loaded) pack->slot.unload_step(nullptr);
    loaded = false;
  }
  // Names no pack, so it relies on the scope that load leaves open and must be called before
  // unload. The cast is unchecked: T has to be the class that belongs to the resource type.
  template <class T>
  T* find(const char* name, uint32_t type) const {
    return static_cast<T*>(resource_find(resource_key(compute_string_hash(name), type), nullptr, nullptr));
  }

  std::unique_ptr<pack_test::loaded_pack> pack;
  // Holds on to pack->slot, so it must go before pack; being declared after it, it is also
  // destroyed first.
  std::unique_ptr<resource_context_scope> scope;
  bool loaded = false;
};

TEST_F(QuestKitPack, TheKitLoadsWhole) {
  const int live = mString::live_count();
  load(quest_kit_resources());
  ASSERT_TRUE(loaded);
  auto* list = find<quest_list>(quest_kit::list, quest_list_resource_type);
  auto* group = find<quest_descriptions>(quest_kit::group, quest_descriptions_resource_type);
  auto* env = find<environment_progression>(quest_kit::environment, environment_progression_resource_type);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(list->name_word, compute_string_hash(quest_kit::list));
  ASSERT_EQ(list->groups.count, 1u);
  EXPECT_EQ(list->groups.data[0].descriptions, group) << "the group is found at load";
  ASSERT_EQ(group->quests.count, 4u);
  const quest_descriptor* punch = group->quests.data[0];
  EXPECT_STREQ(punch->name.c_str(), "q_punch");
  EXPECT_STREQ(punch->giver.c_str(), "g1");
  EXPECT_STREQ(punch->turn_in_giver.c_str(), "g1");
  ASSERT_EQ(punch->ask_lines.count, 1u);
  EXPECT_STREQ(punch->ask_lines.data[0]->c_str(), "Q_PUNCH_ASK");
  ASSERT_NE(punch->objectives[0], nullptr);
  EXPECT_STREQ(punch->objectives[0]->name.c_str(), "PUNCH");
  EXPECT_EQ(punch->objectives[0]->target, 2);
  EXPECT_STREQ(group->quests.data[1]->restart_quest.c_str(), "q_mission_restart");
  EXPECT_STREQ(group->quests.data[1]->objectives[0]->name.c_str(), "M_TEST");
  EXPECT_EQ(group->quests.data[3]->kind, 8);
  EXPECT_EQ(group->quests.data[3]->objectives[0]->target, 120);
  ASSERT_EQ(list->givers.count, 1u);
  const quest_giver_descriptor* g1 = list->givers.data[0];
  EXPECT_STREQ(g1->name.c_str(), "g1");
  EXPECT_STREQ(g1->conversation.c_str(), quest_kit::conversation);
  ASSERT_EQ(g1->locations.count, 2u);
  EXPECT_EQ(g1->locations.data[0]->get_class_hash(), static_quest_giver_location::mash_class_hash);
  EXPECT_EQ(g1->locations.data[1]->get_class_hash(), despawn_quest_giver_location::mash_class_hash);
  EXPECT_NE(g1->locations.data[1]->condition, nullptr);
  EXPECT_EQ(list->collectibles.count, 5u);
  ASSERT_EQ(list->combat_rewards.count, 2u);
  EXPECT_STREQ(list->combat_rewards.data[0]->name.c_str(), "combat_reward_a");
  EXPECT_EQ(list->combat_rewards.data[0]->words[5], 6u);
  ASSERT_EQ(env->records.count, 1u);
  EXPECT_NE(env->records.data[0]->condition, nullptr);
  EXPECT_STREQ(env->records.data[0]->first_name.c_str(), "harbour_lights");

  unload();
  // The pointers found earlier still lead into the pack's memory, so these checks have to come
  // before pack.reset().
  EXPECT_EQ(list->givers.count, 0u);
  EXPECT_EQ(list->collectibles.data, nullptr);
  EXPECT_EQ(group->quests.count, 0u);
  EXPECT_EQ(env->records.count, 0u);
  pack.reset();  // the pack keeps a string of its own until it goes
  EXPECT_EQ(mString::live_count(), live) << "every string is released with the pack";
}

TEST_F(QuestKitPack, AListWithAnUnknownLocationIsLeftOutAndReported) {
  quest_list_desc bad = quest_kit_list();
  // Only the second of the giver's two locations is spoiled; the first stays loadable, yet the
  // list as a whole must be missing.
  bad.givers[0].locations[1].class_hash = 0x2468ACE0u;
  std::vector<quest_kit_resource> resources = quest_kit_resources();
  // Relies on entry 1 of the kit being the quest list: the bytes are swapped while the name and
  // type stay.
  resources[1].bytes = quest_list_image(bad);
  debug_capture capture;
  load(resources);
  EXPECT_EQ(find<quest_list>(quest_kit::list, quest_list_resource_type), nullptr);
  EXPECT_NE(find<quest_descriptions>(quest_kit::group, quest_descriptions_resource_type), nullptr)
      << "the other resources load";
  // The report prints the hash in lower-case hex, so 0x2468ACE0 is looked for as 0x2468ace0.
  EXPECT_TRUE(capture.contains("0x2468ace0 is not a registered class")) << capture.text();
  EXPECT_TRUE(capture.contains("it is left out")) << capture.text();
}

}  // namespace
