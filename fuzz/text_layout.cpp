// Text layout records (".UIP3DT", type 43) through their handler's steps:
// the input is the resource's bytes, loaded in place as a pack entry; each
// element of a loaded record and its strings are read, the five language
// indices too, then it is released.
#include <cstdint>

#include "fuzz_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "ui/widgets/widget_records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  resource_entry entry = fuzz_mashed_entry(buf, 0x3D3Eu);
  if (IGO3DTextParameters* r = unmash_resource<IGO3DTextParameters>(&entry)) {
    for (uint32_t i = 0; i < r->elements.size(); ++i) {
      const IGO3DTextElement* e = r->elements[i];
      if (e == nullptr) continue;
      (void)e->first_string.c_str()[e->first_string.length()];
      (void)e->global_text_name.c_str()[e->global_text_name.length()];
      (void)e->font_index;
    }
    for (uint32_t index : r->language_index) (void)index;
  }
  release_resource<IGO3DTextParameters>(&entry);
  return 0;
}
