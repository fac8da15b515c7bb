#pragma once
// The node-level values of an effect, written before a node's passes draw
// (the passes upload them): one filler per kind of effect. Effects without
// "ParamSubset" take the general filler in any scene; effects with it take
// the subset filler, or the depth-only filler in a simple-shading scene.
// Each walks the effect's node-level parameters and writes the values of the
// types it handles into their value blocks; types it does not handle keep
// what they held.
//
// Handled: the bone palette (type 16, into the renderer's bone-array
// storage), the skinning weight count (17, general only), the world matrix
// and its unscaled inverse (31-34), world-view (43-46) and world-clip
// (51, 53) matrices, identities (52, 54, general only), and for effects
// with compressed positions the decompression values: the mesh's position
// scale (122) and offset (123).
//
// TODO(shaders): the lighting gathers and what reads them (55-64, 82-87,
// 92, the point-light count and lights of the light selection), shadows (65-74), fog (75), the scene textures (63, 76, 104, 105),
// the instance's fx vectors and colour, matrix and vector parameters
// (93-103, 107-121, 124), the remaining constants (77-81) and the
// clip-space forms of the viewport (109, 110).

struct nglFXEffect;
struct nglMeshInstance;
struct nglMeshSection;

void set_fx_parameters(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section);
void set_fx_parameters_subset(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section);
void set_fx_parameters_depth_only(nglFXEffect* effect, nglMeshInstance* instance, nglMeshSection* section);
