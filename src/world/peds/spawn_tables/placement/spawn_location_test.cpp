/*
 * Creates entities from spawn location records and checks where they stand, which way they face,
 * their id and what the definition hears back. The fixture replaces the template lookup with one
 * that serves a small image built in memory, so the entity's template comes from no pack. One test
 * follows a successful spawn; the other covers a missing definition and an unknown class.
 */
#include "world/peds/spawn_tables/placement/spawn_location.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "resources/packs/resource_context.h"

namespace {

// The template lookup captures nothing, so it reaches the running test's image through this
// pointer, set in SetUp and null again after TearDown.
struct location_templates {
  std::unique_ptr<fixture_buffer> image;
  world_entity_list list;
} *g_locations = nullptr;

class SpawnLocationEntity : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_locations = &store;
    entity_image_contents c;
    c.id = compute_string_hash("template_id");
    c.flags = entity_base::flag_visible;
    store.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    // Working on a copy of the current services leaves everything but the template lookup as it
    // was.
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("street_vendor")) return false;
      *image = g_locations->image->data();
      *size = static_cast<uint32_t>(g_locations->image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = &g_locations->list});
  }
  // The loop ends only because destroying an entity takes it off the list. Entities go first,
  // while the world records they were made under are still in place.
  void TearDown() override {
    while (!store.list.entities.empty()) world_destroy_entity(&store.list, store.list.entities.back());
    world_record_.reset();
    world.reset();
    g_locations = nullptr;
    world_fixture::TearDown();
  }

  struct definition : spawn_location_definition {
    const char* class_name() const override { return name; }
    resource_pack_slot* pack() const override { return nullptr; }
    void facing_target(vector3d& out) const override { out = target; }
    // Copies the handle at the moment of the call, so a test can tell that the record was already
    // filled in by then.
    void on_spawned(spawn_location_record& record, bool spawned) override {
      heard.push_back(record.entity);
      heard_spawned = spawned;
    }
    const char* name = "street_vendor";
    vector3d target{10, 0, 20};
    std::vector<uint32_t> heard;
    bool heard_spawned = false;
  };

  location_templates store;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

TEST_F(SpawnLocationEntity, StandsAtTheLocationFacingItsTargetWithTheIdOfItsName) {
  definition def;
  // From (10, 0, 10) to the target (10, 0, 20) the unit direction is (0, 0, 1), hence the z axis
  // expected below.
  spawn_location_record record{&def, 0, mString("vendor_7"), 0, mString(), vector3d(10, 0, 10)};
  const uint32_t depth = resource_context_depth();
  spawn_location_create_entity(record);
  EXPECT_EQ(resource_context_depth(), depth) << "the pack's context is popped";
  entity_base* e = entity_base_from_handle(record.entity);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, compute_string_hash("vendor_7"));
  EXPECT_NE(e->flags2 & entity_base::flags2_invulnerable, 0u);
  EXPECT_EQ(def.heard, std::vector<uint32_t>{record.entity});
  EXPECT_TRUE(def.heard_spawned);
  vector3d at;
  e->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.x, 10.0f);
  EXPECT_FLOAT_EQ(at.z, 10.0f);
  ASSERT_NE(e->world_po, nullptr);
  EXPECT_NEAR(e->world_po->m[2][2], 1.0f, 1e-5f) << "its z axis points at the target";
  EXPECT_NEAR(e->world_po->m[2][0], 0.0f, 1e-5f);
}

TEST_F(SpawnLocationEntity, WithoutADefinitionOrAClassNothingIsMade) {
  spawn_location_record bare{nullptr, 0, mString("vendor_7"), 0, mString(), vector3d(0, 0, 0)};
  spawn_location_create_entity(bare);
  EXPECT_EQ(bare.entity, 0u);
  definition def;
  // The lookup answers only for street_vendor, so creation fails although there is a definition;
  // the hook must stay silent and the context depth unchanged.
  def.name = "no_such_class";
  spawn_location_record record{&def, 0, mString("vendor_8"), 0, mString(), vector3d(0, 0, 0)};
  const uint32_t depth = resource_context_depth();
  spawn_location_create_entity(record);
  EXPECT_EQ(record.entity, 0u);
  EXPECT_TRUE(def.heard.empty());
  EXPECT_EQ(resource_context_depth(), depth);
  EXPECT_TRUE(store.list.entities.empty());
}

}  // namespace
