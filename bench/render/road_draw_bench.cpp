// 1,000 qn_road nodes of one material drawn by the list walk on the
// Direct3D 9 stand-in:
// - "road_draw/consecutive": the road nodes one after another, so every
//   node after the first finds the material-independent sampler states in
//   place;
// - "road_draw/interleaved": the same nodes in the same order with a
//   qn_decal node before each, so the same-kind skip never fires.
// Reported: ns per road node of the walk as the engine draws it (through the
// state cache; the interleaved figure includes its decal's draw), and the
// SetSamplerState and SetTexture calls the road body makes per road node,
// counted in one untimed walk with every cache entry made unknown before
// each node (so each call the body makes reaches the device). Goal: the
// consecutive run makes at most a third of the interleaved run's calls per
// road node. Before timing, both walks are checked to draw every node.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_kind_walk.h"
#include "bench_ngl_renderer.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/city/render_data/render_data.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/materials/material_params.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/kinds/road_draw.h"

namespace {

constexpr uint32_t node_count = 1000;

struct frame {
  bool ready = false;
  const char* failure = nullptr;
  nglScene* scene = nullptr;
  nglLightContext lights{};
  environment_state environment{};
  std::vector<nglTexture*> textures;
  QNRoadParam road_param{};
  QNDecalParam decal_param{};
  std::vector<uint32_t> road_material = std::vector<uint32_t>(road_words::count, 0);
  std::vector<uint32_t> decal_material = std::vector<uint32_t>(16, 0);
  nglMesh mesh{};
  nglMeshSection* section = nullptr;
  struct alignas(64) placed {
    nglMeshInstance instance;
    uint32_t data[2 + 64];
  };
  std::vector<placed> instances = std::vector<placed>(2 * node_count);
  std::vector<nglRenderNode*> road_nodes, decal_nodes;

  const char* build() {
    if (!bench_ngl_renderer_up()) return "the renderer could not start";
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    mesh_params_register();
    cowbell_frame_begin();
    nglSetDrawWindow(0, INT32_MAX);
    ngliListInit();
    scene = nglGetRootScene();
    nglSetCurrentScene(scene);
    environment.surface_colour_matrix.set_identity();
    environment.ambient_colour_matrix.set_identity();
    environment.light_colour_matrix.set_identity();
    environment.exposure = 1.0f;
    lights.lights = ngl_light_list_end(&lights);
    scene->light_context = &lights;

    const uint32_t sizes[7] = {256, 256, 128, 128, 64, 64, 128};
    for (uint32_t s : sizes) {
      nglTexture* made = nglCreateTexture(0, D3DFMT_A8R8G8B8, s, s, 1, 1);
      if (made == nullptr) return "a texture could not be made";
      textures.push_back(made);
    }
    road_param.clamp_maps = 1;
    road_param.micro_density = road_param.grunge_density = road_param.noise_density = 4.0f;
    for (auto& pair : road_param.tweak) pair[0] = 1.0f;
    auto word = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    road_material[road_words::params] = word(&road_param);
    for (int m = 0; m < 7; ++m) road_material[road_words::diffuse + m] = word(textures[m]);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (DecalLayer& l : decal_param.layers) {
      std::memcpy(l.uv_transform, identity, sizeof identity);
      std::memcpy(l.colour_transform, identity, sizeof identity);
      l.colour.texture = textures[0];
      l.normal.texture = textures[1];
    }
    decal_param.blend_mode = 0;
    decal_material[6] = word(&decal_param);

    mesh.sphere = {0.0f, 0.0f, 0.0f, 40.0f};
    mesh.extents = {40.0f, 1.0f, 40.0f, 0.0f};
    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    if (section == nullptr) return "the section could not be made";
    section->sphere = {0.0f, 0.0f, 0.0f, 40.0f};

    nglShader* road = nglFindShader(ngl_shader_registry, named_hash("qn_road"));
    nglShader* decal = nglFindShader(ngl_shader_registry, named_hash("qn_decal"));
    if (road == nullptr || decal == nullptr) return "the qn_road or qn_decal shader is missing";
    const uint32_t slot = mesh_param.lights;
    for (uint32_t i = 0; i < 2 * node_count; ++i) {
      const bool is_road = i % 2 == 0;
      nglMeshInstance* instance = &instances[i].instance;
      uint32_t* data = instances[i].data;
      std::memset(static_cast<void*>(&instances[i]), 0, sizeof instances[i]);
      data[slot >> 5] = 1u << (slot & 31);
      data[2 + slot] = word(&environment);
      instance->local_to_world.set_identity();
      instance->local_to_world.m[3][0] = static_cast<float>((i * 7919u) % 997u) * 0.25f;
      instance->mesh = &mesh;
      instance->instance_data = data;
      instance->draw_kind = 256u << 8;
      scene->opaque = scene->transparent = scene->late_opaque = scene->late_transparent = {};
      (is_road ? road : decal)
          ->create_node(instance, section,
                        reinterpret_cast<nglMaterial*>(is_road ? road_material.data() : decal_material.data()));
      nglRenderNode* made = scene->opaque.head != nullptr ? scene->opaque.head : scene->transparent.head;
      if (made == nullptr) return is_road ? "a road node was not made" : "a decal node was not made";
      (is_road ? road_nodes : decal_nodes).push_back(made);
    }
    scene->opaque = scene->transparent = scene->late_opaque = scene->late_transparent = {};
    return nullptr;
  }

  nglRenderNode* link(bool with_decals) { return bench_link_nodes(road_nodes, decal_nodes, with_decals); }
  bool is_road(const nglRenderNode* n) const {
    for (const nglRenderNode* r : road_nodes)
      if (r == n) return true;
    return false;
  }
};

frame& the_frame() { return bench_built_frame<frame>(); }

uint64_t state_calls() { return d3d9_control_count("SetSamplerState") + d3d9_control_count("SetTexture"); }

void walk(benchmark::State& state, bool interleaved) {
  frame& f = the_frame();
  if (!f.ready) {
    state.SkipWithError(f.failure);
    return;
  }
  nglSetCurrentScene(f.scene);
  nglRenderNode* head = f.link(interleaved);
  const uint64_t expected = interleaved ? 2 * node_count : node_count;
  if (!bench_walk_draws(state, head, expected, "road bench")) return;
  // The road body's own calls, the cache emptied before each node.
  d3d9_control_clear_log();
  uint64_t road_calls = 0;
  for (nglListCursorBegin(head); nglListCursor() != nullptr; nglListCursorNext()) {
    ngl_state_cache_forget_device_states();
    const uint64_t at = state_calls();
    nglListCursor()->render();
    if (f.is_road(nglListCursor())) road_calls += state_calls() - at;
  }
  bench_time_walks(state, head, node_count, "road bench", "ns_per_road_node");
  state.counters["sampler_texture_calls_per_road_node"] = static_cast<double>(road_calls) / node_count;
}

void road_consecutive(benchmark::State& state) { walk(state, false); }
void road_interleaved(benchmark::State& state) { walk(state, true); }

}  // namespace

BENCHMARK(road_consecutive)->Name("road_draw/consecutive/1000")->Unit(benchmark::kMillisecond);
BENCHMARK(road_interleaved)->Name("road_draw/interleaved/1000")->Unit(benchmark::kMillisecond);
