/*
 * Checks the two per-frame steps by installing service entries that record their calls. The
 * moved-entity test lists which entity is filed in which region; the interface test writes each
 * call and its argument as text, so order and values are compared together. The records are
 * globals because the recording lambdas capture nothing, and each is cleared before use.
 */
#include "render/city/world_render_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision_geometry.h"
#include "render/render_game_services.h"

namespace {

std::vector<std::pair<region*, entity*>> filed;

// An entity that collides through a geometry of its own.
class solid_entity : public entity {
 public:
  solid_entity() { flags |= flag_collisions; }
  // The getter is const but returns a pointer to non-const, hence the cast on the member.
  collision_geometry* get_colgeom() const override { return const_cast<collision_geometry*>(&geometry); }
  collision_geometry geometry;
};

class moved_spheres_test : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    filed.clear();
    // Starts from the table the base fixture left, so only the insert entry changes and the others
    // keep their answers.
    entity_world_services s = entity_world();
    s.dynamic_collision_insert = [](region* r, entity* e) { filed.push_back({r, e}); };
    entity_world.install(s);
  }
};

// Three moved entities cover the conditions: solid has two regions but must be filed once, in the
// first; homeless collides but has no region; soft has a region but does not collide.
TEST_F(moved_spheres_test, moved_collidable_entities_refresh_their_sphere_in_their_first_region) {
  test_district first, second;
  solid_entity solid;
  entity_test::add_entity(&first, &solid);
  entity_test::add_entity(&second, &solid);
  solid_entity homeless;
  entity soft;
  entity_test::add_entity(&first, &soft);
  for (entity* e : {static_cast<entity*>(&solid), static_cast<entity*>(&homeless), &soft})
    entity_mark_moved(e->handle);

  // The world argument may be null here because the update does not read it.
  moved_entities_render_update(nullptr, 0.016f);
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].first, &first);
  EXPECT_EQ(filed[0].second, &solid);
  EXPECT_NE(solid.flags & entity_base::flag_in_dynamic_collision, 0u);
  EXPECT_EQ(soft.flags & entity_base::flag_in_dynamic_collision, 0u);
}

}  // namespace

namespace {

std::vector<std::string> updates;

TEST(WorldInterfaceFrameStep, CollisionRequestsThenTheManagersInOrder) {
  updates.clear();
  render_game_services s = render_game();
  s.run_collision_requests = [](uint32_t most) { updates.push_back("collision " + std::to_string(most)); };
// The name serves both as the member and as its recorded text, so a manager called out of turn
// shows up by name. std::to_string prints six decimals, hence 0.500000.
#define MANAGER(name) s.name = [](float dt) { updates.push_back(#name " " + std::to_string(dt)); }
  MANAGER(weapons);
  MANAGER(beam_pools);
  MANAGER(guns);
  MANAGER(grenades);
  MANAGER(entity_effects);
  MANAGER(thrown_weapons);
  MANAGER(vehicle_interfaces);
  MANAGER(beams);
  MANAGER(fx_caches);
#undef MANAGER
  {
    // Installed for this block only; the second step below must run without the recording entries.
    scoped_install<render_game_services> installed(render_game, s);
    world_interface_frame_step(0.5f);
  }
  EXPECT_EQ(updates, (std::vector<std::string>{"collision 4", "weapons 0.500000", "beam_pools 0.500000",
                                               "guns 0.500000", "grenades 0.500000", "entity_effects 0.500000",
                                               "thrown_weapons 0.500000", "vehicle_interfaces 0.500000",
                                               "beams 0.500000", "fx_caches 0.500000"}));
  // Without managers installed the step does nothing.
  updates.clear();
  world_interface_frame_step(0.5f);
  EXPECT_TRUE(updates.empty());
}

}  // namespace
