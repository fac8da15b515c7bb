/*
 * Renders caster nodes of the shadow-casting kinds on a device that logs its calls, and checks
 * programs, render states and vertex registers against values worked out here. The fixture holds
 * the scene, instance, mesh and material; make builds a node from them, and draw renders it and
 * replays the log into a shadow_draw. SetUp makes the scene current and raises shadow_pass_active,
 * and TearDown undoes both. Device state carries over from one draw to the next, so a test either
 * sets the states it checks or relies on the order of its draws.
 */
#include "render/shaders/kinds/shadow_depth.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words_test_support.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/constant_coverage_test_support.h"

namespace {

// Marks a register as unwritten: draw fills all 256 with it, and none of the expected constants
// comes near this value.
constexpr float canary = -777.0f;
// Render states are 32-bit integers, so a float bias is compared by its bit pattern.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// One caster's draw as the device saw it: the render states at the draw and
// after the body, the bound programs and every vertex register.
struct shadow_draw {
  int draws = 0;
  // States as they stand when the first draw call is made. Changes logged later go to the second
  // array, which starts as a copy of this one.
  uint32_t at_draw[256] = {};
  uint32_t after[256] = {};
  // Hashes of the program names, comparable with compute_string_hash. They stay 0 when nothing was
  // drawn.
  uint32_t vertex_program = 0, pixel_program = 0;
  IDirect3DBaseTexture9* stage0 = nullptr;
  // Four floats for each register, as the last draw saw them; empty when nothing was drawn.
  std::vector<float> vs;
  std::vector<std::string> calls;
};

// A renderer on a test window (the kinds' init has made their programs), a
// shadow scene of the test's own with a view-projection that is not the
// identity, and an instance whose matrix carries a w column that must not
// count.
struct shadow_depth_test : ngl_overlay_test::renderer_test {
  nglScene scene{};
  nglScene* previous = nullptr;
  alignas(64) nglMeshInstance instance{};
  nglMesh mesh{};
  nglMeshSection* section = nullptr;
  nglTexture* opacity = nullptr;
  material_words<40> material;
  uint32_t decal_settings[4] = {};

