#pragma once
// The trail emitters as far as loading, cloning and class registration need
// them. TODO(world): the spline and Catmull-Rom emitters' sampling and
// ribbon queries are built on these records in place; until then an emitter
// record carries its bytes and answers as the base (no clone, no points).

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

ISE_EMITTER(SplineEmitter, "SplineEmitter", TrailEmitter, 88);
ISE_EMITTER(RomSplineEmitter, "RomSplineEmitter", TrailEmitter, 72);
ISE_EMITTER(SplinePointEmitter, "SplinePointEmitter", SplineEmitter, 208);
ISE_EMITTER(SplineRadial2Emitter, "SplineRadial2Emitter", SplineEmitter, 96);
ISE_EMITTER(SplineRadialVecEmitter, "SplineRadialVecEmitter", SplineEmitter, 144);
ISE_EMITTER(SplineMatrixEmitter, "SplineMatrixEmitter", SplineEmitter, 176);
ISE_EMITTER(RomSplineMatrixEmitter, "RomSplineMatrixEmitter", RomSplineEmitter, 192);

}  // namespace Ise
