/*
 * Runs the pack streamer against generated data folders, from a single load to the request helpers
 * and game boot built on it. A typical test adds packs to root_, starts the system with a slot
 * count per partition, queues a request and pumps until the streamer settles. It then checks the
 * slot's state, the recorded events and the captured debug reports. Packs must be added before the
 * start, and resources are looked up inside a context scope of the slot that holds them.
 */
#include "resources/packs/streaming/pack_streamer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "resources/handlers/small_resources.h"
#include "resources/packs/pack_test_support.h"

namespace {

using pack_test::system_test;

// Shared by the tests because the slot callback is a plain function; SetUp empties it.
std::vector<uint32_t> events;
bool record_event(uint32_t event, pack_streamer* streamer, resource_pack_slot* slot, time_budget* timer) {
  events.push_back(event);
  return false;
}

// A pack of a few text resources.
pack_build text_pack(const std::vector<std::string>& names, const pack_build_options& options = {}) {
  pack_writer w;
  for (const std::string& n : names) w.add(n + ".TXT", 3, text_resource_image("text of " + n));
  return w.build(options);
}

// Searches from the current resource context, so the caller needs a resource_context_scope on the
// slot. Gives null when the name is not found.
const text_resource* find_text(const char* name) {
  return static_cast<const text_resource*>(
      resource_find(resource_key(compute_string_hash(name), 3), nullptr, nullptr));
}

class Streamer : public system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    events.clear();
  }
};

TEST_F(Streamer, GeneratedDataFolderBootsThroughTheStreamer) {
  root_.add_pack("game", text_pack({"intro", "credits"}));
  start({1});
  resource_partition* p = resource_partition_get(0);
  ASSERT_NE(p, nullptr);
  p->streamer.slot_callback = record_event;
  request_pack_optional_wait("nothing", false);  // partition 9 has no slot here: reported
  EXPECT_TRUE(capture_.contains("partition 9 has no slot 0"));
  ASSERT_TRUE(p->streamer.queue_request("game", 0));
  // The streamer was idle, so the request opened the pack and issued its read before it returned.
  EXPECT_EQ(slot()->state, pack_slot_reading);
  p->streamer.wait_until_settled(nullptr, 0.02f);
  ASSERT_EQ(slot()->state, pack_slot_loaded);
  EXPECT_EQ(events, (std::vector<uint32_t>{pack_event_read_started, pack_event_read_done, pack_event_loaded}));
  EXPECT_EQ(slot()->key, resource_key(compute_string_hash("game"), packfile_type));
  ASSERT_NE(slot()->directory, nullptr);
  // The fix-up stores the directory's own address in it, so a match shows that it ran on this
  // buffer.
  EXPECT_EQ(slot()->directory->self, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot()->directory)));

  resource_context_scope scope(slot());
  const text_resource* intro = find_text("intro");
  ASSERT_NE(intro, nullptr);
  EXPECT_STREQ(intro->text.c_str(), "text of intro");
  // The resource was added as "intro" and matches the hash of "INTRO", so names hash alike in
  // either case.
  EXPECT_EQ(intro->name, compute_string_hash("INTRO"));
}

TEST_F(Streamer, CompressedPackLoadsLikeAStoredOne) {
  std::vector<std::string> names;
  // Forty similar names make a pack with enough repetition to shrink.
  for (int i = 0; i < 40; ++i) names.push_back("line_" + std::to_string(i));
  pack_build_options options;
  options.compress = true;
  options.block_size = 0x400;
  pack_build build = text_pack(names, options);
  // Without a real saving the test could pass on data that was never compressed.
  ASSERT_LT(build.stored_size[0], build.part_size[0]);
  root_.add_pack("game", build);
  start({1});
  ASSERT_TRUE(resource_partition_get(0)->streamer.queue_request("game", 0));
  ASSERT_TRUE(pump_until_settled());
  ASSERT_EQ(slot()->state, pack_slot_loaded);
  resource_context_scope scope(slot());
  // line_39 is the last resource added, so finding its text shows that unpacking did not stop
  // early.
  const text_resource* t = find_text("line_39");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->text.c_str(), "text of line_39");
}

