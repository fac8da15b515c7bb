#pragma once
// The trees' render lists of the frame: for each scene that draws trees
// (the main scene and the shadow scenes) the visible batches of every
// loaded species gathered into the current scene's lists as tree nodes,
// one per pass (billboards, branches, fronds, opaque and fading leaves).
//

#include <cstdint>

#include "core/math/vector4.h"
#include "render/ngl/meshes/ngl_node.h"

struct environment_state;
struct tree_instance;
struct tree_species;

// What each pass node carries of a batch.
struct tree_batch_record {
  void* region;
  tree_instance* first;
  int32_t count;
  const environment_state* environment;  // the region's record of this frame
  uint32_t translucent;                  // 1 only in the fading leaves' node
  // One opacity per instance in list order (the frame arena), or null. An
  // instance culled during the gathering keeps 1.0.
  float* opacity;
  const void* horizon;  // the region's horizon map (a horizon_map), or null
  vector4 horizon_u;
  vector4 horizon_v;
};

enum class tree_pass : uint32_t { billboards_only, billboards, branches, fronds, leaves };

// Opaque-list keys: after every other opaque node, billboards first.
inline constexpr uint32_t tree_key_billboards = 0xC0000000u;
inline constexpr uint32_t tree_key_branches = 0xD0000000u;
inline constexpr uint32_t tree_key_fronds = 0xE0000000u;
inline constexpr uint32_t tree_key_leaves = 0xF0000000u;

class tree_render_node : public nglRenderNode {
 public:
  void render() override;
  int describe(char* buffer, int size) override;

  tree_pass pass = tree_pass::branches;
  tree_species* model = nullptr;
  tree_batch_record batch{};  // the billboards-only node uses its environment
  int32_t region_index = -1;  // the billboards-only node's region
};

// A colour scene (a colour target, not a depth-only scene and not a shadow
// map) takes the lit techniques; the others are depth scenes.
bool tree_scene_is_colour(const struct nglScene* scene);
// The first pass of a technique of the effect, looked up once per run (every
// species shares the tree effect); null, reported, when the effect lacks it.
struct nglFXEffect;
struct nglFXPass;
nglFXPass* tree_technique_pass(nglFXEffect* effect, const char* name);
// The technique a pass uses in a scene of that kind: the fading leaves take
// "leavestranslucent" in any scene.
const char* tree_technique_name(tree_pass pass, bool colour_scene, bool translucent);
// The batch's billboards, colour scenes only: the shared billboard
// constants, then for each instance inside the view whose billboard fade is
// above 0 at a level of detail of at most 0.1 its quad, fade, scale and the
// special azimuth, the pass applied and the alpha test set to greater than
// 84. No draw call is made: the constants are what the pass reads.
void tree_render_billboards(tree_species& model, const tree_batch_record& batch);
// A far region's billboards: nothing without an effect or outside a colour
// scene; else the shared constants, the lighting of the region's sample, a
// fade and scale of 1, the pass applied with the alpha test and ended.
void tree_render_billboards_only(tree_species& model, int32_t region_index, const environment_state* environment);

// The opacity of a fading tree at camera depth d: 0.25 nearer than 10,
// rising to 1.0 at 25 (never below 0.25), 1.0 from 25 on.
float tree_fade_opacity(float depth);

// One variant's batches into the current scene: a batch whose region
// sphere (its box raised to 20 high) is culled adds nothing; the others add
// leaves, billboards, fronds and branches nodes to the opaque list, and in
// a region near the hero an opacity per tree and, when any tree is nearer
// than 25, a fading leaves node to the translucent list keyed by the
// nearest such depth.
void tree_species_gather_3d(tree_species& model);

// One variant's far regions into the current scene as billboards-only nodes
// with the "global" environment's record: every region of the city where
// the species stands (unless all_regions, only regions not loaded) that
// lies ahead of the camera or within 200 of it, horizontally.
void tree_species_gather_billboards_only(tree_species& model, bool all_regions);

// The frame's side: nothing is kept between scenes but the gathering.
void tree_render_lists_build();
// Gathers every loaded species into the current scene: its 3-D batches
// (variant 0, then 1), then its far regions' billboards (variant 0, then 1).
void tree_render_lists_flush();
