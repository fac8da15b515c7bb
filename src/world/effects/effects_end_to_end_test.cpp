// An entity's effect interface plays a composite of a particle wrapper, a
// camera shake and a rom-matrix trail, loaded from a library as game data
// would be, through the particle runtime's frame and efx_draw onto the
// device stand-in, for 120 frames: what efx_draw leaves in the device's
// buffers and what the effects asked of their listener are pinned.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "world/interfaces_world_link.h"
#include "core/locks/spin_recursive_lock.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/effects/ise_library_writer.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "world/effects/ise_container.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/kinds/ise_meta.h"
#include "world/effects/kinds/ise_recording_listener.h"
#include "world/effects/trails/ise_rom_emitter.h"
#include "world/effects/trails/ise_trail.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/draw/efx_draw_trails.h"
#include "world/effects/particles/efx_frame.h"
#include "world/effects/particles/efx_test_support.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

constexpr int frames = 120;
constexpr float dt = 1.0f / 30.0f;
constexpr int shake_ends_at = 60;  // the camera lets the shake go
constexpr int stopped_at = 80;     // the entity stops the composite

// The recording listener with places: the owner (moved by the test), its
// members at the owner, and the camera 10 units back.
class placing_listener : public ise_test::recording_listener {
 public:
  void get_owner_po(matrix4x4& out) override { out = owner; }
  void get_member_po(matrix4x4& out, uint32_t) override { out = owner; }
  void get_camera_po(matrix4x4& out) override { out = efx_test_at(0, 0, -10); }
};

// The particle definition the wrapper plays: sprites every 100 ms that rise
// for a second, and a ribbon trail behind the instance.
const FxTrailVertex ribbon_vertices[2] = {{-0.25f, 0.0f, {}, 0.0f}, {0.25f, 0.0f, {}, 1.0f}};
const uint16_t ribbon_edges[2] = {0, 1};

struct sparks_definition : efx_test_effect {
  float visual[2][2][12];
  FxTrailDefinition trail_definition{0, 100, 25, 2, ribbon_vertices, 2, ribbon_edges};

  sparks_definition() : efx_test_effect(100000, 2, 0) {
    effect.name = "e2e_sparks";
    effect.hash = h("e2e_sparks");
    std::memset(visual, 0, sizeof visual);
    const float up0[3] = {0, 0.001f, 0}, up1[3] = {0, 0.002f, 0};  // units a ms
    for (int i = 0; i < 2; ++i) {
      FxElement& e = elements[i];
      e.visual_count = 1;
      e.visuals = {nullptr, h("e2e_spark_material")};  // resolved by name
      e.visual_interval_count = 1;
      e.visual_samples = visual[i][0];
      e.atlas_frame_count = 1;
      e.flags |= fx_element_flags::separate_height;
      for (auto& s : visual[i]) {
        s[3] = 0.25f;
        s[4] = 0.5f;
        const uint32_t rgba[2] = {0xFF8040FFu, 0x4080FF80u};
        std::memcpy(&s[0], &rgba[0], 4);
        std::memcpy(&s[6], &rgba[1], 4);
      }
    }
    elements[0].rate = 100;
    elements[0].count = 0x7FFFFFFF;
    life(0, 1000);
    world_velocity(0, up0, up1);
    elements[1].type = fx_element_trail;
    life(1, 500);
    const FxTrailDefinition* pointer = &trail_definition;
    std::memcpy(reinterpret_cast<uint8_t*>(&elements[1]) + fx_element_field::trail_definition, &pointer,
                sizeof pointer);
  }
};

// The composite's library: "combo" names the wrapper "sparks" (following
// its owner), the shake and the trail "sword".
std::vector<uint8_t> combo_library() {
  ise_library_writer w(4);
  // The trail first: the checksums below were taken with the records in this
  // order (its emitter lands on an 8-byte boundary here; the emitter tests
  // cover one on 4 mod 8).
  ise_trail t;
  t.emitter_class = "RomSplineMatrixEmitter";
  t.emitter_size = 192;
  t.segments = 4;
  t.subdivisions = 3;
  size_t emitter_at = 0;
  w.trail("sword", t, nullptr, &emitter_at);
  w.patch_u32(emitter_at + 80, h("entity"));
  w.effect("combo", "Meta", 124);
  w.child_names({h("sparks"), h("shake"), h("sword")});
  const size_t wrapper = w.efx_wrapper("sparks", h("e2e_sparks"), {});
  w.patch_u8(wrapper + 144, 1);  // follow
  w.cam_shake("shake", {1.0f, 10.0f, 2.0f}, {1, 0, 0, 0});
  return w.finish();
}

