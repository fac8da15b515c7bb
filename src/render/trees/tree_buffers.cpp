/*
 * Turns a tree species' geometry into the Direct3D 9 buffers, index counts and texture slots kept
 * for it. Vertices are first packed into plain byte arrays, which needs no device, and then copied
 * into managed buffers. The vertex formats sit in one table shared by all species, and their
 * element offsets have to agree with the offsets the packing functions write. What is built for a
 * species gathers in one buffers object, made on first need and freed as a whole. Far trees come
 * from the collection's records instead of the species' geometry, sorted into buckets with one
 * vertex buffer each.
 */
#include "render/trees/tree_buffers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/debug/debug.h"
#include "core/math/scalar/angles.h"
#include "core/strings/string_hash.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_forest.h"
#include "render/trees/tree_manager.h"

namespace {

constexpr BYTE f1 = D3DDECLTYPE_FLOAT1, f2 = D3DDECLTYPE_FLOAT2, f3 = D3DDECLTYPE_FLOAT3, f4 = D3DDECLTYPE_FLOAT4,
               col = D3DDECLTYPE_D3DCOLOR;
constexpr BYTE pos = D3DDECLUSAGE_POSITION, tex = D3DDECLUSAGE_TEXCOORD, nrm = D3DDECLUSAGE_NORMAL,
               clr = D3DDECLUSAGE_COLOR;

const D3DVERTEXELEMENT9 corner_elements[] = {{0, 0, f3, 0, pos, 0}, D3DDECL_END()};
const D3DVERTEXELEMENT9 far_elements[] = {{0, 0, f4, 0, pos, 0}, {0, 16, f2, 0, tex, 0}, D3DDECL_END()};
const D3DVERTEXELEMENT9 branch_elements[] = {
    {0, 0, f3, 0, pos, 0},  {0, 12, col, 0, clr, 0}, {0, 16, f2, 0, tex, 0}, {0, 24, f4, 0, tex, 1},
    {0, 40, f3, 0, tex, 2}, {0, 52, f3, 0, tex, 3},  {0, 64, f2, 0, tex, 4}, {0, 72, f2, 0, tex, 5},
    {0, 80, f2, 0, tex, 6}, {0, 88, f3, 0, nrm, 0},  D3DDECL_END()};
const D3DVERTEXELEMENT9 frond_elements[] = {{0, 0, f3, 0, pos, 0},  {0, 12, col, 0, clr, 0}, {0, 16, f2, 0, tex, 0},
                                            {0, 24, f4, 0, tex, 1}, {0, 40, f2, 0, tex, 2},  {0, 48, f3, 0, nrm, 0},
                                            D3DDECL_END()};
const D3DVERTEXELEMENT9 leaf_elements[] = {{0, 0, f3, 0, pos, 0},  {0, 12, col, 0, clr, 0}, {0, 16, f4, 0, tex, 0},
                                           {0, 32, f4, 0, tex, 1}, {0, 48, f4, 0, tex, 2},  {0, 64, f4, 0, tex, 3},
                                           {0, 80, f3, 0, nrm, 0}, D3DDECL_END()};
static_assert(f1 == 0);

const D3DVERTEXELEMENT9* const format_elements[tree_format_count] = {corner_elements, far_elements, branch_elements,
                                                                     frond_elements, leaf_elements};
// Bytes per vertex, in the order of format_elements. Each is the end of the last element: a branch
// normal at 88 plus 12 bytes gives 100, a leaf normal at 80 plus 12 gives 92. The packing
// functions repeat these numbers as literals, so a layout change has to be made in both places.
constexpr uint32_t format_sizes[tree_format_count] = {12, 24, 100, 60, 92};

tree_vertex_format formats[tree_format_count] = {};

// A vertex being written: floats and words at byte offsets.
struct vertex_writer {
  // Start of one vertex inside a zero-filled array; a field that is not written therefore reads as
  // 0.
  uint8_t* at;
  void f(uint32_t offset, float v) const { std::memcpy(at + offset, &v, 4); }
  void w(uint32_t offset, uint32_t v) const { std::memcpy(at + offset, &v, 4); }
  // Copies element `index` of an array holding n floats per element, whole or not at all.
  void floats(uint32_t offset, const std::vector<float>& array, size_t index, uint32_t n) const {
    if (array.size() < (index + 1) * n) return;  // missing: stays 0
    for (uint32_t i = 0; i < n; ++i) f(offset + 4 * i, array[index * n + i]);
  }
  // (u, 1 - v) of a coordinate set; zero when the set is missing.
  void uv(uint32_t offset, const std::vector<std::vector<float>>& sets, size_t set, size_t index) const {
    if (set >= sets.size() || sets[set].size() < (index + 1) * 2) return;
    f(offset, sets[set][index * 2]);
    f(offset + 4, 1.0f - sets[set][index * 2 + 1]);
  }
  // Two pairs of (matrix index, weight), 8 bytes apart: pair 1 of a block at 24 has its index at
  // 32 and its weight at 36. Each value is checked by itself, so a short array leaves only its own
  // float at 0.
  template <typename G>
  void wind(uint32_t offset, const G& g, size_t index) const {
    for (int k = 0; k < 2; ++k) {
      if (g.wind_matrix_indices[k].size() > index) f(offset + 8 * k, g.wind_matrix_indices[k][index]);
      if (g.wind_weights[k].size() > index) f(offset + 8 * k + 4, g.wind_weights[k][index]);
    }
  }
};

// The per-vertex fields branches and fronds share.
void indexed_common(const vertex_writer& v, const tree_kit_indexed_geometry& g, size_t i, uint32_t normal_offset) {
  v.floats(0, g.positions, i, 3);
  // A vertex without a colour is opaque white.
  v.w(12, g.colours.size() > i ? g.colours[i] : 0xFFFFFFFFu);
  v.uv(16, g.texcoords, 0, i);
  v.wind(24, g, i);
  v.floats(normal_offset, g.normals, i, 3);
}

// Makes a buffer filled with the bytes; the caller owns the reference. Null stands for no device,
// no bytes or a failed creation, so callers that count null as a failure leave out empty geometry
// first. Managed buffers outlive a device reset and need no refilling after one.
IDirect3DVertexBuffer9* vertex_buffer(const std::vector<uint8_t>& bytes) {
  if (nglDevice == nullptr || bytes.empty()) return nullptr;
  IDirect3DVertexBuffer9* b = nullptr;
  if (nglDevice->CreateVertexBuffer(static_cast<UINT>(bytes.size()), 0, 0, D3DPOOL_MANAGED, &b, nullptr) != D3D_OK)
    return nullptr;
  void* data = nullptr;
  if (b->Lock(0, 0, &data, 0) == D3D_OK && data != nullptr) {
    std::memcpy(data, bytes.data(), bytes.size());
    b->Unlock();
  }
  return b;
}

IDirect3DIndexBuffer9* index_buffer(const std::vector<uint16_t>& indices) {
  if (nglDevice == nullptr || indices.empty()) return nullptr;
  IDirect3DIndexBuffer9* b = nullptr;
  UINT bytes = static_cast<UINT>(indices.size() * 2);
  if (nglDevice->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b, nullptr) != D3D_OK) return nullptr;
  void* data = nullptr;
  if (b->Lock(0, 0, &data, 0) == D3D_OK && data != nullptr) {
    std::memcpy(data, indices.data(), bytes);
    b->Unlock();
  }
  return b;
}

