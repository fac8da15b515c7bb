/*
 * Calls the script functions of population_natives() by name and checks the stack words they leave
 * and the manager state they change. A call pushes its arguments as 32-bit words onto a test
 * thread, names the calling instance and runs the native; arrays go in by address and are read
 * back afterwards. Both fixtures put a manager of their own into g_spawn_table_manager and restore
 * the earlier one in TearDown, because the natives find their state through that global alone.
 */
#include "natives/actors/peds/population_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/peds/cross_spawn_state.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// An array argument is one 32-bit stack word holding the item's address, so the round trip works
// only while that address fits in 32 bits.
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
    // Owns the object that entry.make creates, so it is freed on every return path.
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : population_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    EXPECT_NE(native, nullptr) << name;
    // EXPECT_NE records the failure but does not end the function, so the null case has to leave
    // here.
    if (!native) return {};
    native_test_thread t;
    t.thread.instance = caller;
    // A marker below the arguments plays the part of what the script already had on its stack. A
    // native without arguments that pushes one number leaves two words, marker and result; the
    // marker is dropped below, so at(0) is the result.
    t.word(0x5A5A5A5A);
    for (uint32_t w : args) t.word(w);
    // True means the native finished; a native that has to wait answers false and is called again.
    EXPECT_TRUE(t.call(native.get()));
    std::vector<uint32_t> out = t.words();
    out.erase(out.begin());
    return out;
  }
  script_instance* caller() { return reinterpret_cast<script_instance*>(caller_bytes); }

  spawn_table_manager manager;
  spawn_table_manager* saved = nullptr;
  script_ref_item* array = nullptr;
  // Zero-filled storage of the right size and alignment, not a constructed instance. No live item
  // names it as its script, which is what makes the natives fall back to their defaults.
  alignas(8) uint8_t caller_bytes[sizeof(script_instance)] = {};
};

// A mission's category is listed by its number; a caller that is no
// cross-neighbourhood spawn's script reads wall index -1 as an unsigned
// word, 4294967296.0; a caller without a
// live item reads the zero spawn position and no valid spawn.
TEST_F(PopulationNatives, CategoriesWallIndexAndTheDefaultsOfACallerWithoutALiveItem) {
  call_as(caller(), "slf__create_category_for_mission__str__t", {text_word("heist")});
  call_as(caller(), "slf__get_all_city_life_of_category__str__dynamic_array__t", {text_word("heist"), word(array)});
  ASSERT_EQ(array->count, 1u);
  // Script numbers are floats, so the category's id arrives as float bits in the element and is
  // turned back into an integer for the comparison.
  const float id = word_float(*reinterpret_cast<const uint32_t*>(script_array_read(nullptr, array, 0).bytes));
  EXPECT_EQ(static_cast<uint32_t>(id), manager.selection.mission_categories["heist"][0].id);
  // Index -1 as an unsigned word is 4294967295, which a float cannot hold exactly; it rounds up to
  // 4294967296.
  EXPECT_EQ(word_float(call_as(caller(), "slf__get_safe_zone_wall_index__t", {}).at(0)), 4294967296.0f);
  EXPECT_EQ(word_float(call_as(caller(), "slf__is_valid_spawn__num__t", {0x42C80000u}).at(0)), 0.0f);  // 100.0
  const std::vector<uint32_t> at = call_as(caller(), "slf__get_spawn_position__t", {});
  // ASSERT rather than EXPECT, since at[0] is read next and a short result would be indexed out of
  // range.
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(word_float(at[0]), 0.0f);
}

// A live item whose script is the one the test names.
struct running_item : active_spawn_item {
  // The overrides do no work: the tests only set `script` on such an item and let the natives
  // compare it with the caller.
  bool try_activate() override { return true; }
  bool release(bool) override { return true; }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>*) const override {}
};

