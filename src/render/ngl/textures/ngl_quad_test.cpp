/*
 * Follows quads from description to device draw. The list tests look at the nodes, keys and order
 * in the root scene without drawing; the blend test reads the state cache after each call; the
 * draw tests present or render a node and examine the recorded draw. Expected vertices and depths
 * are worked out from the scene's matrices or written as plain numbers. Tests that count nodes
 * depend on the fixture's frame reset, since the scene lists are shared by the whole process.
 */
#include "render/ngl/textures/ngl_quad.h"

#include <gtest/gtest.h>

#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

using ngl_overlay_test::packed;

// The reset after each test matters as much as the one before: nodes keep pointers to textures
// that live on a test's stack.
struct ngl_quad_list_test : ::testing::Test {
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override { ngl_reset_frame(); }
};

// Reads the list from head to tail. The cast holds only because the tests using it add nothing but
// quads.
std::vector<nglQuadNode*> nodes_of(const ngl_node_list& list) {
  std::vector<nglQuadNode*> out;
  for (nglRenderNode* n = list.head; n != nullptr; n = n->next) out.push_back(static_cast<nglQuadNode*>(n));
  return out;
}

TEST_F(ngl_quad_list_test, a_default_quad_is_translucent_and_keyed_by_z_even_with_an_opaque_texture) {
  nglQuad quad;
  // Filling with 0xAB first makes a field that nglInitQuad forgot show up as a wrong value rather
  // than a lucky zero.
  std::memset(&quad, 0xAB, sizeof quad);
  nglInitQuad(&quad);
  EXPECT_EQ(quad.map_flags, 0x31u);
  EXPECT_EQ(quad.blend_flags, 0x6c10000u);
  EXPECT_EQ(quad.blend_mode, 5u);
  EXPECT_EQ(quad.texture, nullptr);
  EXPECT_EQ(quad.pixel_shader, nullptr);
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quad.verts[i].x, 0.0f);
    EXPECT_EQ(quad.verts[i].y, 0.0f);
    EXPECT_EQ(quad.verts[i].u, uv[i][0]);
    EXPECT_EQ(quad.verts[i].v, uv[i][1]);
    EXPECT_EQ(packed(quad.verts[i].colour), 0xFFFFFFFFu);
  }

  nglTexture opaque = {};
  nglSetQuadTexture(&quad, &opaque);
  nglSetQuadZ(&quad, 7.5f);
  // No blend call is made, so the default flags put the quad in the transparent list, whatever the
  // texture.
  nglQuadNode* node = nglListAddQuad(&quad);
  ASSERT_NE(node, nullptr);
  nglScene* root = nglGetRootScene();
  EXPECT_EQ(root->transparent.head, node);
  EXPECT_EQ(root->transparent.count, 1u);
  EXPECT_EQ(root->opaque.count, 0u);
  // ngl_key_float undoes the key conversion, and 7.5 has an exact float form, so plain equality
  // works.
  EXPECT_EQ(ngl_key_float(node->key), 7.5f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % 16, 0u);
  // Comparing raw bytes is valid because nglQuad has no padding: 80 bytes of vertices, four 4-byte
  // fields and two 4-byte pointers make 104.
  EXPECT_EQ(std::memcmp(&node->quad, &quad, sizeof quad), 0);
  char label[16];
  // The result counts the characters without the terminator.
  EXPECT_EQ(node->describe(label, sizeof label), 4);
  EXPECT_STREQ(label, "Quad");
}

TEST_F(ngl_quad_list_test, opaque_quads_are_keyed_by_their_texture_and_sort_together) {
  nglTexture a = {}, b = {};
  // The textures alternate, so the order of adding is not already grouped and only the sort can
  // bring them together.
  nglTexture* order[] = {&a, &b, &a, &b, &a};
  for (nglTexture* t : order) {
    nglQuad quad;
    nglInitQuad(&quad);
    // Flags of 0 clear the blend bit, which sends the quad to the opaque list.
    nglSetQuadBlend(&quad, 0, 5);
    nglSetQuadTexture(&quad, t);
    ASSERT_NE(nglListAddQuad(&quad), nullptr);
  }
  nglScene* root = nglGetRootScene();
  EXPECT_EQ(root->opaque.count, 5u);
  EXPECT_EQ(root->transparent.count, 0u);
  nglRenderSort(root);
  std::vector<nglTexture*> sorted;
  for (nglQuadNode* n : nodes_of(root->opaque)) {
    EXPECT_EQ(n->key, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(n->quad.texture)));
    sorted.push_back(n->quad.texture);
  }
  // The language fixes no address order for two separate locals, so the test finds out which
  // texture has the lower key.
  nglTexture* low = &a < &b ? &a : &b;
  nglTexture* high = &a < &b ? &b : &a;
  // Texture a was added three times and b twice. If a is lower, the first three nodes must be a;
  // otherwise the first two must be b.
  const size_t lows = low == &a ? 3 : 2;
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i < lows ? low : high) << i;
}

