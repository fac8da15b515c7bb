// Wall retrofits: where the copies of a row, a column and a cell list land
// on a wall of a placed building, the wrap of cell 0 to the wall's far end,
// fractional counts, the copies' lighting records, and what places nothing.
#include "render/materials/wall_retrofit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/materials/cowbell_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/shaders/effect_node_parameter_setters.h"
#include "resources/mash/mash_object.h"

namespace {

// Stands in for a real shader: create_node draws nothing and only records the instance it is
// given. The test mesh has a single section, so made gets one entry per placed copy, in the order
// of placement.
class recording_shader final : public nglShader {
 public:
  void init() override {}
  const named_hash* get_name() override {
    static named_hash name("wall_retrofit_test_shader");
    return &name;
  }
  void create_node(nglMeshInstance* instance, nglMeshSection*, nglMaterial*) override { made.push_back(instance); }
  std::vector<nglMeshInstance*> made;
};

// Opens a scene and builds a one-section mesh by hand, so that apply runs through the real list
// code and ends in recording_shader. The tests then read the copies back from shader.made.
class wall_retrofit_test : public ::testing::Test {
 protected:
  recording_shader shader;
  nglMesh mesh;
  nglMeshSection section;
  nglMeshSectionSlot slot;
  nglMaterial material{};
  wall_retrofit_wall wall{};
  matrix4x4 building;
  float saved_near = 0, saved_far = 0;
  // Only the address of this tag matters: it is passed as the environment pointer and compared
  // later, never read as an environment_state.
  int environment_tag = 0;
  environment_state* environment = reinterpret_cast<environment_state*>(&environment_tag);

  void SetUp() override {
    ngl_reset_frame();
    nglScene* scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    ngl_scene_refresh(scene);
    // Written after ngl_scene_refresh so the refresh cannot replace them. A plane with a zero
    // normal gives the same distance for every point, so where a copy lands has no bearing on
    // culling.
    for (vector4& plane : scene->frustum) plane = {0, 0, 0, -100000.0f};
    // These limits are globals shared with other tests, so TearDown puts the saved values back.
    saved_near = ngl_small_section_near, saved_far = ngl_small_section_far;
    ngl_small_section_near = ngl_small_section_far = 1e12f;
    // Zeroed whole, so that each field not set below is null or 0 when the list code reads it.
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    std::memset(static_cast<void*>(&section), 0, sizeof section);
    mesh.name.text = const_cast<char*>("retrofit_mesh");
    mesh.section_count = 1;
    mesh.sections = &slot;
    mesh.sphere = {0, 0, 0, 1};
    mesh.stat_count = 7;
    mesh.last_frame = -1;
    section.sphere = {0, 0, 0, 1};
    section.material = &material;
    material.shader = &shader;
    slot = {1, &section};
    // A wall of 3 columns and 2 rows at (10, 20, 30), axes x and y, on a
    // building moved 100 along x.
    const float origin[4] = {10, 20, 30, 0}, first[4] = {1, 0, 0, 0}, second[4] = {0, 1, 0, 0};
    std::memcpy(wall.origin, origin, sizeof origin);
    std::memcpy(wall.first_axis, first, sizeof first);
    std::memcpy(wall.second_axis, second, sizeof second);
    wall.column_count = 3, wall.row_count = 2;
    building.set_identity();
    building.m[3][0] = 100.0f;
  }
  void TearDown() override {
    ngl_small_section_near = saved_near, ngl_small_section_far = saved_far;
    // Also gives back the list memory that the last test uses up on purpose.
    ngl_reset_frame();
  }
  // Sets the mesh directly, without the name lookup of post_unmash. Returning the concrete type
  // lets a test set row or column in the same statement.
  template <class T>
  T& with_mesh(T& r) {
    r.mesh_name = 0;
    r.mesh = &mesh;
    return r;
  }
  // Reads the translation row of each recorded instance, so the order of the result is the order
  // in which copies were added.
  std::vector<vector4> positions() const {
    std::vector<vector4> out;
    for (const nglMeshInstance* i : shader.made) {
      const matrix4x4& m = i->local_to_world;
      out.push_back({m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]});
    }
    return out;
  }
  void expect_positions(const std::vector<vector4>& want) const {
    const std::vector<vector4> got = positions();
    // A size mismatch leaves this helper before the loop can index past the end of got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
      EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
      EXPECT_FLOAT_EQ(got[i].z, want[i].z) << i;
      // The w of the wanted vector is not looked at; a placed copy must have 1.
      EXPECT_FLOAT_EQ(got[i].w, 1.0f) << i;
    }
  }
};

