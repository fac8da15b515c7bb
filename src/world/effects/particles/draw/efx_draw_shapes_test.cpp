/*
 * Draws single particles through the shape functions and checks what reaches the render data, the
 * mesh hook and the light list. The fixtures build on a shared base that owns the element,
 * particle and draw state: a test changes the element, calls evaluate to fill the draw state, may
 * then override single visual values, and draws. Vertex and index counters, the batch, the
 * recorded mesh calls and the light list are shared state, so tests that draw repeatedly reset
 * them or count onward. The spin time and Euler rotation are tested as plain functions without a
 * fixture.
 */
#include "world/effects/particles/draw/efx_draw_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/matrix4x4.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "world/effects/particles/draw/efx_draw_test_support.h"

namespace {

constexpr float pi = 3.14159265f;
// With the identity frame and camera the tests start from, vertices at the origin equal the
// shape's own offsets, so expected values can be written down directly.
const float origin[3] = {0.0f, 0.0f, 0.0f};

class efx_disc_test : public efx_draw_shape_test {
 protected:
  void SetUp() override {
    efx_draw_shape_test::SetUp();
    element().type = 5;
  }
  // Sets the raw element byte, not the number of segments: 9 gives 8 segments, 5 gives 4 and 33
  // gives 32. The element is changed before evaluate fills the draw state.
  void disc(uint8_t segments) {
    element().disc_segments = segments;
    evaluate(0, origin);
    efx_draw_disc(&draw);
  }
};

TEST_F(efx_disc_test, segments_are_scaled_to_at_most_63_and_at_least_one) {
  struct row {
    uint8_t disc_segments;
    uint32_t segments;
  };
  // Covers both clamps and the scaling between them: 2 gives 126 >> 6 = 1, and 65 gives 4095 >> 6
  // = 63, the same as 64.
  for (const row& r : {row{0, 1}, row{1, 1}, row{2, 1}, row{33, 32}, row{64, 63}, row{65, 63}, row{255, 63}}) {
    EXPECT_EQ(efx_disc_segment_count(r.disc_segments), r.segments) << int(r.disc_segments);
    // A full disc uses all the room it takes: 2n + 2 vertices, 6n indices.
    efx_render_data().vertices_used = 0;
    // The counters and the batch add up over draws, so each row starts them from zero; otherwise
    // the counts below would include the earlier discs.
    efx_render_data().indices_used = 0;
    efx_batch_reset(&state->draw_batch);
    disc(r.disc_segments);
    EXPECT_EQ(vertices_used(), 2 * r.segments + 2) << int(r.disc_segments);
    EXPECT_EQ(indices_used(), 6 * r.segments) << int(r.disc_segments);
    EXPECT_EQ(state->draw_batch.index_count, 6 * r.segments);
  }
}

TEST_F(efx_disc_test, a_full_disc_closes_on_its_first_rim_vertex_with_a_full_turn_of_texture) {
  // The first value is the width and the second the depth. The height follows the width unless a
  // test overrides it after evaluate, so this rim is a circle of radius 2.
  size(2.0f, 1.0f);
  disc(9);  // 8 segments
  const uint32_t n = 8;
  ASSERT_EQ(vertices_used(), 2 * n + 2);
  // Camera axes are the world's: the rim starts at B x height (rotation 0).
  EXPECT_NEAR(vertices[1].position[0], 0.0f, 1e-5f);
  EXPECT_NEAR(vertices[1].position[1], 2.0f, 1e-5f);
  // Runs to n inclusive to take in the closing pair. Even vertices are the hub and odd ones the
  // rim; with sine on x and cosine on y the rim starts at the top and passes +x a quarter turn
  // later, at k = 2.
  for (uint32_t k = 0; k <= n; ++k) {
    EXPECT_EQ(vertices[2 * k].position[0], 0.0f);  // the hub
    EXPECT_EQ(vertices[2 * k].position[1], 0.0f);
    const float a = 2.0f * pi * k / n;
    EXPECT_NEAR(vertices[2 * k + 1].position[0], 2.0f * std::sin(a), 1e-3f) << k;
    EXPECT_NEAR(vertices[2 * k + 1].position[1], 2.0f * std::cos(a), 1e-3f) << k;
    // Each pair steps u by 1/8 of a turn, and v runs from 0 at the hub to 1 at the rim.
    EXPECT_NEAR(vertices[2 * k].u, static_cast<float>(k) / n, 1e-5f) << k;
    EXPECT_EQ(vertices[2 * k].v, 0.0f);
    EXPECT_EQ(vertices[2 * k + 1].v, 1.0f);
  }
  // Exactly the first vertex's position, whatever the sine of a full turn.
  EXPECT_EQ(std::memcmp(vertices[2 * n + 1].position, vertices[1].position, sizeof vertices[1].position), 0);
  EXPECT_FLOAT_EQ(vertices[2 * n].u, 1.0f);
  for (uint32_t k = 0; k < 2 * n + 2; ++k) EXPECT_EQ(vertices[k].colour, 0xFFFF0000u) << k;
  // Each segment is two triangles over two neighbouring pairs. The last one ends on vertices 16
  // and 17, the closing pair, and does not wrap back to 0 and 1.
  const uint16_t first[6] = {0, 1, 2, 1, 2, 3};
  const uint16_t last[6] = {14, 15, 16, 15, 16, 17};
  EXPECT_EQ(std::memcmp(&indices[0], first, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&indices[6 * (n - 1)], last, sizeof last), 0);
  // Disc geometry grows the batch's box.
  EXPECT_NEAR(state->draw_batch.bounds_min[1], -2.0f, 0.01f);
  EXPECT_NEAR(state->draw_batch.bounds_max[1], 2.0f, 1e-5f);
  EXPECT_EQ(state->draw_batch.material, 0x5EED0u);
}

TEST_F(efx_disc_test, a_half_turn_uses_half_the_segments_and_gives_the_rest_back) {
  element().flags |= fx_element_flags::partial_disc;
  // Half of 32 segments is exactly 16. The count is rounded up, so a fraction even slightly above
  // one half would give 17 segments and change every number below.
  element().disc_arc = pi;
  disc(33);  // 32 segments: 66 vertices and 192 indices taken
  EXPECT_EQ(vertices_used(), 34u);  // 16 segments, 17 pairs
  EXPECT_EQ(indices_used(), 96u);
  EXPECT_EQ(state->draw_batch.index_count, 96u);
  // The last pair lies at the arc's end, the texture at half a turn.
  EXPECT_NEAR(vertices[33].position[0], 0.0f, 1e-3f);
  EXPECT_NEAR(vertices[33].position[1], -1.0f, 1e-3f);
  // Vertex 32 is the hub of pair 16. An open arc gets this pair from the loop, not as a copy of
  // the first, so u stops at 0.5.
  EXPECT_FLOAT_EQ(vertices[32].u, 0.5f);
  const uint16_t last[6] = {30, 31, 32, 31, 32, 33};
  EXPECT_EQ(std::memcmp(&indices[90], last, sizeof last), 0);

  // The next request starts where the half disc ended.
  efx_vertex* v = nullptr;
  uint16_t first = 0;
  // Allocating again shows that the unused 32 vertices really went back: a new request begins at
  // 34, not at 66.
  ASSERT_TRUE(efx_alloc_vertices(1, &v, &first));
  EXPECT_EQ(first, 34u);
}

TEST_F(efx_disc_test, an_arc_past_a_full_turn_stays_inside_the_room_taken) {
  element().flags |= fx_element_flags::partial_disc;
  // One and a half turns of 8 segments would need 12. The count is held to 8, which fills the 18
  // vertices and 48 indices taken and leaves vertex 18 untouched.
  element().disc_arc = 3.0f * pi;
  disc(9);  // 8 segments
  EXPECT_EQ(vertices_used(), 18u);
  EXPECT_EQ(indices_used(), 48u);
  EXPECT_EQ(vertices[18].colour, 0u);  // nothing written past the room
}

TEST_F(efx_disc_test, a_transparent_disc_gives_all_its_room_back) {
  // Element colours carry alpha in the low byte, so this is full red with alpha 0. In the drawn
  // colour alpha is the high byte.
  colours(0xFF000000u, 0xFF000000u);
  // Uses the largest disc: 128 vertices and 378 indices are taken before the alpha is looked at,
  // and all must be returned.
  disc(64);
  EXPECT_EQ(vertices_used(), 0u);
  EXPECT_EQ(indices_used(), 0u);
  EXPECT_EQ(state->draw_batch.index_count, 0u);
}

TEST_F(efx_disc_test, refused_room_draws_nothing) {
  // The 48 indices would fit, but vertices and indices are requested together, so neither counter
  // may move when one is refused.
  efx_render_data().vertex_limit = 10;  // a disc of 8 segments needs 18
  disc(9);
  EXPECT_EQ(vertices_used(), 0u);
  EXPECT_EQ(indices_used(), 0u);
  EXPECT_EQ(state->draw_batch.index_count, 0u);
}

TEST_F(efx_disc_test, a_spinning_disc_lies_in_the_plane_of_its_turned_axes) {
  element().flags |= fx_element_flags::spinning;
  // A quarter turn about x carries the disc's y axis onto world z. The rim then has no y extent
  // and reaches 1 along z; the absolute value is taken because only the extent matters here.
  element().facing_x = pi / 2;  // the initial angle about x: the disc stands up
  disc(5);
  ASSERT_EQ(vertices_used(), 10u);
  // Without the spin the rim would lie in the camera's x-y plane.
  float largest_z = 0.0f;
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(vertices[k].position[1], 0.0f, 1e-4f) << k;
    largest_z = std::fmax(largest_z, std::fabs(vertices[k].position[2]));
  }
  EXPECT_NEAR(largest_z, 1.0f, 1e-4f);
}

