// The frame's sort and send. A frame of 20,000 nodes (10,000 in the opaque
// list with u32 keys, 10,000 in the transparent list with f32 depths):
// - "sort/ruvade": nglRenderSort of the scene tree, against "sort/std_sort":
//   std::sort of the same (key, address) pairs with the lists' compare (u32
//   ascending; f32 descending, ties by address), in the same run;
// - "send/cached" and "send/bypassed": the send of that frame to the
//   Direct3D 9 stand-in, each node setting a material's worth of state and
//   drawing once, through the state cache or straight to the device; the
//   counters give ns per node and device calls per draw.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bench_ngl_renderer.h"
#include "bench_ratio.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/device/ngl_state_cache.h"

namespace {

constexpr uint32_t nodes_per_list = 10000;

// Straight to the device instead of through the cache (this benchmark's
// own switch: the engine always goes through the cache).
bool bypass_cache = false;

// A node that draws like a material: blend, depth, cull, two textures'
// worth of sampler state, shaders, then one draw. Runs of nodes share most
// of it, as the nodes of one material do after the sort.
class material_node : public nglRenderNode {
 public:
  uint32_t material = 0;

  void render() override {
    const uint32_t blend = material % 2 == 0 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA;
    const uint32_t cull = material % 3 == 0 ? D3DCULL_NONE : D3DCULL_CCW;
    if (bypass_cache) {
      nglDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, blend != D3DBLEND_ONE);
      nglDevice->SetRenderState(D3DRS_SRCBLEND, blend);
      nglDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      nglDevice->SetRenderState(D3DRS_ZENABLE, 1);
      nglDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      nglDevice->SetRenderState(D3DRS_CULLMODE, cull);
      for (DWORD stage = 0; stage < 2; ++stage) {
        nglDevice->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        nglDevice->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        nglDevice->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        nglDevice->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        nglDevice->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
      }
    } else {
      nglSetRenderStateCached(D3DRS_ALPHABLENDENABLE, blend != D3DBLEND_ONE);
      nglSetRenderStateCached(D3DRS_SRCBLEND, blend);
      nglSetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      nglSetZTestFunc(D3DCMP_LESSEQUAL);
      nglSetCullMode(cull);
      for (uint32_t stage = 0; stage < 2; ++stage) {
        nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);
        nglSetSamplerAddress(stage, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
      }
    }
    static const float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    nglDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  }
};

uint32_t next_random(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return state >> 8;
}

// The frame's nodes in the order they were added, so each run sorts the
// same unsorted lists.
struct frame_nodes {
  std::vector<nglRenderNode*> opaque;
  std::vector<nglRenderNode*> transparent;
};

void relink(ngl_node_list& list, const std::vector<nglRenderNode*>& nodes) {
  list.head = nullptr;
  list.count = 0;
  for (nglRenderNode* node : nodes) ngl_node_list_push(list, node);
}

// Fills the root's opaque and transparent lists; the nodes live in the
// frame arena until the next frame opens.
frame_nodes build_frame(nglScene* root) {
  frame_nodes out;
  uint32_t state = 12345;
  for (uint32_t i = 0; i < 2 * nodes_per_list; ++i) {
    void* at = render_list_alloc(sizeof(material_node), 4);
    if (at == nullptr) break;  // the arena is full: the frame goes with what fitted
    auto* node = new (at) material_node;
    const bool opaque = i % 2 == 0;
    // About 60 materials: the key's top bits are the material.
    node->material = next_random(state) % 60;
    if (opaque) {
      node->key = (node->material << 24) | (next_random(state) & 0xFFFFFF);
      out.opaque.push_back(node);
    } else {
      node->key = ngl_float_key(static_cast<float>(next_random(state) % 5000) * 0.5f);
      out.transparent.push_back(node);
    }
  }
  relink(root->opaque, out.opaque);
  relink(root->transparent, out.transparent);
  return out;
}

struct pair_ref {
  uint32_t key;
  const void* node;
};

void sort_ruvade(benchmark::State& state) {
  ngliListInit();
  nglScene* root = nglGetRootScene();
  frame_nodes nodes = build_frame(root);
  for (auto _ : state) {
    state.PauseTiming();
    relink(root->opaque, nodes.opaque);
    relink(root->transparent, nodes.transparent);
    state.ResumeTiming();
    nglRenderSort(root);
    benchmark::DoNotOptimize(root->opaque.head);
  }
  state.SetItemsProcessed(state.iterations() * 2 * nodes_per_list);
}

void sort_reference(benchmark::State& state) {
  ngliListInit();
  nglScene* root = nglGetRootScene();
  frame_nodes nodes = build_frame(root);
  std::vector<pair_ref> opaque, transparent;
  for (nglRenderNode* n : nodes.opaque) opaque.push_back({n->key, n});
  for (nglRenderNode* n : nodes.transparent) transparent.push_back({n->key, n});
  std::vector<pair_ref> a, b;
  for (auto _ : state) {
    state.PauseTiming();
    a = opaque;
    b = transparent;
    state.ResumeTiming();
    std::sort(a.begin(), a.end(), [](const pair_ref& x, const pair_ref& y) { return x.key < y.key; });
    std::sort(b.begin(), b.end(), [](const pair_ref& x, const pair_ref& y) {
      float fx, fy;
      std::memcpy(&fx, &x.key, 4);
      std::memcpy(&fy, &y.key, 4);
      return fx > fy || (fx == fy && x.node < y.node);
    });
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * nodes_per_list);
}

void send_frame(benchmark::State& state, bool bypass) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("the renderer could not start");
    return;
  }
  bypass_cache = bypass;
  uint64_t calls = 0;
  uint64_t draws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ngliListInit();
    build_frame(nglGetRootScene());
    nglRenderSort(nglGetRootScene());
    uint64_t before = d3d9_control_total_calls();
    state.ResumeTiming();
    nglListSend();
    state.PauseTiming();
    calls += d3d9_control_total_calls() - before;
    draws += 2 * nodes_per_list;
    state.ResumeTiming();
  }
  bypass_cache = false;
  // An inverted rate is seconds per node; scaled by 1e-9 it reads in ns.
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations() * 2 * nodes_per_list) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["device_calls_per_draw"] = draws != 0 ? static_cast<double>(calls) / static_cast<double>(draws) : 0;
}

void send_cached(benchmark::State& state) { send_frame(state, false); }
void send_bypassed(benchmark::State& state) { send_frame(state, true); }

}  // namespace

BENCHMARK(sort_ruvade)->Name("sort/ruvade/20000")->Unit(benchmark::kMicrosecond);
BENCHMARK(sort_reference)->Name("sort/std_sort/20000")->Unit(benchmark::kMicrosecond);
BENCHMARK(send_cached)->Name("send/cached/20000")->Unit(benchmark::kMicrosecond);
BENCHMARK(send_bypassed)->Name("send/bypassed/20000")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"std_sort"}); }