TEST_F(wall_retrofit_test, rows_and_columns_land_on_the_cell_centres_with_cell_0_wrapped) {
  WallRetrofitRow row;
  with_mesh(row).row = 1;
  row.apply(building, wall, environment);
  // Column 0 wraps to 2.5 cells, so x is 10 + 12.5 + 100 = 122.5, and columns 1 and 2 follow at
  // 0.5 and 1.5 cells. Row 1 is 0.5 cells up, so y is 20 + 2.5 = 22.5.
  expect_positions({vector4(122.5f, 22.5f, 30, 1), vector4(112.5f, 22.5f, 30, 1), vector4(117.5f, 22.5f, 30, 1)});

  // Without this the row's three copies would be counted with the column's.
  shader.made.clear();
  WallRetrofitColumn column;
  with_mesh(column).column = 1;
  column.apply(building, wall, environment);
  // Row 0 of 2 wraps to 1.5 cells, so y is 20 + 7.5 = 27.5, above row 1.
  expect_positions({vector4(112.5f, 27.5f, 30, 1), vector4(112.5f, 22.5f, 30, 1)});
}

TEST_F(wall_retrofit_test, a_cell_list_places_its_cells_in_order) {
  wall_retrofit_cell cells[3] = {{0, 0}, {1, 2}, {0, 1}};
  // The vector holds a pointer for each cell, not the cells themselves.
  wall_retrofit_cell* pointers[3] = {&cells[0], &cells[1], &cells[2]};
  WallRetrofitSimple simple;
  with_mesh(simple);
  simple.cells.in_place_extent = 0;
  simple.cells.count = 3;
  simple.cells.data = pointers;
  simple.cells.capacity = 0;
  simple.apply(building, wall, environment);
  expect_positions({vector4(122.5f, 27.5f, 30, 1), vector4(117.5f, 22.5f, 30, 1), vector4(112.5f, 27.5f, 30, 1)});
  // The cells and pointers are locals of the test, so the vector lets go of them before simple is
  // destroyed.
  simple.cells.count = 0, simple.cells.data = nullptr;
}

// Loaded from its image: the cells in stored order, the mesh left null when
// no mesh of that name is loaded, and a list past the cap refused.
TEST_F(wall_retrofit_test, a_loaded_cell_list_places_its_cells_and_an_oversized_one_is_refused) {
  cowbell_writer c;
  // The floats are row and column pairs: cells (0, 0) and (1, 2).
  std::vector<uint8_t> image = c.finish(c.wall_retrofit_simple(0x1234u, {0, 0, 1, 2}));
  fixture_buffer loaded(image);
  auto* simple = mash_fixup_resource<WallRetrofitSimple>(loaded.data(), loaded.size());
  ASSERT_NE(simple, nullptr);
  EXPECT_EQ(simple->mesh_name, 0x1234u);
  EXPECT_EQ(simple->mesh, nullptr) << "no mesh of that name is loaded";
  ASSERT_EQ(simple->cells.count, 2u);
  simple->apply(building, wall, environment);
  EXPECT_TRUE(shader.made.empty());
  // Giving the same loaded object a mesh shows that the null mesh alone kept the first apply from
  // placing its cells.
  simple->mesh = &mesh;
  simple->apply(building, wall, environment);
  expect_positions({vector4(122.5f, 27.5f, 30, 1), vector4(117.5f, 22.5f, 30, 1)});
  simple->release_members();

  shader.made.clear();
  cowbell_writer r;
  fixture_buffer row_image(r.finish(r.wall_retrofit_row(0x1234u, 1.0f)));
  auto* row = mash_fixup_resource<WallRetrofitRow>(row_image.data(), row_image.size());
  ASSERT_NE(row, nullptr);
  EXPECT_FLOAT_EQ(row->row, 1.0f);
  row->mesh = &mesh;
  row->apply(building, wall, environment);
  EXPECT_EQ(shader.made.size(), 3u);

  debug_capture log;
  cowbell_writer big;
  // 2 x 1025 floats make 1025 cells, one more than the cap allows.
  image = big.finish(big.wall_retrofit_simple(0x1234u, std::vector<float>(2 * 1025, 1.0f)));
  fixture_buffer refused(image);
  EXPECT_EQ(mash_fixup_resource<WallRetrofitSimple>(refused.data(), refused.size()), nullptr);
  EXPECT_NE(log.text().find("1025 cells"), std::string::npos) << log.text();
}

