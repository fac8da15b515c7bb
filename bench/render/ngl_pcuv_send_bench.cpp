// A frame of 5,000 PCUV nodes (screen quads and beams) of three blend keys
// (the dialogs' alpha blend, the flare's additive blend, an opaque alpha
// test) made through the PCUV shader, sorted, and drawn by walking the
// scene's lists on the Direct3D 9 stand-in:
// - "pcuv_send/cached": every node's body through the state cache, as the
//   engine draws;
// - "pcuv_send/bypassed": the same walk with every cache entry made unknown
//   before each node, so each state the body sets reaches the device (what
//   the bodies would cost without the cache).
// The counters give ns per node and device calls per node.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "bench_ngl_renderer.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"

namespace {

constexpr uint32_t node_count = 5000;

// The three users' materials: (blend flags, source blend, map flags).
pcuv_material materials[3];
void make_materials() {
  const uint32_t words[3][3] = {{0x6c10000, 5, 49}, {0x2c10000, 5, 385}, {0x400080, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    pcuv_material_init(&materials[i]);
    materials[i].texture = nullptr;  // the default texture
    std::memcpy(materials[i].words, words[i], sizeof words[i]);
  }
}

// Makes the frame's nodes in the root scene; false when the arena or the
// dynamic buffers had no room.
bool build_frame() {
  ngliListInit();
  nglMeshSection* section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 6, 4, &pcuv_vertex_format);
  if (section == nullptr) return false;
  section->sphere = {0, 0, 0, 0.5f};
  for (uint32_t i = 0; i < node_count; ++i) {
    auto* instance = static_cast<nglMeshInstance*>(render_list_alloc(sizeof(nglMeshInstance), 64));
    if (instance == nullptr) return false;
    std::memset(static_cast<void*>(instance), 0, sizeof *instance);
    instance->local_to_world.set_identity();
    instance->local_to_world.m[3][2] = static_cast<float>((i * 7919u) % 997u) * 0.25f;
    ngl_pcuv_shader.create_node(instance, section, reinterpret_cast<nglMaterial*>(&materials[i % 3]));
  }
  return true;
}

void walk(const ngl_node_list& list, bool bypass) {
  for (nglRenderNode* node = list.head; node != nullptr; node = node->next) {
    if (bypass) ngl_state_cache_forget_device_states();
    node->render();
  }
}

void pcuv_send(benchmark::State& state, bool bypass) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("the renderer could not start");
    return;
  }
  make_materials();
  uint64_t calls = 0, nodes = 0;
  double seconds = 0.0;  // the sort and the walks
  for (auto _ : state) {
    state.PauseTiming();
    if (!build_frame()) {
      state.SkipWithError("the frame's nodes did not fit");
      return;
    }
    const uint64_t before = d3d9_control_total_calls();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    nglScene* root = nglGetRootScene();
    nglRenderSort(root);
    nglSetCurrentScene(root);
    walk(root->opaque, bypass);
    walk(root->transparent, bypass);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    calls += d3d9_control_total_calls() - before;
    nodes += root->opaque.count + root->transparent.count;
    state.ResumeTiming();
  }
  // From the timed part's own wall time, as a plain number: an inverted rate
  // would print with a seconds unit whatever it was scaled by.
  state.counters["ns_per_node"] = nodes != 0 ? seconds * 1e9 / static_cast<double>(nodes) : 0.0;
  state.counters["device_calls_per_node"] = nodes != 0 ? static_cast<double>(calls) / static_cast<double>(nodes) : 0;
}

void pcuv_send_cached(benchmark::State& state) { pcuv_send(state, false); }
void pcuv_send_bypassed(benchmark::State& state) { pcuv_send(state, true); }

}  // namespace

BENCHMARK(pcuv_send_cached)->Name("pcuv_send/cached/5000")->Unit(benchmark::kMicrosecond);
BENCHMARK(pcuv_send_bypassed)->Name("pcuv_send/bypassed/5000")->Unit(benchmark::kMicrosecond);
