// The shader manager with the renderer's shader library on the device: the input is a run of
// shader resources, each a byte of kind (bit 0: pixel, else vertex) and name
// (bits 1-2: one of four names, so names load again), a byte of length in
// words, and that many words of byte code (what is left, when shorter), made
// as the shader handlers make them when a pack loads. After each, the name's
// slot holds what the manager finds for it; then every shader is released.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_shader_library.h"
#include "resources/handlers/shader_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  // The renderer's shader library on the stand-in device, without the rest
  // of the renderer: only the library reads the device here.
  nglDevice = fuzz_create_device();
  ngliInstallShaderLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  while (in.size > 0) {
    const uint8_t kind = in.byte();
    const size_t want = size_t{in.byte()} * 4;
    const size_t n = want < in.size ? want : in.size;
    fuzz_buffer code(in.data, n);
    in.data += n;
    in.size -= n;
    const uint32_t name = 0x5AD0u + ((kind >> 1) & 3u);
    if ((kind & 1) != 0) {
      void** slot = g_shader_manager.create_pixel_shader(name, code.data(), code.size());
      if (slot == nullptr || *slot != g_shader_manager.find_pixel_shader(name)) __builtin_trap();
    } else {
      void** slot = g_shader_manager.create_vertex_shader(name, code.data(), code.size());
      if (slot == nullptr || *slot != g_shader_manager.find_vertex_shader(name)) __builtin_trap();
    }
  }
  g_shader_manager.clear();
  return 0;
}
