/*
 * Exercises live spawn items in three settings, each with its own fixture. LiveItem builds items
 * by hand and checks the despawn decision, instance ownership, pack marking and release with no
 * script running. LiveItemScript runs a script machine beside a suspended pack manager, so that an
 * activation can be followed from its first poll to the last executable reference dropped.
 * LiveItemEntities installs a small entity world and watches spawn_entities through the created
 * events and the stored entity manager. The fixtures install their own objects behind program-wide
 * pointers, so each TearDown must undo that before the next test runs.
 */
#include "world/peds/spawn_tables/tables/active_spawn_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "script/events/script_event_raise.h"
#include "world/peds/stored_entities.h"
#include "world/peds/spawn_tables/regions/flag_collections.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"

namespace {

// The base form alone: distance and forced despawn.
struct plain_live_item : active_spawn_item {
  // These four are the pure virtuals of the base; should_despawn is inherited unchanged, so the
  // base rule is what gets tested.
  bool try_activate() override { return true; }
  bool release(bool) override { return true; }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>*) const override {}
};

// The view answers ignore both arguments, so a test picks the visibility outright and needs no
// camera.
bool always_in_view(const vector3d&, float) { return true; }
bool never_in_view(const vector3d&, float) { return false; }
bool never_culled(const vector3d&, float) { return false; }

class LiveItem : public ::testing::Test {
 protected:
  void SetUp() override { at.position = vector3d(100.0f, 50.0f, 0.0f); }
  // The installed view tests are locals of a test body and are gone by now; clearing the pointer
  // keeps the next test from calling through it.
  void TearDown() override { spawn_view_tests_set(nullptr); }
  reserved_spawn_position at{};
};

// Despawning needs a squared distance strictly greater than the limit. From the origin the item at
// x = 100 gives 100^2 = 10000, which is not above 10000 but is above 9999; a point with y = 1
// gives 10001, which is above 10000 again.
TEST_F(LiveItem, TheBaseFormGoesOnGroundDistanceAloneOrWhenForced) {
  plain_live_item item;
  item.position = &at;
  struct row {
    float px, py, pz, radius_sq;
    bool forced, despawns;
  };
  // The position's height (50) never counts; the point's own y does.
  const row rows[] = {
      {0.0f, 0.0f, 0.0f, 10000.0f, false, false},   // exactly on the radius: stays
      {0.0f, 0.0f, 0.0f, 9999.0f, false, true},     // just inside the distance: goes
      {0.0f, 1.0f, 0.0f, 10000.0f, false, true},    // the point's y adds its square
      {99.0f, 0.0f, 0.0f, 1.0f, false, false},      // beside it
      {100.0f, 0.0f, 0.0f, 1.0e9f, true, true},     // forced, however near
  };
  for (const row& r : rows) {
    item.forced_despawn = r.forced ? 1 : 0;
    EXPECT_EQ(item.should_despawn(r.px, r.py, r.pz, r.radius_sq, false), r.despawns)
        << r.px << " " << r.py << " " << r.radius_sq;
  }
}

// The scripted form stays while at least one named position is within range, or while the view
// test holds it; the forced flag overrides both. The reserved position is set here but takes no
// part in the answer.
TEST_F(LiveItem, TheScriptedFormTracksItsNamedPositionsAndTheViewNotItsReservedPosition) {
  active_scripted_spawn_item item;
  item.position = &at;
  const spawn_view_tests out_of_view{never_in_view, never_culled};
  const spawn_view_tests in_view{always_in_view, never_culled};
  spawn_view_tests_set(&out_of_view);
  // Without named positions or entities nothing holds it.
  EXPECT_TRUE(item.should_despawn(100.0f, 0.0f, 0.0f, 1.0e9f, false));
  // The "default" name is what the start of a scripted item registers. Its ground distance squared
  // is 10000, inside 150^2 = 22500 and outside 75^2 = 5625.
  item.set_named_position(mString("default"), at.position);
  EXPECT_FALSE(item.should_despawn(0.0f, 0.0f, 0.0f, 22500.0f, false));   // 150 radius
  EXPECT_TRUE(item.should_despawn(0.0f, 0.0f, 0.0f, 5625.0f, false));     // 75 radius
  // A later position near the point holds it even when "default" is far.
  item.set_named_position(mString("meet"), vector3d(10.0f, 0.0f, 0.0f));
  EXPECT_FALSE(item.should_despawn(0.0f, 0.0f, 0.0f, 5625.0f, false));
  // Setting a known name replaces its point. At x = 10 the squared distance was 100 and held the
  // item; at x = 500 it is 250000, so neither position is inside 5625 any more.
  item.set_named_position(mString("meet"), vector3d(500.0f, 0.0f, 0.0f));  // overwritten
  EXPECT_TRUE(item.should_despawn(0.0f, 0.0f, 0.0f, 5625.0f, false));
  // In view it stays however far, but only when the test is asked for.
  spawn_view_tests_set(&in_view);
  EXPECT_FALSE(item.should_despawn(0.0f, 0.0f, 0.0f, 5625.0f, true));
  EXPECT_TRUE(item.should_despawn(0.0f, 0.0f, 0.0f, 5625.0f, false));
  // Forcing is checked with the view test still answering yes, which proves that it wins over
  // visibility.
  item.forced_despawn = 1;
  EXPECT_TRUE(item.should_despawn(0.0f, 0.0f, 0.0f, 5625.0f, true));
}

