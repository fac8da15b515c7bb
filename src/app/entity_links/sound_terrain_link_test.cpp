// The sound interface's floor, answered as the game installs it: the
// terrain index of the entity stood on comes from its collision geometry's
// material, and its name from the terrain type set a pack loaded.

#include "app/entity_links/sound_terrain_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/ai_links/ai_world_link.h"
#include "audio/game_sound_objects.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "fixtures/city/small_image_writers.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/hull_fixture.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/query_test_support.h"
#include "resources/handlers/resource_handler.h"
#include "world/peds/small_images.h"

namespace {

// A terrain type set loaded and released through the handler its type has.
struct loaded_terrain_types {
  explicit loaded_terrain_types(const std::vector<std::string>& names)
      : bytes(terrain_types_set_image(names), 16) {
    install_small_image_resource_handlers();
    handler.reset(resource_handler_table_get(terrain_types_set_resource_type)(nullptr, terrain_types_set_resource_type));
    entry.name = compute_string_hash("terrain_types");
    entry.type = terrain_types_set_resource_type;
    entry.size = bytes.size();
    entry.data = bytes.data();
    entry.object = bytes.data() + 16;
    handler->process_entry(0, &entry, nullptr);
  }
  ~loaded_terrain_types() { handler->process_entry(1, &entry, nullptr); }
  fixture_buffer bytes;
  resource_entry entry{};
  std::unique_ptr<resource_handler_base> handler;
};

class SoundTerrain : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = interfaces_game();
    entity_handle_table_init();
    install_ai_world_services();
    interfaces_game_services answers = interfaces_game();
    sound_world_answers(answers);
    interfaces_game.install(answers);
    owner = query_test::make_in_place<actor>();
    floor = query_test::make_in_place<actor>();
    pose.set_identity();
    owner->world_po = owner->local_po = &pose;
    floor->world_po = floor->local_po = &pose;
    standing = create_standing_interface_on_demand(owner);
    sound = create_sound_interface_on_demand(owner);
  }
  void TearDown() override {
    remove_ai_world_services();
    interfaces_game.install(saved);
    floor->colgeom = nullptr;
    delete owner->interfaces;
    owner->interfaces = nullptr;
    query_test::drop_in_place(owner);
    query_test::drop_in_place(floor);
    entity_handle_table_free();
  }
  // The "terrain_type" state the frame set, 0 when it set none.
  uint32_t frame_switch() {
    sound_object_calls_clear();
    sound->frame_advance(0.01f);
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::set_switch && c.name == compute_string_hash("terrain_type")) return c.state;
    return 0;
  }

  interfaces_game_services saved{};
  actor* owner = nullptr;
  actor* floor = nullptr;
  matrix4x4 pose;
  standing_interface* standing = nullptr;
  sound_interface* sound = nullptr;
};

TEST_F(SoundTerrain, TheFloorIsNamedByTheMaterialOfWhatIsStoodOn) {
  loaded_terrain_types types({"GRASS", "", "default", "metal"});
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  floor->colgeom = &hull.geometry;
  standing->set_bit(standing_interface::flag_standing, true);
  const struct {
    bool on_floor;     // standing on the entity (else on the static floor)
    uint32_t material; // the entity's hull material
    int32_t surface;   // the static floor's index
    const char* state; // null: no switch this frame
  } rows[] = {
      {true, 0, 3, "GRASS"},      // the entity's material, not the floor's
      {true, 3, 0, "metal"},
      {true, 2, 0, "concrete"},   // named "default"
      {true, 0, 0, "GRASS"},
      {true, 1, 0, "concrete"},   // an empty name: "DEFAULT"
      {true, 9, 0, nullptr},      // past the list: "DEFAULT" again
      {false, 0, 3, "metal"},     // the static floor's own index
  };
  for (const auto& r : rows) {
    hull.block()->material = r.material;
    standing->standing_parent = r.on_floor ? floor->handle : 0;
    standing->surface_id = r.surface;
    EXPECT_EQ(frame_switch(), r.state != nullptr ? compute_string_hash(r.state) : 0u)
        << r.material << " " << r.surface;
  }
}

TEST_F(SoundTerrain, GeometryWithoutAMaterialHasNoTerrain) {
  EXPECT_EQ(entity_collision_terrain(nullptr), -1);
  EXPECT_EQ(entity_collision_terrain(floor), -1) << "no geometry";
  cg_convex_hull unbound;
  floor->colgeom = &unbound;
  EXPECT_EQ(entity_collision_terrain(floor), -1) << "a hull without its block";
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  hull.block()->material = 6;
  floor->colgeom = &hull.geometry;
  EXPECT_EQ(interfaces_game().entity_terrain(floor), 6);
}

// The names go with the set: once its pack lets it go, no index has one.
TEST_F(SoundTerrain, TheNamesGoWithTheirSet) {
  {
    loaded_terrain_types types({"GRASS", "sand"});
    EXPECT_STREQ(interfaces_game().terrain_name(1), "sand");
    EXPECT_EQ(interfaces_game().terrain_name(2), nullptr);
    EXPECT_EQ(interfaces_game().terrain_name(-1), nullptr);
  }
  EXPECT_EQ(interfaces_game().terrain_name(0), nullptr);
}

}  // namespace