// Nulls the pointer as well, so that a second release does nothing and a rebuilt slot never holds
// a freed object.
template <typename T>
void release(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// Every build step goes through here, so the steps can run in any order and add to the same
// object.
tree_species_buffers& buffers_of(tree_species& s) {
  if (s.buffers == nullptr) s.buffers = new tree_species_buffers();
  return *s.buffers;
}

// The strips of each level: the first strip only, indices cut to 16 bits.
bool level_buffers(const tree_kit_indexed_geometry& g, IDirect3DIndexBuffer9** out, uint16_t* counts) {
  bool ok = true;
  for (size_t l = 0; l < g.levels.size() && l < tree_species_buffers::max_levels; ++l) {
    const auto& level = g.levels[l];
    // A level without a strip is no failure: its count is 0 and its buffer slot is left alone.
    if (level.strip_count < 1 || level.strip_lengths.empty()) {
      counts[l] = 0;
      continue;
    }
    // The stated strip length is held to the indices really present: a length of 30 over 24
    // indices gives 24.
    uint32_t n = std::min<uint32_t>(level.strip_lengths[0], static_cast<uint32_t>(level.indices.size()));
    std::vector<uint16_t> indices(n);
    for (uint32_t i = 0; i < n; ++i) indices[i] = static_cast<uint16_t>(level.indices[i] & 0xFFFFu);
    counts[l] = static_cast<uint16_t>(n);
    out[l] = index_buffer(indices);
    // One failed level does not stop the others; the caller only learns that something is lacking.
    if (out[l] == nullptr) ok = false;
  }
  return ok;
}

}  // namespace

