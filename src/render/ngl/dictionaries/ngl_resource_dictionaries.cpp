#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"

#include "core/base/static_init_order.h"

nglSkipList ngl_resource_dictionaries[ngl_resource_dictionary_count];

namespace {
// The seeds are drawn in list order; see core/base/static_init_order.h.
struct dictionaries_initialiser {
  dictionaries_initialiser() {
    for (nglSkipList& d : ngl_resource_dictionaries) d.construct();
  }
};
dictionaries_initialiser initialiser __attribute__((init_priority(init_priority_renderer_dictionaries)));
}  // namespace
