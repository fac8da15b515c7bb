// Text files (type 3) through their handler's steps: the input is the
// resource's bytes, loaded in place as a pack entry. A loaded text is a
// string of its stated length whose end lies inside the entry; it is read in
// full and released again.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "resources/handlers/small_resources.h"

namespace {

volatile size_t sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  fuzz_load_mashed<text_resource>(buf, [&](text_resource& file) {
    const char* text = file.text.c_str();
    if (text == nullptr) return;
    const int length = file.text.length();
    if (length < 0 || text[length] != '\0') __builtin_trap();
    for (int i = 0; i < length; ++i) sink = sink + static_cast<uint8_t>(text[i]);
  });
  return 0;
}