// The serial counter is shared by the whole program, so only the difference between two items
// built one after the other can be checked, not the values themselves.
TEST_F(LiveItem, OnlyItsOwnInstanceIsItsAndSerialsCountUp) {
  active_scripted_spawn_item a, b;
  EXPECT_EQ(b.serial, a.serial + 1);
  EXPECT_FALSE(a.owns_script_instance(nullptr));  // no instance: null is not it
  // Ownership is a comparison of addresses, so any distinct non-null address will do; the instance
  // is not read through this pointer here.
  auto* instance = reinterpret_cast<script_instance*>(&b);
  a.set_script_instance(instance);
  EXPECT_TRUE(a.owns_script_instance(instance));
  EXPECT_FALSE(b.owns_script_instance(instance));
}

// The script pack has a name, and no pack with that name has been loaded. Each poll must stop at
// that point: asking for the executable early would take a reference before the pack that holds it
// is there.
TEST_F(LiveItem, WithoutItsScriptPackResidentItNeverAsksForTheExecutable) {
  scripted_spawn_item owner;
  owner.script_name = mString("cl_waits");
  extra_pack_record script_pack;
  script_pack.pack_name = mString("cl_waits");
  active_scripted_spawn_item item;
  item.owner = &owner;
  item.script_pack = &script_pack;
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(item.try_activate());
  EXPECT_EQ(item.executable_requested, 0);
  EXPECT_EQ(item.script, nullptr);
  EXPECT_EQ(owner.script_executable, nullptr);
  // No script pack at all is not ready either.
  item.script_pack = nullptr;
  EXPECT_FALSE(item.try_activate());
}

// The return value tells whether the item was marked. An item whose owner is always-on is left
// alone, so its pack_leaving stays 0 and it is not sent away at the short distance.
TEST_F(LiveItem, ARetiredPackMarksEveryItemButTheAlwaysOnOnes) {
  scripted_spawn_item plain;
  always_on_scripted_spawn_item standing;
  active_scripted_spawn_item a, b;
  a.owner = &plain;
  b.owner = &standing;
  EXPECT_TRUE(region_pack_mark_pack_leaving(&a));
  EXPECT_FALSE(region_pack_mark_pack_leaving(&b));
  EXPECT_EQ(a.pack_leaving, 1);
  EXPECT_EQ(b.pack_leaving, 0);
}

// Covers both forms of release on one item: the first gives back the count and the position but
// stays in the records, the second also leaves the records. Calling it again is allowed, with the
// position already null.
TEST_F(LiveItem, ReleaseGivesTheOwnerItsCountBackAndLeavesTheRecordsItStandsIn) {
  scripted_spawn_item owner;
  owner.live_count = 2;
  at.in_use = 1;
  extra_pack_record flags, script_pack;
  active_scripted_spawn_item item;
  item.owner = &owner;
  item.position = &at;
  item.flag_pack_groups.push_back({mString("need"), {&flags}});
  item.script_pack = &script_pack;
  flags.live_items = {&item};
  // The item is listed twice on purpose: leaving a record must take out every entry, or the record
  // would keep a pointer to an item that is about to be destroyed.
  script_pack.live_items = {&item, &item};
  std::vector<mString> sets;
  flags.second_name = mString("fc_thugs");
  // The flag pack's record yields its second_name; the script pack's record adds nothing to the
  // list.
  item.collect_flag_sets(&sets);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_STREQ(sets[0].c_str(), "fc_thugs");

  EXPECT_TRUE(item.release(false));  // the packs' own unload: the records stay
  EXPECT_EQ(owner.live_count, 1u);
  EXPECT_EQ(at.in_use, 0);
  EXPECT_EQ(item.position, nullptr);
  EXPECT_EQ(flags.live_items.size(), 1u);
  EXPECT_TRUE(item.release(true));
  EXPECT_TRUE(flags.live_items.empty());
  EXPECT_TRUE(script_pack.live_items.empty());
}

