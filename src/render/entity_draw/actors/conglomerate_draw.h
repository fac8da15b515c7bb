#pragma once
// What a conglomerate puts into the render lists: its own skinned mesh with
// its instance parameters, highlight passes, target flare and morph weights,
// or its card impostor; then its members, which share one parameter block.

class conglomerate;
struct nglScene;

void conglomerate_render(conglomerate* c, float fade);
// The draw into the world renderer's two pass scenes.
void conglomerate_render_scenes(conglomerate* c, nglScene* scene_a, nglScene* scene_b);
