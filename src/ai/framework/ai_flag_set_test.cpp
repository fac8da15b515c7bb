/*
 * Tests the flag set through ai_root_inode: how its bits are filled from the fixed defaults, the
 * actor defaults and the module's parameters, what happens at and past the ends of the set, and
 * that threads sharing a word lose no writes. The module's typed parameter queries are tested too,
 * as they fall back on the same actor defaults. The fixture installs a lookup that answers from a
 * map and records each name, and a message hook that records reports. A set fills on first use, so
 * parameters have to be in place before a test first touches a flag.
 */
#include "ai/framework/ai_flag_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ai/modules/ai_root_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/base/process_flags.h"
#include "core/debug/platform_hooks.h"
#include "core/strings/string_hash.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// Default-value resources by name, as the loader would answer them.
std::map<uint32_t, param_list*> loaded_defaults;
// Holds each name asked for, found or not, so that tests can tell a kept answer from a repeated
// lookup.
std::vector<uint32_t> lookups;
const param_list* find_loaded(uint32_t name) {
  lookups.push_back(name);
  auto it = loaded_defaults.find(name);
  return it != loaded_defaults.end() ? it->second : nullptr;
}

std::vector<std::string> reports;
void keep_report(const char* text) { reports.emplace_back(text); }

class AiFlagSet : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_hooks = platform_hooks;
    platform_hooks.message_output = keep_report;
    reports.clear();
    lookups.clear();
    loaded_defaults.clear();
    // A root without a default_values_top_level parameter asks for this name, so the fixture's
    // list serves as its actor defaults.
    loaded_defaults[h("dvx_generic_actor_defaults")] = &defaults;
    ai_set_default_values_lookup(find_loaded);
  }
  void TearDown() override {
    ai_set_default_values_lookup(nullptr);
    platform_hooks = saved_hooks;
    // SetAfterBuildAndPackModeStaysClear ends with pack mode on; left so, the sets of later tests
    // would stay clear.
    pack_mode = false;
  }

  platform_hook_table saved_hooks;
  param_list defaults;
};

