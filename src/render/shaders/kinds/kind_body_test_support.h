/*
 * Gives each test a current scene with its own environment, two cascade distances and a three-bone
 * section, then hands out items whose draw function is called straight on a node. SetUp installs
 * the scene, item() wires an instance, its material and the shared section into a node, set_param
 * and set_tint add instance parameters, and draw() clears the device log before it runs the body.
 * The static helpers read that log and the draw snapshots back as uploads, registers, render
 * states and constant rows. Parameters are kept as addresses, so whatever they point to must
 * outlive the draw.
 */
#pragma once
// A scene, environments, shadow cascades and a skinned section for the
// material bodies' tests, and items (instance, material, node) that a test
// draws by calling the body directly.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/city/passes/shadows.h"
#include "render/city/render_data/render_data.h"
#include "render/city/view/world_view.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words_test_support.h"
#include "render/ngl/textures/ngl_overlay_test_support.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/scene_nodes/scene_node_test_support.h"
#include "render/shaders/kinds/character_draw.h"
#include "render/shaders/fillers/constant_fillers.h"

namespace kind_body_test_support {

// One instance at (4, 0, -6) with its own environment, its material and
// its node; `draw` is the kind's body.
struct kind_item {
  const char* name = "";
  std::function<void(qn_kind_node&)> draw;
  material_words<112> material;
  // Two words of presence bits, one bit for each parameter number, then 64 value words.
  uint32_t instance_data[2 + 64] = {};
  alignas(64) nglMeshInstance instance{};
  nglMesh mesh{};
  qn_kind_node node;
  // Kept in the item because the parameter words hold its address, not its value; a caller's
  // temporary would be gone by the time of the draw.
  vector4 tint;
};

class kind_body_test : public ngl_overlay_test::renderer_test {
 protected:
  nglScene scene{};
  nglScene* previous = nullptr;
  nglLightContext light_context{};
  scene_param_block params;
  environment_state scene_env{};
  environment_state own_env{};
  nglMeshSection* section = nullptr;
  // Backing store of section->bones; resizing it may move the storage, so the section's pointer
  // has to be set again after each change.
  std::vector<uint16_t> bones;
  std::vector<kind_item*> items;