  void SetUp() override {
    renderer_test::SetUp();
    if (HasFatalFailure()) return;
    scene.view.set_identity();
    // With a zero normal a plane gives the same result for any position, so where the instance
    // stands cannot decide a frustum test.
    for (vector4& plane : scene.frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
    // The last column is not (0, 0, 0, 1), so a product that drops or mixes up w gives different
    // numbers.
    const float vp[4][4] = {{0.5f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.3f, 0.0f}, {0.2f, 0.0f, 0.125f, 1.0f},
                            {3.0f, -2.0f, 0.5f, 4.0f}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) scene.world_to_target.m[r][c] = vp[r][c];
    previous = nglSetCurrentScene(&scene);
    instance.local_to_world.set_identity();
    // Scale, shear and translation are all present, so multiplying in the wrong order would show
    // in the registers.
    instance.local_to_world.m[0][0] = 2.0f;
    instance.local_to_world.m[1][2] = 0.5f;
    instance.local_to_world.m[3][0] = 10.0f, instance.local_to_world.m[3][1] = 20.0f;
    instance.local_to_world.m[3][2] = -5.0f;
    instance.local_to_world.m[0][3] = 9.0f;  // not a direction's part: ignored
    // If this counted, the 3 that the view-projection's row 3 adds to x would become 21.
    instance.local_to_world.m[3][3] = 7.0f;
    // The radius lies just below 32, which selects the scale 0.001.
    mesh.sphere = {1.0f, 2.0f, 3.0f, 31.99f};
    instance.mesh = &mesh;
    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    ASSERT_NE(section, nullptr);
    // Differs from the mesh's sphere on purpose: taking this one by mistake would give the scale
    // 0.01 and a centre of zero.
    section->sphere = {0.0f, 0.0f, 0.0f, 40.0f};
    opacity = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
    ASSERT_NE(opacity, nullptr);
    // Word 1 of the settings record is the shadow mode of the decal kinds.
    decal_settings[1] = 1;
    shadow_pass_active = 1;
  }
  void TearDown() override {
    // The scene is a member of this fixture, so the flag and the current scene are put back before
    // the renderer is torn down and the fixture goes away.
    shadow_pass_active = 0;
    if (opacity != nullptr) nglDestroyTexture(opacity);
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    renderer_test::TearDown();
  }

  static nglShader* shader(const char* kind) { return nglFindShader(ngl_shader_registry, named_hash(kind)); }

  // The kind's node for the material (its translucent byte as given).
  qn_kind_node* make(const char* kind, bool translucent) {
    // Empties the lists so that the head found below is the node made by this call and not one
    // from an earlier call.
    for (ngl_node_list* list : {&scene.opaque, &scene.transparent, &scene.late_opaque, &scene.late_transparent})
      *list = {};
    nglShader* s = shader(kind);
    EXPECT_NE(s, nullptr) << kind;
    if (s == nullptr) return nullptr;
    s->create_node(&instance, section, material.material());
    // A node may land in the opaque or the transparent list, depending on its kind and material.
    // If both are empty the result is null.
    nglRenderNode* head = scene.opaque.head != nullptr ? scene.opaque.head : scene.transparent.head;
    auto* node = static_cast<qn_kind_node*>(head);
    // Set after creation, so the test decides the cut-out whatever create_node made of the
    // material.
    if (node != nullptr) node->translucent = translucent ? 1 : 0;
    return node;
  }

  // The log holds only changes, so the states are read from the device first and the logged
  // changes are applied on top. A null node gives an empty result with 0 draws.
  shadow_draw draw(qn_kind_node* node) {
    shadow_draw out;
    if (node == nullptr) return out;
    std::vector<float> fill(256 * 4, canary);
    nglDevice->SetVertexShaderConstantF(0, fill.data(), 256);
    // Sending it here makes the node's own request a repeat, which the state cache holds back.
    // Without it a mode that casts nothing would still log a call.
    nglSetFillMode(D3DFILL_SOLID);  // the node's first state, sent before the body
    for (uint32_t s = 0; s < 256; ++s) {
      DWORD v = 0;
      nglDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v);
      out.at_draw[s] = v;
    }
    // Clears the log after the fill and the state above, so that it holds only what render itself
    // sends.
    d3d9_control_clear_log();
    node->render();
    // Points at the array that takes the logged changes: the states at the draw until the first
    // draw call, the states after it from then on.
    uint32_t* states = out.at_draw;
    // Covers a body that draws nothing, where the copy at the first draw call never happens.
    std::copy(std::begin(out.at_draw), std::end(out.at_draw), out.after);
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      out.calls.push_back(c.name + "(" + c.args + ")");
      if (c.name == "DrawIndexedPrimitive" || c.name == "DrawPrimitive") {
        if (out.draws++ == 0) {
          std::copy(std::begin(out.at_draw), std::end(out.at_draw), out.after);
          states = out.after;
        }
      }
      unsigned state = 0, value = 0;
      // The bound on the state keeps the write inside the 256 entries.
      if (c.name == "SetRenderState" && std::sscanf(c.args.c_str(), "%u, %u", &state, &value) == 2 && state < 256)
        states[state] = value;
    }
    const auto& draws = d3d9_control_current_frame().draws;
    if (!draws.empty()) {
      out.vertex_program = draws.back().vertex_shader_id;
      out.pixel_program = draws.back().pixel_shader_id;
      out.stage0 = draws.back().textures[0];
      if (draws.back().vs_constants) out.vs = *draws.back().vs_constants;
    }
    return out;
  }

  // L' x V by plain float sums, L's w column taken as (0, 0, 0, 1).
  matrix4x4 local_times_view_projection() const {
    const matrix4x4& l = instance.local_to_world;
    const matrix4x4& v = scene.world_to_target;
    matrix4x4 out;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        // Summed in float where the renderer sums in double, so the results can differ in the last
        // digits; expect_registers allows for that.
        float sum = r == 3 ? v.m[3][c] : 0.0f;
        for (int k = 0; k < 3; ++k) sum += l.m[r][k] * v.m[k][c];
        out.m[r][c] = sum;
      }
    return out;
  }
  // K x L' x V with the mesh's decompression.
  matrix4x4 decompressed_to_screen(float s) const {
    const matrix4x4 lv = local_times_view_projection();
    matrix4x4 out;
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 3; ++r) out.m[r][c] = s * lv.m[r][c];
      // The centre as a point through L' x V: with (1, 2, 3) this is row 0, twice row 1, three
      // times row 2 and the translation.
      out.m[3][c] = mesh.sphere.x * lv.m[0][c] + mesh.sphere.y * lv.m[1][c] + mesh.sphere.z * lv.m[2][c] + lv.m[3][c];
    }
    return out;
  }
};

