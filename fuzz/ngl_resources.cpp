// Renderer resources in merged packages: the renderer is started once on the
// stand-in device (its resource types registered, the built-in package
// loaded, its lookup resolving references); each input is opened as a
// package, every entry going through the renderer's handlers, the textures
// it registered bound, and the package closed. The renderer's other types
// join by registering their handlers at its start-up.
#include <cstdint>

#include "fuzz_support.h"
#include "render/ngl/ngl.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_package.h"
#include "win32/user/user_test_window.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  HWND window = platform::create_test_render_window(64, "fuzz");
  nglSetWindowed(true);
  nglSetVideoMode(64, 48, false);
  if (!nglSetWindowAndInit(window)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size, 4096);
  apk_directory* dir = apk_open(buf.data(), buf.size());
  if (dir == nullptr) return 0;
  // Whatever the package's textures became, binding them is safe.
  if (apk_entry* first = apk_find_block_entries(dir, apk_tag("TEX")); first != nullptr) {
    for (uint32_t frame = 0; frame < 3; ++frame) {
      ngl_texture_animation_frame = frame;
      nglBindTexture(0, nglGetTexture(first->hash), 0x73, 1);
    }
  }
  // A package inside memory it was handed never owns that memory.
  dir->flags &= ~apk_flag_owns_memory;
  apk_close(dir);
  return 0;
}