const D3DVERTEXELEMENT9* tree_vertex_elements(uint32_t format) {
  return format < tree_format_count ? format_elements[format] : nullptr;
}
uint32_t tree_vertex_size(uint32_t format) { return format < tree_format_count ? format_sizes[format] : 0; }

const tree_vertex_format& tree_vertex_format_get(uint32_t format) {
  // Gives an unknown format a lasting object to refer to, with no declaration and size 0.
  static const tree_vertex_format none = {nullptr, 0};
  return format < tree_format_count ? formats[format] : none;
}

void tree_vertex_declarations_create() {
  for (uint32_t i = 0; i < tree_format_count; ++i) {
    // The size is set even without a device; only the declaration stays as it was.
    formats[i].size = format_sizes[i];
    if (nglDevice == nullptr) continue;
    IDirect3DVertexDeclaration9* d = nullptr;
    if (nglDevice->CreateVertexDeclaration(format_elements[i], &d) != D3D_OK) continue;
    // The last construction's declarations are the ones kept.
    release(formats[i].declaration);
    formats[i].declaration = d;
  }
}

void tree_vertex_declarations_release() {
  // Sizes stay in the table; only the declarations go.
  for (auto& f : formats) release(f.declaration);
}

std::vector<uint8_t> tree_branch_vertices(const tree_kit_indexed_geometry& g) {
  std::vector<uint8_t> out(static_cast<size_t>(g.vertex_count) * 100, 0);
  const size_t sets = g.texcoords.size();
  for (size_t i = 0; i < g.vertex_count; ++i) {
    vertex_writer v{out.data() + i * 100};
    indexed_common(v, g, i, 88);
    v.floats(40, g.tangents, i, 3);
    v.floats(52, g.binormals, i, 3);
    // The last coordinate set goes here whatever its number. With three sets that is set 2, so
    // offsets 64 and 72 hold the same pair; with one set it repeats offset 16, and 72 and 80 stay
    // 0.
    if (sets > 0) v.uv(64, g.texcoords, sets - 1, i);
    v.uv(72, g.texcoords, 2, i);
    v.uv(80, g.texcoords, 1, i);
  }
  return out;
}

std::vector<uint8_t> tree_frond_vertices(const tree_kit_indexed_geometry& g) {
  std::vector<uint8_t> out(static_cast<size_t>(g.vertex_count) * 60, 0);
  const size_t sets = g.texcoords.size();
  for (size_t i = 0; i < g.vertex_count; ++i) {
    vertex_writer v{out.data() + i * 60};
    indexed_common(v, g, i, 48);
    if (sets > 0) v.uv(40, g.texcoords, sets - 1, i);
  }
  return out;
}

// Writes each leaf as two unindexed triangles, six vertices that all carry the leaf's own
// position. What tells them apart is the corner: its texture coordinates, its number and its
// normal.
std::vector<uint8_t> tree_leaf_vertices(const tree_kit_leaf_level& level, const std::vector<tree_kit_leaf_card>& cards) {
  static const uint32_t corners[6] = {0, 1, 2, 0, 2, 3};
  std::vector<uint8_t> out(static_cast<size_t>(level.leaf_count) * 6 * 92, 0);
  for (size_t leaf = 0; leaf < level.leaf_count; ++leaf) {
    const tree_kit_leaf_card* card = nullptr;
    // A leaf whose card number is missing or out of range keeps its place but has zeros from
    // offset 16 to 55, and so no width or height.
    if (level.cards.size() > leaf && level.cards[leaf] < cards.size()) card = &cards[level.cards[leaf]];
    uint32_t colour = 0xFFFFFFFFu;
    if (level.colours.size() >= (leaf + 1) * 4) {
      const uint32_t* c = &level.colours[leaf * 4];
      // Each of the leaf's four colours gives one byte of a single word: the top byte from the
      // first, the lowest from the fourth. 0x10000000, 0x00200000, 0x00003000 and 0x00000040 make
      // 0x10203040, the same for all six vertices.
      colour = (c[0] & 0xFF000000u) | (c[1] & 0x00FF0000u) | (c[2] & 0x0000FF00u) | (c[3] & 0x000000FFu);
    }
    for (uint32_t k = 0; k < 6; ++k) {
      const uint32_t corner = corners[k];
      vertex_writer v{out.data() + (leaf * 6 + k) * 92};
      v.floats(0, level.positions, leaf, 3);
      v.w(12, colour);
      if (card != nullptr) {
        if (card->has_texcoords) {
          v.f(16, card->texcoords[corner * 2]);
          v.f(20, 1.0f - card->texcoords[corner * 2 + 1]);
          v.f(24, static_cast<float>(corner));
        }
        v.f(32, card->width);
        v.f(36, card->height);
        // The pivot is stored relative to the middle of the card: 0.5 becomes 0 and 0 becomes
        // -0.5.
        v.f(40, card->pivot[0] - 0.5f);
        v.f(44, card->pivot[1] - 0.5f);
        // Card angles are in degrees and leave in radians.
        v.f(48, card->angles[0] / degrees_per_radian);
        v.f(52, card->angles[1] / degrees_per_radian);
      }
      // Runs from 0 to 19 and starts again: leaf 23 gets 3.
      v.f(56, static_cast<float>(leaf % 20));
      if (level.values.size() > leaf) v.f(60, level.values[leaf]);
      v.wind(64, level, leaf);
      // Normals come four to a leaf, one per corner: corner 2 of leaf 3 reads normal 14.
      v.floats(80, level.normals, leaf * 4 + corner, 3);
    }
  }
  return out;
}

