/*
 * Creates the renderer's shaders and their device programs at start-up, turns mesh sections into
 * nodes of the current scene's lists, and draws those nodes. ngl_shader_modules_init links the
 * entries in a fixed order; their init calls then take ids, register names and fill program
 * handles. A shader's create_node places a node in the frame arena, and the node's render later
 * sets states, constants and programs. The material kinds share one template whose behaviour is
 * chosen at compile time by a qn_kind_traits constant. Every device object made here is noted in
 * made_handles, through which the shut-down releases it.
 */
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/render_game_services.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/debug/debug.h"
#include "core/math/scalar/saturating_trunc.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/textures/ngl_texture.h"
#include <string_view>

#include "render/scene_nodes/bush_render.h"
#include "render/scene_nodes/lod_render.h"
#include "render/scene_nodes/sky_render.h"
#include "render/city/passes/shadows.h"  // the flag of the shadow scenes being sent
#include "render/shaders/kinds/kind_table.h"
#include "render/shaders/kinds/character_draw.h"
#include "render/shaders/kinds/decal_draw.h"
#include "render/shaders/kinds/retrofit_draw.h"
#include "render/shaders/kinds/road_draw.h"
#include "render/shaders/kinds/palette_draw.h"
#include "render/shaders/kinds/phat_draw.h"
#include "render/shaders/kinds/render_body_functions.h"
#include "render/shaders/kinds/shadow_depth.h"
#include "render/shaders/phat/phat_shader_table.h"
#include "render/shaders/programs/shader_programs.h"

// Filled by the init of the qn_bright_filter kind; a member stays null until then, and also when
// the device refuses its program.
qn_bright_filter_programs qn_bright_filter_shaders = {};

const uint32_t* ngl_embedded_program_code(const char* program) {
  const shader_program* found = shader_program_find(program);
  return found != nullptr ? shader_program_code(*found) : nullptr;
}

namespace {

// ---- device objects made at start-up -------------------------------------

// Every handle the walk filled, so the shut-down leaves no device object.
std::vector<IUnknown**>& made_handles() {
  // The list holds the addresses of handles, not the objects, so the shut-down can release an
  // object and null its handle too. A noted handle must therefore stay at its address until then.
  // The function-local static is built on first use, whatever the order of the static
  // initialisers.
  static std::vector<IUnknown**> handles;
  return handles;
}

d3d9_blob::constant floats(const char* name, uint16_t first, uint16_t count) { return {name, 2, first, count}; }
d3d9_blob::constant sampler(const char* name, uint16_t stage) { return {name, 3, stage, 1}; }

// Our byte code carries its program as a native id: the hash of the
// program's name.
void create_vertex_shader(IDirect3DVertexShader9** handle, const char* program,
                          const std::vector<d3d9_blob::constant>& constants = {}) {
  // A handle that is already filled is kept, so a repeated call neither leaks the first object nor
  // notes the handle twice.
  if (nglDevice == nullptr || *handle != nullptr) return;
  std::vector<uint32_t> code = d3d9_blob::make(d3d9_blob::vertex_version, compute_string_hash(program), constants);
  // The result is not tested: a failed creation leaves the handle null.
  nglDevice->CreateVertexShader(code.data(), handle);
  if (*handle != nullptr) made_handles().push_back(reinterpret_cast<IUnknown**>(handle));
}

void create_pixel_shader(IDirect3DPixelShader9** handle, const char* program,
                         const std::vector<d3d9_blob::constant>& constants = {}) {
  // The same rule as for vertex shaders: no device or a filled handle means nothing to do.
  if (nglDevice == nullptr || *handle != nullptr) return;
  std::vector<uint32_t> code = d3d9_blob::make(d3d9_blob::pixel_version, compute_string_hash(program), constants);
  nglDevice->CreatePixelShader(code.data(), handle);
  if (*handle != nullptr) made_handles().push_back(reinterpret_cast<IUnknown**>(handle));
}

// One program of the set into a handle. A blob the device refuses leaves
// the handle null and is reported; start-up goes on and the draws set the
// null shader.
template <class Handle>
void create_program(Handle** handle, const std::string& program) {
  // The device is not tested here, so callers must have checked nglDevice before they call.
  if (*handle != nullptr) return;
  constexpr bool vertex = std::is_same_v<Handle, IDirect3DVertexShader9>;
  // The code comes from the program set by name; null means that the set has no such program.
  const uint32_t* code = render_game().program_code(program.c_str());
  // TODO(render): the code of some kinds' programs is not known (the
  // unshadowed main pixel programs of the character and palette kinds, the
  // three main pixel programs of qn_phatnormal, qn_babyphat and
  // qn_babyphatnormal, the sky and bright-filter programs and qn_decal's
  // eye-only program), so the set lacks them and
  // such a program is made as a blob of its name without constants, so each
  // kind still owns its row's handles.
  std::vector<uint32_t> stand_in;
  // The replacement is built in stand_in, which is declared outside this block because code points
  // into its storage until the create call below has returned.
  if (code == nullptr) {
    stand_in = d3d9_blob::make(vertex ? d3d9_blob::vertex_version : d3d9_blob::pixel_version,
                               compute_string_hash(program.c_str()), {});
    code = stand_in.data();
  }
  // The branch is settled at compile time because each create call takes its own handle type; an
  // ordinary if would not compile for either.
  if constexpr (vertex)
    nglDevice->CreateVertexShader(code, handle);
  else
    nglDevice->CreatePixelShader(code, handle);
  if (*handle != nullptr)
    made_handles().push_back(reinterpret_cast<IUnknown**>(handle));
  else
    debug_printf("shader program %s could not be created; its draws go without it\n", program.c_str());
}

// Every program of the kind's row, vertex programs first, one handle each.
void create_row_programs(const char* kind, std::vector<IDirect3DVertexShader9*>& vertex,
                         std::vector<IDirect3DPixelShader9*>& pixel) {
  // With no device, or with a kind that has no row, both vectors stay as they were. Draws that
  // take a first program from an empty vector then get null.
  if (nglDevice == nullptr) return;
  const shader_kind_row* row = shader_kind_find(kind);
  if (row == nullptr) return;
  const std::vector<std::string> vs = shader_kind_programs(*row, false);
  // qn_phat's variants go to the phat set's own handles, after its programs.
  const std::vector<std::string> ps =
      row->phat_variants ? std::vector<std::string>(row->pixel_programs.begin(), row->pixel_programs.end())
                         : shader_kind_programs(*row, true);
  // Sized once: the shut-down keeps the handles' addresses.
  if (vertex.size() != vs.size()) vertex.assign(vs.size(), nullptr);
  // After a shut-down the vectors keep their size and hold nulls, so another start-up refills the
  // same elements. Changing the size while handles are noted in made_handles would leave addresses
  // there that point into freed storage.
  if (pixel.size() != ps.size()) pixel.assign(ps.size(), nullptr);
  // The handles keep the order of the row's names, so a program's place in the row is also its
  // index in the vector. The shadow bodies pick their vertex program by such an index.
  for (size_t i = 0; i < vs.size(); ++i) create_program(&vertex[i], vs[i]);
  for (size_t i = 0; i < ps.size(); ++i) create_program(&pixel[i], ps[i]);
  if (row->phat_variants) phat_create_pixel_shaders();
}

// The one vertex and one pixel program of a simple shader's row.
void create_simple_pair(const char* kind, IDirect3DVertexShader9** vs, IDirect3DPixelShader9** ps) {
  if (nglDevice == nullptr) return;
  const shader_kind_row* row = shader_kind_find(kind);
  // A row that does not hold exactly one program of each sort is left alone, and both handles stay
  // null.
  if (row == nullptr || row->vertex_programs.size() != 1 || row->pixel_programs.size() != 1) return;
  create_program(vs, row->vertex_programs[0]);
  create_program(ps, row->pixel_programs[0]);
}

// Ids follow the order in which the walk reaches the shaders. The opaque sort keys below use the
// low six bits of the id, so the order also decides how shaders are grouped in the opaque lists.
void take_id_and_register(nglShader* shader) {
  shader->id = nglNextShaderId();
  nglRegisterShader(ngl_shader_registry, shader);
}

// ---- node placement --------------------------------------------------------

// The far-to-near key of a node in the current scene's view.
float current_view_depth_key(const nglMeshInstance* instance, const nglMeshSection* section) {
  // Without a current scene there is no view to measure by, and the key is 0.
  const nglScene* scene = nglGetCurrentScene();
  return scene != nullptr ? node_view_depth_key(instance, section, scene->view) : 0.0f;
}

// Builds a node in the render-list arena; nothing here frees it or runs its destructor, so a node
// class must not own anything that needs releasing. Null means that the arena is full, and the
// caller then leaves the section out of the frame.
template <class NodeClass>
NodeClass* new_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  void* block = render_list_take<16>(sizeof(NodeClass));
  if (block == nullptr) return nullptr;  // the arena has reported its overflow
  auto* node = new (block) NodeClass();
  node->instance = instance;
  node->section = section;
  node->material = material;
  return node;
}

