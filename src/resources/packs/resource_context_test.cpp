/*
 * Checks that lookups by key, type code and type number answer from the pack on top of the context
 * stack and from its fall-backs, and that pushes, scopes and both locks stay balanced. The plain
 * tests build small packs in memory and push their slots directly; the Lookups tests put packs
 * under a root, queue them on partition streamers and pump until these settle. The stack, the
 * locks, the renderer services and the platform hooks belong to the whole process, so a test has
 * to leave the stack empty and put back what it replaced. A scope is declared after the pack it
 * pushes, so that it pops the slot before the pack is destroyed.
 */
#include "resources/packs/resource_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>

#include "core/debug/platform_hooks.h"
#include "common/game_clock.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/small_resources.h"
#include "resources/packs/pack_test_support.h"

namespace {

using pack_test::part_buffer;
using pack_test::system_test;

// Case does not matter to the lookups here: packs are built with "x" or "brick" and found through
// h("X") or h("BRICK").
uint32_t h(const char* name) { return compute_string_hash(name); }

// A pack of text resources fixed up into a free-standing slot.
struct standalone_pack {
  explicit standalone_pack(const std::vector<std::string>& names, uint32_t state = pack_slot_loaded)
      : build(make(names)), part(build.part0) {
    slot.part_buffer[0] = part.data;
    // The slot's own address goes into the fix-up and comes back from lookups as the place of a
    // find, so a standalone_pack must stay where it was constructed.
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "standalone");
    // A state other than pack_slot_loaded gives a slot that has a directory and yet is refused by
    // the lookups, which the tests of unsearchable slots rely on.
    slot.state = state;
  }
  // Static, so that the Lookups tests can take the same image for their root without making a
  // slot. Each name becomes one type 3 resource, "x" being added as "x.TXT".
  static pack_build make(const std::vector<std::string>& names) {
    pack_writer w;
    for (const std::string& n : names) w.add(n + ".TXT", 3, text_resource_image(n));
    return w.build();
  }
  // The order of these members matters: part is initialised from build.part0, so build has to be
  // declared first.
  pack_build build;
  part_buffer part;
  worldly_pack_slot slot;
};

TEST(ResourceContext, PushPopAndTheCurrentDirectory) {
  standalone_pack a({"x"}), b({"y"});
  EXPECT_EQ(resource_context_pop(), nullptr);  // empty: nothing changes
  EXPECT_EQ(resource_context_push(&a.slot), nullptr);
  EXPECT_EQ(current_pack_directory, a.slot.directory);
  // A pushed null is an entry like any other. The stack is now a, null, and the current directory
  // is null although a is still below.
  EXPECT_EQ(resource_context_push(nullptr), &a.slot);
  EXPECT_EQ(current_pack_directory, nullptr);
  EXPECT_EQ(resource_context_current(), nullptr);
  // Null here is the pushed null entry, not an empty stack; the return value of a push cannot tell
  // the two apart, only resource_context_depth can.
  EXPECT_EQ(resource_context_push(&b.slot), nullptr);
  EXPECT_EQ(resource_context_pop(), &b.slot);
  EXPECT_EQ(resource_context_pop(), nullptr);  // the pushed null
  EXPECT_EQ(current_pack_directory, a.slot.directory);
  EXPECT_EQ(resource_context_pop(), &a.slot);
  EXPECT_EQ(current_pack_directory, nullptr);
  EXPECT_EQ(resource_context_depth(), 0u);
}

