// Mesh instances added to a scene, a frame at a time: the argument is the
// share of instances outside the frustum in percent. Culling comes before
// anything is allocated, so a culled add should cost a fraction of a kept
// one (the node, its clip transform in double precision, a node per
// section). Counters: instances per second, arena bytes per kept instance.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "bench_node_shader.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/frame/ngl_view.h"

namespace {

constexpr uint32_t sections_per_mesh = 4;
constexpr int instances_per_frame = 1000;

void BM_AddMeshInstances(benchmark::State& state) {
  const int culled_percent = static_cast<int>(state.range(0));
  bench_shader shader;
  nglMaterial material{};
  material.shader = &shader;
  std::vector<nglMeshSection> sections(sections_per_mesh);
  std::vector<nglMeshSectionSlot> slots(sections_per_mesh);
  for (uint32_t i = 0; i < sections_per_mesh; ++i) {
    std::memset(static_cast<void*>(&sections[i]), 0, sizeof sections[i]);
    sections[i].sphere = {0, 0, 0, 1};
    sections[i].material = &material;
    slots[i] = {1, &sections[i]};
  }
  nglMesh mesh;
  std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
  mesh.section_count = sections_per_mesh;
  mesh.sections = slots.data();
  mesh.sphere = {0, 0, 0, 1};
  std::vector<matrix4x4> transforms(instances_per_frame);
  for (int i = 0; i < instances_per_frame; ++i) {
    transforms[i].set_identity();
    const bool culled = (i * 100 / instances_per_frame) < culled_percent;
    transforms[i].m[3][0] = static_cast<float>(i % 17) - 8.0f;
    transforms[i].m[3][2] = culled ? -50.0f : 20.0f + static_cast<float>(i % 23);  // behind the camera
  }
  ngl_set_recording(false);
  int64_t kept = 0;
  uint64_t arena = 0;
  for (auto _ : state) {
    ngl_reset_frame();
    nglListBeginScene(0);
    nglSetScenePerspective(60.0f, 0.5f, 1000.0f);
    const uint32_t before = render_list_used();
    for (const matrix4x4& m : transforms)
      if (nglListAddMesh(&mesh, m, nullptr, nullptr, 0) != nullptr) ++kept;
    arena += render_list_used() - before;
    nglListEndScene();
  }
  ngl_reset_frame();
  ngl_set_recording(true);
  state.SetItemsProcessed(state.iterations() * instances_per_frame);
  state.counters["arena_bytes_per_kept"] = kept > 0 ? static_cast<double>(arena) / static_cast<double>(kept) : 0.0;
}
BENCHMARK(BM_AddMeshInstances)->Arg(0)->Arg(50)->Arg(100);

}  // namespace