void expect_registers(const shadow_draw& d, int first, const float* values, int registers) {
  // Stops before the loop can index past the end, as it would when nothing was drawn and the
  // vector is empty.
  ASSERT_GE(d.vs.size(), static_cast<size_t>((first + registers) * 4));
  // The tolerance is relative above 1 and absolute below it: an expected 20 may be off by 0.002,
  // an expected 0.5 by 0.0001.
  for (int i = 0; i < registers * 4; ++i)
    EXPECT_NEAR(d.vs[first * 4 + i], values[i], 1e-4f * std::max(1.0f, std::fabs(values[i])))
        << "register c" << first + i / 4 << " component " << i % 4;
}

// Registers that no upload of this body may touch keep the canary.
void expect_only(const shadow_draw& d, const std::set<int>& written) {
  ASSERT_EQ(d.vs.size(), 256u * 4);
  for (int r = 0; r < 256; ++r) {
    // A register counts as untouched when its first and last components both still hold the
    // canary.
    const bool kept = d.vs[r * 4] == canary && d.vs[r * 4 + 3] == canary;
    // Fails both ways: on a listed register that was not written and on a written one that is not
    // listed.
    EXPECT_EQ(kept, written.count(r) == 0) << "register c" << r;
  }
}

// Adds count registers from first to a given set: range(0, 4, {5}) is 0, 1, 2, 3 and 5.
std::set<int> range(int first, int count, std::set<int> more = {}) {
  for (int r = first; r < first + count; ++r) more.insert(r);
  return more;
}

TEST_F(shadow_depth_test, EveryCasterDrawsItsDepthWithItsProgramRegistersAndBias) {
  // The section's palette is one bone of three registers, c0 to c2.
  const std::set<int> one_bone = range(0, 3);
  const struct row {
    const char* kind;
    int shadow_word;      // the material's shadow mode (layouts A 9, B 8, C 7; decals their settings)
    const char* program;  // the depth program bound
    std::set<int> registers;
    // False for qn_decalchar alone, whose body leaves the cull mode as it finds it.
    bool culls;
  } rows[] = {
      {"qn_phat", 9, "shadow_compressed_vs", range(0, 8), true},
      {"qn_babyphat", 7, "shadow_compressed_vs", range(0, 8), true},
      {"qn_phatquellan", 8, "shadow_skinned_512_vs", range(192, 4, one_bone), true},
      {"qn_phatchar", 9, "shadow_skinned_vs", range(192, 4, one_bone), true},
      {"qn_phatcharnormal", 8, "shadow_skinned_vs", range(192, 4, one_bone), true},
      {"qn_phatpalettechar", 9, "shadow_skinned_vs", range(192, 4, one_bone), true},
      {"qn_phatpalettecharnormal", 9, "shadow_skinned_vs", range(192, 4, one_bone), true},
      {"qn_phat_palette", 9, "shadow_rigid_vs", range(0, 4, {5}), true},
      {"qn_phat_palette_normal", 9, "shadow_rigid_vs", range(0, 4, {5}), true},
      {"qn_phatnormal", 9, "shadow_rigid_zw_vs", range(0, 4, {5}), true},
      {"qn_babyphatnormal", 7, "shadow_rigid_texmatrix_vs", range(4, 4, {8}), true},
      {"qn_decal", -1, "qn_decal_vs", range(36, 4), true},
      {"qn_decalchar", -1, "shadow_decalchar_vs", range(192, 8, one_bone), false},
  };
  const matrix4x4 lv = local_times_view_projection();
  // The factor follows from the fixture's radius of 31.99.
  const matrix4x4 klv = decompressed_to_screen(0.001f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    // Clears the words of the row before, whose shadow mode may lie at another index.
    material = {};
    if (r.shadow_word >= 0)
      material.set(r.shadow_word, 2);
    else
      material.set_pointer(qn_words::decal::shadow_settings, decal_settings);
    qn_kind_node* node = make(r.kind, false);
    ASSERT_NE(node, nullptr);
    // Starts from the opposite winding, so a clockwise mode at the draw proves that the body set
    // it and a counter-clockwise one that it did not.
    nglSetCullMode(D3DCULL_CCW);
    nglSetDepthBias(0.0f, 0.0f);
    const shadow_draw d = draw(node);
    ASSERT_EQ(d.draws, 1);
    EXPECT_EQ(d.vertex_program, compute_string_hash(r.program));
    EXPECT_EQ(d.at_draw[D3DRS_CULLMODE], static_cast<uint32_t>(r.culls ? D3DCULL_CW : D3DCULL_CCW));
    EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], 0u);
    const bool decal = std::string(r.kind) == "qn_decal";
    EXPECT_EQ(d.pixel_program, compute_string_hash(decal ? "shadow_opacity_ps" : "shadow_opaque_ps"));
    EXPECT_EQ(d.at_draw[D3DRS_DEPTHBIAS], decal ? 0u : bits(0.001f));
    EXPECT_EQ(d.at_draw[D3DRS_SLOPESCALEDEPTHBIAS], 0u);
    // The bias has to be gone again once the section is drawn.
    EXPECT_EQ(d.after[D3DRS_DEPTHBIAS], 0u);
    expect_only(d, r.registers);
    const std::string program = r.program;
    // In these two layouts the decompression is multiplied into the matrix, so they are checked
    // against klv; the others get plain L' x V.
    if (program == "shadow_compressed_vs" || decal) {
      expect_registers(d, decal ? 36 : 4, &klv.m[0][0], 4);
      if (!decal) {
        const float to_uv[16] = {1 / 1024.0f, 0, 0, 0, 0, 1 / 1024.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        expect_registers(d, 0, to_uv, 4);
      }
    } else if (r.registers.count(192) != 0) {
      expect_registers(d, 192, &lv.m[0][0], 4);
    } else {
      // Register c8 occurs only in the texture-matrix layout, which moves the matrix from c0 to c4
      // and the decompression from c5 to c8.
      const int wvp = r.registers.count(8) != 0 ? 4 : 0;
      expect_registers(d, wvp, &lv.m[0][0], 4);
      const float vert_trans[4] = {1.0f, 2.0f, 3.0f, 0.001f};
      expect_registers(d, wvp == 4 ? 8 : 5, vert_trans, 1);
    }
    if (program == "shadow_decalchar_vs") {
      const float local[16] = {1 / 512.0f, 0, 0, 0, 0, 1 / 512.0f, 0, 0, 0, 0, 1 / 512.0f, 0, 0, 0, 0, 1};
      expect_registers(d, 196, local, 4);
    }
  }
}

