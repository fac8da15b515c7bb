#pragma once
// The outline of entities the hero can lock on to, and the pulsing flare on
// the hero's current target conglomerate.

#include <cstdint>

#include "core/math/matrix4x4.h"

class actor;
class conglomerate;
class entity_base;
class nglGeometryShader;
struct mesh_instance_params;
struct mesh_instance_record;
struct nglMesh;

inline constexpr uint32_t highlight_key_zprime = 0xC0000000u;
inline constexpr uint32_t highlight_key_outline = 0xD0000000u;
inline constexpr uint32_t flare_key = 0x38D1B717u;  // the bits of 0.0001f

// Before the visibility pass draws a conglomerate: sets its highlighted and
// current-target flags and returns the highlighted state.
bool conglomerate_update_highlight(conglomerate* c);

// Whether an actor is outlined (inline test of the actor's draw).
bool actor_highlighted(actor* a);

// The two highlight passes of a mesh: the colour faded by camera distance in
// the params, the record's highlight flag, the z-prime pass (key
// 0xC0000000) and the outline pass (key 0xD0000000); through the override
// shader when one is given. Afterwards the flag and the FX parameter are
// cleared again. Nothing when the colour's a is at most 0.0001.
void draw_highlight_passes(entity_base* e, nglMesh* mesh, const matrix4x4& transform, mesh_instance_record& record,
                           mesh_instance_params* params, bool skinned, nglGeometryShader* override_shader);

// The flare of the hero's current target.
void conglomerate_draw_target_flare(conglomerate* c);
// Forgets the flare's remembered target (the pulse restarts).
void target_flare_forget();

// The process-wide flare state, for tests.
struct target_flare_state {
  uint32_t target;
  bool near;
  float pulse_time;
};
target_flare_state& target_flare();
