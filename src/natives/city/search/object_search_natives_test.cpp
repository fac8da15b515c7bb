/*
 * Runs the throwable search and the marker-name native through their script names, with arguments
 * packed as 32-bit words. The fixture builds a city without crates, files its own actors in the
 * entity grid and gives them manipulable interfaces with chosen flags. The natives append to one
 * shared script array, whose count and raw bytes the tests read back. Nothing empties that array
 * between calls, so counts add up within a test.
 */
#include "natives/city/search/object_search_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "natives/native_call_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/game/props/prop_scene_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

// Copies the float's bits into a word, since a cast would convert the value instead: 1.0f must
// arrive as 0x3F800000, not as 1.
uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Manipulable objects on actors filed in the test city's entity grid.
class ObjectSearchNatives : public ::testing::Test {
 protected:
  // With no crates in the scene, the filed actors are the throwables the counts rely on.
  static prop_scene::desc empty_city() {
    prop_scene::desc d;
    d.crates = 0;
    d.start = false;
    return d;
  }
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    create_script_ref_table();
    array = create_script_array(nullptr);
  }
  // The actors leave the grid before they are destroyed, so it never holds a pointer to a freed
  // one.
  void TearDown() override {
    for (auto& a : plain) the_entity_grid().remove(a.get());
    plain.clear();
    destroy_script_ref_table();
  }
  // Makes a visible actor, files it under a one-unit cube centred on the point and returns its
  // interface. The fixture keeps ownership of the actor. The flags are overwritten whole, so the
  // caller alone decides whether the object counts as throwable.
  manip_obj_interface* filed(const vector3d& at, uint32_t flags) {
    plain.push_back(std::make_unique<actor>(string_hash("PLAIN"), 0));
    actor* a = plain.back().get();
    a->flags |= entity_base::flag_visible;
    a->set_abs_position(at);
    the_entity_grid().place(a, vector3d(at.x - 0.5f, at.y - 0.5f, at.z - 0.5f),
                            vector3d(at.x + 0.5f, at.y + 0.5f, at.z + 0.5f));
    auto* m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
        a, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
    m->manip_flags = flags;
    return m;
  }
  // Elements are raw bytes, so each handle is copied out of the first four.
  std::vector<uint32_t> handles() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < array->count; ++i) {
      uint32_t h;
      std::memcpy(&h, array->elements[i].bytes, 4);
      out.push_back(h);
    }
    return out;
  }
  // Searches around (10, 1, 10) with radius 20, which takes in the points 12, 14 and 16 on x. The
  // last argument, 0, leaves placeholder vehicles out.
  void throwable(float most) {
    EXPECT_TRUE(call_listed_native(object_search_natives(),
                                   "slf__find_throwable_manip_obj__vector3d__num__num__dynamic_array__num__t",
                                   {num(10), num(1), num(10), num(20), num(most), word(), num(0)})
                    .empty());
  }
  uint32_t word() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array)); }

  prop_scene::scene scene{empty_city()};
  std::vector<std::unique_ptr<actor>> plain;
  script_ref_item* array = nullptr;
};

// Only throwable objects are taken, up to the count, appended after what
// the array holds; a count of 0 takes none.
TEST_F(ObjectSearchNatives, TheThrowableSearchTakesThrowableObjectsUpToTheCount) {
  // This one lacks the throwable flag, so its handle must not turn up in the results.
  filed(vector3d(12, 1, 10), 0);
  manip_obj_interface* a = filed(vector3d(14, 1, 10), manip_obj_interface::flag_throwable);
  manip_obj_interface* b = filed(vector3d(16, 1, 10), manip_obj_interface::flag_throwable);
  // A count of 0 makes the native return before it searches.
  throwable(0.0f);
  EXPECT_EQ(array->count, 0u);
  throwable(1.0f);
  ASSERT_EQ(array->count, 1u);
  // Either object may come first, because the test does not rely on the order of the search.
  const uint32_t first = handles()[0];
  EXPECT_TRUE(first == a->get_owner()->handle || first == b->get_owner()->handle);
  // The limit counts what one call appends, not what the array holds: 1 already there plus 2 found
  // gives 3. The first handle therefore appears twice, while the two new ones must differ.
  throwable(5.0f);
  const std::vector<uint32_t> got = handles();
  ASSERT_EQ(got.size(), 3u) << "two more appended";
  EXPECT_NE(got[1], got[2]);
  for (uint32_t h : got) EXPECT_TRUE(h == a->get_owner()->handle || h == b->get_owner()->handle);
}

// An entity that is not an actor's conglomerate has no marker names.
TEST_F(ObjectSearchNatives, MarkerNamesNeedAnActorsConglomerate) {
  // The owner is an actor but no conglomerate, so the native returns before it appends.
  manip_obj_interface* m = filed(vector3d(12, 1, 10), 0);
  EXPECT_TRUE(call_listed_native(object_search_natives(), "slf__entity__get_marker_names__dynamic_array__t",
                                 {m->get_owner()->handle, word()})
                  .empty());
  EXPECT_EQ(array->count, 0u);
}

}  // namespace
