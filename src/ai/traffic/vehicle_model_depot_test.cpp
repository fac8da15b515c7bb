/*
 * Loads vehicle depots built in memory through the real pack path and checks what comes out:
 * record layout, weighted and nested group picks, shared instancing records, refusals and physics
 * descriptions. Most tests describe a depot, turn it into an image and pass it to the fixture's
 * load, which starts the session and returns the depot the session took. The last test skips
 * packs: it points the session's global at a depot on the stack and replaces the entity services
 * with recording stubs. Mesh answers, the session's depot and the stubs' records are globals, so
 * setup, teardown and the last test's closing lines must put them back.
 */
#include "ai/traffic/vehicle_model_depot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ai/traffic/road/road_network_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/depot_builder.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "fixtures/packs/pack_writer.h"
#include "render/ngl/ngl.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/resource_key.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

// Meshes by name: each known name answers its own fake mesh.
std::map<uint32_t, uint8_t> g_meshes;
// Only the address of the map's byte matters: it is a distinct non-null handle per name, and
// std::map keeps it stable until g_meshes is assigned again. An unlisted name gets null, which is
// how a test stands in a mesh that is not loaded.
void mesh_hook(void** handle, uint32_t name_hash, uint32_t, void**) {
  auto it = g_meshes.find(name_hash);
  *handle = it != g_meshes.end() ? &it->second : nullptr;
}

class VehicleModelDepot : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    // The handler and the mesh hook must both be in place before a test calls load, because a
    // model's instancing record is attached while its depot loads.
    install_vehicle_model_depot_resource_handler();
    g_meshes = {{h("sedan_lod"), 0}, {h("van_lod"), 0}};
    nglSetResourceHook(mesh_hook);
  }
  void TearDown() override {
    // The session ends before the base teardown, and the mesh hook goes last, so it still answers
    // while the base class cleans up.
    vehicle_model_depot_session_end();
    road_network_test::TearDown();
    nglSetResourceHook(nullptr);
  }
  // Loads the images as depots of those names; the "vehicles" one, or null.
  vehicle_model_depot* load(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& depots) {
    pack_writer w;
    for (const auto& [name, image] : depots) w.add(name, vehicle_model_depot_resource_type, image);
    load_pack(w);
    // The session start looks the depot up by name in the current resource context, so the pack's
    // slot must be in scope for the call.
    resource_context_scope scope(slot());
    return vehicle_model_depot_session_start();
  }
  vehicle_model_depot* load(const depot_desc& d) { return load({{"vehicles", depot_image(d)}}); }
};

TEST_F(VehicleModelDepot, LoadsItsRecordsWhereTheirOffsetsSay) {
  depot_desc d = depot_city();
  d.models[0].values = {11, 12, 13};
  vehicle_model_depot* depot = load(d);
  ASSERT_NE(depot, nullptr);
  EXPECT_EQ(depot, g_vehicle_model_depot);
  EXPECT_EQ(depot->name, h("vehicles"));
  ASSERT_EQ(depot->models.count, 2u);
  ASSERT_EQ(depot->groups.count, 1u);
  ASSERT_EQ(depot->physics.count, 1u);
  // Reading raw bytes at 12 and 20 checks the image's layout without relying on the struct's field
  // names.
  const auto* model = reinterpret_cast<const uint8_t*>(depot->models.data[0]);
  uint32_t word;
  std::memcpy(&word, model + 12, 4);
  EXPECT_EQ(word, h("sedan_lod"));
  std::memcpy(&word, model + 20, 4);
  // On a little-endian host this word is the bytes 0x80, 0x40, 0x20, 0 from offset 20: red 128,
  // green 64, blue 32.
  EXPECT_EQ(word, 0x00204080u);
  EXPECT_EQ(depot->models.data[0]->light_entity, h("sedan_light"));
  ASSERT_EQ(depot->models.data[0]->values24.count, 3u);
  EXPECT_EQ(depot->models.data[0]->values24.data[2], 13u);
  const vehicle_physics_setup* p = depot->physics.data[0];
  ASSERT_EQ(p->wheels.count, 4u);
  float wheel;
  // Byte 24 is word 6 of the 40-byte wheel record, the one the physics test below expects as
  // spring[0].
  std::memcpy(&wheel, p->wheels.data[3]->bytes + 24, 4);
  EXPECT_EQ(wheel, 1.0f);
  EXPECT_EQ(p->values24.count, 2u);
  EXPECT_EQ(p->values40.data[0], 3u);
  const vehicle_model_group* city = depot->groups.data[0];
  EXPECT_EQ(city->total_weight, 10u);
  EXPECT_EQ(city->weights.data[1], 7u);
}