// Reads the material as an array of 32-bit words, so word 7 lies at byte 28. What a word means
// depends on the shader that owns the material: word 8 holds the map flags for PCUV but the blend
// preset for QNTranslucent. Use a word number only with the kind it belongs to.
uint32_t material_word(const nglMaterial* material, int word) {
  return reinterpret_cast<const uint32_t*>(material)[word];
}

}  // namespace

// Adds the null tests that create_program leaves to its callers. A handle filled here is noted for
// the shut-down as well, so its storage has to outlive the device objects.
void ngl_create_pixel_program(IDirect3DPixelShader9** handle, const char* program) {
  if (nglDevice != nullptr && handle != nullptr && program != nullptr) create_program(handle, program);
}

// ---- the screen-quad and simple shaders -----------------------------------

namespace {

// The programs of the four simple shaders, one pair each. They are null until the shader's init
// has run and again after the shut-down, which lets a later init create them anew.
IDirect3DVertexShader9* pcuv_vertex_shader = nullptr;
IDirect3DPixelShader9* pcuv_pixel_shader = nullptr;
IDirect3DVertexShader9* puv_vertex_shader = nullptr;
IDirect3DPixelShader9* puv_pixel_shader = nullptr;
IDirect3DVertexShader9* qn_simple_vertex_shader = nullptr;
IDirect3DPixelShader9* qn_simple_pixel_shader = nullptr;
IDirect3DVertexShader9* qn_translucent_vertex_shader = nullptr;
IDirect3DPixelShader9* qn_translucent_pixel_shader = nullptr;

// The offsets pack one vertex into 16 bytes: four shorts of position fill bytes 0 to 7, the colour
// 8 to 11 and two shorts of texture coordinates 12 to 15. The stride in pcuv_vertex_format must
// match that sum.
const D3DVERTEXELEMENT9 pcuv_elements[] = {
    {0, 0, D3DDECLTYPE_SHORT4, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 12, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// ---- the simple shaders' render bodies ------------------------------------

namespace rs = ngl_cached_state;
constexpr uint32_t colour_write_state = D3DRS_COLORWRITEENABLE;
// From here on the constants carry the values of the Direct3D 9 enumerations for blend factors,
// blend operations, texture addressing, filters, culling and comparison, because the state-cache
// calls take plain integers.
constexpr uint32_t blend_zero = 1, blend_one = 2, blend_src_alpha = 5, blend_inv_src_alpha = 6, blend_dest_alpha = 7;
constexpr uint32_t op_add = 1, op_rev_subtract = 3;
constexpr uint32_t address_wrap = 1, address_mirror = 2, address_clamp = 3;
constexpr uint32_t filter_point = 1, filter_linear = 2;
constexpr uint32_t cull_none = 1, cull_cw = 2;
constexpr uint32_t compare_greater = 5;

// Takes the word's bits as a float without converting the number: 0x3F800000 reads as 1.0.
float material_float(const nglMaterial* material, int word) {
  return std::bit_cast<float>(material_word(material, word));
}

// W x VP: the instance's local-to-world taken as affine (w column
// (0, 0, 0, 1)) times the scene's view-projection, each element summed in
// double precision and rounded once.
matrix4x4 local_to_screen(const nglMeshInstance* instance, nglScene* scene) {
  // The instance must not be null here, unlike in the parameter readers below, which fall back to
  // defaults.
  const matrix4x4& vp = nglGetSceneWorldToTarget(scene);
  matrix4x4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      // Only columns 0 to 2 of the local matrix are read; whatever its w column holds has no
      // effect.
      for (int k = 0; k < 3; ++k) sum += static_cast<double>(instance->local_to_world.m[r][k]) * vp.m[k][c];
      // Row 3 is the position, whose implied w is 1, so the projection's own row 3 is added whole.
      // Rows 0 to 2 are directions with w 0 and get nothing from it.
      if (r == 3) sum += static_cast<double>(vp.m[3][c]);
      out.m[r][c] = static_cast<float>(sum);
    }
  }
  return out;
}

// The instance's colour parameter (four floats), or null.
const float* instance_colour(const nglMeshInstance* instance) {
  uint32_t value = 0;
  if (instance == nullptr || !ngl_instance_value(instance->instance_data, ngl_shader_instance_slot.colour, &value))
    return nullptr;
  // The parameter is the 32-bit address of the floats, so a stored 0 comes out as null, the same
  // as a missing colour. The caller must not keep the pointer as a copy of the values.
  return reinterpret_cast<const float*>(static_cast<uintptr_t>(value));
}

float instance_emissive(const nglMeshInstance* instance) {
  uint32_t value = 0;
  if (instance == nullptr || !ngl_instance_value(instance->instance_data, ngl_shader_instance_slot.emissive, &value))
    return 0.0f;
  // Unlike the colour, this parameter is the number itself, held as float bits in the word.
  return std::bit_cast<float>(value);
}

// Stage 0 through the texture and sampler caches, linear with point mips.
// None of the game's simple materials lacks a texture; one that does draws
// with the renderer's default texture rather than whatever stage 0 held.
void bind_simple_texture(const nglMaterial* material, uint32_t address_u, uint32_t address_v) {
  auto* texture = reinterpret_cast<const nglTexture*>(static_cast<uintptr_t>(material_word(material, 5)));
  if (texture == nullptr) texture = ngl_default_texture;
  set_texture_with_sampler_states(0, texture != nullptr ? &texture->d3d_texture : nullptr, address_u, address_v,
                                  filter_linear, filter_linear, filter_point, 1);
}

// The count is in registers of four floats, so the array must hold four times as many values: 6
// registers read 24 floats.
void set_vs_constants(uint32_t first, const float* values, uint32_t registers) {
  nglDevice->SetVertexShaderConstantF(first, values, registers);
}
void set_ps_constants(uint32_t first, const float* values, uint32_t registers) {
  nglDevice->SetPixelShaderConstantF(first, values, registers);
}

// The PCUV blend rows, by the exact 64-bit key (source blend high, flags low).
void set_pcuv_blend(uint32_t source_blend, uint32_t blend_flags) {
  // The whole key has to match. Source blend 5 with flags 0x6c10000 gives 0x506C10000 and picks
  // the first row, while flags of 2, 3 or 4 match only with a source blend of 0. One further bit,
  // such as an alpha reference in the low byte, sends the material to the default row.
  const uint64_t key = static_cast<uint64_t>(source_blend) << 32 | blend_flags;
  switch (key) {
    case 2:
    case 5ull << 32 | 0x6c10000u:
      nglSetBlend(blend_src_alpha, blend_inv_src_alpha, 0, op_add);
      nglSetZWriteEnable(false);
      nglSetRenderStateCached(colour_write_state, 7);  // no alpha channel
      break;
    case 3:
    case 5ull << 32 | 0x2c10000u:
      nglSetSeparateBlend(blend_src_alpha, blend_one, 0, blend_zero, blend_one, op_add, op_add);
      nglSetZWriteEnable(false);
      break;
    case 4:
    case 5ull << 32 | 0x2c30000u:
      // Reverse subtract takes the source, weighted by its alpha, away from what the target holds,
      // so the section darkens the picture.
      nglSetSeparateBlend(blend_src_alpha, blend_one, 0, blend_zero, blend_one, op_rev_subtract, op_add);
      nglSetZWriteEnable(false);
      break;
    case 7ull << 32 | 0x8c10000u:
      nglSetSeparateBlend(blend_dest_alpha, blend_one, 0, blend_zero, blend_zero, op_add, op_add);
      nglSetZWriteEnable(false);
      break;
    // The opaque row sets depth writing explicitly, since the node drawn before may have left it
    // off.
    default:
      nglSetSeparateBlend(blend_zero, blend_one, 0, blend_zero, blend_one, op_add, op_add);
      nglDisableAlphaBlend();
      nglSetZWriteEnable(true);
      break;
  }
}

// Mirror wins over clamp on each axis; neither wraps.
uint32_t pcuv_address(uint32_t map_flags, uint32_t mirror_bit, uint32_t clamp_bit) {
  if ((map_flags & mirror_bit) != 0) return address_mirror;
  return (map_flags & clamp_bit) != 0 ? address_clamp : address_wrap;
}

// The value 2 draws both sides; any other value culls clockwise faces. The word index is a
// parameter because the kinds keep it in different places, 13 in QNTranslucent and 12 in QNSimple.
uint32_t simple_cull(const nglMaterial* material, int sidedness_word) {
  return material_word(material, sidedness_word) == 2 ? cull_none : cull_cw;
}

// The nodes: 24 bytes, the shader node's fields only, each with its own
// sort record and body.
class PCUVNode final : public nglShaderNode {
 public:
  void get_sort_key(nglSortInfo* out) override {
    // Bit 23 of the blend flags (material word 6): blending on.
    out->list = (material_word(material, 6) >> 23) & 1u;
    uint32_t bias = instance != nullptr ? instance->sort_override : 0;
    // In list 1 a non-zero sort_override replaces the depth key outright and does not pass through
    // ngl_float_key, so its value must already be comparable with such keys. In list 0 the
    // override is ignored.
    out->key = out->list == 1 && bias != 0 ? bias : ngl_float_key(current_view_depth_key(instance, section));
  }

