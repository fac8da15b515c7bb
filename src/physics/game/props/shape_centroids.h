#pragma once
// Measurements of collision geometry for the prop bodies and the contact
// work: vertex bounds, area-weighted surface centroids of meshes and hulls,
// the merge of two spheres and the bounding sphere of a ragdoll part. All
// in the geometry's own frame.

#include <cstdint>

#include "core/math/vector3d.h"

class cg_mesh;
struct cg_convex_hull_data;
class phys_gjk_geom_double_sphere;

// Extent and centre of the vertex box of the mesh's block; a mesh without
// vertices (or without a bound block) gives extent (-2e7, -2e7, -2e7) and
// centre 0.
void mesh_vertex_bounds(const cg_mesh* mesh, vector3d& out_extent, vector3d& out_centre);
// The same over a plain vertex array (three floats each).
void vertex_array_bounds(const float* vertices, uint32_t count, vector3d& out_extent, vector3d& out_centre);

// weighted_sum += (a + b + c) * (area / 3); area_sum += area.
void triangle_centroid_accumulate(const vector3d& a, const vector3d& b, const vector3d& c, double* weighted_sum,
                                  double& area_sum);

// The area-weighted centroid of the mesh's triangles (leaf order). When the
// triangles have no area at all the vertex-bounds centre stands in.
void mesh_surface_centroid(vector3d& out, const cg_mesh* mesh);
// The total area of the mesh's triangles (0 without a bound block).
float mesh_surface_area(const cg_mesh* mesh);

// The area-weighted centroid of the hull's face triangles, written to out
// and returned; the vertex-bounds centre when the faces have no area.
vector3d hull_surface_centroid(const cg_convex_hull_data* hull, vector3d& out);
float hull_surface_area(const cg_convex_hull_data* hull);

// The smallest sphere found by the merge rules holding both spheres.
void sphere_merge(const vector3d& c1, float r1, const vector3d& c2, float r2, vector3d& out_centre,
                  float& out_radius);

// The sphere about the spheres of a double-sphere shape (each of radius
// margin + its extra), grown by 0.1.
void double_sphere_bounding_sphere(const phys_gjk_geom_double_sphere& shape, vector3d& out_centre,
                                   float& out_radius);
// The bounding sphere of a ragdoll part's double-sphere shape into the
// part's bounding centre and radius (body axes).
struct phys_ragdoll_part;
void ragdoll_part_bounding_sphere(phys_ragdoll_part& part);