TEST_F(efx_disc_test, tubes_run_along_the_frame_z_and_centre_on_the_particle_with_the_flag) {
  element().type = 6;
  element().disc_segments = 5;  // 4 segments
  struct row {
    uint32_t flags;
    float near_z, far_z;
  };
  for (const row& r : {row{0, 0.0f, 2.0f}, row{fx_element_flags::centred_tube, -1.0f, 1.0f}}) {
    efx_render_data().vertices_used = 0;
    efx_render_data().indices_used = 0;
    // Assigned, not or-ed, so the centring flag is present only in the row that asks for it.
    element().flags = fx_element_flags::fixed_random_index | r.flags;
    // Width 1 at the near ring, height (= width here) at the far one.
    size(1.0f, 2.0f);
    const float at[3] = {5.0f, 0.0f, 0.0f};
    evaluate(0, at);
    // Has to follow evaluate, which fills the draw state and would otherwise set the height again.
    // The far ring then gets radius 0.5 against 1 at the near ring.
    draw.visual.height = 0.5f;
    efx_draw_tube(&draw);
    ASSERT_EQ(vertices_used(), 10u);
    // Four segments give five pairs, the last being the closing copy. Even vertices are the near
    // ring, odd ones the far ring.
    for (int k = 0; k < 5; ++k) {
      EXPECT_FLOAT_EQ(vertices[2 * k].position[2], r.near_z) << k;
      EXPECT_FLOAT_EQ(vertices[2 * k + 1].position[2], r.far_z) << k;
      const float a = 2.0f * pi * k / 4;
      EXPECT_NEAR(vertices[2 * k].position[0], 5.0f + std::sin(a), 1e-3f) << k;
      EXPECT_NEAR(vertices[2 * k].position[1], std::cos(a), 1e-3f) << k;
      EXPECT_NEAR(vertices[2 * k + 1].position[0], 5.0f + 0.5f * std::sin(a), 1e-3f) << k;
    }
  }
}

