#include "natives/actors/peds/spawn_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/peds/spawn_tables/no_spawn_zones.h"
#include "world/peds/spawn_tables/spawn_table_manager.h"

namespace {

uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
uint32_t word(const script_ref_item* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }

class SpawnNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    create_script_ref_table();
    array = create_script_array(nullptr);
    g_spawn_table_manager = new spawn_table_manager();
  }
  void TearDown() override {
    delete g_spawn_table_manager;
    g_spawn_table_manager = nullptr;
    clear_debris_zones();
    destroy_script_ref_table();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(spawn_natives(), name, args);
  }
  void points(std::initializer_list<vector3d> list) {
    script_array_resize(array, static_cast<uint32_t>(list.size()));
    uint32_t i = 0;
    for (const vector3d& p : list) std::memcpy(array->elements[i++].bytes, &p, sizeof p);
  }
  // (name, point) through the named test function: 1 or 0.
  float within(const char* function, const char* name, const vector3d& p) {
    const std::vector<uint32_t> out = call(function, {text_word(name), num(p.x), num(p.y), num(p.z)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  script_ref_item* array = nullptr;
};

constexpr const char* in_no_spawn = "slf__is_point_within_no_spawn_zone__str__vector3d__t";
constexpr const char* in_region = "slf__is_point_within_arbitrary_region__str__vector3d__t";

TEST_F(SpawnNatives, NoSpawnZonesAndArbitraryRegionsAreTwoCollections) {
  call("slf__add_no_spawn_zone__str__vector3d__num__t", {text_word("plaza"), num(10), num(0), num(10), num(5)});
  points({{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}});
  call("slf__add_arbitrary_region__str__dynamic_array__t", {text_word("park"), word(array)});

  EXPECT_EQ(within(in_no_spawn, "plaza", {10, 0, 14}), 1.0f);
  EXPECT_EQ(within(in_no_spawn, "plaza", {15, 0, 10}), 0.0f) << "on the sphere: outside";
  EXPECT_EQ(within(in_no_spawn, "park", {10, 0, 10}), 0.0f) << "a region is no no-spawn zone";
  EXPECT_EQ(within(in_region, "park", {10, 90, 10}), 1.0f);
  EXPECT_EQ(within(in_region, "park", {25, 0, 10}), 0.0f);
  EXPECT_EQ(within(in_region, "plaza", {10, 0, 10}), 0.0f);

  call("slf__remove_no_spawn_zone__str__t", {text_word("plaza")});
  EXPECT_EQ(within(in_no_spawn, "plaza", {10, 0, 10}), 0.0f);
  EXPECT_EQ(g_spawn_table_manager->selection.no_spawn_zones.zones(), nullptr);
  call("slf__remove_arbitrary_region__str__t", {text_word("park")});
  EXPECT_EQ(g_spawn_table_manager->selection.arbitrary_regions.zones(), nullptr);

  points({{0, 0, 0}, {4, 0, 0}, {0, 0, 4}});
  call("slf__add_no_spawn_zone__str__dynamic_array__t", {text_word("corner"), word(array)});
  EXPECT_EQ(within(in_no_spawn, "corner", {1, 0, 1}), 1.0f);
  call("slf__add_arbitrary_region__str__vector3d__num__t", {text_word("ring"), num(0), num(0), num(0), num(3)});
  EXPECT_EQ(within(in_region, "ring", {0, 2, 0}), 1.0f) << "a sphere measures height too";
  EXPECT_EQ(within(in_region, "ring", {0, 3.5f, 0}), 0.0f);
}

TEST_F(SpawnNatives, WithoutTheSpawnTablesNamedZonesAreIgnoredButDebrisZonesAreNot) {
  delete g_spawn_table_manager;
  g_spawn_table_manager = nullptr;
  call("slf__add_no_spawn_zone__str__vector3d__num__t", {text_word("plaza"), num(0), num(0), num(0), num(5)});
  EXPECT_EQ(within(in_no_spawn, "plaza", {0, 0, 0}), 0.0f);
  call("slf__remove_arbitrary_region__str__t", {text_word("plaza")});

  call("slf__add_debris_no_spawn_zone__str__vector3d__num__t", {text_word("crater"), num(0), num(0), num(0), num(5)});
  points({{10, 0, 10}, {20, 0, 10}, {20, 0, 20}});
  call("slf__add_debris_no_spawn_zone__str__dynamic_array__t", {text_word("crater"), word(array)});
  ASSERT_NE(debris_zones(), nullptr);
  ASSERT_EQ(debris_zones()->size(), 2u);
  EXPECT_TRUE(debris_zones_contain(vector3d(1, 0, 1)));
  EXPECT_TRUE(debris_zones_contain(vector3d(18, 0, 12)));
  EXPECT_STREQ((*debris_zones())[1]->name.c_str(), "crater");
}

}  // namespace