  void render() override {
    nglScene* scene = nglGetCurrentScene();
    // PCUV sections cast no shadow: while a shadow pass is being sent the node returns before it
    // touches any state.
    if (shadow_pass_active != 0 || scene == nullptr || nglDevice == nullptr) return;
    const uint32_t blend_flags = material_word(material, 6);
    const uint32_t map_flags = material_word(material, 8);
    const matrix4x4 screen = local_to_screen(instance, scene);
    nglSetCullMode(cull_none);
    set_pcuv_blend(material_word(material, 7), blend_flags);
    // Bit 22 turns the alpha test on and the low byte is its reference. Flags of 0x6c10000 have
    // bits 23 and 22 set and a low byte of 0, so such a section is sorted as translucent and keeps
    // only pixels whose alpha is above 0.
    if ((blend_flags & 0x400000u) != 0)
      set_alpha_test_state(compare_greater, blend_flags & 0xFFu);
    else
      nglSetRenderStateCached(rs::alpha_test_enable, 0);
    nglSetD3DVertexShader(pcuv_vertex_shader);
    // An instance without a colour draws with white; the register is set either way, because it
    // would otherwise keep the value of the section drawn before.
    const float* colour = instance_colour(instance);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    set_vs_constants(4, colour != nullptr ? colour : white, 1);
    set_vs_constants(0, &screen.m[0][0], 4);
    const float emissive[4] = {instance_emissive(instance), 0.0f, 0.0f, 0.0f};
    nglSetD3DPixelShader(pcuv_pixel_shader);
    set_ps_constants(0, emissive, 1);
    // Each axis has its own pair of bits, 0x80 and 0x10 for u, 0x100 and 0x20 for v. Map flags of
    // 0x90 mirror u, as mirror wins there, and wrap v.
    bind_simple_texture(material, pcuv_address(map_flags, 0x80u, 0x10u), pcuv_address(map_flags, 0x100u, 0x20u));
    nglRenderSection(section);
    // The blend rows turn depth and alpha writes off: give the scene its own back.
    nglSetRenderStateCached(colour_write_state, scene->colour_write_mask);
    // The write mask and the depth mode come from the scene and not from fixed values, because
    // later nodes of this scene count on its own settings.
    nglSetRenderStateCached(rs::depth_write, scene->depth_mode);
  }
};

// A node that goes into list 1 whatever its blend preset says, and so is sorted by depth even when
// it draws without blending. It takes its preset, its addressing and its sidedness from whole
// material words, not from packed flag bits as PCUV does.
class QNTranslucentNode final : public nglShaderNode {
 public:
  void get_sort_key(nglSortInfo* out) override {
    out->list = 1;
    out->key = ngl_float_key(current_view_depth_key(instance, section));
  }

  // Drawn in every scene, the shadow scenes too.
  void render() override {
    nglScene* scene = nglGetCurrentScene();
    if (scene == nullptr || nglDevice == nullptr) return;
    const matrix4x4 screen = local_to_screen(instance, scene);
    nglSetCullMode(simple_cull(material, 13));
    uint32_t preset = material_word(material, 8);
    // Presets 0 and 1 both fall to the default case and draw without blending. A value above 4 is
    // treated as 0; the static flag lets the message through once per run, however many materials
    // or frames repeat it.
    if (preset > 4) {
      static bool reported = false;
      if (!reported) {
        reported = true;
        debug_printf("QNTranslucent: blend preset %u is not 0-4; drawn without blending\n", preset);
      }
      preset = 0;
    }
    switch (preset) {
      case 2: nglSetBlend(blend_src_alpha, blend_inv_src_alpha, 0, op_add); break;
      case 3: nglSetBlend(blend_src_alpha, blend_one, 0, op_add); break;
      // Preset 4 subtracts the source from the target, where preset 3 adds it with the same
      // factors.
      case 4: nglSetBlend(blend_src_alpha, blend_one, 0, op_rev_subtract); break;
      default: nglDisableAlphaBlend(); break;
    }
    nglSetD3DVertexShader(qn_translucent_vertex_shader);
    const float* colour = instance_colour(instance);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    set_vs_constants(0, &screen.m[0][0], 4);
    set_vs_constants(4, colour != nullptr ? colour : white, 1);
    nglSetD3DPixelShader(qn_translucent_pixel_shader);
    bind_simple_texture(material, material_word(material, 6) != 0 ? address_clamp : address_wrap,
                        material_word(material, 7) != 0 ? address_clamp : address_wrap);
    nglRenderSection(section);
  }
};

// Sorts into list 0 by depth and draws with a tint and scrolling texture coordinates. Not final,
// because PUVNode takes over its sort record and replaces the drawing.
class QNSimpleNode : public nglShaderNode {
 public:
  void get_sort_key(nglSortInfo* out) override {
    out->list = 0;
    out->key = ngl_float_key(current_view_depth_key(instance, section));
  }

  void render() override {
    nglScene* scene = nglGetCurrentScene();
    // Left out of the shadow passes; PUVNode has the opposite test.
    if (shadow_pass_active != 0 || scene == nullptr || nglDevice == nullptr) return;
    // The unscaled matrix with the scale multiplied back is the instance's
    // own local-to-world, so the one product serves.
    struct {
      // The three members are uploaded together in one call: 16 floats of matrix for c0 to c3, the
      // tint for c4 and the scroll for c5. Their order and the lack of padding between them are
      // what puts each value into its register.
      matrix4x4 screen;
      float tint[4];
      float uv_scroll[4];
    } vs;
    vs.screen = local_to_screen(instance, scene);
    nglSetCullMode(simple_cull(material, 12));
    bind_simple_texture(material, material_word(material, 6) != 0 ? address_clamp : address_wrap,
                        material_word(material, 7) != 0 ? address_clamp : address_wrap);
    nglSetD3DPixelShader(qn_simple_pixel_shader);
    nglSetD3DVertexShader(qn_simple_vertex_shader);
    const float t = scene->scene_time;
    const float su = t * material_float(material, 9), sv = t * material_float(material, 10);
    // Only the fraction of the scroll is kept, so the offset stays small however long the scene
    // runs and loses no precision. At time 10 a speed of 0.25 gives 2.5 and an offset of 0.5; a
    // speed of -0.25 gives -2.5, whose floor is -3, and again 0.5.
    vs.uv_scroll[0] = su - std::floor(su);
    vs.uv_scroll[1] = sv - std::floor(sv);
    vs.uv_scroll[2] = vs.uv_scroll[3] = 0.0f;
    vs.tint[0] = vs.tint[1] = vs.tint[2] = vs.tint[3] = 1.0f;
    // Word 14 decides whether the instance's red, green and blue tint the section. The alpha is
    // taken in either case, and it alone decides about the forced blend below.
    if (const float* colour = instance_colour(instance)) {
      if (material_word(material, 14) != 0)
        for (int i = 0; i < 3; ++i) vs.tint[i] = colour[i];
      vs.tint[3] = colour[3];
    }
    // An instance alpha other than exactly 1 forces alpha blending over the blend state of the
    // material. That path also puts the scene's colour write mask back after the draw.
    const bool forced = vs.tint[3] != 1.0f;
    if (forced) {
      nglSetBlend(blend_src_alpha, blend_inv_src_alpha, 0, op_add);
    } else {
      const uint32_t word = material_word(material, 8);
      // The second argument is all ones when bit 31 of the blend word is set and 0 when it is
      // clear; the signed comparison is just the test of that bit.
      nglSetBlendState(word, static_cast<int32_t>(word) < 0 ? 0xFFFFFFFFu : 0u);
    }
    // Word 11 counts how transparent the material is, so it is taken from 1 before the instance's
    // alpha is applied: 0.25 with an instance alpha of 0.5 gives 0.75 times 0.5, or 0.375.
    const float alpha[4] = {(1.0f - material_float(material, 11)) * vs.tint[3], 0.0f, 0.0f, 0.0f};
    set_ps_constants(0, alpha, 1);
    static_assert(sizeof vs == 6 * 16, "c0-c5 in one upload");
    set_vs_constants(0, &vs.screen.m[0][0], 6);
    nglRenderSection(section);
    if (forced) nglSetRenderStateCached(colour_write_state, scene->colour_write_mask);
  }
};

// Shares QNSimple's sort record; writes depth into the shadow maps only.
class PUVNode final : public QNSimpleNode {
 public:
  void render() override {
    nglScene* scene = nglGetCurrentScene();
    // The flag must be exactly 1, so a shadow pass with another non-zero value gets nothing from
    // this node.
    if (shadow_pass_active != 1 || scene == nullptr || nglDevice == nullptr) return;
    nglSetCullMode(cull_cw);
    nglDisableAlphaBlend();
    nglSetD3DPixelShader(puv_pixel_shader);
    nglSetDepthBias(0.0f, 0.001f);
    nglSetD3DVertexShader(puv_vertex_shader);
    const matrix4x4 screen = local_to_screen(instance, scene);
    set_vs_constants(0, &screen.m[0][0], 4);
    nglRenderSection(section);
    // The bias is cached device state and would shift the depth of whatever is drawn next, so it
    // goes back to zero right after the section.
    nglSetDepthBias(0.0f, 0.0f);
  }
};
static_assert(sizeof(PCUVNode) == 24 && sizeof(PUVNode) == 24 && sizeof(QNTranslucentNode) == 24,
              "the simple nodes are 24 bytes");

// These nodes give their list and key through get_sort_key, so nothing is chosen here. The
// material kinds differ: their create_node works out both and pushes the node itself. A full arena
// yields no node, and the section is skipped.
template <class NodeClass>
void add_simple_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  if (NodeClass* node = new_node<NodeClass>(instance, section, material)) nglListAddNode(node);
}

}  // namespace

