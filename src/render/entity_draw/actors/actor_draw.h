#pragma once
// What an actor puts into the render lists: its mesh with transform, scale,
// per-instance parameters and tint, its highlight passes and its near detail
// mesh; and the draw of an actor into the world renderer's two pass scenes.

class actor;
struct actor_pass_draw;
struct mesh_instance_params;
struct nglScene;

// The draw with a parameter block the caller supplies (conglomerate members
// share one).
void actor_draw_mesh(actor* a, float fade, mesh_instance_params* params);
// The actor's own draw: an empty block, then actor_draw_mesh.
void actor_render_own(actor* a, float fade);
// The actor's draw into the two pass scenes; the previous scene is current
// again afterwards.
void actor_draw_in_pass_scenes(nglScene* scene_a, nglScene* scene_b, const actor_pass_draw* draw);

// The lights of a draw: the regions of the entity (and of its owner for a
// member) and the environment at the visual centre give mesh_param_region
// and mesh_param_lights.
class entity;
void set_draw_lights(entity* e, const struct vector3d& centre, mesh_instance_params* params);
// The same two values without a block: the environment record and the
// chosen region's light set (null when no region has one).
struct draw_lights {
  void* environment;
  void* region_lights;
};
draw_lights draw_lights_of(entity* e, const struct vector3d& centre);
