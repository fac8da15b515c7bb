// One scene's 3-D trees: 7 species of 2 variants, each with 16 batches of
// 200 trees in regions near the hero, every tree's level of detail computed
// by the kit and every batch gathered into the scene's lists (the opacity of
// each tree, the five nodes of each batch), against the floor: the same
// trees' six-plane sphere test, the level-of-detail formula
// 1 - (d - 20) / 330 clamped and the append of the tree, inline. Reported:
// the time per scene of each and their ratio. Goal: within 1.5x.
// Last measured (4 pinned cores, medians of 5, three runs interleaved with
// the gathering that tested one plane at a time): 0.76-0.77x (1.48-1.49x
// before).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_ngl_renderer.h"
#include "bench_ratio.h"
#include "fixtures/city/tree_collection_writer.h"
#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_render_lists.h"

namespace {

constexpr uint32_t models = 7 * 2;
constexpr uint32_t batches = tree_species::bucket_count;
constexpr uint32_t trees_each = 200;
constexpr uint32_t near_regions = tree_node_list::capacity;

// The camera at the origin looking along +z, its planes a wide box of
// 300 x 100 x 300 around it: most trees are in view, some are not.
const vector4 planes[6] = {vector4(1, 0, 0, -150), vector4(-1, 0, 0, -150), vector4(0, 1, 0, -50),
                           vector4(0, -1, 0, -50),  vector4(0, 0, 1, -150), vector4(0, 0, -1, -150)};

struct forest {
  SpeedTreeManager manager;
  std::vector<uint8_t> model_text = text_bytes(tree_model_text());
  tree_species* grown = nullptr;  // the computed tree every instance shares
  std::vector<std::unique_ptr<tree_species>> species;
  std::vector<tree_instance> trees;
  int regions[batches] = {};

  forest() : trees(models * batches * trees_each) {
    grown = manager.load_species_from("redmaple_rt", 0, model_text.data(), static_cast<uint32_t>(model_text.size()));
    std::mt19937 rng(151);
    std::uniform_real_distribution<float> across(-170.0f, 170.0f);
    for (uint32_t m = 0; m < models; ++m) {
      species.push_back(std::make_unique<tree_species>());
      tree_species& s = *species.back();
      for (uint32_t b = 0; b < batches; ++b) {
        tree_instance* first = &trees[(m * batches + b) * trees_each];
        for (uint32_t i = 0; i < trees_each; ++i) {
          tree_instance& t = first[i];
          const float x = across(rng), z = across(rng);
          t.position[0] = x;
          t.position[1] = z;
          t.position[2] = 0.0f;
          t.position[3] = 0.0f;
          t.sphere[3] = 4.0f;
          t.scale = 1.0f;
          t.next = i + 1 < trees_each ? &first[i + 1] : nullptr;
          new (t.kit_storage) tree_kit_tree();
          t.kit_live = true;
          t.kit().make_instance_of(*grown->kit);
          t.kit().set_position(x, z, 0.0f);
        }
        s.buckets[b] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&regions[b])), first, trees_each};
      }
    }
    const float eye[3] = {0, 0, 0}, ahead[3] = {0, 1, 0};  // the kit's frame: y ahead
    tree_kit_tree::set_camera(eye, ahead);
  }
  ~forest() {
    for (tree_instance& t : trees)
      if (t.kit_live) t.kit().~tree_kit_tree();
  }
};

forest& the_forest() {
  static forest f;
  return f;
}

nglScene* scene_start(forest& f) {
  ngliListInit();
  environment_frame_caches_reset();
  nglScene* scene = nglListBeginScene(0);
  if (scene == nullptr) return nullptr;
  std::memcpy(static_cast<void*>(scene->frustum), planes, sizeof planes);
  scene->view.set_identity();
  scene->dirty = 0;
  tree_node_list& near = tree_near_nodes();
  near.count = 0;
  for (uint32_t r = 0; r < near_regions; ++r) near.nodes[near.count++] = &f.regions[r];
  return scene;
}

void gather_ruvade(benchmark::State& state) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("no renderer");
    return;
  }
  forest& f = the_forest();
  for (auto _ : state) {
    nglScene* scene = scene_start(f);
    for (auto& s : f.species) {
      for (const tree_species::bucket& b : s->buckets)
        for (tree_instance* t = b.first; t != nullptr; t = t->next) t->kit().compute_lod_level();
      tree_species_gather_3d(*s);
    }
    benchmark::DoNotOptimize(scene);
    nglListEndScene();
    benchmark::ClobberMemory();
  }
  tree_near_nodes().count = 0;
  state.SetItemsProcessed(state.iterations() * models * batches * trees_each);
}

// The floor: the same trees, the sphere test on the lifted centre, the
// formula on the distance to the camera and the tree appended to a list.
void gather_floor(benchmark::State& state) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("no renderer");
    return;
  }
  forest& f = the_forest();
  std::vector<const tree_instance*> list(f.trees.size());
  std::vector<float> lods(f.trees.size());
  for (auto _ : state) {
    nglScene* scene = scene_start(f);
    // The scene's planes, as the gathering reads them (not constants the
    // compiler could fold).
    vector4 view_planes[6];
    std::memcpy(static_cast<void*>(view_planes), scene->frustum, sizeof view_planes);
    size_t n = 0;
    for (tree_instance& t : f.trees) {
      const float x = t.position[0], y = t.position[2] + 3.0f, z = t.position[1];
      bool culled = false;
      for (const vector4& p : view_planes) culled |= p.x * x + p.y * y + p.z * z - p.w + t.sphere[3] < 0.0f;
      const float d = std::sqrt(t.position[0] * t.position[0] + t.position[1] * t.position[1] +
                                t.position[2] * t.position[2]);
      lods[n] = std::clamp(1.0f - (d - 20.0f) / 330.0f, 0.0f, 1.0f);
      if (!culled) list[n++] = &t;
    }
    benchmark::DoNotOptimize(scene);
    benchmark::DoNotOptimize(list.data());
    benchmark::DoNotOptimize(lods.data());
    benchmark::DoNotOptimize(n);
    nglListEndScene();
    benchmark::ClobberMemory();
  }
  tree_near_nodes().count = 0;
  state.SetItemsProcessed(state.iterations() * models * batches * trees_each);
}

BENCHMARK(gather_ruvade)->Name("gather_3d/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(gather_floor)->Name("gather_3d/floor")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
