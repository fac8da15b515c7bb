// Effect parameters and passes: the lookups and value setters game code
// and the shader framework use, the scene-level refresh, and the pass
// bracket that sets a pass's render states, shaders and shader constants.

#include "render/ngl/shaders/ngl_fx.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"

// Looks up effect parameters and techniques by name hash, copies values into the parameters'
// storage and applies a pass to the device. Setters and the scene refresh write that storage;
// nglFXBeginPass uploads from it, from the current scene and from the two register tables, so a
// value stored after the pass has begun is not uploaded until the next begin.
// ngl_fx_prepare_effect limits the refresh to changes of scene or frame. Begin and end both follow
// the pass's in_use block, which must therefore stay the same between them.
float ngl_fx_second_table[ngl_fx_table_registers * 4];

namespace {

// Render states the device keeps that the engine's enum does not name.
constexpr uint32_t rs_point_size = 154, rs_point_size_min = 155, rs_point_sprite_enable = 156,
                   rs_point_scale_enable = 157, rs_point_size_max = 166;

// A value store never writes past the parameter's room.
void store(nglFXParam* param, const void* data, uint32_t bytes) {
  // A failed lookup may be handed straight to a setter: a null parameter, or one without storage,
  // is ignored.
  if (param == nullptr || param->value == nullptr) return;
  // The limit is the rounded room, not value_size: a 12-byte value has room for 16, so a
  // four-float vector is stored whole, while size 0 gives room 0 and copies nothing.
  std::memcpy(param->value, data, std::min(bytes, ngl_fx_value_room(param->value_size)));
}

void store_matrix(nglFXParam* param, const matrix4x4& m) { store(param, &m, sizeof m); }

// Turns columns into rows, so that each source column fills one four-float register when uploaded:
// element [3][0] lands at [0][3].
matrix4x4 transposed(const matrix4x4& m) {
  matrix4x4 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = m.m[c][r];
  return t;
}

// Columns 0-2 as rows, then the row (0, 0, 0, 1).
matrix4x4 three_rows(const matrix4x4& m) {
  // Differs from transposed() only in the last row: the source's column 3 is dropped. A matrix
  // whose column 3 is already (0, 0, 0, 1) gives the same result from both.
  matrix4x4 t = transposed(m);
  t.m[3][0] = t.m[3][1] = t.m[3][2] = 0.0f;
  t.m[3][3] = 1.0f;
  return t;
}

matrix4x4 identity() {
  matrix4x4 i;
  i.set_identity();
  return i;
}

// An animated texture is replaced by its current frame: with 4 frames and the animation counter at
// 10, entry 10 % 4 = 2 is shown. Other textures, and null, pass through.
nglTexture* shown_texture(nglTexture* texture) {
  if (texture != nullptr && (texture->flags & ngl_texture_animated)) {
    // Must come before the modulo, which would divide by zero for a texture without frames.
    if (texture->frame_count == 0 || texture->frames == nullptr) return ngl_default_texture;
    return texture->frames[ngl_texture_animation_frame % texture->frame_count];
  }
  return texture;
}

// The texture a sampler binding shows: the parameter's own, or for a
// reference (type 14) the referred parameter's; the default when none.
nglTexture* binding_texture(const nglFXEffect* effect, const nglFXParam& param) {
  // For a reference parameter the first word is an index, not a pointer, so value->texture may be
  // read only in the other branch.
  const nglFXTextureValue* value = static_cast<const nglFXTextureValue*>(param.value);
  nglTexture* texture = nullptr;
  if (param.parameter_type == ngl_fx_type_texture_reference) {
    // Checked at load: -1 or a parameter of the effect.
    const int32_t referred = *static_cast<const int32_t*>(param.value);
    // With -1 the texture stays null and the last line turns it into the default.
    if (referred >= 0 && static_cast<uint32_t>(referred) < effect->parameter_count)
      texture = static_cast<const nglFXTextureValue*>(effect->parameters[referred].value)->texture;
  } else {
    texture = value->texture;
  }
  // Done after the reference is followed, so a reference to an animated texture animates too; a
  // null frame entry still falls back to the default.
  texture = shown_texture(texture);
  return texture != nullptr ? texture : ngl_default_texture;
}

void bind_sampler(const nglFXEffect* effect, const nglFXBinding& binding) {
  const nglFXParam& param = effect->parameters[binding.parameter];
  // Address modes and filters come from the binding's own parameter, even when the texture itself
  // comes from a referred one.
  const nglFXTextureValue* value = static_cast<const nglFXTextureValue*>(param.value);
  nglTexture* texture = binding_texture(effect, param);
  const uint32_t stage = binding.reg;
  // The stamp goes on the texture really bound: for an animated one that is the current frame, not
  // the texture holding the frames.
  if (texture != nullptr) texture->last_frame = static_cast<int32_t>(ngl_present_counter());
  nglSetTexture(stage, texture);
  nglSetSamplerAddressUVW(stage, value->address_u, value->address_v, value->address_w);
  nglSetSamplerFilter(stage, value->min_filter, value->mag_filter, value->mip_filter, value->max_anisotropy);
}

// The address a value binding uploads from; null when its base is absent.
const float* binding_values(const nglFXEffect* effect, const nglFXBinding& binding) {
  const uint8_t* base = nullptr;
  switch (binding.source) {
    case ngl_fx_source_scene:
      base = reinterpret_cast<const uint8_t*>(nglGetCurrentScene());
      break;
    case ngl_fx_source_table:
      base = reinterpret_cast<const uint8_t*>(ngl_fx_bone_array);
      break;
    case ngl_fx_source_table2:
      base = reinterpret_cast<const uint8_t*>(ngl_fx_second_table);
      break;
    default:
      base = static_cast<const uint8_t*>(effect->parameters[binding.parameter].value);
      break;
  }
  // The offset is in bytes and is added before the cast: in a table, byte 48 is register 3. The
  // null test has to precede the addition, or a missing base would become a small non-null
  // address.
  return base != nullptr ? reinterpret_cast<const float*>(base + binding.offset) : nullptr;
}

void upload(const nglFXEffect* effect, const nglFXShaderSlot& slot, bool vertex) {
  for (uint32_t i = 0; i < slot.binding_count; ++i) {
    const nglFXBinding& binding = slot.bindings[i];
    // Samplers take this path whatever their source or register count, and before the device test
    // below.
    if (binding.register_kind == ngl_fx_register_sampler) {
      bind_sampler(effect, binding);
      continue;
    }
    if (nglDevice == nullptr || binding.register_count == 0) continue;
    const nglFXParam& param = effect->parameters[binding.parameter];
    // Vertex constants set here are floats, so an integer is converted rather than sent as raw
    // bits: 3 arrives as (3.0, 0, 0, 0), in one register whatever register_count says.
    if (vertex && param.parameter_type == ngl_fx_type_int && binding.source == ngl_fx_source_values) {
      const float widened[4] = {static_cast<float>(*static_cast<const uint32_t*>(param.value)), 0.0f, 0.0f, 0.0f};
      nglDevice->SetVertexShaderConstantF(binding.reg, widened, 1);
      continue;
    }
    // The device reads 16 bytes per register from this address. The rounded value room allows for
    // that: a 4-byte float can still fill one whole register.
    const float* values = binding_values(effect, binding);
    if (values == nullptr) continue;
    if (vertex)
      nglDevice->SetVertexShaderConstantF(binding.reg, values, binding.register_count);
    else
      nglDevice->SetPixelShaderConstantF(binding.reg, values, binding.register_count);
  }
}

// Values 2 and 3 trade places; everything else, 0 included, becomes 1.
uint32_t cull_mode(uint32_t pass_value) {
  if (pass_value == 3) return 2;
  if (pass_value == 2) return 3;
  return 1;
}

}  // namespace

