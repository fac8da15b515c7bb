#pragma once
// Run-time definitions of the effect kinds for their tests, made as a
// loaded one would be after post-load.

#include <cstring>
#include <new>

#include "world/effects/ise_effect.h"

namespace ise_test {

// A zeroed definition of kind K named `name`.
template <class K>
K* kind_definition(uint32_t name) {
  auto* k = new K();
  std::memset(reinterpret_cast<uint8_t*>(k) + 4, 0, sizeof(K) - 4);
  // Built again over the zeros: the embedded parameter blocks get their
  // class tables back, the plain fields stay 0.
  ::new (k) K();
  k->named.init();
  k->name = name;
  k->reference_count = 1;
  k->is_definition = 1;
  return k;
}

}  // namespace ise_test
