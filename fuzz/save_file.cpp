// Save files: the input is slot 1's file ("Save 1") in the user folder the
// porting library hands out. The storage service lists the slots and loads
// the slot; a load holds exactly the file or nothing, and a second slot's
// save is never touched.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/saves/storage.h"
#include "fixtures/game_data/save_writer.h"
#include "fuzz_support.h"
#include "twl/twl_control.h"

namespace {
std::vector<uint8_t> other_save;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  twl_control_reset();
  twl_control_set_user_folder(fuzz_folder());
  save_writer w;
  w.pattern(100, 3);
  other_save = w.file();
  save_writer::write(fuzz_folder() + "/Save 2", other_save);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write_file("Save 1", data, size);
  soap::storage_pc storage;
  storage.init(4, 0, save_writer::max_payload);
  storage.request_enumerate(0);
  storage.request_load(0, 0);
  const uint32_t length = storage.get_payload_length();
  if (length != 0) {
    // Loaded: the payload is the file's, behind its length word.
    if (length + 4 != size || std::memcmp(storage.get_payload(), data + 4, length) != 0) __builtin_trap();
  }
  storage.request_load(0, 1);
  if (storage.get_payload_length() != other_save.size() - 4) __builtin_trap();
  return 0;
}