  void SetUp() override {
    renderer_test::SetUp();
    // A fatal failure in the base SetUp just returns from that function, so without this test the
    // lines below would run on without a renderer.
    if (HasFatalFailure()) return;
    cowbell_frame_begin();
    character_draw_forget_reports();
    // A number handed out earlier is kept; the scene parameter is registered here just while the
    // variable still holds ~0u.
    if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
    mesh_params_register();
    scene.view.set_identity();
    // With a zero normal the plane equation gives -1000 for every point, so the frustum result
    // does not depend on where an item stands.
    for (vector4& plane : scene.frustum) plane = {0.0f, 0.0f, 0.0f, -1000.0f};
    // Multiplied after the items' placement (4, 0, -6), this gives a last row of (3.8, -1.6,
    // -0.25, -2), for example 4 × 0.5 - 6 × 0.2 + 3 = 3.8 in the first column.
    const float vp[4][4] = {{0.5f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.3f, 0.0f}, {0.2f, 0.0f, 0.125f, 1.0f},
                            {3.0f, -2.0f, 0.5f, 4.0f}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) scene.world_to_target.m[r][c] = vp[r][c];
    scene.params = reinterpret_cast<ngl_scene_params*>(&params);
    scene.param_slots = 64;
    scene.camera_position = vector4(0, 50, 0, 1);
    scene.scene_time = 1.3f;
    // The list's own end marker as its head makes a list without lights.
    light_context.lights = ngl_light_list_end(&light_context);
    scene.light_context = &light_context;
    // The value and its presence bit go together; the 64-bit mask needs the number below 64, the
    // same bound as param_slots.
    params.values[environment_scene_param] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&scene_env));
    params.present = uint64_t{1} << environment_scene_param;
    previous = nglSetCurrentScene(&scene);
    scene_env.exposure = 0.5f;
    // The two exposures differ, so a body that took the scene's environment instead of the
    // instance's would upload 0.5 where 1.75 is due.
    own_env.exposure = 1.75f;
    for (environment_state* e : {&scene_env, &own_env}) {
      e->surface_colour_matrix.set_identity();
      e->ambient_colour_matrix.set_identity();
      e->light_colour_matrix.set_identity();
    }
    // Halves the first component and adds 0.25 to the second through the offset row: colour (1, 1,
    // 1) becomes (0.5, 1.25, 1).
    own_env.surface_colour_matrix.m[0][0] = 0.5f;
    own_env.surface_colour_matrix.m[3][1] = 0.25f;
    section = nglCreateMeshSection(D3DPT_TRIANGLELIST, 3, 3, &pcuv_vertex_format);
    ASSERT_NE(section, nullptr);
    section->sphere = {1.0f, 0.0f, 0.0f, 2.0f};
    with_bones(3);
    g_world_view.shadows_enabled = true;
    g_shadow_cascades[0].far_distance = 20.0f;
    g_shadow_cascades[1].far_distance = 114.8f;
  }
  void TearDown() override {
    for (kind_item* i : items) delete i;
    for (int c = 0; c < 2; ++c) g_shadow_cascades[c] = {};
    g_world_view.shadows_enabled = false;
    // GoogleTest runs TearDown after a failed SetUp too, so the section can still be null. Its
    // bones are taken off because they lie in this fixture's vector.
    if (section != nullptr) section->bones = nullptr, section->bone_count = 0;
    nglSetCurrentScene(previous);
    ngl_release_frame_arena();
    cowbell_frame_reset();
    renderer_test::TearDown();
  }
  // Gives the section n bones, entry b naming bone b. A test may call it again for another count,
  // but the section must exist.
  void with_bones(uint32_t n) {
    bones.assign(n, 0);
    for (uint32_t b = 0; b < n; ++b) bones[b] = uint16_t(b);
    section->bones = bones.data();
    section->bone_count = n;
  }

  // An opaque item; the seven (scale, offset) pairs from word `channels`
  // get scale 1 and offset 0.
  kind_item& item(const char* name, std::function<void(qn_kind_node&)> draw, int channels) {
    // The node, the instance and the parameter words point into the item itself, so it stays at
    // one heap address until TearDown deletes it; items held by value would move when the vector
    // grew.
    kind_item* i = new kind_item;
    items.push_back(i);
    i->name = name;
    i->draw = std::move(draw);
    i->mesh.sphere = {1.0f, 2.0f, 3.0f, 10.0f};
    i->mesh.extents = {1.0f, 1.0f, 1.0f, 0.0f};
    i->instance.local_to_world.set_identity();
    i->instance.local_to_world.m[3][0] = 4.0f;
    i->instance.local_to_world.m[3][2] = -6.0f;
    i->instance.mesh = &i->mesh;
    i->instance.instance_data = i->instance_data;
    put_instance_environment(i->instance_data, &own_env);
    // With channels 30 the words 30, 32 and so on to 42 get 1. A negative position leaves the
    // material as it is.
    if (channels >= 0)
      for (int c = 0; c < 14; c += 2) i->material.set_float(channels + c, 1.0f);
    i->node.instance = &i->instance;
    i->node.section = section;
    i->node.material = i->material.material();
    return *i;
  }
  // Number 35 sets bit 3 of word 1 and puts the address in word 37. The number must be below 64.
  void set_param(kind_item& i, uint32_t number, const void* value) {
    i.instance_data[number >> 5] |= 1u << (number & 31);
    i.instance_data[2 + number] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  }
  void set_tint(kind_item& i, vector4 t) {
    i.tint = t;
    set_param(i, mesh_param.tint, &i.tint);
  }
  // The log is cleared first, so the helpers below see this item's calls alone; results of an
  // earlier draw must be copied out before the next one.
  void draw(kind_item& i) {
    d3d9_control_clear_log();
    i.draw(i.node);
  }
  static const std::vector<d3d9_draw_snapshot>& draws() { return d3d9_control_current_frame().draws; }
  // The constant uploads and draws of the log, in order.
  static std::vector<std::string> upload_calls() {
    std::vector<std::string> out;
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name == "SetPixelShaderConstantF") out.push_back("ps " + c.args);
      if (c.name == "SetVertexShaderConstantF") out.push_back("vs " + c.args);
      if (c.name.rfind("Draw", 0) == 0) out.push_back("draw");
    }
    return out;
  }
  // The register of a constant of a program the draw bound, -1 without it.
  static int register_of(const d3d9_shader_info* program, const std::string& name) {
    const d3d9_blob::constant* c = program != nullptr ? program->find(name) : nullptr;
    return c != nullptr ? c->register_index : -1;
  }
  // A render state's value at the log's first draw: the last value set
  // before it, else `before`.
  static uint32_t state_at_draw(uint32_t state, uint32_t before) {
    for (const d3d9_call& c : d3d9_control_current_frame().calls) {
      if (c.name.rfind("Draw", 0) == 0) return before;
      unsigned s = 0, value = 0;
      // Both numbers must parse before the state is compared, so an entry in another form is
      // passed over.
      if (c.name == "SetRenderState" && std::sscanf(c.args.c_str(), "%u, %u", &s, &value) == 2 && s == state)
        before = value;
    }
    return before;
  }
  static vector4 row(const d3d9_constant_image& image, int r) {
    return {image[r * 4], image[r * 4 + 1], image[r * 4 + 2], image[r * 4 + 3]};
  }
  // The named pixel (or vertex) constant's value in the draw, row `element`.
  static vector4 constant(const d3d9_draw_snapshot& d, const char* name, bool pixel = true, int element = 0) {
    const int r = register_of((pixel ? d.pixel_shader : d.vertex_shader).get(), name);
    // EXPECT_GE records the failure but does not stop, so the next line must still guard the
    // negative register; a missing constant reads as zeros.
    EXPECT_GE(r, 0) << name;
    return r < 0 ? vector4(0, 0, 0, 0) : row(*(pixel ? d.ps_constants : d.vs_constants), r + element);
  }
  // The items' local_to_world for working out expected values; its translation has to stay equal
  // to the one set in item().
  static matrix4x4 placement() {
    matrix4x4 l;
    l.set_identity();
    l.m[3][0] = 4.0f, l.m[3][2] = -6.0f;
    return l;
  }
};

}  // namespace kind_body_test_support