// A script machine with one executable in the current resource context, and
// a suspended pack manager so that a record without a pack name counts as
// resident: the activation's script steps without a pack system.
class LiveItemScript : public ::testing::Test {
 protected:
  reserved_spawn_position at{};
  // The scene is stopped while the local pack manager is still installed; the saved pointer goes
  // back only afterwards.
  void TearDown() override {
    scene.stop();
    g_region_pack_manager = saved;
  }
  // Must run before bind, which needs the script pack record made here. The executable's name and
  // the owner's script_name have to agree, since the activation finds the executable by that name.
  void start(const std::string& source) {
    ASSERT_EQ(scene.start(source, "cl_street"), "");
    saved = g_region_pack_manager;
    packs.suspended = 1;
    g_region_pack_manager = &packs;
    owner.script_name = mString("cl_street");
    script_pack = new extra_pack_record();  // the pack manager's, as its records are
    packs.optional_loaded.push_back(script_pack);
  }
  // Does by hand what the start of a scripted item does before the first poll: owner, script pack,
  // membership in the record, name. The membership matters at the end, because the pack goes back
  // for unloading only when its last user leaves. No position is reserved.
  void bind(active_scripted_spawn_item& item, const char* name) {
    item.owner = &owner;
    item.script_pack = script_pack;
    packs.add_user(script_pack, &item);
    item.name = mString(name);
  }
  // Gives 0 both when the entry is gone and when it is present without references, so a test for 0
  // accepts either outcome.
  int32_t references() {
    script_executable_entry* e =
        g_script_manager->find_entry(resource_key(compute_string_hash("cl_street"), script_executable_type));
    return e != nullptr ? e->references : 0;
  }

  script_test_scene scene;
  region_pack_manager packs;
  region_pack_manager* saved = nullptr;
  scripted_spawn_item owner;
  extra_pack_record* script_pack = nullptr;  // no pack name: resident while suspended
};

constexpr const char* city_life_source =
    "executable cl_street\n"
    "object CITY_LIFE_OBJECT size=4\n"
    "function CITY_LIFE_OBJECT() args=4 ctor\n"
    "  return\n";

// Follows two items that share one owner and one executable. The first poll of each takes a
// reference and reports not ready; after one frame of the script machine the executable has
// started, and the next poll creates the item's own instance. The references go 1, 2, then 1 and 0
// as the items are released.
TEST_F(LiveItemScript, ItLoadsTheExecutableOnceThenWaitsForItToStartThenStartsItsNamedInstance) {
  start(city_life_source);
  active_scripted_spawn_item a, b;
  bind(a, "cl_street7");
  bind(b, "cl_street8");
  EXPECT_FALSE(a.try_activate());  // loaded now, not started yet
  EXPECT_EQ(a.executable_requested, 1);
  ASSERT_NE(owner.script_executable, nullptr);
  EXPECT_EQ(a.script, nullptr);
  EXPECT_FALSE(b.try_activate());
  EXPECT_EQ(references(), 2);  // the second only adds a reference
  // executable_requested is already set, so this repeated poll must not take a third reference; an
  // item gives back only one when it is released.
  EXPECT_FALSE(a.try_activate());
  EXPECT_EQ(references(), 2);  // asked for once per item
  // A loaded executable gets its started flag from a frame of the script machine, not from the
  // load, so polling alone would not get the items any further.
  script_machine::frames(1);
  ASSERT_NE(static_cast<script_executable*>(owner.script_executable)->flags & script_executable_started, 0u);
  ASSERT_TRUE(a.try_activate());
  ASSERT_NE(a.script, nullptr);
  // The instance is named after the item and not after the script, which is how two items of the
  // same script are told apart.
  EXPECT_EQ(a.script->name_hash, compute_string_hash("cl_street7"));
  EXPECT_TRUE(a.owns_script_instance(a.script));
  EXPECT_NE(owner.script_class, nullptr);
  ASSERT_TRUE(b.try_activate());
  EXPECT_NE(b.script, a.script);
  // Each release drops one reference; the instance goes with it.
  a.release(true);
  EXPECT_EQ(a.script, nullptr);
  EXPECT_EQ(a.executable_requested, 0);
  EXPECT_EQ(references(), 1);
  b.release(true);
  EXPECT_EQ(references(), 0);
  // Nothing uses the script pack any more: it goes back for unloading.
  EXPECT_EQ(packs.to_unload, (std::vector<extra_pack_record*>{script_pack}));
}

