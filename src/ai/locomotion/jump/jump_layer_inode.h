#pragma once
// The locomotion layer that carries a jump between its two states: the
// launch velocity the launch state adds to the actor at take-off, where the
// jump started and where the actor first came down, and the jump's
// parameter block for the flight. The layer runs no frame of its own; it
// changes only through the operations below. The hybrid layer
// (ai/locomotion/hybrid) derives from it and adds path following.

#include "ai/locomotion/loco_inode.h"
#include "core/math/vector3d.h"

class jump_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(jump_layer_inode, "jump_layer_inode", loco_inode)

 public:
  jump_layer_inode() : launch_velocity(), jump_start_pos(), jump_peak_pos(), jump_data(nullptr) {}
  explicit jump_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // The block lives in the loaded resource (or with whoever set it): the
  // layer only lets go of it.
  ~jump_layer_inode() override { jump_data = nullptr; }

  // The base's set-up, the jump data's own post-load step, then the layer
  // type 4.
  void post_unmash() override;
  void release_members() override;
  // Loaded in place: the base, then the jump data's presence byte and, when
  // it is 0xAF, the block where it lies (any mashable class). Any other byte,
  // or a load that fails, leaves no jump data.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The layer runs no frame of its own, even while it is the active one.
  bool registers_for_pass(uint32_t pass) const override { return false; }
  bool wants_frame(uint32_t pass) const override { return false; }

  // "jump_layer": the layer's machine (its module kind is named
  // "jump_layer_inode", unlike the other layers, whose kinds share the
  // machine's name).
  resource_key get_machine_id() const override;

  // Stores v as the launch velocity.
  virtual void set_launch_velocity(const vector3d& v) { launch_velocity = v; }
  // The ballistic launch that rises `height` above the start against the
  // gravity direction and is back at the start height `distance` further
  // along the direction, enlarged for the actor's drag. A direction shorter
  // than 0.1 falls back to the actor's facing, then to world z.
  virtual const vector3d& launch_with_arc(const vector3d& direction, float height, float distance,
                                          const vector3d& gravity_direction);
  // The launch that reaches target from start in one second under the
  // actor's gravity (which pulls along world down whatever direction is
  // given).
  virtual const vector3d& launch_from_to(const vector3d& start, const vector3d& target,
                                         const vector3d& gravity_direction);
  // The launch that leaves start, rises to the absolute height apex and
  // comes down through target under the actor's gravity. An apex below
  // either end flies over the higher end; a flight too short to cross
  // (0.0001 s or less) launches nothing.
  virtual const vector3d& launch_over_apex(const vector3d& start, const vector3d& target, float apex);
  // direction times speed.
  virtual const vector3d& launch_along(const vector3d& direction, float speed);
  // The jump's parameter block, kept for the flight (not owned).
  virtual void set_jump_info(mash_virtual_base* block) { jump_data = block; }
  mash_virtual_base* get_jump_info() const { return jump_data; }

  const vector3d& get_launch_velocity() const { return launch_velocity; }
  // The jump keeps its own pair, not the base layer's.
  void set_jump_start_pos(float x, float y, float z) override { jump_start_pos = vector3d(x, y, z); }
  void set_jump_peak_pos(float x, float y, float z) override { jump_peak_pos = vector3d(x, y, z); }
  void set_jump_start_pos(const vector3d& p) { jump_start_pos = p; }
  void set_jump_peak_pos(const vector3d& p) { jump_peak_pos = p; }
  const vector3d& get_jump_start_pos() const { return jump_start_pos; }
  const vector3d& get_jump_peak_pos() const { return jump_peak_pos; }

  vector3d launch_velocity;
  vector3d jump_start_pos;
  vector3d jump_peak_pos;  // zero: no descent seen yet
  mash_virtual_base* jump_data;
};
static_assert(sizeof(jump_layer_inode) == 216);

// The actor's jump layer (module kind 22), or null.
jump_layer_inode* find_jump_layer(ai_core* core);

// Binds the class to the class registry (with the AI's state classes).
void bind_jump_layer_inode_mash_class();
