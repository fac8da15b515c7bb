/*
 * Turns loaded surface nodes into edits of a draw's CowbellState. Keyed nodes sample their curve
 * at phase(state), and the family list picks its entry by state.variation. The tint, alpha and
 * colour transform nodes multiply into what earlier nodes left, so their place in the tree
 * matters, while the phat block, height band, filter and kill nodes overwrite their fields. Nodes
 * with a list load their base first, then the list, and give it back in release_members.
 */
#include "render/materials/nodes/surface_nodes.h"

#include "render/materials/cowbell_phat.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/resource_context.h"

namespace {


template <class T>
void read_keys(mash_vector<T>& keys, mash_info& info, void* owner, uint32_t section) {
  keys.unmash_count(info, owner, section);
  keys.unmash(info, owner, section);
}

// The entry of the draw's family; null for an empty list.
const cowbell_colour_key* family_entry(const mash_vector<cowbell_colour_key>& entries,
                                          const CowbellState& state) {
  if (entries.count == 0 || entries.data == nullptr) return nullptr;
  // With 3 entries, variation 4 picks entry 4 % 3 = 1. The count check above also keeps the modulo
  // from dividing by zero.
  return &entries.data[state.variation % entries.count];
}

}  // namespace

void cowbell_colour_matrix_apply(matrix4x4& c, const cowbell_colour_key& e) {
  matrix4x4 em, before;
  matrix4x4_from_rows(em, &e.rows[0][0]);
  // c is both the left factor and the destination, so its old value is copied before the product
  // overwrites it.
  matrix4x4_copy(before, c);
  matrix4x4_multiply_affine(c, before, em);
  for (int i = 0; i < 4; ++i) c.m[i][3] = 0.0f;
}

void CowbellTint::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  read_keys(keys, info, this, section);
}
void CowbellTint::release_members() { keys.release(); }
void CowbellTint::apply(CowbellState& state) const {
  // Without keys t stays white, so the colour columns keep their values, but s[3] still clears the
  // fourth column.
  key_color t{1.0f, 1.0f, 1.0f, 1.0f};
  linear_loop_sample_color(t, keys, static_cast<int32_t>(keys.count), phase(state));
  const float s[4] = {t.r, t.g, t.b, 0.0f};
  // The offset row is scaled too, so the tint acts on the finished colour and not only on its
  // input.
  for (auto& row : state.diffuse_colour_matrix.m)
    for (int j = 0; j < 4; ++j) row[j] *= s[j];
}

void CowbellAlpha::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  read_keys(keys, info, this, section);
}
void CowbellAlpha::release_members() { keys.release(); }
void CowbellAlpha::apply(CowbellState& state) const {
  float a = 1.0f;
  cubic_loop_sample_float(a, keys, static_cast<int32_t>(keys.count), phase(state));
  // Slot 4 is the first of the second half of the block.
  state.texture_vectors[2].x *= a;
  // The offset shrinks with the scale, so the whole opacity is multiplied: x * 0.6 + 0.2 becomes x
  // * 0.3 + 0.1 at a = 0.5.
  state.texture_vectors[3].x *= a;
}

void CowbellSimplePhat::apply(CowbellState& state) const {
  for (int i = 0; i < 4; ++i)
    state.texture_vectors[i] = vector4(block[i][0], block[i][1], block[i][2], block[i][3]);
}

void CowbellPhatHeight::apply(CowbellState& state) const {
  state.phat_height_band[0] = lower;
  state.phat_height_band[1] = upper;
}

void CowbellFilter::apply(CowbellState& state) const {
  static constexpr uint32_t codes[4][3] = {{1, 1, 1}, {2, 2, 1}, {2, 2, 2}, {2, 2, 2}};
  // mode is unsigned, so this one test bounds the table index.
  if (mode >= 4) return;
  state.mip_filter = codes[mode][0];
  state.filter_2 = codes[mode][1];
  state.filter_3 = codes[mode][2];
}

void CowbellMeshKill::apply(CowbellState& state) const { state.mesh_kill = 1; }

void CowbellAdjustment::apply(CowbellState& state) const {
  cowbell_colour_matrix_apply(state.diffuse_colour_matrix, matrix);
}

void CowbellAdjustments::unmash(mash_info& info, void* owner, uint32_t section) {
  Cowbell::unmash(info, owner, section);
  read_keys(entries, info, this, section);
}
void CowbellAdjustments::release_members() { entries.release(); }
void CowbellAdjustments::apply(CowbellState& state) const {
  // An empty list skips the transform altogether, so even the matrix's fourth column keeps its
  // values.
  if (const cowbell_colour_key* e = family_entry(entries, state))
    cowbell_colour_matrix_apply(state.diffuse_colour_matrix, *e);
}


void bind_cowbell_surface_mash_classes() {
  mash_bind_class<CowbellTint>();
  mash_bind_class<CowbellAlpha>();
  mash_bind_class<CowbellSimplePhat>();
  mash_bind_class<CowbellPhatHeight>();
  mash_bind_class<CowbellFresnel>();
  mash_bind_class<CowbellAwesomeFresnel>();
  mash_bind_class<CowbellRimLight>();
  mash_bind_class<CowbellNormalScale>();
  mash_bind_class<CowbellFilter>();
  mash_bind_class<CowbellMeshKill>();
  mash_bind_class<CowbellAdjustment>();
  mash_bind_class<CowbellAdjustments>();
}
