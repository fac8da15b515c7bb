#pragma once
// The regions' static meshes: collected for the visible regions by the camera
// render-data update (list 7 of the frame render data, culled against last
// frame's world scene), thinned by the render-data job, and drawn by the late
// world pass, one instance node per mesh and region.

#include <cstdint>

struct frame_render_data;
struct nglMesh;
struct nglScene;

// A mesh farther than this (horizontally, less its radius) is not drawn.
inline constexpr float region_mesh_reach = 12500.0f;

// The sections of the loaded visible regions' meshes inside the culling
// scene's frustum into list 7.
void region_mesh_collect(frame_render_data& data);
// List 7 into the current scene.
void region_mesh_render();

// True when the sphere lies wholly outside one of the scene's six planes.
bool scene_culls_sphere(nglScene* scene, float x, float y, float z, float radius);
// The instance seed of a mesh drawn by the pass, from its address.
uint32_t region_mesh_seed(const nglMesh* mesh);
