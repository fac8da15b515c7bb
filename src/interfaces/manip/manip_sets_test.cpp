// The searches around a point and the pile a pick-up wakes, on crates of the
// test city's physics world.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"

namespace {

manip_obj_interface* manip_on(entity_base* e) {
  return static_cast<manip_obj_interface*>(interface_table_get_or_create(
      e, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
}

class ManipFind : public ::testing::Test {
 protected:
  static prop_scene::desc empty_city() {
    prop_scene::desc d;
    d.crates = 0;
    d.start = false;
    return d;
  }
  void SetUp() override { ASSERT_TRUE(scene.ok()); }
  void TearDown() override {
    // The scene takes its crates apart without their destructors: their
    // interfaces go first, while the physics world still holds their bodies.
    for (actor* c : crates_) {
      delete c->interfaces;
      c->interfaces = nullptr;
    }
    for (auto& a : plain_) the_entity_grid().remove(a.get());
    plain_.clear();
  }
  // A unit crate with its manip interface, in the entity grid.
  manip_obj_interface* crate(const vector3d& at) {
    actor* c = scene.add_crate(at);
    crates_.push_back(c);
    return manip_on(c);
  }
  // An actor without geometry (its bounds are its position and 0) filed in
  // the grid under a box of the given half size.
  manip_obj_interface* filed(const vector3d& at, float half) {
    plain_.push_back(std::make_unique<actor>(string_hash("PLAIN"), 0));
    actor* a = plain_.back().get();
    a->flags |= entity_base::flag_visible;
    a->set_abs_position(at);
    the_entity_grid().place(a, vector3d(at.x - half, at.y - half, at.z - half),
                            vector3d(at.x + half, at.y + half, at.z + half));
    return manip_on(a);
  }
  static bool found(const std::vector<manip_obj_interface*>& list, const manip_obj_interface* m) {
    return std::find(list.begin(), list.end(), m) != list.end();
  }

  prop_scene::scene scene{empty_city()};
  std::vector<actor*> crates_;
  std::vector<std::unique_ptr<actor>> plain_;
};

TEST_F(ManipFind, TheWalkStopsAt28ButEachObjectIsTestedAgainstTheWholeRadius) {
  const vector3d o(10, 1, 10);
  manip_obj_interface* near = filed(vector3d(30, 1, 10), 1.0f);   // 20 away
  manip_obj_interface* wide = filed(vector3d(47, 1, 10), 10.0f);  // 37 away, its box reaches the walk
  manip_obj_interface* far = filed(vector3d(55, 1, 10), 10.0f);   // 45 away, its box does not
  const std::vector<manip_obj_interface*> at_50 = find_manip_objects(o, 50.0f, 0, 10.0f, 0.0f, nullptr);
  EXPECT_TRUE(found(at_50, near));
  EXPECT_TRUE(found(at_50, wide));
  EXPECT_FALSE(found(at_50, far));
  const std::vector<manip_obj_interface*> at_28 = find_manip_objects(o, 28.8675f, 0, 10.0f, 0.0f, nullptr);
  EXPECT_TRUE(found(at_28, near));
  EXPECT_FALSE(found(at_28, wide));
  // Without the append flag each search starts afresh.
  EXPECT_EQ(at_28.size(), 1u);
}

TEST_F(ManipFind, TheTakingTests) {
  const vector3d o(10, 0.5f, 10);
  struct row {
    const char* what;
    uint32_t flags;
    float largest;
    float height_offset;
    bool with_body;
    bool excluded;
    bool taken;
  };
  const row rows[] = {
      {"plain", 0, 10.0f, 0.0f, false, false, true},
      {"larger than the largest size", 0, 0.5f, 0.0f, false, false, false},
      {"has a body", 0, 10.0f, 0.0f, true, false, false},
      {"has a body, any flags", manip_find_any_flags2, 10.0f, 0.0f, true, false, true},
      {"above the point and offset", manip_find_above, 10.0f, 0.5f, false, false, true},
      {"not above the offset", manip_find_above, 10.0f, 2.0f, false, false, false},
      {"excluded", manip_find_exclude, 10.0f, 0.0f, false, true, false},
      {"in the list, not asked to exclude", 0, 10.0f, 0.0f, false, true, true},
  };
  manip_obj_interface* m = crate(vector3d(10, 1.8f, 10));  // its hull comes within 0.8 of the point
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    entity_base* e = m->get_owner();
    e->flags2 = r.with_body ? (e->flags2 | 0x100u) : (e->flags2 & ~0x100u);
    const std::vector<manip_obj_interface*> exclusion{m};
    const std::vector<manip_obj_interface*>& list =
        find_manip_objects(o, 1.0f, r.flags, r.largest, r.height_offset, r.excluded ? &exclusion : nullptr);
    EXPECT_EQ(found(list, m), r.taken);
  }
  m->get_owner()->flags2 &= ~0x100u;
  // Inside the geometry's bounding sphere is not enough: its closest point
  // (0.3 above its top face here) must be within the radius.
  EXPECT_TRUE(find_manip_objects(vector3d(10, 2.6f, 10), 0.2f, 0, 10.0f, 0.0f, nullptr).empty());
  EXPECT_EQ(find_manip_objects(vector3d(10, 2.6f, 10), 0.35f, 0, 10.0f, 0.0f, nullptr).size(), 1u);
}

TEST_F(ManipFind, LiftingTheTableWakesTheWholePileAndOnlyThePile) {
  manip_obj_interface* table = crate(vector3d(20, 0.5f, 20));
  manip_obj_interface* first = crate(vector3d(20, 1.5f, 20));
  manip_obj_interface* second = crate(vector3d(20, 2.5f, 20));
  manip_obj_interface* third = crate(vector3d(20, 3.5f, 20));
  manip_obj_interface* beside = crate(vector3d(23, 0.5f, 20));
  entity_handle held = 0;
  EXPECT_EQ(table->pick_up(held), table->get_owner());
  EXPECT_EQ(held, table->get_owner()->handle);
  for (manip_obj_interface* box : {first, second, third}) {
    EXPECT_NE(phys_entity_map_find(box->get_owner()), nullptr);
    EXPECT_NE(box->rigid_body, nullptr);
  }
  EXPECT_EQ(phys_entity_map_find(table->get_owner()), nullptr) << "the lifted object is the holder's";
  EXPECT_EQ(phys_entity_map_find(beside->get_owner()), nullptr);
}

TEST_F(ManipFind, APileFoundFromSeveralSupportsListsEachObjectOnce) {
  // Two crates on the table, a third across both, a fourth on that: the
  // top two are reached from two supports each.
  crate(vector3d(40, 0.5f, 40));
  manip_obj_interface* left = crate(vector3d(39.5f, 1.5f, 40));
  manip_obj_interface* right = crate(vector3d(40.5f, 1.5f, 40));
  manip_obj_interface* across = crate(vector3d(40, 2.5f, 40));
  manip_obj_interface* top = crate(vector3d(40, 3.5f, 40));
  const std::vector<manip_obj_interface*> pile = find_stacked_manip_objects(vector3d(40, 0.5f, 40), 1.0f, 0);
  EXPECT_EQ(pile.size(), 4u);
  for (manip_obj_interface* m : {left, right, across, top}) EXPECT_EQ(std::count(pile.begin(), pile.end(), m), 1);
}

}  // namespace