// FNV-1a over bytes, continued from `hash`.
uint32_t fnv1a(uint32_t hash, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

// The log with repeats folded: "a|b x3|c".
std::string folded(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    out += (out.empty() ? "" : "|") + lines[i];
    if (j - i > 1) out += " x" + std::to_string(j - i);
    i = j;
  }
  return out;
}

class EffectsEndToEnd : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    Ise::register_ise_classes();
    Ise::Manager::instance()->clear_effects();
    interfaces_world_install();
    ise_interface_services_install();
    buffers.make();
    if (HasFatalFailure()) return;
    // Instances take their random offsets from the run time's generator:
    // started from its thread-start seed, the run is the same whatever ran
    // before it.
    std::srand(1);
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    ASSERT_NE(efx_get_state(), nullptr);
    material.name.hash = string_hash(h("e2e_spark_material"));
    material.shader = nullptr;
    ngl_resource_dictionaries[ngl_registry_materials].insert<ngl_resource_name_key>(&material);
    // As a section load does: resolved, then in the directory; then the
    // library whose wrapper names it.
    efx_resolve_definition(&sparks.effect);
    global_spin_lock_enter();
    efx_directory_add(&sparks.effect);
    global_spin_lock_leave();
    bytes = combo_library();
    std::memcpy(buffer, bytes.data(), bytes.size());
    library = Ise::ise_library_load(buffer, static_cast<uint32_t>(bytes.size()), 0);
    ASSERT_NE(library, nullptr);
    Ise::Manager::instance()->register_library(library);
  }
  void TearDown() override {
    Ise::Manager::instance()->clear_effects();
    if (library != nullptr) {
      Ise::Manager::instance()->unregister_library(library);
      Ise::ise_library_teardown(library);
    }
    efx_shutdown();
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
    ngl_resource_dictionaries[ngl_registry_materials].remove<ngl_resource_name_key>(&material);
    ngl_reset_frame();
    buffers.release();
    ise_interface_services_remove();
    interfaces_world_reset();
    world_fixture::TearDown();
  }

  // The renderer's frame: a new scene whose frustum is |x|, |y|, |z| <= 1000.
  void begin_render_frame() {
    ngl_reset_frame();
    nglScene* scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    ngl_scene_refresh(scene);
    const vector4 planes[6] = {{1, 0, 0, -1000}, {-1, 0, 0, -1000}, {0, 1, 0, -1000},
                               {0, -1, 0, -1000}, {0, 0, 1, -1000}, {0, 0, -1, -1000}};
    for (int i = 0; i < 6; ++i) scene->frustum[i] = planes[i];
  }
  // What the last efx_draw wrote, from the device buffers of the slot it used.
  template <typename T, typename Buffer>
  static std::vector<T> read_back(Buffer* const* slots, uint32_t next_slot, uint32_t count) {
    std::vector<T> out(count);
    void* data = nullptr;
    Buffer* b = slots[(next_slot + efx_buffer_slots - 1) % efx_buffer_slots];
    if (!out.empty() && b->Lock(0, 0, &data, 0) == D3D_OK) {
      std::memcpy(out.data(), data, out.size() * sizeof(T));
      b->Unlock();
    }
    return out;
  }

  ngl_dynamic_buffers buffers;
  nglMaterial material{};
  sparks_definition sparks;
  std::vector<uint8_t> bytes;
  alignas(16) static inline uint8_t buffer[8192];
  Ise::Library* library = nullptr;
  uint32_t saved_bits = 0, saved_pairs = 0;
};

