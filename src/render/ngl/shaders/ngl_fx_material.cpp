// Effect materials: bound to their effect by name, their parameters linked
// to the effect's parameters of the same name, and their values copied over
// the effect's before one of their nodes draws.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/ngl/shaders/ngl_fx.h"

namespace {

// Material parameters the effect does not have are linked here, so their
// values land somewhere harmless; the copy is bounded by this room.
alignas(16) uint8_t empty_values[ngl_fx_empty_param_room];
nglFXParam empty_param = {nullptr, 0, 0, 0, nullptr, nullptr, 0, empty_values, ngl_fx_empty_param_room, {0, 0}};

uint32_t technique_index(nglFXEffect* effect, const named_hash& name) {
  if (effect == nullptr) return 0;
  if (name.hash.value == 0 && name.text == nullptr) return 0;
  if (nglFXTechnique* technique = nglFXFindTechnique(effect, name))
    return static_cast<uint32_t>(technique - effect->techniques);
  // A technique may be named by its number.
  const char* text = name.text;
  if (text != nullptr && text[0] >= '0' && text[0] <= '9') {
    uint32_t number = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
      const uint32_t digit = static_cast<uint32_t>(*c - '0');
      // Past any technique count: the drawing clamps it.
      number = number > (0xFFFFFFFFu - digit) / 10u ? 0xFFFFFFFFu : number * 10u + digit;
    }
    return number;
  }
  return 0;
}

}  // namespace

nglFXParam* ngl_fx_empty_param() { return &empty_param; }

void ngl_fx_material_init(nglFXMaterial* material) {
  if (material == nullptr) return;
  material->owned = nullptr;
  nglFXEffect* effect = material->effect;
  if (effect != nullptr) material->effect_hash = effect->name.hash.value;
  // Without an effect every link is the empty parameter: no link word of
  // the package is ever written through.
  ngl_fx_material_link(material, effect);
}

void ngl_fx_material_link(nglFXMaterial* material, nglFXEffect* effect) {
  if (material == nullptr) return;
  for (uint32_t i = 0; i < material->parameter_count; ++i) {
    nglFXParam& param = material->parameters[i];
    nglFXParam* link = nullptr;
    if (param.name_hash != 0 && effect != nullptr) {
      for (uint32_t j = 0; j < effect->parameter_count && link == nullptr; ++j)
        if (effect->parameters[j].name_hash == param.name_hash) link = &effect->parameters[j];
    }
    param.level_link = link != nullptr ? link : &empty_param;
  }
  material->technique_index = technique_index(effect, material->technique);
  material->linked = effect;
}

void ngl_fx_material_apply(nglFXMaterial* material) {
  if (material == nullptr) return;
  for (uint32_t i = 0; i < material->parameter_count; ++i) {
    const nglFXParam& param = material->parameters[i];
    nglFXParam* target = param.level_link != nullptr ? param.level_link : &empty_param;
    if (param.value == nullptr || target->value == nullptr) continue;
    // Whole registers, never past the room of the parameter written.
    const uint32_t bytes = std::min(ngl_fx_value_room(param.value_size), ngl_fx_value_room(target->value_size));
    std::memmove(target->value, param.value, bytes);
  }
}

void ngl_fx_material_release(nglFXMaterial* material) {
  if (material == nullptr) return;
  // The owned block holds the material's animated-texture list.
  std::free(material->owned);
  material->owned = nullptr;
  material->anim_params = nullptr;
  for (uint32_t i = 0; i < material->parameter_count; ++i) material->parameters[i].anim_link = nullptr;
}