// A linear search on the hash alone; the text is not compared and the first match wins. The result
// points into the effect's own array.
nglFXParam* nglFXFindParam(nglFXEffect* effect, const named_hash& name) {
  if (effect == nullptr) return nullptr;
  for (uint32_t i = 0; i < effect->parameter_count; ++i)
    if (effect->parameters[i].name_hash == name.hash.value) return &effect->parameters[i];
  return nullptr;
}

nglFXTechnique* nglFXFindTechnique(nglFXEffect* effect, const named_hash& name) {
  if (effect == nullptr) return nullptr;
  for (uint32_t i = 0; i < effect->technique_count; ++i)
    if (effect->techniques[i].name_hash == name.hash.value) return &effect->techniques[i];
  return nullptr;
}

// Writes 4 bytes only; the rest of the register's room keeps its earlier contents.
void nglFXSetFloatParam(nglFXParam* param, float value) { store(param, &value, sizeof value); }
// Kept as integer bits; upload() converts them for vertex shaders.
void nglFXSetIntParam(nglFXParam* param, uint32_t value) { store(param, &value, sizeof value); }
void nglFXSetVectorParam(nglFXParam* param, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  store(param, v, sizeof v);
}
// Stored as given, without transposing; the caller supplies the row order the shader expects.
void nglFXSetMatrixParam(nglFXParam* param, const matrix4x4& value) { store_matrix(param, value); }
void nglFXSetTextureParam(nglFXParam* param, nglTexture* texture) {
  // Only the pointer is copied, so the address modes and filters behind it in nglFXTextureValue
  // keep their values.
  nglTexture* shown = texture != nullptr ? texture : ngl_default_texture;
  store(param, &shown, sizeof shown);
}

