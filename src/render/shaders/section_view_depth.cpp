/*
 * Carries the section's centre through two row-vector transforms, local to world and then world to
 * view, working out only the view z.
 */
#include "render/shaders/section_view_depth.h"

#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader.h"

float section_view_depth(const nglShaderNode* node, const matrix4x4& view) {
  if (node == nullptr || node->instance == nullptr || node->section == nullptr) return 0.0f;
  // Read as an array, so x, y and z must stay adjacent.
  const float* centre = &node->section->sphere.x;
  const matrix4x4& w = node->instance->local_to_world;
  float world[3];
  for (int c = 0; c < 3; ++c)
    world[c] = centre[0] * w.m[0][c] + centre[1] * w.m[1][c] + centre[2] * w.m[2][c] + w.m[3][c];
  return world[0] * view.m[0][2] + world[1] * view.m[1][2] + world[2] * view.m[2][2] + view.m[3][2];
}