TEST_F(Streamer, PartOneOfSizeZeroIssuesOneRead) {
  root_.add_pack("game", text_pack({"a"}));
  start({1});
  pack_streamer& s = resource_partition_get(0)->streamer;
  ASSERT_TRUE(s.queue_request("game", 0));
  EXPECT_GE(s.read_handle[0], 0);
  // The handle of the empty part stays at -1, which the streamer takes as done, so the load
  // finishes on the read of part 0 alone.
  EXPECT_EQ(s.read_handle[1], -1);
  ASSERT_TRUE(pump_until_settled());
  EXPECT_EQ(slot()->state, pack_slot_loaded);
}

TEST_F(Streamer, ARequestQueuedWhileReadingStartsAfterTheReadCompletes) {
  root_.add_pack("first", text_pack({"a"}));
  root_.add_pack("second", text_pack({"b"}));
  start({2});
  pack_streamer& s = resource_partition_get(0)->streamer;
  ASSERT_TRUE(s.queue_request("first", 0));
  ASSERT_TRUE(s.queue_request("second", 1));
  EXPECT_EQ(s.queued(), 1u);
  EXPECT_EQ(slot(0, 1)->state, pack_slot_empty);
  EXPECT_EQ(s.name_hash, compute_string_hash("first"));
  // The second request starts as soon as the first pack's read is over. The first slot may still
  // be loading its resources then, so the next check asks only that it is no longer reading.
  ASSERT_TRUE(pump_until([&] { return s.name_hash == compute_string_hash("second"); }));
  EXPECT_NE(slot(0, 0)->state, pack_slot_reading);
  ASSERT_TRUE(pump_until_settled());
  EXPECT_EQ(slot(0, 0)->state, pack_slot_loaded);
  EXPECT_EQ(slot(0, 1)->state, pack_slot_loaded);
}

TEST_F(Streamer, NamesThatCouldLeaveThePacksFolderAreRefused) {
  std::string name31(31, 'n');
  root_.add_pack(name31, text_pack({"a"}));
  start({1});
  pack_streamer& s = resource_partition_get(0)->streamer;
  // The digits in the last name count its positions, so it is 33 characters long, two over the
  // limit. "a..b" names no other folder but is refused as well, because two dots are not accepted
  // anywhere in a name.
  const char* bad[] = {"..\\ruvade", "sub/pack", "sub\\pack", "C:pack", "a..b", "", "p23456789012345678901234567890123"};
  for (const char* name : bad) {
    EXPECT_FALSE(s.queue_request(name, 0)) << name;
    EXPECT_EQ(s.queued(), 0u);
    EXPECT_EQ(slot()->state, pack_slot_empty) << name;
  }
  EXPECT_TRUE(capture_.contains("is not a pack name"));
  // 31 characters are the longest name, and it is queued whole.
  ASSERT_TRUE(s.queue_request(name31.c_str(), 0));
  // The slot's name is compared in full, which would show a name cut by the request's 32-byte
  // field.
  EXPECT_EQ(slot()->name.c_str(), name31);
  ASSERT_TRUE(pump_until_settled());
  EXPECT_EQ(slot()->state, pack_slot_loaded);
}

TEST_F(Streamer, RequestsThatCannotBeReadAreRefusedWithAReport) {
  pack_build big = text_pack({"a"});
  root_.add_pack("game", big);
  root_.toc.packs.push_back(toc_pack::from_build("absent", big));  // listed, no file
  root_.add_pack("huge", text_pack({"b"}));
  // Only the table entry is changed: 0x20000 bytes are more than the 0x10000 given to start, so
  // the pack is refused before its file is opened.
  root_.toc.packs.back().part_size0 = 0x20000;  // larger than the slot
  start({1}, 0x10000);
  pack_streamer& s = resource_partition_get(0)->streamer;
  s.slot_callback = record_event;
  struct {
    const char* name;
    const char* report;
  } cases[] = {
      {"unlisted", "is not in the table of contents"},
      {"huge", "does not fit the slot"},
      {"absent", "cannot open"},
  };
  for (const auto& c : cases) {
    // True in spite of the failure: a request without a callback of its own answers only for its
    // name, so the report and the empty slot are what show that nothing was loaded.
    EXPECT_TRUE(s.queue_request(c.name, 0)) << c.name;
    EXPECT_TRUE(capture_.contains(c.report)) << c.name << ": " << debug_capture::text();
    EXPECT_EQ(s.state, pack_streamer_idle) << c.name;
    EXPECT_EQ(slot()->state, pack_slot_empty) << c.name;
    EXPECT_TRUE(s.is_settled());
  }
  // The streamer still works afterwards.
  ASSERT_TRUE(s.queue_request("game", 0));
  ASSERT_TRUE(pump_until_settled());
  EXPECT_EQ(slot()->state, pack_slot_loaded);
}