TEST(efx_spin_time, the_spin_slows_after_rest_and_stops_300_ms_later) {
  const float rest = 128.0f * 1000.0f / 255.0f;  // about 502 ms
  struct row {
    uint8_t rest_byte;
    float age, tau;
  };
  // For a life of 1000 ms and byte 128, 100 ms past the rest the spin has run on by 100 - 16.7 =
  // 83.3 ms. From 300 ms onward it stays at 150 ms past the rest.
  const row rows[] = {
      {0xFF, 700.0f, 700.0f},  // still moving: the spin runs with the age
      {128, 400.0f, 400.0f},   // before the rest
      {128, rest + 100.0f, rest + 100.0f - 100.0f * 100.0f / 600.0f},
      {128, rest + 300.0f, rest + 150.0f},
      {128, 5000.0f, rest + 150.0f},  // held
  };
  for (const row& r : rows)
    EXPECT_NEAR(efx_spin_time(r.age, 1000.0f, r.rest_byte), r.tau, 1e-3f) << int(r.rest_byte) << " " << r.age;
}

TEST(efx_euler_rotation, a_local_vector_turns_about_z_then_x_then_y_and_is_placed_by_the_frame) {
  // Three different angles, none of them zero, so that swapping two axes or dropping one turn
  // changes the result.
  const float ax = 0.3f, ay = -0.7f, az = 1.1f;
  // A frame turned a quarter about z and away from the world's axes.
  const vector4 frame[3] = {vector4(0, 1, 0, 0), vector4(-1, 0, 0, 0), vector4(0, 0, 1, 0)};
  vector4 out[3];
  efx_euler_rotation(ax, ay, az, frame, out);
  // Turns one vector about one axis, giving a second route to the result: three separate turns in
  // sequence instead of one combined matrix.
  auto turn = [](const vector4& v, const vector4& axis, float angle) {
    vector4 rows[3];
    rotation_about_axis(rows, axis, angle);
    return vector4_transform(vector4(v.x, v.y, v.z, 0.0f), matrix4x4().from_rows(rows[0], rows[1], rows[2],
                                                                                 vector4(0, 0, 0, 1)));
  };
  const vector4 local[3] = {vector4(1, 0, 0, 0), vector4(0, 1, 0, 0), vector4(0, 0, 1, 0)};
  // Row i of a row-vector matrix is the image of basis vector i, so turning and placing each basis
  // vector must reproduce out[i].
  for (int i = 0; i < 3; ++i) {
    vector4 v = turn(local[i], vector4(0, 0, 1, 0), az);
    v = turn(v, vector4(1, 0, 0, 0), ax);
    v = turn(v, vector4(0, 1, 0, 0), ay);
    const vector4 placed(v.x * frame[0].x + v.y * frame[1].x + v.z * frame[2].x,
                         v.x * frame[0].y + v.y * frame[1].y + v.z * frame[2].y,
                         v.x * frame[0].z + v.y * frame[1].z + v.z * frame[2].z, 0.0f);
    EXPECT_NEAR(out[i].x, placed.x, 1e-5f) << i;
    EXPECT_NEAR(out[i].y, placed.y, 1e-5f) << i;
    EXPECT_NEAR(out[i].z, placed.z, 1e-5f) << i;
  }
  // The order matters: turning about y first ends elsewhere.
  vector4 v = turn(local[0], vector4(0, 1, 0, 0), ay);
  v = turn(v, vector4(1, 0, 0, 0), ax);
  v = turn(v, vector4(0, 0, 1, 0), az);
  // The frame's rows send x to +y and y to -x, so (x, y, z) is placed at (-y, x, z).
  const vector4 reverse(-v.y, v.x, v.z, 0.0f);  // placed by the quarter-turned frame
  EXPECT_GT(std::fabs(reverse.x - out[0].x) + std::fabs(reverse.y - out[0].y) + std::fabs(reverse.z - out[0].z),
            0.1f);
}

