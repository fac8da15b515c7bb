#include "natives/actors/peds/population_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/peds/spawn_tables/spawn_table_manager.h"

namespace {

uint32_t word(const script_ref_item* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }

class PopulationNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    create_script_ref_table();
    array = create_script_array(nullptr);
    saved = g_spawn_table_manager;
    g_spawn_table_manager = &manager;
  }
  void TearDown() override {
    g_spawn_table_manager = saved;
    destroy_script_ref_table();
  }
  // The native run from a thread of the instance.
  std::vector<uint32_t> call_as(script_instance* caller, const char* name, std::initializer_list<uint32_t> args) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : population_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    EXPECT_NE(native, nullptr) << name;
    if (!native) return {};
    native_test_thread t;
    t.thread.instance = caller;
    t.word(0x5A5A5A5A);
    for (uint32_t w : args) t.word(w);
    EXPECT_TRUE(t.call(native.get()));
    std::vector<uint32_t> out = t.words();
    out.erase(out.begin());
    return out;
  }
  script_instance* caller() { return reinterpret_cast<script_instance*>(caller_bytes); }

  spawn_table_manager manager;
  spawn_table_manager* saved = nullptr;
  script_ref_item* array = nullptr;
  alignas(8) uint8_t caller_bytes[sizeof(script_instance)] = {};
};

// A mission's category is listed by its number; a caller that is no
// cross-neighbourhood spawn's script reads wall index -1; a caller without a
// live item reads the zero spawn position and no valid spawn.
TEST_F(PopulationNatives, CategoriesWallIndexAndTheDefaultsOfACallerWithoutALiveItem) {
  call_as(caller(), "slf__create_category_for_mission__str__t", {text_word("heist")});
  call_as(caller(), "slf__get_all_city_life_of_category__str__dynamic_array__t", {text_word("heist"), word(array)});
  ASSERT_EQ(array->count, 1u);
  const float id = word_float(*reinterpret_cast<const uint32_t*>(script_array_read(nullptr, array, 0).bytes));
  EXPECT_EQ(static_cast<uint32_t>(id), manager.selection.mission_categories["heist"][0].id);
  EXPECT_EQ(word_float(call_as(caller(), "slf__get_safe_zone_wall_index__t", {}).at(0)), -1.0f);
  EXPECT_EQ(word_float(call_as(caller(), "slf__is_valid_spawn__num__t", {0x42C80000u}).at(0)), 0.0f);  // 100.0
  const std::vector<uint32_t> at = call_as(caller(), "slf__get_spawn_position__t", {});
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(word_float(at[0]), 0.0f);
}

}  // namespace
