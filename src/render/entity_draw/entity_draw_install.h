#pragma once
// The renderer's side of entity drawing, installed once at start-up: the
// polytubes' meshes and draws answered in every run; where the renderer
// draws (not in a pack-building run) the instance parameter kinds
// registered and the actors' render hooks answered too.
void entity_draw_install(bool actor_draws = true);
// Back to the defaults (nothing drawn, no polytube mesh).
void entity_draw_uninstall();
