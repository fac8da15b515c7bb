#pragma once
// Hands the morph weights of entity drawing what they read of the game, in
// the table the entity draw link installs: the owner's morph interface
// (render_game().morph_source), the morph channel of the owner's animation controller, and
// the morph animation objects made from the "ANIM" resources of the owner's
// packs, evaluated into weights.

struct render_game_services;
struct nalAnim;

// A morph animation object: a playback instance of one library animation
// and the normalised time it is evaluated at. 64 bytes, made on the heap.
struct morph_animation_object;

// The drawing's read of the owner's morph interface and the morph
// animation's answers, set into the table the entity draw link installs.
void morph_draw_answers(render_game_services& draw);

// The animation an object plays (null for none), for tests and reports.
const nalAnim* morph_animation_anim(const void* animation);
