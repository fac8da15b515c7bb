/*
 * Defines the set's global pointer and a lookup that returns null for every name.
 */
#include "render/city/render_data/render_material_set.h"

render_material_set* g_render_material_set = nullptr;

void* render_material_set::find_material(const char*) const { return nullptr; }
