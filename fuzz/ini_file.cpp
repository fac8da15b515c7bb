// Ini files: the input is "case.ini" in a folder of its own, read by the real
// reader into a few development options of every kind. The input also
// includes itself and a second file ("other.ini", the input's second half),
// so include chains, nesting and self-inclusion are reached.
#include <cstdint>
#include <cstring>

#include "common/host_path.h"
#include "core/debug/host_file.h"
#include "core/options/development_option.h"
#include "core/options/ini_file.h"
#include "fuzz_support.h"

namespace {

development_option<bool> fuzz_flag("Fuzz", "", "FLAG", "", false);
development_option<int32_t> fuzz_count("Fuzz", "", "COUNT", "", 7);
development_option<float> fuzz_scale("Fuzz", "", "SCALE", "", 1.0f);
development_option<mString> fuzz_name("Fuzz", "", "NAME", "", "default");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  host_root_path = (platform::windows_path_from_host(fuzz_folder()) + "\\").c_str();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write_file("case.ini", data, size);
  fuzz_write_file("other.ini", data + size / 2, size - size / 2);
  ini_load_file("case.ini");
  // A value is never longer than a token.
  if (fuzz_name.value.length() < 0 || fuzz_name.value.length() > ini_token_capacity) __builtin_trap();
  fuzz_flag.value = false;
  fuzz_count.value = 7;
  fuzz_scale.value = 1.0f;
  fuzz_name.value = "default";
  return 0;
}
