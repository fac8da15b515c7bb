/*
 * Gives each dictionary its starting state during static initialisation: a seed from rand(), the
 * maximum level and no nodes.
 */
#include "render/ngl/ngl_resource_dictionaries.h"

#include "core/base/static_init_order.h"
#include "crt/crt.h"

skip_list ngl_resource_dictionaries[ngl_resource_dictionary_count];

namespace {
// The seeds are drawn in list order; see core/base/static_init_order.h.
struct dictionaries_initialiser {
  dictionaries_initialiser() {
    for (skip_list& d : ngl_resource_dictionaries) {
      // One draw per list, in array order: another list or another order would change which seed
      // each one gets.
      d.seed = static_cast<uint32_t>(rand());
      d.max_level = ngl_resource_dictionary_max_level;
      d.head = nullptr;
      d.top_level = 0;
    }
  }
};
// Static constructors that call rand() share its sequence, so this priority settles which draws
// become the seeds.
dictionaries_initialiser initialiser __attribute__((init_priority(init_priority_renderer_dictionaries)));
}  // namespace
