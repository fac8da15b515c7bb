/*
 * Zeroes all 40 bytes, so the shader, texture and render target start null.
 */
#include "render/ngl/ngl_pcuv_material.h"

#include <cstring>

void pcuv_material_init(pcuv_material* m) { std::memset(m, 0, sizeof *m); }
