/*
 * Tests how LOD entries are sorted into the two lists, what each draw sends to the shaders, and
 * how block names set the entry flags. The fixture points the global frame data at its own lists
 * and gives its materials a recording shader, so a draw can be judged by the nodes that shader was
 * asked to make. Entries are built from raw bytes, and the zoom map is switched through a replaced
 * game service. Draw cases push records directly and so do not depend on collection.
 */
#include "render/city/passes/lod_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "render/entity_draw/mesh_instance_params.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/passes_test_support.h"
#include "render/world_data/city_data.h"

namespace {

using passes_test::test_mesh;

// A loaded entry's bytes: its mesh, position and shadow byte.
struct entry_bytes {
  // Zeroed storage viewed as a record: neither the record's constructor nor its destructor runs,
  // so a member that needs construction, such as the name, has to be built and destroyed by the
  // test itself.
  alignas(4) uint8_t bytes[sizeof(city_lod_record)] = {};
  entry_bytes(nglMesh* mesh, float x, float y, float z, bool shadow) {
    record().mesh.target = mesh;
    record().position[0] = x, record().position[1] = y, record().position[2] = z;
    record().casts_shadow = shadow ? 1 : 0;
  }
  city_lod_record& record() { return *reinterpret_cast<city_lod_record*>(bytes); }
};

// At namespace scope because the service lambda that reads it captures nothing.
bool zoom_open = false;

class LodPass : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_params_register();
    ngl_reset_frame();
    saved = g_frame_render_data;
    g_frame_render_data = &data;
    scene = nglListBeginScene(0);
    ngl_scene_refresh(scene);
    passes_test::set_box_frustum(scene, 1000.0f);
    // A material without a shader is skipped by the draws, so even the one meant to be refused
    // gets the recorder; its absence from the results then comes from its name.
    for (nglMaterial* m : {&shared, &roof, &shell, &other}) m->shader = &shader;
    shared.name = named_hash(string_hash("buildinglod_shared"));
    roof.name = named_hash(string_hash("buildinglod_roof_shared"));
    shell.name = named_hash(string_hash("shell_lod"));
    other.name = named_hash(string_hash("road_lod"));
    zoom_open = false;
  }
  void TearDown() override {
    // The frame data belongs to the fixture and dies with it, so the global must stop pointing
    // there.
    g_frame_render_data = saved;
    ngl_reset_frame();
  }
  // The returned list borrows the fixture's pointers vector and the caller's entries. A second
  // call refills that vector, so an earlier list must not be used afterwards.
  CityLODs list_of(std::vector<entry_bytes>& entries) {
    pointers.clear();
    for (entry_bytes& e : entries) pointers.push_back(&e.record());
    CityLODs list;
    std::memset(static_cast<void*>(&list), 0, sizeof list);
    list.records.data = pointers.data();
    list.records.count = static_cast<uint32_t>(pointers.size());
    return list;
  }
  std::vector<nglMaterial*> drawn_materials() const {
    std::vector<nglMaterial*> out;
    for (const auto& m : shader.made) out.push_back(m.material);
    return out;
  }

  // Starts from the services already installed and replaces only the zoom map query.
  scoped_install<render_game_services> zoom{render_game, [] {
    render_game_services s = render_game();
    s.zoom_map_open = [] { return zoom_open; };
    return s;
  }()};
  frame_render_data data;
  frame_render_data* saved = nullptr;
  nglScene* scene = nullptr;
  passes_test::recording_shader shader;
  nglMaterial shared{}, roof{}, shell{}, other{};
  std::vector<city_lod_record*> pointers;
};

TEST_F(LodPass, ShadowCastersGoToTheShadowListAndTheRestToTheLodList) {
  test_mesh building(2, 0, 0, 0, 5, &shared);
  test_mesh road(1, 0, 0, 0, 5, &other);
  // The middle entry casts a shadow but has no mesh, so it adds no records yet still uses up index
  // 1; the road is therefore expected under index 2.
  std::vector<entry_bytes> entries = {{&building.mesh, 1, 2, 3, true}, {nullptr, 0, 0, 0, true},
                                      {&road.mesh, 4, 5, 6, false}};
  CityLODs list = list_of(entries);
  lod_entries_collect(list, data, false);
  ASSERT_EQ(data.shadow_lod_records.count, 2u);
  EXPECT_EQ(data.shadow_lod_records.data[1].section, &building.sections[1]);
  EXPECT_FLOAT_EQ(data.shadow_lod_records.data[0].z, 3.0f);
  ASSERT_EQ(data.lod_records.count, 1u);
  EXPECT_EQ(data.lod_records.data[0].entry_index, 2u);
  EXPECT_EQ(data.lod_records.data[0].mesh, &road.mesh);
  EXPECT_FLOAT_EQ(data.lod_records.data[0].y, 5.0f);

  // In the zoom map (or with region meshes skipped) every entry is drawn.
  data.clear();
  lod_entries_collect(list, data, true);
  EXPECT_EQ(data.shadow_lod_records.count, 2u);
  // The building's two sections join the road's one.
  EXPECT_EQ(data.lod_records.count, 3u);
}

