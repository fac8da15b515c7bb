#pragma once
// The module (kind 38) that watches thrown objects flying toward its actor
// and reports them through its parameters "incoming_object" and
// "has_incoming_object" and the events "THROW_INCOMING" and
// "THROW_NOT_INCOMING".

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"

class manip_watch_inode : public info_node {
  MASH_CLASS_GLUE(manip_watch_inode, "manip_watch_inode", info_node)

 public:
  manip_watch_inode();
  explicit manip_watch_inode(mash_in_place_t t) : info_node(t) {}

  void post_unmash() override;
  bool registers_for_pass(uint32_t pass) const override { return true; }
  bool wants_frame(uint32_t pass) const override { return true; }
  bool all_want_frame(uint32_t pass) const override { return true; }
  void frame_advance(float dt) override;
  bool may_run_as_job() const override { return true; }
  void set_owner(ai_core* core) override;

  uint32_t watching;  // 48: low byte, a thrown object came at the actor last frame
  uint32_t reserved_52;
};
static_assert(offsetof(manip_watch_inode, watching) == 48);
static_assert(sizeof(manip_watch_inode) == 56);

// The thrown objects it watches are the AI's list of them
// (ai/framework/ai_framework_nodes.h).

// The velocity an object's manipulated-object interface reports; the app
// installs it (without it an object has no velocity and never comes at
// anyone).
void ai_set_thrown_velocity_source(bool (*source)(uint32_t handle, vector3d* velocity));

// Binds the module classes to the class registry (world start-up).
void bind_ai_module_mash_classes();