// A cross-neighbourhood item of 50 s stages with two points, whose live
// item runs `ours`; `other` runs nothing of it.
class SafeZoneWalls : public ::testing::Test {
 protected:
  void SetUp() override {
    create_script_ref_table();
    array = create_script_array(nullptr);
    saved = g_spawn_table_manager;
    g_spawn_table_manager = &manager;
    item.stage_time = 50.0f;
    cross_spawn_state& s = item.run_state();
    // Two points mean two walls, the length to which saved percentages are filled up or cut.
    s.points = {&points[0], &points[1]};
    s.live_item = &live;
    live.script = ours;
    manager.selection.cross_neighborhood_items.push_back(&item);
  }
  void TearDown() override {
    // The lists hold plain pointers. Members are destroyed in reverse order, so `item` goes before
    // `manager`, and an entry left here would outlive what it points at.
    manager.selection.cross_neighborhood_items.clear();
    manager.selection.quest_cross_neighborhood_items.clear();
    // The run state points at `points` and `live`, which are destroyed before `item`, so it is
    // released while they still exist.
    item.release_members();
    g_spawn_table_manager = saved;
    destroy_script_ref_table();
  }

  // The native by name, called by a thread of `caller`; the numbers it
  // leaves.
  std::vector<float> call(const char* name, script_instance* caller, std::initializer_list<uint32_t> args) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : population_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    EXPECT_NE(native, nullptr) << name;
    if (!native) return {};
    native_test_thread t;
    t.thread.instance = caller;
    // No marker is pushed here, unlike in PopulationNatives::call_as, so the numbers returned are
    // the native's results alone.
    for (uint32_t w : args) t.word(w);
    EXPECT_TRUE(t.call(native.get()));
    return t.nums();
  }
  // Resizes first so that the elements exist, then writes the raw float bits into them; an empty
  // list leaves a count of 0.
  void fill(const std::vector<float>& values) {
    script_array_resize(array, static_cast<uint32_t>(values.size()));
    uint32_t i = 0;
    for (float f : values) std::memcpy(array->elements[i++].bytes, &f, sizeof f);
  }
  std::vector<float> contents() const {
    std::vector<float> out(array->count);
    for (uint32_t i = 0; i < array->count; ++i) std::memcpy(&out[i], array->elements[i].bytes, sizeof(float));
    return out;
  }
  void save(script_instance* caller, const std::vector<float>& fractions) {
    fill(fractions);
    call("slf__save_safe_zone_wall_percentages__dynamic_array__t", caller, {word(array)});
  }
  std::vector<float> read(script_instance* caller) {
    // Emptied first, so what contents() returns was put there by the native.
    fill({});
    call("slf__get_safe_zone_wall_percentages__dynamic_array__t", caller, {word(array)});
    return contents();
  }
  std::vector<float> timers() const { return item.state->timers; }

  spawn_table_manager manager;
  spawn_table_manager* saved = nullptr;
  cross_neighborhood_spawn item;
  reserved_spawn_position points[2]{};
  running_item live;
  script_ref_item* array = nullptr;
  // Only their addresses are compared.
  alignas(8) uint8_t instance_bytes[2][sizeof(script_instance)] = {};
  script_instance* ours = reinterpret_cast<script_instance*>(instance_bytes[0]);
  script_instance* other = reinterpret_cast<script_instance*>(instance_bytes[1]);
};

