#include "render/ngl/shaders/ngl_fx_shader.h"

#include <atomic>
#include <new>
#include <typeinfo>

#include "core/debug/debug.h"
#include "core/debug/perf.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/effect_node_parameter_setters.h"
#include "render/shaders/instance_light_selection.h"

constinit nglFXShader ngl_fx_shader;

namespace {

// Sections drawn since start-up, for the runner's summary.
std::atomic<uint32_t> section_draws{0};

constexpr uint32_t marker_colour = 0xFFFFFFFFu;
constexpr float float_max = 3.4028235e38f;

// ---- simple shading ---------------------------------------------------------

enum substitute_kind {
  substitute_building_quad,
  substitute_shell_skinned,             // compressed positions, skinned
  substitute_shell,                     // compressed positions
  substitute_shell_skinned_uncompressed,
  substitute_shell_uncompressed,
  substitute_count,
};

const char* const substitute_names[substitute_count] = {
    "building_quad_simple",         "shell_simple_skinned",      "shell_simple",
    "shell_simple_skinned_uncompressed", "shell_simple_uncompressed",
};

struct substitute_cache {
  bool looked_up[substitute_count];
  nglFXEffect* effect[substitute_count];
};
substitute_cache substitutes = {};

// An effect a node can draw with: it has techniques and its light-variant
// record (the Shader List buckets its nodes there).
bool drawable(const nglFXEffect* effect) {
  return effect != nullptr && effect->technique_count != 0 && effect->techniques != nullptr &&
         effect->variants != nullptr;
}

nglFXEffect* substitute(substitute_kind kind) {
  if (!substitutes.looked_up[kind]) {
    substitutes.looked_up[kind] = true;
    substitutes.effect[kind] = static_cast<nglFXEffect*>(nglGetFX(string_hash(substitute_names[kind]).value));
  }
  return substitutes.effect[kind];
}

// ---- making nodes -----------------------------------------------------------

nglFXMaterial* fx_material(nglMaterial* material) { return reinterpret_cast<nglFXMaterial*>(material); }

uint32_t instance_flags(const nglMeshInstance* instance) {
  return instance != nullptr && instance->params != nullptr ? instance->params[0] : 0;
}

float instance_depth_bias(const nglMeshInstance* instance) {
  return reinterpret_cast<const mesh_instance_record*>(instance->params)->depth_bias;
}

uint32_t technique_of(const nglFXEffect* effect, uint32_t index) {
  return index < effect->technique_count ? index : effect->technique_count - 1;
}

uint32_t address_bits(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Groups nodes of one effect and technique in the high bits, the material
// and section in the low ones; the top four bits set.
uint32_t batch_key(const nglMeshInstance* instance, const nglFXMaterial* material, const nglMeshSection* section,
                   const nglFXEffect* effect, const nglFXTechnique* technique) {
  if (instance->sort_override != 0) return instance->sort_override;
  const uint32_t low = (((address_bits(material) >> 1) ^ address_bits(section)) >> 3) & 0xFFFFFu;
  const uint32_t high = (address_bits(technique) ^ address_bits(effect)) << 16;
  return (low ^ high) | 0xF0000000u;
}

uint32_t pass_kind_of(const nglFXTechnique* technique, uint32_t flags, const nglMeshInstance* instance) {
  if ((technique->technique_flags & ngl_fx_technique_refract) != 0) return ngl_fx_pass_refract;
  if ((flags & ngl_fx_instance_highlight) != 0) return ngl_fx_pass_highlight;
  if ((flags & ngl_fx_instance_translucent_first) != 0) return ngl_fx_pass_translucent_first;
  if ((technique->technique_flags & ngl_fx_technique_translucent) == 0) {
    uint32_t morph = 0;
    return ngl_instance_value(instance->instance_data, ngl_instance_ids().morph, &morph) ? ngl_fx_pass_opaque
                                                                                      : ngl_fx_pass_batched;
  }
  return (flags & ngl_fx_instance_opaque_last) != 0 ? ngl_fx_pass_opaque_last : ngl_fx_pass_translucent;
}

nglFXShaderNode* make_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  nglScene* scene = nglGetCurrentScene();
  if (instance == nullptr || material == nullptr || scene == nullptr) return nullptr;
  nglFXMaterial* fx = fx_material(material);
  nglFXEffect* effect = fx->effect;
  if (!drawable(effect)) return nullptr;
  const uint32_t flags = instance_flags(instance);

  uint32_t value = 0;
  if (ngl_instance_value(instance->instance_data, ngl_instance_ids().effect_override, &value) && value != 0) {
    // An override that could not be drawn leaves the material's effect.
    auto* override_effect = reinterpret_cast<nglFXEffect*>(static_cast<uintptr_t>(value));
    if (drawable(override_effect)) effect = override_effect;
  }

  uint32_t technique = technique_of(effect, fx->technique_index);
  if (ngl_instance_value(instance->instance_data, ngl_instance_ids().technique_override, &value)) {
    if (nglFXTechnique* named = nglFXFindTechnique(effect, named_hash(string_hash(value))))
      technique = static_cast<uint32_t>(named - effect->techniques);
  }

  if (scene->prepass != 0) {
    // Depth-only scenes draw nothing translucent.
    if ((effect->techniques[technique].technique_flags & ngl_fx_technique_translucent) != 0) return nullptr;
    effect = nglFXSimpleEffect(effect);
    technique = 0;
  }

  void* block = render_list_alloc(sizeof(nglFXShaderNode), 16);
  if (block == nullptr) return nullptr;  // the arena has reported its overflow
  auto* node = new (block) nglFXShaderNode();
  node->instance = instance;
  node->section = section;
  node->material = material;
  node->effect = effect;
  node->technique_index = technique;
  const nglFXTechnique* chosen = &effect->techniques[technique];
  node->batch_key = batch_key(instance, fx, section, effect, chosen);
  node->pass_kind = pass_kind_of(chosen, flags, instance);
  return node;
}

void add_to_list(nglFXShaderNode* node) {
  nglScene* scene = nglGetCurrentScene();
  switch (node->pass_kind) {
    case ngl_fx_pass_opaque:
      node->key = node->batch_key;
      ngl_node_list_push(scene->opaque, node);
      break;
    case ngl_fx_pass_opaque_last:
      node->key = 0xFFFFFFFFu;
      ngl_node_list_push(scene->opaque, node);
      break;
    case ngl_fx_pass_translucent: {
      float depth = node_view_depth_key(node->instance, node->section, scene->view);
      if ((instance_flags(node->instance) & ngl_fx_instance_depth_bias) != 0)
        depth += instance_depth_bias(node->instance);
      node->key = ngl_float_key(depth);
      ngl_node_list_push(scene->transparent, node);
      break;
    }
    case ngl_fx_pass_translucent_first:
      node->key = ngl_float_key(float_max);
      ngl_node_list_push(scene->transparent, node);
      break;
    case ngl_fx_pass_refract:
      node->key = ngl_float_key(node_view_depth_key(node->instance, node->section, scene->view));
      ngl_node_list_push(scene->refract, node);
      break;
    case ngl_fx_pass_batched:
      ngl_node_list_push(scene->shader, node);
      break;
    default:
      node->key = node->batch_key;
      ngl_node_list_push(scene->highlight, node);
      break;
  }
}

// ---- drawing ----------------------------------------------------------------

// Opens a performance marker for its lifetime.
class marker {
 public:
  explicit marker(const char* name) { perf_begin_event(marker_colour, name); }
  ~marker() { perf_end_event(); }
  marker(const marker&) = delete;
  marker& operator=(const marker&) = delete;
};

// What a node draws with: its effect's light variant for the instance, and
// its technique within that variant's techniques.
struct node_draw {
  nglFXEffect* effect;
  uint32_t technique;
};

node_draw choose(nglFXShaderNode* node) {
  const uint32_t lights = instance_light_selection(node->instance, node->section);
  nglFXEffect* effect = ngl_fx_light_variant(node->effect, lights);
  // A variant may have fewer techniques than the effect the node was made for.
  return {effect, technique_of(effect, node->technique_index)};
}

// The per-frame, scene, material, texture-animation and node steps that come
// before a node's passes.
void prepare(nglFXEffect* effect, nglFXShaderNode* node, nglScene* scene) {
  ngl_fx_prepare_effect(effect, scene);
  nglFXMaterial* material = fx_material(node->material);
  if (effect->last_material != material) {
    if (material->linked != effect) ngl_fx_material_link(material, effect);
    ngl_fx_material_apply(material);
    effect->last_material = material;
  }
  // The frame animated textures show, set for every node: the passes bind
  // an animated texture's frame from it, and whatever binds next sets its own.
  uint32_t value = 0;
  ngl_texture_animation_frame =
      ngl_instance_value(node->instance->instance_data, ngl_instance_ids().texture_animation, &value)
          ? value
          : static_cast<uint32_t>(scene->scene_frame);
  if ((effect->effect_flags & ngl_fx_param_subset) == 0) {
    set_fx_parameters(effect, node->instance, node->section);
  } else if (scene->prepass != 0) {
    set_fx_parameters_depth_only(effect, node->instance, node->section);
  } else {
    set_fx_parameters_subset(effect, node->instance, node->section);
  }
}

// One pair {start, count} of a draw-range list, which a negative start ends.
struct draw_range {
  int32_t start;
  int32_t count;
};

// The draw of a single-pass technique: the instance's draw ranges when it
// has some, else the whole section.
void draw_single(nglFXShaderNode* node) {
  section_draws.fetch_add(1, std::memory_order_relaxed);
  nglMeshSection* section = node->section;
  uint32_t value = 0;
  if (!ngl_instance_value(node->instance->instance_data, ngl_instance_ids().draw_ranges, &value) || value == 0) {
    nglRenderSection(section);
    return;
  }
  if (nglDevice == nullptr) return;
  nglSetVertexStream(reinterpret_cast<const nglVertexBuffer*>(&section->vertex_buffer), section->vertex_format,
                     section->vertex_offset, 0);
  const auto* range = reinterpret_cast<const draw_range*>(static_cast<uintptr_t>(value));
  for (; range->start >= 0; ++range) {
    const uint32_t start = static_cast<uint32_t>(range->start);
    const uint32_t count = range->count > 0 ? static_cast<uint32_t>(range->count) : 0u;
    // A range past the section's vertices would read outside its buffer.
    if (start > section->vertex_count || count > section->vertex_count - start) continue;
    nglDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(section->primitive_type), start,
                             primitive_count(section->primitive_type, count));
  }
}

