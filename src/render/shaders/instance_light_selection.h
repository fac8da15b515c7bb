#pragma once
// The point lights that reach a section of a mesh instance: those of the
// light context the current scene is lit by (the current context when the
// scene names none) whose spheres meet the section's bounding sphere in
// world space. The count, at most eight, is kept in the instance node's
// point-light byte, which the effect nodes read to pick their light variant.
//
// TODO(shaders): the eight light indices beside the count and the renderer's
// point-light table they index, with the lighting constants that read them.

#include <cstdint>

struct nglMeshInstance;
struct nglMeshSection;

constexpr uint32_t instance_light_limit = 8;

// Writes and answers the instance's point-light count; 0 without an
// instance or a light context. A null section stands for the whole mesh.
uint32_t instance_light_selection(nglMeshInstance* instance, const nglMeshSection* section);