TEST_F(shadow_depth_test, OnlyShadowModesOneAndTwoCastAndTheOthersTouchNothing) {
  // Covers both casting modes, their direct neighbours 0 and 3, and the largest value a word can
  // hold.
  for (const uint32_t mode : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(mode);
    material = {};
    material.set(9, mode);
    qn_kind_node* node = make("qn_phatchar", false);
    ASSERT_NE(node, nullptr);
    const shadow_draw d = draw(node);
    const bool casts = mode == 1 || mode == 2;
    EXPECT_EQ(d.draws, casts ? 1 : 0);
    if (!casts) {
      // An empty log asks for more than no draw: a state set ahead of the mode check would fail
      // here. The message is evaluated on failure alone, so front() is not called on an empty
      // vector.
      EXPECT_TRUE(d.calls.empty()) << d.calls.front();
    }
  }
  // A decal without its settings record casts nothing either.
  material = {};
  const shadow_draw d = draw(make("qn_decal", false));
  EXPECT_TRUE(d.calls.empty());
}

TEST_F(shadow_depth_test, AMeshOfRadiusBelowThirtyTwoDecompressesInThousandths) {
  // The comparison is strict, so exactly 32 already takes 0.01.
  for (const float radius : {31.99f, 32.0f, 100.0f}) {
    SCOPED_TRACE(radius);
    mesh.sphere.w = radius;
    const float s = radius < 32.0f ? 0.001f : 0.01f;
    material = {};
    material.set(9, 1);
    // The scale is checked in both of its forms: multiplied into the matrix here, and as the last
    // component of c5 for the palette kind below.
    const shadow_draw phat = draw(make("qn_phat", false));
    const matrix4x4 klv = decompressed_to_screen(s);
    expect_registers(phat, 4, &klv.m[0][0], 4);
    const shadow_draw palette = draw(make("qn_phat_palette", false));
    const float vert_trans[4] = {1.0f, 2.0f, 3.0f, s};
    expect_registers(palette, 5, vert_trans, 1);
  }
}

