// Parameter lists as an owner's walk reads them: a written list of every
// kind (a string, a class value without a block) whose bytes the input
// changes (XORed over the image from the start), then unmashed, set up,
// searched by every name it was written with, grown at run time, merged and
// released, so the value reader, the list's rules and the release run over
// whatever the reader let through.
#include <cstdint>
#include <vector>

#include "fixtures/packs/mash_writer.h"
#include "fixtures/game_data/param_list_writer.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/params/param_list.h"

namespace {

const uint32_t names[] = {0x10, 0x20, 0x30, 0x7FFFFFFFu, 0x80000000u, 0x90000000u, 0xA0000000u, 0xF0000000u,
                          0xFFFFFFF0u};

std::vector<uint8_t> written() {
  param_list_desc d;
  d.values = {
      param_desc::of_float(names[0], 0.25f),       param_desc::of_int(names[1], -7),
      param_desc::of_hash(names[2], 5),            param_desc::of_vector3d(names[3], 1, 2, 3),
      param_desc::of_variance(names[4], 2, 0.5f),  param_desc::of_string(names[5], "some text"),
      param_desc::of_class(names[6], false),       param_desc::of_entity(names[7], 0x18005u),
      param_desc::of_pointer(names[8], 0),
  };
  mash_writer w;
  param_list_write(w, d);
  return w.finish(16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), bind_param_mash_classes(), register_mash_classes(), true);
  (void)ready;
  static const std::vector<uint8_t> image = written();
  std::vector<uint8_t> bytes = image;
  for (size_t i = 0; i < size && i < bytes.size(); ++i) bytes[i] ^= data[i];

  fuzz_buffer buffer(bytes.data(), bytes.size());
  mash_info info(2, buffer.data(), buffer.size(), true);
  auto* list = reinterpret_cast<param_list*>(info.take(0, 8, 32));
  if (list == nullptr) return 0;
  list->unmash(info, nullptr, 0);
  if (!info.ok()) return 0;
  list->reset();
  for (uint32_t name : names) {
    float_variance fv{};
    vector3d v;
    uint32_t word = 0;
    list->get_float(name, 1.0f, nullptr);
    list->get_float_variance(&fv, name, nullptr, nullptr);
    list->get_vector3d(&v, name, nullptr, nullptr);
    list->get_hash(&word, name, 0, nullptr);
    list->get_string(name, "", nullptr);
    list->get_class(name, nullptr, nullptr);
    list->get_kind(name);
  }
  list->set_int(0x15, 3);
  list->set_string(names[5], "replaced");
  param_list copy;
  copy.copy_from(*list);
  list->release();
  param_texts_frame_purge();
  return 0;
}
