#include "render/ngl/device/ngl_init.h"

#include "common/call_log.h"
#include "core/debug/debug.h"
#include "crt/crt.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/device/ngl_init_list.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/shaders/ngl_shader_library.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/frame/ngl_stats.h"
#include "render/polytube/polytube_draw.h"

namespace {

bool initialised = false;

// Registries of resources whose name record heads the object, and the
// texture registry, whose name record follows two words.
constexpr ngl_registry_index named_resource_registries[] = {ngl_registry_fonts, ngl_registry_morphs,
                                                            ngl_registry_meshes, ngl_registry_materials};

}  // namespace

bool nglInit() {
  platform::call_log_record("engine", "nglInit");
  _controlfp(_PC_24, _MCW_PC);
  nglStatsInit();
  // Meshes and textures stamped before a shut-down compare against a frame
  // count that starts again.
  ngl_reset_present_counter();
  if (!ngl_device_create()) {
    debug_printf("NGL: the Direct3D device could not be created; the renderer does not start.\n");
    return false;
  }
  // The material and texture types (their registries are the renderer's
  // named dictionaries, empty until first use); the other types register
  // from the start-up list.
  ngl_register_resource_types();
  // Every shader takes its id, registers and makes its device shaders;
  // every start-up function runs.
  ngl_shader_modules_init();
  ngl_run_init_list();
  nglLoadBuiltinResources();
  ngliInstallShaderLibrary();
  ngliListInit();
  initialised = true;
  return true;
}

void nglShutdown() {
  platform::call_log_record("engine", "nglShutdown");
  ngl_release_all_scenes();
  ngl_free_frame_arena();
  // What the start-up walk made on the device goes before the device, and
  // so do the polytubes' shared buffers.
  ngl_release_start_up_device_objects();
  polytube_release_device_buffers();
  ngl_unload_builtin_resources();
  // The registries go before the device: its release frees the built-in
  // 1 x 1 textures, which the texture registry still names.
  nglShaderRegistryClear(ngl_shader_registry);
  nglGeometryShaderRegistryClear(ngl_geometry_shader_registry);
  for (ngl_registry_index index : named_resource_registries)
    ngl_resource_dictionaries[index].clear<ngl_resource_name_key>();
  ngl_resource_dictionaries[ngl_registry_textures].clear<skip_list_word3_key>();
  // Effects of packs never unloaded made shaders on the device.
  ngl_fx_release_unreleased_effects();
  ngl_device_release();
  ngl_unregister_resource_types();
  ngl_fx_free_all_light_variants();
  ngl_free_builtin_resources();
  // A later start-up hands out the same ids again.
  ngl_reset_shader_ids();
  initialised = false;
}

bool nglIsInitialised() { return initialised; }
