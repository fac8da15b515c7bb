#include "render/materials/cowbell_phat.h"

#include <string>

#include "core/base/stub_log.h"
#include "render/materials/adjustment_layers.h"
#include "render/materials/flicker/flicker.h"
#include "render/materials/matrix_adjustment.h"
#include "render/materials/nodes/cowbell_colour_nodes.h"
#include "render/materials/nodes/cowbell_steering.h"

void CowbellPhat::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  keys.unmash_count(info, this, section);
  keys.unmash(info, this, section);
}

void CowbellPhat::release_members() { keys.release(); }

void CowbellPhat::apply(CowbellState& state) const { cowbell_phat_apply_property(*this, state, property_index()); }

void cowbell_phat_apply_property(const CowbellPhat& node, CowbellState& state, uint32_t k) {
  // TODO(render): sample the node's keys at the state's phase and store the
  // pair in slot k of the state's phat block, once the draw state exists.
  (void)node;
  (void)state;
  // Once per draw: recorded only while the frame trace is on.
  if (frame_trace_on()) stub_call("cowbell_phat_apply_property", std::to_string(k));
}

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
}