TEST_F(ngl_quad_list_test, setters_follow_the_strip_order) {
  nglQuad quad;
  nglInitQuad(&quad);
  nglSetQuadRect(&quad, 10, 20, 30, 40);
  nglSetQuadUV(&quad, 0.25f, 0.5f, 0.75f, 1.0f);
  nglSetQuadColor(&quad, ngl_color32(0x11223344u));
  // Index 2 is the bottom-left corner; the loop below expects the other three to keep the colour
  // set for the whole quad.
  nglSetQuadVertexColor(&quad, 2, ngl_color32(0x55667788u));
  nglSetQuadVertexColor(&quad, 4, ngl_color32(0));  // no such vertex
  const float xy[4][2] = {{10, 20}, {30, 20}, {10, 40}, {30, 40}};
  const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quad.verts[i].x, xy[i][0]);
    EXPECT_EQ(quad.verts[i].y, xy[i][1]);
    EXPECT_EQ(quad.verts[i].u, uv[i][0]);
    EXPECT_EQ(quad.verts[i].v, uv[i][1]);
    EXPECT_EQ(packed(quad.verts[i].colour), i == 2 ? 0x55667788u : 0x11223344u);
  }
  // Red in the third byte: the colour word is alpha, red, green, blue.
  EXPECT_EQ(quad.verts[0].colour.r, 0x22);
  EXPECT_EQ(quad.verts[0].colour.a, 0x11);
}

TEST_F(ngl_quad_list_test, a_full_arena_drops_the_quad) {
  // Each size is allocated until it fails, then halved, from 1 MiB down to 4 bytes. What remains
  // cannot hold a 4-byte block, far less the 120-byte node.
  for (uint32_t chunk = 1u << 20; chunk >= 4; chunk /= 2)
    while (render_list_alloc(chunk, 4) != nullptr) {
    }
  nglQuad quad;
  nglInitQuad(&quad);
  EXPECT_EQ(nglListAddQuad(&quad), nullptr);
  // A refused quad must leave the list as it was, with no half-built node linked.
  EXPECT_EQ(nglGetRootScene()->transparent.count, 0u);
}

TEST(ngl_blend_state, flags_and_mode_set_blend_and_alpha_test_through_the_cache) {
  namespace s = ngl_cached_state;
  // A marker that no row expects as a written value: finding it afterwards means nglSetBlendState
  // left that state alone.
  constexpr uint32_t untouched = 0x5A5A5A5Au;
  // The first line is the input; the other two are what the cache should hold afterwards, blending
  // first and then alpha test.
  struct row {
    uint32_t flags, mode;
    uint32_t enable, op, source, dest, factor;
    uint32_t test, function, reference;
  } rows[] = {
      // The default quad: add, source alpha over inverse source alpha, alpha test above 0.
      {0x6c10000, 5, 1, 1, 5, 6, untouched, 1, 5, 0},
      // Destination factor 14 with reference 0x80: the factor colour is the byte four times.
      {0x0E810080, 5, 1, 1, 5, 14, 0x80808080u, 0, untouched, untouched},
      // Source factor 15 (inverse blend factor), operation 4, reference 0x40 with alpha test.
      {0x02C40040, 15, 1, 4, 15, 2, 0x40404040u, 1, 5, 0x40},
      // Neither bit: blending and alpha test off, nothing else written.
      {0x0E0100FF, 14, 0, untouched, untouched, untouched, untouched, 0, untouched, untouched},
  };
  for (const row& r : rows) {
    // All eight states go back to the marker for each row, so a value from the row before cannot
    // pass for this one's.
    for (uint32_t state : {s::alpha_blend_enable, s::blend_op, s::source_blend, s::dest_blend, s::blend_factor,
                           s::alpha_test_enable, s::alpha_function, s::alpha_reference})
      nglStateCache.render_states[state] = untouched;
    nglSetBlendState(r.flags, r.mode);
    const uint32_t* rs = nglStateCache.render_states;
    EXPECT_EQ(rs[s::alpha_blend_enable], r.enable) << std::hex << r.flags;
    EXPECT_EQ(rs[s::blend_op], r.op) << std::hex << r.flags;
    EXPECT_EQ(rs[s::source_blend], r.source) << std::hex << r.flags;
    EXPECT_EQ(rs[s::dest_blend], r.dest) << std::hex << r.flags;
    EXPECT_EQ(rs[s::blend_factor], r.factor) << std::hex << r.flags;
    EXPECT_EQ(rs[s::alpha_test_enable], r.test) << std::hex << r.flags;
    EXPECT_EQ(rs[s::alpha_function], r.function) << std::hex << r.flags;
    EXPECT_EQ(rs[s::alpha_reference], r.reference) << std::hex << r.flags;
  }
}

