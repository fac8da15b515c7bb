#include "world/lights/qn3light_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/packs/pack_writer.h"
#include "render/world_data/environment.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "entity/scene_entity_container.h"

namespace {

// A pack whose directory holds one light set, "lamp" (type 33), as a mashed
// block in place (its header, then the set with no lights): the lookup
// answers the set where it lies.
pack_writer lamp_pack() {
  std::vector<uint8_t> bytes(sizeof(mash_header) + sizeof(EffectContainer), 0);
  const uint32_t root = sizeof(mash_header), end = static_cast<uint32_t>(bytes.size());
  std::memcpy(&bytes[4], &root, 4);
  std::memcpy(&bytes[8], &end, 4);
  pack_writer w;
  w.add_hashed(compute_string_hash("lamp"), light_set_resource_type, bytes);
  return w;
}

float lent_value() { return 0.75f; }

class qn3light_container_test : public ::testing::Test {
 protected:
  void SetUp() override { entity_handle_table_init(); }
  void TearDown() override {
    world_game.reset(&world_game_services::light_value);
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }
};

TEST_F(qn3light_container_test, AFixedUpContainerFindsItsLightSetByNameAndTakesTheGamesValue) {
  pack_test::loaded_pack pack(lamp_pack());
  const void* lamp = pack.block(0) + sizeof(mash_header);
  resource_context_scope scope(&pack.slot);
  {
    world_game_services in_force = world_game();
    in_force.light_value = lent_value;
    world_game.install(in_force);
  }
  struct row {
    const char* name;
    bool found;
  };
  for (const row& r : {row{"lamp", true}, row{"LAMP", true}, row{"candle", false}}) {
    qn3light_container c(string_hash("box"));
    c.light_name = r.name;
    c.post_unmash();
    EXPECT_EQ(c.light_set, r.found ? lamp : nullptr) << r.name;
    EXPECT_NE(c.flags & light_container_loaded_flag, 0u);
    EXPECT_EQ(c.value, 0.75f);
    EXPECT_STREQ(c.light_name.c_str(), r.name);  // the entity's own name is cleared, not the light's
  }
  // Without the game's answer the value is 0.
  world_game.reset(&world_game_services::light_value);
  qn3light_container c(string_hash("box"));
  c.light_name = "lamp";
  c.value = 3.0f;
  c.post_unmash();
  EXPECT_EQ(c.value, 0.0f);
}

}  // namespace
