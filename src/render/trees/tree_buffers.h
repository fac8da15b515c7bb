#pragma once
// The device side of a tree species: the kit's captured geometry copied
// into vertex and index buffers in the tree effect's own vertex formats,
// the species' texture slots, and the far trees (one billboard quad per
// placed tree of the city, grouped in 800 buckets). Every buffer is cleared
// before it is filled, so a field whose kit array is missing stays 0, and
// texture coordinates from the kit are stored as (u, 1 - v).

#include <cstdint>
#include <vector>

#include "d3d9/d3d9.h"

struct nglTexture;
struct tree_kit_indexed_geometry;
struct tree_kit_leaf_card;
struct tree_kit_leaf_level;
struct tree_kit_billboards;
struct tree_kit_texture_names;
struct tree_record;
struct tree_species;

// The five vertex formats.
enum : uint32_t {
  tree_format_corner = 0,    // 12 bytes
  tree_format_far_tree = 1,  // 24
  tree_format_branch = 2,    // 100
  tree_format_frond = 3,     // 60
  tree_format_leaf = 4,      // 92
  tree_format_count = 5,
};
struct tree_vertex_format {
  IDirect3DVertexDeclaration9* declaration;
  uint32_t size;
};
// The elements of a format, up to the end marker.
const D3DVERTEXELEMENT9* tree_vertex_elements(uint32_t format);
uint32_t tree_vertex_size(uint32_t format);
// The process-wide declarations, made again by each species construction
// (the last kept); null members without a device.
const tree_vertex_format& tree_vertex_format_get(uint32_t format);
void tree_vertex_declarations_create();
void tree_vertex_declarations_release();

// ---- vertex contents (what the buffers receive) ----

std::vector<uint8_t> tree_branch_vertices(const tree_kit_indexed_geometry& branches);
std::vector<uint8_t> tree_frond_vertices(const tree_kit_indexed_geometry& fronds);
// Six vertices per leaf, for the corners 0, 1, 2, 0, 2, 3.
std::vector<uint8_t> tree_leaf_vertices(const tree_kit_leaf_level& level, const std::vector<tree_kit_leaf_card>& cards);
// The 4 corners (width, height, k).
std::vector<uint8_t> tree_billboard_corners(float width, float height);
// The 360-degree table: (u, 1 - v, 0.5, 0.5) for each corner of each image,
// at most 4 images (later ones are left out, reported). Returns the images
// kept.
uint32_t tree_billboard_table(const tree_kit_billboards& billboards, float out[64]);

// ---- far trees ----

// The far trees' seeds are the tree records of the world's collection
// (tree_record): bits 0-10 of the packed word are the bucket, and the four
// plain bytes the colour.
inline constexpr uint32_t tree_far_bucket_count = 800;

struct tree_far_bucket {
  IDirect3DVertexBuffer9* buffer;
  uint32_t vertex_count;
  uint32_t colour;  // the byte-wise average of its seeds' colours
};

// The scale of a far tree at a position in metres: (hash + 75) / 100.
float tree_far_scale(float x, float y, float z);
// The vertices of the far trees of one species record into the buckets
// (vertex bytes per bucket, built without a device) and the colours.
// Seeds of other species or variants are passed over; a seed whose bucket
// is 800 or more is skipped, all of them counted in one warning.
void tree_far_build(const tree_record* const* seeds, uint32_t count, int32_t species_index, uint32_t variant,
                    float billboard_width, float billboard_height, std::vector<uint8_t> bytes[tree_far_bucket_count],
                    tree_far_bucket buckets[tree_far_bucket_count]);

// ---- the species' buffers ----

struct tree_species_buffers {
  static constexpr uint32_t max_levels = 8;
  IDirect3DVertexBuffer9* branch_vertices = nullptr;
  IDirect3DIndexBuffer9* branch_indices[max_levels] = {};
  uint16_t branch_index_counts[max_levels] = {};
  IDirect3DVertexBuffer9* frond_vertices = nullptr;
  IDirect3DIndexBuffer9* frond_indices[max_levels] = {};
  uint16_t frond_index_counts[max_levels] = {};
  IDirect3DVertexBuffer9* leaf_vertices[max_levels] = {};
  uint32_t leaf_counts[max_levels] = {};
  IDirect3DIndexBuffer9* billboard_indices = nullptr;
  IDirect3DVertexBuffer9* billboard_corners = nullptr;
  float billboard_table[64] = {};
  uint32_t billboard_images = 0;
  tree_far_bucket far_trees[tree_far_bucket_count] = {};
  nglTexture* textures[19] = {};  // slot 17 is not used
};

// Each builder false when a buffer it needed could not be made (what was
// made stays).
bool tree_build_branch_buffers(tree_species& s);
bool tree_build_frond_buffers(tree_species& s);
bool tree_build_leaf_buffers(tree_species& s);
bool tree_build_billboard_buffers(tree_species& s);
// The species' trees in a region of the city (its far-tree bucket, four
// vertices a tree); 0 without buffers or past the 800 regions.
int32_t tree_species_billboard_count(const tree_species& s, uint32_t region_index);
// The far trees of the species record from the seed resource.
void tree_build_far_trees(tree_species& s, const tree_record* const* seeds, uint32_t count);
// The 18 texture slots from the kit's texture names: a name without a dot
// leaves its slot null, a missing texture is the default texture, and a
// branch normal map found as the default is looked up once more under its
// base name followed by "Normals".
void tree_load_textures(tree_species& s, const tree_kit_texture_names& names);
void tree_species_buffers_release(tree_species_buffers* b);