TEST_F(AiFlagSet, BuiltFromDefaultsThenActorDefaultsThenModule) {
  const int32_t slim = ai_flag_dictionary::instance()->find(h("is_slim_actor"));
  const int32_t strict = ai_flag_dictionary::instance()->find(h("super_recover_to_point_strict"));
  // The case table spells these two indices out as numbers, so the test stops here if the
  // dictionary places the names elsewhere.
  ASSERT_EQ(slim, 538);
  ASSERT_EQ(strict, 970);
  // One case is a set of parameters and the bits they should give. In "defaults alone",
  // super_recover_to_point_strict is 7 and bit 970 is expected on, since a non-zero int sets a
  // flag.
  struct flag_case {
    const char* what;
    std::vector<std::pair<const char*, int32_t>> defaults_ints;  // int parameters of the actor defaults
    std::vector<std::pair<const char*, int32_t>> module_ints;    // int parameters of the module
    std::vector<const char*> module_floats;                      // float parameters (value 1) of the module
    bool pack;
    std::vector<std::pair<int32_t, bool>> expect;
  } cases[] = {
      {"fresh set", {}, {}, {}, false, {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, false}, {10, false}, {538, false}}},
      {"module beats defaults", {{"is_slim_actor", 0}}, {{"is_slim_actor", 1}}, {}, false, {{538, true}}},
      {"module clears a default", {{"IS_SLIM_ACTOR", 1}}, {{"is_slim_actor", 0}}, {}, false, {{538, false}}},
      {"defaults alone", {{"is_slim_actor", 1}, {"super_recover_to_point_strict", 7}}, {}, {}, false, {{538, true}, {970, true}}},
      {"parameters reach the fixed defaults", {{"sync_anim_disallow_looping", 0}}, {{"being_web_saved", 1}}, {}, false, {{3, false}, {0, true}}},
      {"non-int parameter ignored", {}, {}, {"is_slim_actor", "sync_anim_ignore_time"}, false, {{538, false}, {4, true}}},
      {"names outside the dictionary ignored", {{"not_a_flag", 1}}, {{"team", 3}}, {}, false, {{2, true}, {538, false}}},
      {"pack building: all clear", {{"is_slim_actor", 1}}, {{"is_slim_actor", 1}}, {}, true, {{2, false}, {3, false}, {4, false}, {538, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    param_list fresh_defaults;
    // A new list for each case keeps its parameters out of the next. The new root matters as much,
    // since a root keeps the defaults it has found and its set, once built, is not filled again.
    loaded_defaults[h("dvx_generic_actor_defaults")] = &fresh_defaults;
    ai_root_inode root;
    for (const auto& [name, v] : c.defaults_ints) fresh_defaults.set_int(h(name), v);
    for (const auto& [name, v] : c.module_ints) root.params().set_int(h(name), v);
    for (const char* name : c.module_floats) root.params().set_float(h(name), 1.0f);
    pack_mode = c.pack;
    for (const auto& [index, on] : c.expect) EXPECT_EQ(root.get_flag(index), on) << index;
    pack_mode = false;
  }
}

TEST_F(AiFlagSet, SetAfterBuildAndPackModeStaysClear) {
  ai_root_inode root;
  root.set_flag(538, true);
  EXPECT_TRUE(root.get_flag(538));
  EXPECT_TRUE(root.get_flag(3));  // setting built the set first
  root.set_flag(3, false);
  EXPECT_FALSE(root.get_flag(3));

  ai_root_inode packing;
  pack_mode = true;
  // In pack mode the write does reach the words, but built stays 0, so the read that follows
  // clears and refills the set and the bit is lost.
  packing.set_flag(538, true);
  EXPECT_FALSE(packing.get_flag(538));
}

TEST_F(AiFlagSet, OverrideListReplacesTheOwnList) {
  ai_root_inode root;
  // The module owns its override list.
  param_list& override_list = *(root.override_params = new param_list());
  // Each flag is named in one list only, which shows that the lists are not merged: the own list's
  // is_inside_car is not seen at all while an override list stands.
  root.params().set_int(h("is_inside_car"), 1);
  root.params().set_float(h("speed"), 2.0f);
  override_list.set_int(h("attached_to_ped"), 1);
  override_list.set_float(h("speed"), 5.0f);
  EXPECT_FALSE(root.is_inside_car());
  EXPECT_TRUE(root.is_attached_to_ped());
  EXPECT_EQ(root.get_float_param(h("speed")), 5.0f);
}

TEST_F(AiFlagSet, IndicesOutsideTheSetReadFalseAndAreNotWritten) {
  ai_root_inode root;
  // Fills the set before the snapshot. The calls in the loop return before filling, so without
  // this read built would still be 0 at the check below.
  root.get_flag(0);
  uint32_t before[ai_flag_set::word_count];
  std::memcpy(before, root.flags->words, sizeof(before));
  // The set holds 34 * 32 = 1088 bits, so 1088 is the first index past its end; -1 is what a
  // failed dictionary lookup gives.
  for (int32_t index : {-1, 1088, 1089, 5000, -100000}) {
    root.set_flag(index, true);
    EXPECT_FALSE(root.get_flag(index)) << index;
  }
  EXPECT_EQ(std::memcmp(before, root.flags->words, sizeof(before)), 0);
  // These fields lie right behind the words: 1088 >> 5 is 34, which would be the four bytes at
  // offset 152 that begin with built, and owner follows at 156.
  EXPECT_EQ(root.flags->owner, &root);
  EXPECT_EQ(root.flags->built, 1);
  // Five indices, each reported once by the set and once by the get.
  EXPECT_EQ(reports.size(), 10u);
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("-1"), std::string::npos) << reports[0];
  // The last index inside the set works.
  root.set_flag(1087, true);
  EXPECT_TRUE(root.get_flag(1087));
  // 1087 is 33 * 32 + 31, the top bit of the last word.
  EXPECT_EQ(root.flags->words[33], 0x80000000u);
}

TEST_F(AiFlagSet, TypedQueriesFallBackToTheActorDefaults) {
  ai_root_inode root;
  defaults.set_float(h("run_speed"), 6.5f);
  defaults.set_int(h("max_targets"), 3);
  defaults.set_vector3d(h("offset"), vector3d(1, 2, 3));
  root.params().set_float(h("walk_speed"), 1.5f);

  bool missing = false;
  EXPECT_EQ(root.get_float_param(h("walk_speed"), &missing), 1.5f);
  EXPECT_FALSE(missing);
  // With a missing flag the defaults are not asked.
  EXPECT_EQ(root.get_float_param(h("run_speed"), &missing), 0.0f);
  EXPECT_TRUE(missing);
  EXPECT_TRUE(lookups.empty());
  EXPECT_EQ(root.get_float_param(h("run_speed")), 6.5f);
  EXPECT_EQ(root.get_int_param(h("max_targets")), 3);
  // Reset so that the true expected below comes from this query and not from the earlier one.
  missing = false;
  EXPECT_EQ(root.get_int_param(h("max_targets"), &missing), 0);
  EXPECT_TRUE(missing);
  vector3d v = root.get_vector3d_param(h("offset"));
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.z, 3.0f);
  v = root.get_vector3d_param(h("absent"));
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(root.get_float_param(h("absent")), 0.0f);
  // Found once, kept.
  EXPECT_EQ(lookups, std::vector<uint32_t>{h("dvx_generic_actor_defaults")});
}

