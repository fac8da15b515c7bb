// Script executables and variable files through the real load path; the
// first input byte chooses:
//   0: the reader alone (walk, checks, post-load), then teardown;
//   1: the walk and post-load only, as a resource handler that fixes
//      records up hands the executable over, then the manager's load
//      (its own checks, binding, linking) against loaded master files,
//      and the unload of everything;
//   2: as 1 with the master files missing at the load, so linking is
//      deferred and happens when they arrive;
//   3: a variable file (walk, checks, post-load) and lookups by name.
// The image lies at the very end of its allocation, so a read past it is
// reported; every load must end cleanly, leaving no memory behind.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fixtures/scripts/writers/script_variables_writer.h"
#include "fuzz_support.h"
#include "resources/mash/mash_info.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_executable_reader.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/script_var_container.h"

namespace {

script_executable* offered = nullptr;
script_var_container* files[2] = {nullptr, nullptr};
bool offer_files = true;
std::unique_ptr<uint32_t[]> file_bytes[2];

script_executable* find_executable(resource_key, uint32_t* out_word) {
  *out_word = 0;
  return offered;
}

script_var_container* find_var_file(resource_key, uint32_t* out_word, bool game) {
  *out_word = 0;
  return offer_files ? files[game ? 0 : 1] : nullptr;
}

// Small master files: the fuzzer reaches their offsets from the code.
void make_file(int which) {
  script_variables_writer w;
  w.num(which == 0 ? "gv_a" : "sv_a", 1.0f);
  w.word(which == 0 ? "gv_b" : "sv_b", 2);
  w.add(which == 0 ? "gv_vector" : "sv_vector", 12);
  const std::vector<uint8_t> bytes = w.build();
  file_bytes[which].reset(new uint32_t[bytes.size() / 4 + 1]());
  std::memcpy(file_bytes[which].get(), bytes.data(), bytes.size());
  files[which] = script_var_container_load_image(reinterpret_cast<uint8_t*>(file_bytes[which].get()),
                                                 static_cast<uint32_t>(bytes.size()));
  if (files[which] == nullptr) __builtin_trap();
}

script_executable* walk_only(fuzz_buffer& image) {
  mash_info info(2, image.data(), image.size(), true);
  auto* exe = info.ok() ? reinterpret_cast<script_executable*>(info.take(0, 4, sizeof(script_executable))) : nullptr;
  if (exe == nullptr || !script_executable_unmash(exe, info) || !info.ok()) return nullptr;
  script_executable_post_unmash(exe);
  return exe;
}

void through_manager(fuzz_buffer& image, bool deferred) {
  script_executable* exe = walk_only(image);
  if (exe == nullptr) return;
  offered = exe;
  if (deferred) g_script_manager->release_master_var_files();
  g_script_manager->load_script_executable(resource_key(1, 9), 0, 0, 0);
  if (deferred) g_script_manager->load_master_var_files();
  g_script_manager->unload_all();
  offered = nullptr;
  script_executable_teardown(exe);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  script_manager_create();
  g_script_manager->set_hooks(nullptr, &find_executable, &find_var_file);
  make_file(0);
  make_file(1);
  g_script_manager->load_master_var_files();
  create_script_ref_table();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const uint8_t mode = in.byte() % 4;
  fuzz_buffer image(in.data, in.size, 4);
  switch (mode) {
    case 0:
      if (script_executable* exe = script_executable_load_image(image.data(), image.size()))
        script_executable_teardown(exe);
      break;
    case 1:
    case 2:
      through_manager(image, mode == 2);
      break;
    default:
      if (script_var_container* c = script_var_container_load_image(image.data(), image.size())) {
        for (const char* name : {"gv_a", "sv_a", "a", "peds_enabled"})
          if (uint8_t* at = c->find_address(name)) {
            uint32_t v;
            std::memcpy(&v, at, 4);
            (void)v;
          }
      }
      break;
  }
  return 0;
}
