// A material shader for mesh benchmarks: it makes a node per section in
// the frame arena, as the material shaders do, and nothing else.
#pragma once

#include <new>

#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader.h"

class bench_shader final : public nglShader {
 public:
  void init() override {}
  const named_hash* get_name() override {
    static named_hash name("bench_shader");
    return &name;
  }
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override {
    auto* node = static_cast<nglShaderNode*>(render_list_alloc(sizeof(nglShaderNode), 16));
    if (node == nullptr) return;
    new (node) nglShaderNode();
    node->instance = instance;
    node->section = section;
    node->material = material;
  }
};
