#pragma once
// The branch, frond and leaf passes of a batch of trees: the technique of
// the scene's kind, the constants the batch shares, then for every tree in
// view its own constants, its geometry level chosen by the kit and that
// level drawn from the species' device buffers. They run while the scene's
// lists are sent and read the current scene.

#include <cstdint>

struct matrix4x4;
struct tree_kit_lod_values;
struct nglScene;
struct tree_batch_record;
struct tree_species;

// A shadow-map scene: one the shadow render draws its cascades into. Its
// colour target is the map, so it counts as a depth scene.
bool tree_scene_is_shadow_map(const nglScene* scene);

// The alpha-test value (0-255) the branch draw hands its technique: the
// frond level's, as the frond pass uses it, not the one reported with the
// branch level.
float tree_branch_alpha_test(const tree_kit_lod_values& lod);

// Tree space (z up) to the game's frame: the second and third axes swapped.
const matrix4x4& tree_space_matrix();

// Each pass ends its technique's pass once after the loop when it drew at
// least one tree. Branches and fronds need the species' strip tables (no
// captured geometry: nothing drawn); a level of -1 skips the tree. In a
// scene without a colour target a tree is drawn at level of detail 0 for
// the draw (branches keep their own in a shadow-map scene) and its level is
// put back afterwards.
void tree_render_branches(tree_species& model, const tree_batch_record& batch);
void tree_render_fronds(tree_species& model, const tree_batch_record& batch);
// The opaque leaves node draws the trees whose opacity is 1.0 (every tree
// without an opacity array), the fading node the others with their
// opacity; "leavestranslucent" in any scene for the fading node.
void tree_render_leaves(tree_species& model, const tree_batch_record& batch);

// The leaf pass keeps the last view direction and its angles across frames;
// a new run starts without one.
void tree_leaf_camera_forget();
