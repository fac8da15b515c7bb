/*
 * Builds the renderer's identity matrix and four fixed resource keys during static initialisation,
 * each key pairing a name's hash with a zero type.
 */
#include "render/ngl/dictionaries/ngl_statics.h"

#include "core/strings/string_hash.h"

namespace {
// Returns a value because set_identity works in place and the global needs an initialiser.
matrix4x4 make_identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}
}  // namespace

matrix4x4 ngl_identity_matrix = make_identity();

resource_key ngl_default_material_key(compute_string_hash("EmptyMaterial"), 0);
resource_key ngl_white_texture_key(compute_string_hash("nglwhite"), 0);
resource_key ngl_black_texture_key(compute_string_hash("nglblack"), 0);
resource_key ngl_invisible_texture_key(compute_string_hash("nglinvisible"), 0);