TEST_F(AiFlagSet, ActorDefaultsNamedByTheModuleAndRetriedUntilFound) {
  ai_root_inode root;
  root.params().set_string(h("default_values_top_level"), "boss_defaults");
  // Nothing is loaded under the name yet, and the null is not kept: each call looks again, which
  // gives the two entries checked below.
  EXPECT_EQ(root.get_actor_defaults(), nullptr);
  EXPECT_EQ(root.get_actor_defaults(), nullptr);
  EXPECT_EQ(lookups, (std::vector<uint32_t>{h("boss_defaults"), h("boss_defaults")}));
  param_list boss;
  boss.set_int(h("is_slim_actor"), 1);
  loaded_defaults[h("boss_defaults")] = &boss;
  EXPECT_EQ(root.get_actor_defaults(), &boss);
  // The first flag read of this root, so the set fills only now, with the boss list already found.
  EXPECT_TRUE(root.get_flag(538));
}

TEST_F(AiFlagSet, ThreadsSettingBitsOfOneWordLoseNone) {
  // AI jobs of different states set flags that share a word. Each thread
  // owns its bits, so any bit that does not read back as written was lost
  // to another thread's write of the same word.
  ai_root_inode root;
  constexpr int threads = 4;
  std::atomic<int> lost{0};
  std::vector<std::thread> workers;
  // No flag is touched before the threads start, so the set's first fill also happens among them.
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&root, &lost, t] {
      for (int round = 0; round < 20000; ++round) {
        // Thread t has the five bits from 12 + 5t: thread 0 has 12-16 and thread 3 has 27-31.
        const int32_t index = 12 + t * 5 + round % 5;  // bits 12-31 of word 0
        // The value flips once all five bits have been written: rounds 0-4 turn them on, rounds
        // 5-9 off.
        const bool on = (round / 5) % 2 == 0;
        root.set_flag(index, on);
        if (root.get_flag(index) != on) lost.fetch_add(1);
      }
      // The last rounds leave the bits off (19999 / 5 is 3999, an odd number), so they are turned
      // on for the check of the whole word.
      for (int b = 0; b < 5; ++b) root.set_flag(12 + t * 5 + b, true);
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(lost.load(), 0);
  // Bits 12-31 make 0xFFFFF000; bits 2, 3 and 4 are fixed defaults that no thread writes and that
  // must survive.
  EXPECT_EQ(root.flags->words[0], 0xFFFFF000u | (1u << 2) | (1u << 3) | (1u << 4));
}

}  // namespace