// The stride of 16 belongs to pcuv_elements. The declaration is null until PCUVShader's init has
// made it on the device.
nglVertexFormat pcuv_vertex_format = {16, pcuv_elements, nullptr};

void PCUVShader::init() {
  take_id_and_register(this);
  create_simple_pair("PCUV", &pcuv_vertex_shader, &pcuv_pixel_shader);
  // The declaration is created once and noted like a shader handle. The shut-down nulls it, so
  // this test passes again at the next start-up.
  if (nglDevice != nullptr && pcuv_vertex_format.declaration == nullptr) {
    nglDevice->CreateVertexDeclaration(pcuv_elements, &pcuv_vertex_format.declaration);
    if (pcuv_vertex_format.declaration != nullptr)
      made_handles().push_back(reinterpret_cast<IUnknown**>(&pcuv_vertex_format.declaration));
  }
}
const named_hash* PCUVShader::get_name() {
  static const named_hash name("PCUV");
  return &name;
}
void PCUVShader::create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  add_simple_node<PCUVNode>(instance, section, material);
}

void PUVShader::init() {
  take_id_and_register(this);
  create_simple_pair("PUV", &puv_vertex_shader, &puv_pixel_shader);
}
const named_hash* PUVShader::get_name() {
  static const named_hash name("PUV");
  return &name;
}
void PUVShader::create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  add_simple_node<PUVNode>(instance, section, material);
}

void QNSimpleShader::init() {
  take_id_and_register(this);
  create_simple_pair("QNSimple", &qn_simple_vertex_shader, &qn_simple_pixel_shader);
}
const named_hash* QNSimpleShader::get_name() {
  static const named_hash name("QNSimple");
  return &name;
}
void QNSimpleShader::create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  add_simple_node<QNSimpleNode>(instance, section, material);
}

void QNTranslucentShader::init() {
  take_id_and_register(this);
  create_simple_pair("QNTranslucent", &qn_translucent_vertex_shader, &qn_translucent_pixel_shader);
}
const named_hash* QNTranslucentShader::get_name() {
  static const named_hash name("QNTranslucent");
  return &name;
}
void QNTranslucentShader::create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  add_simple_node<QNTranslucentNode>(instance, section, material);
}

// ---- the material kinds ---------------------------------------------------

template <const qn_kind_traits& Kind>
std::vector<IDirect3DVertexShader9*> qn3Shader<Kind>::Shader::vertex_shaders;
// Both vectors exist once per kind, since each traits constant makes its own instantiation. They
// are filled by that kind's init and stay empty when there is no device.
template <const qn_kind_traits& Kind>
std::vector<IDirect3DPixelShader9*> qn3Shader<Kind>::Shader::pixel_shaders;

template <const qn_kind_traits& Kind>
void qn3Shader<Kind>::Shader::init() {
  // The id and the name are taken even without a device, so the shader can be found and can sort
  // its nodes whether or not its programs exist.
  take_id_and_register(this);
  create_row_programs(Kind.name, vertex_shaders, pixel_shaders);
  // The bright filter's screen programs, which the pause-menu blur and the
  // zoom-map effect draw with.
  if (std::string(Kind.name) == "qn_bright_filter") {
    create_vertex_shader(&qn_bright_filter_shaders.screen_vs, "qn_bright_filter_screen_vs");
    create_pixel_shader(&qn_bright_filter_shaders.copy_ps, "qn_bright_filter_copy_ps", {sampler("colorSampler", 0)});
    // The constants follow one another without a gap: thirteen weights in c0 to c12, thirteen
    // kernel entries in c13 to c25 and the multiplier in c26. The vertical pass uses the same
    // layout, so one set of constants suits both.
    create_pixel_shader(&qn_bright_filter_shaders.horizontal_blur_ps, "qn_bright_filter_blur_x_ps",
                        {floats("BlurWeights", 0, 13), floats("BlurKernel", 13, 13),
                         floats("brightnessMultiplier", 26, 1), sampler("colorSampler", 0)});
    create_pixel_shader(&qn_bright_filter_shaders.vertical_blur_ps, "qn_bright_filter_blur_y_ps",
                        {floats("BlurWeights", 0, 13), floats("BlurKernel", 13, 13),
                         floats("brightnessMultiplier", 26, 1), sampler("colorSampler", 0)});
    create_pixel_shader(&qn_bright_filter_shaders.tint_ps, "qn_bright_filter_tint_ps",
                        {floats("DesaturateColor", 0, 1), sampler("colorSampler", 0)});
  }
}

template <const qn_kind_traits& Kind>
const named_hash* qn3Shader<Kind>::Shader::get_name() {
  // Each instantiation has its own static, so the kinds do not share a name.
  static const named_hash name(Kind.name);
  return &name;
}

namespace {

// A material word holds a 32-bit address; a word of 0 gives null. Nothing checks the type, so T
// must be what the owning kind stores in that word.
template <class T>
T* material_pointer(const nglMaterial* material, int word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(material_word(material, word)));
}

// The instance's alpha: the fourth float of its colour (1 without one),
// times its opacity when it has one.
[[gnu::always_inline]] inline float instance_alpha(const nglMeshInstance* instance) {
  float alpha = 1.0f;
  if (instance == nullptr) return alpha;
  uint32_t value = 0;
  if (ngl_instance_value(instance->instance_data, ngl_instance_ids().colour, &value) && value != 0)
    alpha = reinterpret_cast<const float*>(static_cast<uintptr_t>(value))[3];
  // The two factors multiply: a colour alpha of 0.8 with an opacity of 0.5 gives 0.4. Here an
  // opacity of 0 is a real value, whereas a colour word of 0 means there is no colour.
  if (ngl_instance_value(instance->instance_data, ngl_instance_ids().opacity, &value))
    alpha *= std::bit_cast<float>(value);
  return alpha;
}

// Inlined into each kind's node creation, where the kind is a constant and
// only its own case is left.
[[gnu::always_inline]] inline bool kind_blends(const qn_kind_traits& kind, const nglMeshInstance* instance,
                                               const nglMaterial* material) {
  // The blend word differs by kind, for instance 8 for qn_phat, 7 for qn_phatquellan and 6 for
  // qn_babyphat, and only the value 1 in it asks for blending. An instance alpha below 1 makes the
  // section translucent whatever the word holds.
  switch (kind.translucency) {
    case qn_translucency::alpha_or_blend:
      return instance_alpha(instance) < 1.0f || material_word(material, kind.blend_word) == 1;
    case qn_translucency::decal:
    case qn_translucency::decal_settings: {
      // A plain decal blends at any alpha other than 1, values above 1 included. The
      // decal_settings kinds skip this test and go by their settings record alone.
      if (kind.translucency == qn_translucency::decal && instance_alpha(instance) != 1.0f) return true;
      // A decal without its settings record draws opaque.
      auto* settings = material_pointer<const uint32_t>(material, qn_words::decal::shadow_settings);
      return settings != nullptr && settings[qn_words::decal::settings_translucent] != 0;
    }
    case qn_translucency::road:
      return material_word(material, qn_words::road::translucent) == 1;
    case qn_translucency::none:
      break;
  }
  return false;
}

// Word 10 of a section, its cull-exempt word (non-zero for the skinned
// sections, whose bones move them away from their rest sphere).
uint32_t section_cull_exempt(const nglMeshSection* section) { return section->bone_count; }

// The section's sphere, centre through the instance's full matrix, against
// the scene's six planes: outside when it lies wholly behind one of them.
bool section_outside(const nglScene& scene, const nglMeshInstance* instance, const nglMeshSection* section) {
  const ngl_float4& sphere = section->sphere;
  float p[3] = {sphere.x, sphere.y, sphere.z};
  if (instance != nullptr) {
    const matrix4x4& w = instance->local_to_world;
    for (int c = 0; c < 3; ++c) p[c] = sphere.x * w.m[0][c] + sphere.y * w.m[1][c] + sphere.z * w.m[2][c] + w.m[3][c];
  }
  // Every plane, without a branch each: which plane a sphere falls behind
  // is unpredictable, one test of the result is not.
  bool outside = false;
  // The planes have their normals pointing inwards and are tested as normal times centre minus
  // plane.w. For the plane (0, 0, 1) with w 5, a centre at z 2 with radius 2 gives 2 - 5 + 2 = -1
  // and is outside; radius 4 gives 1 and stays. A sphere beyond a corner that is not wholly behind
  // any single plane is kept too, which costs a draw but drops nothing visible.
  for (const vector4& plane : scene.frustum)
    outside |= plane.x * p[0] + plane.y * p[1] + plane.z * p[2] - plane.w + sphere.w < 0.0f;
  return outside;
}