// A missing class is not a failure to activate: the item becomes ready with a null script, so the
// polling ends and the item can be despawned in the normal way.
TEST_F(LiveItemScript, AnExecutableWithoutTheCityLifeClassStillActivatesTheItemWithoutAScript) {
  start("executable cl_street\nobject SOMETHING_ELSE size=4\nfunction SOMETHING_ELSE() args=4 ctor\n  return\n");
  active_scripted_spawn_item a;
  bind(a, "cl_street1");
  at.position = vector3d(0.0f, 0.0f, 0.0f);
  a.position = &at;
  EXPECT_FALSE(a.try_activate());
  script_machine::frames(1);
  EXPECT_TRUE(a.try_activate());
  EXPECT_EQ(a.script, nullptr);
  EXPECT_EQ(owner.script_class, nullptr);
  // With nothing to track it goes by distance: at once.
  EXPECT_TRUE(a.should_despawn(0.0f, 0.0f, 0.0f, 1.0e9f, false));
  a.release(true);
}

// Entities of two templates ("thug_a", "thug_b") made into a world list of
// the test's, the MISSION_SPAWN_CREATED events counted, and a spawn table
// manager whose flag collections say which entities are stored.
struct spawn_world {
  // The template lookup hands out a pointer into this image, so it has to outlive the creations
  // that read it.
  std::unique_ptr<fixture_buffer> image;
  world_entity_list list;
  std::vector<uint32_t> created;
} *g_spawn_world = nullptr;

// The first four bytes of the event's parameters are the new entity's handle. An event with fewer
// bytes is still counted, with handle 0, so a malformed one shows up in the comparisons instead of
// vanishing.
void note_created(event* e, uint32_t, uint32_t) {
  script_event_parameter_bytes p = script_event_parameters(e);
  uint32_t h = 0;
  if (p.bytes != nullptr && p.size >= 4) std::memcpy(&h, p.bytes, 4);
  g_spawn_world->created.push_back(h);
}

