/*
 * Runs the resource system against a data folder that each test fills itself. A test describes the
 * table of contents, and where needed a pack, in root_, writes it out and only then calls
 * resource_system_start, because the start reads the files. After that it looks at the partitions,
 * the pool regions and the messages held in capture_. The partitions, the table and the selected
 * level are process-wide, so pointers taken from them are good only until the next start or layout
 * change. The path test at the end needs no started system.
 */
#include "resources/packs/resource_system.h"
#include "resources/handlers/level_descriptor_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/base/process_flags.h"
#include "core/strings/string_hash.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_test_support.h"

namespace {

using pack_test::system_test;

class ResourceSystem : public system_test {};

// Partition 0 gets two slots and partition 1 one, all of 5000 bytes. Partition 3 is of kind 2,
// with up to three slots of 0x8000 bytes cut from an arena on demand.
toc_layout two_kinds() {
  toc_layout l = simple_layout({2, 1}, 5000);  // slot sizes that are not whole pages
  l.partitions[3] = {2, {0x8000, 0}, 3};
  return l;
}

TEST_F(ResourceSystem, StartReadsTheTableAndAppliesLayoutZero) {
  root_.toc.packs.push_back({"zeta"});
  root_.toc.packs.push_back({"alpha"});
  // Set on alpha only, so the lookup below proves that it returned alpha's own entry.
  root_.toc.packs.back().partition = 6;
  root_.toc.layouts.push_back(two_kinds());
  root_.toc.pool_size[0] = layout_pool_size(two_kinds());
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  ASSERT_TRUE(resource_system_started());
  ASSERT_NE(g_ruvade_toc, nullptr);
  EXPECT_EQ(memory_layout_current(), 0);
  EXPECT_EQ(resource_partition_list.size(), partition_count);
  // The region is 0x20000 bytes (128 KiB) larger than the size the table asks for.
  EXPECT_EQ(pack_memory_regions[0].size, root_.toc.pool_size[0] + 0x20000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pack_memory_regions[0].base) % 4096, 0u);
  EXPECT_EQ(pack_memory_regions[1].base, nullptr);

  pack_toc_entry* alpha = ruvade_toc_find(g_ruvade_toc, compute_string_hash("alpha"));
  ASSERT_NE(alpha, nullptr);
  EXPECT_STREQ(alpha->name.c_str(), "alpha");
  EXPECT_EQ(alpha->partition, 6u);
  EXPECT_EQ(ruvade_toc_find(g_ruvade_toc, compute_string_hash("beta")), nullptr);
  EXPECT_TRUE(toc_header_matches(g_ruvade_toc->version_stamp));
  // Differs from the accepted stamp in the last word alone, so a check of the first three words
  // would not be enough.
  const uint32_t other[4] = {1, 3061, 3072, 3072};
  EXPECT_FALSE(toc_header_matches(other));

  // Kind 0: slots made at once, buffers of whole pages cut in order inside the pool.
  resource_partition* p0 = resource_partition_get(0);
  ASSERT_EQ(p0->slots.size(), 2u);
  // 5000 bytes take two pages of 4096, so each buffer is 8192 bytes and slot 1 starts exactly 8192
  // bytes after slot 0.
  EXPECT_EQ(p0->slots[0]->part_capacity[0], 8192u);
  EXPECT_EQ(p0->slots[1]->part_buffer[0], p0->slots[0]->part_buffer[0] + 8192);
  EXPECT_EQ(p0->slots[0]->part_capacity[1], 0u);
  EXPECT_LE(p0->slots[1]->part_buffer[0] + 8192, p0->pools[0].base + p0->pools[0].size);
  // Kind 2: no slots until asked for; the pool is an arena with 64 KiB more.
  resource_partition* p3 = resource_partition_get(3);
  EXPECT_TRUE(p3->slots.empty());
  EXPECT_EQ(p3->pools[0].heap, 1);
  // 3 * 0x8000 is 0x18000, and the extra 0x10000 makes it 0x28000 bytes.
  EXPECT_EQ(p3->pools[0].size, 3u * 0x8000 + 0x10000);
  // One byte is asked for and a whole page of 4096 comes back: slots made on demand are rounded up
  // to pages as well.
  const uint32_t sizes[2] = {1, 0};
  worldly_pack_slot* s = p3->create_pack_slot(sizes, -1);
  EXPECT_EQ(s->part_capacity[0], 4096u);
  EXPECT_TRUE(p3->pools[0].arena.contains(s->part_buffer[0]));
  EXPECT_EQ(p3->pools[0].slot_count, 1u);
  EXPECT_EQ(resource_partition_first_slot(3), s);
  EXPECT_EQ(p3->arena_of_slot(s), -1);
}