// A request with a callback of its own answers whether its load got under
// way, so a caller that counts its loads counts none that never start; one
// queued behind a read answers true and starts later.
TEST_F(Streamer, ARequestWithItsOwnCallbackAnswersWhetherItsLoadStarted) {
  root_.add_pack("game", text_pack({"a"}));
  root_.add_pack("second", text_pack({"b"}));
  root_.toc.packs.push_back(toc_pack::from_build("absent", text_pack({"c"})));  // listed, no file
  start({2}, 0x10000);
  pack_streamer& s = resource_partition_get(0)->streamer;
  // The three names fail at different points: the table lookup, the opening of the file and the
  // name check. All must answer false and leave nothing queued.
  for (const char* name : {"unlisted", "absent", "..\\game"}) {
    EXPECT_FALSE(s.queue_request(name, 0, record_event)) << name;
    EXPECT_EQ(s.queued(), 0u) << name;
    EXPECT_EQ(s.state, pack_streamer_idle) << name;
  }
  ASSERT_TRUE(s.queue_request("game", 0, record_event));
  // The streamer is busy with "game", so this true means queued, not started.
  ASSERT_TRUE(s.queue_request("second", 1, record_event));
  EXPECT_EQ(s.queued(), 1u);
  ASSERT_TRUE(pump_until_settled());
  EXPECT_EQ(slot(0, 0)->state, pack_slot_loaded);
  EXPECT_EQ(slot(0, 1)->state, pack_slot_loaded);
  // The callback travelled with the queued request; the streamer's own slot_callback was not set
  // in this test.
  EXPECT_EQ(slot(0, 1)->callback, &record_event);
}

TEST_F(Streamer, AFileShorterThanItsTableEntryCancelsTheLoad) {
  pack_build build = text_pack({"a", "b"});
  build.file.resize(64);
  root_.add_pack("game", build);
  // The table keeps promising the full size of part 0 while the file ends after 64 bytes, so
  // opening works and the read is what fails.
  root_.toc.packs.back().part_size0 = text_pack({"a", "b"}).part_size[0];
  start({1});
  pack_streamer& s = resource_partition_get(0)->streamer;
  s.slot_callback = record_event;
  ASSERT_TRUE(s.queue_request("game", 0));
  ASSERT_TRUE(pump_until_settled());
  EXPECT_EQ(slot()->state, pack_slot_empty);
  EXPECT_EQ(slot()->directory, nullptr);
  EXPECT_EQ(events.back(), pack_event_cancelled);
  EXPECT_TRUE(capture_.contains("the load is cancelled")) << debug_capture::text();
}

// One field of the directory damaged at a time; each load fails with a report.
TEST_F(Streamer, ADirectoryThatDoesNotFitItsPackFailsTheLoad) {
  pack_build good = text_pack({"a", "b"});
  const uint32_t root = good.directory_root;
  const uint32_t entry0 = good.entry_offsets[0];
  // One damaged field: the file offset to overwrite, its new 32-bit value and a piece of the
  // report expected. The first indexes start at root + 24 and the counts at root + 440, which
  // leaves room for (440 - 24) / 4 = 104 types, so 104 is the first type out of range. The pack
  // has two entries of type 3: a count of 3, or a first index of 1 with a count of 2, runs past
  // them.
  struct damage {
    const char* what;
    uint32_t at;
    uint32_t value;
    const char* report;
  } cases[] = {
      {"type outside the table", entry0 + 4, 104, "outside the type table"},
      {"entry past the pack", entry0 + 8, good.part_size[0] - 4, "lies outside the pack"},
      {"size past the pack", entry0 + 12, 0xFFFFFFF0u, "lies outside the pack"},
      {"count past the entries", root + 440 + 4 * 3, 3, "run past"},
      {"first index past the entries", root + 24 + 4 * 3, 1, "run past"},
      {"entry in another type's block", entry0 + 4, 9, "lies in type"},
      {"directory outside part 0", 20, good.part_size[0], "lies outside its"},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    pack_build bad = good;
    // The damage goes into the file's bytes only; the sizes in the table still match, so the read
    // succeeds and the fix-up has to notice it.
    std::memcpy(bad.file.data() + d.at, &d.value, 4);
    root_.add_pack("game", bad);
    start({1});
    pack_streamer& s = resource_partition_get(0)->streamer;
    s.slot_callback = record_event;
    events.clear();
    // The request answers true because the directory is examined only after the read.
    ASSERT_TRUE(s.queue_request("game", 0));
    ASSERT_TRUE(pump_until_settled());
    EXPECT_EQ(slot()->state, pack_slot_empty);
    EXPECT_EQ(slot()->directory, nullptr);
    EXPECT_EQ(events.back(), pack_event_cancelled);
    EXPECT_TRUE(capture_.contains(d.report)) << debug_capture::text();
    // Each case starts a fresh system. The pack list, the layouts and the captured text are
    // emptied too, or a report from an earlier case could satisfy the next one.
    resource_system_stop();
    root_.toc.packs.clear();
    root_.toc.layouts.clear();
    debug_capture::text().clear();
  }
}