TEST_F(VehicleModelDepot, WeightsPickTheirMembers) {
  vehicle_model_depot* depot = load(depot_city());
  ASSERT_NE(depot, nullptr);
  const vehicle_model_group* city = depot->groups.data[0];
  // The draw is rand() mod 10: 0 to 2 the first member, 3 to 9 the second.
  for (uint32_t seed = 1; seed < 60; ++seed) {
    // Seeding again before each draw makes rand() repeat its number, so r predicts the pick. With
    // weights 3 and 7, r = 2 is under the first sum 3, while r = 3 is not and falls to the second
    // member, whose sum is 10.
    srand(seed);
    const uint32_t r = static_cast<uint32_t>(rand()) % 10;
    srand(seed);
    EXPECT_EQ(city->pick(), r < 3 ? h("sedan_black") : h("cab")) << "r " << r;
    srand(seed);
    const vehicle_model* m = depot->find(h("city"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, r < 3 ? h("sedan_black") : h("cab"));
  }
  EXPECT_EQ(depot->find(h("cab"))->entity, h("cab_entity"));
  EXPECT_EQ(depot->find(h("nothing")), nullptr);
}

TEST_F(VehicleModelDepot, FourNestedGroupsResolveAndAFifthGivesNull) {
  depot_desc d = depot_city();
  // "g1" -> "g2" -> ... -> "gN" -> "sedan_black", each with one member.
  auto chain = [&d](const char* prefix, int groups) {
    for (int i = 1; i <= groups; ++i) {
      depot_desc::group g;
      g.name = h((std::string(prefix) + std::to_string(i)).c_str());
      g.members = {i == groups ? h("sedan_black") : h((std::string(prefix) + std::to_string(i + 1)).c_str())};
      // A single weight of 1 makes the draw rand() mod 1 = 0, so the chain resolves the same way
      // whatever the seed.
      g.weights = {1};
      d.groups.push_back(g);
    }
  };
  chain("four", 4);
  chain("five", 5);
  // A group whose weights are all 0 draws nothing (the empty name).
  depot_desc::group none;
  none.name = h("none");
  none.members = {h("cab")};
  none.weights = {0};
  d.groups.push_back(none);
  vehicle_model_depot* depot = load(d);
  ASSERT_NE(depot, nullptr);
  ASSERT_NE(depot->find(h("four1")), nullptr);
  EXPECT_EQ(depot->find(h("four1"))->name, h("sedan_black"));
  // Each group uses up one of the five rounds. From "four1" the fifth round finds the model; from
  // "five1" the fifth round is spent on "five5", so "sedan_black" is never looked up. Starting at
  // "five2" saves that round.
  EXPECT_EQ(depot->find(h("five1")), nullptr);
  EXPECT_EQ(depot->find(h("five2"))->name, h("sedan_black"));
  EXPECT_EQ(depot->find(h("none")), nullptr);
  EXPECT_EQ(depot->groups.data[d.groups.size() - 1]->pick(), 0u);
}

TEST_F(VehicleModelDepot, ModelsShareTheInstancingRecordOfTheirMesh) {
  depot_desc d = depot_city();
  depot_desc::model van = d.models[0];
  van.name = h("van");
  van.lod_mesh = h("van_lod");
  depot_desc::model ghost = d.models[0];
  ghost.name = h("ghost");
  ghost.lod_mesh = h("missing_lod");
  d.models.push_back(van);
  d.models.push_back(ghost);
  // A second depot with the same sedan shows that records are shared across depots, not just
  // within one.
  depot_desc other;
  other.models = {d.models[0]};
  vehicle_model_depot* depot = load({{"vehicles", depot_image(d)}, {"others", depot_image(other)}});
  ASSERT_NE(depot, nullptr);
  const lod_mesh_instancing_record* sedan = depot->models.data[0]->instancing;
  ASSERT_NE(sedan, nullptr);
  EXPECT_EQ(depot->models.data[1]->instancing, sedan);  // the cab draws the sedan's mesh
  EXPECT_NE(depot->models.data[2]->instancing, sedan);
  EXPECT_EQ(depot->models.data[3]->instancing, nullptr);  // no mesh: not drawn as a light vehicle
  // Four models here name three meshes, but "missing_lod" gets no record, leaving the sedan's and
  // the van's.
  EXPECT_EQ(vehicle_instancing_cache_size(), 2u);
  EXPECT_EQ(vehicle_instancing_users(sedan), 3u);  // two here, one in the other depot
  // The release also nulls the model's pointer, so the unload below has just the two remaining
  // uses of this record to drop.
  vehicle_model_release_lod_mesh(depot->models.data[1]);
  EXPECT_EQ(vehicle_instancing_users(sedan), 2u);
  EXPECT_EQ(depot->models.data[1]->instancing, nullptr);
  // Unloading both depots releases every record.
  resource_partition_get(0)->unload_all();
  resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
  loaded_ = false;
  EXPECT_EQ(vehicle_instancing_cache_size(), 0u);
  // No session end was called here, so unloading the depot must itself clear the global, which
  // would otherwise dangle.
  EXPECT_EQ(g_vehicle_model_depot, nullptr);
}

TEST_F(VehicleModelDepot, ATruncatedOrCorruptDepotIsRefusedWithAReport) {
  std::vector<uint8_t> truncated = depot_image(depot_city());
  truncated.resize(truncated.size() - 24);
  depot_desc uneven = depot_city();
  // One weight against the city's two members, the mismatch check_loaded refuses.
  uneven.groups[0].weights = {3};
  EXPECT_EQ(load({{"vehicles", truncated}, {"uneven", depot_image(uneven)}}), nullptr);
  // The scope inside load ended when it returned, so this direct lookup needs its own.
  resource_context_scope scope(slot());
  EXPECT_EQ(resource_find(resource_key(h("uneven"), vehicle_model_depot_resource_type), nullptr, nullptr), nullptr);
  EXPECT_TRUE(capture_.contains("group 0 has 2 members but 1 weights")) << capture_.text();
  EXPECT_TRUE(capture_.contains("no \"vehicles\" depot")) << capture_.text();
}

// The session's physics set-ups become the vehicles' physics descriptions,
// row by row and word by word, and go with the session.
TEST_F(VehicleModelDepot, ThePhysicsSetUpsAreTheVehiclesPhysicsDescriptions) {
  // Wheel records mix integers and floats in one list of words, so floats go in by bit pattern:
  // 1.0f becomes 0x3F800000.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  depot_desc d = depot_city();
  depot_desc::physics wide;
  // Flags, suspension length, radius, travel, a value, shown compression,
  // two spring values, two friction values.
  wide.wheel_words = {{1u | 4u, bits(0.25f), bits(0.35f), bits(0.2f), 7u, bits(0.05f), bits(40.0f), bits(3.0f),
                       bits(1.2f), bits(1.0f)},
                      {2u | 8u, bits(0.3f), bits(0.4f), bits(0.1f), 9u, bits(0.0f), bits(30.0f), bits(2.0f),
                       bits(1.1f), bits(0.9f)}};
  wide.word16 = bits(0.1f);
  wide.values40 = {bits(0.35f)};
  // Pushed after the city's own set-up, this one must become row 1, since vehicles refer to
  // set-ups by index.
  d.physics_setups.push_back(wide);
  ASSERT_NE(load(d), nullptr);
  const std::vector<vehicle_physics_description>& table = vehicle_physics_descriptions();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].wheels.size(), 4u) << "the city's own set-up keeps its place";
  const vehicle_physics_description& row = table[1];
  ASSERT_EQ(row.wheels.size(), 2u);
  EXPECT_EQ(row.wheels[0].flags, 5u);
  EXPECT_FLOAT_EQ(row.wheels[0].suspension_length, 0.25f);
  EXPECT_FLOAT_EQ(row.wheels[0].radius, 0.35f);
  EXPECT_FLOAT_EQ(row.wheels[0].travel, 0.2f);
  EXPECT_EQ(row.wheels[0].wheel_value, 7u);
  EXPECT_FLOAT_EQ(row.wheels[0].shown_compression, 0.05f);
  EXPECT_FLOAT_EQ(row.wheels[0].spring[0], 40.0f);
  EXPECT_FLOAT_EQ(row.wheels[1].spring[1], 2.0f);
  EXPECT_FLOAT_EQ(row.wheels[1].friction[0], 1.1f);
  EXPECT_FLOAT_EQ(row.wheels[1].friction[1], 0.9f);
  EXPECT_FLOAT_EQ(row.wheel_value, 0.1f);
  EXPECT_FLOAT_EQ(row.controller_value, 0.35f);
  // Ending the session empties the table, so the references table and row must not be read for
  // their contents after this.
  vehicle_model_depot_session_end();
  EXPECT_TRUE(vehicle_physics_descriptions().empty());
}

