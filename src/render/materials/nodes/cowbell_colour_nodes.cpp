/*
 * Turns baked colour keys into matrices and multiplies them onto the state's diffuse colour
 * matrix. One node blends two neighbouring keys by its phase, the other picks a library entry by
 * the state's variation; both end in cowbell_colour_compose, but leave a different last element
 * there.
 */
#include "render/materials/nodes/cowbell_colour_nodes.h"

#include "render/materials/key_curves.h"

namespace {

// The resource type of colour-matrix libraries.
constexpr uint32_t adjustment_library_type = 45;

}  // namespace

matrix4x4& cowbell_colour_key_matrix(matrix4x4& out, const cowbell_colour_key& key) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = key.rows[r][c];
    out.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return out;
}

void cowbell_colour_compose(matrix4x4& c, const matrix4x4& e, float offset_w) {
  // c is both input and result, so the product is taken from copies, which can also have their
  // fourth columns forced while e stays untouched.
  matrix4x4 in = c;
  for (int r = 0; r < 3; ++r) in.m[r][3] = 0.0f;
  in.m[3][3] = 1.0f;
  matrix4x4 ew = e;
  for (int r = 0; r < 3; ++r) ew.m[r][3] = 0.0f;
  ew.m[3][3] = 1.0f;
  matrix4x4_multiply_affine(c, in, ew);
  for (int r = 0; r < 3; ++r) c.m[r][3] = 0.0f;
  c.m[3][3] = offset_w;
}

void CowbellAdjustmentsOverTime::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  keys.unmash_count(info, this, section);
  keys.unmash(info, this, section);
}

void CowbellAdjustmentsOverTime::release_members() { keys.release(); }

void CowbellAdjustmentsOverTime::sample_keys(matrix4x4& out, const cowbell_colour_key* keys, uint32_t count,
                                             float phase) {
  // Leaves early before the modulo by count below; apply then composes the identity it started
  // from.
  if (count == 0 || keys == nullptr) return;
  const float x = static_cast<float>(count) * phase;
  // The phase is never negative, so truncation is the floor; a product that
  // rounds up to count wraps to the first key.
  const uint32_t i = static_cast<uint32_t>(x);
  // With 2 keys and phase 0.625, x is 1.25, so i is 1 and f 0.25: key 1 blends a quarter of the
  // way back into key 0.
  const float f = x - static_cast<float>(i);
  matrix4x4 a, b;
  cowbell_colour_key_matrix(a, keys[i % count]);
  cowbell_colour_key_matrix(b, keys[(i + 1) % count]);
  lerp_affine(out, a, b, f);
  for (int r = 0; r < 4; ++r) out.m[r][3] = r == 3 ? 1.0f : 0.0f;
}

void CowbellAdjustmentsOverTime::apply(CowbellState& state) const {
  matrix4x4 m;
  m.set_identity();
  sample_keys(m, keys.data, keys.count, phase(state));
  cowbell_colour_compose(state.diffuse_colour_matrix, m, 1.0f);
}

void AdjustmentLayersLibrary::unmash(mash_info& info, void* owner, uint32_t section) {
  entries.unmash_count(info, this, section);
  entries.unmash(info, this, section);
}

void AdjustmentLayersLibrary::post_unmash() { name_hash = 0; }

void AdjustmentLayersLibrary::release_members() { entries.release(); }

// The type given here is what the cast in loaded_library relies on.
void CowbellAdjustmentLayersLibrary::post_unmash() { library.resolve(adjustment_library_type); }

void CowbellAdjustmentLayersLibrary::release_members() { library.clear(); }

void CowbellAdjustmentLayersLibrary::apply(CowbellState& state) const {
  const AdjustmentLayersLibrary* lib = loaded_library();
  // Returning before the compose keeps even the fourth column as it was, unlike the node above,
  // which rewrites that column when it has no keys.
  if (lib == nullptr || lib->entries.count == 0 || lib->entries.data == nullptr) return;
  matrix4x4 e;
  cowbell_colour_key_matrix(e, lib->entries.data[state.variation % lib->entries.count]);
  // The last element becomes 0 here, where CowbellAdjustmentsOverTime leaves 1.
  cowbell_colour_compose(state.diffuse_colour_matrix, e, 0.0f);
}

void bind_cowbell_colour_mash_classes() {
  mash_bind_class<CowbellAdjustmentsOverTime>();
  mash_bind_class<CowbellAdjustmentLayersLibrary>();
}
