/*
 * Draws one shadow caster's section into the current scene, with the registers and cut-out rule
 * that its kind's qn_shadow_body row selects. The material's shadow mode is read first, and a mode
 * that casts nothing leaves before any state is set. Then come the states and the pixel program,
 * the transforms in the register layout the row names, and last the section. A state that a branch
 * does not set keeps the value an earlier draw gave it, so the order of draws can show in the
 * result.
 */
#include "render/shaders/kinds/shadow_depth.h"

#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "core/math/matrix_builders.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/kinds/render_body_functions.h"
#include "render/shaders/programs/shader_programs.h"

IDirect3DPixelShader9* shadow_opaque_ps = nullptr;

// A call while the program exists does nothing, since overwriting the pointer would lose the
// reference it holds. A missing program, missing code and a failed creation all end with a null
// pointer, which render_shadow_depth then binds as it stands.
void shadow_opaque_ps_create() {
  if (nglDevice == nullptr || shadow_opaque_ps != nullptr) return;
  const shader_program* program = shader_program_find("shadow_opaque_ps");
  const uint32_t* code = program != nullptr ? shader_program_code(*program) : nullptr;
  if (code == nullptr || nglDevice->CreatePixelShader(code, &shadow_opaque_ps) != D3D_OK) {
    shadow_opaque_ps = nullptr;
    debug_printf("shader program shadow_opaque_ps could not be created; opaque casters draw without it\n");
  }
}

void shadow_opaque_ps_release() {
  if (shadow_opaque_ps != nullptr) shadow_opaque_ps->Release();
  shadow_opaque_ps = nullptr;
}

namespace {

constexpr uint32_t cull_cw = 2;
constexpr uint32_t compare_greater = 5;
constexpr uint32_t address_wrap = 1;
constexpr uint32_t filter_linear = 2;

// The index counts 32-bit words, so word 9 starts at byte 36. It must not be negative: shadow_mode
// tests for -1 first, and the kinds whose opacity word is -1 never reach the textured cut.
uint32_t word(const nglMaterial* material, int index) { return reinterpret_cast<const uint32_t*>(material)[index]; }

// The material's shadow mode; the decal kinds keep it in word 1 of their
// shadow settings (none without a record).
uint32_t shadow_mode(const qn_shadow_body& body, const nglMaterial* material) {
  if (body.shadow_word >= 0) return word(material, body.shadow_word);
  // The word holds the record's address in 32 bits, widened here to pointer size. A null record
  // gives mode 0, which does not cast.
  const auto* settings = reinterpret_cast<const uint32_t*>(
      static_cast<uintptr_t>(word(material, qn_words::decal::shadow_settings)));
  return settings != nullptr ? settings[1] : 0u;
}

// out = D x L' x V with L' the instance matrix whose w column is taken as
// (0, 0, 0, 1) and D the decompression of the mesh (identity when scale is
// 1 and the centre zero): rows 0-2 of D scale, row 3 is the centre. Summed
// in double, rounded once.
void decompressed_to_screen(matrix4x4& out, const matrix4x4& l, const matrix4x4& v, float scale,
                            const float* centre) {
  double lv[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Row 3 starts from V's own row 3 because w counts as 1 there; the other rows start from 0.
      // l.m[r][3] is never read, so what the instance keeps in it has no effect.
      double sum = r == 3 ? static_cast<double>(v.m[3][c]) : 0.0;
      for (int k = 0; k < 3; ++k) sum += static_cast<double>(l.m[r][k]) * v.m[k][c];
      lv[r][c] = sum;
    }
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 3; ++r) out.m[r][c] = static_cast<float>(scale * static_cast<double>(lv[r][c]));
    // The centre goes through the first three rows as a point: (1, 2, 3) adds row 0, twice row 1
    // and three times row 2 to the translation. With a null centre and scale 1 the result is L' x
    // V alone.
    double sum = lv[3][c];
    if (centre != nullptr)
      for (int k = 0; k < 3; ++k) sum += static_cast<double>(centre[k]) * lv[k][c];
    out.m[3][c] = static_cast<float>(sum);
  }
}

void vs_constants(uint32_t first, const float* values, uint32_t registers) {
  nglDevice->SetVertexShaderConstantF(first, values, registers);
}

// The mesh's bounding sphere: its own, or the section's when the instance
// draws no mesh.
const float* bounding_sphere(const nglMeshInstance* instance, const nglMeshSection* section) {
  if (instance != nullptr && instance->mesh != nullptr) return &instance->mesh->sphere.x;
  return &section->sphere.x;
}

}  // namespace

