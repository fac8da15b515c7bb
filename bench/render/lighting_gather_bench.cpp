// A draw's lighting gather in a busy place: an environment with a sun, 4
// directional lights and 40 local lights, and a scene light list of 200
// evaluated lights, most of them out of the mesh's reach, so every list is
// walked through its sphere tests to the end. Against it, the same gather
// over an empty environment (no sun, no lights, an empty scene list): the
// fixed cost of the eye, fog and ambient terms alone. Reported: ns per
// gather of each and their ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "render/city/render_data/render_data.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/light_record.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"

namespace {

constexpr int gathers = 10000;

struct alignas(16) scene_params {
  uint64_t present = 0;
  uint32_t values[64] = {};
};

struct place {
  nglScene scene{};
  scene_params params;
  environment_state environment{};
  environment_daylight sun{};
  nglLightContext context{};
  std::vector<light_render_record> lights;
  std::vector<nglLightRecord> nodes;
  std::vector<const light_render_record*> directional;
  std::vector<const light_render_record*> local;
  nglMesh mesh{};
  nglMeshSection section{};
  nglMeshInstance instance{};
  uint32_t instance_data[2 + 64] = {};
  matrix4x4 l, li;

  explicit place(bool busy) {
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    mesh_params_register();
    scene.camera_position = vector4(0, 2, -10, 1);
    scene.params = reinterpret_cast<ngl_scene_params*>(&params);
    scene.param_slots = 64;
    params.values[environment_scene_param] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&environment));
    params.present = uint64_t{1} << environment_scene_param;
    context.lights = ngl_light_list_end(&context);
    scene.light_context = &context;
    mesh.sphere = {0, 0, 0, 2};
    mesh.extents = {2, 2, 2, 0};
    section.sphere = {0, 0, 0, 2};
    instance.mesh = &mesh;
    instance.instance_data = instance_data;
    instance.scale = 1.0f;
    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][0] = 100.0f;
    instance.local_to_world.m[3][1] = 5.0f;
    l = instance.local_to_world;
    li.set_identity();
    li.m[3][0] = -100.0f;
    li.m[3][1] = -5.0f;
    environment.depthfog_start = 10.0f;
    environment.depthfog_end = 400.0f;
    environment.fog_normal = vector4(0, 1, 0, 0);
    environment.fog_density = 0.01f;
    if (!busy) return;
    sun.act_direction = vector4(0.6f, 0.8f, 0, 0);
    sun.act_colour = vector4(1, 0.9f, 0.8f, 0);
    sun.day_colour2 = vector4(0.3f, 0.4f, 0.6f, 1);
    sun.day_colour4 = vector4(0.05f, 0.05f, 0.1f, 1);
    sun.sun_size = 0.05f;
    environment.daylight = &sun;
    lights.reserve(4 + 40 + 200);
    auto light = [&](float x, float z, float reach, uint32_t flags) -> light_render_record& {
      lights.emplace_back();
      light_render_record& r = lights.back();
      std::memset(&r, 0, sizeof r);
      r.flags = flags;
      r.world.set_identity();
      r.world.m[3][0] = x, r.world.m[3][1] = 3.0f, r.world.m[3][2] = z;
      r.colour[0] = r.colour[1] = r.colour[2] = 0.5f;
      r.intensity = 1.0f;
      r.range[0] = reach * 0.5f, r.range[1] = reach;
      return r;
    };
    // Directional lights the mesh flag keeps out, but for the last one: the
    // walk reads all four.
    for (int i = 0; i < 4; ++i) directional.push_back(&light(0, 0, 0, i < 3 ? 2u : 0u));
    environment.directional_lights = directional.data();
    environment.directional_count = 4;
    // Local lights along a street, one of them near the mesh.
    for (int i = 0; i < 40; ++i) local.push_back(&light(static_cast<float>(i) * 20.0f - 300.0f, 40.0f, 8.0f, 0));
    local[20] = &light(103.0f, 0.0f, 8.0f, 0);
    environment.local_lights[0] = local.data();
    environment.local_counts[0] = 40;
    // The scene's lights spread over the city, none in reach.
    nodes.reserve(200);
    for (int i = 0; i < 200; ++i) {
      light_render_record& r = light(static_cast<float>(i % 20) * 50.0f - 400.0f,
                                     static_cast<float>(i / 20) * 50.0f + 60.0f, 10.0f, 0);
      nodes.push_back(nglLightRecord{nullptr, 0, 0, 5, reinterpret_cast<nglLightData*>(&r)});
    }
    context.lights = &nodes[0];
    for (size_t i = 0; i < nodes.size(); ++i)
      nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : ngl_light_list_end(&context);
  }
};

void run(benchmark::State& state, bool busy) {
  static place busy_place(true), empty_place(false);
  place& p = busy ? busy_place : empty_place;
  nglScene* previous = nglSetCurrentScene(&p.scene);
  const lighting_options options{nullptr, 1, 1, {0, 0}, 0, 4};
  uint32_t lit = 0;
  for (auto _ : state) {
    for (int i = 0; i < gathers; ++i) {
      object_lighting c;
      c.gather(&p.instance, &p.section, p.l, p.li, 0, options, true, 1);
      lit += c.local_light_count;
      benchmark::DoNotOptimize(&c);
    }
    benchmark::ClobberMemory();
  }
  nglSetCurrentScene(previous);
  state.counters["lights"] = static_cast<double>(lit) / (static_cast<double>(state.iterations()) * gathers);
  state.counters["per_gather"] = benchmark::Counter(static_cast<double>(state.iterations()) * gathers,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void gather_busy(benchmark::State& state) { run(state, true); }
void gather_empty(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(gather_busy)->Name("lighting_gather/ruvade/4_directional_40_local_200_scene")->Unit(benchmark::kMicrosecond);
BENCHMARK(gather_empty)->Name("lighting_gather/empty/4_directional_40_local_200_scene")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"empty"}); }