// Pointer equality stands for "kept": a partition that was destroyed and made anew would have lost
// its slots and their packs.
TEST_F(ResourceSystem, ReapplyingALayoutKeepsItsPartitionsAndAChangedOneIsRebuilt) {
  toc_layout first = simple_layout({1, 1, 1}, 0x4000);
  toc_layout second = first;
  second.partitions[1].slot_count = 2;
  root_.toc.layouts = {first, second};
  // One slot of spare room. Partition 1 grows from 0x4000 to 0x8000 bytes while its neighbours
  // keep their pools, so the 0x4000 bytes it gives up are too few by themselves.
  root_.toc.pool_size[0] = layout_pool_size(second) + 0x4000;
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  resource_partition* p0 = resource_partition_get(0);
  resource_partition* p1 = resource_partition_get(1);
  resource_partition* p2 = resource_partition_get(2);
  EXPECT_TRUE(memory_layout_apply(0));
  EXPECT_EQ(resource_partition_get(1), p1);
  EXPECT_TRUE(memory_layout_apply(1));
  EXPECT_EQ(resource_partition_get(0), p0);
  EXPECT_EQ(resource_partition_get(2), p2);
  // p1 is dangling from here on. It is not compared with q1, since the allocator may hand out the
  // same address again.
  resource_partition* q1 = resource_partition_get(1);
  ASSERT_EQ(q1->slots.size(), 2u);
  // The new pool overlaps no kept partition's pool.
  for (resource_partition* kept : {p0, p2}) {
    const uint8_t* b = kept->pools[0].base;
    const uint8_t* e = b + kept->pools[0].size;
    // Two ranges are apart when one starts at or after the end of the other; pools that merely
    // touch are allowed.
    EXPECT_TRUE(q1->pools[0].base >= e || q1->pools[0].base + q1->pools[0].size <= b);
  }
  EXPECT_EQ(memory_layout_current(), 1);
}

TEST_F(ResourceSystem, LayoutIndexesAndPoolSumsAreChecked) {
  toc_layout huge = simple_layout({256}, 0x400000);  // 256 slots of 4 MiB: a table may ask it, the pool has not
  toc_layout fits = simple_layout({1}, 0x1000);
  root_.toc.layouts = {fits, huge};
  // Layout 1 needs 256 * 4 MiB, which is 1 GiB, against a pool of 64 KiB.
  root_.toc.pool_size[0] = 0x10000;
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  // With two layouts, index 2 is the first one past the end.
  EXPECT_FALSE(memory_layout_apply(2));
  EXPECT_FALSE(memory_layout_apply(-2));
  EXPECT_TRUE(capture_.contains("has 2 layouts"));
  // A bad index is turned down before anything is torn down, so layout 0 stays current.
  EXPECT_EQ(memory_layout_current(), 0);
  EXPECT_FALSE(memory_layout_apply(1));
  EXPECT_TRUE(capture_.contains("partition 0 needs"));
  // Unlike a bad index, a layout that does not fit costs the old partition: its descriptor
  // changed, so it was destroyed before the new one failed.
  EXPECT_EQ(resource_partition_get(0), nullptr);
  request_region_pack("anything");  // partition 11 of layout 1 has no slots: reported, no crash
}

// The start asks for layout 0, yet both the reported index and the three slots are those of the
// forced layout 1.
TEST_F(ResourceSystem, TheForcedLayoutReplacesTheRequestedOne) {
  root_.toc.layouts = {simple_layout({1}, 0x1000), simple_layout({3}, 0x1000)};
  root_.toc.forced_layout = 1;
  root_.toc.pool_size[0] = 0x10000;
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  EXPECT_EQ(memory_layout_current(), 1);
  EXPECT_EQ(resource_partition_get(0)->slots.size(), 3u);
}