TEST_F(LodPass, TheLodDrawMakesOneInstancePerEntryAtItsPosition) {
  test_mesh building(2, 0, 0, 0, 5, &shared);
  // Both records carry entry index 7 and differ only in their section, so the second must reuse
  // the first one's instance.
  data.lod_records.push_back({7, 3, &building.mesh, &building.sections[0], 10, 0, 20, 0});
  data.lod_records.push_back({7, 3, &building.mesh, &building.sections[1], 10, 0, 20, 0});
  lod_list_render();
  ASSERT_EQ(shader.made.size(), 2u);
  EXPECT_EQ(shader.made[0].instance, shader.made[1].instance);
  EXPECT_FLOAT_EQ(shader.made[0].instance->local_to_world.m[3][2], 20.0f);
  EXPECT_EQ(shader.made[0].instance->draw_kind, 3u);
}

TEST_F(LodPass, InTheZoomMapOnlyTheBuildingMaterialsAreDrawnTinted) {
  zoom_open = true;
  test_mesh mixed(1, 0, 0, 0, 5, &shared);
  // These sections are not in the mesh's own table; the draw takes the section from the record, so
  // one mesh can stand for several materials.
  nglMeshSection roads{}, shells{};
  roads.material = &other;
  shells.material = &shell;
  data.lod_records.push_back({1, 0, &mixed.mesh, &mixed.sections[0], 0, 0, 0, 0});
  data.lod_records.push_back({1, 0, &mixed.mesh, &roads, 0, 0, 0, 0});
  data.lod_records.push_back({1, 0, &mixed.mesh, &shells, 0, 0, 0, 0});
  lod_list_render();
  EXPECT_EQ(drawn_materials(), (std::vector<nglMaterial*>{&shared, &shell}));
  // The zoom map draw also sets the scene's clear colour.
  EXPECT_FLOAT_EQ(scene->clear_colour[0], 0.0125f);
  const auto* record = reinterpret_cast<const mesh_instance_params*>(shader.made[0].instance->instance_data);
  ASSERT_TRUE(mesh_params_has(record, mesh_param.tint));
  const auto* tint = reinterpret_cast<const float*>(mesh_params_get(record, mesh_param.tint));
  EXPECT_FLOAT_EQ(tint[1], 0.49f);
}

TEST_F(LodPass, TheBuildingDrawPicksItsMaterialsByPass) {
  test_mesh m(1, 0, 0, 0, 5, &shared);
  nglMeshSection roof_section{}, shell_section{}, road_section{}, unnamed{};
  roof_section.material = &roof;
  shell_section.material = &shell;
  road_section.material = &other;
  nglMaterial no_name{};
  no_name.shader = &shader;
  unnamed.material = &no_name;
  // All five records share entry index 4, so they hang on one instance and only the material name
  // decides what is drawn. The road and the nameless material must be missing from both passes.
  for (nglMeshSection* s : {&m.sections[0], &roof_section, &shell_section, &road_section, &unnamed})
    data.shadow_lod_records.push_back({4, &m.mesh, s, 0, 0, 0, 0, 0});

  lod_building_render(true);  // the Z pre-pass: the two shared materials
  EXPECT_EQ(drawn_materials(), (std::vector<nglMaterial*>{&shared, &roof}));
  // Without this the second check would also see the first pass's nodes.
  shader.made.clear();
  lod_building_render(false);  // the shadow maps take the shells too
  EXPECT_EQ(drawn_materials(), (std::vector<nglMaterial*>{&shared, &roof, &shell}));
}

TEST(LodBlockNames, OnlyTheTwelveListedNamesMatchAndOnlyWhole) {
  // The rows cover each way to fail: "f22" passes the first-letter test but is not in the table,
  // "a07x" and "a0" are too long and too short, and "b07", "F20" and the empty name stop at the
  // first letter.
  struct row {
    const char* name;
    bool listed;
  } rows[] = {{"f20", true}, {"a07", true}, {"q17", true}, {"m09", true}, {"f22", false}, {"a07x", false},
              {"a0", false}, {"b07", false}, {"F20", false}, {"", false}, {nullptr, false}};
  for (const row& r : rows) EXPECT_EQ(is_listed_lod_block(r.name), r.listed) << (r.name ? r.name : "(null)");
}

TEST_F(LodPass, TheRefreshSetsEachEntrysNameByteFromItsName) {
  std::vector<entry_bytes> entries{{nullptr, 0, 0, 0, false}, {nullptr, 0, 0, 0, false}, {nullptr, 0, 0, 0, false}};
  const char* names[] = {"l23", "downtown", nullptr};
  for (size_t i = 0; i < entries.size(); ++i) {
    // Builds the string in place inside the zeroed bytes. The third entry keeps its zeroed name,
    // which the refresh must treat as unlisted.
    if (names[i] != nullptr) new (&entries[i].record().name) mString(names[i]);
    // Neither 0 nor 1, so a flag the refresh failed to write would show up.
    entries[i].record().name_flag = 7;
  }
  CityLODs list = list_of(entries);
  lod_entry_refresh_flags(list);
  EXPECT_EQ(entries[0].record().name_flag, 1);
  EXPECT_EQ(entries[1].record().name_flag, 0);
  EXPECT_EQ(entries[2].record().name_flag, 0);
  // Only the first two names were constructed, so only those two are destroyed.
  for (size_t i = 0; i < 2; ++i) entries[i].record().name.~mString();
}

}  // namespace