// Every pass for the node (several passes), or the one pass around the
// single draw.
void draw_passes(nglFXEffect* effect, nglFXTechnique* technique, nglFXShaderNode* node) {
  if (technique->pass_count == 1) {
    nglFXBeginPass(effect, &technique->passes[0]);
    draw_single(node);
    nglFXEndPass(effect, &technique->passes[0]);
    return;
  }
  if (technique->pass_count != 0) section_draws.fetch_add(1, std::memory_order_relaxed);
  for (uint32_t p = 0; p < technique->pass_count; ++p) {
    nglFXBeginPass(effect, &technique->passes[p]);
    nglRenderSection(node->section);
    nglFXEndPass(effect, &technique->passes[p]);
  }
}

nglFXShaderNode* as_fx_node(nglRenderNode* node) {
  return typeid(*node) == typeid(nglFXShaderNode) ? static_cast<nglFXShaderNode*>(node) : nullptr;
}

// The Shader List's queue: effects by draw priority, highest first; a new
// effect goes before the first queued one whose priority is not greater.
nglFXLightVariants* enqueue(nglFXLightVariants* queue, nglFXLightVariants* record) {
  nglFXLightVariants** at = &queue;
  while (*at != nullptr && (*at)->draw_priority > record->draw_priority) at = &(*at)->next;
  record->next = *at;
  *at = record;
  record->queued = 1;
  for (uint32_t t = 0; t < record->effect->technique_count; ++t) record->buckets[t] = {nullptr, 0};
  return queue;
}

