// Meta animations of the logic system (linear blends and swings) as mashed
// objects: a written blend and a written swing whose bytes the input
// changes (the first input byte picks the object, the rest are XORed over
// its image from the start), then read, fixed up and played through an
// instance, so the entry walk and the evaluation run over whatever the
// reader let through.
#include <cstdint>
#include <vector>

#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/controller/animation_controller.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/anim_data/meta_anim_writer.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

std::vector<uint8_t> written(bool swing) {
  mash_writer w;
  if (swing)
    meta_write_swing(w, "swing", {"a", "b", "c", "d", "e", "f", "g", "h"});
  else
    meta_write_linear_blend(w, "blend", {"walk", "jog", "run"});
  return w.finish(16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), als::bind_meta_anim_mash_classes(), register_mash_classes(), true);
  (void)ready;
  if (size == 0) return 0;
  static const std::vector<uint8_t> images[2] = {written(false), written(true)};
  std::vector<uint8_t> image = images[data[0] & 1];
  for (size_t i = 1; i < size && i - 1 < image.size(); ++i) image[i - 1] ^= data[i];

  fuzz_buffer buffer(image.data(), image.size());
  mash_info info(2, buffer.data(), buffer.size(), true);
  auto* meta = mash_read_object<als::als_meta_anim_base>(info, nullptr, 0);
  if (!meta || !info.ok()) return 0;
  meta->post_unmash();
  anim_slot slot{};
  meta->create_instance(&slot, nullptr, 0, 0, nullptr, meta, nullptr, nullptr);
  if (slot.meta) {
    slot.meta->get_duration();
    slot.meta->is_looping();
    delete slot.meta;
  }
  meta->release_members();
  return 0;
}