template <qn_cull Cull>
bool kind_culls(const nglScene& scene, const nglMeshInstance* instance, const nglMeshSection* section) {
  // The rule is a template argument, so a kind that does not cull compiles to a plain false and
  // reads neither section nor planes.
  if constexpr (Cull == qn_cull::never) {
    return false;
  } else {
    if (section == nullptr) return false;
    if constexpr (Cull == qn_cull::small) {
      // Only small sections without bones go on to the plane test; larger ones are kept untested.
      // The comparison is negated instead of written as greater-or-equal so that a NaN radius also
      // keeps the section.
      if (section_cull_exempt(section) != 0 || !(section->sphere.w < qn_small_section_radius)) return false;
    }
    return section_outside(scene, instance, section);
  }
}

// Packs shader and section into one key, so that nodes of one shader, and within it of one
// section, lie together. The id's low six bits land in bits 25 to 30, ten address bits in 15 to
// 24, and the low 15 bits are ones. Of the bias only the lowest bit fits, in bit 31. Id 5, bias 0
// and section address 0x12345680 give 0x0AAD7FFF; a bias of 1 turns that into 0x8AAD7FFF.
uint32_t standard_key(const nglShader* shader, const nglMeshInstance* instance, const nglMeshSection* section) {
  uint32_t bias = instance != nullptr ? instance->sort_override : 0;
  uint32_t section_bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)) & 0xFFC0u;
  return ((((shader->id & 63u) | (bias << 6)) << 16) | section_bits) << 9 | 0x7FFFu;
}

// The level-of-detail kinds sort by the view depth of the instance's
// position moved by the sphere centre (no rotation or scale) plus the radius,
// truncated as the x86 conversion does: a NaN or huge depth gives the
// indefinite integer, never undefined behaviour.
uint32_t lod_depth_bits(const nglScene* scene, const nglMeshInstance* instance, const nglMeshSection* section) {
  if (scene == nullptr || instance == nullptr || section == nullptr) return 0;
  const matrix4x4& w = instance->local_to_world;
  const matrix4x4& v = scene->view;
  const float x = w.m[3][0] + section->sphere.x;
  const float y = w.m[3][1] + section->sphere.y;
  const float z = w.m[3][2] + section->sphere.z;
  const float depth = x * v.m[0][2] + y * v.m[1][2] + z * v.m[2][2] + v.m[3][2] + section->sphere.w;
  // The fraction is cut off, so 1234.9 becomes 1234. A negative depth wraps into a large unsigned
  // value: -5 becomes 0xFFFFFFFB.
  return static_cast<uint32_t>(truncate_like_x86(depth));
}

[[gnu::always_inline]] inline uint32_t opaque_key(const nglScene* scene, const qn_kind_traits& kind,
                                                  const nglShader* shader,
                    const nglMeshInstance* instance,
                    const nglMeshSection* section, const nglMaterial* material) {
  uint32_t bias = instance != nullptr ? instance->sort_override : 0;
  switch (kind.key) {
    case qn_opaque_key::standard:
      break;
    case qn_opaque_key::phat: {
      // TODO(render): s, the shadow cascades that hold the section; the
      // cascade test exists (shadow_cascade_frusta_test), but which record
      // keeps the two flag bytes of the world's render settings it also needs
      // is not known, so s is 0.
      const uint32_t s = 0;
      // The shader id and the bias end up in the same bits as in standard_key, so these keys mix
      // with those of the other kinds. The group takes bits 20 to 24, s bits 18 and 19, the
      // section address bits 8 to 17, and the rest are ones. Id 5, group 3, bias 0 and address
      // 0x12345680 give 0x0A315AFF.
      uint32_t section_bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)) & 0xFFC0u;
      // The group word is what the material's first draw chose: 0 until then.
      uint32_t group = material_word(material, qn_words::phat::group) & 31u;
      uint32_t head = ((((shader->id & 63u) | (bias << 6)) << 5) | group) << 2 | s;
      return ((head << 16) | section_bits) << 2 | 0xFFu;
    }
    case qn_opaque_key::road:
      // The top four bits are all ones, the group's bits 4 to 15 move to bits 16 to 27, and the
      // low half comes from the material's address. Roads are thus sorted by group, then by
      // material. A group word of 0x123 and an address of 0x00ABCDE0 give 0xF012BCDE.
      return ((material_word(material, qn_words::road::group) & 0xFFFFFFF0u) | 0xFFFF0000u) << 12 |
             ((static_cast<uint32_t>(reinterpret_cast<uintptr_t>(material)) >> 4) & 0xFFFFu);
    case qn_opaque_key::sky:
      // The largest key there is puts the sky at the very end of the key range, and the city level
      // of detail takes the value next to it.
      return 0xFFFFFFFFu;
    case qn_opaque_key::citylod:
      return 0xFFFFFFFEu;
    case qn_opaque_key::buildinglod:
      // The top bits keep this kind in its own range while the depth orders it within: depth 1234,
      // or 0x4D2, gives 0xE00004D2. The road level of detail does the same with 0xF0000000, so at
      // ordinary depths the two do not interleave.
      return lod_depth_bits(scene, instance, section) | 0xE0000000u;
    case qn_opaque_key::roadlod:
      return lod_depth_bits(scene, instance, section) | 0xF0000000u;
  }
  return standard_key(shader, instance, section);
}

// qn_retrofit's colour record: the parameter record (word 6) names the
// colour table, an AdjustmentLayersLibrary whose matrix vector holds the
// count (word 5) and the 48-byte records (its data pointer, word 6). An
// empty table gives every node the identity record. Null, reported once,
// when the chain is broken: such a material is not drawn.
const void* retrofit_palette_entry(const nglMaterial* material) {
  namespace w = qn_words::retrofit;
  // Twelve floats, the 48 bytes of a table record. Read three at a time they are the rows of an
  // identity matrix followed by a row of zeros, so colours pass through unchanged.
  static constexpr float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  static bool reported_chain = false;
  auto* param = material_pointer<const uint32_t>(material, w::param);
  auto* table =
      param != nullptr ? reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(param[w::param_palette])) : nullptr;
  const uint32_t count = table != nullptr ? table[w::table_count] : 0;
  const auto* entries = table != nullptr ? reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(table[w::table_data]))
                                         : nullptr;
  // A table with a count of 0 may have a null data pointer, as its records are not read. A null
  // pointer with a count above 0 breaks the chain.
  if (table == nullptr || (count != 0 && entries == nullptr)) {
    if (!reported_chain) debug_printf("qn_retrofit: a material without its colour table is not drawn.\n");
    reported_chain = true;
    return nullptr;
  }
  if (count == 0) return identity;
  // An index past the end wraps round instead of reading beyond the table: index 7 in a table of 5
  // picks record 2, which starts at byte 96.
  const uint32_t index = material_word(material, w::palette_index) % count;
  return entries + w::entry_bytes * index;
}

void fill_context(qn_context kind, material_animation_context& context, const nglMeshInstance* instance,
                  const nglMeshSection* section, const nglMaterial* material) {
  // Initialised in place: the same bytes as a fresh context copied in,
  // without the second copy.
  context.init(instance, section);
  // The case first puts the material's own values into the context, and apply_material_animation
  // then works on top of them, so the animation call has to stay last. All of this happens when
  // the node is made, not when it is drawn.
  switch (kind) {
    case qn_context::phat: {
      namespace w = qn_words::phat;
      context.diffuse_texture = material_pointer<nglTexture>(material, w::diffuse_texture);
      const uint32_t* words = reinterpret_cast<const uint32_t*>(material);
      phat_put_channels(context, words, w::channel_floats, material_word(material, w::blend_mode) == 1);
      // The texture matrix is taken at the running game time of node creation. qn_babyphat leaves
      // this step out and keeps what init put there.
      phat_put_texture_matrix(context, words, render_game().game_running_time());
      break;
    }
    case qn_context::babyphat: {
      namespace w = qn_words::babyphat;
      context.diffuse_texture = material_pointer<nglTexture>(material, w::diffuse_texture);
      phat_put_channels(context, reinterpret_cast<const uint32_t*>(material), w::channel_floats,
                        material_word(material, w::blend_mode) == 1);
      break;
    }
    case qn_context::retrofit:
      context.diffuse_texture = material_pointer<nglTexture>(material, qn_words::retrofit::diffuse_texture);
      // This kind reads no channel values from its material; these constants take their place, as
      // a starting point for the animation.
      context.texture_vectors[0] = {1.0f, 1.0f, 1.0f, 1.0f};
      context.texture_vectors[1] = {0.0f, 0.0f, 0.0f, 0.0f};
      context.texture_vectors[2] = {1.0f, 1.0f, 1.0f, 1.0f};
      context.texture_vectors[3] = {0.0f, 0.0f, 0.0f, 0.0f};
      break;
    case qn_context::none:
      return;
  }
  apply_material_animation(material_pointer<const void>(material, qn_words::animation), instance, context);
}

}  // namespace

