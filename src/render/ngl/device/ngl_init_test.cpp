#include "render/ngl/device/ngl_init.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debug/platform_hooks.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/render_data/ngl/ngl_fx_writer.h"
#include "win32/win_user.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/shaders/kinds/kind_table.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/polytube/polytube_draw.h"

namespace {

std::string messages;
void capture(const char* text) { messages += text; }

LRESULT window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

// Starts the renderer on a window of the test's own, as the host does.
struct init_test : ::testing::Test {
  void (*saved)(const char*) = nullptr;
  HWND window = nullptr;
  void SetUp() override {
    saved = platform_hooks.message_output;
    platform_hooks.message_output = capture;
    messages.clear();
    static bool registered = false;
    if (!registered) {
      WNDCLASSA window_class{};
      window_class.lpfnWndProc = window_procedure;
      window_class.lpszClassName = "ngl_init_test";
      registered = RegisterClassA(&window_class) != 0;
    }
    window = CreateWindowExA(0, "ngl_init_test", "ngl_init_test", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    platform_hooks.message_output = saved;
    DestroyWindow(window);
  }
  bool start() { return nglSetWindowAndInit(window); }
};

TEST_F(init_test, StartUpThenShutDownLeavesNoDeviceObject) {
  size_t before = d3d9_control_live_objects();
  ASSERT_TRUE(start());
  EXPECT_TRUE(nglIsInitialised());
  EXPECT_NE(nglDevice, nullptr);
  EXPECT_GT(d3d9_control_live_objects(), before);
  // The walk ran: every shader has its id and its registry entry.
  EXPECT_EQ(nglFindShader(ngl_shader_registry, named_hash("PCUV")), &ngl_pcuv_shader);
  EXPECT_EQ(ngl_pcuv_shader.id, 26u);
  EXPECT_EQ(ngl_default_material.shader, &ngl_empty_shader);
  // Every program of every kind-table row, the two start-up pairs, the
  // bright filter's screen programs (a vertex shader and four pixel
  // shaders) and PCUV's declaration; besides them the device's own
  // built-in shaders and the opaque shadow casters' pixel program.
  size_t row_programs[2] = {};
  for (const shader_kind_row& row : shader_kind_table())
    for (const bool pixel : {false, true}) row_programs[pixel ? 1 : 0] += shader_kind_programs(row, pixel).size();
  EXPECT_EQ(d3d9_control_count("CreateVertexShader"), row_programs[0] + 2u + 1u + ngl_builtin_vertex_shader_count);
  EXPECT_EQ(d3d9_control_count("CreatePixelShader"), row_programs[1] + 2u + 4u + ngl_builtin_pixel_shader_count + 1u);
  EXPECT_NE(pcuv_vertex_format.declaration, nullptr);
  EXPECT_EQ(pcuv_vertex_format.stride, 16u);

  // A material bound while the renderer runs goes with the registries.
  nglMaterial material;
  material.name = named_hash("init_test_material");
  material.shader_hash = compute_string_hash("pcuv");
  ngl_material_bind(&material);
  EXPECT_EQ(material.shader, &ngl_pcuv_shader);
  EXPECT_EQ(ngl_find_material(material.name.hash.value), &material);
  // The polytubes' grid and strips, made on this device by the first tube.
  polytube_create_shared_resources();
  EXPECT_EQ(polytube_device_buffers().device, nglDevice);

  nglShutdown();
  EXPECT_EQ(polytube_device_buffers().device, nullptr);
  EXPECT_EQ(ngl_find_material(material.name.hash.value), nullptr);
  EXPECT_EQ(ngl_resource_dictionaries[ngl_registry_materials].header, nullptr);
  EXPECT_EQ(pcuv_vertex_format.declaration, nullptr);
  EXPECT_FALSE(nglIsInitialised());
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
  EXPECT_EQ(nglDevice, nullptr);
  EXPECT_EQ(ngl_shader_registry->header, nullptr);
  EXPECT_EQ(ngl_geometry_shader_registry->header, nullptr);
  EXPECT_TRUE(messages.empty()) << messages;
}

TEST_F(init_test, MaterialKindNodesDrawSolidWhateverTheLastFillMode) {
  ASSERT_TRUE(start());
  nglScene scene{};
  scene.view.set_identity();
  nglScene* previous = nglSetCurrentScene(&scene);
  // Room for every word the kinds' node creation reads (qn_phat's context
  // reads past word 40).
  uint32_t material[128] = {};
  nglMeshInstance instance{};
  nglMeshSection section{};
  for (const char* kind : {"qn_road", "qn_bright_filter", "qn_phat"}) {
    SCOPED_TRACE(kind);
    nglFindShader(ngl_shader_registry, named_hash(kind))
        ->create_node(&instance, &section, reinterpret_cast<nglMaterial*>(material));
    ASSERT_NE(scene.opaque.head, nullptr);
    nglSetFillMode(D3DFILL_WIREFRAME);
    scene.opaque.head->render();
    DWORD mode = 0;
    nglDevice->GetRenderState(D3DRS_FILLMODE, &mode);
    EXPECT_EQ(mode, static_cast<DWORD>(D3DFILL_SOLID));
  }
  nglSetCurrentScene(previous);
  ngl_release_frame_arena();
  nglShutdown();
}

TEST_F(init_test, ASecondStartUpHandsOutTheSameIds) {
  ASSERT_TRUE(start());
  nglShutdown();
  ASSERT_TRUE(start());
  EXPECT_EQ(ngl_fx_shader.id, 0u);
  EXPECT_EQ(ngl_pcuv_shader.id, 26u);
  EXPECT_EQ(ngl_morph_geometry_shader.id, 0u);
  nglShutdown();
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
}

TEST_F(init_test, AStartUpCountsFramesFromZeroAgain) {
  // The start-up's own steps after the reset raise the count a little; a
  // second start-up ends where the first did, whatever ran in between.
  ASSERT_TRUE(start());
  const uint32_t after_start_up = ngl_present_counter();
  for (int i = 0; i < 50; ++i) nglUnbindDeviceState();
  ngl_count_present();
  nglShutdown();
  ASSERT_TRUE(start());
  EXPECT_EQ(ngl_present_counter(), after_start_up);
  nglShutdown();
}

TEST_F(init_test, ADeviceThatCannotBeCreatedStopsStartUpWithAMessage) {
  // No Direct3D object, then a Direct3D object that refuses the device.
  for (void (*fail)(bool) : {d3d9_control_fail_create, d3d9_control_fail_create_device}) {
    messages.clear();
    fail(true);
    EXPECT_FALSE(start());
    fail(false);
    EXPECT_FALSE(nglIsInitialised());
    EXPECT_NE(messages.find("could not be created"), std::string::npos) << messages;
    // Nothing of the walk ran.
    EXPECT_EQ(nglFindShader(ngl_shader_registry, named_hash("PCUV")), nullptr);
    nglShutdown();
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
  }
}

TEST_F(init_test, TheMeshTypeIsRegisteredWhileTheRendererRuns) {
  ASSERT_TRUE(start());
  EXPECT_NE(apk_find_block_handler(apk_tag("MESH"), 2), nullptr);
  nglShutdown();
  EXPECT_EQ(apk_find_block_handler(apk_tag("MESH"), 2), nullptr);
  // A second start-up registers it again.
  ASSERT_TRUE(start());
  EXPECT_NE(apk_find_block_handler(apk_tag("MESH"), 2), nullptr);
  nglShutdown();
}

// Every entry of a list has this key, so the list empties front to back
// without reading its objects.
struct unread_key {
  static uint32_t of(const void*) { return 0; }
};

// The process end gives pack memory back without unloading the packs: the
// shut-down then frees what the effects' loads made, their device shaders
// included, and reads nothing of the effects themselves (the sanitizer
// build checks that).
TEST_F(init_test, TheShutDownFreesWhatEffectsOfUnreleasedPacksMade) {
  ASSERT_TRUE(start());
  const std::vector<uint8_t> bytes = ngl_fx_writer::package({ngl_fx_writer::simple_effect("kept")});
  const size_t size = (bytes.size() + 4095) & ~size_t{4095};
  auto* memory = static_cast<uint8_t*>(std::aligned_alloc(4096, size));
  ASSERT_NE(memory, nullptr);
  std::memcpy(memory, bytes.data(), bytes.size());
  ASSERT_NE(apk_open(memory, static_cast<uint32_t>(bytes.size())), nullptr);
  auto* effect = static_cast<nglFXEffect*>(nglGetFX(compute_string_hash("kept")));
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(effect->variants, nullptr);
  std::free(memory);
  nglShutdown();
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
  // The shut-down leaves the freed effect in the effect registry, where a
  // later look-up in this process would read its key: drop the entries.
  ngl_resource_dictionaries[ngl_registry_effects].clear<unread_key>();
}

}  // namespace