void render_shadow_depth(const qn_shadow_body& body, const qn_kind_node& node, IDirect3DVertexShader9* depth_vs,
                         IDirect3DPixelShader9* opacity_ps) {
  nglScene* scene = nglGetCurrentScene();
  if (scene == nullptr || nglDevice == nullptr || node.material == nullptr || node.section == nullptr ||
      node.instance == nullptr)
    return;
  const uint32_t mode = shadow_mode(body, node.material);
  if (mode != 1 && mode != 2) return;

  const matrix4x4& view_projection = nglGetSceneWorldToTarget(scene);
  const matrix4x4& local = node.instance->local_to_world;
  const float* sphere = bounding_sphere(node.instance, node.section);
  const float scale = shadow_position_scale(sphere[3]);

  if (body.constants == qn_shadow_constants::decal) {
    // The decal's depth goes through its main program; it binds no
    // texture, leaves the alpha test and the biases as they are.
    nglSetCullMode(cull_cw);
    nglDisableAlphaBlend();
    matrix4x4 screen;
    decompressed_to_screen(screen, local, view_projection, scale, sphere);
    nglSetD3DVertexShader(depth_vs);
    vs_constants(36, &screen.m[0][0], 4);
    // This kind binds the opacity program although it is never cut, and returns before the shared
    // path below.
    nglSetD3DPixelShader(opacity_ps);
    nglRenderSection(node.section);
    return;
  }

  if (body.constants != qn_shadow_constants::decalchar) nglSetCullMode(cull_cw);
  // Both the kind and the node must ask for the cut: a translucent qn_phat still draws as an
  // opaque caster.
  const bool cut = body.cut != qn_shadow_cut::never && node.translucent != 0;
  if (cut) {
    if (body.cut == qn_shadow_cut::textured) {
      const auto* texture =
          reinterpret_cast<const nglTexture*>(static_cast<uintptr_t>(word(node.material, body.opacity_word)));
      set_texture_with_sampler_states(0, texture != nullptr ? &texture->d3d_texture : nullptr, address_wrap,
                                      address_wrap, filter_linear, filter_linear, filter_linear, 1);
    }
    nglSetD3DPixelShader(opacity_ps);
    // Alpha has to be above 0 to pass, so a texel of alpha 0 leaves no depth. The test stays on
    // after this draw, and blending is not touched here.
    set_alpha_test_state(compare_greater, 0);
  } else {
    // The alpha test stays as it was: the opaque program's alpha of 1 passes.
    nglDisableAlphaBlend();
    nglSetD3DPixelShader(shadow_opaque_ps);
  }
  nglSetDepthBias(0.0f, 0.001f);
  nglSetD3DVertexShader(depth_vs);

  bool bones = false;
  switch (body.constants) {
    case qn_shadow_constants::compressed: {
      // The upload starts at to_uv and runs on into to_screen, so the two must stay adjacent and
      // in this order. A stored texture coordinate of 512 comes out as 0.5.
      struct {
        float to_uv[4][4];
        matrix4x4 to_screen;
      } block = {{{1.0f / 1024.0f, 0, 0, 0}, {0, 1.0f / 1024.0f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {}};
      decompressed_to_screen(block.to_screen, local, view_projection, scale, sphere);
      static_assert(sizeof block == 8 * 16, "c0-c7 in one upload");
      vs_constants(0, &block.to_uv[0][0], 8);
      break;
    }
    case qn_shadow_constants::skinned: {
      matrix4x4 world_view_projection;
      decompressed_to_screen(world_view_projection, local, view_projection, 1.0f, nullptr);
      vs_constants(192, &world_view_projection.m[0][0], 4);
      bones = true;
      break;
    }
    case qn_shadow_constants::rigid:
    case qn_shadow_constants::rigid_texmatrix: {
      matrix4x4 world_view_projection;
      decompressed_to_screen(world_view_projection, local, view_projection, 1.0f, nullptr);
      // This layout leaves the decompression to the vertex program: centre and scale travel in one
      // register, and the matrix is L' x V without them.
      const float vert_trans[4] = {sphere[0], sphere[1], sphere[2], scale};
      const bool texmatrix = body.constants == qn_shadow_constants::rigid_texmatrix;
      vs_constants(texmatrix ? 4 : 0, &world_view_projection.m[0][0], 4);
      vs_constants(texmatrix ? 8 : 5, vert_trans, 1);
      break;
    }
    case qn_shadow_constants::decalchar: {
      struct {
        matrix4x4 screen;
        matrix4x4 local;
      } block;
      decompressed_to_screen(block.screen, local, view_projection, 1.0f, nullptr);
      constexpr float inv512 = 1.0f / 512.0f;
      scale_matrix(block.local, inv512, inv512, inv512);
      static_assert(sizeof block == 8 * 16, "c192-c199 in one upload");
      vs_constants(192, &block.screen.m[0][0], 8);
      bones = true;
      break;
    }
    case qn_shadow_constants::decal:
      break;
  }
  if (bones) nglSetVertexShaderMatrix(0, node.instance, node.section);
  nglRenderSection(node.section);
  // Clears the bias so that a later draw which sets none, such as a qn_decal caster, is not
  // shifted by it.
  nglSetDepthBias(0.0f, 0.0f);
}