void nglFXRefreshSceneParams(nglFXEffect* effect, nglScene* scene) {
  if (effect == nullptr || scene == nullptr) return;
  // Runs before any scene field is read, so the values copied below are the ones it leaves.
  ngl_scene_refresh(scene);
  for (nglFXParam* param = effect->scene_params; param != nullptr; param = param->level_link) {
    switch (param->parameter_type) {
      case 21: {
        const float v[4] = {scene->camera_position.x, scene->camera_position.y, scene->camera_position.z, 1.0f};
        store(param, v, sizeof v);
        break;
      }
      case 23: {
        const float v[4] = {static_cast<float>(scene->target_width), static_cast<float>(scene->target_height), 0.0f,
                            0.0f};
        store(param, v, sizeof v);
        break;
      }
      case 24: {
        // Stored as an integer, unlike the target size above, which is converted to float.
        const uint32_t frame = ngl_present_counter();
        store(param, &frame, sizeof frame);
        break;
      }
      case 25:
        store(param, &scene->scene_time, sizeof scene->scene_time);
        break;
      case 35:
        store_matrix(param, three_rows(scene->view));
        break;
      case 36:
        store_matrix(param, three_rows(scene->camera_to_world));
        break;
      case 37:
        store_matrix(param, transposed(scene->view));
        break;
      case 38:
        store_matrix(param, transposed(scene->camera_to_world));
        break;
      case 39:
        store_matrix(param, transposed(scene->projection));
        break;
      // Types 41 and 49 hold the same matrices as 39 and 47, but untransposed.
      case 41:
        store_matrix(param, scene->projection);
        break;
      case 47:
        store_matrix(param, transposed(scene->world_to_target));
        break;
      case 49:
        store_matrix(param, scene->world_to_target);
        break;
      case 40:
      case 42:
      case 48:
      case 50:
        store_matrix(param, identity());
        break;
      // Parameters of other types on the list keep their value.
      default:
        break;
    }
  }
}

void ngl_fx_prepare_effect(nglFXEffect* effect, nglScene* scene) {
  if (effect == nullptr) return;
  const int32_t frame = static_cast<int32_t>(ngl_present_counter());
  // Forgetting the scene makes the test below fire again: a scene drawn in frames 10 and 11 is
  // refreshed in both, though its pointer is the same.
  if (effect->last_frame != frame) {
    effect->last_frame = frame;
    effect->last_scene = nullptr;
    effect->last_material = nullptr;
    effect->run_word = 0;
  }
  // Scenes used in the order A, A, B, A within a frame refresh three times. Changes made to a
  // scene after its refresh are not seen until another scene or frame intervenes.
  if (scene != effect->last_scene) {
    nglFXRefreshSceneParams(effect, scene);
    effect->last_scene = scene;
  }
}

// The effect passes' blend setter: a pass carries its enable, factors and
// operation, and no blend factor colour nor separate alpha states, so only
// those it carries are set (blending off goes through nglDisableAlphaBlend).
void ngl_fx_set_blend_state(uint32_t enable, uint32_t source, uint32_t dest, uint32_t op) {
  namespace s = ngl_cached_state;
  if (enable == 0) {
    nglDisableAlphaBlend();
    return;
  }
  nglSetRenderStateCached(s::alpha_blend_enable, 1);
  nglSetRenderStateCached(s::source_blend, source);
  nglSetRenderStateCached(s::dest_blend, dest);
  nglSetRenderStateCached(s::blend_op, op);
}