// What the mesh hook received.
struct mesh_call {
  nglMesh* mesh;
  matrix4x4 local_to_world;
  mesh_instance_record params;
  uint32_t* parameter_set;
};
// Global because the hook is a plain function pointer and cannot carry a fixture along; SetUp
// empties it for each test.
std::vector<mesh_call> mesh_calls;
nglMeshInstance* record_mesh(nglMesh* mesh, const matrix4x4& local_to_world, const mesh_instance_record* params,
                             uint32_t* const* parameter_set, uint32_t) {
  mesh_calls.push_back({mesh, local_to_world, *params, parameter_set != nullptr ? *parameter_set : nullptr});
  return nullptr;
}

class efx_mesh_test : public efx_draw_shape_test {
 protected:
  void SetUp() override {
    efx_draw_shape_test::SetUp();
    ngl_reset_frame();
    mesh_params_register();
    element().type = 8;
    element().visuals.pointer = &mesh_storage;
    mesh_calls.clear();
    // The hook is shared by the whole program, so the earlier one is kept and put back in
    // TearDown.
    previous_hook = efx_set_mesh_hook(record_mesh);
  }
  void TearDown() override {
    efx_set_mesh_hook(previous_hook);
    // Takes out an arena a test may have installed, so later tests do not allocate from its small
    // buffer.
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
    efx_draw_shape_test::TearDown();
  }
  // Only its address is used: the recording hook stores the pointer and never reads a mesh through
  // it.
  alignas(16) uint8_t mesh_storage[256] = {};
  efx_mesh_hook_fn previous_hook = nullptr;
};

