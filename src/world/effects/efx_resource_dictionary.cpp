/*
 * Fills in the global skip list during static initialisation, as an empty list. Its seed is one
 * rand() draw, so the init priority decides which number of the sequence it receives.
 */
#include "world/effects/efx_resource_dictionary.h"

#include "core/base/static_init_order.h"
#include "crt/crt.h"

skip_list efx_resource_dictionary;

namespace {
struct dictionary_initialiser {
  dictionary_initialiser() {
    efx_resource_dictionary.seed = static_cast<uint32_t>(rand());
    efx_resource_dictionary.max_level = 7;
    efx_resource_dictionary.head = nullptr;
    efx_resource_dictionary.top_level = 0;
  }
};
dictionary_initialiser initialiser __attribute__((init_priority(init_priority_effects_dictionary)));
}  // namespace
