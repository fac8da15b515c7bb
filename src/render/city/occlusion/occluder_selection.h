#pragma once
// The first step of the frame's render-data job: the occluder faces picked
// from the city's occluder boxes, from which the shadow tree and the depth
// grid are then built. Every frame starts from an empty occluder set.

#include <cstdint>

#include "core/math/vector3d.h"

struct render_data_descriptor;
struct vector4;

// Set-up, face selection over the descriptor's occluder boxes, then the
// tree's build and annotation and the grid; the last three run also when
// there are no boxes.
void build_render_data_occluders(render_data_descriptor& descriptor);

// Offers one quad with its sort key (the negated score). The first 300 that
// lie at least partly in the view are kept, in the order offered.
void add_occluder_quad(const vector3d& q0, const vector3d& q1, const vector3d& q2, const vector3d& q3, float key);

// True when the stored quad is at least partly inside all five view planes.
bool clip_occluder_quad(const vector4 (&quad)[4]);

// Indices of the n keys in ascending order (a stable radix sort over the
// keys' upper three bytes; the lowest byte takes no part). The result lives
// in the quad store's index buffers until the next sort.
const uint16_t* sort_floats(const float* keys, uint32_t n);
