/*
 * Sets up a fuzzing process and hands the input bytes on as a file or as guarded heap memory.
 * Files land in one folder that lives as long as the process, so writing the same name again
 * replaces the earlier contents. Failed set-up or file writing ends the process instead of
 * returning an error.
 */
#include "fuzz_support.h"

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/call_log.h"
#include "core/debug/platform_hooks.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "win32/user/user_test_window.h"

void fuzz_quiet() {
  // Nothing reads the stand-ins' call log here; a log that grows with every
  // input would also make each input look like a leak to the fuzzer.
  platform::call_log_set_capacity(0);
  // Only the exact value "1" keeps the messages; unset, empty or "0" all drop them.
  const char* verbose = std::getenv("RUVADE_FUZZ_VERBOSE");
  if (verbose != nullptr && std::strcmp(verbose, "1") == 0) return;
  platform_hooks.message_output = [](const char*) {};
}

const std::string& fuzz_folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ruvade_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    std::string made = pattern;
    // The exit handler is a plain function pointer and cannot capture, hence the static. It is
    // constructed before atexit registers the handler, so it is destroyed only after the handler
    // has run.
    static std::string removed_at_exit;
    removed_at_exit = made;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return made;
  }();
  return folder;
}

std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = fuzz_folder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}

fuzz_buffer::fuzz_buffer(const uint8_t* data, size_t size, size_t alignment) : size_(size) {
  // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become 32, with the last 12
  // poisoned. An empty input still gets one unit, all of it poisoned.
  rounded_ = size == 0 ? alignment : (size + alignment - 1) / alignment * alignment;
  data_ = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded_));
  if (size != 0) std::memcpy(data_, data, size);
  ASAN_POISON_MEMORY_REGION(data_ + size_, rounded_ - size_);
}

fuzz_buffer::~fuzz_buffer() {
  ASAN_UNPOISON_MEMORY_REGION(data_ + size_, rounded_ - size_);
  std::free(data_);
}

IDirect3DDevice9* fuzz_create_device() {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 16;
  p.BackBufferHeight = 16;
  p.BackBufferFormat = D3DFMT_A8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = platform::create_test_render_window(16, "fuzz");
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  IDirect3DDevice9* device = nullptr;
  if (d3d == nullptr || d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, p.hDeviceWindow,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) != D3D_OK)
    __builtin_trap();
  d3d9_control_set_logging(false);
  return device;
}
