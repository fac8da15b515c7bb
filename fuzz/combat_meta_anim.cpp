// The combat states' dodge and block meta animations as mashed objects: a
// written dodge and a written block (the first input byte picks one) whose
// bytes the rest of the input XORs from the start, then read, fixed up and
// asked for a name (the weighted names walk whatever the reader let
// through), and released.
#include <cstdint>
#include <vector>

#include "ai/combat/brain/combat_meta_anims.h"
#include "fixtures/anim_data/combat_meta_anim_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

std::vector<uint8_t> written(bool block) {
  mash_writer w;
  combat_meta_anim_write(w, block ? "combat_block_meta_anim" : "combat_dodge_meta_anim", "meta", "CMB_",
                         {{"a", 0.0f}, {"b", 2.0f}, {"c", 1.0f}});
  return w.finish(16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), bind_combat_meta_anim_classes(), register_mash_classes(), true);
  (void)ready;
  if (size == 0) return 0;
  static const std::vector<uint8_t> images[2] = {written(false), written(true)};
  std::vector<uint8_t> image = images[data[0] & 1];
  for (size_t i = 1; i < size && i - 1 < image.size(); ++i) image[i - 1] ^= data[i];

  fuzz_buffer buffer(image.data(), image.size());
  mash_info info(2, buffer.data(), buffer.size(), true);
  auto* meta = mash_read_object<als::als_meta_anim_by_filename>(info, nullptr, 0);
  if (!meta || !info.ok()) return 0;
  meta->post_unmash();
  hashed_name out;
  meta->resolve_filename(out, nullptr);
  meta->release_members();
  return 0;
}