TEST_F(EffectsEndToEnd, ACompositeOfParticlesShakeAndTrailDrawsAndAsksAsPinned) {
  ASSERT_LE(bytes.size(), sizeof buffer);
  placing_listener listener;
  listener.owner = efx_test_at(0, 0, 0);
  entity e;
  ise_interface* effects = create_ise_interface_on_demand(&e);
  ASSERT_NE(effects, nullptr);
  ASSERT_NE(effects->container, nullptr);
  Ise::Listener* own_listener = effects->container->default_listener;
  effects->container->default_listener = &listener;

  const uint32_t id = e.add_ise_effect_on(string_hash(h("combo")), string_hash());
  ASSERT_NE(id, 0u);
  auto* combo = static_cast<Ise::Meta*>(effects->container->find(id));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->children.count, 3u);
  auto* sword = static_cast<Ise::Trail*>(combo->children[2]);
  ASSERT_NE(sword, nullptr);
  ASSERT_NE(sword->emitter, nullptr);
  EXPECT_STREQ(sword->emitter->GetTypeName(), "rom-matrix");
  ASSERT_EQ(reinterpret_cast<uintptr_t>(sword->emitter) % alignof(Ise::RomSplineMatrixEmitter), 0u);

  const vector3d up(0, 1, 0);
  const matrix4x4 camera = efx_test_at(0, 0, -10);
  uint32_t checksum = 2166136261u;
  uint32_t total_vertices = 0, total_indices = 0, batches = 0;
  int drawn_frames = 0;
  std::vector<uint32_t> vertex_counts;
  bool all_in_reach = true, materials_kept = true;
  for (int f = 0; f < frames; ++f) {
    // The owner walks a quarter circle of radius 3 about the origin.
    const float a = static_cast<float>(f) * 0.0125f;
    listener.owner = efx_test_at(3.0f * std::cos(a), 1.0f, 3.0f * std::sin(a));
    if (f == shake_ends_at) listener.active.clear();
    if (f == stopped_at) e.stop_ise_effect(id);
    efx_frame_begin(up, dt, &camera);
    Ise::Manager::instance()->update(dt);
    efx_frame_end();
    begin_render_frame();
    if (HasFatalFailure()) return;
    efx_draw();
    const efx_render& rd = efx_render_data();
    const std::vector<efx_vertex> v = read_back<efx_vertex>(rd.vertex_buffers, rd.vertex_slot, rd.vertices_used);
    const std::vector<uint16_t> ix = read_back<uint16_t>(rd.index_buffers, rd.index_slot, rd.indices_used);
    checksum = fnv1a(checksum, v.data(), v.size() * sizeof(efx_vertex));
    checksum = fnv1a(checksum, ix.data(), ix.size() * sizeof(uint16_t));
    total_vertices += rd.vertices_used;
    total_indices += rd.indices_used;
    vertex_counts.push_back(rd.vertices_used);
    if (rd.vertices_used != 0) ++drawn_frames;
    for (const efx_vertex& p : v) {
      // Sprites rise at most 2 units a second from the owner's path.
      const float r = std::hypot(p.position[0], p.position[2]);
      if (!(r < 4.5f && p.position[1] > -0.5f && p.position[1] < 4.0f)) all_in_reach = false;
    }
    for (uint16_t i : ix)
      if (i >= rd.vertices_used) all_in_reach = false;
    for (const ngl_mesh_add& add : ngl_current_frame().meshes) {
      ++batches;
      if (add.mesh->sections[0].section->material != &material) materials_kept = false;
    }
  }

  // Plausible before pinned: something drawn on every frame while playing,
  // every vertex near the owner's path, every index inside the frame's
  // vertices, every batch of the resolved material; and all gone at the end.
  for (int f = 0; f < stopped_at; ++f) EXPECT_GT(vertex_counts[f], 0u) << f;
  EXPECT_EQ(vertex_counts.back(), 0u);
  EXPECT_TRUE(all_in_reach);
  EXPECT_TRUE(materials_kept);
  EXPECT_EQ(total_indices % 6, 0u);
  EXPECT_EQ(effects->container->size(), 0);
  EXPECT_EQ(efx_get_state()->particles_in_use, 0);

  // Pinned. Frame 0 holds one sprite and a two-point ribbon (8 vertices); a
  // sprite joins every third frame until ten live (a second's life at one
  // per 100 ms) beside a ribbon of four or five points, 48 to 50 vertices;
  // after the stop at frame 80 the sprites die out and the ribbon shrinks,
  // the last drawn at frame 107. One batch a frame: one instance, one
  // material. The shake is asked after once a frame until the camera lets
  // it go, and is not removed after ending by itself.
  EXPECT_EQ(drawn_frames, 108);
  EXPECT_EQ(total_vertices, 3950u);
  EXPECT_EQ(total_indices, 6348u);
  EXPECT_EQ(batches, 108u);
  EXPECT_EQ(checksum, 1834849912u);
  EXPECT_EQ(folded(listener.calls), "shake+ 1|shake? 1 x60");

  effects->container->default_listener = own_listener;
}

}  // namespace
