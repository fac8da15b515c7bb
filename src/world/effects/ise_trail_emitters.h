#pragma once
// The Catmull-Rom trail emitters as far as loading and class registration
// need them. TODO(world): their sampling and ribbon queries are built on
// these records in place; until then a record carries its bytes and answers
// as the base emitter (no clone, no points).

#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "world/effects/ise_trail.h"

namespace Ise {

#define ISE_EMITTER(X, NAME, BASE, SIZE)        \
  class X : public BASE {                       \
    MASH_CLASS(X, NAME, BASE)                   \
                                                \
   public:                                      \
    X() {}                                      \
    uint8_t X##_bytes[(SIZE) - sizeof(BASE)];   \
  };                                            \
  static_assert(sizeof(X) == (SIZE))

ISE_EMITTER(RomSplineEmitter, "RomSplineEmitter", TrailEmitter, 72);
ISE_EMITTER(RomSplineMatrixEmitter, "RomSplineMatrixEmitter", RomSplineEmitter, 192);

}  // namespace Ise