TEST(ResourceContext, ScopesNestAndANullScopePushesNothingButHoldsTheLocks) {
  standalone_pack a({"x"}), b({"y"});
  {
    resource_context_scope outer(&a.slot);
    EXPECT_EQ(outer.pushed, 1);
    EXPECT_EQ(outer.previous, 0u);
    {
      resource_context_scope inner(&b.slot);
      EXPECT_EQ(inner.previous, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a.slot)));
      EXPECT_NE(resource_find(resource_key(h("Y"), 3), nullptr, nullptr), nullptr);
      EXPECT_EQ(resource_find(resource_key(h("X"), 3), nullptr, nullptr), nullptr);
    }
    resource_context_scope none(nullptr);
    EXPECT_EQ(none.pushed, 0);
    EXPECT_EQ(none.previous, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a.slot)));
    // One hold from outer and one from none: inner has already released its own, and the push
    // inside a scope gives back the holds it takes itself.
    EXPECT_EQ(resource_system_lock.count, 2u);
    EXPECT_EQ(resource_context_depth(), 1u);
    EXPECT_NE(resource_find(resource_key(h("X"), 3), nullptr, nullptr), nullptr);
  }
  EXPECT_EQ(resource_context_depth(), 0u);
  EXPECT_EQ(resource_system_lock.owner, 0u);
  EXPECT_EQ(resource_context_lock.owner, 0u);
  // By hand: a push under both locks, ended by resource_context_end.
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  // The push takes and releases both locks once more on its own, so the two holds taken by hand
  // remain for resource_context_end to release.
  resource_context_push(&a.slot);
  int marker = 0;
  EXPECT_EQ(resource_context_end(&marker), &marker);
  EXPECT_EQ(resource_context_depth(), 0u);
  EXPECT_EQ(resource_system_lock.owner, 0u);
}

TEST(ResourceContext, LookupsFindNothingWithoutAContextANameOrASearchableSlot) {
  standalone_pack reading({"x"}, pack_slot_reading), loaded({"x"});
  EXPECT_EQ(resource_find(resource_key(h("X"), 3), nullptr, nullptr), nullptr);  // empty stack
  {
    resource_context_scope scope(&reading.slot);
    EXPECT_EQ(resource_find(resource_key(h("X"), 3), nullptr, nullptr), nullptr);
  }
  resource_context_scope scope(&loaded.slot);
  uint32_t size = 0;
  resource_pack_slot* where = nullptr;
  const text_resource* t = static_cast<const text_resource*>(resource_find(resource_key(h("x"), 3), &size, &where));
  ASSERT_NE(t, nullptr);
  // The size reported is that of the text image itself. Were the pack to hold anything but one
  // resource, the expected value would turn into 0 and the check would fail.
  EXPECT_EQ(size, loaded.build.resource_offsets.size() == 1 ? text_resource_image("x").size() : 0u);
  EXPECT_EQ(where, &loaded.slot);
  EXPECT_EQ(resource_find(resource_key(0, 3), nullptr, nullptr), nullptr);  // name 0
  EXPECT_EQ(resource_find(resource_key(h("X"), 4), nullptr, nullptr), nullptr);  // other type
  EXPECT_EQ(resource_find(resource_key(h("X"), 500), nullptr, nullptr), nullptr);  // outside the table
}

TEST(ResourceContext, BinarySearchFindsEveryNameOfAType) {
  std::vector<std::string> names;
  // The names run n0, n7, n14 up to n252, so n1, asked for at the end, lies among them in spelling
  // but is not packed.
  for (int i = 0; i < 37; ++i) names.push_back("n" + std::to_string(i * 7));
  standalone_pack pack(names);
  resource_context_scope scope(&pack.slot);
  for (const std::string& n : names)
    EXPECT_NE(resource_find(resource_key(h(n.c_str()), 3), nullptr, nullptr), nullptr) << n;
  EXPECT_EQ(resource_find(resource_key(h("n1"), 3), nullptr, nullptr), nullptr);
}

