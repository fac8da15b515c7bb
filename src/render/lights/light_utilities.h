#pragma once
// Small matrix, light-set and lookup helpers of the light code, shared with
// collision, physics and the spawn search. The rotation part of a transform
// as a matrix is matrix4x4_rotation_from_rows (core/math/matrix4x4.h).
//
// The indexed draw of a mesh section is the renderer's nglRenderSection
// (render/ngl/meshes/ngl_mesh.h), and the environment file of an
// environment box change_environment_box_env_file
// (render/materials/environment_boxes.h).

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"

struct light_projector;
struct light_render_record;
struct nglMesh;

// Writes the transpose of in's rotation part (rows 0-2, columns 0-2) into
// out's; the rest of out is left as it is. out may be in.
matrix4x4& matrix4x4_transpose_rotation(matrix4x4& out, const matrix4x4& in);

// Transform flag: the transform carries a scale.
inline constexpr uint32_t transform_flag_scaled = 2;

// The matrix that turns normals: with a scale (transform_flag_scaled), every
// element of in multiplied by 1 / s² of its column's scale s (x, y, z, w of
// column_scale for columns 0-3); without one a copy.
matrix4x4& light_normal_matrix(matrix4x4& out, const matrix4x4& in, uint32_t transform_flags,
                               const vector4& column_scale);

// Intersects, in the x-z plane, the line through p1 along d1 with the line
// through p2 along d2. When they are not parallel (x-z cross product not 0)
// the intersection goes to out, its y from the first line; otherwise out is
// untouched. Answers false when the directions' x-z dot product exceeds
// 0.95, true otherwise.
bool lines_intersect_xz(const vector3d& p1, const vector3d& d1, const vector3d& p2, const vector3d& d2,
                        vector3d& out);

// A light set handed to the shaders: nine constant entries and up to four
// lights, one of which may be the key light.
// TODO(render): what a light rig's nine entries hold and how its lights are
// packed for the shaders are not known; the entries are the shared default.
struct shader_light {
  vector4 position;   // pushed back along the direction
  vector4 direction;
  vector4 colour;     // scaled by the set's factor
  float intensity;
  uint32_t pad[3];
};
inline constexpr uint32_t shader_light_set_capacity = 4;
inline constexpr uint32_t shader_light_flag_key = 4;
struct shader_light_set {
  vector4 entries[9];
  shader_light lights[shader_light_set_capacity];
  uint32_t count;
  int32_t key_light;  // index into lights; -1: none
};

// The entry every reset set starts from; (0, 0, 0, 0) unless changed.
extern vector4 shader_light_default_entry;

// Fills the nine entries with the shared default entry.
void shader_light_set_reset(shader_light_set& set);
// Appends a light (false when the set holds four): its position pushed
// 10,000 units back along its direction, its direction, its intensity and
// its colour scaled by colour_scale; a light with shader_light_flag_key
// becomes the set's key light.
bool shader_light_set_add(shader_light_set& set, const vector3d& position, const vector3d& direction,
                          float intensity, const vector4& colour, uint32_t flags, float colour_scale);

// The mesh of the name followed by "000" (its hash extended by that text),
// else the mesh of the name itself; null when neither is there.
nglMesh* mesh_lookup_with_variant(uint32_t name_hash);

// Hands the record to the projector's target when the record's time is not
// negative and the projector holds a target; otherwise does nothing.
void light_projector_forward(light_projector* projector, light_render_record& record);