// The element declared as a position holds no place here: it carries the width, the height and the
// corner number 0 to 3.
std::vector<uint8_t> tree_billboard_corners(float width, float height) {
  std::vector<uint8_t> out(48, 0);
  for (uint32_t k = 0; k < 4; ++k) {
    vertex_writer v{out.data() + k * 12};
    v.f(0, width);
    v.f(4, height);
    v.f(8, static_cast<float>(k));
  }
  return out;
}

// Fills 4 images of 4 corners of 4 floats and returns how many images were filled; the rows of the
// others stay 0.
uint32_t tree_billboard_table(const tree_kit_billboards& b, float out[64]) {
  std::memset(out, 0, 64 * sizeof(float));
  uint32_t images = b.image_count;
  if (images > 4) {
    debug_printf("SpeedTree: a tree has %u billboard images; the first 4 are used\n", images);
    images = 4;
  }
  // Eight floats make an image, and one that is cut short is left out: 3 images with 20 floats
  // count as 2.
  if (b.texcoords.size() < static_cast<size_t>(images) * 8) images = static_cast<uint32_t>(b.texcoords.size() / 8);
  for (uint32_t i = 0; i < images; ++i)
    for (uint32_t c = 0; c < 4; ++c) {
      // Corner 3 of image 2 starts at 2 x 16 + 3 x 4 = 44 and reads coordinates 22 and 23.
      float* row = out + i * 16 + c * 4;
      row[0] = b.texcoords[i * 8 + c * 2];
      row[1] = 1.0f - b.texcoords[i * 8 + c * 2 + 1];
      row[2] = 0.5f;
      row[3] = 0.5f;
    }
  return images;
}

// A size factor drawn from the position alone, so a rebuild gives a tree the same size again. A
// hash of 25 gives 1.0.
float tree_far_scale(float x, float y, float z) {
  return static_cast<float>(tree_position_hash(x, y, z) + 75) * 0.01f;
}

