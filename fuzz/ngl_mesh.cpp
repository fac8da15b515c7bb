// Renderer meshes of merged packages ("MESH" 2): the input is a package,
// opened with the renderer's mesh handler registered and a device to put
// the meshes on, then closed. Every record is checked before it is used:
// nothing may be read outside the input, and whatever was made on the
// device is given back at the close.
#include <cstdint>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fuzz_support.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"

namespace {

// Every material reference finds this one, bound to the empty shader.
nglMaterial material;

void* resolve(const uint32_t*, uint32_t tag) { return tag == apk_tag("MAT") ? &material : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  nglDevice = fuzz_create_device();
  material.name = named_hash("fuzz_material");
  ngl_material_bind(&material);
  ngl_register_mesh_resource_type();
  apk_set_reference_resolver(resolve);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t live = d3d9_control_live_objects();
  fuzz_buffer buf(data, size, 4096);
  apk_directory* dir = apk_open(buf.data(), buf.size());
  if (dir != nullptr) {
    dir->flags &= ~apk_flag_owns_memory;
    apk_close(dir);
  }
  // What a package's meshes made on the device goes with it, except the
  // buffers of meshes kept in a "VRML" record, which outlive their package.
  if (d3d9_control_live_objects() < live) __builtin_trap();
  return 0;
}
