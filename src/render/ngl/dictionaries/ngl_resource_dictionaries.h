#pragma once
// The renderer's named registries: eight keyed skip lists, each seeded from
// the run time's rand() when the statics are built (before WinMain seeds it),
// empty until their first insertion. In order: shaders, geometry shaders,
// meshes, materials, textures, fonts, effects and morph sets.

#include "render/ngl/frame/ngl_skip_list.h"

constexpr int ngl_resource_dictionary_count = 8;

enum ngl_registry_index : int {
  ngl_registry_shaders = 0,
  ngl_registry_geometry_shaders = 1,
  ngl_registry_meshes = 2,
  ngl_registry_materials = 3,
  ngl_registry_textures = 4,
  ngl_registry_fonts = 5,
  ngl_registry_effects = 6,
  ngl_registry_morphs = 7,
};

extern nglSkipList ngl_resource_dictionaries[ngl_resource_dictionary_count];
