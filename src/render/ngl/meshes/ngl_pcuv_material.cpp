/*
 * Zeroes a quad material, then sets its shader, since the clear would wipe a pointer set earlier.
 */
#include "render/ngl/meshes/ngl_pcuv_material.h"

#include <cstring>

#include "render/ngl/shaders/ngl_shader_kinds.h"

void pcuv_material_init(pcuv_material* m) {
  std::memset(m, 0, sizeof *m);
  m->shader = &ngl_pcuv_shader;
}
