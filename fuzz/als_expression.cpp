// The small records of an animation state as mashed objects: a written
// expression animation data block, a blends list and a cloned animation
// pool whose bytes the input changes (the first input byte picks the
// record, the rest are XORed over its image from the start), then read,
// fixed up, searched, copied onto the heap and released, so the entry walks
// and the deep copy run over whatever the reader let through.
#include <cstdint>
#include <vector>

#include "anim/als/definition/als_blends.h"
#include "anim/als/machine/als_cloned_pool.h"
#include "anim/als/machine/als_expression.h"
#include "fixtures/anim_data/als_expression_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "fuzz_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

std::vector<uint8_t> written(uint32_t which) {
  mash_writer w;
  if (which == 0) {
    als_expression_data_desc data;
    for (int i = 0; i < 3; ++i) {
      als_expression_entry_desc e;
      e.window_start = i == 0 ? -0.5f : 0.25f * i;
      e.window_end = i == 2 ? -0.1f : 1.0f;
      e.expressions.push_back({0x100u + i, 7, 1.0f});
      e.expressions.push_back({0x200u + i, 7, 0.5f});
      data.entries.push_back(e);
    }
    als_write_expression_data(w, data);
  } else if (which == 1) {
    als_blends_list_desc list;
    list.default_blend_time = 0.2f;
    list.blends.push_back({"walk", 0.0f, 0.1f, 0});
    list.blends.push_back({"run", 0.3f, 0.0f, 0});
    als_write_blends_list(w, list);
  } else {
    als_write_cloned_anim_pool(w);
  }
  return w.finish(16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), als::bind_als_expression_mash_classes(), register_mash_classes(), true);
  (void)ready;
  if (size == 0) return 0;
  static const std::vector<uint8_t> images[3] = {written(0), written(1), written(2)};
  std::vector<uint8_t> image = images[data[0] % 3];
  for (size_t i = 1; i < size && i - 1 < image.size(); ++i) image[i - 1] ^= data[i];

  fuzz_buffer buffer(image.data(), image.size());
  mash_info info(2, buffer.data(), buffer.size(), true);
  mash_virtual_base* root = mash_read_object<mash_virtual_base>(info, nullptr, 0);
  if (!root || !info.ok()) return 0;
  root->post_unmash();
  if (root->is_a(als::expression_animation_data::mash_class_hash)) {
    auto* d = static_cast<als::expression_animation_data*>(root);
    for (float t : {0.0f, 0.5f, 1.9f}) als::als_expression_choose(d->find_entry(t, 2.0f));
    als::expression_animation_data copy;
    copy.copy_from(*d);
  } else if (root->is_a(als::animation_blends_list::mash_class_hash)) {
    auto* l = static_cast<als::animation_blends_list*>(root);
    float t = 0.0f;
    als::animation_blends_list_blend_time(l, als::animation_blends_list_find(l, hashed_name("walk")), &t);
  }
  root->release_members();
  return 0;
}
