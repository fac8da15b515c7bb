#pragma once
// Light contexts: a frame's set of dynamic lights with an ambient colour.
// A scene names the context its nodes are lit by; game code adds point and
// directional lights to the current context each frame, and the material
// shaders read them when they compute a node's lighting. Contexts, light
// records and their data live in the frame arena and are gone at the next
// frame start, which empties the frame's list of contexts and makes a fresh
// default context current.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"

struct nglScene;

enum : uint32_t {
  ngl_light_point = 0,
  ngl_light_directional = 1,
};

enum : uint32_t {
  // Link the light into the current light context when it is made; the
  // other bits are the consumers'.
  ngl_light_link_to_context = 0x1000000,
};

// The 32 bytes a light record points to: a point light's position and
// radius, or a directional light's direction; then the colour (r, g, b, 1).
struct alignas(16) nglLightData {
  float where[4];
  float colour[4];
};
static_assert(sizeof(nglLightData) == 32);

struct nglLightRecord {
  nglLightRecord* next;
  uint32_t unset;
  uint32_t flags;
  uint32_t light_kind;  // ngl_light_point or ngl_light_directional
  nglLightData* light_data;
};
static_assert(sizeof(nglLightRecord) == 20);

// 80 bytes, zeroed. Both lists end at the context itself: an empty list's
// head is the context's own address (ngl_light_list_end).
struct alignas(16) nglLightContext {
  nglLightRecord* lights;
  void* second;  // the shader framework's own list, same convention
  nglLightContext* next_in_frame;  // the frame's list of contexts
  uint32_t spare;
  float ambient[4];  // (1, 1, 1, 1) at creation
  uint32_t consumer_words[12];
};
static_assert(sizeof(nglLightContext) == 80);

inline nglLightRecord* ngl_light_list_end(nglLightContext* context) {
  return reinterpret_cast<nglLightRecord*>(context);
}

// The frame start's part: the frame's list of contexts emptied, no current
// context, then the default context made (and current). Runs after the
// arena reset.
void ngl_lights_frame_begin();
// This frame's default context; null when the arena was reset since it was
// made.
nglLightContext* ngl_default_light_context();
// The contexts made this frame, in order (linked by next_in_frame).
nglLightContext* ngl_frame_light_contexts();

// A new context, made current and appended to the frame's list; null when
// the arena is full (the current context stays).
nglLightContext* nglCreateLightContext();
// Makes a context current; answers the previous one.
nglLightContext* nglSetLightContext(nglLightContext* context);
nglLightContext* nglGetLightContext();

// A light record; with ngl_light_link_to_context it is pushed at the head
// of the current context's list. Without a current context the record is
// returned unlinked. Null when the arena is full.
nglLightRecord* nglAddLight(uint32_t light_kind, nglLightData* light_data, uint32_t flags);
// Copies the direction and the colour (alpha 1) into the arena.
nglLightRecord* nglAddDirectionalLight(uint32_t flags, const vector4& direction, const vector3d& colour);
// Nothing is added when the sphere lies outside a frustum plane of the
// current scene; the third argument is not read.
nglLightRecord* nglAddPointLight(uint32_t flags, const vector3d& position, uint32_t unused, float radius,
                                 const vector3d& colour);
// A point light's own data; a directional light as a point light far away
// along its direction for a receiver at the position (written to out);
// null for any other kind.
const nglLightData* nglLightAsPoint(nglLightData* out, const nglLightRecord* light, const vector3d& position);
