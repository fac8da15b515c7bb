#pragma once
// The trees' render lists of the frame: built once from the trees in view,
// then flushed into each scene that draws trees (the main scene and the
// shadow scenes).
//
// TODO(render): the tree kit's branches, fronds, leaves and billboards.

void tree_render_lists_build();
// Flushes the built lists into the current scene.
void tree_render_lists_flush();
