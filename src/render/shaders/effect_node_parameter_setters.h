#pragma once
// The node-level values of an effect, written before a node's passes draw
// (the passes upload them): one filler per kind of effect. Effects without
// "ParamSubset" take the general filler in any scene; effects with it take
// the subset filler, or the depth-only filler in a simple-shading scene.
// Each gathers the lighting its kind needs, copies the instance's fx vectors
// when it carries them, then walks the effect's node-level parameters and
// writes the values of the semantics it handles into their value blocks;
// semantics it does not handle keep what they held.
//
// A value block shorter than its semantic's value gets only the whole
// vectors that fit (its value size / 16), reported once per semantic.

#include <cstdint>

#include "render/lights/object_lighting.h"

struct nglFXEffect;
struct nglMeshInstance;
struct nglMeshSection;

void set_fx_parameters(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section);
void set_fx_parameters_subset(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section);
void set_fx_parameters_depth_only(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section);
// The walk every filler ends with, over the lighting it gathered: the fx
// vectors, the decompression values, then each node-level parameter the
// filler handles.
enum class fx_filler { general, subset, depth_only };
void fx_write_node_parameters(fx_filler kind, nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section,
                              const object_lighting& lighting);
// The instance's twenty fx vectors into the semantics that take them.
void apply_fx_vectors(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section);

// The instance parameters the fillers read (ids into the instance data
// record, registered with the renderer's own while statics are built). Each
// value is a pointer unless told otherwise.
struct fx_instance_param_ids {
  uint32_t fx_vectors;           // twenty vector4
  uint32_t tint_colour;          // one vector4
  uint32_t effect_matrix;        // a matrix4x4
  uint32_t effect_row_pair;      // two vector4
  uint32_t entity_vector;        // one vector4
  uint32_t conglomerate_vector;  // one vector4
  uint32_t ui_vector;            // one vector4
  uint32_t colour;               // one vector4
  uint32_t building_lod;         // the region's building_lod_horizon (its record and horizon map)
  // The instance record of a facade instance, or the light band record of a
  // wall retrofit: one parameter, whose first two words (i32 id or band,
  // i32 face or layer offset) become the lighting options' table base and
  // offset. Without it they are 0 and 4.
  uint32_t light_band;
  uint32_t environment;          // the instance's environment_state
};
// Numbered with the renderer's other fixed parameters, in one order, before
// any parameter registered later (ngl_register_fixed_instance_params).
const fx_instance_param_ids& fx_instance_params();
void fx_instance_params_register();

struct fx_light_band_record {
  int32_t base;    // the facade's lego id; -1 for a retrofit
  int32_t offset;  // the face index; -1 for a retrofit
};

// What the fillers ask the lighting gathers: the region's horizon map (none
// without it), flags 0 and 1, and the table base and offset above.
lighting_options fx_lighting_options(const nglMeshInstance* instance);

// The wetness the effects' semantic 79 reads (0 until a script sets it).
void set_fx_wetness(float wetness);
float fx_wetness();
