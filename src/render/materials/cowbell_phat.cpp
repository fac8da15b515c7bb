/*
 * Loads, samples and releases keyed material properties and binds the classes of the material
 * animation system. A node reads its keys after its base part; on apply it samples them at its
 * phase and writes a scale and an offset into the state's texture vectors, in the slot of its
 * property.
 */
#include "render/materials/cowbell_phat.h"
#include "render/materials/wall_retrofit.h"

#include "render/materials/adjustment_layers.h"
#include "render/materials/flicker.h"
#include "render/materials/key_curves.h"
#include "render/materials/matrix_adjustment.h"
#include "render/materials/nodes/cowbell_colour_nodes.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "render/materials/nodes/surface_nodes.h"
#include "render/materials/nodes/transform_nodes.h"

void CowbellPhat::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  keys.unmash_count(info, this, section);
  keys.unmash(info, this, section);
}

void CowbellPhat::release_members() { keys.release(); }

void CowbellPhat::apply(CowbellState& state) const { cowbell_phat_apply_property(*this, state, property_index()); }

void cowbell_phat_apply_property(const CowbellPhat& node, CowbellState& state, uint32_t k) {
  // Slots past the last property are refused before k is used as an index.
  if (k > cowbell_phat_reflectivity) return;
  cowbell_phat_pair pair{1.0f, 0.0f};
  // The pair starts at scale 1 and offset 0, which changes nothing. For property 6, half is 2, so
  // the scale goes to element 2 of vector 2 and the offset to element 2 of vector 3.
  cubic_loop_sample_pair(pair, node.keys, static_cast<int32_t>(node.keys.count), node.phase(state));
  // The block holds the scales of slots 0-3, their offsets, then the same
  // for slots 4-7.
  const uint32_t half = k < 4 ? 0 : 2;
  (&state.texture_vectors[half].x)[k % 4] = pair.scale;
  (&state.texture_vectors[half + 1].x)[k % 4] = pair.offset;
}

// One call covers the nodes bound here and the other families, each through its own bind function.
// The pack tests call it before register_mash_classes.
void bind_material_animation_mash_classes() {
  mash_bind_class<CowbellPhatDiffuse>();
  mash_bind_class<CowbellPhatEmissive>();
  mash_bind_class<CowbellPhatAmbience>();
  mash_bind_class<CowbellPhatSpecularExponent>();
  mash_bind_class<CowbellPhatOpacity>();
  mash_bind_class<CowbellPhatSpecularity>();
  mash_bind_class<CowbellPhatReflectivity>();
  mash_bind_class<CowbellPhatRegular>();
  mash_bind_class<CowbellPhatSet>();
  mash_bind_class<CowbellPhatIncrease>();
  mash_bind_class<CowbellPhatDecrease>();
  mash_bind_class<CowbellPhatMultiply>();
  mash_bind_class<CowbellPhatInvert>();
  mash_bind_class<CowbellPhatFancy>();
  mash_bind_class<MatrixAdjustmentScale>();
  mash_bind_class<MatrixAdjustmentOffset>();
  mash_bind_class<MatrixAdjustmentScaleOffset>();
  mash_bind_class<MatrixAdjustmentPivot>();
  mash_bind_class<MatrixAdjustmentRotation>();
  bind_adjustment_layer_mash_classes();
  bind_cowbell_steering_mash_classes();
  bind_cowbell_colour_mash_classes();
  bind_flicker_mash_classes();
  bind_cowbell_surface_mash_classes();
  bind_cowbell_transform_mash_classes();
  bind_wall_retrofit_mash_classes();
}
