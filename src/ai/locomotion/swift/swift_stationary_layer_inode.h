#pragma once
// The locomotion layer of a swift actor that holds one spot: clinging to a
// wall or a ceiling, or perched on a ledge, while it watches its target. It
// follows no route. Every frame it tells the animation which way is up and
// where the actor is attached, turns the head toward the behaviour's target
// through a rate-limited blend of two animations when asked to, and applies
// "ignore_gravity" to the physics only when the parameter changes, so other
// code may switch gravity in between without being overridden each frame.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/locomotion/loco_inode.h"
#include "core/math/vector3d.h"

class swift_stationary_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(swift_stationary_layer_inode, "swift_stationary_layer_inode", loco_inode)

 public:
  swift_stationary_layer_inode() : applied_ignore_gravity(0), track_blend(0.5f) {}
  explicit swift_stationary_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // The base's set-up, the layer state reset, no gravity setting applied
  // yet and the blend centred.
  void post_unmash() override;
  // The layer's own step; the base layer's route following does not run.
  void frame_advance(float dt) override;
  // Layer type 6 and the locomotion state "Idle_Walk_Run".
  void make_active() override;
  resource_key get_machine_id() const override;
  bool flies() const override { return false; }
  bool keeps_to_ground() const override { return false; }
  bool is_surface_based() const override { return false; }

  // The head-tracking blend toward the target direction d from the actor's
  // forward about the surface normal n, moved by at most the state's turn
  // rate; writes META_LINEAR_BLEND_AMOUNT unless the state does not blend.
  void update_track_blend(float dt, const vector3d& forward, const vector3d& n, const vector3d& d);

  int32_t applied_ignore_gravity;  // "ignore_gravity" as last applied to the physics
  float track_blend;               // in [0, 1]; 0.5 whenever the animation does not blend
};
static_assert(sizeof(swift_stationary_layer_inode) == sizeof(loco_inode) + 8);

// The one state of the layer's machine: the actor holds its spot; the layer
// does the work.
class swift_stationary_state : public enhanced_state {
  MASH_CLASS(swift_stationary_state, "swift_stationary_state", enhanced_state)

 public:
  swift_stationary_state() {}

  // The behaviour module and the swift surface layer.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};
static_assert(sizeof(swift_stationary_state) == sizeof(enhanced_state));

// The actor's swift stationary layer (kind 39), or null.
swift_stationary_layer_inode* find_swift_stationary_layer(ai_core* core);

// Binds the layer to the class registry and the state to the state factory.
void bind_swift_stationary_layer_classes();