entity_base* g_made = nullptr;
uint32_t g_template = 0, g_id = 0, g_model = 0;
// Keeps the last arguments for the test to inspect and returns whatever g_made holds; null plays a
// template that cannot be made.
entity_base* make_entity(uint32_t template_hash, uint32_t id) {
  g_template = template_hash;
  g_id = id;
  return g_made;
}
void take_model(entity_base*, uint32_t model) { g_model = model; }

class CreateVehicle : public entity_test::world_fixture {};

TEST_F(CreateVehicle, MakesTheModelsEntityWithTheNextVehicleId) {
  EXPECT_EQ(create_vehicle(h("cab")), 0u);  // no depot
  vehicle_model cab{};
  cab.name = h("cab");
  cab.entity = h("cab_entity");
  vehicle_model* models[1] = {&cab};
  vehicle_model_depot depot{};
  depot.models.count = 1;
  depot.models.data = models;
  g_vehicle_model_depot = &depot;
  entity_base made(h("made"), 0);
  g_made = &made;
  // Starts from a copy of the current services, so just the two replaced calls differ while the
  // install is in scope.
  ai_world_services making = ai_world();
  making.create_entity = make_entity;
  making.set_model = take_model;
  scoped_install<ai_world_services> on(ai_world, making);
  const uint32_t first = create_vehicle(h("cab"));
  EXPECT_EQ(first, made.handle);
  EXPECT_EQ(g_template, h("cab_entity"));
  EXPECT_EQ(g_model, h("cab"));
  // Saved now because the stub overwrites g_id on the next call.
  const uint32_t first_id = g_id;
  create_vehicle(h("cab"));
  EXPECT_NE(g_id, first_id);  // the family's next id
  // Accepts a family that counts from 0 or from 1: the second id is then "vehicle_1" or
  // "vehicle_2".
  EXPECT_TRUE(g_id == h("vehicle_1") || g_id == h("vehicle_2")) << g_id;
  // g_made is still set, so the 0 must come from the failed model lookup and not from the stub.
  EXPECT_EQ(create_vehicle(h("bus")), 0u);
  g_made = nullptr;
  EXPECT_EQ(create_vehicle(h("cab")), 0u);  // the template is not loaded
  // The depot borrows a local array, so it is detached before the depot is destroyed, and the
  // global is cleared before it would point at a dead stack object.
  depot.models.data = nullptr;
  depot.models.count = 0;
  g_vehicle_model_depot = nullptr;
}

}  // namespace
