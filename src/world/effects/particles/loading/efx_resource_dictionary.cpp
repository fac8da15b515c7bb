/*
 * Builds the global dictionary during static initialisation, through a helper object's
 * constructor.
 */
#include "world/effects/particles/loading/efx_resource_dictionary.h"

#include "core/base/static_init_order.h"

skip_list efx_resource_dictionary;

namespace {
struct dictionary_initialiser {
  dictionary_initialiser() {
    efx_resource_dictionary.construct();
  }
};
// Without the priority, link order could change which rand() draw seeds the list.
dictionary_initialiser initialiser __attribute__((init_priority(init_priority_effects_dictionary)));
}  // namespace