TEST_F(Streamer, UnloadAllEmptiesLoadedSlotsAndReportsEachAfterTheStep) {
  root_.add_pack("game", text_pack({"a"}));
  start({1});
  resource_partition* p = resource_partition_get(0);
  p->streamer.slot_callback = record_event;
  ASSERT_TRUE(p->streamer.queue_request("game", 0));
  ASSERT_TRUE(pump_until_settled());
  events.clear();
  p->unload_all();
  // unload_all only marks the slot; the emptying happens in later steps, which is why the streamer
  // is not settled here.
  EXPECT_EQ(slot()->state, pack_slot_unloading);
  EXPECT_FALSE(p->streamer.is_settled());
  ASSERT_TRUE(pump_until_settled());
  EXPECT_EQ(slot()->state, pack_slot_empty);
  EXPECT_EQ(slot()->directory, nullptr);
  // The unloaded event is last because the streamer sends it after the update that emptied the
  // slot.
  EXPECT_EQ(events, (std::vector<uint32_t>{pack_event_unload_requested, pack_event_unload_step, pack_event_unloaded}));
}

TEST_F(Streamer, ThePackOfAParentIsSearchedAfterThePacksOwn) {
  root_.add_pack("common", text_pack({"shared"}));
  // "level" goes to partition 1 and names "common" as its parent.
  root_.add_pack("level", text_pack({"own"}), 1, "common");
  start({1, 1});
  // The parent is loaded first, since the child looks for it only once, during its own fix-up.
  ASSERT_TRUE(resource_partition_get(0)->streamer.queue_request("common", 0));
  ASSERT_TRUE(pump_until_settled(0));
  request_pack_and_wait("level");
  ASSERT_EQ(slot(1)->state, pack_slot_loaded);
  EXPECT_EQ(slot(1)->directory->parent, slot(0)->directory);
  resource_context_scope scope(slot(1));
  resource_pack_slot* where = nullptr;
  // "SHARED" is not in "level", so the search goes on to the parent; where tells which slot
  // supplied the resource.
  EXPECT_NE(resource_find(resource_key(compute_string_hash("SHARED"), 3), nullptr, &where), nullptr);
  EXPECT_EQ(where, slot(0));
  EXPECT_NE(find_text("own"), nullptr);
}

TEST_F(Streamer, RequestsByNameSkipAPackThatAPartitionAlreadyHolds) {
  root_.add_pack("level", text_pack({"a"}));
  start({0, 1});
  request_pack_and_wait("level");
  ASSERT_EQ(slot(1)->state, pack_slot_loaded);
  request_pack_and_wait("level");
  EXPECT_EQ(resource_partition_get(1)->streamer.queued(), 0u);
  // A second request that reached open_pack would find the slot occupied and report it, so the
  // missing report shows that the pack was skipped earlier.
  EXPECT_FALSE(capture_.contains("still holds"));
  reload_partition(1);
  EXPECT_EQ(slot(1)->state, pack_slot_empty);
}

TEST_F(Streamer, AScriptPackIsRequestedAndReleasedWithAWaitEach) {
  root_.add_pack("quellanlogo", text_pack({"logo"}));
  start({0, 0, 0, 1});
  request_script_pack_and_wait("quellanlogo");
  ASSERT_EQ(slot(3)->state, pack_slot_loaded);
  EXPECT_EQ(slot(3)->key.name, compute_string_hash("quellanlogo"));
  release_script_pack_and_wait("other");  // held by no slot: nothing
  EXPECT_EQ(slot(3)->state, pack_slot_loaded);
  release_script_pack_and_wait("quellanlogo");
  EXPECT_EQ(slot(3)->state, pack_slot_empty);
  // A null name must be accepted without harm; there is no result to check.
  release_script_pack_and_wait(nullptr);
}

