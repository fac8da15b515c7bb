/*
 * Links static nodes into one global list as they are constructed, without allocating, and later
 * walks the links to call each init.
 */
#include "render/ngl/ngl_init_list.h"

// Constant-initialised, so nodes built by any static initialiser find it.
ngl_init_list_node* ngl_init_list_head = nullptr;

// next must take the old head before the head moves here, or the node would link to itself.
ngl_init_list_node::ngl_init_list_node() : next(ngl_init_list_head) { ngl_init_list_head = this; }

void ngl_run_init_list() {
  for (ngl_init_list_node* node = ngl_init_list_head; node != nullptr; node = node->next) node->init();
}

// Built in this order, the three sit on the list reversed: morph geometry, FX, empty.
ngl_shader_registration ngl_empty_shader_registration("nglEmptyShader");
ngl_shader_registration ngl_fx_shader_registration("nglFXShader");
ngl_shader_registration ngl_morph_geometry_shader_registration("nglMorphGeometryShader");