// A fraction times the 50 s stage is the timer: 0.5 gives 25 s and 0.2 gives 10 s, and reading
// divides back. A point without a fraction gets the whole 50 s and reads 1.0; a third fraction for
// two points is dropped.
TEST_F(SafeZoneWalls, PercentagesAreTheStageTimeLeftPerPoint) {
  const struct {
    const char* what;
    std::vector<float> saved;
    std::vector<float> timers;
    std::vector<float> read;
  } cases[] = {
      {"one per point", {0.5f, 0.2f}, {25.0f, 10.0f}, {0.5f, 0.2f}},
      {"an empty save empties the timers", {}, {}, {}},
      {"too few: the rest start a full stage", {0.5f}, {25.0f, 50.0f}, {0.5f, 1.0f}},
      {"too many: cut to the points", {0.5f, 0.25f, 1.0f}, {25.0f, 12.5f}, {0.5f, 0.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Left-over timers, so the empty case shows that saving clears them and no case leans on the
    // one before.
    item.state->timers = {1.0f, 2.0f};
    save(ours, c.saved);
    EXPECT_EQ(timers(), c.timers);
    EXPECT_EQ(read(ours), c.read);
  }
}

// With a stage time of 0 the division would give infinity for 12 and NaN for 0, so the native has
// to answer 0 for both.
TEST_F(SafeZoneWalls, WithoutAStageTimeEveryWallReadsAsSpent) {
  item.stage_time = 0.0f;
  item.state->timers = {12.0f, 0.0f};
  EXPECT_EQ(read(ours), (std::vector<float>{0.0f, 0.0f}));
}

// The stage is kept as an unsigned integer: 2.7 is stored as 2, negative figures stop at 0, and
// 1.0e20 stops at the largest word, which reads back as 4294967296.0.
TEST_F(SafeZoneWalls, TheIndexIsTheCurrentStageTruncated) {
  const struct {
    float set;
    float got;
  } cases[] = {{2.7f, 2.0f}, {0.0f, 0.0f}, {-3.0f, 0.0f}, {1.0e20f, 4294967296.0f}, {-3.0e9f, 0.0f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    call("slf__set_safe_zone_wall_index__num__t", ours, {float_word(c.set)});
    EXPECT_EQ(call("slf__get_safe_zone_wall_index__t", ours, {}), std::vector<float>{c.got}) << c.set;
  }
}

TEST_F(SafeZoneWalls, ACallerThatIsNoCrossSpawnsScriptGetsTheDefaults) {
  // Values that differ from the defaults, so a write let through for the wrong caller would show
  // at the end.
  item.state->current_stage = 1;
  item.state->timers = {5.0f, 5.0f};
  EXPECT_EQ(call("slf__get_safe_zone_wall_index__t", other, {}), std::vector<float>{4294967296.0f});
  EXPECT_EQ(call("slf__get_safe_zone_wall_index__t", nullptr, {}), std::vector<float>{4294967296.0f});
  call("slf__set_safe_zone_wall_index__num__t", other, {float_word(3.0f)});
  save(other, {0.9f});
  // A 7.0 that the native would have to overwrite or clear if it treated this caller as the item's
  // script.
  fill({7.0f});
  call("slf__get_safe_zone_wall_percentages__dynamic_array__t", other, {word(array)});
  EXPECT_EQ(contents(), std::vector<float>{7.0f}) << "the array is left as it was";
  EXPECT_EQ(item.state->current_stage, 1u);
  EXPECT_EQ(timers(), (std::vector<float>{5.0f, 5.0f}));
}

TEST_F(SafeZoneWalls, ACrossSpawnIsActiveWhileEitherListHoldsOne) {
  constexpr const char* active = "slf__is_cross_neighborhood_spawn_active__t";
  // A null caller is enough: the answer depends on the two lists, not on who asks.
  EXPECT_EQ(call(active, nullptr, {}), std::vector<float>{1.0f});
  manager.selection.cross_neighborhood_items.clear();
  EXPECT_EQ(call(active, nullptr, {}), std::vector<float>{0.0f});
  manager.selection.quest_cross_neighborhood_items.push_back(&item);
  EXPECT_EQ(call(active, nullptr, {}), std::vector<float>{1.0f});
  g_spawn_table_manager = nullptr;
  EXPECT_EQ(call(active, nullptr, {}), std::vector<float>{0.0f}) << "no manager";
  g_spawn_table_manager = &manager;
}

TEST_F(SafeZoneWalls, TheQuestListsItemsAnswerTooAndTheFirstListedWins) {
  cross_neighborhood_spawn quest_item;
  quest_item.stage_time = 10.0f;
  // Declared after quest_item and so destroyed before it, which is why the item is released by
  // hand at the end of the test.
  running_item quest_live;
  quest_live.script = other;
  quest_item.run_state().live_item = &quest_live;
  quest_item.state->current_stage = 4;
  manager.selection.quest_cross_neighborhood_items.push_back(&quest_item);
  item.state->current_stage = 1;
  // `other` matches nothing in the ordinary list, so the search goes on to the quest list and
  // finds stage 4.
  EXPECT_EQ(call("slf__get_safe_zone_wall_index__t", other, {}), std::vector<float>{4.0f});
  // The same script behind both: the ordinary list is asked first.
  quest_live.script = ours;
  EXPECT_EQ(call("slf__get_safe_zone_wall_index__t", ours, {}), std::vector<float>{1.0f});
  manager.selection.quest_cross_neighborhood_items.clear();
  quest_item.release_members();
}

}  // namespace

namespace {

// The bit pattern of a float as a stack word, the form in which a script passes a number.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The figures scripts set on city life land in the manager's fields.
TEST_F(PopulationNatives, TheCityLifeSettersReachTheManagersFields) {
  // Counts are truncated, not rounded: 7.9 becomes 7.
  call_as(caller(), "slf__set_max_active_spawn_items__num__t", {num_word(7.9f)});
  EXPECT_EQ(manager.selection.max_active_spawn_items, 7u);
  call_as(caller(), "slf__set_spawn_placement_figures__num__num__num__num__t",
          {num_word(50.0f), num_word(120.0f), num_word(250.0f), num_word(30.0f)});
  EXPECT_EQ(manager.spawn_min_distance, 50.0f);
  EXPECT_EQ(manager.spawn_max_distance, 120.0f);
  EXPECT_EQ(manager.despawn_distance, 250.0f);
  EXPECT_EQ(manager.lookahead_distance, 30.0f);
  call_as(caller(), "slf__set_street_percent_override__num__num__t", {num_word(0.6f), num_word(1.0f)});
  EXPECT_EQ(manager.street_percent, 0.6f);
  EXPECT_EQ(manager.street_percent_override, 1);
  call_as(caller(), "slf__set_collectibles_disabled__num__t", {num_word(1.0f)});
  EXPECT_EQ(manager.collectibles_disabled, 1);
  // The leading 1.0 switches the override on. The next two figures are the least and greatest
  // count, 2.5 cut to 2 and 6 kept; the last is the completions before a rest.
  call_as(caller(), "slf__toggle_override_spawn_pacing_in_mission__num__num__num__num__num__num__num__t",
          {num_word(1.0f), num_word(2.5f), num_word(6.0f), num_word(10.0f), num_word(4.0f), num_word(8.0f),
           num_word(3.0f)});
  const spawn_pacing_table* t = manager.selection.pacing_table_in_force();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->min_count, 2u);
  EXPECT_EQ(t->max_count, 6u);
  EXPECT_EQ(t->completions_to_rest, 3u);
  EXPECT_EQ(word_float(call_as(caller(), "slf__is_in_stars_mode__t", {}).at(0)), 0.0f);
}

// A mission's extra item waits while the memory service loads: the call is
// not finished and is made again.
TEST_F(PopulationNatives, AMissionItemWaitsWhileTheMemoryServiceLoads) {
  region_spawn_manager* saved_spawn = g_region_spawn_manager;
  alignas(8) uint8_t spawn_bytes[sizeof(region_spawn_manager)] = {};
  g_region_spawn_manager = reinterpret_cast<region_spawn_manager*>(spawn_bytes);  // only its presence is asked
  mission_memory_manager memory;
  mission_memory_manager* saved_memory = g_mission_memory_manager;
  g_mission_memory_manager = &memory;
  // A non-zero count stands for a load still running, which is what makes the native wait.
  memory.in_flight = 1;
  std::unique_ptr<script_library_function> native;
  for (const script_core_native& entry : population_natives())
    if (std::string(entry.name) == "slf__push_spawn_item_during_mission__str__t") native.reset(entry.make(nullptr));
  ASSERT_NE(native, nullptr);
  native_test_thread t;
  t.thread.instance = caller();
  // Pushed once for both calls: a native that waits must leave its argument on the stack for the
  // repeat.
  t.word(text_word("mission_thug"));
  EXPECT_FALSE(t.call(native.get())) << "it waits for the load";
  memory.in_flight = 0;
  EXPECT_TRUE(t.call(native.get()));
  // Both globals point at locals of this test, so they are put back before those go out of scope.
  g_mission_memory_manager = saved_memory;
  g_region_spawn_manager = saved_spawn;
}

}  // namespace
