// Widget layout records (".UIP3DW", type 42) through their handler's steps:
// the input is the resource's bytes, loaded in place as a pack entry; a
// loaded record's strings and both binding vectors are read and its
// placement recomputed, then it is released. A refused image keeps no
// object; a loaded one gives back every string it counted.
#include <cstdint>

#include "fuzz_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "ui/widgets/widget_records.h"

namespace {

void read_bindings(const igo_record_vector<IGO3DNameBinding>& v) {
  for (uint32_t i = 0; i < v.size(); ++i) {
    const IGO3DNameBinding* b = v[i];
    if (b == nullptr) continue;
    (void)b->member_name.c_str()[b->member_name.length()];
    (void)b->record_name.c_str()[b->record_name.length()];
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  resource_entry entry = fuzz_mashed_entry(buf, 0x3D3Du);
  if (IGO3DWidgetParameters* r = unmash_resource<IGO3DWidgetParameters>(&entry)) {
    for (const mString* s : {&r->first_string, &r->model_name, &r->first_anim, &r->second_anim, &r->third_anim})
      (void)s->c_str()[s->length()];
    read_bindings(r->text_bindings);
    read_bindings(r->widget_bindings);
    r->ComputePlacement();
  }
  release_resource<IGO3DWidgetParameters>(&entry);
  return 0;
}