TEST_F(wall_retrofit_test, a_fractional_count_places_every_index_below_it) {
  // Indices 0, 1 and 2 are below 2.5 and 3 is not, hence three copies.
  wall.column_count = 2.5f;
  WallRetrofitRow row;
  with_mesh(row).row = 1;
  row.apply(building, wall, environment);
  EXPECT_EQ(shader.made.size(), 3u);
}

TEST_F(wall_retrofit_test, each_copy_carries_the_environment_and_a_band_without_horizon_layer) {
  WallRetrofitColumn column;
  with_mesh(column).column = 0;
  column.apply(building, wall, environment);
  ASSERT_EQ(shader.made.size(), 2u);
  for (const nglMeshInstance* i : shader.made) {
    uint32_t value = 0;
    ASSERT_TRUE(ngl_instance_value(i->instance_data, mesh_param.lights, &value));
    EXPECT_EQ(value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(environment)));
    ASSERT_TRUE(ngl_instance_value(i->instance_data, fx_instance_params().light_band, &value));
    // Undoes the 32-bit store of the pointer. The record can still be read because the frame is
    // not reset until TearDown.
    const auto* band = reinterpret_cast<const fx_light_band_record*>(static_cast<uintptr_t>(value));
    EXPECT_EQ(band->base, -1);
    EXPECT_EQ(band->offset, -1);
  }
}

TEST_F(wall_retrofit_test, the_instance_matrix_turns_the_wall_axes_through_the_building) {
  // A building turned a quarter about y: x goes to -z, z to x.
  matrix4x4 turned;
  turned.set_identity();
  turned.m[0][0] = 0, turned.m[0][2] = -1, turned.m[2][0] = 1, turned.m[2][2] = 0;
  turned.m[3][1] = 5.0f;
  const matrix4x4 m = wall_retrofit_matrix(turned, wall, 1, 1);
  // Cell (1, 1) is at (12.5, 22.5, 30) before the building's matrix. The turn makes x = 30 and z =
  // -12.5, and the building's height of 5 lifts y to 27.5. The first three rows are the turned x,
  // y and z axes.
  const float want[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {30, 27.5f, -12.5f, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], want[r][c]) << r << "," << c;
}

TEST_F(wall_retrofit_test, wrap_sends_cell_0_to_the_far_end) {
  struct row {
    float x, n, want;
  };
  // Covers a negative value, two already in range, one past the end, and a fractional count, where
  // -0.5 + 2.5 gives 2.
  for (const row& r : {row{-0.5f, 3, 2.5f}, row{0.5f, 3, 0.5f}, row{2.5f, 3, 2.5f}, row{3.5f, 3, 0.5f},
                       row{-0.5f, 2.5f, 2.0f}})
    EXPECT_FLOAT_EQ(wall_retrofit_wrap(r.x, r.n), r.want) << r.x << " in " << r.n;
}

TEST_F(wall_retrofit_test, nothing_is_placed_without_a_mesh_a_sane_count_or_list_memory) {
  WallRetrofitRow row;
  // The defaulted constructor leaves these fields unset, so each one is given a value before apply
  // reads it.
  row.mesh_name = 0, row.mesh = nullptr, row.row = 0;
  row.apply(building, wall, environment);
  EXPECT_TRUE(shader.made.empty()) << "an unresolved mesh";

  debug_capture log;
  with_mesh(row);
  wall.column_count = 5000.0f;
  row.apply(building, wall, environment);
  EXPECT_TRUE(shader.made.empty()) << "a row longer than any wall";
  // within_cap prints once per process, so this needs to be the first row or column count over the
  // cap. The oversized cell list in the earlier test has its own check and message.
  EXPECT_NE(log.text().find("more than 1024 cells"), std::string::npos) << log.text();

  // With the list memory used up no copy is added with a missing block.
  wall.column_count = 3;
  // The bound keeps the loop from running forever should the allocator never return null; the
  // assertion after it confirms that the memory really is used up.
  for (int i = 0; i < 1000000 && frame_ptr_list_alloc() != nullptr; ++i) {
  }
  ASSERT_EQ(frame_ptr_list_alloc(), nullptr);
  row.apply(building, wall, environment);
  EXPECT_TRUE(shader.made.empty()) << "an exhausted list arena";
}

}  // namespace