// Partition 3 as a heap has no slot until a pack asks for one: the script
// pack gets a slot cut to its sizes, loads into it and becomes the
// partition's first slot; released, its slot is taken again by the next
// request instead of a new one being cut; a pack the table does not list
// is reported and cuts nothing.
TEST_F(Streamer, AScriptPackInAHeapPartitionGetsASlotCutForIt) {
  root_.add_pack("quellanlogo", text_pack({"logo"}));
  toc_layout layout;
  layout.partitions[3] = {2, {0x20000, 0}, 8};
  root_.toc.layouts.push_back(layout);
  root_.toc.pool_size[0] = layout_pool_size(layout);
  // This test builds its own layout instead of calling start, so it writes the table and starts
  // the system itself, in that order.
  ASSERT_TRUE(root_.write_toc());
  resource_system_start();
  resource_partition* p = resource_partition_get(3);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->slots.empty());
  request_script_pack_and_wait("quellanlogo");
  ASSERT_EQ(p->slots.size(), 1u);
  EXPECT_EQ(p->slots[0]->state, pack_slot_loaded);
  EXPECT_EQ(resource_partition_first_slot(3), p->slots[0]);
  request_script_pack_and_wait("quellanlogo");  // held already: nothing more
  EXPECT_EQ(p->slots.size(), 1u);
  release_script_pack_and_wait("quellanlogo");
  // Releasing empties the slot but leaves it in the partition's list, which is what lets the next
  // request use it again.
  EXPECT_EQ(p->slots[0]->state, pack_slot_empty);
  request_script_pack_and_wait("quellanlogo");
  EXPECT_EQ(p->slots.size(), 1u);
  EXPECT_EQ(p->slots[0]->state, pack_slot_loaded);
  request_script_pack_and_wait("no_such_pack");
  EXPECT_TRUE(capture_.contains("pack no_such_pack is not in the table of contents"));
  EXPECT_EQ(p->slots.size(), 1u);
}

// The budget rule of the tick.
TEST(StreamingBudget, RaisedWhileTheScreenIsBlackOrBeforeTheWorldStarts) {
  // Static, because the two lambdas below capture nothing and must still see the values of the
  // current case.
  static bool started, black;
  EXPECT_FLOAT_EQ(pack_streaming_budget(0.002f), 0.03f);  // no world yet
  pack_streaming_services game = {};
  game.world_started = [] { return started; };
  game.front_end_black = [] { return black; };
  scoped_install fakes(pack_streaming, game);
  // The budget is raised to at least 0.03 when the world has not started or the screen is black:
  // 0.002 becomes 0.03, while 0.05 is already larger and stays. Only a started world with a
  // visible screen keeps 0.002.
  struct {
    bool started, black;
    float budget, expected;
  } cases[] = {
      {false, false, 0.002f, 0.03f}, {true, true, 0.002f, 0.03f}, {true, false, 0.002f, 0.002f},
      {false, false, 0.05f, 0.05f},
  };
  for (const auto& c : cases) {
    started = c.started;
    black = c.black;
    EXPECT_FLOAT_EQ(pack_streaming_budget(c.budget), c.expected);
  }
}

std::vector<std::string> boot_steps;

TEST_F(Streamer, LoadGamePackRunsItsStepsInsideTheGamePacksContext) {
  root_.add_pack("game", text_pack({"boot"}));
  start({1});
  boot_steps.clear();
  game_pack_load_steps steps = {};
  steps.before_request = [] { boot_steps.push_back("parser"); };
  // Only the loaded event is recorded, so "forest" marks the end of the load and not its earlier
  // stages.
  steps.slot_callback = [](uint32_t event, pack_streamer*, resource_pack_slot*, time_budget*) {
    if (event == pack_event_loaded) boot_steps.push_back("forest");
    return false;
  };
  steps.inside_context = [](resource_pack_slot* s) {
    // "inside" needs both the game pack's slot as the current context and a successful lookup
    // through it.
    boot_steps.push_back(resource_context_current() == s && find_text("boot") != nullptr ? "inside" : "outside");
  };
  EXPECT_TRUE(load_game_pack(steps));
  EXPECT_EQ(boot_steps, (std::vector<std::string>{"parser", "forest", "inside"}));
  // load_game_pack must leave the context it entered, so the depth is back at zero.
  EXPECT_EQ(resource_context_depth(), 0u);
}

}  // namespace