// Works in two passes: the first counts the trees of each bucket so that its bytes can be sized
// once, the second writes them. Both must apply the same tests, or the second would write past
// what the first made room for. The buckets' buffer pointers are not touched.
void tree_far_build(const tree_record* const* seeds, uint32_t count, int32_t species_index, uint32_t variant,
                    float width, float height, std::vector<uint8_t> bytes[tree_far_bucket_count],
                    tree_far_bucket buckets[tree_far_bucket_count]) {
  uint32_t counts[tree_far_bucket_count] = {};
  uint32_t sums[tree_far_bucket_count][4] = {};
  uint32_t skipped = 0;
  // The species is compared as a signed number, so a negative index matches no record. Null seeds
  // are passed over.
  auto mine = [&](const tree_record* s) {
    return s != nullptr && static_cast<int32_t>(s->species_index()) == species_index && s->variant() == variant;
  };
  for (uint32_t i = 0; seeds != nullptr && i < count; ++i) {
    if (!mine(seeds[i])) continue;
    // The low 11 bits can name up to 2047, more than there are buckets. Bits of (9 << 12) | (1 <<
    // 11) | 5 mean species 9, variant 1, bucket 5.
    uint32_t bucket = seeds[i]->bits & 0x7FFu;
    if (bucket >= tree_far_bucket_count) {
      ++skipped;
      continue;
    }
    ++counts[bucket];
  }
  if (skipped != 0)
    debug_printf("SpeedTreeSeed: %u far trees name a bucket past the 800 there are; they are skipped\n", skipped);
  for (uint32_t b = 0; b < tree_far_bucket_count; ++b) {
    // Also empties the buckets without trees, which clears what an earlier call left in the
    // caller's arrays.
    bytes[b].assign(static_cast<size_t>(counts[b]) * 4 * 24, 0);
    buckets[b].vertex_count = counts[b] * 4;
  }
  uint32_t written[tree_far_bucket_count] = {};
  for (uint32_t i = 0; seeds != nullptr && i < count; ++i) {
    const tree_record* s = seeds[i];
    if (!mine(s)) continue;
    uint32_t b = s->bits & 0x7FFu;
    if (b >= tree_far_bucket_count) continue;
    // Records store quarter units, so -4 is -1.
    const float x = s->x * 0.25f, y = s->y * 0.25f, z = s->z * 0.25f;
    const float scale = tree_far_scale(x, y, z);
    // The record's z becomes the second coordinate and its y the third. All four corners share x
    // and span 1 unit in the second and 2 in the third. A tree at (-1, 2, 3) has corner 0 at (-1,
    // 4, -0.7) and corner 2 at (-1, 3, 1.3).
    const float corners[4][3] = {
        {x, z + 1.0f, y - 1.0f - 1.7f}, {x, z, y - 1.0f - 1.7f}, {x, z, y + 1.0f - 1.7f}, {x, z + 1.0f, y + 1.0f - 1.7f}};
    for (uint32_t k = 0; k < 4; ++k) {
      vertex_writer v{bytes[b].data() + (written[b] * 4 + k) * 24};
      v.f(0, corners[k][0]);
      v.f(4, corners[k][1]);
      v.f(8, corners[k][2]);
      v.f(12, static_cast<float>(k));
      v.f(16, width * scale);
      v.f(20, height * scale);
    }
    ++written[b];
    for (int k = 0; k < 4; ++k) sums[b][k] += s->plain[k];
  }
  for (uint32_t b = 0; b < tree_far_bucket_count; ++b) {
    uint32_t c = 0;
    if (counts[b] != 0)
      for (int k = 0; k < 4; ++k) c |= (sums[b][k] / counts[b]) << (8 * k);
    buckets[b].colour = c;
  }
}

// True means that nothing failed, which includes having nothing to build.
bool tree_build_branch_buffers(tree_species& s) {
  tree_species_buffers& b = buffers_of(s);
  const tree_kit_indexed_geometry& g = s.geometry.branches;
  if (g.vertex_count < 2) return true;  // a lone vertex draws nothing
  b.branch_vertices = vertex_buffer(tree_branch_vertices(g));
  bool ok = level_buffers(g, b.branch_indices, b.branch_index_counts);
  return ok && b.branch_vertices != nullptr;
}

bool tree_build_frond_buffers(tree_species& s) {
  tree_species_buffers& b = buffers_of(s);
  const tree_kit_indexed_geometry& g = s.geometry.fronds;
  if (g.vertex_count < 1) return true;
  b.frond_vertices = vertex_buffer(tree_frond_vertices(g));
  bool ok = level_buffers(g, b.frond_indices, b.frond_index_counts);
  return ok && b.frond_vertices != nullptr;
}

bool tree_build_leaf_buffers(tree_species& s) {
  tree_species_buffers& b = buffers_of(s);
  bool ok = true;
  for (size_t l = 0; l < s.geometry.leaves.size() && l < tree_species_buffers::max_levels; ++l) {
    const tree_kit_leaf_level& level = s.geometry.leaves[l];
    b.leaf_counts[l] = level.leaf_count;
    // An empty level keeps its count of 0 and gets no buffer, since null from an empty array would
    // pass for a failure.
    if (level.leaf_count < 1) continue;
    b.leaf_vertices[l] = vertex_buffer(tree_leaf_vertices(level, s.geometry.cards));
    if (b.leaf_vertices[l] == nullptr) ok = false;
  }
  return ok;
}