// One technique's bucket: a single pass begun once for all its nodes, each
// node's own values committed before its draw; a multi-pass technique runs
// every pass for every node.
void draw_bucket(nglFXEffect* effect, nglFXTechnique* technique, nglFXBucket& bucket, nglScene* scene) {
  if (technique->pass_count == 1) {
    nglFXPass* pass = &technique->passes[0];
    bool begun = false;
    for (nglRenderNode* n = bucket.first; n != nullptr; n = n->next) {
      auto* node = static_cast<nglFXShaderNode*>(n);
      prepare(effect, node, scene);
      // Begun again for each further node of the bucket without an end in
      // between, the pass sends only what changed through the caches: the
      // node's own constants and the textures of another material.
      nglFXBeginPass(effect, pass);
      begun = true;
      draw_single(node);
    }
    if (begun) nglFXEndPass(effect, pass);
    return;
  }
  if (technique->pass_count == 0) return;
  for (nglRenderNode* n = bucket.first; n != nullptr; n = n->next) {
    auto* node = static_cast<nglFXShaderNode*>(n);
    prepare(effect, node, scene);
    draw_passes(effect, technique, node);
  }
}

}  // namespace

uint32_t ngl_fx_section_draws() { return section_draws.load(std::memory_order_relaxed); }

// ---- the shader -------------------------------------------------------------

void nglFXShader::init() {
  ngl_fx_simple_effects_forget();
  id = nglNextShaderId();
  nglRegisterShader(ngl_shader_registry, this);
}

const named_hash* nglFXShader::get_name() {
  static const named_hash name(string_hash("fx"));
  return &name;
}

nglRenderNode* nglFXShader::create_morph_node(nglMeshInstance* instance, nglMeshSection* section,
                                              nglMaterial* material) {
  return make_node(instance, section, material);
}