class LiveItemEntities : public entity_test::world_fixture {
 protected:
  // The order matters: the base fixture comes first, then g_spawn_world, because the template
  // lookup and the event callback installed below both reach the test's data through that pointer.
  void SetUp() override {
    world_fixture::SetUp();
    g_spawn_world = &store;
    entity_image_contents c;
    c.id = compute_string_hash("thug_template");
    store.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_world_services s = entity_world();
    // Both thug names resolve to the same image, so entities of the two records differ only by the
    // record they came from. Any other name is refused, which is how a failed creation is
    // produced.
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("thug_a") && name != compute_string_hash("thug_b")) return false;
      *image = g_spawn_world->image->data();
      *size = static_cast<uint32_t>(g_spawn_world->image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = &g_spawn_world->list});
    add_global_event_callback(compute_string_hash("MISSION_SPAWN_CREATED"), note_created, 0, false);
    saved_manager = g_spawn_table_manager;
    g_spawn_table_manager = &manager;
    saved_stored = g_stored_entity_manager;
    g_stored_entity_manager = &stored;
    // The two collections differ in the store flag. A record points to its collection by
    // second_name, so entities made from record a are stored and those from record b are not; this
    // is how the tests see which record was drawn.
    stored_collection.name = mString("fc_stored");
    stored_collection.store = 1;
    plain_collection.name = mString("fc_plain");
    manager.selection.flag_collections.add(&stored_collection);
    manager.selection.flag_collections.add(&plain_collection);
    a.item_name_hash = compute_string_hash("thug_a");
    a.second_name = mString("fc_stored");
    b.item_name_hash = compute_string_hash("thug_b");
    b.second_name = mString("fc_plain");
    missing.item_name_hash = compute_string_hash("no_template");
    missing.second_name = mString("fc_missing");
    // Record b stands in two groups, so a requirement name has to select its own group and not
    // simply a record's first group.
    item.flag_pack_groups.push_back({mString("need_two"), {&a, &b}});
    item.flag_pack_groups.push_back({mString("need_one"), {&b}});
    item.flag_pack_groups.push_back({mString("need_missing"), {&missing}});
    item.owner = &owner;
    owner.script_executable = &executable_word;
    item.set_script_instance(reinterpret_cast<script_instance*>(&instance_word));
  }
  void TearDown() override {
    // The registered collections are members of this fixture, declared after the manager and
    // therefore destroyed before it, so its map is emptied first.
    manager.selection.flag_collections.by_name.clear();
    g_spawn_table_manager = saved_manager;
    g_stored_entity_manager = saved_stored;
    while (!store.list.entities.empty()) world_destroy_entity(&store.list, store.list.entities.back());
    // These go in the reverse order of their installation, and only after the entities are
    // destroyed, since destroying them still works on the world list.
    world_record_.reset();
    world.reset();
    g_spawn_world = nullptr;
    world_fixture::TearDown();
  }
  // The name may be a group's requirement or a record's second_name; spawn_entities tries both
  // meanings.
  std::vector<entity_base*> spawn(uint32_t count, const char* name) {
    std::vector<entity_base*> out;
    const mString n(name);
    item.spawn_entities(count, &out, &n);
    return out;
  }

  spawn_world store;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  spawn_table_manager manager;
  stored_entity_manager stored;
  spawn_table_manager* saved_manager = nullptr;
  stored_entity_manager* saved_stored = nullptr;
  entity_flag_collection stored_collection, plain_collection;
  extra_pack_record a, b, missing;
  scripted_spawn_item owner;
  active_scripted_spawn_item item;
  uint32_t executable_word = 0, instance_word = 0;
};

// A requirement with a single record leaves nothing to draw, so all three entities come from b and
// none is stored. "fc_stored" is no requirement and selects record a directly.
TEST_F(LiveItemEntities, AGroupOfOneAlwaysUsesItsRecordAndARecordNameUsesThatRecord) {
  std::srand(7);
  const std::vector<entity_base*> one = spawn(3, "need_one");
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(store.created.size(), 3u);
  // By a record's collection name: that record, here thug_a, the stored one.
  const std::vector<entity_base*> named = spawn(2, "fc_stored");
  ASSERT_EQ(named.size(), 2u);
  for (entity_base* e : named) EXPECT_NE(stored.find_owner_record(e->handle), nullptr);
  for (entity_base* e : one) EXPECT_EQ(stored.find_owner_record(e->handle), nullptr);
  EXPECT_EQ(store.created.size(), 5u);
  // Events arrive in creation order: three from the first call take indexes 0 to 2, so index 3 is
  // the first entity of the second call.
  EXPECT_EQ(store.created[3], named[0]->handle);
}

TEST_F(LiveItemEntities, AGroupOfTwoDrawsARecordPerEntityAndAFailedCreationIsSkipped) {
  // The seed makes the draws repeatable. With fair draws, eight in a row from the same record
  // would come up about 2 times in 256.
  std::srand(11);
  const std::vector<entity_base*> two = spawn(8, "need_two");
  ASSERT_EQ(two.size(), 8u);
  size_t stored_count = 0;
  for (entity_base* e : two) stored_count += stored.find_owner_record(e->handle) != nullptr ? 1 : 0;
  // One draw each: both records turn up over eight.
  EXPECT_GT(stored_count, 0u);
  EXPECT_LT(stored_count, 8u);
  // A record whose type makes nothing, and a name that selects nothing.
  EXPECT_TRUE(spawn(2, "need_missing").empty());
  EXPECT_TRUE(spawn(2, "nobody").empty());
  // Neither of the two empty calls raised an event, so the count is still the eight from the first
  // call.
  EXPECT_EQ(store.created.size(), 8u);
}

}  // namespace
