// 10,000 qn_phat nodes of 20 materials (the fixture set's seventeen, three
// of them twice) drawn by the list walk on the Direct3D 9 stand-in:
// - "phat_draw/grouped": the nodes one after another, grouped by material,
//   so every node after the first of the run finds the fixed sampler states
//   in place;
// - "phat_draw/interleaved": the same nodes in the same order with a road
//   node before each, so the same-kind skip never fires.
// Reported: ns per qn_phat node of the walk as the engine draws (through the
// state cache), and the sampler-state calls the bodies make per qn_phat node,
// counted in one untimed walk with every cache entry made unknown before
// each node (so each call the body makes reaches the device, whatever the
// cache held). Goals: the grouped run makes at most a quarter of the
// interleaved run's sampler calls per node, and draws a node in at most
// 3 us. Before timing, both walks are checked to draw every qn_phat node
// once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_kind_walk.h"
#include "bench_ngl_renderer.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/render_data/materials/phat_material_set.h"
#include "render/city/render_data/render_data.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

constexpr uint32_t node_count = 10000, material_count = 20;

struct alignas(16) scene_params {
  uint64_t present = 0;
  uint32_t values[64] = {};
};

struct frame {
  bool ready = false;
  const char* failure = nullptr;
  nglScene* scene = nullptr;
  scene_params params;
  nglLightContext lights{};
  environment_state environment{};
  environment_daylight sun{};
  std::vector<nglTexture*> textures;
  std::vector<phat_fixture_material> materials;
  std::vector<uint32_t> road_material = std::vector<uint32_t>(16, 0);
  nglMesh mesh{};
  nglMeshSection* section = nullptr;
  // The instances and their parameter records live beside the frame arena,
  // which holds only the nodes and their material states.
  struct alignas(64) placed {
    nglMeshInstance instance;
    uint32_t data[2 + 64];
  };
  std::vector<placed> instances = std::vector<placed>(2 * node_count);
  std::vector<nglRenderNode*> phat_nodes, road_nodes;
  nglRenderNode* grouped = nullptr;
  nglRenderNode* interleaved = nullptr;

  // Null when made, else what could not be made.
  const char* build() {
    if (!bench_ngl_renderer_up()) return "the renderer could not start";
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    mesh_params_register();
    cowbell_frame_begin();
    // The walks of the run all fall in one frame: no drawing window may end
    // them (the frame counts its nodes from its start).
    nglSetDrawWindow(0, INT32_MAX);
    ngliListInit();
    scene = nglGetRootScene();
    nglSetCurrentScene(scene);
    environment.surface_colour_matrix.set_identity();
    environment.ambient_colour_matrix.set_identity();
    environment.light_colour_matrix.set_identity();
    environment.exposure = 1.0f;
    sun.act_colour = vector4(1.0f, 0.9f, 0.8f, 0.0f);
    sun.act_direction = vector4(0.6f, 0.8f, 0.0f, 0.0f);
    sun.sun_size = 0.05f;
    environment.daylight = &sun;
    lights.lights = ngl_light_list_end(&lights);
    scene->light_context = &lights;

    for (const phat_fixture_texture& t : phat_fixture_textures) {
      nglTexture* made = nglCreateTexture(0, D3DFMT_A8R8G8B8, t.width, t.height, 1, 1);
      if (made == nullptr) return "a texture could not be made";
      made->format = t.format;
      textures.push_back(made);
    }
    textures[phat_fixture_texture_clamped]->flags |= 2;
    const std::vector<phat_fixture_material> set = phat_fixture_materials();
    for (uint32_t m = 0; m < material_count; ++m) {
      phat_fixture_material material = set[m % set.size()];
      for (int word : {10, 11, 12, 13, 14, 15, 30, 31})
        if (material.words[word] != 0)
          material.words[word] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(textures[material.words[word] - 1]));
      materials.push_back(material);
    }
    mesh.sphere = {0.0f, 1.0f, 0.0f, 4.0f};
    mesh.extents = {4.0f, 4.0f, 4.0f, 0.0f};
    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    if (section == nullptr) return "the section could not be made";
    section->sphere = {0.0f, 0.0f, 0.0f, 4.0f};

    nglShader* phat = nglFindShader(ngl_shader_registry, named_hash("qn_phat"));
    nglShader* road = nglFindShader(ngl_shader_registry, named_hash("qn_road"));
    if (phat == nullptr || road == nullptr) return "the qn_phat or qn_road shader is missing";
    const uint32_t slot = mesh_param.lights;
    for (uint32_t i = 0; i < 2 * node_count; ++i) {
      const bool is_road = i % 2 == 1;
      nglMeshInstance* instance = &instances[i].instance;
      uint32_t* data = instances[i].data;
      std::memset(static_cast<void*>(&instances[i]), 0, sizeof instances[i]);
      data[slot >> 5] = 1u << (slot & 31);
      data[2 + slot] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&environment));
      instance->local_to_world.set_identity();
      instance->local_to_world.m[3][0] = static_cast<float>((i * 7919u) % 997u) * 0.25f;
      instance->local_to_world.m[3][2] = 20.0f;
      instance->mesh = &mesh;
      instance->instance_data = data;
      instance->draw_kind = 256u << 8;
      scene->opaque = scene->transparent = scene->late_opaque = scene->late_transparent = {};
      const uint32_t m = (i / 2) * material_count / node_count;
      if (is_road)
        road->create_node(instance, section, reinterpret_cast<nglMaterial*>(road_material.data()));
      else
        phat->create_node(instance, section, reinterpret_cast<nglMaterial*>(materials[m].words));
      nglRenderNode* made = scene->opaque.head != nullptr ? scene->opaque.head : scene->transparent.head;
      // The arena reports its own overflow.
      if (made == nullptr) return is_road ? "a road node was not made" : "a qn_phat node was not made";
      (is_road ? road_nodes : phat_nodes).push_back(made);
    }
    scene->opaque = scene->transparent = scene->late_opaque = scene->late_transparent = {};
    return nullptr;
  }

  // The walk's order: the qn_phat nodes alone, or each after a road node.
  nglRenderNode* link(bool with_roads) { return bench_link_nodes(phat_nodes, road_nodes, with_roads); }
};

frame& the_frame() { return bench_built_frame<frame>(); }

void walk(benchmark::State& state, bool interleaved) {
  frame& f = the_frame();
  if (!f.ready) {
    state.SkipWithError(f.failure);
    return;
  }
  nglSetCurrentScene(f.scene);
  nglRenderNode* head = f.link(interleaved);
  // Once untimed: every qn_phat node draws once.
  if (!bench_walk_draws(state, head, node_count, "phat bench")) return;
  // The bodies' sampler-state calls: the list walk's own steps, the cache
  // emptied before each node.
  d3d9_control_clear_log();
  for (nglListCursorBegin(head); nglListCursor() != nullptr; nglListCursorNext()) {
    ngl_state_cache_forget_device_states();
    nglListCursor()->render();
  }
  const double sampler_calls = static_cast<double>(d3d9_control_count("SetSamplerState"));
  bench_time_walks(state, head, node_count, "phat bench", "ns_per_node");
  state.counters["sampler_calls_per_node"] = sampler_calls / node_count;
}

void phat_grouped(benchmark::State& state) { walk(state, false); }
void phat_interleaved(benchmark::State& state) { walk(state, true); }

}  // namespace

BENCHMARK(phat_grouped)->Name("phat_draw/grouped/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(phat_interleaved)->Name("phat_draw/interleaved/10000")->Unit(benchmark::kMillisecond);
