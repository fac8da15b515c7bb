#pragma once
// The effect kinds whose behaviour lives elsewhere, as far as loading,
// cloning and class registration need them: such a kind's record is
// carried whole.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"
#include "world/effects/ise_effect.h"

namespace Ise {

// A kind whose record is carried whole: its bytes after the base are copied
// into clones.
#define ISE_CARRIED_KIND(X, NAME, BASE, SIZE, TYPE_NAME)                          \
  class X : public BASE {                                                         \
    MASH_CLASS(X, NAME, BASE)                                                     \
                                                                                  \
   public:                                                                        \
    X() {}                                                                        \
    X(const X& source) : BASE(source) { std::memcpy(rest, source.rest, sizeof rest); } \
    void Update(float) override { SetState(state_finished); }                     \
    const char* GetTypeName() const override { return TYPE_NAME; }                \
    Effect* Clone() const override { return new X(*this); }                       \
    uint8_t rest[(SIZE) - sizeof(BASE)];                                          \
  };                                                                              \
  static_assert(sizeof(X) == (SIZE))

}  // namespace Ise