void nglFXBeginPass(nglFXEffect* effect, nglFXPass* pass) {
  if (effect == nullptr || pass == nullptr) return;
  // Two switches must both be non-zero for blending: this one and blend[0], which the setter tests
  // again.
  if (pass->alpha_blend_enable != 0)
    ngl_fx_set_blend_state(pass->blend[0], pass->blend[1], pass->blend[2], pass->blend[3]);
  else
    nglDisableAlphaBlend();

  if (pass->alpha_test_enable != 0)
    set_alpha_test_state(pass->alpha_function, pass->alpha_reference);
  else
    nglSetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);

  nglSetCullMode(cull_mode(pass->cull));
  nglSetFillMode(pass->fill_mode);
  nglSetRenderStateCached(D3DRS_SHADEMODE, pass->shade_mode);

  if (pass->depth_test_enable != 0)
    nglSetZTestFunc(pass->depth_function);
  else
    nglSetRenderStateCached(D3DRS_ZENABLE, 0);
  nglSetZWriteEnable(pass->depth_write != 0);

  // When stencil is off the remaining stencil states are left alone; a pass that turns it on sets
  // all of them, so none is inherited.
  if (pass->stencil_enable != 0) {
    nglSetRenderStateCached(D3DRS_STENCILENABLE, 1);
    nglSetRenderStateCached(D3DRS_STENCILPASS, pass->stencil_pass);
    nglSetRenderStateCached(D3DRS_STENCILFAIL, pass->stencil_fail);
    nglSetRenderStateCached(D3DRS_STENCILZFAIL, pass->stencil_depth_fail);
    nglSetRenderStateCached(D3DRS_STENCILFUNC, pass->stencil_function);
    nglSetRenderStateCached(D3DRS_STENCILREF, pass->stencil_reference);
    nglSetRenderStateCached(D3DRS_STENCILMASK, pass->stencil_mask);
    nglSetRenderStateCached(D3DRS_STENCILWRITEMASK, pass->stencil_write_mask);
  } else {
    nglSetRenderStateCached(D3DRS_STENCILENABLE, 0);
  }

  if (pass->point_sprite_enable != 0) {
    nglSetRenderStateCached(rs_point_sprite_enable, 1);
    // Render states are 32-bit words, and Direct3D reads the point sizes as float bits: 1.0f is
    // passed as 0x3F800000, not as 1.
    nglSetRenderStateCached(rs_point_size, std::bit_cast<uint32_t>(pass->point_size));
    // With scaling off, Direct3D takes the size in screen pixels and does not shrink it with
    // distance.
    nglSetRenderStateCached(rs_point_scale_enable, 0);
    nglSetRenderStateCached(rs_point_size_min, std::bit_cast<uint32_t>(pass->point_size_min));
    nglSetRenderStateCached(rs_point_size_max, std::bit_cast<uint32_t>(pass->point_size_max));
  } else {
    nglSetRenderStateCached(rs_point_sprite_enable, 0);
  }

  // Another block may be selected through in_use before the pass begins; null means the pass's
  // own. Only the first vertex and first pixel slots are bound here.
  const nglFXProgramBlock* program = pass->in_use != nullptr ? pass->in_use : &pass->program;
  const nglFXShaderSlot& pixel = program->slots[ngl_fx_slot_pixel];
  // A slot without code binds null, whatever device_shader holds, so the previous pass's shader
  // does not stay active.
  nglSetD3DPixelShader(static_cast<IDirect3DPixelShader9*>(pixel.code ? pixel.device_shader : nullptr));
  upload(effect, pixel, false);
  const nglFXShaderSlot& vertex = program->slots[ngl_fx_slot_vertex];
  nglSetD3DVertexShader(static_cast<IDirect3DVertexShader9*>(vertex.code ? vertex.device_shader : nullptr));
  upload(effect, vertex, true);
}

void nglFXEndPass(nglFXEffect* effect, nglFXPass* pass) {
  if (effect == nullptr || pass == nullptr) return;
  const nglFXProgramBlock* program = pass->in_use != nullptr ? pass->in_use : &pass->program;
  // Visits the same two slots the begin uploaded and clears their sampler stages, so the pass's
  // textures do not stay bound for later draws.
  for (int s : {ngl_fx_slot_pixel, ngl_fx_slot_vertex}) {
    const nglFXShaderSlot& slot = program->slots[s];
    for (uint32_t i = 0; i < slot.binding_count; ++i)
      if (slot.bindings[i].register_kind == ngl_fx_register_sampler) nglClearTextureStage(slot.bindings[i].reg);
  }
  if (nglScene* scene = nglGetCurrentScene()) {
    // A scene with a depth buffer writes depth.
    nglSetZWriteEnable(scene->depth_mode != 0 || scene->depth_test_mode != 0);
    // Depth writing and the colour mask go back to the scene's settings. Blend, cull and stencil
    // states stay as the pass left them; the next nglFXBeginPass sets its own.
    nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, scene->colour_write_mask);
  }
  // A block selected through in_use lasts for one bracket; it has to be chosen again before the
  // next begin.
  pass->in_use = &pass->program;
}
