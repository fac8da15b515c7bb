// Mesh instances of effect materials, a frame at a time: 5,000 instances of
// a 4-section mesh added to a perspective scene (about half of them
// outside its frustum and culled), sorted and sent to the Direct3D 9
// stand-in, per frame:
// - "frame/shader_list": opaque effect nodes batched in the "Shader List"
//   (a pass begun once per effect and technique);
// - "frame/one_by_one": the same nodes drawn one by one from the sorted
//   "Opaque List" (each instance carries morph data, which keeps its nodes
//   out of the batch).
// - "frame/empty": the same frame without instances: the send and the
//   stand-in's present alone, which the instances' share is the rest over.
// The time is per frame, read against the 16.6 ms frame (the instances'
// part of it has the goal of at most 10 %, 1,660 us); counters: device calls
// per node drawn, nodes per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_shader.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/device/ngl_state_cache.h"

namespace {

constexpr int instance_count = 5000;
constexpr int section_count = 4;
constexpr int effect_count = 4;
constexpr int techniques_per_effect = 2;
constexpr int material_count = effect_count * techniques_per_effect;

const D3DVERTEXELEMENT9 position_elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                               D3DDECL_END()};

// What the frames draw, made once: effects (a world matrix on vertex
// registers 0-3, a texture on stage 0), effect materials, one mesh of four
// 16-triangle sections over one vertex buffer.
struct world {
  std::unique_ptr<fx_memory> memory = std::make_unique<fx_memory>();
  std::vector<nglFXEffect*> effects;
  nglFXMaterial materials[material_count] = {};
  nglVertexFormat format = {12, position_elements, nullptr};
  IDirect3DVertexBuffer9* vertices = nullptr;
  nglMeshSection sections[section_count] = {};
  nglMeshSectionSlot slots[section_count] = {};
  nglMesh mesh = {};
  std::vector<matrix4x4> placements;
  uint32_t morph_data[66] = {};

  bool make() {
    const char* names[effect_count] = {"building_walls", "road", "shell_props", "terrain"};
    for (const char* name : names) {
      nglFXEffect* e = fx_build(*memory, name, {"main", "detail"}, 1, {{12, "diffuse", 16}, {31, "world", 64}});
      for (uint32_t t = 0; t < e->technique_count; ++t) {
        nglFXPass& pass = e->techniques[t].passes[0];
        pass.depth_test_enable = 1;
        pass.depth_function = D3DCMP_LESSEQUAL;
        pass.depth_write = 1;
        pass.cull = t + 2;
        fx_bindings(*memory, pass.program.slots[ngl_fx_slot_pixel], {{0, 0, ngl_fx_register_sampler, 0, 0, 1}});
        fx_bindings(*memory, pass.program.slots[ngl_fx_slot_vertex], {{1, 0, 2, 0, 0, 4}});
      }
      if (!fx_load(*memory, e)) return false;
      effects.push_back(e);
    }
    for (int m = 0; m < material_count; ++m) {
      materials[m].shader = &ngl_fx_shader;
      materials[m].effect = effects[m / techniques_per_effect];
      ngl_fx_material_init(&materials[m]);
      materials[m].technique_index = m % techniques_per_effect;
    }
    if (nglDevice->CreateVertexDeclaration(position_elements, &format.declaration) != D3D_OK) return false;
    if (nglDevice->CreateVertexBuffer(48 * 12, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr) != D3D_OK) return false;
    for (int s = 0; s < section_count; ++s) {
      nglMeshSection& section = sections[s];
      section.sphere = {static_cast<float>(s) - 1.5f, 0.0f, 0.0f, 1.0f};
      section.vertex_buffer = vertices;
      section.vertex_count = 48;  // 16 triangles, all at one point: nothing to rasterise
      section.vertex_stride = 12;
      section.vertex_format = &format;
      section.primitive_type = D3DPT_TRIANGLELIST;
      slots[s].section = &section;
    }
    mesh.name.hash = string_hash("bench_block");
    mesh.section_count = section_count;
    mesh.sections = slots;
    mesh.sphere = {0.0f, 0.0f, 0.0f, 3.0f};
    mesh.last_frame = -1;
    // A grid in front of the camera, wider than the view: the outer columns
    // fall outside the frustum.
    for (int i = 0; i < instance_count; ++i) {
      matrix4x4 m;
      m.set_identity();
      m.m[3][0] = static_cast<float>(i % 100 - 50) * 8.0f;
      m.m[3][2] = 20.0f + static_cast<float>(i / 100) * 8.0f;
      placements.push_back(m);
    }
    morph_data[ngl_instance_ids().morph >> 5] |= 1u << (ngl_instance_ids().morph & 31);
    morph_data[2 + ngl_instance_ids().morph] = 1;
    return true;
  }
};

