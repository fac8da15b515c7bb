// Merged packages (APKF): the input is a package, opened, its references
// resolved, every entry loaded through registered block handlers (which
// check that what they are handed lies inside the input) and closed.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"

namespace {

fuzz_buffer* current = nullptr;

bool inside(const void* p, size_t bytes) {
  auto* b = static_cast<const uint8_t*>(p);
  return b >= current->data() && b + bytes <= current->data() + current->size();
}

void check_entry(apk_directory* dir, apk_entry* e, uint8_t** sections, void*) {
  if (!inside(e, sizeof(apk_entry))) __builtin_trap();
  for (uint32_t j = 0; j < dir->section_count; ++j)
    if (sections[j] != nullptr && !inside(sections[j], 0)) __builtin_trap();
}

void* fixed_resolver(const uint32_t*, uint32_t) { return reinterpret_cast<void*>(uintptr_t{0x1000}); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  // The block kinds the seeds carry (tools/fixtures apk_writer samples).
  for (const char* tag : {"TEX", "MESH", "SKEL", "ANIM"})
    for (uint32_t version = 0; version < 4; ++version)
      apk_register_block_handler(apk_tag(tag), version, check_entry, check_entry, nullptr);
  apk_set_reference_resolver(fixed_resolver);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size, 4096);
  current = &buf;
  apk_directory* dir = apk_open(buf.data(), buf.size());
  if (dir != nullptr) {
    if (!inside(dir, sizeof(apk_directory))) __builtin_trap();
    for (uint32_t j = 0; j < dir->section_count; ++j)
      if (!inside(dir->sections[j].data, dir->sections[j].size)) __builtin_trap();
    // A package inside memory it was handed never owns that memory.
    dir->flags &= ~apk_flag_owns_memory;
    apk_close(dir);
  }
  current = nullptr;
  return 0;
}