template <const qn_kind_traits& Kind>
void qn3Shader<Kind>::Shader::create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  nglScene* scene = nglGetCurrentScene();
  // No scene means no list to join, and the material is read below without further tests. The
  // instance may be null: the helpers used here each cope with that.
  if (scene == nullptr || material == nullptr) return;
  // Small sections wholly outside the view are dropped before anything is
  // allocated.
  if (kind_culls<Kind.cull>(*scene, instance, section)) return;
  // The record is looked up before the arena is touched, so a material whose colour table is
  // missing takes no space and gets no node.
  const void* palette_entry = nullptr;
  if constexpr (Kind.context == qn_context::retrofit) {
    palette_entry = retrofit_palette_entry(material);
    if (palette_entry == nullptr) return;
  }
  Node* node;
  if constexpr (Kind.context == qn_context::none) {
    node = new_node<Node>(instance, section, material);
    if (node == nullptr) return;
  } else {
    // The node and its context in one bump of the arena: the context
    // follows the 32-byte node, 16-aligned as both must be.
    static_assert(sizeof(Node) % alignof(material_animation_context) == 0);
    // A single allocation gives both or neither, so a full arena cannot leave a node whose context
    // is missing. The two also stay together for the same length of time.
    void* block = render_list_take<16>(sizeof(Node) + sizeof(material_animation_context));
    if (block == nullptr) return;  // the arena has reported its overflow
    node = new (block) Node();
    node->instance = instance;
    node->section = section;
    node->material = material;
    node->context = new (static_cast<uint8_t*>(block) + sizeof(Node)) material_animation_context;
    fill_context(Kind.context, *node->context, instance, section, material);
  }
  const bool blends = kind_blends(Kind, instance, material);
  // A retrofit node carries its colour record, the other kinds their translucency flag. The road
  // and city level-of-detail kinds write neither, as their kind_blends answer is a constant false.
  if constexpr (Kind.context == qn_context::retrofit)
    node->palette_entry = palette_entry;
  else if constexpr (Kind.key != qn_opaque_key::roadlod && Kind.key != qn_opaque_key::citylod)
    node->translucent = blends ? 1 : 0;
  // The low four bits of draw_kind hold the mode. Modes 5 and 6 send translucent sections to the
  // late list, but only mode 5 does so for opaque ones: a mode 6 instance has its opaque sections
  // in the ordinary list and its translucent ones in the late list.
  const uint32_t mode = instance != nullptr ? instance->draw_kind & 15u : 0u;
  ngl_node_list* list;
  if (blends) {
    // Translucent nodes sort by view depth, because blending depends on the order of drawing.
    // Opaque nodes use the kind's packed key, which groups them instead.
    node->key = ngl_float_key(node_view_depth_key(instance, section, scene->view));
    list = Kind.late_lists && (mode == 5 || mode == 6) ? &scene->late_transparent : &scene->transparent;
  } else {
    node->key = opaque_key(scene, Kind, this, instance, section, material);
    list = Kind.late_lists && mode == 5 ? &scene->late_opaque : &scene->opaque;
  }
  ngl_node_list_push(*list, node);
}

// Overwritten by each material or shadow-depth draw, while calls counts both sorts together. The
// node pointer leads into the render-list arena and must not be followed once that memory is
// reused.
qn_kind_draw_record qn_kind_last_draw;

namespace {
// A kind's first vertex and pixel program, as its init made them.
lod_programs first_programs(const char* kind) {
  // The lookup goes by name at each draw, so it sees the handles as they are now. For qn_phat the
  // pixel program comes from the phat set as long as the kind has none of its own. An empty list
  // gives null.
  const ngl_kind_shaders handles = ngl_kind_shader_handles(kind);
  return {handles.vertex.empty() ? nullptr : handles.vertex[0], handles.pixel.empty() ? nullptr : handles.pixel[0]};
}
// Declared ahead because the qn_roadlod constant it compares against is defined further down,
// after the functions that use it.
bool is_road_lod_node(const nglShaderNode* node);
bool is_bush(const qn_kind_traits& kind) { return std::string_view(kind.name) == "qn_bush"; }
// The phat family's member (phat_kind's order), or -1.
int phat_family_member(const qn_kind_traits& kind) {
  // The index is cast straight to phat_kind, so this order must stay that of the enumeration.
  constexpr std::string_view family[] = {"qn_phat", "qn_phatnormal", "qn_babyphat", "qn_babyphatnormal"};
  for (int i = 0; i < 4; ++i)
    if (family[i] == kind.name) return i;
  return -1;
}
}  // namespace

void qn_kind_material_body(const qn_kind_traits& kind, qn_kind_node& node) {
  qn_kind_last_draw = {kind.name, qn_node_draw::material_body, &node, qn_kind_last_draw.calls + 1};
  // The four level-of-detail and sky keys each belong to a single kind and settle the choice at
  // once. The remaining kinds share keys, so they are told apart by name: each member function
  // answers an index or a negative number, and the index is cast to the family's own enumeration,
  // whose order it must follow.
  switch (kind.key) {
    case qn_opaque_key::roadlod:
      road_lod_render(node, first_programs(kind.name), is_road_lod_node);
      return;
    case qn_opaque_key::buildinglod:
      building_lod_render(node, first_programs(kind.name));
      return;
    case qn_opaque_key::citylod:
      city_lod_render(node, first_programs(kind.name));
      return;
    case qn_opaque_key::sky:
      sky_render(node);
      return;
    default:
      if (is_bush(kind)) {
        bush_render(node, first_programs(kind.name));
      } else if (const int phat = phat_family_member(kind); phat >= 0) {
        phat_family_draw(static_cast<phat_kind>(phat), node, first_programs(kind.name).vertex);
      } else if (const int character = character_kind_member(kind.name); character >= 0) {
        character_draw(static_cast<character_kind>(character), node);
      } else if (const int palette = palette_kind_member(kind.name); palette >= 0) {
        palette_draw(static_cast<palette_kind>(palette), node);
      } else if (const int decal = decal_kind_member(kind.name); decal >= 0) {
        decal_draw(static_cast<decal_kind>(decal), node);
      } else if (kind.key == qn_opaque_key::road) {
        road_draw(node);
      } else if (kind.context == qn_context::retrofit) {
        retrofit_draw(node);
      }
      // A kind that no branch claims has been recorded in qn_kind_last_draw but draws nothing.
      return;
  }
}

void qn_kind_shadow_depth_draw(const qn_kind_traits& kind, qn_kind_node& node, const qn_shadow_body* body,
                               IDirect3DVertexShader9* depth_vs) {
  qn_kind_last_draw = {kind.name, qn_node_draw::shadow_depth, &node, qn_kind_last_draw.calls + 1};
  // Kinds with a shadow body share one drawing function that takes the kind's depth vertex
  // program. qn_bush has its own, reached only when no body is given. Both use the opacity pixel
  // program of qn_depth_shadow. A kind with neither leaves no depth.
  if (body != nullptr)
    render_shadow_depth(*body, node, depth_vs, qn_depth_shadow_opacity_ps());
  else if (is_bush(kind))
    bush_shadow_render(node, first_programs(kind.name).vertex, qn_depth_shadow_opacity_ps());
}

template <const qn_kind_traits& Kind>
void qn3Shader<Kind>::Node::render() {
  // A wireframe left by a debug draw or an effect pass must not reach a
  // material; the cache makes this free when it is already solid.
  nglSetFillMode(D3DFILL_SOLID);
  // A node draws either its shadow depth or its material, not both, depending on the pass being
  // sent. Since the kind's flags are compile-time constants, a kind without one of the two bodies
  // has no code for it.
  if (shadow_pass_active != 0) {
    if constexpr (Kind.shadow_depth) {
      // The place in qn_shadow_bodies is found at compile time; a negative index means no entry,
      // and body then stays null.
      constexpr int index = qn_shadow_body_index(Kind.name);
      const qn_shadow_body* body = nullptr;
      IDirect3DVertexShader9* depth_vs = nullptr;
      if constexpr (index >= 0) {
        body = &qn_shadow_bodies[index];
        const std::vector<IDirect3DVertexShader9*>& programs = Shader::vertex_shaders;
        // The vector is empty when the kind's init ran without a device, so the index is tested
        // first. The draw then goes ahead with a null program.
        if (body->vertex_program < programs.size()) depth_vs = programs[body->vertex_program];
      }
      qn_kind_shadow_depth_draw(Kind, *this, body, depth_vs);
    }
  } else {
    if constexpr (Kind.material_body) qn_kind_material_body(Kind, *this);
  }
}

