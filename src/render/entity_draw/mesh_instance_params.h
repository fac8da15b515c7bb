#pragma once
// The per-instance shader parameter block of a drawn mesh: a 64-bit presence
// mask followed by one 32-bit word per registered instance parameter, taken
// from the frame render-list arena. The parameter kinds entity drawing uses
// are registered once at start-up.

#include <cstdint>

#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"

struct mesh_instance_params {
  uint64_t present;
  uint32_t values[1];  // ngl_instance_param_count() words in a real block
};
static_assert(sizeof(void*) == 4, "parameter words hold pointers");

// What nglListAddMesh takes for a block: a pointer to the caller's pointer.
inline uint32_t* const* instance_holder(mesh_instance_params* const& p) {
  return reinterpret_cast<uint32_t* const*>(&p);
}

// The parameter numbers of entity drawing.
struct mesh_param_numbers {
  uint32_t lights;         // lighting environment record
  uint32_t variant;        // render variant word
  uint32_t seed;           // random seed word
  uint32_t variant_extra;  // simple-variant interface's first value
  uint32_t region;         // the chosen region's light set
  uint32_t tint;           // pointer to r, g, b, a
  uint32_t paint;          // pointer to r, g, b, 1
  uint32_t blend;          // pointer to (amount, 0, 0, 0)
  uint32_t technique;      // string_hash("translucent")
  uint32_t highlight;      // pointer to the highlight colour
  uint32_t fx;             // the highlight pass's FX shader
  uint32_t alpha;          // static instance alpha (f32 bits)
  uint32_t morph;          // morph weights record
  uint32_t horizon_map;    // the instance's horizon_map record (the phat family's horizon lighting)
  // The user interface's widgets.
  uint32_t texture_transform;  // pointer to a 64-byte uv matrix
  uint32_t int_a;              // a widget's integer parameter A
  uint32_t int_b;              // and B
  uint32_t texture_offset;     // pointer to (u, v, 0, 0): the HUD bars' fill and portrait cells
};
extern mesh_param_numbers mesh_param;

// Registers the kinds once (later calls do nothing).
void mesh_params_register();
bool mesh_params_registered();

// A cleared block (16-byte aligned) from the arena; null on overflow. Takes
// the render-list lock itself.
mesh_instance_params* frame_ptr_list_alloc();
// 16 bytes (four floats) from the arena, under the render-list lock; null on
// overflow.
float* frame_float4_alloc(float a, float b, float c, float d);

// Setting a parameter sets its mask bit and stores the value; clearing it
// clears the bit. A null block is ignored.
void mesh_params_set(mesh_instance_params* p, uint32_t number, uint32_t value);
void mesh_params_set_ptr(mesh_instance_params* p, uint32_t number, const void* value);
void mesh_params_set_float(mesh_instance_params* p, uint32_t number, float value);
void mesh_params_clear(mesh_instance_params* p, uint32_t number);
bool mesh_params_has(const mesh_instance_params* p, uint32_t number);
uint32_t mesh_params_get(const mesh_instance_params* p, uint32_t number);
