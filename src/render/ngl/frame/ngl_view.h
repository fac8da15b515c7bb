#pragma once
// A scene's derived view data, computed lazily from its parameters: the
// projection, the matrices that take world, view and pixel coordinates to
// the target and back, the camera position and direction, and six
// world-space frustum planes. Setters only mark the scene dirty; getters,
// node adders and the send recompute on demand.
//
// Matrices are row-vector matrices (a point is a row multiplied on the
// left, the translation is the fourth row). Normalised target coordinates
// run from -1 to 1 with y downwards; clip space has y upwards; the target
// flip diag(1, -1, 1, 1) reconciles the two. The frustum is symmetric about
// the viewport widened to hold the scissor, and its planes are tight around
// the scissor, so culling uses the planes and drawing the device's scissor.

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct nglScene;

// Recomputes every derived field and clears the dirty byte.
void nglSceneUpdateMatrices(nglScene* scene);
// The same for a non-null scene whose dirty byte is set.
void nglSceneUpdateMatricesIfDirty(nglScene* scene);
// The renderer's own on-demand update (getters, node adders, the send):
// the same as the last, without a line in the frame's call record.
void ngl_scene_refresh(nglScene* scene);

// Both update first when dirty.
const matrix4x4& nglGetSceneCameraToWorld(nglScene* scene);
const matrix4x4& nglGetSceneWorldToTarget(nglScene* scene);

// A world point to target pixels (640 × 480 virtual pixels when the colour
// target carries the screen-target flag): x and y, then the view-space
// depth, then 0.
void nglSceneProjectPoint(vector4* out, const vector4& world_point, nglScene* scene);
void nglSceneProjectPoint2(float out[2], const vector4& world_point, nglScene* scene);
// Target pixels (x, y) at a view depth back to the world point, through the
// scene's target-to-camera matrix and then the camera matrix given.
void nglSceneUnprojectPoint(vector4* out, const vector4& point, nglScene* scene, const matrix4x4& camera_to_world);

// The matrix routines.
void nglMatrixPerspective(matrix4x4& out, float x_scale, float y_scale, float near_plane, float far_plane);
void nglMatrixOrtho(matrix4x4& out, float x_scale, float y_scale, float near_plane, float far_plane);
// Clip space onto the rectangle (x0, y0, x1, y1) of the target.
void nglMatrixViewport(matrix4x4& out, float x0, float y0, float x1, float y1);
// a × b with b's fourth column taken as (0, 0, 0, 1); out may be a or b.
void nglMatrixMulAffine(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);
// The full product a × b; out may be a or b.
void nglMatrixMul(matrix4x4& out, const matrix4x4& a, const matrix4x4& b);
// Cofactor expansion with 2 × 2 sub-determinants, scaled by 1 / determinant.
void nglMatrixInverse(matrix4x4& out, const matrix4x4& m);
float nglMatrixDeterminant(const matrix4x4& m);
// The cofactor matrix, transposed when asked (the classical adjugate).
void nglMatrixAdjugate(matrix4x4& out, const matrix4x4& m, bool transpose);
// The adjugate over the determinant; the identity for a singular matrix.
void nglMatrixInverseAdjugate(matrix4x4& out, const matrix4x4& m);
// Pixel (y down) to clip coordinates of the scene's target: x scale 2 / w,
// y scale 2 / h, offsets -1.
void nglScenePixelMatrix(matrix4x4& out, nglScene* scene);
