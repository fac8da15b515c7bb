/*
 * Builds the shared identity matrix during static initialisation.
 */
#include "core/math/matrix4x4_identity.h"

namespace {
matrix4x4 make_identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}
}  // namespace

// Other files' static initialisers may run before this.
const matrix4x4 matrix4x4_identity = make_identity();