// A table of contents that is a pipe is reported as no regular file, at
// once: the start-up waited in the open for a writer that never came. Should the open wait after all, a guard opens the other end, so the
// run fails (an empty table) instead of hanging.
TEST_F(ResourceSystem, ATableOfContentsThatIsAPipeIsReportedAtOnce) {
  const std::string toc_path = root_.folder + "/ruvade.toc";
  ASSERT_EQ(mkfifo(toc_path.c_str(), 0600), 0);
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  // Stays -1 unless the guard had to step in, which is what the test checks.
  int other_end = -1;
  std::thread guard([&] {
    std::unique_lock<std::mutex> lock(m);
    // wait_for gives false only when started is still false after five seconds. Opening the pipe
    // for reading and writing does not wait for a peer and supplies the writer that a blocked open
    // needs.
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return started; }))
      other_end = ::open(toc_path.c_str(), O_RDWR | O_NONBLOCK);
  });
  resource_system_start();
  {
    // The flag changes under the mutex, so the guard cannot miss the notification between testing
    // it and going to sleep.
    std::lock_guard<std::mutex> lock(m);
    started = true;
  }
  cv.notify_one();
  // other_end is written by the guard thread and may be read only after the join.
  guard.join();
  if (other_end >= 0) ::close(other_end);
  EXPECT_EQ(other_end, -1) << "the start-up waited in the open";
  EXPECT_TRUE(capture_.contains(("ruvade.toc: " + toc_path + " is not a regular file\n").c_str())) << debug_capture::text();
  EXPECT_EQ(g_ruvade_toc, nullptr);
  EXPECT_EQ(resource_partition_get(0), nullptr);
}

// A folder where the table of contents should be is named for what it is,
// by the path the user knows (slashes, not the Windows form the engine
// builds its paths in).
TEST_F(ResourceSystem, AFolderNamedAsTheTableOfContentsIsReportedAsAFolder) {
  const std::string toc_path = root_.folder + "/ruvade.toc";
  ASSERT_TRUE(std::filesystem::create_directory(toc_path));
  resource_system_start();
  EXPECT_TRUE(capture_.contains(("ruvade.toc: " + toc_path + " is not a regular file but a folder\n").c_str()))
      << debug_capture::text();
  // The message for a missing file must not appear as well, since something does stand at that
  // path.
  EXPECT_FALSE(capture_.contains("cannot open"));
  EXPECT_EQ(g_ruvade_toc, nullptr);
  EXPECT_EQ(resource_partition_get(0), nullptr);
}

TEST_F(ResourceSystem, AMissingOrTruncatedTableIsReportedAndLeavesNoPartitions) {
  // Nothing has been written to the data folder yet, so this start finds no table.
  resource_system_start();
  EXPECT_TRUE(capture_.contains(("ruvade.toc: cannot open " + root_.folder + "/ruvade.toc\n").c_str())) << debug_capture::text();
  EXPECT_EQ(g_ruvade_toc, nullptr);
  EXPECT_EQ(resource_partition_get(0), nullptr);
  pack_streaming_step(0.016f, 0.002f);  // nothing to step
  root_.toc.packs.push_back({"game"});
  root_.toc.layouts.push_back(simple_layout({1}, 0x1000));
  std::vector<uint8_t> bytes = root_.toc.build();
  // The table is valid except for its last 8 bytes, so it opens and reads but fails the size
  // checks of the fix-up.
  bytes.resize(bytes.size() - 8);
  ASSERT_TRUE(root_.write_file("ruvade.toc", bytes));
  // A second start after a failed one needs no stop in between.
  resource_system_start();
  EXPECT_TRUE(capture_.contains("does not fit"));
  EXPECT_EQ(g_ruvade_toc, nullptr);
}