bool tree_build_billboard_buffers(tree_species& s) {
  tree_species_buffers& b = buffers_of(s);
  std::vector<uint16_t> indices(64);
  // 0, 1, 2, 3 sixteen times over, all pointing into the same four corner vertices.
  for (uint32_t i = 0; i < 64; ++i) indices[i] = static_cast<uint16_t>(i % 4);
  b.billboard_indices = index_buffer(indices);
  b.billboard_corners = vertex_buffer(tree_billboard_corners(s.geometry.billboards.width, s.geometry.billboards.height));
  b.billboard_images = tree_billboard_table(s.geometry.billboards, b.billboard_table);
  return b.billboard_indices != nullptr && b.billboard_corners != nullptr;
}

// Trees of this species in one bucket, at four vertices a tree; 0 before any buffers exist or for
// a bucket out of range.
int32_t tree_species_billboard_count(const tree_species& s, uint32_t region_index) {
  if (s.buffers == nullptr || region_index >= tree_far_bucket_count) return 0;
  return static_cast<int32_t>(s.buffers->far_trees[region_index].vertex_count / 4);
}

void tree_build_far_trees(tree_species& s, const tree_record* const* seeds, uint32_t count) {
  tree_species_buffers& b = buffers_of(s);
  // Kept between calls so that the arrays' memory is used again for the next species; calls must
  // therefore not overlap.
  static std::vector<uint8_t> bytes[tree_far_bucket_count];
  // The old buffers go first, so a bucket that has lost its last tree ends with null and not with
  // its former trees.
  for (auto& bucket : b.far_trees) release(bucket.buffer);
  tree_far_build(seeds, count, s.species_index, s.variant, s.geometry.billboards.width, s.geometry.billboards.height,
                 bytes, b.far_trees);
  for (uint32_t i = 0; i < tree_far_bucket_count; ++i)
    if (!bytes[i].empty()) b.far_trees[i].buffer = vertex_buffer(bytes[i]);
}

namespace {

// Looks a texture up by the hash of its base name, not by its path; null when the path yields no
// base name.
nglTexture* texture_of(const std::string& path) {
  char base[260];
  if (!tree_texture_name_base(path.c_str(), base, sizeof(base))) return nullptr;
  return nglGetTexture(compute_string_hash(base));
}

}  // namespace

// Slots 0-6 take the branch maps, 8-14 the leaf maps, and 7 and 15 both the shadow map. Slots 16
// and 18 take billboard maps 0 and 2, while 17 stays null.
void tree_load_textures(tree_species& s, const tree_kit_texture_names& names) {
  tree_species_buffers& b = buffers_of(s);
  for (auto& t : b.textures) t = nullptr;
  auto name = [](const std::vector<std::string>& list, size_t i) { return i < list.size() ? list[i] : std::string(); };
  for (uint32_t i = 0; i < 7; ++i) {
    b.textures[i] = texture_of(name(names.branch_maps, i));
    b.textures[8 + i] = texture_of(name(names.leaf_maps, i));
  }
  b.textures[7] = b.textures[15] = texture_of(names.shadow_map);
  b.textures[16] = texture_of(name(names.billboard_maps, 0));
  b.textures[18] = texture_of(name(names.billboard_maps, 2));
  char base[260];
  const std::string normal_map = name(names.branch_maps, 2);
  // Slot 2 gets a second try when it holds the default texture: a base name of oak is looked up as
  // oakNormals. The 8 bytes held back are the suffix and its terminator.
  if (b.textures[2] == ngl_default_texture && tree_texture_name_base(normal_map.c_str(), base, sizeof(base) - 8)) {
    std::string normals = std::string(base) + "Normals";
    b.textures[2] = nglGetTexture(compute_string_hash(normals.c_str()));
  }
}

// Frees the object itself, but the species' pointer to it is not reset here. The caller has to
// null that pointer before anything is built again, because buffers_of takes a non-null one as
// live. Texture pointers are dropped without a release.
void tree_species_buffers_release(tree_species_buffers* b) {
  if (b == nullptr) return;
  release(b->branch_vertices);
  release(b->frond_vertices);
  for (auto& i : b->branch_indices) release(i);
  for (auto& i : b->frond_indices) release(i);
  for (auto& v : b->leaf_vertices) release(v);
  release(b->billboard_indices);
  release(b->billboard_corners);
  for (auto& f : b->far_trees) release(f.buffer);
  delete b;
}