TEST(ResourceContext, LookupsFromJobThreadsWaitForTheScopeOfTheMainThread) {
  standalone_pack pack({"x"});
  std::atomic<int> found{-1};
  std::atomic<bool> started{false};
  // Declared outside the block so that it can be joined after the scope has ended. Joining inside
  // would hang: the main thread would wait for a worker that waits for the lock the main thread
  // holds.
  std::thread worker;
  {
    resource_context_scope scope(&pack.slot);
    worker = std::thread([&] {
      started = true;
      found = resource_find(resource_key(h("X"), 3), nullptr, nullptr) != nullptr ? 1 : 0;
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_EQ(found.load(), -1);  // held off by resource_system_lock
  }
  worker.join();
  // The scope pops its slot before it releases the locks, so the worker gets in only once the
  // stack is empty, and its lookup answers null, stored as 0.
  EXPECT_EQ(found.load(), 0);  // the context was gone by the time it ran
}

class Lookups : public system_test {};

TEST_F(Lookups, FallBacksOfTheSearchAndOfFindingALoadedPack) {
  // Partition 6 falls back on partition 1's first slot; kind-2 partitions on
  // their other loaded slots.
  toc_layout layout = simple_layout({1, 1, 0, 0, 0, 0, 1}, 0x10000);
  layout.partitions[9] = {2, {0x10000, 0}, 2};
  root_.toc.layouts.push_back(layout);
  // Computed after partition 9 has been set in the layout, so that the pool has room for its slots
  // too.
  root_.toc.pool_size[0] = layout_pool_size(layout);
  root_.add_pack("base", standalone_pack::make({"base_only"}));
  root_.add_pack("level", standalone_pack::make({"level_only"}), 1);
  root_.add_pack("boot", standalone_pack::make({"boot_only"}), 6);
  root_.add_pack("region_a", standalone_pack::make({"a_only"}), 9);
  root_.add_pack("region_b", standalone_pack::make({"b_only"}), 9);
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  resource_partition* heap = resource_partition_get(9);
  ASSERT_NE(heap, nullptr);
  const uint32_t sizes[2] = {0x10000, 0};
  // Partition 9 gets its two slots by hand: region_a goes into slot 0 and region_b into slot 1.
  heap->create_pack_slot(sizes, -1);
  heap->create_pack_slot(sizes, -1);
  resource_partition_get(0)->streamer.queue_request("base", 0);
  resource_partition_get(1)->streamer.queue_request("level", 0);
  resource_partition_get(6)->streamer.queue_request("boot", 0);
  heap->streamer.queue_request("region_a", 0);
  ASSERT_TRUE(pump_until([&] {
    return heap->streamer.is_settled() && resource_partition_get(6)->streamer.is_settled() &&
           resource_partition_get(1)->streamer.is_settled();
  }));
  heap->streamer.queue_request("region_b", 1);
  ASSERT_TRUE(pump_until_settled(9));
  ASSERT_TRUE(pump_until_settled(0));

  {
    resource_context_scope scope(slot(6));
    EXPECT_NE(resource_find(resource_key(h("level_only"), 3), nullptr, nullptr), nullptr);
    EXPECT_EQ(resource_find(resource_key(h("base_only"), 3), nullptr, nullptr), nullptr);  // no parent
  }
  {
    // The top slot holds region_b, which has no a_only, so the search moves on to the other loaded
    // slot of the partition. The slot reported is the one that held the resource, not the top one.
    resource_context_scope scope(slot(9, 1));
    resource_pack_slot* where = nullptr;
    EXPECT_NE(resource_find(resource_key(h("a_only"), 3), nullptr, &where), nullptr);
    EXPECT_EQ(where, slot(9, 0));
  }
  resource_key base(h("base"), packfile_type);
  EXPECT_EQ(find_loaded_pack(base, 1), slot(0));
  EXPECT_EQ(find_loaded_pack(base, 11), slot(0));  // 11 -> 6 -> 0
  EXPECT_EQ(find_loaded_pack(resource_key(h("level"), packfile_type), 5), nullptr);  // 5 ends the chain
  // The chain runs one way: from partition 1 the pack in 0 is found, as above, but from 0 the pack
  // in 1 is not.
  EXPECT_EQ(find_loaded_pack(resource_key(h("level"), packfile_type), 0), nullptr);
  EXPECT_EQ(find_loaded_pack(resource_key(h("level"), packfile_type), 1), slot(1));
  EXPECT_EQ(resource_partition_of_slot(slot(9, 1)), heap);
}

TEST_F(Lookups, RendererTypesGoToTheRendererLookupAndNeverToTheDirectories) {
  start({1});
  pack_writer w;
  // The same name is packed under types 14 and 3, so the type alone decides which way a lookup
  // goes.
  w.add("brick.PCTEXTURE", 14, std::vector<uint8_t>(64, 0));
  w.add("brick.TXT", 3, text_resource_image("b"));
  root_.add_pack("game", w.build());
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  resource_partition_get(0)->streamer.queue_request("game", 0);
  ASSERT_TRUE(pump_until_settled());
  int default_texture = 0;
  scoped_install renderer(resource_renderer, {.default_texture = &default_texture});
  resource_context_scope scope(slot());
  void* handle = nullptr;
  EXPECT_EQ(resource_get_by_type(&handle, 14, h("BRICK")), &default_texture);  // not the directory's entry
  EXPECT_EQ(handle, &default_texture);
  // Type 16 also goes to the renderer lookup, but the default stands in only for "TEX", so a miss
  // stays null.
  EXPECT_EQ(resource_get_by_type(&handle, 16, h("BRICK")), nullptr);
  EXPECT_NE(resource_get_by_type(&handle, 3, h("BRICK")), nullptr);
  resource_entry* entry = nullptr;
  // There is no merged package to answer first, so the find comes from the directory's own
  // entries, and only that route fills in entry.
  EXPECT_NE(resource_find_by_type_code(h("BRICK"), resource_type_code_word(3), &entry), nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->type, 3u);
}

// At namespace scope because the message hook is a plain function and cannot carry a capture.
std::vector<std::string> find_reports;
void keep_find_report(const char* text) { find_reports.emplace_back(text); }

TEST(ResourceContext, FindResourceByTypeAndNameAndTheRendererLookupOfOtherTags) {
  standalone_pack pack({"alpha", "beta"});
  resource_context_scope scope(&pack.slot);
  const void* alpha = resource_find(resource_key(h("alpha"), 3), nullptr, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(find_resource(3, h("alpha")), alpha);
  EXPECT_EQ(find_resource(3, h("gamma")), nullptr);
  EXPECT_EQ(find_resource(4, h("alpha")), nullptr);  // the name under another type
  // Starts as a non-null address, so that a lookup that failed to store its answer would show.
  void* handle = &pack;
  EXPECT_EQ(resource_get_by_type(&handle, 3, h("beta")), find_resource(3, h("beta")));
  EXPECT_EQ(handle, find_resource(3, h("beta")));

  // The renderer asks by tag: a tag of a type it does not keep ends in the
  // same lookup; an unknown tag finds nothing.
  void* found = nullptr;
  // No merged package holds the tag and it is not "TEX", so the lookup turns the tag into type 3
  // and passes on to find_resource, which searches the directory.
  resource_renderer_lookup(&found, h("alpha"), resource_type_code_word(3), nullptr);
  EXPECT_EQ(found, alpha);
  resource_renderer_lookup(&found, h("alpha"), 0x454E4F4Eu /* "NONE" */, nullptr);
  EXPECT_EQ(found, nullptr);
  // A renderer type is never taken from the directory.
  resource_renderer_lookup(&found, h("alpha"), resource_type_code_word(16), nullptr);
  EXPECT_EQ(found, nullptr);

  // A type outside the table is reported, never looked up.
  const platform_hook_table saved = platform_hooks;
  platform_hooks.message_output = keep_find_report;
  find_reports.clear();
  // -1 is caught by the sign test before the cast to unsigned, the other two by the table's range.
  // Each call gives one report, hence the three expected below.
  for (int32_t bad : {-1, 104, 0x7FFFFFFF}) EXPECT_EQ(find_resource(bad, h("alpha")), nullptr) << bad;
  // Put back before the ASSERT below, which leaves the test at once when it fails.
  platform_hooks = saved;
  ASSERT_EQ(find_reports.size(), 3u);
  EXPECT_NE(find_reports[0].find("find_resource: resource type -1 is not a type"), std::string::npos)
      << find_reports[0];
}

TEST(ResourceContext, ThePacksAnswerTheRendererOnlyFromASearchableSlotButATextureAlwaysComes) {
  int default_texture = 0;
  // Only default_texture is named, so the other services are null, mesh_lookup among them, and
  // find_resource falls back on the type table for type 17.
  scoped_install renderer(resource_renderer, {.default_texture = &default_texture});
  standalone_pack reading({"mesh_a"}, pack_slot_reading);
  resource_context_scope scope(&reading.slot);
  void* found = &reading;
  resource_renderer_lookup(&found, h("mesh_a"), resource_type_code_word(17), nullptr);
  EXPECT_EQ(found, nullptr);
  resource_renderer_lookup(&found, h("mesh_a"), resource_type_code_word(3), nullptr);
  EXPECT_EQ(found, nullptr);  // nor a text through find_resource
  EXPECT_EQ(find_resource(14, h("mesh_a")), &default_texture);
  EXPECT_EQ(find_resource(17, h("mesh_a")), nullptr);  // no mesh lookup installed: the type table's, refused
  // Even name 0 gets the texture, since the default is filled in before the name is tested.
  resource_renderer_lookup(&found, 0, resource_type_code_word(14), nullptr);
  EXPECT_EQ(found, &default_texture);
}

// A mesh is looked up under its name with "000" appended before its own
// name: a mesh with levels of detail answers with its nearest one.
TEST(MeshLookup, TheNearestLevelOfDetailComesBeforeTheNameItself) {
  platform::game_clock_set_driven(true, 1000000000);
  resource_handler_table_reset();
  apk_writer a;
  a.add_section("MAIN", std::vector<uint8_t>(4 * 4, 0));
  auto& block = a.add_block("MESH", 2, 1, {apk_writer::slot_word(0, 4)});
  // The names cover the cases: tower has both forms, lamp only the plain one, bench only the "000"
  // one, and kiosk, asked for below, neither.
  for (const char* name : {"tower", "tower000", "lamp", "bench000"}) a.add_entry(block, name, {4});
  apk_register_block_handler(apk_tag("MESH"), 2, [](apk_directory*, apk_entry*, uint8_t**, void*) {}, nullptr,
                             nullptr);
  pack_writer w;
  w.add("meshes.PCAPK", 25, a.build(), true);
  pack_test::loaded_pack pack(w);
  EXPECT_FALSE(pack.slot.load_step(nullptr));
  ASSERT_NE(pack.slot.directory->merged_package, nullptr);
  {
    resource_context_scope scope(&pack.slot);
    // Reads the merged package directly, past the lookups under test, to get the expected address.
    // It passes the entry on untested, so it is meant for names that are packed.
    auto entry_of = [&](const char* name) {
      return apk_find_resource(apk_find_entry(pack.slot.directory->merged_package, h(name), apk_tag("MESH")),
                               pack.slot.directory->merged_package, apk_tag("MESH"), 0);
    };
    ASSERT_NE(entry_of("tower000"), nullptr);
    // The two must differ, or the tower row would pass whichever of them was found.
    ASSERT_NE(entry_of("tower"), entry_of("tower000"));
    const struct {
      const char* asked;
      // For "lamp" the hash of "lamp000" misses and the plain name answers; for "bench" the first
      // try already hits, though no plain bench exists.
      const char* found;  // null: nothing
    } rows[] = {{"tower", "tower000"}, {"lamp", "lamp"}, {"bench", "bench000"}, {"TOWER", "tower000"}, {"kiosk", nullptr}};
    for (const auto& r : rows) {
      void* handle = &pack;
      void* expected = r.found != nullptr ? static_cast<void*>(entry_of(r.found)) : nullptr;
      EXPECT_EQ(find_mesh_lod0_or_name(&handle, h(r.asked)), expected) << r.asked;
      EXPECT_EQ(handle, expected) << r.asked;
      // The lookup by type 17 is the same lookup.
      EXPECT_EQ(resource_get_by_type(nullptr, 17, h(r.asked)), expected) << r.asked;
    }
  }
  // Unloading waits until the scope has popped the slot, and comes before the MESH handler is
  // unregistered.
  while (pack.slot.unload_step(nullptr)) {
  }
  apk_unregister_block_handler(apk_tag("MESH"), 2);
  resource_handler_table_reset();
  platform::game_clock_set_driven(false);
}

}  // namespace
