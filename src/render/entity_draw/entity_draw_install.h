#pragma once
// The renderer's side of entity drawing, installed once at start-up: the
// instance parameter kinds registered and the actors' render hooks answered.
void entity_draw_install();
// Back to the defaults (nothing drawn).
void entity_draw_uninstall();