TEST(ngl_video_queries, frame_period_follows_the_fifty_hertz_flag) {
  // The video mode is global, so the flag is put back at the end for later tests.
  const uint8_t was = nglVideoMode.fifty_hertz;
  nglVideoMode.fifty_hertz = 1;
  EXPECT_EQ(nglGetFramePeriod(), 20.0f);
  nglVideoMode.fifty_hertz = 0;
  EXPECT_EQ(nglGetFramePeriod(), 16.666666f);
  nglVideoMode.fifty_hertz = was;
  EXPECT_EQ(virtual_screen_width(), 640);
  EXPECT_EQ(virtual_screen_height(), 480);
}

using ngl_quad_draw_test = ngl_overlay_test::renderer_test;

TEST_F(ngl_quad_draw_test, a_textured_quad_draws_one_strip_through_the_screen_transform) {
  nglTexture* texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
  ASSERT_NE(texture, nullptr);
  nglScene* root = nglGetRootScene();
  ngl_scene_refresh(root);
  nglQuad quad;
  nglInitQuad(&quad);
  // Half the virtual width and a quarter of its height: x 320 maps to 320 / 320 - 1 = 0 and y 120
  // to 1 - 120 / 240 = 0.5.
  nglSetQuadRect(&quad, 0, 0, 320, 120);
  nglSetQuadUV(&quad, 0.25f, 0, 0.75f, 1);
  nglSetQuadVertexColor(&quad, 3, ngl_color32(0x80FF0000u));
  nglSetQuadTexture(&quad, texture);
  nglSetQuadZ(&quad, 100.0f);
  ASSERT_NE(nglListAddQuad(&quad), nullptr);
  // Copied before the present, so the expected depth uses the matrix in force when the quad was
  // added.
  const matrix4x4 p = root->projection;
  nglPresent();

  std::vector<d3d9_draw_snapshot> draws = ngl_overlay_test::user_draws(ngl_vs_position_colour_uv);
  ASSERT_EQ(draws.size(), 1u);
  const d3d9_draw_snapshot& d = draws[0];
  EXPECT_EQ(d.primitive, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(d.primitives, 2u);
  EXPECT_EQ(d.vertices, 4u);
  // Three position floats, a 4-byte colour and two texture floats make 24 bytes.
  EXPECT_EQ(d.stream_strides[0], 24u);
  EXPECT_EQ(d.declaration, ngl_builtin_format(ngl_format_position_colour_uv)->declaration);
  EXPECT_EQ(d.pixel_shader_id, ngl_builtin_pixel_program(ngl_ps_colour_texture));
  EXPECT_EQ(d.textures[0], texture->d3d_texture);
  std::vector<ngl_pcuv_vertex> v = ngl_overlay_test::vertices_of<ngl_pcuv_vertex>(d);
  ASSERT_EQ(v.size(), 4u);
  // Virtual pixels to clip space: x / 320 - 1, 1 - y / 240.
  const float xy[4][2] = {{-1, 1}, {0, 1}, {-1, 0.5f}, {0, 0.5f}};
  const float uv[4][2] = {{0.25f, 0}, {0.75f, 0}, {0.25f, 1}, {0.75f, 1}};
  const float depth = (100.0f * p.m[2][2] + p.m[3][2]) / (100.0f * p.m[2][3] + p.m[3][3]);
  // ngl_scene_depth also returns 0 for bad input, so a depth above 0 shows the comparison below
  // tests the real formula.
  ASSERT_GT(depth, 0.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, xy[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, xy[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].z, depth) << i;
    EXPECT_EQ(v[i].u, uv[i][0]) << i;
    EXPECT_EQ(v[i].v, uv[i][1]) << i;
    EXPECT_EQ(packed(v[i].colour), i == 3 ? 0x80FF0000u : 0xFFFFFFFFu) << i;
  }
  // Destroyed only after the present, because the node holds a bare pointer to the texture until
  // it is drawn.
  nglDestroyTexture(texture);
}

TEST_F(ngl_quad_draw_test, a_quad_nearer_than_the_near_plane_draws_at_the_near_depth) {
  // Depths: 0.25 (in front of the near plane), the near plane itself, and
  // beyond the far plane (drawn at the far depth, 1).
  nglScene* root = nglGetRootScene();
  // The first and last lie outside the view range and must be clamped; the middle one sits exactly
  // on the limit.
  const float zs[] = {0.25f, root->near_plane, root->far_plane * 4.0f};
  for (float z : zs) {
    nglQuad quad;
    nglInitQuad(&quad);
    nglSetQuadBlend(&quad, 0, 5);  // opaque: drawn in the order added
    nglSetQuadRect(&quad, 0, 0, 10, 10);
    nglSetQuadZ(&quad, z);
    ASSERT_NE(nglListAddQuad(&quad), nullptr);
  }
  nglPresent();
  // Repeats the 16-byte vertex layout, since the renderer's own struct is private to its source
  // file.
  struct plain {
    float x, y, z;
    color32 colour;
  };
  std::vector<d3d9_draw_snapshot> draws = ngl_overlay_test::user_draws(ngl_vs_position_colour);
  ASSERT_EQ(draws.size(), 3u);
  std::vector<float> depths;
  for (const d3d9_draw_snapshot& d : draws) {
    EXPECT_EQ(d.pixel_shader_id, ngl_builtin_pixel_program(ngl_ps_colour));
    EXPECT_EQ(d.stream_strides[0], 16u);
    std::vector<plain> v = ngl_overlay_test::vertices_of<plain>(d);
    ASSERT_EQ(v.size(), 4u);
    depths.push_back(v[0].z);
  }
  // Opaque quads of one (null) texture keep their order through the sort.
  EXPECT_FLOAT_EQ(depths[0], 0.0f);
  EXPECT_FLOAT_EQ(depths[1], 0.0f);
  EXPECT_FLOAT_EQ(depths[2], 1.0f);
}

TEST_F(ngl_quad_draw_test, the_draw_sets_its_states_and_clears_the_cached_stream_and_declaration) {
  nglQuad quad;
  nglInitQuad(&quad);
  nglSetQuadRect(&quad, 0, 0, 10, 10);
  nglQuadNode* node = nglListAddQuad(&quad);
  ASSERT_NE(node, nullptr);
  // Drawn outside the send, the node finds the root current.
  nglStateCache.streams[0] = ngl_stream_binding{reinterpret_cast<const void*>(0x1234), 8};
  // Made-up non-zero values in the cache, so zeros afterwards can only come from the draw.
  nglStateCache.declaration = 0x5678;
  // Clearing the log here makes the single draw counted below the one from this render call.
  d3d9_control_clear_log();
  node->render();
  EXPECT_EQ(nglStateCache.streams[0].buffer, nullptr);
  EXPECT_EQ(nglStateCache.streams[0].offset, 0u);
  EXPECT_EQ(nglStateCache.declaration, 0u);
  // No culling, solid fill, fog off, blending as the quad asks.
  const uint32_t* rs = nglStateCache.render_states;
  EXPECT_EQ(rs[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
  EXPECT_EQ(rs[D3DRS_FILLMODE], static_cast<uint32_t>(D3DFILL_SOLID));
  EXPECT_EQ(rs[D3DRS_FOGENABLE], 0u);
  EXPECT_EQ(rs[D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(rs[D3DRS_ALPHATESTENABLE], 1u);
  ASSERT_EQ(d3d9_control_current_frame().draws.size(), 1u);
  EXPECT_EQ(d3d9_control_current_frame().draws[0].declaration,
            ngl_builtin_format(ngl_format_position_colour)->declaration);
}

}  // namespace