world* the_world() {
  static world* w = [] {
    ngl_set_recording(false);
    d3d9_control_set_logging(false);
    // A small back buffer: the stand-in's present copies it pixel by pixel,
    // work a real device does not do on the processor.
    nglSetVideoMode(160, 120, false);
    if (!nglSetWindowAndInit(nullptr)) return static_cast<world*>(nullptr);
    nglSetHeapSize(0, 0xc00000, true);
    auto* made = new world;
    if (!made->make()) return static_cast<world*>(nullptr);
    return made;
  }();
  return w;
}

// Adds the frame's instances (each section of each with a material of its
// own effect and technique), culls, sorts and sends. Answers the nodes made.
// Without instances the frame is the send's own work and the stand-in's
// present (a copy of the whole back buffer), the baseline the figures
// above are read against.
uint32_t frame(world& w, bool batched, bool instances = true) {
  ngliListInit();
  nglScene* root = nglGetRootScene();
  nglSetScenePerspective(70.0f, 1.0f, 1000.0f);
  matrix4x4 camera;
  camera.set_identity();
  nglSetSceneCamera(camera);
  uint32_t* const data = batched ? nullptr : w.morph_data;
  for (int i = 0; instances && i < instance_count; ++i) {
    for (int s = 0; s < section_count; ++s)
      w.sections[s].material = reinterpret_cast<nglMaterial*>(&w.materials[(i + s * 3) % material_count]);
    nglListAddMesh(&w.mesh, w.placements[i], nullptr, data != nullptr ? &data : nullptr, 0);
  }
  const uint32_t nodes = root->opaque.count + root->shader.count;
  nglRenderSort(root);
  nglListSend();
  return nodes;
}

void draw_frames(benchmark::State& state, bool batched, bool instances = true) {
  world* w = the_world();
  if (w == nullptr) {
    state.SkipWithError("the renderer could not start");
    return;
  }
  uint64_t calls = 0;
  uint64_t nodes = 0;
  for (auto _ : state) {
    const uint64_t before = d3d9_control_total_calls();
    nodes += frame(*w, batched, instances);
    state.PauseTiming();
    calls += d3d9_control_total_calls() - before;
    state.ResumeTiming();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["nodes_per_frame"] = static_cast<double>(nodes) / frames;
  state.counters["device_calls_per_node"] = nodes != 0 ? static_cast<double>(calls) / static_cast<double>(nodes) : 0;
}

void shader_list(benchmark::State& state) { draw_frames(state, true); }
void one_by_one(benchmark::State& state) { draw_frames(state, false); }
void empty_frame(benchmark::State& state) { draw_frames(state, true, false); }

}  // namespace

BENCHMARK(shader_list)->Name("frame/shader_list/5000x4")->Unit(benchmark::kMicrosecond);
BENCHMARK(one_by_one)->Name("frame/one_by_one/5000x4")->Unit(benchmark::kMicrosecond);
BENCHMARK(empty_frame)->Name("frame/empty")->Unit(benchmark::kMicrosecond);