void nglFXShader::create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) {
  if (nglFXShaderNode* node = make_node(instance, section, material)) add_to_list(node);
}

void nglFXShader::material_init(nglMaterial* material) {
  nglFXMaterial* fx = fx_material(material);
  // A damaged package can point a material at any record: only a loaded
  // effect is read, else the material keeps none and draws nothing.
  if (fx != nullptr && fx->effect != nullptr && !ngl_fx_effect_loaded(fx->effect)) {
    debug_printf("NGL: material %s names no loaded effect; it draws nothing.\n", fx->name.c_str());
    fx->effect = nullptr;
  }
  ngl_fx_material_init(fx);
}
void nglFXShader::material_release(nglMaterial* material) { ngl_fx_material_release(fx_material(material)); }

// ---- the node -----------------------------------------------------------------

uint32_t nglFXShaderNode::get_list_type() {
  switch (pass_kind) {
    case ngl_fx_pass_translucent:
    case ngl_fx_pass_translucent_first:
      return 1;
    case ngl_fx_pass_refract:
      return 2;
    case ngl_fx_pass_batched:
      return 3;
    case ngl_fx_pass_highlight:
      return 4;
    default:
      return 0;
  }
}

void nglFXShaderNode::render() {
  nglScene* scene = nglGetCurrentScene();
  if (scene != nullptr && effect != nullptr) {
    node_draw draw = choose(this);
    prepare(draw.effect, this, scene);
    draw_passes(draw.effect, &draw.effect->techniques[draw.technique], this);
  }
  nglInvalidateStateCache();
}

// ---- substitutes, variants, the Shader List -----------------------------------

void ngl_fx_simple_effects_forget() { substitutes = {}; }

nglFXEffect* nglFXSimpleEffect(nglFXEffect* effect) {
  if (effect == nullptr) return nullptr;
  substitute_kind kind;
  if (effect->name.hash.value == string_hash("building_quad").value) {
    kind = substitute_building_quad;
  } else {
    const bool compressed = (effect->effect_flags & ngl_fx_compressed) != 0;
    const bool skinned = (effect->effect_flags & ngl_fx_skinned) != 0;
    kind = compressed ? (skinned ? substitute_shell_skinned : substitute_shell)
                      : (skinned ? substitute_shell_skinned_uncompressed : substitute_shell_uncompressed);
  }
  nglFXEffect* simple = substitute(kind);
  return drawable(simple) ? simple : effect;
}

nglFXEffect* ngl_fx_light_variant(nglFXEffect* effect, uint32_t point_lights) {
  if (effect == nullptr || effect->variants == nullptr) return effect;
  nglFXEffect* const* variants = effect->variants->variants;
  const int first = point_lights == 0 ? 0 : point_lights <= 2 ? 1 : point_lights <= 4 ? 2 : 3;
  for (int v = first; v < 3; ++v) {
    if (drawable(variants[v])) return variants[v];
  }
  return effect;
}

int nglFXRenderShaderList(nglRenderNode* head) {
  nglScene* scene = nglGetCurrentScene();
  if (head == nullptr || scene == nullptr) return 0;
  int drawn = 0;
  nglFXLightVariants* queue = nullptr;
  for (nglRenderNode *n = head, *next = nullptr; n != nullptr; n = next) {
    next = n->next;
    nglFXShaderNode* node = as_fx_node(n);
    if (node == nullptr) {
      // Only effect nodes batch; anything else draws as it comes.
      n->render();
      ++drawn;
      continue;
    }
    node_draw draw = choose(node);
    nglFXLightVariants* record = draw.effect->variants;
    if (record->queued == 0) queue = enqueue(queue, record);
    nglFXBucket& bucket = record->buckets[draw.technique];
    node->next = bucket.first;
    bucket.first = node;
    ++bucket.count;
    ++drawn;
  }

  for (nglFXLightVariants* record = queue; record != nullptr; record = record->next) {
    nglFXEffect* effect = record->effect;
    marker effect_marker(effect->name.c_str());
    for (uint32_t t = 0; t < effect->technique_count; ++t) {
      nglFXBucket& bucket = record->buckets[t];
      if (bucket.count == 0) continue;
      nglFXTechnique* technique = &effect->techniques[t];
      marker technique_marker(named_hash(string_hash(technique->name_hash)).c_str());
      draw_bucket(effect, technique, bucket, scene);
    }
  }

  for (nglFXLightVariants *record = queue, *next = nullptr; record != nullptr; record = next) {
    next = record->next;
    for (uint32_t t = 0; t < record->effect->technique_count; ++t) record->buckets[t] = {nullptr, 0};
    record->next = nullptr;
    record->queued = 0;
  }
  nglInvalidateStateCache();
  return drawn;
}