TEST_F(efx_mesh_test, a_mesh_goes_to_the_hook_scaled_and_tinted_from_the_arena) {
  colours(0x336699CCu, 0x336699CCu);
  size(1.5f, 4.0f);
  const float at[3] = {1.0f, 2.0f, 3.0f};
  evaluate(0, at);
  // Differs from the width, so the check on the scale can tell x from y: 2 x 1.5 = 3, 2 x 0.25 =
  // 0.5, and the depth of 4 unchanged.
  draw.visual.height = 0.25f;
  const uint32_t arena_before = render_list_used();
  efx_draw_mesh(&draw);
  ASSERT_EQ(mesh_calls.size(), 1u);
  const mesh_call& call = mesh_calls[0];
  EXPECT_EQ(call.mesh, reinterpret_cast<nglMesh*>(mesh_storage));
  EXPECT_EQ(call.params.flags, 2u);
  EXPECT_FLOAT_EQ(call.params.scale[0], 3.0f);
  EXPECT_FLOAT_EQ(call.params.scale[1], 0.5f);
  EXPECT_FLOAT_EQ(call.params.scale[2], 4.0f);
  EXPECT_FLOAT_EQ(call.params.scale[3], 0.0f);
  EXPECT_FLOAT_EQ(call.local_to_world.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(call.local_to_world.m[3][2], 3.0f);
  EXPECT_FLOAT_EQ(call.local_to_world.m[3][3], 1.0f);
  // No spin: the frame's own axes.
  EXPECT_NEAR(call.local_to_world.m[0][0], 1.0f, 1e-5f);
  EXPECT_NEAR(call.local_to_world.m[1][1], 1.0f, 1e-5f);
  // The set and its colour both come from this frame's arena.
  ASSERT_NE(call.parameter_set, nullptr);
  EXPECT_GT(render_list_used(), arena_before);
  auto* set = reinterpret_cast<mesh_instance_params*>(call.parameter_set);
  ASSERT_TRUE(mesh_params_has(set, mesh_param.tint));
  const auto* tint = reinterpret_cast<const float*>(mesh_params_get(set, mesh_param.tint));
  // The channels of the drawn colour (alpha high), each / 255.
  const uint32_t c = draw.visual.colour;
  EXPECT_FLOAT_EQ(tint[0], ((c >> 16) & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(tint[1], ((c >> 8) & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(tint[2], (c & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(tint[3], (c >> 24) / 255.0f);
  // The drawn colour may differ from the element's by one step of 255, which the tolerance allows.
  // The checks above compare with the drawn colour and need no such margin.
  EXPECT_NEAR(tint[0], 0x33 / 255.0f, 1.01f / 255.0f);
  EXPECT_NEAR(tint[3], 0xCC / 255.0f, 1.01f / 255.0f);
}

TEST_F(efx_mesh_test, a_camera_facing_mesh_turns_about_its_y_axis_only) {
  element().flags |= fx_element_flags::mesh_faces_camera;
  // The camera looks along its z row, here world x.
  matrix4x4& camera = state->pending_view.camera;
  // Looking along world x puts the camera at right angles to the mesh's own z, so an orientation
  // left as it was would fail the checks.
  camera.from_rows(vector4(0, 0, -1, 0), vector4(0, 1, 0, 0), vector4(1, 0, 0, 0), vector4(-10, 0, 0, 1));
  evaluate(0, origin);
  efx_draw_mesh(&draw);
  ASSERT_EQ(mesh_calls.size(), 1u);
  const matrix4x4& m = mesh_calls[0].local_to_world;
  // f = -camera z = (-1, 0, 0); x = unit(y x f) = (0, 0, 1); z = unit(x x y) = (-1, 0, 0).
  EXPECT_NEAR(m.m[0][0], 0.0f, 1e-5f);
  EXPECT_NEAR(m.m[0][2], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[2][0], -1.0f, 1e-5f);
  EXPECT_NEAR(m.m[2][2], 0.0f, 1e-5f);
}

TEST_F(efx_mesh_test, no_depth_no_mesh_or_no_arena_draws_nothing) {
  // Zero depth returns first, before the visual or the arena is looked at; the next two steps
  // restore the depth and then the mesh, so each reaches a later exit.
  size(1.0f, 0.0f);
  evaluate(0, origin);
  efx_draw_mesh(&draw);
  EXPECT_TRUE(mesh_calls.empty());

  size(1.0f, 1.0f);
  element().visuals.pointer = nullptr;
  evaluate(0, origin);
  efx_draw_mesh(&draw);
  EXPECT_TRUE(mesh_calls.empty());

  element().visuals.pointer = &mesh_storage;
  // Static because the arena still points at it after the test body has returned, until TearDown
  // removes it.
  alignas(16) static uint8_t tiny[16];
  ngl_frame_arena_set(tiny, sizeof tiny);  // no room for the parameter set
  efx_draw_mesh(&draw);
  EXPECT_TRUE(mesh_calls.empty());
}

TEST_F(efx_mesh_test, a_resting_mesh_holds_its_angle_300_ms_after_rest) {
  element().spin[4] = 0.002f;  // about z, radians per ms
  particle.rest_age = 128;     // at rest from about 502 ms of a 1000 ms life
  // Gives the mesh's x axis at a given time. The rest byte is set again after evaluate, so the
  // orientation reads 128 whatever evaluate leaves there.
  auto x_axis_at = [&](int32_t now) {
    state->time_ms = now;
    evaluate(0, origin);
    particle.rest_age = 128;
    matrix4x4 m;
    efx_mesh_orientation(&draw, m);
    return vector4(m.m[0][0], m.m[0][1], m.m[0][2], 0.0f);
  };
  const vector4 early = x_axis_at(300), later = x_axis_at(450);
  EXPECT_GT(std::fabs(early.x - later.x) + std::fabs(early.y - later.y), 0.1f);
  // The spin slows from about 502 ms to 802 ms. 700 lies inside that span, while 810 and 990 lie
  // past it and must give the same angle, about 652 ms x 0.002 = 1.3 radians.
  const vector4 slowing = x_axis_at(700);
  const vector4 held = x_axis_at(810), still = x_axis_at(990);
  EXPECT_GT(std::fabs(slowing.x - held.x) + std::fabs(slowing.y - held.y), 1e-3f);
  EXPECT_NEAR(held.x, still.x, 1e-6f);
  EXPECT_NEAR(held.y, still.y, 1e-6f);
}

class efx_light_test : public efx_draw_shape_test {
 protected:
  void SetUp() override {
    efx_draw_shape_test::SetUp();
    ngl_reset_frame();  // the root scene looks along +z from the origin
    element().type = 9;
  }
  void TearDown() override {
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
    efx_draw_shape_test::TearDown();
  }
  // The list ends at a marker belonging to the context, not at null, so the walk compares with
  // ngl_light_list_end.
  std::vector<nglLightRecord*> lights() {
    std::vector<nglLightRecord*> out;
    nglLightContext* c = nglGetLightContext();
    for (nglLightRecord* l = c->lights; l != ngl_light_list_end(c); l = l->next) out.push_back(l);
    return out;
  }
};

TEST_F(efx_light_test, the_light_switches_on_above_three_quarters_and_off_below_one_quarter) {
  const float at[3] = {0.0f, 0.0f, 20.0f};
  struct step {
    uint8_t alpha;
    bool lit;
  };
  // 0 -> 0.5 stays off; above 0.75 on, and on until below 0.25.
  const step steps[] = {{0, false}, {128, false}, {190, false}, {200, true}, {128, true},
                        {70, true},  {60, false},  {128, false}};
  size_t lit = 0;
  for (const step& s : steps) {
    const uint32_t colour = 0x40801000u | s.alpha;
    colours(colour, colour);
    evaluate(0, at);
    efx_draw_point_light(&draw);
    // The frame is not reset between steps, so the list grows by one for each lit step and keeps
    // its length for a dark one.
    if (s.lit) ++lit;
    EXPECT_EQ(lights().size(), lit) << int(s.alpha);
    EXPECT_EQ(particle.per_type & 0xFFu, s.lit ? 1u : 0u) << int(s.alpha);
  }
  // The newest light was drawn at alpha 70, yet its colour is the full channel times 5, since
  // alpha does not scale it.
  nglLightRecord* light = lights().front();
  EXPECT_EQ(light->light_kind, ngl_light_point);
  EXPECT_EQ(light->flags, 0x1000000u);
  EXPECT_FLOAT_EQ(light->light_data->where[2], 20.0f);
  EXPECT_FLOAT_EQ(light->light_data->where[3], 1.0f);  // the width
  EXPECT_FLOAT_EQ(light->light_data->colour[0], 5.0f * 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(light->light_data->colour[1], 5.0f * 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(light->light_data->colour[2], 5.0f * 0x10 / 255.0f);
  EXPECT_FLOAT_EQ(light->light_data->colour[3], 1.0f);
}

TEST_F(efx_light_test, a_culled_light_keeps_its_switch_and_adds_nothing) {
  // Without this the cull test would return early and the light would be drawn.
  state->pending_view.valid = 1;
  state->pending_view.plane_count = 6;
  for (auto& p : state->pending_view.planes) {
    p[0] = 1.0f;  // everything with x >= 100 is inside
    p[1] = p[2] = 0.0f;
    p[3] = 100.0f;
  }
  const float at[3] = {0.0f, 0.0f, 20.0f};
  evaluate(0, at);
  efx_draw_point_light_culled(&draw);
  EXPECT_TRUE(lights().empty());
  // The default colour is opaque, so drawing would have set the byte to 1. Finding 0 shows that
  // culling came before the switch.
  EXPECT_EQ(particle.per_type & 0xFFu, 0u);
}

TEST_F(efx_light_test, a_directional_light_shines_along_its_frame_z_or_its_facing) {
  element().type = 10;
  colours(0xFF8000FFu, 0xFF8000FFu);
  evaluate(0, origin);
  efx_draw_directional_light(&draw);
  element().flags |= fx_element_flags::facing_turn;
  element().facing_x = 0.0f;
  // Length 3 checks that the facing is normalised: the light must end up with exactly 1 along y.
  element().facing_y = 3.0f;
  element().facing_z = 0.0f;
  efx_draw_directional_light(&draw);
  const std::vector<nglLightRecord*> added = lights();
  ASSERT_EQ(added.size(), 2u);
  const nglLightRecord* plain = added[1];  // the context keeps the newest first
  const nglLightRecord* facing = added[0];
  EXPECT_EQ(plain->light_kind, ngl_light_directional);
  EXPECT_EQ(plain->flags, 0x1000000u);
  EXPECT_FLOAT_EQ(plain->light_data->where[2], 1.0f);
  // Unlike the point light, the channels are passed on without the factor of 5.
  EXPECT_FLOAT_EQ(plain->light_data->colour[0], 1.0f);
  EXPECT_FLOAT_EQ(plain->light_data->colour[1], 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(plain->light_data->colour[2], 0.0f);
  EXPECT_FLOAT_EQ(facing->light_data->where[1], 1.0f);
  EXPECT_FLOAT_EQ(facing->light_data->where[2], 0.0f);
}

}  // namespace
