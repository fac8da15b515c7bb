#pragma once
// What the game wires for the variant, card, morph and towing interfaces:
// the drawing's reads of an entity's variant and card interfaces, the
// actors' simple-variant and random-variant answers, the motion
// compensators' tow points, what a variant being applied asks (the owner's
// part meshes, its render override, the renderer's view of a merged mesh
// and of the palette character materials), and the renderer's per-frame
// passes over the queued cards and the merged meshes waiting to be freed.

struct entity_interface_services;
struct render_game_services;

// The drawing's reads of an entity's variant and card interfaces (its value,
// its card fields and their materials, the render override), set into the
// table the entity draw link installs.
void variant_draw_answers(render_game_services& draw);

// The actors' simple-variant and random-variant answers, set into the table
// the actor answers install.
void variant_actor_answers(entity_interface_services& actor);

// What a variant being applied asks, set into the interfaces' game table
// (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void variant_mesh_answers(interfaces_game_services& v);
void remove_variant_services();

// Once per rendered frame, before anything draws: the queued cards get
// their render data and textures; merged meshes the renderer has let go
// are freed.
void variant_link_render_frame();