// The kinds, with the node rules of each.
namespace {
using T = qn_translucency;
using K = qn_opaque_key;
using C = qn_cull;
using X = qn_context;
// Each constant is a template argument by reference, so it makes a Shader, a Node and a pair of
// handle vectors of its own. A new kind needs more than a row here: an entry in
// kind_handle_entries, a shader object, and a line in start_up_entries with its asserted count.
constexpr qn_kind_traits qn_phat = {"qn_phat", T::alpha_or_blend, 8, K::phat, true,
                                   C::never, X::phat};
constexpr qn_kind_traits qn_phatquellan = {"qn_phatquellan", T::alpha_or_blend, 7, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_phatchar = {"qn_phatchar", T::alpha_or_blend, 8, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_phatcharnormal = {"qn_phatcharnormal", T::alpha_or_blend, 7, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_phat_palette = {"qn_phat_palette", T::alpha_or_blend, 8, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_bright_filter = {"qn_bright_filter", T::none, 0, K::standard, true,
                                   C::small, X::none, false, false};
constexpr qn_kind_traits qnsky = {"qnsky", T::none, 0, K::sky, true, C::small, X::none, true, false};
constexpr qn_kind_traits qn_depth_shadow = {"qn_depth_shadow", T::none, 0, K::standard, true,
                                   C::small, X::none, false, false};
constexpr qn_kind_traits qn_phatpalettechar = {"qn_phatpalettechar", T::alpha_or_blend, 8, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_phatpalettecharnormal = {"qn_phatpalettecharnormal", T::alpha_or_blend, 8, K::standard,
                                   true, C::small, X::none};
constexpr qn_kind_traits qn_road = {"qn_road", T::road, 0, K::road, true, C::small, X::none, true, false};
constexpr qn_kind_traits qn_phatnormal = {"qn_phatnormal", T::alpha_or_blend, 8, K::standard, true, C::small, X::none};
constexpr qn_kind_traits qn_phat_palette_normal = {"qn_phat_palette_normal", T::alpha_or_blend, 8, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_decal = {"qn_decal", T::decal, 0, K::standard, true, C::small, X::none};
constexpr qn_kind_traits qn_babyphat = {"qn_babyphat", T::alpha_or_blend, 6, K::standard, true,
                                   C::never, X::babyphat};
constexpr qn_kind_traits qn_babyphatnormal = {"qn_babyphatnormal", T::alpha_or_blend, 6, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_decalchar = {"qn_decalchar", T::decal_settings, 0, K::standard, true,
                                   C::small, X::none};
constexpr qn_kind_traits qn_roadlod = {"qn_roadlod", T::none, 0, K::roadlod, false, C::always, X::none, true, false};
constexpr qn_kind_traits qn_buildinglod = {"qn_buildinglod", T::none, 0, K::buildinglod, true,
                                   C::small, X::none, true, false};
constexpr qn_kind_traits qn_retrofit = {"qn_retrofit", T::none, 0, K::standard, true,
                                   C::small, X::retrofit, true, false};
constexpr qn_kind_traits qn_citylod = {"qn_citylod", T::none, 0, K::citylod, false, C::small, X::none, true, false};
constexpr qn_kind_traits qn_bush = {"qn_bush", T::none, 0, K::standard, true, C::small, X::none};
// Points to the vectors and not to their contents, because the table is built before the kinds'
// init calls fill them.
struct kind_handle_entry {
  const char* kind;
  std::vector<IDirect3DVertexShader9*>* vertex;
  std::vector<IDirect3DPixelShader9*>* pixel;
};
template <const qn_kind_traits& Kind>
kind_handle_entry handles_of() {
  return {Kind.name, &qn3Shader<Kind>::Shader::vertex_shaders, &qn3Shader<Kind>::Shader::pixel_shaders};
}
// ngl_kind_shader_handles searches this table by name. A kind left out of it would still create
// its programs, but draws that ask for them by name would get null ones.
const kind_handle_entry kind_handle_entries[] = {
    handles_of<qn_phat>(),         handles_of<qn_phatquellan>(),         handles_of<qn_phatchar>(),
    handles_of<qn_phatcharnormal>(), handles_of<qn_phat_palette>(),      handles_of<qn_bright_filter>(),
    handles_of<qnsky>(),           handles_of<qn_depth_shadow>(),        handles_of<qn_phatpalettechar>(),
    handles_of<qn_phatpalettecharnormal>(), handles_of<qn_road>(),       handles_of<qn_phatnormal>(),
    handles_of<qn_phat_palette_normal>(), handles_of<qn_decal>(),        handles_of<qn_babyphat>(),
    handles_of<qn_babyphatnormal>(), handles_of<qn_decalchar>(),         handles_of<qn_roadlod>(),
    handles_of<qn_buildinglod>(),  handles_of<qn_retrofit>(),            handles_of<qn_citylod>(),
    handles_of<qn_bush>(),
};
static_assert(sizeof(qn3Shader<qn_phat>::Node) == sizeof(qn_kind_node), "a material kind's node is 32 bytes");
bool is_road_lod_node(const nglShaderNode* node) {
  // typeid compares the exact class of the node, so qn3Shader nodes of other kinds do not pass.
  // The null test comes first because typeid on a dereferenced null pointer throws.
  return node != nullptr && typeid(*node) == typeid(qn3Shader<qn_roadlod>::Node);
}
}  // namespace

// The kind qn_depth_shadow lends its first pixel program to the shadow draws of all the other
// kinds. Null until its init has run with a device.
IDirect3DPixelShader9* qn_depth_shadow_opacity_ps() {
  const std::vector<IDirect3DPixelShader9*>& programs = qn3Shader<qn_depth_shadow>::Shader::pixel_shaders;
  return programs.empty() ? nullptr : programs[0];
}

namespace {
static_assert(sizeof(qn3Shader<qn_phat>::Shader) == sizeof(nglShader), "a shader is its four words");
}  // namespace

// ---- the start-up functions -----------------------------------------------

namespace {

IDirect3DVertexShader9* distant_crowd_vertex_shader = nullptr;
IDirect3DPixelShader9* distant_crowd_pixel_shader = nullptr;
IDirect3DVertexShader9* second_pair_vertex_shader = nullptr;
IDirect3DPixelShader9* second_pair_pixel_shader = nullptr;

const D3DVERTEXELEMENT9 distant_crowd_elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

}  // namespace

// The stride of 24 is the sum of the elements: 12 bytes of position, 4 of colour from byte 12, and
// 8 of texture coordinates from byte 16.
nglVertexFormat distant_crowd_vertex_format = {24, distant_crowd_elements, nullptr};

namespace {

void create_distant_crowd_shaders() {
  // The matrix takes registers c0 to c3 and the texture stage 0; a draw with this pair must set
  // its constants and texture there.
  create_vertex_shader(&distant_crowd_vertex_shader, "distant_crowd_vs", {floats("local_to_screen", 0, 4)});
  create_pixel_shader(&distant_crowd_pixel_shader, "distant_crowd_ps", {sampler("diffuse_sampler", 0)});
  if (nglDevice != nullptr && distant_crowd_vertex_format.declaration == nullptr) {
    nglDevice->CreateVertexDeclaration(distant_crowd_elements, &distant_crowd_vertex_format.declaration);
    if (distant_crowd_vertex_format.declaration != nullptr)
      made_handles().push_back(reinterpret_cast<IUnknown**>(&distant_crowd_vertex_format.declaration));
  }
}

// Fills place 5 of the start-up table, so the walk has something to call there.
void do_nothing() {}

}  // namespace

// Hands out the current pointers without adding a reference. They are null before the walk has
// run, and a copy kept past the shut-down refers to a released object.
ngl_distant_crowd_programs ngl_distant_crowd_shaders() {
  return {distant_crowd_vertex_shader, distant_crowd_pixel_shader};
}

namespace {

// TODO(render): whose pair this is, its programs' constants and what draws
// with it are not known; it is only made and released.
void create_second_shader_pair() {
  create_vertex_shader(&second_pair_vertex_shader, "start_up_pair_vs");
  create_pixel_shader(&second_pair_pixel_shader, "start_up_pair_ps");
}

void register_font_resource_type() { ngl_register_font_resource_type(); }
void register_effect_resource_type() { ngl_fx_register_resource_type(); }

}  // namespace

// ---- the objects and their one start-up list -------------------------------

// Constant-initialised: they exist before any static initialiser runs and
// whatever the order of the files.
constinit PCUVShader ngl_pcuv_shader;
constinit QNTranslucentShader ngl_qn_translucent_shader;
constinit QNSimpleShader ngl_qn_simple_shader;
constinit PUVShader ngl_puv_shader;
constinit nglEmptyShader ngl_empty_shader;

namespace {

// Plain functions wrapped so that the walk can run them between the shaders' init calls. Linking
// uses the objects themselves, so they have static storage.
constinit tlInitListFunction distant_crowd_entry(create_distant_crowd_shaders);
constinit tlInitListFunction do_nothing_entry(do_nothing);
constinit tlInitListFunction second_pair_entry(create_second_shader_pair);
constinit tlInitListFunction font_type_entry(register_font_resource_type);
constinit tlInitListFunction effect_type_entry(register_effect_resource_type);

constinit qn3Shader<qn_phat>::Shader qn_phat_shader;
constinit qn3Shader<qn_phatquellan>::Shader qn_phatquellan_shader;
constinit qn3Shader<qn_phatchar>::Shader qn_phatchar_shader;
constinit qn3Shader<qn_phatcharnormal>::Shader qn_phatcharnormal_shader;
constinit qn3Shader<qn_phat_palette>::Shader qn_phat_palette_shader;
constinit qn3Shader<qn_bright_filter>::Shader qn_bright_filter_shader;
constinit qn3Shader<qnsky>::Shader qnsky_shader;
constinit qn3Shader<qn_depth_shadow>::Shader qn_depth_shadow_shader;
constinit qn3Shader<qn_phatpalettechar>::Shader qn_phatpalettechar_shader;
constinit qn3Shader<qn_phatpalettecharnormal>::Shader qn_phatpalettecharnormal_shader;
constinit qn3Shader<qn_road>::Shader qn_road_shader;
constinit qn3Shader<qn_phatnormal>::Shader qn_phatnormal_shader;
constinit qn3Shader<qn_phat_palette_normal>::Shader qn_phat_palette_normal_shader;
constinit qn3Shader<qn_decal>::Shader qn_decal_shader;
constinit qn3Shader<qn_babyphat>::Shader qn_babyphat_shader;
constinit qn3Shader<qn_babyphatnormal>::Shader qn_babyphatnormal_shader;
constinit qn3Shader<qn_decalchar>::Shader qn_decalchar_shader;
constinit qn3Shader<qn_roadlod>::Shader qn_roadlod_shader;
constinit qn3Shader<qn_buildinglod>::Shader qn_buildinglod_shader;
constinit qn3Shader<qn_retrofit>::Shader qn_retrofit_shader;
constinit qn3Shader<qn_citylod>::Shader qn_citylod_shader;
constinit qn3Shader<qn_bush>::Shader qn_bush_shader;

// The construction order; the walk runs it from the end.
tlInitList* const start_up_entries[] = {
    &ngl_pcuv_shader,                  // 1
    &ngl_qn_translucent_shader,        // 2
    &ngl_qn_simple_shader,             // 3
    &distant_crowd_entry,              // 4
    &do_nothing_entry,                 // 5
    &ngl_puv_shader,                   // 6
    &qn_phat_shader,                   // 7
    &qn_phatquellan_shader,            // 8
    &qn_phatchar_shader,               // 9
    &qn_phatcharnormal_shader,         // 10
    &qn_phat_palette_shader,           // 11
    &qn_bright_filter_shader,          // 12
    &qnsky_shader,                     // 13
    &qn_depth_shadow_shader,           // 14
    &qn_phatpalettechar_shader,        // 15
    &qn_phatpalettecharnormal_shader,  // 16
    &qn_road_shader,                   // 17
    &qn_phatnormal_shader,             // 18
    &qn_phat_palette_normal_shader,    // 19
    &qn_decal_shader,                  // 20
    &qn_babyphat_shader,               // 21
    &qn_babyphatnormal_shader,         // 22
    &qn_decalchar_shader,              // 23
    &qn_roadlod_shader,                // 24
    &qn_buildinglod_shader,            // 25
    &qn_retrofit_shader,               // 26
    &qn_citylod_shader,                // 27
    &qn_bush_shader,                   // 28
    &second_pair_entry,                // 29
    &font_type_entry,                  // 30
    &ngl_empty_shader,                 // 31
    &ngl_fx_shader,                    // 32
    &effect_type_entry,                // 33
    &ngl_morph_geometry_shader,        // 34
    &ngl_geometry_buffer_entry,        // 35
};
constexpr int start_up_entry_total = sizeof start_up_entries / sizeof start_up_entries[0];
// The order of the table decides the shader ids, and with them the shader bits of the opaque keys.
// As the walk runs from the end, qn_bush at 28 takes its id just before qn_citylod at 27. The
// assertion makes an added or dropped entry a deliberate change of the number.
static_assert(start_up_entry_total == 35, "the renderer starts with 35 entries");

// Not reset by the shut-down, so linking and parameter registration happen once in the life of the
// program.
bool modules_initialised = false;

void build_rotation_frames() {
  // Rows (cos a, 0, sin a), (0, 1, 0), (−sin a, 0, cos a) for a about the
  // vertical axis; exact for these quarter turns.
  const float turns[4][2] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};  // {cos, sin}
  // Both tables receive the same frames: the quarter turns in 0 to 3 and the tilt in 4. For i = 1
  // the rows become (0, 0, 1), (0, 1, 0) and (-1, 0, 0), so a point on the x axis moves to the z
  // axis.
  for (auto& table : ngl_lod_rotation_frames) {
    for (int i = 0; i < 4; ++i) {
      matrix4x4& m = table[i];
      m.set_identity();
      m.m[0][0] = turns[i][0];
      m.m[0][2] = turns[i][1];
      m.m[2][0] = -turns[i][1];
      m.m[2][2] = turns[i][0];
    }
    // −90° about x: rows (1, 0, 0), (0, cos, sin), (0, −sin, cos).
    matrix4x4& x = table[4];
    x.set_identity();
    // Writing the zeros and ones directly keeps the tilt exact, where a computed cosine of 90
    // degrees would leave a small remainder. A point (0, 1, 0) goes to (0, 0, -1).
    x.m[1][1] = 0.0f;
    x.m[1][2] = -1.0f;
    x.m[2][1] = 1.0f;
    x.m[2][2] = 0.0f;
  }
}

}  // namespace

uint32_t ngl_material_kind_scene_param = 0;
ngl_shader_instance_slots ngl_shader_instance_slot = {};
matrix4x4 ngl_lod_rotation_frames[2][ngl_rotation_frame_count];

void ngl_shader_modules_init() {
  // A second call must not get past this point: it would link the same entries again and take new
  // parameter slots while existing instances hold values under the old ones.
  if (modules_initialised) return;
  modules_initialised = true;
  // Linking only queues the entries. Their init calls come later, in the walk, which may therefore
  // rely on the slots and rotation frames set below.
  for (tlInitList* entry : start_up_entries) entry->link();
  ngl_material_kind_scene_param = ngl_register_scene_param();
  ngl_shader_instance_slot.effect_override = ngl_register_instance_param();
  ngl_shader_instance_slot.technique_override = ngl_register_instance_param();
  ngl_shader_instance_slot.texture_animation = ngl_register_instance_param();
  ngl_shader_instance_slot.draw_ranges = ngl_register_instance_param();
  build_rotation_frames();
}

int ngl_start_up_entry_count() { return start_up_entry_total; }

// An index outside the table answers null, so a caller can step through the entries until it gets
// one.
tlInitList* ngl_start_up_entry(int index) {
  return index >= 0 && index < start_up_entry_total ? start_up_entries[index] : nullptr;
}

ngl_kind_shaders ngl_kind_shader_handles(const char* kind) {
  // Looks among the material kinds first, then among the four simple shaders. Names must match
  // exactly, case included; an unknown or null name gives two empty lists.
  if (kind == nullptr) return {};
  for (const kind_handle_entry& e : kind_handle_entries)
    if (std::strcmp(e.kind, kind) == 0) {
      // qn_phat's pixel shaders are its own (none today) then the phat set's.
      const shader_kind_row* row = shader_kind_find(kind);
      if (row != nullptr && row->phat_variants && e.pixel->empty()) return {*e.vertex, phat_pixel_shaders};
      return {*e.vertex, *e.pixel};
    }
  const struct {
    const char* kind;
    IDirect3DVertexShader9* const* vertex;
    IDirect3DPixelShader9* const* pixel;
  } simple[] = {{"PUV", &puv_vertex_shader, &puv_pixel_shader},
                {"QNSimple", &qn_simple_vertex_shader, &qn_simple_pixel_shader},
                {"QNTranslucent", &qn_translucent_vertex_shader, &qn_translucent_pixel_shader},
                {"PCUV", &pcuv_vertex_shader, &pcuv_pixel_shader}};
  // A simple shader has one handle of each sort, so it is given as an address with a count of one
  // and looks to the caller like a kind with a single program. The count is 1 even while the
  // handle is null.
  for (const auto& e : simple)
    if (std::strcmp(e.kind, kind) == 0) return {{e.vertex, 1}, {e.pixel, 1}};
  return {};
}

// Releases everything the start-up made on the device and leaves each noted handle null. The
// create functions skip filled handles, so the nulls are what lets a later start-up make the
// objects again on a new device.
void ngl_release_start_up_device_objects() {
  ngl_geometry_shader_shut_down();
  for (IUnknown** handle : made_handles()) {
    if (*handle != nullptr) (*handle)->Release();
    *handle = nullptr;
  }
  // Emptied so that the next start-up notes its handles afresh; entries left here would be listed
  // twice.
  made_handles().clear();
}