TEST_F(ResourceSystem, SelectLevelLayoutAppliesTheNamedLevelsLayout) {
  // The "level" descriptor set of the "game" pack, read by type 1's handler.
  // Two more levels cannot be chosen: one's layout has pools that do not
  // fit the pack memory, the other's is not in the table.
  level_descriptor_writer levels;
  levels.levels.resize(4);
  levels.levels[0].name = "downtown";
  levels.levels[0].layout_index = 0;
  levels.levels[1].name = "Harbour";
  levels.levels[1].layout_index = 1;
  levels.levels[2].name = "tidewater";
  levels.levels[2].layout_index = 2;
  levels.levels[3].name = "nowhere_else";
  levels.levels[3].layout_index = 3;
  pack_writer w;
  w.add("level.DESC", 1, levels.finish());
  // Partition 0 is the same in all three layouts, so it is kept through each switch, and with it
  // the level set that later selections read. Index 3, used by the last level, is one past the
  // end.
  root_.toc.layouts = {simple_layout({1}, 0x10000), simple_layout({1, 4}, 0x10000), simple_layout({1, 64}, 0x10000)};
  // Sized for layout 1. Layout 2 wants 64 slots of 0x10000 bytes in partition 1, 4 MiB in all, and
  // cannot fit.
  root_.toc.pool_size[0] = layout_pool_size(root_.toc.layouts[1]);
  root_.add_pack("game", w.build());
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  // The pack must go into slot 0 of partition 0, the place where select_level_layout looks for the
  // set, and must be loaded before the first selection.
  resource_partition_get(0)->streamer.queue_request("game", 0);
  ASSERT_TRUE(pump_until_settled());
  EXPECT_FALSE(select_level_layout("nowhere"));
  EXPECT_TRUE(capture_.contains("select_level_layout: no level named nowhere"));
  EXPECT_EQ(select_level_layout_outcome(), level_selection::no_such_level);
  EXPECT_EQ(memory_layout_current(), 0);
  // Found without regard to case; the chosen record keeps its own spelling, "Harbour".
  EXPECT_TRUE(select_level_layout("HARBOUR"));
  EXPECT_EQ(select_level_layout_outcome(), level_selection::chosen);
  EXPECT_EQ(memory_layout_current(), 1);
  EXPECT_EQ(resource_partition_get(1)->slots.size(), 4u);
  ASSERT_NE(selected_level, nullptr);
  EXPECT_STREQ(static_cast<const level_descriptor*>(selected_level)->name.c_str(), "Harbour");
  EXPECT_FALSE(select_level_layout("tidewater"));
  EXPECT_TRUE(capture_.contains("memory layout 2: partition 1 needs")) << debug_capture::text();
  EXPECT_EQ(select_level_layout_outcome(), level_selection::layout_refused);
  // Reaching the layout check proves that the level set outlived the refused layout 2; otherwise
  // the outcome would be no_level_set.
  EXPECT_FALSE(select_level_layout("nowhere_else"));
  EXPECT_TRUE(capture_.contains("memory layout 3: the table of contents has 3 layouts"));
  EXPECT_EQ(select_level_layout_outcome(), level_selection::layout_refused);
}

TEST_F(ResourceSystem, WithoutALevelSetNoLevelIsSelected) {
  pack_writer w;
  // The pack loads normally but holds only a text resource, so the outcome is no_level_set and not
  // no_such_level.
  w.add("readme.TXT", 3, text_resource_image("no levels here"));
  root_.toc.layouts = {simple_layout({1}, 0x10000)};
  root_.toc.pool_size[0] = layout_pool_size(root_.toc.layouts[0]);
  root_.add_pack("game", w.build());
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  resource_partition_get(0)->streamer.queue_request("game", 0);
  ASSERT_TRUE(pump_until_settled());
  EXPECT_FALSE(select_level_layout("Harbour"));
  EXPECT_TRUE(capture_.contains("no level descriptor set"));
  EXPECT_EQ(select_level_layout_outcome(), level_selection::no_level_set);
  EXPECT_EQ(selected_level, nullptr);
}

TEST(PlatformPaths, DataAndPackRoots) {
  // The root path and the mode flag are globals that outlive the test. The EXPECT checks do not
  // return early, so the restoring lines at the end are reached even after a failure.
  mString saved = host_root_path;
  host_root_path = "\\games\\ruvade\\";
  EXPECT_STREQ(platform_data_root(1).c_str(), "\\games\\ruvade\\");
  EXPECT_STREQ(platform_pack_path("game").c_str(), "\\games\\ruvade\\packs\\game.PCPACK");
  // In this mode the platform number picks the folder under image: 0 gives ps3 and 2 gives xenon.
  pack_mode = true;
  EXPECT_STREQ(platform_pack_root(0).c_str(), "\\games\\ruvade\\image\\ps3\\packs\\");
  EXPECT_STREQ(platform_data_root(2).c_str(), "\\games\\ruvade\\image\\xenon\\");
  pack_mode = false;
  host_root_path = saved;
}

}  // namespace