TEST_F(shadow_depth_test, TranslucentCastersCutOutByTheirKindsRule) {
  const struct {
    const char* kind;
    int shadow_word, opacity_word;  // -1: the kind binds no texture
    bool cuts;
  } rows[] = {
      {"qn_phatchar", 9, 11, true},      {"qn_phatquellan", 8, 10, true},   {"qn_babyphatnormal", 7, 9, true},
      {"qn_phatnormal", 9, 11, true},    {"qn_phat_palette", 9, -1, true},  {"qn_phatpalettechar", 9, -1, true},
      {"qn_phat", 9, -1, false},         {"qn_babyphat", 7, -1, false},
  };
  // A second texture shows whether a body bound the opacity texture or left stage 0 alone.
  nglTexture* other = nglCreateTexture(0, D3DFMT_A8R8G8B8, 4, 4, 1, 1);
  ASSERT_NE(other, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    material = {};
    material.set(r.shadow_word, 1);
    // Fills the other candidate words too, so a kind that must not bind a texture still has one at
    // hand in its material.
    for (int w : {9, 10, 11})
      if (w != r.shadow_word) material.set_pointer(w, opacity);
    // Stage 0 holds another texture, the alpha test is off.
    nglSetD3DTexture(0, other->d3d_texture);
    nglSetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    // Blending starts on and the alpha test off, the reverse of what an opaque caster and a
    // cut-out set, so each change is visible.
    nglSetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    const shadow_draw d = draw(make(r.kind, true));
    ASSERT_EQ(d.draws, 1);
    EXPECT_EQ(d.pixel_program, compute_string_hash(r.cuts ? "shadow_opacity_ps" : "shadow_opaque_ps"));
    EXPECT_EQ(d.at_draw[D3DRS_ALPHATESTENABLE], r.cuts ? 1u : 0u);
    if (r.cuts) {
      EXPECT_EQ(d.at_draw[D3DRS_ALPHAFUNC], static_cast<uint32_t>(D3DCMP_GREATER));
      EXPECT_EQ(d.at_draw[D3DRS_ALPHAREF], 0u);
    }
    // A cut-out keeps blending as it was; an opaque caster turns it off.
    EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], r.cuts ? 1u : 0u);
    // Kinds that cut without a texture of their own, and those that never cut, must leave the
    // earlier texture on the stage.
    EXPECT_EQ(d.stage0, r.opacity_word >= 0 ? opacity->d3d_texture : other->d3d_texture);
    if (r.opacity_word >= 0) {
      DWORD v = 0;
      nglDevice->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
      EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
      nglDevice->GetSamplerState(0, D3DSAMP_MIPFILTER, &v);
      EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    }
  }
  nglDestroyTexture(other);
}

TEST_F(shadow_depth_test, AnOpaqueCasterAfterATranslucentOneKeepsTheAlphaTestOn) {
  material = {};
  material.set(9, 1);
  material.set_pointer(11, opacity);
  // Drawn only for the state it leaves behind, the alpha test switched on.
  draw(make("qn_phatchar", true));
  const shadow_draw d = draw(make("qn_phatchar", false));
  ASSERT_EQ(d.draws, 1);
  EXPECT_EQ(d.pixel_program, compute_string_hash("shadow_opaque_ps"));
  EXPECT_EQ(d.at_draw[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(d.at_draw[D3DRS_ALPHATESTENABLE], 1u);
  // The same caster again sends only its constants, its draw and the bias
  // it raises and lowers around it.
  const shadow_draw again = draw(make("qn_phatchar", false));
  // The prefixes list what may be sent again; a program, texture or other state here would mean
  // the cache let a repeat through. State 195 is D3DRS_DEPTHBIAS.
  for (const std::string& call : again.calls)
    EXPECT_TRUE(call.rfind("SetVertexShaderConstantF", 0) == 0 || call.rfind("Draw", 0) == 0 ||
                call.rfind("SetStreamSource", 0) == 0 || call.rfind("SetIndices", 0) == 0 ||
                call.rfind("SetVertexDeclaration", 0) == 0 || call.rfind("SetRenderState(195,", 0) == 0)
        << call;
}

TEST_F(shadow_depth_test, EveryDeclaredConstantIsWrittenInTheDrawOrCarriedOver) {
  // Opaque and cut-out nodes of every caster, the cut-outs with their
  // opacity texture where the kind binds one.
  for (const qn_shadow_body& body : qn_shadow_bodies) {
    // The kinds that never cut run twice as well, and a translucent node of theirs must still draw
    // exactly once.
    for (const bool translucent : {false, true}) {
      SCOPED_TRACE(std::string(body.kind) + (translucent ? " translucent" : " opaque"));
      material = {};
      if (body.shadow_word >= 0) {
        material.set(body.shadow_word, 1);
        material.set_pointer(body.opacity_word, opacity);
      } else {
        material.set_pointer(qn_words::decal::shadow_settings, decal_settings);
      }
      const shadow_draw d = draw(make(body.kind, translucent));
      ASSERT_EQ(d.draws, 1);
      // The section has no bones of its own: its palette is one entry.
      for (const std::string& missing : unwritten_constants(true, 3)) ADD_FAILURE() << missing;
    }
  }
}

}  // namespace
