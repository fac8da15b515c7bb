/*
 * Runs the district natives by name on a small script stack, first without a region table and then
 * with one built from a two-district grid. A known word lies under the arguments, so the words
 * left afterwards show both the answer and whether the native took exactly what it should. The
 * region table is a global pointer, so a test that sets it must clear it again before its own
 * table goes away.
 */
#include "natives/city/district_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/strings/string_hash.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/library/script_native_test_support.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

// A native that pops one word too many loses this value, and one that leaves an argument behind
// shows an extra word above it.
constexpr uint32_t marker = 0x5A5A5A5A;

// Gives null for a name that is not listed. The caller owns the new function, which is made
// without an owning script class.
std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : district_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// Calls a native once with one word (or none) above a marker; the stack after.
std::vector<uint32_t> call(const char* name, const uint32_t* argument) {
  // Suits natives that finish at once: it expects the single call to return true, which the
  // waiting native does not do the first time.
  auto native = make_native(name);
  EXPECT_NE(native, nullptr) << name;
  native_test_thread t;
  t.word(marker);
  if (argument != nullptr) t.word(*argument);
  // The expectation on the pointer does not stop the function, so a missing native has to be
  // skipped here.
  if (native != nullptr) {
    EXPECT_TRUE(t.call(native.get())) << name;
  }
  return t.words();
}

// The grid is two wide and one high, which gives d_0_0 and d_1_0; the latter is regions[1] in the
// table.
district_graph two_districts() {
  std::vector<uint8_t> bytes = district_grid(2, 1, 10, 10, "d").build();
  district_graph g;
  district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test");
  return g;
}

TEST(DistrictNatives, WithoutARegionTableTheyOnlyTakeTheirArguments) {
  // This holds only if tests that ran earlier in the same process cleared the global pointer.
  ASSERT_EQ(world_region_table(), nullptr);
  const uint32_t id = compute_string_hash("d_0_0");
  for (const char* name : {"slf__lock_district__uint__t", "slf__unlock_district__uint__t",
                           "slf__purge_district__uint__t", "slf__force_region__uint__t",
                           "slf__unforce_region__uint__t"})
    EXPECT_EQ(call(name, &id), std::vector<uint32_t>{marker}) << name;
  EXPECT_EQ(call("slf__unforce_all_regions__t", nullptr), std::vector<uint32_t>{marker});
  EXPECT_EQ(call("slf__is_district_loaded__uint__t", &id), (std::vector<uint32_t>{marker, float_word(0.0f)}));
}

TEST(DistrictNatives, TheyReachTheWorldsRegionTable) {
  region_table table(two_districts());
  district_info_entry info[1] = {{"d_1_0", region_unknown_position, 0, 0}};
  table.apply_district_info(info, 1);
  set_world_region_table(&table);
  region* r = table.regions[1];
  const uint32_t id = compute_string_hash("d_1_0");
  const uint32_t other = compute_string_hash("d_0_0");  // no district info: no district id

  call("slf__lock_district__uint__t", &id);
  EXPECT_TRUE(r->flags & region_flag_locked);
  call("slf__unlock_district__uint__t", &id);
  EXPECT_FALSE(r->flags & region_flag_locked);
  call("slf__force_region__uint__t", &other);  // forcing goes by the name
  call("slf__force_region__uint__t", &id);
  // Both count, though only d_1_0 was given a district id.
  EXPECT_EQ(table.forced_regions.size(), 2u);
  call("slf__unforce_region__uint__t", &id);
  EXPECT_FALSE(r->flags & region_flag_forced);
  call("slf__unforce_all_regions__t", nullptr);
  EXPECT_TRUE(table.forced_regions.empty());

  EXPECT_EQ(call("slf__is_district_loaded__uint__t", &id), (std::vector<uint32_t>{marker, float_word(0.0f)}));
  worldly_pack_slot slot;
  slot.state = pack_slot_loaded;
  r->pack_slot = &slot;
  r->flags |= region_flag_loaded;
  EXPECT_EQ(call("slf__is_district_loaded__uint__t", &id), (std::vector<uint32_t>{marker, float_word(1.0f)}));
  EXPECT_EQ(call("slf__is_district_loaded__uint__t", &other), (std::vector<uint32_t>{marker, float_word(0.0f)}));
  // The slot is declared after the table and so is destroyed before it; the region must not keep
  // pointing at it.
  r->pack_slot = nullptr;
  set_world_region_table(nullptr);
}

TEST(DistrictNatives, WaitingForTheStreamerTakesFourSettledFramesAfterTheFirstCall) {
  auto native = make_native("slf__wait_for_streamer_to_reach_equilibrium__t");
  ASSERT_NE(native, nullptr);
  // One thread serves all the calls, because the count lives on its stack between them.
  native_test_thread t;
  t.word(marker);
  std::vector<bool> answers;
  // The limit of ten calls turns a native that never finishes into a failed comparison instead of
  // an endless loop.
  for (int i = 0; i < 10 && (answers.empty() || !answers.back()); ++i) answers.push_back(t.call(native.get()));
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, true}));
  // The slot that held the count is gone once the wait is over.
  EXPECT_EQ(t.words(), std::vector<uint32_t>{marker});
}

}  // namespace
